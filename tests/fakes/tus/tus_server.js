// A real tus 1.0.0 server for the transfer tests, on 127.0.0.1 at a free port.
// Usage: node tus_server.js <store folder> <port file>; the port is written to <port file> when it listens.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const { Server } = require('@tus/server');
const { FileStore } = require('@tus/file-store');

const [directory, portFile] = process.argv.slice(2);
if (!directory || !portFile) {
  console.error('usage: node tus_server.js <store folder> <port file>');
  process.exit(2);
}
const server = new Server({
  path: '/api/desktop/transfers',
  relativeLocation: true,
  datastore: new FileStore({ directory }),
  // The client takes only 64 hexadecimal digits as a transfer id.
  namingFunction: () => crypto.randomBytes(32).toString('hex'),
});
const http = server.listen({ host: '127.0.0.1', port: 0 }, () => {
  fs.writeFileSync(portFile + '.tmp', String(http.address().port));
  fs.renameSync(portFile + '.tmp', portFile);
});
// Ends with the test that started it.
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
