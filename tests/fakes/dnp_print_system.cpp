/*
 * Runs a private cupsd for tests and hands back what its driver produced. The constructor calls
 * start(), which checks what is installed, builds a folder tree under /tmp with the PPD, a
 * shell-script backend and the configuration, spawns the scheduler and adds the queue. A printed
 * job passes through the driver's filters into that backend, which leaves its files in keep/,
 * where wait_for_delivery and delivered_jobs find them. start() ends at its first failure with the
 * reason in why_, and stop() then undoes whatever had been set up.
 */
#include "fakes/dnp_print_system.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "fakes/print_harness.h"
#include "platform/process.h"

namespace dnp_print_system {

namespace fs = std::filesystem;

namespace dnp_system_detail {

// Binding with the port left at 0 makes the kernel choose an unused one, which getsockname then
// reports. The socket is closed again so that cupsd can listen on that number; 0 means that no
// port was found.
int loopback_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// A bare TCP connect, closed again without sending anything. start() repeats it to learn when the
// scheduler listens.
bool accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// A file that cannot be opened gives an empty string, so diagnostics() also works before any log
// exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// True only if the program started, exited with 0 and kept within the time limit. On success out
// gets stdout alone, so warnings on stderr cannot end up in the PPD; on failure it gets both
// streams, or the launch error.
bool run_ok(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
            std::string* out = nullptr) {
  platform::RunOptions o;
  o.env = env;
  o.timeout = std::chrono::seconds(60);
  o.max_output = 16 * 1024 * 1024;
  auto r = platform::run_process(argv, o);
  const bool ok = r && r->exit_code == 0 && !r->timed_out;
  if (out) *out = !r ? r.error().text : ok ? r->stdout_data : r->stdout_data + r->stderr_data;
  return ok;
}

}  // namespace dnp_system_detail

using namespace dnp_system_detail;

// stop() can follow a start() that failed at any step, because pid_ stays -1 and dir_ stays empty
// until there is a process or a folder to clean up.
DnpPrintSystem::DnpPrintSystem(std::string queue) : queue_(std::move(queue)) {
  ok_ = start();
  if (!ok_) stop();
}

DnpPrintSystem::~DnpPrintSystem() { stop(); }

std::string DnpPrintSystem::server() const { return fmt::format("127.0.0.1:{}", port_); }

bool DnpPrintSystem::start() {
  if (::geteuid() != 0) {
    why_ = "the private print system needs root (cupsd runs its filters and backends as lp)";
    return false;
  }
  const fs::path driver = "/usr/lib/cups/driver/gutenprint.5.3";
  if (!fs::exists(driver)) {
    why_ = "Gutenprint's CUPS driver is not installed (printer-driver-gutenprint; scripts/setup installs it)";
    return false;
  }
  if (!fs::exists("/usr/sbin/cupsd") || !platform::program_available("lpadmin")) {
    why_ = "cupsd or lpadmin is not installed";
    return false;
  }
  char tmpl[] = "/tmp/boothdesk-dnp-cups-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    why_ = "no temporary folder";
    return false;
  }
  // Set only once mkdtemp has succeeded, so stop() removes no folder that this object did not
  // make. mkdtemp creates it with mode 0700, and lp could not pass through it to the spool without
  // the wider mode.
  dir_ = tmpl;
  ::chmod(dir_.c_str(), 0755);
  for (const char* sub : {"root", "spool", "spool/tmp", "cache", "state", "log", "tmp", "keep"})
    fs::create_directories(dir_ / sub);

  std::string ppd;
  // The page size is looked for because an exit code of 0 alone does not prove that a usable PPD
  // was printed. Only the first 400 characters of a wrong answer go into the reason.
  if (!run_ok({driver.string(), "cat", "gutenprint.5.3://dnp-dsrx1/expert"}, {}, &ppd) ||
      ppd.find("*PageSize w288h432-div2") == std::string::npos) {
    why_ = "Gutenprint gave no DS-RX1 PPD: " + ppd.substr(0, 400);
    return false;
  }
  {
    // The PPD as the driver generates it (the run's output also holds nothing else).
    std::ofstream(dir_ / "dnp-dsrx1.ppd") << ppd;
  }

  // The print system's own programs, with a backend of ours beside the system's: cupsd runs only
  // backends in a folder owned by root that nobody else may write.
  const fs::path bin = dir_ / "serverbin";
  fs::create_directories(bin / "backend");
  std::error_code ec;
  // "backend" is left out because it is a real folder here, with its entries linked one by one
  // below. A link to the whole folder would put our script among the system's own backends.
  for (const auto& e : fs::directory_iterator("/usr/lib/cups", ec))
    if (e.path().filename() != "backend") fs::create_symlink(e.path(), bin / e.path().filename(), ec);
  for (const auto& e : fs::directory_iterator("/usr/lib/cups/backend", ec))
    fs::create_symlink(e.path(), bin / "backend" / e.path().filename(), ec);
  {
    const fs::path keep = dir_ / "keep";
    // CUPS runs a backend without arguments to list devices, and otherwise with job id, user,
    // title, copies, options and perhaps a file; without the file the data comes on stdin. Both
    // outputs are written under .tmp names and renamed, the data first, so an existing .args file
    // means that both are complete.
    std::ofstream f(bin / "backend" / "keep");
    f << "#!/bin/sh\n"
      << "# Keeps what the driver would send to the printer, and the job's command line.\n"
      << "if [ $# -eq 0 ]; then echo 'direct keep \"Unknown\" \"Keeps each job\"'; exit 0; fi\n"
      << "out='" << keep.string() << "'/job-$1\n"
      << "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out.data.tmp\" || exit 1\n"
      << "printf '%s\\n' \"$@\" > \"$out.args.tmp\" || exit 1\n"
      << "mv \"$out.data.tmp\" \"$out.data\" && mv \"$out.args.tmp\" \"$out.args\"\n";
  }
  ::chmod((bin / "backend" / "keep").c_str(), 0755);
  ::chmod(bin.c_str(), 0755);
  ::chmod((bin / "backend").c_str(), 0755);

  port_ = loopback_port();
  if (!port_) {
    why_ = "no free port";
    return false;
  }
  {
    std::ofstream f(dir_ / "root" / "cups-files.conf");
    f << "ServerRoot " << (dir_ / "root").string() << "\n"
      << "ServerBin " << bin.string() << "\n"
      << "RequestRoot " << (dir_ / "spool").string() << "\n"
      << "CacheDir " << (dir_ / "cache").string() << "\n"
      << "StateDir " << (dir_ / "state").string() << "\n"
      << "TempDir " << (dir_ / "tmp").string() << "\n"
      << "Printcap " << (dir_ / "printcap").string() << "\n"
      << "AccessLog " << (dir_ / "log" / "access_log").string() << "\n"
      << "ErrorLog " << (dir_ / "log" / "error_log").string() << "\n"
      << "PageLog " << (dir_ / "log" / "page_log").string() << "\n"
      << "User lp\nGroup lp\nSystemGroup root\n";
  }
  {
    std::ofstream f(dir_ / "root" / "cupsd.conf");
    // The open policy lets lpadmin add the queue without a password. PreserveJobFiles keeps the
    // spool files that submitted_document() reads.
    f << "Listen 127.0.0.1:" << port_ << "\n"
      << "DefaultAuthType None\nWebInterface No\nBrowsing No\nLogLevel info\nPreserveJobFiles Yes\n"
      << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
      << "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n";
  }
  // The scheduler's folders belong to lp; its programs stay root's.
  for (const char* sub : {"root", "spool", "cache", "state", "log", "tmp", "keep"})
    (void)run_ok({"chown", "-R", "lp:lp", (dir_ / sub).string()}, {});
  const fs::path log = dir_ / "cupsd.log";
  // With -f cupsd stays in the foreground, so pid_ is the scheduler itself and stop() can signal
  // and reap it.
  pid_ = test_support::spawn_child({"/usr/sbin/cupsd", "-f", "-c", (dir_ / "root" / "cupsd.conf").string(), "-s",
                                    (dir_ / "root" / "cups-files.conf").string()},
                                   {}, &log);
  if (pid_ < 0) {
    why_ = "cupsd did not start";
    return false;
  }
  bool up = false;
  // Up to 200 tries 50 ms apart, so about 10 seconds.
  for (int i = 0; i < 200 && !up; ++i) {
    up = accepts(port_);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!up) {
    why_ = "cupsd did not listen: " + diagnostics();
    return false;
  }
  std::string said;
  // The scheme in keep:/dnp-rx1 selects the backend script of that name, and -E after -p enables
  // the queue and lets it accept jobs. The server is passed to this child alone, as our own
  // environment is changed only after success.
  if (!run_ok({"lpadmin", "-p", queue_, "-E", "-v", "keep:/dnp-rx1", "-P", (dir_ / "dnp-dsrx1.ppd").string()},
              {{"CUPS_SERVER", server()}}, &said)) {
    why_ = "lpadmin failed: " + said;
    return false;
  }
  cups_server_.emplace("CUPS_SERVER", server());
  return true;
}

// May run twice, from a failed constructor and from the destructor: the environment override is
// dropped first, and pid_ goes back to -1 once the child is reaped.
void DnpPrintSystem::stop() {
  cups_server_.reset();
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int st = 0;
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
      // Nonzero is either the reaped pid or -1 when there is no child to wait for; both end the
      // wait. After 100 rounds of 20 ms, about 2 seconds, SIGKILL follows.
      gone = ::waitpid(pid_, &st, WNOHANG) != 0;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!gone) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &st, 0);
    }
    pid_ = -1;
  }
  if (!dir_.empty() && !std::getenv("BOOTHDESK_KEEP_PRINT_HARNESS")) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

// Waits for the .args file because the backend renames it last. The file is looked for before the
// clock, so a job already delivered is found even with a limit of 0.
std::optional<Delivery> DnpPrintSystem::wait_for_delivery(int job_id, std::chrono::milliseconds limit) const {
  const fs::path args = dir_ / "keep" / fmt::format("job-{}.args", job_id);
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(args)) {
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  Delivery d;
  std::ifstream in(args);
  for (std::string line; std::getline(in, line);) d.args.push_back(line);
  d.data = slurp(dir_ / "keep" / fmt::format("job-{}.data", job_id));
  return d;
}

std::vector<int> DnpPrintSystem::delivered_jobs() const {
  std::vector<int> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir_ / "keep", ec)) {
    const std::string name = e.path().filename().string();
    // "job-12.args" gives 12, as atoi starts after the four characters of "job-" and stops at the
    // dot. An unfinished "job-12.args.tmp" does not match.
    if (name.starts_with("job-") && name.ends_with(".args")) out.push_back(std::atoi(name.c_str() + 4));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string DnpPrintSystem::submitted_document(int job_id) const {
  // CUPS names a job's first document with the id padded to five digits: job 7 is d00007-001. A
  // missing file gives an empty string.
  return slurp(dir_ / "spool" / fmt::format("d{:05}-001", job_id));
}

std::string DnpPrintSystem::diagnostics() const {
  std::string out;
  for (const auto& f : {dir_ / "log" / "error_log", dir_ / "cupsd.log"}) {
    std::string text = slurp(f);
    if (text.size() > 4000) text = text.substr(text.size() - 4000);
    out += "---- " + f.filename().string() + "\n" + text;
  }
  return out;
}

}  // namespace dnp_print_system
