/*
 * Gives printing tests four back ends: a scripted print system in memory, an IPP endpoint with a
 * canned answer, one that hangs up mid-request, and a private CUPS server with its own virtual
 * printer. The first three live inside the test process. PrivateCups starts real programs: it
 * takes a machine-wide lock that keeps the system bus and avahi alive, starts the printer, then
 * the scheduler, then adds a queue, and stop() undoes this in reverse. Each step of start() that
 * fails leaves its reason in `why_`.
 */
#include "print_harness.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include <httplib.h>

#include "platform/process.h"

// Passed to posix_spawnp, so that started programs inherit the test's environment.
extern char** environ;

namespace print_harness {

// Installs itself for the whole process and remembers what was there, so nested fakes must be
// destroyed in the reverse order of their creation.
FakePrintSystem::FakePrintSystem() : previous_(platform::set_print_system(this)) {}
FakePrintSystem::~FakePrintSystem() { platform::set_print_system(previous_); }

namespace {
core::Error missing() { return core::Error::not_found("The printer or class does not exist."); }
}  // namespace

core::Result<std::vector<platform::CupsDestination>> FakePrintSystem::list_destinations() {
  std::lock_guard g(lock_);
  if (list_error) return core::fail_other(*list_error);
  std::vector<platform::CupsDestination> out;
  for (const auto& [name, p] : printers) out.push_back({name, p.network});
  return out;
}

core::Result<platform::CupsPrinterStatus> FakePrintSystem::printer_status(const std::string& name) {
  std::lock_guard g(lock_);
  auto it = printers.find(name);
  // An unknown name is reported before any scripted error, here and in the other look-ups by
  // printer.
  if (it == printers.end()) return std::unexpected(missing());
  if (it->second.status_error) return core::fail_other(*it->second.status_error);
  return it->second.status;
}

core::Result<std::vector<platform::CupsMediaSize>> FakePrintSystem::media(const std::string& name) {
  std::lock_guard g(lock_);
  auto it = printers.find(name);
  if (it == printers.end()) return std::unexpected(missing());
  return it->second.media;
}

core::Result<platform::CupsMediaSize> FakePrintSystem::default_media(const std::string& name) {
  std::lock_guard g(lock_);
  auto it = printers.find(name);
  if (it == printers.end()) return std::unexpected(missing());
  return it->second.default_media;
}

core::Result<int> FakePrintSystem::resolution_dpi(const std::string& name) {
  std::lock_guard g(lock_);
  auto it = printers.find(name);
  if (it == printers.end()) return std::unexpected(missing());
  return it->second.dpi;
}

core::Result<int32_t> FakePrintSystem::submit(const std::string& name, const platform::CupsDocument& doc) {
  std::lock_guard g(lock_);
  // Neither failure records a document or uses up a job id.
  if (printers.find(name) == printers.end()) return std::unexpected(missing());
  if (submit_error) return core::fail_other(*submit_error);
  // The bytes are copied into the record, so it does not depend on the caller's buffer.
  submitted.push_back(
      {name, doc.title, doc.format, std::vector<uint8_t>(doc.bytes.begin(), doc.bytes.end()), doc.options});
  return next_job_id++;
}

core::Result<std::vector<platform::CupsJob>> FakePrintSystem::jobs(const std::string& name) {
  std::lock_guard g(lock_);
  auto it = printers.find(name);
  if (it == printers.end()) return std::unexpected(missing());
  if (it->second.jobs_error) return core::fail_other(*it->second.jobs_error);
  return it->second.jobs;
}

core::Status FakePrintSystem::job_command(const std::string& name, int32_t job_id, platform::CupsJobCommand command) {
  std::lock_guard g(lock_);
  // Only recorded: it succeeds for any printer name or job id, and the job list of the printer
  // does not change. A test that wants the job gone edits the list itself.
  commands.push_back({name, job_id, command});
  return {};
}

std::string FakePrintSystem::printer_page_url(const std::string& name) { return "http://127.0.0.1:1/printers/" + name; }

std::vector<platform::CupsMediaSize> photo_media() {
  // Sizes are in hundredths of a millimetre: 4 in is 4 * 2540 = 10160, 6 in is 15240, and the 210
  // mm of A4 are 21000.
  return {{"na_index-4x6_4x6in", 10160, 15240, 0, 0, 0, 0},
          {"oe_2x6_2x6in", 5080, 15240, 0, 0, 0, 0},
          {"iso_a4_210x297mm", 21000, 29700, 318, 318, 318, 318}};
}

// ---- the IPP printer ----

struct FakeIppPrinter::Impl {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::mutex lock;
};

FakeIppPrinter::FakeIppPrinter() : impl_(std::make_unique<Impl>()) {
  // The handler works on this object's own members, so the object must stay at its address while
  // the server runs. Status and answer are read for each request, so a test can change them
  // between two.
  impl_->server.Post("/printers/booth", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard g(impl_->lock);
    last_body = req.body;
    last_type = req.get_header_value("Content-Type");
    ++requests;
    res.status = http_status;
    res.set_content(answer, "application/ipp");
  });
  // Bound here and not in the thread, so the port is known when the constructor returns.
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  // The constructor then waits for the server to run, so that a first request or an early stop()
  // does not come before it listens.
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FakeIppPrinter::~FakeIppPrinter() {
  // stop() makes the listening call return; without it the join would wait for ever.
  impl_->server.stop();
  impl_->thread.join();
}

std::string FakeIppPrinter::endpoint() const {
  return "ipp://127.0.0.1:" + std::to_string(impl_->port) + "/printers/booth";
}

// ---- the printer that hangs up ----

struct DroppingIppPrinter::Impl {
  // Set before the thread starts and not changed after, so the thread reads it without the lock.
  size_t read_bytes = 0;
  int fd = -1;
  int port = 0;
  std::thread thread;
  // Guards `connections` and `received`, which the thread writes and the test reads.
  mutable std::mutex lock;
  int connections = 0;
  std::string received;
};

DroppingIppPrinter::DroppingIppPrinter(size_t read_bytes) : impl_(std::make_unique<Impl>()) {
  impl_->read_bytes = read_bytes;
  impl_->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Port 0 lets the kernel choose, and getsockname reads the choice back. If a step fails, the
  // port stays 0 and no thread starts, which the destructor allows for.
  if (impl_->fd < 0 || ::bind(impl_->fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(impl_->fd, 8) != 0 || ::getsockname(impl_->fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return;
  impl_->port = ntohs(a.sin_port);
  impl_->thread = std::thread([impl = impl_.get()] {
    for (;;) {
      const int c = ::accept4(impl->fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;  // the listener was shut down
      std::string got;
      char buf[4096];
      // Takes no more than read_bytes: with 5000, the first recv may bring 4096 and the next asks
      // for at most 904. With 0 the connection is closed without reading.
      while (got.size() < impl->read_bytes) {
        const ssize_t n = ::recv(c, buf, std::min(sizeof buf, impl->read_bytes - got.size()), 0);
        if (n <= 0) break;
        got.append(buf, size_t(n));
      }
      {
        // Recorded before the close, so a client that has seen the connection drop finds it
        // already counted.
        std::lock_guard g(impl->lock);
        ++impl->connections;
        impl->received += got;
      }
      ::close(c);  // unread bytes remain: the peer sees the connection reset
    }
  });
}

DroppingIppPrinter::~DroppingIppPrinter() {
  // The shutdown wakes the thread out of accept4. The descriptor is closed only after the join, or
  // its number could be given to another file while the thread still uses it.
  if (impl_->fd >= 0) ::shutdown(impl_->fd, SHUT_RDWR);
  if (impl_->thread.joinable()) impl_->thread.join();
  if (impl_->fd >= 0) ::close(impl_->fd);
}

std::string DroppingIppPrinter::endpoint() const {
  return "ipp://127.0.0.1:" + std::to_string(impl_->port) + "/printers/booth";
}

int DroppingIppPrinter::connections() const {
  std::lock_guard g(impl_->lock);
  return impl_->connections;
}

std::string DroppingIppPrinter::received() const {
  std::lock_guard g(impl_->lock);
  return impl_->received;
}

// ---- the private print system ----

namespace {

namespace fs = std::filesystem;

// The kernel picks a port, which is released again before it is returned, so it is only likely to
// be free. 0 means none was found.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// Tells only that something listens there, not which program.
bool port_open(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look, so a condition that came true during the final sleep still counts, and a limit
  // of zero still checks once.
  return cond();
}

bool running(int pid) {
  int status = 0;
  // Works for children of this process only. waitpid gives 0 while the child runs; once it has
  // ended, this call reaps it and gives its pid, and later calls give -1.
  return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

// Starts a program in the foreground (not daemonising) and returns its pid, or -1.
int spawn(const std::vector<std::string>& argv, const fs::path& log) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in order, so this has to follow the opening of descriptor 1: errors then go to
  // the same log.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::vector<char*> args;
  // These point into the strings of `argv`, which must live until the program is started. The cast
  // only satisfies the signature.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

void stop_pid(int pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // Up to 100 * 20 ms, about two seconds, to end by itself before the SIGKILL.
  for (int i = 0; i < 100; ++i) {
    int st = 0;
    const pid_t r = ::waitpid(pid, &st, WNOHANG);
    // A negative result means there is no such child any more, for instance because running() has
    // already reaped it.
    if (r == pid || r < 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  int st = 0;
  ::waitpid(pid, &st, 0);
}

// True when something accepts connections on the unix socket.
bool unix_socket_alive(const fs::path& p) {
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Bounded by the size of sun_path and always NUL-terminated.
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// The system bus and avahi belong to the whole machine. Each private print system uses them under a
// shared lock, so that any number run at once (each with its own printer, scheduler, ports and
// folders); one that finds them missing starts them holding the lock alone, and records them, and
// the last one to leave stops what was recorded, by its process ids.
constexpr const char* kSharedLock = "/tmp/boothdesk-print-harness.lock";
// One "program pid" line for each daemon a harness started, in the order of starting.
constexpr const char* kSharedPids = "/tmp/boothdesk-print-harness.pids";
constexpr std::chrono::seconds kLockWait{180};

// flock has no time limit of its own, so it is tried without blocking every 100 ms. Called on a
// descriptor that already holds the lock, it converts it, and flock does not promise to do that in
// one step: another process may get in between, so what was checked under the old lock must be
// checked again.
bool lock_within(int fd, int how, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (::flock(fd, how | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool bus_alive() { return unix_socket_alive("/run/dbus/system_bus_socket"); }
bool avahi_alive() {
  // With --check, avahi-daemon starts nothing and exits with 0 when a daemon is already running.
  return platform::run_process({"avahi-daemon", "--check"}).value_or(platform::ProcessOutput{}).exit_code == 0;
}

// True while `pid` runs `program` (and is not a process that ended and waits to be reaped).
bool runs(int pid, const std::string& program) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The line reads like "812 (avahi-daemon) S 1 …". The name may itself hold parentheses, so the
  // last ')' ends it, and the state letter is two characters further on. A process that is gone
  // gives an empty text and so false.
  const auto open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) return false;
  // Linux keeps only the first 15 characters of a process name, so the wanted name is cut to
  // match.
  return stat.substr(open + 1, close - open - 1) == program.substr(0, 15) && stat[close + 2] != 'Z';
}

// Stops a recorded daemon, which another test process may have started.
void stop_recorded(int pid, const std::string& program) {
  // The pid comes from a file, and the number may belong to another program by now, so the name
  // has to match before any signal is sent.
  if (pid <= 0 || !runs(pid, program)) return;
  ::kill(pid, SIGTERM);
  int st = 0;
  for (int i = 0; i < 100; ++i) {
    // waitpid helps only if this process started the daemon; for one started by another process it
    // fails, and runs() tells when it has ended.
    if (::waitpid(pid, &st, WNOHANG) == pid || !runs(pid, program)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &st, WNOHANG);
}

// Appends, so the entries of other harnesses stay. Called while holding the lock alone.
void record(const std::string& program, int pid) {
  std::ofstream(kSharedPids, std::ios::app) << program << " " << pid << "\n";
}

}  // namespace

PrivateCups::PrivateCups() {
  ok_ = start();
  // Clears up at once after a failed start. The destructor calls stop() again, which then finds no
  // pids and no lock to release.
  if (!ok_) stop();
}

PrivateCups::~PrivateCups() { stop(); }

// With the lock held alone: starts the bus and avahi where they are missing.
bool PrivateCups::start_shared() {
  // Each daemon is tested for itself, since one may run without the other, and another process may
  // have started them while this one waited for the lock.
  if (!bus_alive()) {
    std::error_code ec;
    fs::remove("/run/dbus/system_bus_socket", ec);  // left behind by a bus that is gone
    fs::create_directories("/run/dbus");
    // --nofork keeps the daemon under the pid that spawn returned, which is the one recorded.
    const int pid = spawn({"dbus-daemon", "--system", "--nofork", "--nopidfile"}, dir_ / "dbus.log");
    if (pid < 0) {
      why_ = "dbus-daemon did not start";
      return false;
    }
    // Recorded before the wait, so a daemon that comes up too slowly is still stopped by stop().
    record("dbus-daemon", pid);
    if (!wait_for(bus_alive, std::chrono::seconds(5))) {
      why_ = "dbus-daemon did not open its socket";
      return false;
    }
  }
  // After the bus, because avahi connects to it.
  if (!avahi_alive()) {
    const int pid = spawn({"avahi-daemon", "--no-drop-root", "--no-rlimits", "--no-chroot"}, dir_ / "avahi.log");
    if (pid < 0) {
      why_ = "avahi-daemon did not start";
      return false;
    }
    record("avahi-daemon", pid);
    if (!wait_for(avahi_alive, std::chrono::seconds(5))) {
      why_ = "avahi-daemon did not come up";
      return false;
    }
  }
  return true;
}

// Takes the shared lock with the bus and avahi running.
bool PrivateCups::use_shared() {
  // O_CLOEXEC matters: a daemon that inherited this descriptor would go on holding the lock after
  // this process closed it.
  lock_fd_ = ::open(kSharedLock, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock_fd_ < 0) {
    why_ = "cannot open " + std::string(kSharedLock);
    return false;
  }
  // Usually the first round finds both daemons and returns with the shared lock held. Otherwise
  // the lock is taken alone, the missing ones are started, and the next round goes back to the
  // shared lock and looks again, as another harness may have stopped them in between.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!lock_within(lock_fd_, LOCK_SH, kLockWait)) break;
    if (bus_alive() && avahi_alive()) return true;
    if (!lock_within(lock_fd_, LOCK_EX, kLockWait)) break;
    // Leaves its own reason in `why_`.
    if (!start_shared()) return false;
  }
  why_ = "another private print system stayed busy";
  return false;
}

std::string PrivateCups::server() const { return fmt::format("127.0.0.1:{}", cups_port_); }
std::string PrivateCups::printer_uri() const { return fmt::format("ipp://127.0.0.1:{}/ipp/print", eve_port_); }

std::vector<fs::path> PrivateCups::kept_documents() const {
  std::vector<fs::path> out;
  // If the folder does not exist, the error code makes the loop end at once and the list is empty.
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "keep", ec))
    // The print command's output is kept beside each document as <job>.prn.
    if (e.is_regular_file() && e.path().extension() != ".prn") out.push_back(e.path());
  return out;
}

std::string PrivateCups::diagnostics() const {
  std::string out;
  for (const auto& f : {dir_ / "log" / "error_log", dir_ / "ippeveprinter.log", dir_ / "cupsd.log"}) {
    std::ifstream in(f);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Only the last 4000 bytes of each log, where a failure shows. A log that is missing leaves
    // just its heading.
    if (text.size() > 4000) text = text.substr(text.size() - 4000);
    out += "---- " + f.filename().string() + "\n" + text;
  }
  return out;
}

bool PrivateCups::start() {
  if (::geteuid() != 0) {
    why_ = "the private print system needs root (cupsd runs its children as lp)";
    return false;
  }
  // All are looked for before anything is created or started, so a machine without one of them is
  // left as it was.
  for (const char* p : {"dbus-daemon", "avahi-daemon", "ippeveprinter", "cupsd", "lpadmin"}) {
    if (!platform::program_available(p) && !fs::exists(fs::path("/usr/sbin") / p)) {
      why_ = fmt::format("{} is not installed", p);
      return false;
    }
  }
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
  char tmpl[] = "/tmp/boothdesk-cups-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    why_ = "no temporary folder";
    return false;
  }
  // mkdtemp makes the folder for its owner alone; the mode set next lets programs running as lp
  // enter it.
  dir_ = tmpl;
  ::chmod(dir_.c_str(), 0755);

  // Needs dir_, where the daemons write their logs. The shared lock is then held until stop(),
  // which keeps other harnesses from stopping the bus and avahi.
  if (!use_shared()) return false;

  fs::create_directories(dir_ / "keep");
  {
    // A photo printer: 4 × 6 in media besides the office sizes, at 300 dpi.
    std::ofstream f(dir_ / "printer.attrs");
    // Doubled braces come out single, so size(10160, 15240) gives {MEMBER integer x-dimension
    // 10160 MEMBER integer y-dimension 15240}, which is 4 by 6 inches at 2540 to the inch.
    auto size = [](int w, int h) {
      return fmt::format("{{MEMBER integer x-dimension {} MEMBER integer y-dimension {}}}", w, h);
    };
    // All four margins are 0, so the printer offers both sizes borderless.
    auto col = [&](int w, int h) {
      return fmt::format(
          "{{MEMBER collection media-size {} MEMBER integer media-bottom-margin 0 "
          "MEMBER integer media-left-margin 0 MEMBER integer media-right-margin 0 "
          "MEMBER integer media-top-margin 0}}",
          size(w, h));
    };
    // The named sizes and the collections have to agree: na_letter_8.5x11in is 21590 by 27940.
    f << "ATTR mimeMediaType document-format-supported image/jpeg,image/png,image/pwg-raster\n"
      << "ATTR keyword media-supported na_index-4x6_4x6in,na_letter_8.5x11in\n"
      << "ATTR keyword media-default na_index-4x6_4x6in\n"
      << "ATTR keyword media-ready na_index-4x6_4x6in,na_letter_8.5x11in\n"
      << "ATTR collection media-size-supported " << size(10160, 15240) << "," << size(21590, 27940) << "\n"
      << "ATTR collection media-col-database " << col(10160, 15240) << "," << col(21590, 27940) << "\n"
      << "ATTR collection media-col-default " << col(10160, 15240) << "\n"
      << "ATTR collection media-col-ready " << col(10160, 15240) << "," << col(21590, 27940) << "\n"
      << "ATTR integer media-bottom-margin-supported 0\n"
      << "ATTR integer media-left-margin-supported 0\n"
      << "ATTR integer media-right-margin-supported 0\n"
      << "ATTR integer media-top-margin-supported 0\n"
      << "ATTR rangeOfInteger copies-supported 1-10\n"
      << "ATTR integer copies-default 1\n"
      << "ATTR integer pages-per-minute 600\n"
      << "ATTR integer pages-per-minute-color 600\n"
      << "ATTR resolution printer-resolution-supported 300dpi\n"
      << "ATTR resolution printer-resolution-default 300dpi\n"
      << "ATTR resolution pwg-raster-document-resolution-supported 300dpi\n";
  }
  // A port found free can be taken by another program's connection before the server binds it (the
  // tests beside this one make thousands): a server that cannot bind its port ends, and is started
  // again on another one.
  auto listen_on_a_free_port = [&](int& port, const char* what, const std::function<int(int)>& start) {
    // `port` refers to the member itself, so the port that worked is what server() and
    // printer_uri() report afterwards.
    for (int attempt = 0; attempt < 5; ++attempt) {
      port = free_port();
      if (!port) continue;
      const int pid = start(port);
      // Not tried again, since another port would not help a program that cannot be started.
      if (pid < 0) {
        why_ = std::string(what) + " did not start";
        return false;
      }
      // The wait ends when the port opens or the server dies. The second look at the process is
      // needed because an open port may belong to the very program that took it first.
      if (wait_for([&] { return port_open(port) || !running(pid); }, std::chrono::seconds(10)) && running(pid)) {
        pids_.push_back(pid);
        return true;
      }
      // It never entered pids_, so it has to be stopped and reaped here.
      stop_pid(pid);
    }
    why_ = std::string(what) + " did not listen";
    return false;
  };
  const bool eve_listens = listen_on_a_free_port(eve_port_, "ippeveprinter", [&](int port) {
    // With -k and -d the printer keeps every document it receives in "keep", where
    // kept_documents() looks.
    std::vector<std::string> eve_args = {"ippeveprinter",
                                         "-p",
                                         std::to_string(port),
                                         "-k",
                                         "-d",
                                         (dir_ / "keep").string(),
                                         "-a",
                                         (dir_ / "printer.attrs").string(),
                                         "-r",
                                         "off"};
    // Without a print command the printer pretends to print for 5 to 15 seconds per job; a command
    // that does nothing makes each job complete at once (the document is still kept).
    if (fs::exists("/bin/true")) eve_args.insert(eve_args.end(), {"-c", "/bin/true"});
    // The printer's name follows all the options, so it is added after the optional print command.
    eve_args.push_back("BoothPrinter");
    return spawn(eve_args, dir_ / "ippeveprinter.log");
  });
  if (!eve_listens) return false;

  for (const char* sub : {"root", "spool", "spool/tmp", "cache", "state", "log", "tmp"})
    fs::create_directories(dir_ / sub);
  {
    std::ofstream f(dir_ / "root" / "cups-files.conf");
    f << "ServerRoot " << (dir_ / "root").string() << "\n"
      << "RequestRoot " << (dir_ / "spool").string() << "\n"
      << "CacheDir " << (dir_ / "cache").string() << "\n"
      << "StateDir " << (dir_ / "state").string() << "\n"
      << "TempDir " << (dir_ / "tmp").string() << "\n"
      << "AccessLog " << (dir_ / "log" / "access_log").string() << "\n"
      << "ErrorLog " << (dir_ / "log" / "error_log").string() << "\n"
      << "PageLog " << (dir_ / "log" / "page_log").string() << "\n"
      << "User lp\nGroup lp\nSystemGroup root\n";
  }
  // Comes after the folders and cups-files.conf are made, so that they are handed over too: jobs
  // are handled as lp and need to write there.
  platform::run_process({"chown", "-R", "lp:lp", dir_.string()});
  const bool cupsd_listens = listen_on_a_free_port(cups_port_, "cupsd", [&](int port) {
    {
      // Written anew for every attempt, because it names the port. The block closes the file
      // before cupsd reads it.
      std::ofstream f(dir_ / "root" / "cupsd.conf");
      f << "Listen 127.0.0.1:" << port << "\n"
        << "DefaultAuthType None\nWebInterface No\nBrowsing No\nLogLevel warn\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n";
    }
    // -f keeps cupsd in the foreground, so the pid that is watched and later stopped is the
    // server's own.
    return spawn({"cupsd", "-f", "-c", (dir_ / "root" / "cupsd.conf").string(), "-s",
                  (dir_ / "root" / "cups-files.conf").string()},
                 dir_ / "cupsd.log");
  });
  if (!cupsd_listens) return false;
  platform::RunOptions env;
  // Points lpadmin alone at the private server, so a print system of the machine does not get the
  // queue.
  env.env = {{"CUPS_SERVER", server()}};
  env.timeout = std::chrono::seconds(30);
  // The "everywhere" model asks the printer for its abilities, so the printer must be listening
  // already. -E after -p enables the queue and lets it accept jobs.
  auto added = platform::run_process(
      {"lpadmin", "-p", queue_, "-E", "-v", fmt::format("ipp://127.0.0.1:{}/ipp/print", eve_port_), "-m", "everywhere",
       // A passing fault of the printer must not stop the queue for the rest of the test.
       "-o", "printer-error-policy=retry-current-job"},
      env);
  if (!added || added->exit_code != 0) {
    // Without a result lpadmin could not be run to its end, and the error says why; otherwise its
    // own messages are given.
    why_ = fmt::format("lpadmin failed: {}", added ? added->stderr_data : added.error().text);
    return false;
  }
  // Only now, with the queue in place, is the server set for the rest of the test; stop() resets
  // it.
  cups_server_.emplace("CUPS_SERVER", server());
  return true;
}

void PrivateCups::stop() {
  // The scheduler goes before the printer it may still be sending to, and both before the daemons
  // they use.
  for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) stop_pid(*it);
  pids_.clear();
  cups_server_.reset();
  if (lock_fd_ >= 0) {
    // The last one here stops the bus and avahi that were recorded, avahi first.
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
      // Reached only when no other harness holds the lock; otherwise the daemons are still needed
      // and stay. A bus or avahi that was already running when the harnesses began was never
      // recorded, so it is left alone.
      std::vector<std::pair<std::string, int>> recorded;
      std::ifstream in(kSharedPids);
      std::string program;
      int pid = 0;
      while (in >> program >> pid) recorded.emplace_back(program, pid);
      for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) stop_recorded(it->second, it->first);
      std::error_code ec;
      // Removed while the lock is still held, so the next harness does not read pids that have
      // ended.
      fs::remove(kSharedPids, ec);
    }
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
  // Empty when start() gave up before making the folder. Setting the variable keeps the logs and
  // documents for a look afterwards.
  if (!dir_.empty() && !std::getenv("BOOTHDESK_KEEP_PRINT_HARNESS")) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

}  // namespace print_harness
