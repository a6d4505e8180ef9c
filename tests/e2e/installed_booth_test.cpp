// The booth as an operator installs it, outside the source tree:
//   - cmake --install into a fresh prefix lays out one folder with the booth and its helpers, the
//     launcher, the desktop entry and the user unit; the installed booth, started by its launcher
//     with the source and build trees hidden, signs in to the stand-in and prints a queued DNP job
//     through the installed rxprint into a private print system;
//   - the update road: the installer (scripts/package) installs 0.10.8 into a fresh home; the
//     booth finds 0.10.9 on a feed on loopback, downloads and checks it, refuses a mismatched one
//     with the update's texts, and when its window closes starts the installer, which replaces the
//     installed folder and starts the new booth, which logs its "upgrade" and shows and tells its
//     version; stopped by a signal with the update ready, the booth stays stopped.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "base/fsutil.h"
#include "base/timefmt.h"
#include "e2e/program_run.h"
#include "fakes/dnp_print_system.h"
#include "image/codec.h"
#include "print/print_queue.h"
#include "print/print_settings.h"
#include "store/store.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using program_run::read_text;
using screen_driver::wait_until;

// The rows of the booth's diagnostic log, "kind: message", oldest first.
std::vector<std::string> log_rows(const fs::path& db) {
  std::vector<std::string> out;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(h, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT kind, message FROM crash_log ORDER BY id", -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW)
        out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + ": " +
                      reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return out;
}

bool has_row(const std::vector<std::string>& rows, const std::string& start) {
  return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.starts_with(start); });
}

std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& r : rows) out += r + "\n";
  return out;
}

platform::ProcessOutput run(const std::vector<std::string>& argv, const screen_driver::Env& env = {},
                            std::chrono::seconds limit = 300s) {
  platform::RunOptions o;
  o.env = env;
  o.timeout = limit;
  o.max_output = 4 * 1024 * 1024;
  return test_support::run_to_end(argv, o);
}

class InstalledBooth : public program_run::ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The sanitizers' suppressions, which the tests name in the source tree, as a copy outside it.
    const fs::path supp = fs::path(SOURCE_DIR) / "tests" / "sanitizer" / "lsan.supp";
    if (fs::exists(supp)) {
      fs::copy_file(supp, work_ / "lsan.supp");
      extra_env_.emplace_back("LSAN_OPTIONS", "suppressions=" + (work_ / "lsan.supp").string());
    }
  }

  // The environment of env(), with the variables in `drop` left out (a later entry does not
  // override an earlier one).
  screen_driver::Env env_without(std::initializer_list<std::string_view> drop) const {
    screen_driver::Env out;
    for (auto& kv : env())
      if (std::find(drop.begin(), drop.end(), kv.first) == drop.end()) out.push_back(kv);
    return out;
  }

  // Starts `program` with the source and build trees covered by empty folders (a mount namespace
  // of its own), so that everything it reads comes from its installed folder.
  void start_hidden_from_sources(const fs::path& program, const screen_driver::Env& env, std::string_view first_sight) {
    std::string script = "set -e; ";
    std::vector<std::string> argv = {"unshare", "-m", "--propagation", "private", "/bin/sh", "-c", "", "sh"};
    for (const fs::path& tree : {fs::path(SOURCE_DIR), fs::path(BUILD_DIR)}) {
      if (tree != fs::path(SOURCE_DIR) && tree.string().starts_with(std::string(SOURCE_DIR) + "/")) continue;
      script += "mount -t tmpfs -o size=1m,mode=0755 hidden '" + tree.string() + "'; ";
    }
    script += "exec \"$@\"";
    argv[6] = script;
    argv.push_back(program.string());
    booth_ = screen_driver::Child(argv, env, work_ / "boothdesk.log");
    if (!screen_->find_window(90s)) FAIL() << "no boothdesk window\n" << read_text(work_ / "boothdesk.log");
    see(first_sight, 60s);
  }

  fs::path db() const { return data_ / "brivantis.db"; }
};

// A Result strip in the account's Results folder and a print job of it on the DNP queue, as the
// result screen's PRINT leaves them; the booth's print worker takes queued jobs up by itself.
void queue_dnp_print(const fs::path& work, const fs::path& data, const std::string& account, const std::string& queue) {
  test_support::ScopedEnv local("LOCALAPPDATA", (work / "local").string());
  const fs::path result =
      work / "home" / "Documents" / "Brivantis Rozod Ozozar" / "Results" / account / "standin-event" / "strip.png";
  fs::create_directories(result.parent_path());
  auto png = image::encode_png(image::RgbaImage(600, 1800, 30, 90, 200, 255));
  ASSERT_TRUE(png);
  std::ofstream(result, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  print_queue::PrintJob job;
  job.id = "5b0c4f5e-3a8e-4b8e-9a43-2f0d7d1c6a11";
  job.result_path = result;
  job.printer = queue;
  job.copies = 2;
  job.paper = print_queue::PrintPaper::Photo2x6;
  job.dnp_cut_mode = print_queue::DnpCutMode::Auto;
  job.created_at = timefmt::rfc3339_utc_seconds(std::time(nullptr));
  print_queue::QueueState q;
  q.jobs.push_back(job);
  ASSERT_TRUE(print_queue::save_queue(data, account, q));
  store::testing::close_store();
}

TEST_F(InstalledBooth, RunsFromItsInstalledFolderAndPrintsThroughRxprint) {
  const fs::path prefix = work_ / "prefix";
  auto installed = run({"cmake", "--install", BUILD_DIR, "--prefix", prefix.string()});
  ASSERT_EQ(installed.exit_code, 0) << installed.stdout_data << installed.stderr_data;

  // One folder with the booth and its helpers in the sub-folders it looks in.
  const fs::path lib = prefix / "lib" / "boothdesk";
  for (const fs::path& exe : {lib / "boothdesk", lib / "insta360-camera" / "ptzbridge", lib / "dnp-print" / "rxprint"})
    EXPECT_EQ(::access(exe.c_str(), X_OK), 0) << exe;
  EXPECT_TRUE(fs::is_regular_file(lib / "dnp-print" / "dnp-rx1-default-profile.json"));
  EXPECT_EQ(fs::canonical(prefix / "bin" / "boothdesk"), fs::canonical(lib / "boothdesk"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "icons" / "hicolor" / "64x64" / "apps" / "boothdesk.png"));
  const std::string launcher = (prefix / "bin" / "boothdesk").string();
  const fs::path desktop = prefix / "share" / "applications" / "boothdesk.desktop";
  // It opens pellandro: links too (the link reaches the booth as its argument).
  EXPECT_NE(read_text(desktop).find("Exec=\"" + launcher + "\" %u\n"), std::string::npos) << read_text(desktop);
  EXPECT_NE(read_text(desktop).find("\nMimeType=x-scheme-handler/pellandro;\n"), std::string::npos)
      << read_text(desktop);
  if (platform::program_available("desktop-file-validate")) {
    auto valid = run({"desktop-file-validate", desktop.string()});
    EXPECT_EQ(valid.exit_code, 0) << valid.stdout_data << valid.stderr_data;
  }
  const std::string unit = read_text(prefix / "share" / "systemd" / "user" / "boothdesk.service");
  EXPECT_NE(unit.find("ExecStart=\"" + launcher + "\"\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("Restart=on-failure\n"), std::string::npos) << unit;
  // The installed helpers run from there: rxprint answers a wrong command line with its usage.
  auto usage = run({(lib / "dnp-print" / "rxprint").string()});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_NE(usage.stderr_data.find("usage: rxprint print --printer"), std::string::npos) << usage.stderr_data;

  // A DNP RX1 queue on a private print system, and a print job of a strip waiting for the booth.
  dnp_print_system::DnpPrintSystem cups("DNP_DS-RX1");
  if (!cups.ok() && test_support::must_run()) FAIL() << "private print system unavailable: " << cups.why();
  if (cups.ok()) {
    ASSERT_NO_FATAL_FAILURE(queue_dnp_print(work_, data_, account_id(), cups.queue()));
    extra_env_.emplace_back("CUPS_SERVER", cups.server());
  }

  // The installed booth, by its launcher, with the trees it was built from out of sight.
  ASSERT_NO_FATAL_FAILURE(start_hidden_from_sources(prefix / "bin" / "boothdesk", env(), "Events"));
  if (!cups.ok()) {
    std::printf("no private print system here (%s): the print through rxprint was not followed\n", cups.why().c_str());
    return;
  }
  // The print worker found rxprint in dnp-print/ beside the installed booth; the strip reached the
  // driver as a cut pair, twice.
  auto delivered = cups.wait_for_delivery(1, 120s);
  ASSERT_TRUE(delivered) << "nothing reached the DNP queue\n"
                         << cups.diagnostics() << read_text(work_ / "boothdesk.log");
  const std::string options = " " + delivered->options() + " ";
  EXPECT_NE(options.find(" PageSize=w288h432-div2 "), std::string::npos) << options;
  EXPECT_NE(options.find(" orientation-requested=3 "), std::string::npos) << options;
  EXPECT_EQ(delivered->copies(), "2");
  EXPECT_FALSE(delivered->data.empty());
}

// A guest's photo visit in the installed booth: the Result of the 4 × 6 Template goes through PRINT
// to the DNP queue, by the installed rxprint, as a sheet the printer cuts in two.
TEST_F(InstalledBooth, APhotoVisitPrintsThroughTheInstalledRxprint) {
  dnp_print_system::DnpPrintSystem cups("DNP_DS-RX1");
  REQUIRE_AVAILABLE(cups.ok(), "private print system unavailable: " << cups.why());
  const fs::path prefix = work_ / "prefix";
  auto installed = run({"cmake", "--install", BUILD_DIR, "--prefix", prefix.string()});
  ASSERT_EQ(installed.exit_code, 0) << installed.stdout_data << installed.stderr_data;
  {
    // The booth as the operator left it: short pauses, each further photo on NEXT, a Result that
    // stays until NEW SESSION, and the DNP queue with its cut sheet as the printer.
    test_support::ScopedEnv local("LOCALAPPDATA", (work_ / "local").string());
    ASSERT_TRUE(store::put_setting(data_ / "timing.conf",
                                   "getReadyDelaySec=5\ncountdownTimerSec=2\nbetweenPhotosSec=1\nafterLastPhotoSec=1\n"
                                   "videoRecordDurationSec=5\nvideoRecordFps=60\nnextPhotoMode=next\nretakeDelaySec=1\n"
                                   "resultIdleTimeoutSec=0\n"));
    ASSERT_TRUE(fsutil::write_file_atomic(data_ / "printer.conf", cups.queue() + "\n"));
    ASSERT_TRUE(print::save_printer_paper(data_, cups.queue(), print_queue::PrintPaper::Photo4x6DnpCut));
    store::testing::close_store();
  }
  extra_env_.emplace_back("CUPS_SERVER", cups.server());
  ASSERT_NO_FATAL_FAILURE(booth_in_its_window());
  ASSERT_NO_FATAL_FAILURE(start_hidden_from_sources(prefix / "bin" / "boothdesk", env(), "Events"));

  // Each step waits long for what it leads to: the sanitized booth on a busy machine is slow.
  const auto step = [&](std::string_view phrase, std::string_view next, bool last = false,
                        const screen_driver::Look& look = {}) {
    if (HasFailure()) return;
    screen_->tap(see(phrase, 60s, last, look).centre());
    see(next, 90s);
  };
  step("Stand-in Party", "Launch booth");
  step("Launch booth", "START", /*last=*/true);
  step("START", "SELECT MODE");
  step("Photo", "CHOOSE A TEMPLATE");
  step("Stand-in Column", "PHOTO 1", false, {.thorough = true});
  ASSERT_FALSE(HasFailure());
  auto img = screen_driver::Screen::pixels(screen_->shot());
  ASSERT_TRUE(img);
  const screen_driver::Found middle{int(img->width) / 3, int(img->height) / 3, int(img->width) / 3,
                                    int(img->height) / 3};
  bool result = false;
  for (int taps = 0; taps < 6 && !result; ++taps) {
    std::vector<screen_driver::Found> next;
    ASSERT_TRUE(wait_until(
        [&] {
          const fs::path png = screen_->shot();
          result = !screen_->locate(png, "YOUR RESULT").empty();
          if (!result) next = screen_->locate(png, "NEXT", {.part = middle, .thorough = true});
          return result || !next.empty();
        },
        60s, 250ms))
        << screen_->seen();
    if (!result) screen_->tap(next.front().centre());
  }
  ASSERT_TRUE(result) << screen_->seen();
  step("Finish editing and upload", "Saved Result");
  const screen_driver::Found saved = see("Saved Result", 30s);
  ASSERT_FALSE(HasFailure());
  std::vector<screen_driver::Found> print;
  for (int i = 0; i < 6 && print.empty(); ++i) {
    print = screen_->locate(screen_->shot(), "PRINT");
    if (print.empty()) screen_->scroll_down({saved.centre().x, saved.centre().y + 200}, 3);
  }
  ASSERT_FALSE(print.empty()) << screen_->seen();
  screen_->tap(print.front().centre());

  auto delivered = cups.wait_for_delivery(1, 120s);
  ASSERT_TRUE(delivered) << "nothing reached the DNP queue\n"
                         << cups.diagnostics() << read_text(work_ / "boothdesk.log");
  const std::string options = " " + delivered->options() + " ";
  EXPECT_NE(options.find(" PageSize=w288h432-div2 "), std::string::npos) << options;
  EXPECT_NE(options.find(" orientation-requested=3 "), std::string::npos) << options;
  EXPECT_EQ(delivered->copies(), "1");
  EXPECT_FALSE(delivered->data.empty());
}

// The feed of an update on loopback: latest.yml and the installer in /release/.
class Feed {
 public:
  Feed() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_.Get(R"(/release/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard g(lock_);
      const std::string name = req.matches[1];
      auto f = files_.find(name);
      if (f == files_.end()) {
        res.status = 404;
        return;
      }
      ++requests_[name];
      agents_.insert(req.get_header_value("User-Agent"));
      res.set_content(f->second, name.ends_with(".yml") ? "text/yaml" : "application/octet-stream");
    });
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Feed() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/release"; }
  void put(const std::string& name, std::string bytes) {
    std::lock_guard g(lock_);
    files_[name] = std::move(bytes);
  }
  int requests(const std::string& name) {
    std::lock_guard g(lock_);
    return requests_[name];
  }
  bool agent_seen(const std::string& agent) {
    std::lock_guard g(lock_);
    return agents_.contains(agent);
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> requests_;
  std::set<std::string> agents_;
};

// The booths running from a program below `home` (what an installer started there).
std::vector<pid_t> booths_running_from(const fs::path& home) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code rec;
    const fs::path exe = fs::read_symlink(e.path() / "exe", rec);
    if (!rec && exe.string().starts_with(home.string() + "/") && exe.filename() == "boothdesk")
      out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

std::string value_of(const std::string& yml, const std::string& key) {
  std::smatch m;
  return std::regex_search(yml, m, std::regex("(^|\\n)" + key + ": ([^\\n]*)")) ? std::string(m[2]) : std::string();
}

TEST_F(InstalledBooth, UpdatesItselfFromAFeedOnLoopback) {
  const fs::path home = work_ / "home";
  const fs::path old_out = work_ / "old", new_out = work_ / "new";
  // Both releases are made by the same script from this build: 0.10.8 as it is, and 0.10.9, the
  // same booth linked with the next version.
  auto old_pkg = run({fs::path(SOURCE_DIR) / "scripts" / "package", "--build-dir", BUILD_DIR, "--out", old_out});
  ASSERT_EQ(old_pkg.exit_code, 0) << old_pkg.stdout_data << old_pkg.stderr_data;
  auto new_pkg = run({fs::path(SOURCE_DIR) / "scripts" / "package", "--build-dir", BUILD_DIR, "--out", new_out,
                      "--version", "0.10.9", "--program", BOOTHDESK_NEXT_BIN});
  ASSERT_EQ(new_pkg.exit_code, 0) << new_pkg.stdout_data << new_pkg.stderr_data;
  const fs::path old_installer = old_out / "boothdesk-0.10.8-linux-x86_64.run";
  const std::string new_name = "boothdesk-0.10.9-linux-x86_64.run";
  const std::string yml = read_text(new_out / "latest.yml");
  EXPECT_EQ(value_of(yml, "version"), "0.10.9") << yml;
  EXPECT_EQ(value_of(yml, "path"), new_name) << yml;
  EXPECT_EQ(value_of(yml, "size"), std::to_string(fs::file_size(new_out / new_name))) << yml;

  // By hand without arguments it says what it will do and where, and installs nothing.
  const screen_driver::Env home_env = {{"HOME", home.string()}, {"XDG_STATE_HOME", (work_ / "state").string()}};
  auto told = run({old_installer.string()}, home_env);
  EXPECT_EQ(told.exit_code, 0);
  EXPECT_NE(told.stdout_data.find((home / ".local" / "lib" / "boothdesk").string()), std::string::npos)
      << told.stdout_data;
  EXPECT_NE(told.stdout_data.find("/S"), std::string::npos) << told.stdout_data;
  EXPECT_FALSE(fs::exists(home / ".local" / "lib"));
  // A damaged installer installs nothing.
  {
    std::string bytes = read_text(old_installer);
    bytes[bytes.size() - 100] ^= 0x5a;
    std::ofstream(work_ / "damaged.run", std::ios::binary) << bytes;
    fs::permissions(work_ / "damaged.run", fs::perms::owner_all);
    EXPECT_EQ(run({(work_ / "damaged.run").string(), "/S"}, home_env).exit_code, 3);
    EXPECT_FALSE(fs::exists(home / ".local" / "lib" / "boothdesk"));
  }
  // The old version, installed silently for this user into ~/.local.
  auto silent = run({old_installer.string(), "/S"}, home_env);
  ASSERT_EQ(silent.exit_code, 0) << silent.stdout_data << silent.stderr_data
                                 << read_text(work_ / "state" / "boothdesk" / "installer.log");
  const fs::path lib = home / ".local" / "lib" / "boothdesk";
  EXPECT_EQ(read_text(lib / "VERSION"), "0.10.8\n");
  EXPECT_TRUE(fs::exists(lib / "dnp-print" / "rxprint"));
  std::ofstream(lib / "left-by-the-old-version") << "x";

  Feed feed;
  const std::string new_bytes = read_text(new_out / new_name);
  screen_driver::Env env = env_without({"DIVUVARUVE_DISABLE_AUTO_UPDATE"});
  env.emplace_back("DIVUVARUVE_UPDATE_URL", feed.url());
  env.emplace_back("XDG_STATE_HOME", (work_ / "state").string());
  const fs::path launcher = home / ".local" / "bin" / "boothdesk";

  // A feed whose checksum does not match its installer: refused, and nothing is started on exit.
  {
    std::string wrong = yml;
    const std::string sha = value_of(yml, "sha512");
    std::string other = sha;
    other[10] = other[10] == 'A' ? 'B' : 'A';
    for (std::size_t at; (at = wrong.find(sha)) != std::string::npos;) wrong.replace(at, sha.size(), other);
    feed.put("latest.yml", wrong);
    feed.put(new_name, new_bytes);
    ASSERT_NO_FATAL_FAILURE(start_hidden_from_sources(launcher, env, "Events"));
    EXPECT_TRUE(wait_until([&] { return has_row(log_rows(db()), "auto-update-check: "); }, 120s))
        << joined(log_rows(db()));
    EXPECT_TRUE(has_row(log_rows(db()), "auto-update-check: Update checksum does not match the feed"))
        << joined(log_rows(db()));
    EXPECT_TRUE(booth_.running());
    booth_.stop();
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(read_text(lib / "VERSION"), "0.10.8\n");
    EXPECT_FALSE(has_row(log_rows(db()), "auto-update: Installer launched on exit")) << joined(log_rows(db()));
  }

  // The real feed: found, downloaded and checked while the booth runs.
  feed.put("latest.yml", yml);
  ASSERT_NO_FATAL_FAILURE(start_hidden_from_sources(launcher, env, "Events"));
  EXPECT_TRUE(wait_until([&] { return has_row(log_rows(db()), "auto-update: "); }, 180s)) << joined(log_rows(db()));
  EXPECT_TRUE(fs::exists(data_ / "updates" / "update-0.10.9.exe"));
  EXPECT_EQ(feed.requests(new_name), 2);  // once refused above, once now
  // Stopped by a signal (a service stop, a shutdown), it stays stopped: no installer, no new booth.
  booth_.stop();
  EXPECT_TRUE(has_row(log_rows(db()), "auto-update: Stopped by a signal: the update installs at the next close"))
      << joined(log_rows(db()));
  std::this_thread::sleep_for(5s);
  EXPECT_EQ(booths_running_from(home), std::vector<pid_t>{});
  EXPECT_EQ(read_text(lib / "VERSION"), "0.10.8\n");
  EXPECT_FALSE(has_row(log_rows(db()), "auto-update: Installer launched on exit")) << joined(log_rows(db()));

  // The next start makes it ready again; the operator's Close installs it.
  ASSERT_NO_FATAL_FAILURE(start_hidden_from_sources(launcher, env, "Events"));
  EXPECT_TRUE(wait_until([&] { return feed.requests(new_name) == 3; }, 180s));
  EXPECT_TRUE(wait_until(
      [&] {
        const auto rows = log_rows(db());
        return std::count_if(rows.begin(), rows.end(),
                             [](const std::string& r) { return r.starts_with("auto-update: Update 0.10.9"); }) == 2;
      },
      180s))
      << joined(log_rows(db()));
  ASSERT_NO_FATAL_FAILURE(screen_->tap(see("Close", 30s).centre()));
  EXPECT_TRUE(wait_until([&] { return !booth_.running(); }, 60s));
  EXPECT_TRUE(has_row(log_rows(db()), "auto-update: Installer launched on exit")) << joined(log_rows(db()));

  // The installer replaces the folder whole and starts the new booth, which logs its upgrade.
  EXPECT_TRUE(wait_until([&] { return has_row(log_rows(db()), "upgrade: 0.10.8 -> 0.10.9"); }, 240s))
      << joined(log_rows(db())) << read_text(work_ / "state" / "boothdesk" / "installer.log");
  EXPECT_EQ(read_text(lib / "VERSION"), "0.10.9\n");
  EXPECT_FALSE(fs::exists(lib / "left-by-the-old-version"));
  // The new booth was started by the installer, not by this test: it is stopped by its own id.
  const std::string log = read_text(work_ / "state" / "boothdesk" / "installer.log");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex("started .*boothdesk \\(process ([0-9]+)\\)"))) << log;
  const pid_t started = std::stoi(m[1]);
  // The new booth starts while the other whole-program tests run: its window may take a while.
  EXPECT_TRUE(screen_->find_window(180s)) << "the new booth shows no window";
  // It says and tells its own version: in the top bar, and to the feed it asks. (The top bar's
  // small type reads back with or without its second dot.)
  const screen_driver::Look top_bar{.part = screen_driver::Found{0, 0, 900, 60}, .thorough = true};
  EXPECT_TRUE(wait_until(
      [&] {
        const fs::path png = screen_->shot();
        return !screen_->locate(png, "0.10.9", top_bar).empty() || !screen_->locate(png, "0.109", top_bar).empty();
      },
      120s, 1s))
      << screen_->seen();
  EXPECT_TRUE(wait_until([&] { return feed.agent_seen("boothdesk/0.10.9"); }, 120s));
  ::kill(started, SIGTERM);
  EXPECT_TRUE(wait_until([&] { return ::kill(started, 0) != 0; }, 30s));
  if (::kill(started, 0) == 0) ::kill(started, SIGKILL);
}

}  // namespace
