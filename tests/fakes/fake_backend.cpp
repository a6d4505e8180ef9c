#include "fakes/fake_backend.h"

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <random>
#include <regex>
#include <set>

#include "core/auto_update.h"
#include "store/crash_log.h"

namespace fakes {
namespace {

// Header names compare without regard to case. The casts to unsigned char matter because tolower
// is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

Json error_body(const std::string& text) { return Json{{"error", text}}; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The media type of a Content-Type value, in lower case, without its parameters.
std::string media_type(std::string_view value) {
  // Without a ';' find returns npos and substr keeps the whole value. "Application/JSON ;
  // charset=utf-8" is cut to "Application/JSON ", loses the trailing space and ends as
  // "application/json".
  value = value.substr(0, value.find(';'));
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return lower(value);
}

// The requests httplib has read on the connection this thread serves.
thread_local int t_connection_requests = 0;

// httplib serves each connection, all its kept-alive requests, on one thread of its pool; this pool
// starts the count afresh for every connection it is handed.
class CountingPool : public httplib::TaskQueue {
 public:
  explicit CountingPool(std::size_t threads) : pool_(threads) {}
  void enqueue(std::function<void()> fn) override {
    // Pool threads are reused, so the count is cleared before the connection's work starts;
    // otherwise the first request of a new connection would look like one on a reused connection.
    pool_.enqueue([fn = std::move(fn)] {
      t_connection_requests = 0;
      fn();
      t_connection_requests = 0;
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  // Does the real work; enqueue only wraps each job, and shutdown passes straight through to it.
  httplib::ThreadPool pool_;
};

// Ends the server's side of the connection between 127.0.0.1:<local_port> and the peer's port: the
// peer reads the end of the stream before any byte. httplib has no handle on it, so the socket is
// found among the process's descriptors by its two ports.
void close_connection(int local_port, int peer_port) {
  // On Linux this directory has one entry per open descriptor of the process, named by its number.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    // atoi gives 0 for "." and "..", so they drop out together with the standard streams. The
    // descriptor that readdir itself is using is skipped too.
    if (fd <= 2 || fd == dirfd(dir)) continue;
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t local_size = sizeof local;
    socklen_t peer_size = sizeof peer;
    // getsockname fails on files and pipes, which are passed over this way.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 || local.sin_family != AF_INET) continue;
    // The listening socket shares the local port but has no peer, so it fails here and stays open.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) continue;
    // The ports are stored in network byte order. Both must match: every accepted connection has
    // the server's port as its local one, and a client socket in this same process has the two
    // ports the other way round.
    if (ntohs(local.sin_port) == local_port && ntohs(peer.sin_port) == peer_port) {
      // Shuts the stream down in both directions but leaves the descriptor open, because httplib
      // still owns it and closes it itself. Closing it here could let its number be reused while
      // httplib still holds it.
      shutdown(fd, SHUT_RDWR);
      break;
    }
  }
  closedir(dir);
}

}  // namespace

// Returns n hexadecimal digits (not n bytes). Server threads and the test share the one generator,
// hence its own mutex; that mutex is separate from Impl's, so this may be called while Impl's is
// held.
std::string random_hex(std::size_t n) {
  static std::mt19937_64 rng{std::random_device{}()};
  static std::mutex m;
  std::lock_guard lock(m);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kHex[rng() % 16];
  return s;
}

// Returns the first header of that name, or nothing if the request has none; an empty header value
// is therefore distinct from a missing one.
std::optional<std::string> FakeRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return std::nullopt;
}

// A body that does not parse gives JSON null instead of an exception, as does a literal null.
// Handlers test is_object() before they look up keys, which covers both.
Json FakeRequest::json() const {
  try {
    return Json::parse(body);
  } catch (...) {
    return nullptr;
  }
}

FakeReply FakeReply::json(int status, const Json& body) {
  FakeReply r;
  r.status = status;
  r.body = body.dump();
  return r;
}

FakeReply FakeReply::bytes(int status, std::string body, std::string content_type) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

// An HTML page where the client expects JSON, as a gateway in front of a back end might send.
FakeReply FakeReply::html(int status) {
  return bytes(status, "<!doctype html><html><body><h1>Bad Gateway</h1></body></html>", "text/html");
}

// The status and body are captured by value, since the fault is kept and run long after this call
// has returned.
Fault Fault::status(int status, const Json& body) {
  return {[status, body](const FakeRequest&) { return FakeReply::json(status, body); }};
}

// Answers 426 with a machine-readable code and both versions, in place of the usual "error" text.
Fault Fault::update_required(std::string current, std::string latest) {
  Json body = {{"code", "DESKTOP_UPDATE_REQUIRED"}, {"currentVersion", current}, {"latestVersion", latest}};
  return status(426, body);
}

Fault Fault::html(int status) {
  return {[status](const FakeRequest&) { return FakeReply::html(status); }};
}

// The body is over 4096 bytes long but only 10 get through: the client receives {"padding" and
// then the connection ends.
Fault Fault::dropped() {
  return {[](const FakeRequest&) {
    FakeReply r = FakeReply::json(200, Json{{"padding", std::string(4096, 'x')}});
    r.drop_after = 10;
    return r;
  }};
}

// Unlike the other faults, this one lets the handler act first and then loses the reply. It
// applies from the second request of a connection on, so a client that repeats the request on a
// fresh connection gets a normal answer there.
Fault Fault::closed_before_reply() {
  Fault f;
  f.reply = [](const FakeRequest&) {
    FakeReply r;
    r.close_before_reply = true;
    return r;
  };
  f.reused_connections_only = true;
  return f;
}

Fault Fault::slow(std::chrono::milliseconds delay) {
  // An empty reply function marks "answer normally, after the delay".
  Fault f;
  // dispatch tests `reply` first; finding it empty, it waits for delay_only and goes on to the
  // normal handler.
  f.reply = nullptr;
  f.delay_only = delay;
  return f;
}

// The state behind FakeBackend, shared by the test's thread and the server's threads. Code that
// holds `mutex` must not call FakeBackend methods that lock it, such as user_of or
// has_device_token: the mutex is not recursive and the thread would deadlock.
struct FakeBackend::Impl {
  httplib::Server server;
  std::thread thread;
  // Atomic because sleep_for reads it without the mutex while the destructor sets it.
  std::atomic<bool> stopping{false};

  // Guards the containers and strings below; mutable so that the const getters can lock it.
  mutable std::mutex mutex;
  // The pattern has to match the whole path, without the query. Its capture groups reach the
  // handler as FakeRequest::matches.
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
  };
  std::vector<Route> routes;
  struct ScriptedFault {
    std::string method;
    std::regex pattern;
    Fault fault;
    // Matching requests still to be hit. Zero or a negative number is not counted down, so such a
    // fault stays until clear_faults.
    int times;
  };
  std::vector<ScriptedFault> faults;
  // What requests for a path must carry; refusal() uses the last one registered that matches.
  struct Expectation {
    std::string method;  // "*": every method
    std::regex pattern;
    Expect expect;
  };
  std::vector<Expectation> expectations;
  // Requests in order of arrival, refused and faulted ones included. They are copied before
  // routing, so their `matches` are empty.
  std::vector<FakeRequest> log;
  // Set in the constructor before the server starts; gives access to the device token check and
  // the port.
  FakeBackend* owner = nullptr;

  // Each user is stored twice, as copies: password login searches by email, the Google poll by id.
  // add_user keeps the two in step.
  std::map<std::string, User> users_by_email;
  std::map<std::string, User> users_by_id;
  // The key is the whole "sid=<value>" pair, as the client sends it back in its Cookie header.
  std::map<std::string, std::string> cookies;        // cookie value -> user id
  std::set<std::string> studio_approved;             // "<user>/<Event>/<image>" of approved Studio exports
  std::map<std::string, std::string> device_tokens;  // token -> user id
  std::map<std::string, std::vector<Json>> events;
  std::map<std::string, std::vector<Json>> history;
  // Event ids per user, in order of removal. The Events themselves stay in `events`.
  std::map<std::string, std::vector<std::string>> removed;
  // Statuses the Google poll reports in turn; google_polls counts the polls and serves as the
  // index.
  std::vector<std::string> google_script{"complete"};
  std::string google_user;
  std::size_t google_polls = 0;
  std::string content_version = "cv-1";
  // Taken from the latest device registration, whichever user made it.
  std::string last_token, last_installation, last_name;

  // Waits in steps of 10 ms and gives up once `stopping` is set, so a long scripted delay does not
  // hold up the destructor's join.
  void sleep_for(std::chrono::milliseconds d) {
    auto until = std::chrono::steady_clock::now() + d;
    while (!stopping && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // What a request under /api/ must carry before its route sees it; the refusal, or nothing.
  std::optional<FakeReply> refusal(const FakeRequest& r) {
    if (!r.path.starts_with("/api/")) return std::nullopt;
    // Holds when no expectation matches: either JSON or multipart is accepted as the content type.
    Expect expect;
    expect.content_types = {"application/json", "multipart/form-data"};
    {
      std::lock_guard lock(mutex);
      // Walks backwards so that the latest registration wins; a general pattern has to be
      // registered before its exceptions.
      for (auto it = expectations.rbegin(); it != expectations.rend(); ++it) {
        if ((it->method == "*" || it->method == r.method) && std::regex_match(r.path, it->pattern)) {
          expect = it->expect;
          break;
        }
      }
    }
    // This release of the booth or a later one ("0.10.8", the next "0.10.9").
    static const std::regex kVersion("[0-9]+(\\.[0-9]+)+");
    // Checked before all else, so a request without a version gets 400 even if it is not signed in
    // either. The pattern wants at least two numbers: "0.10" fits, while "1" and "v0.10.8" do not.
    const auto version = r.header("X-Brivantis-Desktop-Version");
    if (!version || !std::regex_match(*version, kVersion) || auto_update::is_newer_version(*version, "0.10.8"))
      return FakeReply::json(400, error_body("Desktop version missing"));
    if (expect.transfer) {
      // Compared as optionals, so a missing header is refused like a wrong one. This comes before
      // the sign-in check: a transfer request lacking both gets 412, not 401.
      if (r.header("Tus-Resumable") != std::optional<std::string>("1.0.0")) {
        FakeReply reply = FakeReply::bytes(412, "", "text/plain");
        reply.headers.emplace_back("Tus-Version", "1.0.0");
        return reply;
      }
      // Takes the mutex itself, which is why the search through the expectations above sits in a
      // block of its own.
      if (!owner->has_device_token(r)) return FakeReply::json(401, error_body("Sign in required"));
    }
    if (r.header("Accept") != expect.accept) {
      return FakeReply::json(406, error_body(expect.accept ? "Accept " + *expect.accept + " required"
                                                           : "Transfer requests take no Accept"));
    }
    auto content_type = r.header("Content-Type");
    if (!content_type) {
      // No Content-Type is fine as long as there is no body. Multipart requests always get past
      // this point, since they are recognised by that very header.
      if (r.body.empty()) return std::nullopt;
      return FakeReply::json(415, error_body("Content-Type missing"));
    }
    const std::string type = media_type(*content_type);
    const auto& allowed = expect.content_types;
    // An empty list of allowed types refuses every Content-Type, even on a request with an empty
    // body.
    if (std::find(allowed.begin(), allowed.end(), type) == allowed.end())
      return FakeReply::json(415, error_body("Unsupported Content-Type " + type));
    // Looks in the full header value, because media_type has already cut the parameters off
    // `type`.
    if (type == "multipart/form-data" && lower(*content_type).find("boundary=") == std::string::npos)
      return FakeReply::json(415, error_body("Multipart boundary missing"));
    // An empty body sent as application/json fails here too, since it does not parse.
    if (type == "application/json" && r.json().is_null()) return FakeReply::json(400, error_body("Body is not JSON"));
    return std::nullopt;
  }

  // Decides the reply in a fixed order: log, refusal, fault, route. A refused request never uses
  // up a fault, and a fault can answer for a path that has no route.
  FakeReply dispatch(FakeRequest& r) {
    {
      // Logging comes first so that requests() and count() also show what was refused or lost.
      std::lock_guard lock(mutex);
      log.push_back(r);
    }
    if (auto refused = refusal(r)) return *refused;
    std::optional<Fault> fault;
    Handler handler;
    {
      // The fault and the handler are copied out under the lock and called after it is released,
      // because handlers lock the same mutex.
      std::lock_guard lock(mutex);
      // Oldest first, and one fault per request: two faults on the same path take effect one after
      // the other once the first is used up.
      for (auto it = faults.begin(); it != faults.end(); ++it) {
        // Passed over without counting down, so the fault waits for a request on a reused
        // connection.
        if (it->fault.reused_connections_only && r.on_connection < 2) continue;
        if (it->method == r.method && std::regex_match(r.path, it->pattern)) {
          fault = it->fault;
          // With times = 2 the first match leaves 1 and the second erases the entry. `fault` is
          // already a copy by then, and the loop must end here because erase invalidates the
          // iterator.
          if (it->times > 0 && --it->times == 0) faults.erase(it);
          break;
        }
      }
      // Newest first, so a route a test adds later overrides an earlier one for the same method
      // and path.
      for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        std::smatch m;
        if (it->method == r.method && std::regex_match(r.path, m, it->pattern)) {
          // Starts at 1 because m[0] is the whole path; the first capture group becomes
          // matches[0].
          for (std::size_t i = 1; i < m.size(); ++i) r.matches.push_back(m[i].str());
          handler = it->handler;
          break;
        }
      }
    }
    if (fault && fault->reused_connections_only) {
      // The back end acts on the request; only its reply is lost.
      if (handler) (void)handler(r);
      return fault->reply(r);
    }
    if (fault && fault->reply) return fault->reply(r);
    // Only a slow fault gets here. The state may change during the wait, and the handler then sees
    // it as it is afterwards.
    if (fault) sleep_for(fault->delay_only);
    if (!handler) return FakeReply::json(404, error_body("Not found"));
    return handler(r);
  }

  // `read`: the body and the parts as a POST handler read them (parts in the order they were sent).
  void serve(const httplib::Request& req, httplib::Response& res, const FakeRequest* read = nullptr) {
    FakeRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    // A parameter given more than once keeps one value in this map, whereas repeated headers are
    // all kept in the list below.
    for (const auto& [k, v] : req.params) r.params[k] = v;
    for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    // With a content reader httplib leaves req.body and req.files unfilled, so for a POST the data
    // has to come from `read`.
    if (read) {
      r.body = read->body;
      r.parts = read->parts;
    } else {
      r.body = req.body;
      // httplib keeps these in a multimap ordered by name, so the order in which the parts were
      // sent is lost on this path.
      for (const auto& [name, part] : req.files)
        r.parts.push_back({name, part.filename, part.content_type, part.content});
    }
    // Incremented before use: the first request on a connection is number 1, and dispatch treats 2
    // and above as reused.
    r.on_connection = ++t_connection_requests;
    FakeReply reply = dispatch(r);
    if (reply.delay.count() > 0) sleep_for(reply.delay);
    if (reply.close_before_reply) {
      // The pair of ports identifies this one connection; others to the same server carry on.
      close_connection(owner->port(), req.remote_port);
      // Never reaches the peer, whose stream has already ended; httplib still tries to write a
      // response, which is why SIGPIPE is ignored.
      res.status = 500;
      return;
    }
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    // Only a reply that is cut, paused or sent without its length needs a provider; all others go
    // out whole through set_content.
    if (reply.drop_after || reply.pause.count() > 0 || !reply.declare_length) {
      // httplib calls the provider after serve has returned, when `reply` is gone, so the body is
      // kept alive by a shared pointer.
      auto body = std::make_shared<std::string>(reply.body);
      auto drop = reply.drop_after;
      auto pause = reply.pause;
      // `offset` is the number of body bytes already sent, and httplib calls again until the body
      // is complete. A 100-byte body with a pause goes out as 50 bytes, the wait, then the other
      // 50. With a drop at 10 the first call sends 10 bytes and the second returns false.
      auto provide = [this, body, drop, pause](std::size_t offset, httplib::DataSink& sink) {
        // min keeps a drop point beyond the end from reading past the body.
        std::size_t half = drop ? std::min(*drop, body->size()) : body->size() / 2;
        if (offset < half) {
          sink.write(body->data() + offset, half - offset);
          return true;
        }
        if (drop) return false;  // the connection drops here
        if (pause.count() > 0) sleep_for(pause);
        if (offset < body->size()) sink.write(body->data() + offset, body->size() - offset);
        return true;
      };
      if (reply.declare_length) {
        // Announces the full size even when the body will be cut, so the client can tell that
        // bytes are missing.
        res.set_content_provider(
            body->size(), reply.content_type.c_str(),
            [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); });
      } else {
        res.set_chunked_content_provider(reply.content_type.c_str(),
                                         [provide, body](std::size_t offset, httplib::DataSink& sink) {
                                           // Without a length httplib cannot know where the body
                                           // ends; done() sends the closing chunk. This test must
                                           // come before `provide`, which never ends the stream by
                                           // itself.
                                           if (offset >= body->size()) {
                                             sink.done();
                                             return true;
                                           }
                                           return provide(offset, sink);
                                         });
      }
      return;
    }
    res.set_content(reply.body, reply.content_type.c_str());
  }
};

FakeBackend::FakeBackend() : impl_(std::make_unique<Impl>()) {
  // A reply written to a connection the peer (or a fault) closed must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Must be set before the server listens, as serve and refusal go through it.
  impl_->owner = this;
  // httplib calls this when it starts to listen and takes ownership of the pool.
  impl_->server.new_task_queue = [] { return new CountingPool(CPPHTTPLIB_THREAD_POOL_COUNT); };
  // For the methods whose bodies httplib reads by itself. The ".*" patterns send every path to
  // dispatch, so routes can be added while the server runs.
  auto h = [this](const httplib::Request& req, httplib::Response& res) { impl_->serve(req, res); };
  impl_->server.Get(".*", h);
  // POST bodies are read here, so that multipart parts keep the order they were sent in.
  impl_->server.Post(".*",
                     [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                       FakeRequest read;
                       bool ok = true;
                       if (req.is_multipart_form_data()) {
                         ok = reader(
                             [&](const httplib::MultipartFormData& part) {
                               // Called once at the start of each part, with its content still
                               // empty; the second callback then fills the part at the back of the
                               // list.
                               read.parts.push_back({part.name, part.filename, part.content_type, {}});
                               return true;
                             },
                             [&](const char* data, std::size_t n) {
                               // A part's content may arrive in several pieces, so it is appended
                               // rather than assigned.
                               if (!read.parts.empty()) read.parts.back().content.append(data, n);
                               return true;
                             });
                       } else {
                         ok = reader([&](const char* data, std::size_t n) {
                           read.body.append(data, n);
                           return true;
                         });
                       }
                       // The body could not be read to its end. Such a request never reaches serve
                       // and so does not appear in the log.
                       if (!ok) {
                         res.status = 400;
                         return;
                       }
                       impl_->serve(req, res, &read);
                     });
  impl_->server.Put(".*", h);
  impl_->server.Patch(".*", h);
  impl_->server.Delete(".*", h);
  impl_->server.Options(".*", h);
  // An idle connection stays open for 30 seconds, so later requests can arrive on it and count as
  // reused.
  impl_->server.set_keep_alive_timeout(30);
  // Binding is separate from listening so that the port is known before the thread starts;
  // origin() and close_connection depend on it.
  port_ = impl_->server.bind_to_any_port("127.0.0.1");
  // listen_after_bind blocks until stop(), hence a thread of its own. The constructor then waits
  // until the server is running, so a test can send requests as soon as it has the object.
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The built-in routes go in before the caller can add any, which lets the caller's own routes
  // take precedence.
  install_default_routes();
}

// `stopping` is set first to wake handlers that are in sleep_for. The join must finish before
// impl_ is destroyed, since the server's threads use it up to then.
FakeBackend::~FakeBackend() {
  impl_->stopping = true;
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeBackend::origin() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// The handler is called on a server thread without the mutex, possibly for several requests at
// once, so it has to guard any state it shares with the test.
void FakeBackend::route(std::string method, std::string path_pattern, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.push_back({std::move(method), std::regex(path_pattern), std::move(handler)});
}

void FakeBackend::fault(std::string method, std::string path_pattern, Fault fault, int times) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.push_back({std::move(method), std::regex(path_pattern), std::move(fault), times});
}

void FakeBackend::expect(std::string method, std::string path_pattern, Expect expect) {
  std::lock_guard lock(impl_->mutex);
  impl_->expectations.push_back({std::move(method), std::regex(path_pattern), std::move(expect)});
}

void FakeBackend::clear_faults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

// A user without a record gets a simple one: id "u1" yields the name "Booth u1". Adding the same
// id and email again replaces the stored user.
void FakeBackend::add_user(User user) {
  if (user.record.is_null()) user.record = Json{{"id", user.id}, {"name", "Booth " + user.id}, {"email", user.email}};
  std::lock_guard lock(impl_->mutex);
  impl_->users_by_email[user.email] = user;
  impl_->users_by_id[user.id] = user;
}

// Replaces the user's whole history; nothing is merged with earlier entries.
void FakeBackend::set_history(const std::string& user_id, std::vector<Json> entries) {
  std::lock_guard lock(impl_->mutex);
  impl_->history[user_id] = std::move(entries);
}

void FakeBackend::set_events(const std::string& user_id, std::vector<Json> events) {
  std::lock_guard lock(impl_->mutex);
  impl_->events[user_id] = std::move(events);
}

// An Event removed twice is listed twice. An unknown user gives an empty list, and the const
// lookup adds no entry for them.
std::vector<std::string> FakeBackend::removed_events(const std::string& user_id) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->removed.find(user_id);
  return it == impl_->removed.end() ? std::vector<std::string>{} : it->second;
}

// The poll counter goes back to zero with the new script, so the next poll reports its first
// status.
void FakeBackend::script_google_poll(std::vector<std::string> statuses, std::string user_id) {
  std::lock_guard lock(impl_->mutex);
  impl_->google_script = std::move(statuses);
  impl_->google_user = std::move(user_id);
  impl_->google_polls = 0;
}

void FakeBackend::set_content_version(std::string v) {
  std::lock_guard lock(impl_->mutex);
  impl_->content_version = std::move(v);
}

std::string FakeBackend::last_device_token() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->last_token;
}
std::string FakeBackend::last_installation_id() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->last_installation;
}
std::string FakeBackend::last_device_name() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->last_name;
}

// Returns a copy, so the test can go through it while the server goes on logging.
std::vector<FakeRequest> FakeBackend::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

// Compares the path exactly, not as a pattern, and without the query string.
int FakeBackend::count(const std::string& method, const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(std::count_if(impl_->log.begin(), impl_->log.end(),
                                        [&](const FakeRequest& r) { return r.method == method && r.path == path; }));
}

void FakeBackend::clear_log() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

// The Cookie header as a whole must equal an issued pair. Locks the mutex, so it must not be
// called by code that already holds it.
std::optional<std::string> FakeBackend::user_of(const FakeRequest& r) const {
  auto cookie = r.header("Cookie");
  if (!cookie) return std::nullopt;
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->cookies.find(*cookie);
  if (it == impl_->cookies.end()) return std::nullopt;
  return it->second;
}

// The token must belong to the same user as the cookie; one user's token with another's cookie
// fails.
bool FakeBackend::has_device_token(const FakeRequest& r) const {
  // Called before the lock below is taken, because user_of takes the same mutex.
  auto user = user_of(r);
  auto auth = r.header("Authorization");
  if (!user || !auth || !auth->starts_with("Bearer ")) return false;
  std::lock_guard lock(impl_->mutex);
  // 7 is the length of "Bearer ", which the test above has made sure is there.
  auto it = impl_->device_tokens.find(auth->substr(7));
  return it != impl_->device_tokens.end() && it->second == *user;
}

void FakeBackend::install_default_routes() {
  // What the back end's routes take besides JSON.
  expect("*", "/api/desktop/transfers(/[^/]*)?", Expect{std::nullopt, {}, true});
  // Has to follow the "*" line for transfers, which matches these paths as well; in the reverse
  // order the chunk's content type would be refused.
  expect("PATCH", "/api/desktop/transfers/[^/]*", Expect{std::nullopt, {"application/offset+octet-stream"}, true});
  // The empty list means that these downloads may not carry a Content-Type.
  expect("GET", "/api/ai-output/[^/]+/[^/]+/image", Expect{"image/jpeg", {}});
  expect("GET", "/api/ai-output/[^/]+/[^/]+/video", Expect{"video/mp4", {}});
  expect("GET", "/api/desktop/templates/[^/]+/archive", Expect{"application/vnd.brivantis.template+zip", {}});
  expect("PUT", "/api/desktop/templates/[^/]+", Expect{"application/json", {"application/vnd.brivantis.template+zip"}});
  expect("GET", "/api/horoscope/cards/[^/]+/[^/]+", Expect{"image/*", {}});
  expect("GET", "/api/face-swap-styles/[^/]+/[^/]+", Expect{"image/*", {}});
  for (const char* path :
       {"/api/results", "/api/results/animated-video", "/api/results/.+/animated", "/api/video-ai/capture"})
    expect("POST", path, Expect{"application/json", {"multipart/form-data"}});
  expect("PATCH", "/api/results/[^/]+/[^/]+", Expect{"application/json", {"multipart/form-data"}});
  // JSON calls.
  for (const char* path :
       {"/api/auth/.*", "/api/desktop/devices", "/api/desktop/start", "/api/admin/.*", "/api/events/.*", "/api/quota",
        "/api/packages", "/api/billing-history", "/api/checkout", "/api/results/authorize"})
    expect("*", path, Expect{});
  // Limited to GET: a "*" here would be found before the POST expectation above, and multipart
  // uploads would be refused.
  expect("GET", "/api/results", Expect{});
  expect("GET", "/api/desktop/templates", Expect{});
  expect("DELETE", "/api/desktop/templates/[^/]+", Expect{});

  // Records the session and adds the Set-Cookie header. Only "sid=<value>" is stored, since a
  // client does not send the attributes back. Takes the mutex itself, so callers must have
  // released it. Earlier cookies of the user remain valid.
  auto issue_cookie = [this](const std::string& user_id, FakeReply& reply) {
    std::string value = "sid=" + random_hex(24);
    {
      std::lock_guard lock(impl_->mutex);
      impl_->cookies[value] = user_id;
    }
    reply.headers.emplace_back("Set-Cookie", value + "; Path=/; HttpOnly");
  };

  route("POST", "/api/auth/login", [this, issue_cookie](const FakeRequest& r) {
    Json body = r.json();
    // is_object() has to come first because looking up a key in an array or a string throws. On an
    // object a missing key yields null, which fails is_string() and ends in the 400.
    if (!body.is_object() || !body["email"].is_string() || !body["password"].is_string()) {
      return FakeReply::json(400, error_body("Email and password are required"));
    }
    std::optional<User> user;
    {
      // The user is copied out in this block, so that the lock is released before issue_cookie
      // takes it again.
      std::lock_guard lock(impl_->mutex);
      auto it = impl_->users_by_email.find(body["email"].get<std::string>());
      if (it != impl_->users_by_email.end() && it->second.password == body["password"].get<std::string>()) {
        user = it->second;
      }
    }
    // An unknown email and a wrong password get the same answer.
    if (!user) return FakeReply::json(401, error_body("Invalid email or password"));
    FakeReply reply = FakeReply::json(200, Json{{"user", user->record}});
    issue_cookie(user->id, reply);
    return reply;
  });

  route("POST", "/api/auth/desktop-google/start", [this](const FakeRequest&) {
    // Neither the flow id nor the secret is stored; what the poll reports comes from
    // script_google_poll.
    std::string flow = random_hex(16);
    return FakeReply::json(
        200,
        Json{{"authUrl", origin() + "api/auth/google?flow=" + flow}, {"flowId", flow}, {"secret", random_hex(32)}});
  });

  route("POST", "/api/auth/desktop-google/poll", [this, issue_cookie](const FakeRequest& r) {
    Json body = r.json();
    if (!body.is_object() || !body["flowId"].is_string() || !body["secret"].is_string()) {
      return FakeReply::json(400, error_body("flowId and secret are required"));
    }
    std::string status;
    std::optional<User> user;
    {
      std::lock_guard lock(impl_->mutex);
      auto& script = impl_->google_script;
      // The index stops at the last entry: {"pending", "complete"} reports pending once and
      // complete from then on. An empty script stays pending, and the test for it also keeps
      // size() - 1 from wrapping around.
      status = script.empty() ? "pending" : script[std::min(impl_->google_polls, script.size() - 1)];
      ++impl_->google_polls;
      if (auto it = impl_->users_by_id.find(impl_->google_user); it != impl_->users_by_id.end()) user = it->second;
    }
    if (status != "complete") return FakeReply::json(200, Json{{"status", status}});
    // "complete" for a user who was never added carries neither a user nor a cookie.
    if (!user) return FakeReply::json(200, Json{{"status", "complete"}});
    FakeReply reply = FakeReply::json(200, Json{{"status", "complete"}, {"user", user->record}});
    issue_cookie(user->id, reply);
    return reply;
  });

  route("POST", "/api/desktop/devices", [this](const FakeRequest& r) {
    // Only the cookie is asked for here, as the device gets its token from this very call.
    auto user = user_of(r);
    if (!user) return FakeReply::json(401, error_body("Sign in required"));
    Json body = r.json();
    // "win32" is the only platform accepted; a missing field is null and fails its test in the
    // same way.
    if (!body.is_object() || !body["installationId"].is_string() || !body["name"].is_string() ||
        body["platform"] != "win32" || !body["appVersion"].is_string()) {
      return FakeReply::json(400, error_body("Invalid device"));
    }
    // Takes the prefix from crash_log, so a change of kDeviceTokenPrefix there carries over to
    // these tokens.
    std::string token = std::string(crash_log::kDeviceTokenPrefix) + random_hex(40);
    std::lock_guard lock(impl_->mutex);
    // Tokens issued earlier stay valid, so a user can have several devices.
    impl_->device_tokens[token] = *user;
    impl_->last_token = token;
    impl_->last_installation = body["installationId"].get<std::string>();
    impl_->last_name = body["name"].get<std::string>();
    return FakeReply::json(201, Json{{"token", token}, {"deviceId", random_hex(8)}});
  });

  route("GET", "/api/desktop/start", [this](const FakeRequest& r) {
    // Checked before the lock is taken, because has_device_token locks the same mutex.
    if (!has_device_token(r)) return FakeReply::json(401, error_body("Device not registered"));
    std::lock_guard lock(impl_->mutex);
    return FakeReply::json(200, Json{{"contentVersion", impl_->content_version}, {"features", Json::object()}});
  });

  route("GET", "/api/admin/events", [this](const FakeRequest& r) {
    auto user = user_of(r);
    if (!user || !has_device_token(r)) return FakeReply::json(401, error_body("Sign in required"));
    auto it = r.params.find("userId");
    if (it == r.params.end() || it->second != *user) return FakeReply::json(403, error_body("Forbidden"));
    std::lock_guard lock(impl_->mutex);
    return FakeReply::json(200, Json{{"events", impl_->events[*user]}});
  });

  route("PATCH", "/api/admin/events/([A-Za-z0-9_-]+)", [this](const FakeRequest& r) {
    auto user = user_of(r);
    if (!user || !has_device_token(r)) return FakeReply::json(401, error_body("Sign in required"));
    Json body = r.json();
    if (!body.is_object() || body["user"] != *user) return FakeReply::json(403, error_body("Forbidden"));
    std::lock_guard lock(impl_->mutex);
    auto& list = impl_->events[*user];
    bool known =
        std::any_of(list.begin(), list.end(), [&](const Json& e) { return e.value("id", "") == r.matches[0]; });
    if (!known) return FakeReply::json(404, error_body("Event missing"));
    if (body.value("removeFromDesktop", false)) impl_->removed[*user].push_back(r.matches[0]);
    return FakeReply::json(200, Json{{"ok", true}});
  });

  route("GET", "/api/desktop/templates", [this](const FakeRequest& r) {
    if (!has_device_token(r)) return FakeReply::json(401, error_body("Sign in required"));
    return FakeReply::json(200, Json{{"templates", Json::array()}});
  });
  // Studio export approval: a POST approves one original of an Event (as the real back end may,
  // spending credits); a GET confirms an earlier approval.
  expect("*", "/api/desktop/studio-export", Expect{});
  // has_device_token has already tied the token to the cookie's user, so user_of only supplies the
  // id.
  auto device_user = [this](const FakeRequest& r) -> std::optional<std::string> {
    if (!has_device_token(r)) return std::nullopt;
    return user_of(r);
  };
  route("POST", "/api/desktop/studio-export", [this, device_user](const FakeRequest& r) {
    auto user = device_user(r);
    if (!user) return FakeReply::json(401, error_body("Sign in required"));
    const Json body = r.json();
    if (!body.is_object() || !body.contains("eventId") || !body.contains("imageId") ||
        !body["exportBytes"].is_number_unsigned())
      return FakeReply::json(400, error_body("Invalid export"));
    std::lock_guard lock(impl_->mutex);
    // The user is part of the key, so an approval does not count for someone else's Event of the
    // same id. A repeated approval leaves the set as it is.
    impl_->studio_approved.insert(*user + "/" + body["eventId"].get<std::string>() + "/" +
                                  body["imageId"].get<std::string>());
    return FakeReply::json(200, Json{{"authorized", true}});
  });
  route("GET", "/api/desktop/studio-export", [this, device_user](const FakeRequest& r) {
    auto user = device_user(r);
    if (!user) return FakeReply::json(401, error_body("Sign in required"));
    auto e = r.params.find("eventId"), i = r.params.find("imageId");
    if (e == r.params.end() || i == r.params.end()) return FakeReply::json(400, error_body("Invalid export"));
    std::lock_guard lock(impl_->mutex);
    // Only looks: an export that was never approved answers 200 with false, not an error.
    return FakeReply::json(
        200, Json{{"authorized", impl_->studio_approved.contains(*user + "/" + e->second + "/" + i->second)}});
  });
  // Comes last, so its handlers win wherever they share a method and path with a route registered
  // above.
  install_event_routes();
}

// Includes the Events removed from the desktops, which the list route leaves out, so a test can
// see that they still exist.
std::vector<Json> FakeBackend::events_of(const std::string& user_id) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->events.find(user_id);
  return it == impl_->events.end() ? std::vector<Json>{} : it->second;
}

void FakeBackend::install_event_routes() {
  // The signed-in user of a request that also carries its device token, or nothing.
  auto device_user = [this](const FakeRequest& r) -> std::optional<std::string> {
    if (!has_device_token(r)) return std::nullopt;
    return user_of(r);
  };
  // Returns a pointer into the list, good only while the caller holds the mutex and adds nothing
  // to the list. Null if no Event has that id.
  auto find_event = [](std::vector<Json>& list, const std::string& id) -> Json* {
    for (auto& e : list)
      if (e.is_object() && e.value("id", "") == id) return &e;
    return nullptr;
  };

  // The list leaves out the Events removed from the desktops.
  route("GET", "/api/admin/events", [this, device_user](const FakeRequest& r) {
    auto user = device_user(r);
    if (!user) return FakeReply::json(401, error_body("Sign in required"));
    auto it = r.params.find("userId");
    if (it == r.params.end() || it->second != *user) return FakeReply::json(403, error_body("Forbidden"));
    std::lock_guard lock(impl_->mutex);
    const auto& removed = impl_->removed[*user];
    // Made an array explicitly so that an empty list is sent as [] and not as null.
    Json list = Json::array();
    for (const auto& e : impl_->events[*user])
      if (std::find(removed.begin(), removed.end(), e.value("id", "")) == removed.end()) list.push_back(e);
    return FakeReply::json(200, Json{{"events", list}});
  });

  route("POST", "/api/admin/events", [this, device_user](const FakeRequest& r) {
    auto user = device_user(r);
    if (!user) return FakeReply::json(401, error_body("Sign in required"));
    Json body = r.json();
    // The body must name the signed-in user. A missing "user" is null, differs from the id and
    // gets 403 as well.
    if (!body.is_object() || body["user"] != *user) return FakeReply::json(403, error_body("Forbidden"));
    if (!body["name"].is_string()) return FakeReply::json(400, error_body("Name required"));
    std::lock_guard lock(impl_->mutex);
    auto& list = impl_->events[*user];
    // An id like "ev-" and 8 hex digits fits the character set that the PATCH routes accept in
    // their paths.
    Json event = {{"id", "ev-" + random_hex(8)}, {"name", body["name"]}};
    list.push_back(event);
    return FakeReply::json(201, Json{{"event", event}});
  });

  // Rename, booth settings, Video AI settings and removal from the desktops share the route.
  route("PATCH", "/api/admin/events/([A-Za-z0-9_-]+)", [this, device_user, find_event](const FakeRequest& r) {
    auto user = device_user(r);
    if (!user) return FakeReply::json(401, error_body("Sign in required"));
    Json body = r.json();
    if (!body.is_object() || body["user"] != *user) return FakeReply::json(403, error_body("Forbidden"));
    std::lock_guard lock(impl_->mutex);
    Json* event = find_event(impl_->events[*user], r.matches[0]);
    if (!event) return FakeReply::json(404, error_body("Event missing"));
    // Handled before the other keys and returns at once, so a rename sent in the same request is
    // not applied. The Event stays in the user's list.
    if (body.value("removeFromDesktop", false)) {
      impl_->removed[*user].push_back(r.matches[0]);
      return FakeReply::json(200, Json{{"ok", true}});
    }
    // Only these keys are taken over, the rest of the body being ignored. Each value replaces the
    // old one whole; settings objects are not merged.
    for (const char* key : {"name", "enabledModes", "boothSettings", "videoAiSettings"})
      if (body.contains(key)) (*event)[key] = body[key];
    return FakeReply::json(200, Json{{"event", *event}});
  });

  route("PATCH", "/api/events/([A-Za-z0-9_-]+)", [this, device_user, find_event](const FakeRequest& r) {
    auto user = device_user(r);
    if (!user) return FakeReply::json(401, error_body("Sign in required"));
    Json body = r.json();
    if (!body.is_object() || body["user"] != *user) return FakeReply::json(403, error_body("Forbidden"));
    std::lock_guard lock(impl_->mutex);
    Json* event = find_event(impl_->events[*user], r.matches[0]);
    if (!event) return FakeReply::json(404, error_body("Event missing"));
    // Only true has an effect; false or a missing key returns the Event unchanged.
    if (body.value("publicGalleryEnabled", false)) {
      (*event)["publicGalleryEnabled"] = true;
      // The code is made once and then kept, so enabling the gallery again does not change it.
      if (!event->contains("galleryCode")) (*event)["galleryCode"] = "G" + random_hex(6);
    }
    return FakeReply::json(200, Json{{"event", *event}});
  });

  route("GET", "/api/quota", [device_user](const FakeRequest& r) {
    auto user = device_user(r);
    if (!user) return FakeReply::json(401, error_body("Sign in required"));
    // Fixed figures that agree with each other: 1.5 used and 8.5 remaining make up the limit of
    // 10.
    return FakeReply::json(200, Json::parse(R"({"subscription":{"active":true,"daysRemaining":12,"periodDays":30},
      "storage":{"used":1.5,"limit":10,"remaining":8.5,"unlimited":false},"aiCredits":{"remaining":40,"total":50}})"));
  });

  route("GET", "/api/packages", [device_user](const FakeRequest& r) {
    if (!device_user(r)) return FakeReply::json(401, error_body("Sign in required"));
    return FakeReply::json(200, Json::parse(R"({"packages":[
      {"id":"day","name":"Day pass","description":"One day","kind":"subscription","days":1,"aiCredits":20,
       "storageQuota":5,"priceThb":199},
      {"id":"credits-100","name":"100 AI credits","kind":"credits","days":null,"aiCredits":100,"priceThb":350}],
      "creditRules":{"aiStyle":1},"paymentEnabled":true})"));
  });

  route("GET", "/api/history", [this, device_user](const FakeRequest& r) {
    auto user = device_user(r);
    if (!user) return FakeReply::json(401, error_body("Sign in required"));
    auto param = [&](const char* key) -> std::optional<std::string> {
      auto it = r.params.find(key);
      return it == r.params.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // A missing userId is an empty optional, which never equals the user, so it is refused with
    // 403.
    if (param("userId") != *user) return FakeReply::json(403, error_body("Forbidden"));
    // atoi gives 0 for text that is not a number; max lifts that, and any zero or negative value,
    // to 1. This also keeps the divisor below from being zero.
    const int page = std::max(1, std::atoi(param("page").value_or("1").c_str()));
    const int size = std::max(1, std::atoi(param("pageSize").value_or("24").c_str()));
    const auto event = param("eventId");
    std::vector<Json> matching;
    double credits = 0;
    {
      std::lock_guard lock(impl_->mutex);
      for (const Json& e : impl_->history[*user]) {
        // Without an eventId every entry counts; with one, entries that lack the field are left
        // out.
        if (event && e.value("eventId", "") != *event) continue;
        matching.push_back(e);
        // Summed over all matching entries, not just the page sent; an entry without a numeric
        // charge adds nothing.
        if (e.contains("creditsCharged") && e["creditsCharged"].is_number())
          credits += e["creditsCharged"].get<double>();
      }
    }
    Json rows = Json::array();
    // With 50 entries, page 3 and size 24, i runs from 48 while below both 50 and 72, giving two
    // rows. A page past the end gives an empty list.
    for (std::size_t i = std::size_t(page - 1) * size; i < matching.size() && i < std::size_t(page) * size; ++i)
      rows.push_back(matching[i]);
    // Rounds up: 50 entries at 24 a page make (50 + 23) / 24 = 3 pages, and no entries make 0.
    const std::size_t count = (matching.size() + size - 1) / size;
    return FakeReply::json(200, Json{{"history", rows},
                                     {"total", matching.size()},
                                     {"totalCreditsCharged", credits},
                                     {"page", page},
                                     {"pageCount", count}});
  });

  route("GET", "/api/billing-history", [device_user](const FakeRequest& r) {
    if (!device_user(r)) return FakeReply::json(401, error_body("Sign in required"));
    int page = 1;
    if (auto it = r.params.find("page"); it != r.params.end()) page = std::max(1, std::atoi(it->second.c_str()));
    Json tx = Json::array();
    // Pages 1 and 2 hold one payment each, "b1" and "b2", so a client has to fetch both; any later
    // page is empty.
    if (page <= 2)
      tx.push_back({{"id", "b" + std::to_string(page)},
                    {"packageName", "Day pass"},
                    {"date", "2026-01-0" + std::to_string(page)},
                    {"status", "paid"},
                    {"amountThb", 199},
                    {"creditsGranted", 20},
                    {"daysGranted", 1}});
    return FakeReply::json(
        200, Json{{"transactions", tx}, {"total", 2}, {"page", page}, {"pageSize", 50}, {"pageCount", 2}});
  });

  route("POST", "/api/checkout", [this, device_user](const FakeRequest& r) {
    auto user = device_user(r);
    if (!user) return FakeReply::json(401, error_body("Sign in required"));
    Json body = r.json();
    // A body naming another user gets 400 here, where the Event routes answer 403.
    if (!body.is_object() || body["user"] != *user || !body["packageId"].is_string())
      return FakeReply::json(400, error_body("Invalid checkout"));
    // The address ends in the package id, so a test can tell which package was ordered: "day"
    // gives a path ending in /checkout/day.
    return FakeReply::json(200, Json{{"url", "https://pay.example/checkout/" + body["packageId"].get<std::string>()}});
  });
}

}  // namespace fakes
