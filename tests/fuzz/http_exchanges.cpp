// What a server sends the HTTP client, over loopback, across several requests of one Client (as
// the back end, the update feed and the Template downloads answer): the input is up to four raw
// replies, one a connection, separated by the two bytes 00 01. Each request starts clean of the
// replies before it (a reply once left libcurl holding a freed header for the next request).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cloud/http.h"
#include "fakes/scripted_http.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text_of(data, size);
  std::vector<std::string> replies;
  for (std::size_t at = 0; replies.size() < 4;) {
    const std::size_t sep = input.find(std::string_view("\0\1", 2), at);
    replies.emplace_back(input.substr(at, sep == std::string_view::npos ? std::string_view::npos : sep - at));
    if (sep == std::string_view::npos) break;
    at = sep + 2;
  }
  fakes::ScriptedHttpServer server(replies);
  http::Options options;
  options.timeout = std::chrono::milliseconds(300);
  options.max_redirects = 0;
  auto client = http::Client::create(options);
  if (!client) std::abort();
  for (std::size_t i = 0; i < replies.size(); ++i) {
    http::Request req;
    req.url = server.origin() + "api/desktop/x";
    if (i % 3 == 1) {
      req.method = "POST";
      req.body = std::string("{\"a\":1}");
      req.headers.push_back({"Content-Type", "application/json"});
    }
    if (i % 3 == 2) {
      http::StreamHandler handler;
      std::size_t got = 0;
      handler.on_data = [&](std::string_view piece) {
        got += piece.size();
        return got < 65536;
      };
      (void)client->send_streamed(req, handler);
      continue;
    }
    auto reply = client->send(req);
    // A reply is a status the client could read, with the body it declared.
    if (reply && (reply->status < 0 || reply->status > 999)) std::abort();
  }
  return 0;
}
