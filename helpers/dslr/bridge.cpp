#include "bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>

#include "settings.h"

namespace dslr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json fail(const std::string& text) { return {{"error", text}, {"ok", false}}; }

// A member read without trusting its type: a request or a peer's reply may carry any JSON there.
std::string text_member(const json& j, const char* key, std::string fallback = "") {
  if (!j.is_object()) return fallback;
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}
bool true_member(const json& j, const char* key) {
  if (!j.is_object()) return false;
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Every request gets its one reply line, whatever a member of the wrong kind makes a reader throw.
template <class F>
json guarded(F&& answer) {
  try {
    return answer();
  } catch (const std::exception&) {
    return fail("Invalid request");
  }
}

bool contains_word(std::string_view haystack, std::string_view word) {
  auto it = std::search(haystack.begin(), haystack.end(), word.begin(), word.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != haystack.end();
}

bool is_jpeg(const std::vector<unsigned char>& b) {
  return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff;
}

// The extension a file keeps: the camera's own when it is a short plain one, else by its content.
std::string extension_of(const Session::Shot& shot) {
  if (is_jpeg(shot.bytes)) return "jpg";
  std::string ext = fs::path(shot.name).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  bool plain = !ext.empty() && ext.size() <= 5 &&
               std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
  return plain && ext != "jpg" && ext != "jpeg" ? ext : "raw";
}

// Writes a file directly in the media root under a name of ours (never the camera's), and returns
// its canonical path. The file is made new beside its final name and renamed over it: nothing that
// another program planted in the root (a link at either name) is followed or written through.
Result<std::string> write_media(const fs::path& root, const std::string& name,
                                const std::vector<unsigned char>& bytes) {
  std::error_code ec;
  fs::path dir = fs::canonical(root, ec);
  if (ec || !fs::is_directory(dir, ec)) return std::unexpected("Media root unavailable: " + root.string());
  const fs::path target = dir / name;
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return std::unexpected("Media root unavailable: " + root.string());
  const std::string tmp = name + ".tmp";
  auto failed = [&](const std::string& why) -> Result<std::string> {
    ::unlinkat(dfd, tmp.c_str(), 0);
    ::close(dfd);
    return std::unexpected("Could not write " + target.string() + ": " + why);
  };
  int fd = ::openat(dfd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Something already has the temporary name: unlinking removes that entry itself, never what a
    // link names.
    ::unlinkat(dfd, tmp.c_str(), 0);
    fd = ::openat(dfd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    std::string why = std::strerror(errno);
    ::close(dfd);
    return std::unexpected("Could not write " + target.string() + ": " + why);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      return failed(why);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return failed(std::strerror(errno));
  if (::renameat(dfd, tmp.c_str(), dfd, name.c_str()) != 0) return failed(std::strerror(errno));
  ::close(dfd);
  return target.string();
}

std::string stamp() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::to_string(ms.count());
}

bool keep_on_card() {
  const char* v = std::getenv("BOOTHDESK_DSLR_KEEP_ON_CARD");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

int connect_abstract(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::size_t n = std::min(name.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

bool write_all(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One line from a socket, waiting at most `timeout_ms` for each piece.
std::optional<std::string> read_line(int fd, int timeout_ms) {
  std::string line;
  char buf[4096];
  while (line.size() <= kMaxReply + 1) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) return std::nullopt;
    line.append(buf, static_cast<std::size_t>(n));
    if (auto lf = line.find('\n'); lf != std::string::npos) return line.substr(0, lf);
  }
  return std::nullopt;
}

}  // namespace

std::string holder_socket_name(const std::string& port) { return "boothdesk-dslr " + port; }

Result<json> ask_holder(const std::string& port, const json& message) {
  int fd = connect_abstract(holder_socket_name(port));
  if (fd < 0) return std::unexpected("no holder");
  if (!same_user(fd) || !write_all(fd, message.dump() + "\n")) {
    close(fd);
    return std::unexpected("no holder");
  }
  // A capture on the holder's camera takes as long as the camera needs.
  auto line = read_line(fd, 65000);
  close(fd);
  if (!line) return std::unexpected("The program holding the camera did not answer");
  json reply = json::parse(*line, nullptr, false);
  if (reply.is_discarded()) return std::unexpected("The program holding the camera did not answer");
  return reply;
}

// The requests wait here for the camera thread. A request whose caller stopped waiting is
// abandoned: one not yet begun is never run (no picture is taken for a capture the booth has seen
// fail), and the reply of one under way is dropped.
struct Bridge::Worker {
  struct Job {
    json request;
    std::optional<json> reply;
    bool abandoned = false;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<Job>> queue;
  bool running = false;  // a request is in hand (possibly in a camera call that never returns)
  bool stop = false;
};

Bridge::Bridge(const Make& make) : make_(make), worker_(std::make_unique<Worker>()) {
  camera_thread_ = std::thread([this] { work(); });
  if (const char* root = std::getenv(std::string(make.media_var).c_str()); root != nullptr && *root != '\0') {
    media_root_ = fs::path(root);
    // A shared lock on the media root for the life of the process: the booth's start-up clean-up
    // leaves the folder of a running helper alone, and removes it once the helper has gone.
    if (int fd = ::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) (void)::flock(fd, LOCK_SH);
  }
}

Bridge::~Bridge() {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stop = true;
  }
  worker_->changed.notify_all();
  // A camera call under way ends when libgphoto2 returns from it (at the latest when the camera's
  // connection goes).
  camera_thread_.join();
  close_session();
}

void Bridge::work() {
  std::unique_lock lock(worker_->mutex);
  for (;;) {
    worker_->changed.wait(lock, [&] { return worker_->stop || !worker_->queue.empty(); });
    if (worker_->stop) return;
    std::shared_ptr<Worker::Job> job = std::move(worker_->queue.front());
    worker_->queue.pop_front();
    if (job->abandoned) continue;
    worker_->running = true;
    lock.unlock();
    json reply = guarded([&] { return handle(job->request, media_root_, true); });
    lock.lock();
    worker_->running = false;
    job->reply = std::move(reply);
    worker_->changed.notify_all();
  }
}

json Bridge::on_worker(json request, Clock::time_point due, const std::string& late) {
  auto job = std::make_shared<Worker::Job>();
  job->request = std::move(request);
  std::unique_lock lock(worker_->mutex);
  if (Clock::now() >= due) return fail(late);
  worker_->queue.push_back(job);
  worker_->changed.notify_all();
  if (!worker_->changed.wait_until(lock, due, [&] { return job->reply.has_value(); })) {
    job->abandoned = true;
    return fail(late);
  }
  return std::move(*job->reply);
}

bool Bridge::settles_within(std::chrono::milliseconds limit) {
  std::unique_lock lock(worker_->mutex);
  return worker_->changed.wait_for(lock, limit, [&] { return !worker_->running; });
}

void Bridge::stop_serving() {
  int fd = listen_fd_.exchange(-1);
  if (fd >= 0) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }
  // The serving thread sees its socket closed and ends by itself (it may be the caller).
  if (server_.joinable()) server_.detach();
}

void Bridge::close_session() {
  std::unique_ptr<Session> closing;
  {
    std::lock_guard lock(mutex_);
    stop_serving();
    closing = std::move(session_);
    live_ = false;
  }
  closing.reset();  // gp_camera_exit: the camera is free for the next program
}

void Bridge::start_serving() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  std::string name = holder_socket_name(session_->port());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::size_t n = std::min(name.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return;
  }
  listen_fd_ = fd;
  server_ = std::thread([this, fd] { serve(fd); });
}

void Bridge::serve(int listen_fd) {
  for (;;) {
    if (listen_fd_.load() != listen_fd) return;
    pollfd p{listen_fd, POLLIN, 0};
    int ready = poll(&p, 1, 200);
    if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
    if (ready == 0) continue;
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (!same_user(fd)) {
      close(fd);
      continue;
    }
    json reply;
    if (auto line = read_line(fd, 5000)) {
      json message = json::parse(*line, nullptr, false);
      std::lock_guard lock(mutex_);
      const bool object = !message.is_discarded() && message.is_object();
      if (object && !session_) {
        reply = fail("Camera released");
      } else if (object && true_member(message, "identify")) {
        reply = {{"id", session_->id()}, {"name", session_->model()}, {"ok", true}, {"port", session_->port()}};
      } else if (object && message.contains("request") && message["request"].is_object() &&
                 message["request"].contains("command") && message["request"]["command"].is_string() &&
                 message.contains("mediaRoot") && message["mediaRoot"].is_string()) {
        fs::path root = message["mediaRoot"].get<std::string>();
        reply = root.is_absolute() ? guarded([&] { return on_camera(message["request"], &root); })
                                   : fail("Invalid media root");
      } else {
        reply = fail("Invalid request");
      }
    } else {
      close(fd);
      continue;
    }
    write_all(fd, reply.dump() + "\n");
    close(fd);
  }
}

Result<Bridge::Target> Bridge::locate(const std::string& id) {
  {
    std::lock_guard lock(mutex_);
    if (session_ && (session_->id() == id || session_->port() == id)) return Target{true, ""};
  }
  close_session();  // one camera a process
  std::lock_guard lock(mutex_);
  std::string busy;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto candidates = detect(make_);
    if (!candidates) return std::unexpected(candidates.error());
    for (const auto& c : *candidates) {
      bool by_port = id == c.port;
      if (auto held = ask_holder(c.port, {{"identify", true}})) {
        if (true_member(*held, "ok") && (by_port || text_member(*held, "id") == id)) return Target{false, c.port};
        continue;
      }
      auto opened = Session::open(c);
      if (!opened) {
        if (by_port || contains_word(opened.error(), "busy")) busy = opened.error();
        continue;
      }
      Session& s = **opened;
      bool right_make = c.vendor_known || contains_word(s.manufacturer(), make_.label);
      if (right_make && (by_port || s.id() == id)) {
        session_ = std::move(*opened);
        start_serving();
        return Target{true, ""};
      }
    }
    if (busy.empty()) break;
    // Another helper may be opening the same camera right now: it will serve us once it has it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (!busy.empty()) return std::unexpected(busy);
  return std::unexpected(std::string(make_.label) + " camera " + id + " not found");
}

json Bridge::status() {
  auto candidates = detect(make_);
  if (!candidates) return fail(candidates.error());
  json cameras = json::array();
  std::lock_guard lock(mutex_);
  for (const auto& c : *candidates) {
    // How the camera is reached, for the booth's label: over the network (PTP/IP) or by USB.
    auto item = [&c](std::string id, std::string name) {
      return json{{"connection", c.port.starts_with("ptpip:") ? "network" : "usb"},
                  {"id", std::move(id)},
                  {"name", std::move(name)}};
    };
    if (session_ && session_->port() == c.port) {
      cameras.push_back(item(session_->id(), session_->model()));
      continue;
    }
    if (auto held = ask_holder(c.port, {{"identify", true}}); held && true_member(*held, "ok")) {
      cameras.push_back(item(text_member(*held, "id", c.port), text_member(*held, "name", c.model)));
      continue;
    }
    auto opened = Session::open(c);
    if (!opened) {
      // A camera another program holds is still listed when its USB vendor names the make.
      if (!c.vendor_known) continue;
      json held_elsewhere = item(c.port, c.model);
      // A camera this user may not open is listed with why, for the booth to tell the operator.
      if (usb_access_refused(c.port)) held_elsewhere["cannotOpen"] = "permission";
      cameras.push_back(std::move(held_elsewhere));
      continue;
    }
    if (!c.vendor_known && !contains_word((*opened)->manufacturer(), make_.label)) continue;
    cameras.push_back(item((*opened)->id(), (*opened)->model()));
  }
  return {{"cameras", cameras}, {"ok", true}};
}

// A command on this process's own session (the caller holds the lock).
json Bridge::on_camera(const json& request, const fs::path* media_root) {
  std::string command = text_member(request, "command");
  auto root_or_fail = [&]() -> std::optional<json> {
    if (media_root == nullptr) return fail(std::string("Media root not set: ") + std::string(make_.media_var));
    return std::nullopt;
  };
  json reply;
  if (command == "settings-get") {
    auto s = read_settings(*session_);
    reply = s ? json(*s) : fail(s.error());
    if (s) reply["ok"] = true;
  } else if (command == "settings-set") {
    const SettingKey* key = nullptr;
    int count = 0;
    for (const auto& k : setting_keys()) {
      if (request.contains(std::string(k.key))) {
        key = &k;
        ++count;
      }
    }
    if (count != 1) {
      reply = fail("settings-set needs exactly one setting");
    } else if (auto w = write_setting(*session_, key->key, request[std::string(key->key)]); !w) {
      reply = fail(w.error());
    } else {
      auto s = read_settings(*session_);
      reply = s ? json(*s) : fail(s.error());
      if (s) reply["ok"] = true;
    }
  } else if (command == "studio-capture") {
    std::string format = text_member(request, "captureFormat");
    if (auto f = root_or_fail()) return *f;
    // No picture is taken that could not be kept.
    if (std::error_code ec; !fs::is_directory(*media_root, ec))
      return fail("Media root unavailable: " + media_root->string());
    if (format != "jpeg" && format != "raw" && format != "jpeg-raw") {
      return fail("Unsupported captureFormat: use jpeg, raw or jpeg-raw");
    }
    if (request.contains("autoFocus") && !request["autoFocus"].is_boolean()) return fail("Invalid autoFocus");
    bool want_jpeg = format != "raw";
    bool want_raw = format != "jpeg";
    auto shots = session_->capture(want_jpeg && want_raw, keep_on_card());
    if (!shots) {
      reply = fail(shots.error());
    } else {
      const Session::Shot* jpeg = nullptr;
      const Session::Shot* raw = nullptr;
      for (const auto& s : *shots) {
        if (is_jpeg(s.bytes)) {
          if (jpeg == nullptr) jpeg = &s;
        } else if (raw == nullptr) {
          raw = &s;
        }
      }
      if (want_jpeg && jpeg == nullptr) {
        return fail("The camera saved no JPEG: set its image quality to a JPEG or RAW+JPEG option");
      }
      if (want_raw && raw == nullptr) {
        return fail(format == "raw" ? "The camera saved no RAW file: set its image quality to a RAW option"
                                    : "The camera saved no RAW file: set its image quality to RAW+JPEG");
      }
      std::string base = "capture-" + stamp() + "-" + std::to_string(++files_);
      reply = {{"ok", true}};
      if (want_jpeg) {
        auto p = write_media(*media_root, base + ".jpg", jpeg->bytes);
        if (!p) return fail(p.error());
        reply["path"] = *p;
      }
      if (want_raw) {
        auto p = write_media(*media_root, base + "." + extension_of(*raw), raw->bytes);
        if (!p) return fail(p.error());
        reply["rawPath"] = *p;
      }
    }
  } else if (command == "live-start") {
    auto frame = session_->preview();
    if (!frame) {
      reply = fail(frame.error());
    } else {
      live_ = true;
      reply = {{"ok", true}};
    }
  } else if (command == "live-frame") {
    if (auto f = root_or_fail()) return *f;
    auto frame = session_->preview();
    if (!frame) {
      reply = fail(frame.error());
    } else if (!is_jpeg(*frame)) {
      reply = fail("The camera's live view is not a JPEG picture");
    } else {
      unsigned n = ++frames_;
      auto p = write_media(*media_root, "frame-" + std::to_string(n) + ".jpg", *frame);
      if (!p) return fail(p.error());
      // The frame two back has been read by now: the folder holds at most two frames.
      if (n > 2) {
        std::error_code ec;
        fs::remove(fs::path(*p).parent_path() / ("frame-" + std::to_string(n - 2) + ".jpg"), ec);
      }
      reply = {{"ok", true}, {"path", *p}};
    }
  } else {
    reply = fail("Unknown command: " + command);
  }
  if (session_->broken()) {
    // The connection is gone (cable pulled, camera off): the next request opens the camera again.
    stop_serving();
    session_.reset();
    live_ = false;
  }
  return reply;
}

json Bridge::handle(const json& request, const std::optional<fs::path>& media_root, bool local) {
  if (!request.is_object() || !request.contains("command") || !request["command"].is_string()) {
    return fail("Invalid request: expected an object with a command");
  }
  std::string command = request["command"].get<std::string>();
  if (command == "status") return status();
  static const char* kCameraCommands[] = {"studio-capture", "settings-get", "settings-set", "live-start"};
  bool camera_command =
      std::any_of(std::begin(kCameraCommands), std::end(kCameraCommands), [&](const char* c) { return command == c; });
  if (command == "live-frame") {
    if (live_remote_) {
      auto reply =
          ask_holder(*live_remote_, {{"mediaRoot", media_root ? media_root->string() : ""}, {"request", request}});
      if (reply) return *reply;
      live_remote_.reset();
      return fail("Live view ended: the program holding the camera has gone");
    }
    std::lock_guard lock(mutex_);
    if (!session_ || !live_) return fail("Live view is not started");
    const fs::path* root = media_root ? &*media_root : nullptr;
    return on_camera(request, root);
  }
  if (!camera_command) return fail("Unknown command: " + command);
  if (!request.contains("camera") || !request["camera"].is_string() || request["camera"].get<std::string>().empty()) {
    return fail("Missing camera");
  }
  auto target = locate(request["camera"].get<std::string>());
  if (!target) return fail(target.error());
  if (!target->local) {
    if (!local || !media_root) return fail(std::string("Media root not set: ") + std::string(make_.media_var));
    auto reply = ask_holder(target->port, {{"mediaRoot", media_root->string()}, {"request", request}});
    if (!reply) return fail(reply.error());
    if (command == "live-start" && true_member(*reply, "ok")) live_remote_ = target->port;
    return *reply;
  }
  std::lock_guard lock(mutex_);
  if (!session_) return fail("Camera released");
  const fs::path* root = media_root ? &*media_root : nullptr;
  return on_camera(request, root);
}

Deadline deadline_of(const std::string& line) {
  json request = json::parse(line, nullptr, false);
  const std::string command = text_member(request, "command");
  auto seconds = [](long s) { return std::chrono::milliseconds(s * 1000); };
  if (command == "studio-capture") {
    long s = 60;
    if (const char* v = std::getenv("BOOTHDESK_DSLR_CAPTURE_DEADLINE_S"); v != nullptr && std::atol(v) > 0) {
      s = std::min(std::atol(v), s);
    }
    return {seconds(s), "Capture failed: the camera did not answer within " + std::to_string(s) + " s"};
  }
  if (command == "live-frame") return {seconds(3), "Live view failed: the camera did not answer within 3 s"};
  if (command == "settings-get" || command == "settings-set") {
    return {seconds(15), "The camera did not answer within 15 s"};
  }
  return {seconds(25), "The camera did not answer within 25 s"};
}

std::optional<std::string> Bridge::answer(const std::string& line) {
  Deadline d = deadline_of(line);
  return answer_until(line, Clock::now() + d.limit, d.text);
}

std::optional<std::string> Bridge::answer_until(const std::string& line, Clock::time_point due,
                                                const std::string& late) {
  json request = json::parse(line, nullptr, false);
  if (text_member(request, "command") == "shutdown") return std::nullopt;
  json reply = request.is_discarded() ? fail("Invalid request: not JSON") : on_worker(std::move(request), due, late);
  std::string text = reply.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > kMaxReply) text = fail("Reply too large").dump();
  return text;
}

// The conversation on the two streams. A reader thread takes the lines as they come, so that the
// helper sees its input close even while a camera call hangs. Each request is due its deadline
// after it came in: one that waited behind a camera call that did not return (a call libgphoto2
// may never return from, on a silent camera) is answered by then with its own deadline's error, in
// their order. A helper whose input has closed while the camera hangs ends.
struct Bridge::Conversation {
  struct Pending {
    std::string line;
    std::chrono::steady_clock::time_point due;
    std::string timeout_text;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Pending> queue;
  bool input_closed = false;
  bool busy = false;  // the main thread is answering a request
  std::ostream* out = nullptr;

  void write(const std::string& reply) {
    *out << reply << '\n';
    out->flush();
  }
  // Whether the main thread waits for a camera call with nobody left to answer.
  bool orphaned() const {
    return busy && (input_closed || std::any_of(queue.begin(), queue.end(), [](const Pending& p) {
                      return text_member(json::parse(p.line, nullptr, false), "command") == "shutdown";
                    }));
  }
  void watch() {
    std::unique_lock lock(mutex);
    std::optional<std::chrono::steady_clock::time_point> orphaned_since;
    for (;;) {
      changed.wait_for(lock, std::chrono::milliseconds(100));
      const auto now = std::chrono::steady_clock::now();
      if (!orphaned()) {
        orphaned_since.reset();
      } else if (!orphaned_since) {
        orphaned_since = now;
      } else if (now - *orphaned_since > std::chrono::seconds(2)) {
        // The camera call does not return and the booth has gone: ending frees the camera.
        std::_Exit(0);
      }
    }
  }
};

int Bridge::run(std::istream& in, std::ostream& out) {
  auto conv = std::make_shared<Conversation>();
  conv->out = &out;
  std::thread([conv, &in] {
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      Deadline d = deadline_of(line);
      std::lock_guard lock(conv->mutex);
      conv->queue.push_back({std::move(line), std::chrono::steady_clock::now() + d.limit, std::move(d.text)});
      conv->changed.notify_all();
    }
    std::lock_guard lock(conv->mutex);
    conv->input_closed = true;
    conv->changed.notify_all();
  }).detach();
  std::thread([conv] { conv->watch(); }).detach();

  std::unique_lock lock(conv->mutex);
  for (;;) {
    conv->changed.wait(lock, [&] { return !conv->queue.empty() || conv->input_closed; });
    if (conv->queue.empty()) break;
    const Conversation::Pending request = std::move(conv->queue.front());
    conv->queue.pop_front();
    conv->busy = true;
    lock.unlock();
    auto reply = answer_until(request.line, request.due, request.timeout_text);
    lock.lock();
    conv->busy = false;
    if (!reply) break;
    conv->write(*reply);
  }
  lock.unlock();
  // A camera call that still has not returned holds the session: ending the process frees the
  // camera.
  if (!settles_within(std::chrono::seconds(2))) std::_Exit(0);
  close_session();
  return 0;
}

namespace {

// libgphoto2's own log on standard error (which the booth discards), for a look at a camera's
// conversation by hand: BOOTHDESK_DSLR_DEBUG=1.
void log_to_stderr(GPLogLevel, const char* domain, const char* text, void*) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  std::fprintf(stderr, "%lld %s: %s\n", static_cast<long long>(ms.count() % 100000000), domain, text);
}

}  // namespace

int helper_main(const Make& make) {
  signal(SIGPIPE, SIG_IGN);
  if (const char* debug = std::getenv("BOOTHDESK_DSLR_DEBUG"); debug != nullptr && std::strcmp(debug, "1") == 0) {
    gp_log_add_func(GP_LOG_DEBUG, log_to_stderr, nullptr);
  }
  // Never destroyed: a serving thread that is still ending may look at it until the process exits.
  static Bridge* bridge = new Bridge(make);
  return bridge->run(std::cin, std::cout);
}

}  // namespace dslr
