#pragma once
// Plain TCP sockets for the local share server, and the LAN address probe.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace platform {

class TcpConnection {
 public:
  explicit TcpConnection(int fd) : fd_(fd) {}
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  core::Status set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write);
  core::Status set_blocking(bool blocking);
  // Up to `max` bytes; 0 means the peer closed. Fails on errors and timeouts.
  core::Result<std::size_t> read_some(char* buf, std::size_t max);
  core::Status write_all(std::string_view bytes);
  void close();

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
  // A connection, nothing when none is waiting (non-blocking mode), or an error.
  core::Result<std::optional<std::unique_ptr<TcpConnection>>> accept();

 private:
  TcpListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_;
  std::uint16_t port_;
};

// The local IPv4 address the system would use to reach `probe_address` (nothing is sent), or nothing
// when it is unspecified or a loopback address.
std::optional<std::string> outgoing_ipv4_address(const char* probe_address);

}  // namespace platform
