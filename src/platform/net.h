#pragma once
// Plain TCP sockets for the local share server, the readiness poll that serves many of them from
// one thread, and the LAN address probe.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace platform {

class ReadOnlyFile;

// The outcome of one call on a non-blocking socket.
enum class IoStatus : std::uint8_t {
  Done,        // `bytes` moved (for a read, 0 bytes means the peer closed)
  WouldBlock,  // nothing can move now; wait for the poll
  Failed,
};
struct IoResult {
  IoStatus status = IoStatus::Failed;
  std::size_t bytes = 0;
};

class TcpConnection {
 public:
  explicit TcpConnection(int fd) : fd_(fd) {}
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Up to `max` bytes; 0 means the peer closed. Fails on errors and timeouts.
  core::Result<std::size_t> read_some(char* buf, std::size_t max);
  core::Status write_all(std::string_view bytes);
  void close();
  // Ends both directions (the peer sees the connection closed, a poll watching it wakes); the
  // handle itself stays open until close(). Safe to call from another thread while it is open.
  void shutdown();

  // Non-blocking use. One read of at most `max` bytes.
  IoResult try_read(char* buf, std::size_t max);
  // Copies up to `max` of the bytes that have arrived and wait to be read, without taking them and
  // without waiting. Safe to call from another thread while the connection is open.
  IoResult try_peek(char* buf, std::size_t max);
  // Writes from `first`, then `second`, in one call; `more` tells the system further bytes follow
  // at once, so it holds back a short last packet.
  IoResult try_write(std::string_view first, std::string_view second, bool more);
  // Sends up to `count` bytes of `file` from `offset` straight from the page cache. The system raises
  // SIGPIPE on the calling thread when the peer has gone (there is no flag against it, as there is
  // for the writes above): a thread that sends files calls block_broken_pipe_signal() first.
  IoResult try_send_file(const ReadOnlyFile& file, std::uint64_t offset, std::size_t count);
  int native_handle() const { return fd_; }

 private:
  int fd_;
};

class TcpListener {
 public:
  // Listens on all IPv4 interfaces (or loopback only) at the given port (0: the system chooses).
  static core::Result<std::unique_ptr<TcpListener>> bind_any(std::uint16_t port, bool loopback_only = false);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  std::uint16_t port() const { return port_; }
  core::Status set_nonblocking();
  // A connection, nothing when none is waiting (non-blocking mode), or an error. With
  // `nonblocking_connection` the connection starts in non-blocking mode.
  core::Result<std::optional<std::unique_ptr<TcpConnection>>> accept(bool nonblocking_connection = false);
  int native_handle() const { return fd_; }

 private:
  TcpListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_;
  std::uint16_t port_;
};

struct PollEvent {
  std::uint64_t key = 0;
  bool readable = false;
  bool writable = false;
  bool hangup = false;  // error or hang-up: the next call on the handle reports it
};

// Waits for readiness of many handles at once.
class EventPoll {
 public:
  static core::Result<std::unique_ptr<EventPoll>> create();
  ~EventPoll();
  EventPoll(const EventPoll&) = delete;
  EventPoll& operator=(const EventPoll&) = delete;

  // A connection: reported when it becomes readable and, with `writes`, writable (edge-triggered:
  // act until the call would block). A connection that only waits for bytes to read is not woken
  // for the room to write that every fresh connection has.
  core::Status watch_stream(int handle, std::uint64_t key, bool writes);
  // The same connection from now on with `writes` as given; reported at once when it is ready already.
  core::Status rewatch_stream(int handle, std::uint64_t key, bool writes);
  // A listener or a wake signal: reported while readable. `exclusive`: of several polls watching the
  // same handle, only one wakes for it.
  core::Status watch_readable(int handle, std::uint64_t key, bool exclusive);
  void forget(int handle);
  // Waits at most `timeout` (nothing: until an event) and returns how many events it put in `out`.
  std::size_t wait(std::span<PollEvent> out, std::optional<std::chrono::milliseconds> timeout);

 private:
  explicit EventPoll(int fd) : fd_(fd) {}
  int fd_;
};

// A flag that polls can wait on: once raised it stays readable.
class WakeSignal {
 public:
  static core::Result<std::unique_ptr<WakeSignal>> create();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;
  void raise();
  int native_handle() const { return fd_; }

 private:
  explicit WakeSignal(int fd) : fd_(fd) {}
  int fd_;
};

// Blocks SIGPIPE on the calling thread for the rest of its life, so that a write to a peer that has
// gone fails with an error there instead of ending the process (where the program has not set the
// signal aside already). A SIGPIPE raised on that thread stays pending and is never acted on.
void block_broken_pipe_signal();

// The local IPv4 address the system would use to reach `probe_address` (nothing is sent), or nothing
// when it is unspecified or a loopback address.
std::optional<std::string> outgoing_ipv4_address(const char* probe_address);

}  // namespace platform
