#pragma once
// The real program on an X display of its own, signed in to the stand-in back end, with a fresh
// data folder per test that survives a restart of the program: the shared set-up of the
// whole-program tests that run it twice. Driven only by pointer and key events found by the words
// on screen (tests/e2e/screen_driver.h); the file dialogs are a stand-in "zenity" on PATH.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "core/kiosk.h"
#include "e2e/screen_driver.h"
#include "store/store.h"
#include "test_support.h"

namespace program_run {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A value of the stand-in's ready file ("key=value" lines).
inline std::string ready_value(const std::string& ready, const std::string& key) {
  std::smatch m;
  if (std::regex_search(ready, m, std::regex("(^|\\n)" + key + "=([^\\n]*)"))) return m[2];
  return {};
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_NO_FATAL_FAILURE(start_standin());
    ASSERT_NO_FATAL_FAILURE(sign_in_account());
  }

  // The work folder, the X display of its own and the screen driver on it; `tools` the programs the
  // test needs besides those every whole-program test does.
  void prepare(std::initializer_list<const char*> tools = {}) {
    for (const char* p : {"Xvfb", "xdotool", "import", "convert", "tesseract"})
      REQUIRE_AVAILABLE(platform::program_available(p), p << " is not installed (scripts/setup installs it)");
    for (const char* p : tools)
      REQUIRE_AVAILABLE(platform::program_available(p), p << " is not installed (scripts/setup installs it)");
    char tmpl[] = "/tmp/boothdesk-program-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    work_ = tmpl;
    for (const char* d : {"local", "home", "runtime", "standin", "bin"}) fs::create_directories(work_ / d);
    fs::permissions(work_ / "runtime", fs::perms::owner_all);
    data_ = work_ / "local" / "Brivantis Rozod Ozozar";
    display_.emplace(work_ / "xvfb.log", display_size_);
    ASSERT_TRUE(display_->ok()) << "no private X display could be started";
    screen_.emplace(display_->name(), work_);
  }

  // The stand-in back end; with `print_queue`, in front of a private print queue of its own (which
  // waits for another one, of a test running beside this one, to stop).
  void start_standin(bool print_queue = false) {
    std::vector<std::string> argv = {STANDIN_BIN,    "serve",
                                     "--state",      (work_ / "standin").string(),
                                     "--ready-file", (work_ / "standin.ready").string()};
    if (print_queue) argv.push_back("--print-queue");
    standin_ = screen_driver::Child(argv, {}, work_ / "standin.log");
    ASSERT_TRUE(screen_driver::wait_until([&] { return fs::exists(work_ / "standin.ready") || !standin_.running(); },
                                          print_queue ? 200s : 60s))
        << read_text(work_ / "standin.log");
    ASSERT_TRUE(fs::exists(work_ / "standin.ready")) << read_text(work_ / "standin.log");
    const std::string ready = read_text(work_ / "standin.ready");
    origin_ = ready_value(ready, "origin");
    cups_server_ = ready_value(ready, "cups_server");
    prints_ = ready_value(ready, "prints");
    ASSERT_FALSE(origin_.empty()) << ready;
  }

  // The account's session, as the sign-in form leaves it.
  void sign_in_account() {
    screen_driver::Child sign_in({STANDIN_BIN, "sign-in", "--state", (work_ / "standin").string()}, env(),
                                 work_ / "sign-in.log");
    ASSERT_TRUE(screen_driver::wait_until([&] { return !sign_in.running(); }, 60s)) << read_text(work_ / "sign-in.log");
  }

  void TearDown() override {
    booth_.stop();
    standin_.stop();
    if (HasFailure())
      std::fprintf(stderr, "kept the screenshots and logs in %s\n", work_.c_str());
    else if (!work_.empty())
      fs::remove_all(work_);
  }

  screen_driver::Env env() const {
    screen_driver::Env e = {{"DISPLAY", display_->name()},
                            {"LOCALAPPDATA", (work_ / "local").string()},
                            {"USERPROFILE", (work_ / "home").string()},
                            {"HOME", (work_ / "home").string()},
                            {"XDG_RUNTIME_DIR", (work_ / "runtime").string()},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"SDL_RENDER_DRIVER", screen_driver::kRenderDriver},
                            {"DIVUVARUVE_DISABLE_AUTO_UPDATE", "1"},
                            {"DIVUVARUVE_API_ORIGIN", origin_},
                            // The program's file dialogs run "zenity" from PATH: a test puts its answer in bin/.
                            {"PATH", (work_ / "bin").string() + ":" + system_path()}};
    if (synthetic_camera_) e.emplace_back("BOOTHDESK_SYNTHETIC_CAMERA", "1");
    e.insert(e.end(), extra_env_.begin(), extra_env_.end());
    return e;
  }
  static std::string system_path() {
    const char* p = std::getenv("PATH");
    return p ? p : "/usr/bin:/bin";
  }

  // The file dialog answered with `chosen`, as an operator picking that file does.
  void answer_file_dialogs_with(const fs::path& chosen) {
    const fs::path zenity = work_ / "bin" / "zenity";
    std::ofstream(zenity) << "#!/bin/sh\necho \"$@\" >> '" << (work_ / "zenity.args").string() << "'\nprintf '%s\\n' '"
                          << chosen.string() << "'\n";
    fs::permissions(zenity, fs::perms::owner_all);
  }

  void start_program(std::string_view first_sight = "Events") {
    booth_ = screen_driver::Child({program_.string()}, env(), work_ / "boothdesk.log");
    if (!screen_->find_window(60s))
      FAIL() << "no boothdesk window\n"
             << read_text(work_ / "boothdesk.log") << "\nthe display:\n"
             << test_support::x_windows_seen(booth_.pid(), display_->name())
             << (booth_.running() ? "\nits threads:\n" + test_support::threads_of(booth_.pid()) : "\nit has ended");
    see(first_sight, 60s);
  }

  screen_driver::Found see(std::string_view phrase, std::chrono::milliseconds limit = 20s, bool last = false,
                           const screen_driver::Look& look = {}) {
    auto found = screen_->wait_for(phrase, limit, look);
    if (found.empty()) {
      ADD_FAILURE() << "never saw \"" << phrase << "\"; the screen read: " << screen_->seen();
      return {};
    }
    return last ? found.back() : found.front();
  }
  void tap(std::string_view phrase, bool last = false, const screen_driver::Look& look = {}) {
    screen_driver::Found at = see(phrase, 20s, last, look);
    if (!HasFailure()) screen_->tap(at.centre());
  }
  // A page of the sidebar's Devices group, opened first when its rows are not shown.
  void open_devices_page(std::string_view row, std::string_view heading) {
    if (screen_->wait_for("Kiosk", 2s).empty()) tap("DEVICES");
    tap(row, /*last=*/false);
    see(heading);
  }
  void open_camera_page() { open_devices_page("Camera", "Capture preferences"); }

  // Replaces the text of the field under the pointer's last tap (at most 8 characters: the PIN
  // field's limit). Backspaces from the end, which a field takes whether or not it has just been
  // activated; a select-all can arrive before the field is active and is then lost.
  void retype(std::string_view text) {
    (void)screen_->run({"xdotool", "key", "--delay", "40", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
                        "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
    screen_->type(text);
  }

  // Kiosk mode off for the stand-in's account: the booth opens in its window rather than over the
  // whole screen, for the visits whose screens are read in the window's layout (the kiosk's own road
  // is BoothWindow's).
  void booth_in_its_window() {
    test_support::ScopedEnv local("LOCALAPPDATA", (work_ / "local").string());
    settings_ui::KioskSettings windowed;
    windowed.enabled = false;
    ASSERT_TRUE(
        settings_ui::save_kiosk_settings(windowed, settings_ui::account_kiosk_settings_path(account_id()).value()));
    store::testing::close_store();
  }

  // The signed-in account's id, as the stand-in keeps it.
  std::string account_id() const {
    std::smatch m;
    const std::string doc = read_text(work_ / "standin" / "account.json");
    return std::regex_search(doc, m, std::regex("\"id\"\\s*:\\s*\"([^\"]+)\"")) ? std::string(m[1]) : std::string();
  }

  fs::path work_, data_;
  fs::path program_ = BOOTHDESK_BIN;  // a test may run a copy beside helpers of its own
  screen_driver::Env extra_env_;
  std::string display_size_ = "1600x1000";  // the X screen's width x height
  std::optional<screen_driver::PrivateDisplay> display_;
  std::optional<screen_driver::Screen> screen_;
  bool synthetic_camera_ = true;  // the synthetic camera listed beside the machine's own
  screen_driver::Child standin_, booth_;
  std::string origin_, cups_server_, prints_;  // the stand-in's address, print system and printed files
};

}  // namespace program_run
