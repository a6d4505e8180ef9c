#pragma once
// The program's one HTTP/1.1 client (libcurl underneath). Every network call of the program goes
// through it: the back-end client, uploads, template transfers and the update download.
//
// Fixed behaviour, not configurable:
//  - TLS peer and host verification are always on (the system's trusted roots).
//  - Only the schemes http and https are spoken, also when a redirect is followed.
//  - Proxies come from the environment (http_proxy, https_proxy, all_proxy, no_proxy); loopback
//    addresses never go through a proxy.
//  - No cookie engine: cookies are plain headers the caller sets and reads.
//  - Header values holding control characters (other than tab) are refused before anything is sent.
//
// Time limits (Options::timeout, 20 seconds by default): the wait for the reply's status and headers
// is bounded by it; then, for send(), the reading of the whole body; for send_streamed(), each wait
// for more body data. Redirects are followed only when Options::max_redirects is above 0.
//
// A Client is used by one thread at a time; the requests of one Client share its connections.
// Every request goes out once: when a kept-alive connection closes before the first byte of the
// reply, the request is not sent again on a new connection (the peer may have acted on it); the
// call fails with a Connection error instead.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// The first value of a header (names compare without regard to case), or nothing.
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

struct Request {
  std::string method = "GET";  // GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS
  std::string url;             // absolute http or https URL
  Headers headers;             // sent in this order; an empty value is sent as an empty header
  // The body: either in memory, or streamed from `body_reader` (uploads of files). A reader fills
  // the buffer and returns the bytes written (0 at the end), or nothing to abort the request.
  std::optional<std::string> body;
  std::function<std::optional<std::size_t>(char* buffer, std::size_t size)> body_reader;
  std::uint64_t body_size = 0;  // the streamed body's exact length
};

// Status and headers of the final reply (headers of interim and followed replies are not kept).
struct ResponseHead {
  int status = 0;
  Headers headers;
  std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
  // Every value of a header, in the order received.
  std::vector<std::string> header_values(std::string_view name) const;
  // The declared Content-Length, when there is a valid one.
  std::optional<std::uint64_t> content_length() const;
};

struct Response : ResponseHead {
  std::string body;
};

enum class ErrorKind {
  InvalidRequest,  // bad URL, method or header value: nothing was sent
  Connection,      // name resolution, connect, connection closed early
  Tls,             // TLS handshake or certificate check
  Timeout,         // one of the time limits above
  Aborted,         // the body reader aborted
  Other,
};

struct Error {
  ErrorKind kind = ErrorKind::Other;
  std::string text;  // an English description, shown unchanged
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

struct Options {
  std::chrono::milliseconds timeout{20000};
  int max_redirects = 0;  // 0: a 3xx reply is returned like any other
};

// What a streamed exchange calls back. `on_head` comes once, before any body data; returning false
// stops the exchange without reading the body. `on_data` returning false stops it too. A stop asked
// for by a callback is not an error: send_streamed() then returns the head with `stopped` set.
struct StreamHandler {
  std::function<bool(const ResponseHead&)> on_head;
  std::function<bool(std::string_view)> on_data;
};

struct StreamResult {
  ResponseHead head;
  bool stopped = false;
};

class Client {
 public:
  static Result<Client> create(Options options = {});
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  const Options& options() const;

  // Sends one request and reads the whole reply.
  Result<Response> send(const Request& request);
  // Sends one request and hands the reply over piece by piece.
  Result<StreamResult> send_streamed(const Request& request, const StreamHandler& handler);

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// True when the value may be sent as a header value (no control characters other than tab).
bool valid_header_value(std::string_view value);

}  // namespace http
