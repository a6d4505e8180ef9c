#include "cloud/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include <fmt/format.h>

#include "platform/env.h"

namespace http {
namespace {

using Clock = std::chrono::steady_clock;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 || c == ':') return false;
  }
  return true;
}

bool valid_method(std::string_view m) {
  static constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};
  return std::find(std::begin(kMethods), std::end(kMethods), m) != std::end(kMethods);
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// no_proxy from the environment, with the loopback names added.
std::string no_proxy_list() {
  std::string list = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (auto v = platform::env(name); v && !v->empty()) {
      if (*v == "*") return "*";
      list += "," + *v;
      break;
    }
  }
  return list;
}

// State of one exchange, shared with the libcurl callbacks.
struct Exchange {
  const StreamHandler* handler = nullptr;
  std::string* buffer = nullptr;  // send(): the whole body
  const Request* request = nullptr;
  bool follow = false;
  std::chrono::milliseconds timeout{};

  ResponseHead head;
  bool in_headers = false;
  bool head_delivered = false;
  bool stopped = false;
  bool timed_out = false;
  bool reader_aborted = false;
  bool streaming = false;
  Clock::time_point started{};
  Clock::time_point headers_at{};
  Clock::time_point last_data{};
  bool have_headers = false;
  int attempts = 0;        // times libcurl was about to send the request
  int replies = 0;         // status lines received
  int replies_before = 0;  // status lines received before the latest attempt
  bool resend_refused = false;

  bool deliver_head() {
    if (head_delivered) return true;
    head_delivered = true;
    if (handler && handler->on_head && !handler->on_head(head)) {
      stopped = true;
      return false;
    }
    return true;
  }
};

int parse_status_line(std::string_view line) {
  // "HTTP/1.1 200 OK" or "HTTP/2 200": three digits, then a space or the end; anything else is no
  // status (a sign or a fourth digit included).
  auto sp = line.find(' ');
  if (sp == std::string_view::npos) return 0;
  std::string_view rest = line.substr(sp + 1);
  if (rest.size() < 3 || (rest.size() > 3 && rest[3] != ' ')) return 0;
  int status = 0;
  for (char c : rest.substr(0, 3)) {
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new reply begins (interim 1xx, a followed redirect, or the final reply).
    ex->head = ResponseHead{};
    ex->head.status = parse_status_line(line);
    ++ex->replies;
    ex->in_headers = true;
    return size * n;
  }
  if (!ex->in_headers) return size * n;  // trailers
  if (line.empty()) {
    ex->in_headers = false;
    if (ex->head.status >= 200) {
      ex->have_headers = true;
      ex->headers_at = ex->last_data = Clock::now();
      bool redirect_followed =
          ex->follow && ex->head.status >= 300 && ex->head.status < 400 && ex->head.header("Location").has_value();
      if (!redirect_followed && !ex->deliver_head()) return 0;  // stops the transfer
    }
    return size * n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  ex->head.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  return size * n;
}

size_t on_write(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  size_t len = size * n;
  ex->last_data = Clock::now();
  if (!ex->deliver_head()) return 0;
  if (ex->buffer) {
    ex->buffer->append(data, len);
    return len;
  }
  if (ex->handler && ex->handler->on_data && !ex->handler->on_data(std::string_view(data, len))) {
    ex->stopped = true;
    return 0;
  }
  return len;
}

size_t on_read(char* buffer, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  auto got = ex->request->body_reader(buffer, size * n);
  if (!got || *got > size * n) {
    ex->reader_aborted = true;
    return CURL_READFUNC_ABORT;
  }
  return *got;
}

// Called each time libcurl is about to send the request on a connection, new or kept alive. When a
// kept-alive connection closes before the reply's first byte, libcurl sends the same request again on
// a new one, unasked; the peer may already have acted on the first, so that second sending is
// refused. A second attempt after a reply (a followed redirect) is a new request and goes out.
int on_prereq(void* user, char*, char*, int, int) {
  auto* ex = static_cast<Exchange*>(user);
  if (ex->attempts++ > 0 && ex->replies == ex->replies_before) {
    ex->resend_refused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  ex->replies_before = ex->replies;
  return CURL_PREREQFUNC_OK;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* ex = static_cast<Exchange*>(user);
  auto now = Clock::now();
  bool late = false;
  if (!ex->have_headers) {
    late = now - ex->started > ex->timeout;
  } else if (ex->streaming) {
    late = now - ex->last_data > ex->timeout;
  } else {
    late = now - ex->headers_at > ex->timeout;
  }
  if (late) {
    ex->timed_out = true;
    return 1;
  }
  return 0;
}

Error error_from_curl(CURLcode code, const char* detail) {
  std::string text = (detail && *detail) ? std::string(detail) : std::string(curl_easy_strerror(code));
  ErrorKind kind = ErrorKind::Other;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
      kind = ErrorKind::Connection;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      kind = ErrorKind::Timeout;
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      kind = ErrorKind::Tls;
      break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      kind = ErrorKind::InvalidRequest;
      break;
    default:
      break;
  }
  return {kind, std::move(text)};
}

}  // namespace

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::vector<std::string> ResponseHead::header_values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& h : headers) {
    if (iequals(h.name, name)) out.push_back(h.value);
  }
  return out;
}

std::optional<std::uint64_t> ResponseHead::content_length() const {
  auto v = header("Content-Length");
  if (!v || v->empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  if (ec != std::errc() || p != v->data() + v->size()) return std::nullopt;
  return n;
}

bool valid_header_value(std::string_view value) {
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    if ((u < 32 && c != '\t') || u == 127) return false;
  }
  return true;
}

namespace {

// The connections, TLS sessions and DNS answers the requests of one Client share. Each request has
// an easy handle of its own: libcurl 7.88 keeps pointers into a transfer's last header across
// curl_easy_reset, which a reused handle then reads after they are freed.
class CurlShare {
 public:
  CurlShare() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
      curl_share_setopt(share_, CURLSHOPT_SHARE, data);
    }
  }
  ~CurlShare() {
    if (share_) curl_share_cleanup(share_);
  }
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;
  CURLSH* get() const { return share_; }

 private:
  // A Client is used by one thread at a time, but it may move between threads: the locks make each
  // hand-over of the shared data safe.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CurlShare*>(self)->mutex_of(data).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<CurlShare*>(self)->mutex_of(data).unlock(); }
  std::mutex& mutex_of(curl_lock_data data) {
    auto i = static_cast<std::size_t>(data);
    return mutexes_[i < std::size(mutexes_) ? i : 0];
  }
  CURLSH* share_ = nullptr;
  std::mutex mutexes_[CURL_LOCK_DATA_LAST];
};

struct CurlEasy {
  CURL* curl = curl_easy_init();
  ~CurlEasy() {
    if (curl) curl_easy_cleanup(curl);
  }
  CurlEasy() = default;
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;
};

}  // namespace

struct Client::Impl {
  CurlShare share;
  Options options;

  Result<StreamResult> perform(const Request& req, const StreamHandler* handler, std::string* buffer) {
    if (!valid_method(req.method)) return std::unexpected(Error{ErrorKind::InvalidRequest, "unsupported HTTP method"});
    if (!(req.url.starts_with("https://") || req.url.starts_with("http://"))) {
      return std::unexpected(Error{ErrorKind::InvalidRequest, "only http and https addresses are allowed"});
    }
    curl_slist* list = nullptr;
    struct ListGuard {
      curl_slist*& l;
      ~ListGuard() { curl_slist_free_all(l); }
    } guard{list};
    for (const auto& h : req.headers) {
      if (!valid_header_name(h.name)) {
        return std::unexpected(Error{ErrorKind::InvalidRequest, fmt::format("invalid HTTP header name {:?}", h.name)});
      }
      if (!valid_header_value(h.value)) {
        return std::unexpected(
            Error{ErrorKind::InvalidRequest, fmt::format("invalid value for HTTP header {}", h.name)});
      }
      // libcurl drops "Name:" with no value; "Name;" sends an empty header.
      std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
      list = curl_slist_append(list, line.c_str());
    }
    // A request carries an Accept only when its caller names one (libcurl would add "*/*").
    if (!find_header(req.headers, "Accept")) list = curl_slist_append(list, "Accept:");
    bool has_body = req.body.has_value() || static_cast<bool>(req.body_reader);
    if (has_body || req.method == "POST") {
      list = curl_slist_append(list, "Expect:");
      // libcurl would label a body as a form; a body goes out with the caller's type or none.
      if (!find_header(req.headers, "Content-Type")) list = curl_slist_append(list, "Content-Type:");
    }

    CurlEasy easy;
    CURL* curl = easy.curl;
    if (!curl) return std::unexpected(Error{ErrorKind::Other, "HTTP client could not be created"});
    curl_easy_setopt(curl, CURLOPT_SHARE, share.get());
    char errbuf[CURL_ERROR_SIZE] = {};
    Exchange ex;
    ex.handler = handler;
    ex.buffer = buffer;
    ex.request = &req;
    ex.follow = options.max_redirects > 0;
    ex.timeout = options.timeout;
    ex.streaming = buffer == nullptr;
    ex.started = Clock::now();

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string no_proxy = no_proxy_list();
    curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));
    if (ex.follow) {
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options.max_redirects));
    } else {
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ex);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, on_prereq);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &ex);

    const std::string& m = req.method;
    if (m == "HEAD") {
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (req.body_reader) {
      curl_easy_setopt(curl, CURLOPT_READFUNCTION, on_read);
      curl_easy_setopt(curl, CURLOPT_READDATA, &ex);
      if (m == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body_size));
      } else {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(req.body_size));
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, m.c_str());
      }
    } else if (req.body || m == "POST") {
      static const char kEmpty[] = "";
      const char* data = req.body ? req.body->data() : kEmpty;
      curl_off_t size = req.body ? static_cast<curl_off_t>(req.body->size()) : 0;
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, size);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data);
      if (m != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, m.c_str());
    } else if (m == "GET") {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, m.c_str());
    }

    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK && !ex.stopped) {
      if (ex.timed_out) {
        return std::unexpected(
            Error{ErrorKind::Timeout, fmt::format("operation timed out after {} milliseconds", ex.timeout.count())});
      }
      if (ex.resend_refused) {
        return std::unexpected(Error{ErrorKind::Connection, "the connection closed before any reply arrived"});
      }
      if (ex.reader_aborted) return std::unexpected(Error{ErrorKind::Aborted, "request body could not be read"});
      return std::unexpected(error_from_curl(rc, errbuf));
    }
    if (!ex.head_delivered && ex.head.status > 0 && !ex.stopped) ex.deliver_head();
    if (ex.head.status == 0) return std::unexpected(Error{ErrorKind::Connection, "no reply received"});
    return StreamResult{std::move(ex.head), ex.stopped};
  }
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

Result<Client> Client::create(Options options) {
  global_init();
  auto impl = std::make_unique<Impl>();
  if (!impl->share.get()) return std::unexpected(Error{ErrorKind::Other, "HTTP client could not be created"});
  if (options.timeout.count() <= 0) options.timeout = std::chrono::milliseconds(20000);
  impl->options = options;
  return Client(std::move(impl));
}

const Options& Client::options() const { return impl_->options; }

Result<Response> Client::send(const Request& request) {
  std::string body;
  auto r = impl_->perform(request, nullptr, &body);
  if (!r) return std::unexpected(r.error());
  Response out;
  static_cast<ResponseHead&>(out) = std::move(r->head);
  out.body = std::move(body);
  return out;
}

Result<StreamResult> Client::send_streamed(const Request& request, const StreamHandler& handler) {
  return impl_->perform(request, &handler, nullptr);
}

}  // namespace http
