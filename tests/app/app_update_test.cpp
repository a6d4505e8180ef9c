// The per-frame update run headless: activation poll, update-check outcome, exit hook, single screens,
// capture flash; and the construction of App.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/construct.h"
#include "app/jobs_update.h"
#include "app/update.h"
#include "app_test_util.h"
#include "base/fsutil.h"
#include "booth/sound.h"
#include "booth/timing.h"
#include "core/core.h"
#include "core/install.h"
#include "headless.h"
#include "platform/file_watch.h"
#include "print/print_settings.h"
#include "store/crash_log.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "views/events_page.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ViewportCommand;

using test_support::ScopedEnv;

// Runs App frames without a window. The temporary data folder is a member, so it is in place
// before SetUp opens the log and before a test constructs an App that reads settings or activation
// requests from it.
class AppUpdate : public ::testing::Test {
 protected:
  void SetUp() override { crash_log::init(); }
  // Reads the logged rows back from the database as "source|message" strings, the form in which
  // the tests compare them.
  std::vector<std::string> log() const { return app_test::crash_rows(data.data_dir() / "brivantis.db"); }
  test_support::TempDataDir data;
  headless::Gui gui;
};

TEST_F(AppUpdate, PreviewAppRunsFramesAndDraws) {
  // Unsets the variable for this test, so a value from the surrounding environment can't choose
  // another first page.
  ScopedEnv screen("DIVUVARUVE_PREVIEW_SCREEN", std::nullopt);
  app::App a = app::new_app(true);
  EXPECT_TRUE(a.shell.preview_mode);
  EXPECT_EQ(a.shell.page_id, "events");
  EXPECT_EQ(a.shell.status, "Preview data \u2014 no Backend or device connection");
  EXPECT_FALSE(a.update.update_rx);  // no thread in preview mode
  auto t0 = app::Clock::now();
  // The frame times are passed in as 0, 16 and 32 ms, so the test doesn't wait and gives the same
  // result on a slow machine.
  for (int i = 0; i < 3; ++i) {
    app::Frame f = headless::run_update(a, gui, {}, t0 + i * 16ms);
    EXPECT_FALSE(f.ended);
    // Nothing here waits for time to pass, so an idle window sleeps until input or a message.
    EXPECT_FALSE(f.repaint_after) << f.repaint_after->count();
  }
  // Checked for null first, as the vertex count on the next line is read through the pointer.
  ASSERT_NE(gui.draw_data(), nullptr);
  EXPECT_GT(gui.draw_data()->TotalVtxCount, 0);
}

TEST_F(AppUpdate, PreviewSamplesAndTheOpenedTemplatePicker) {
  {
    ScopedEnv screen("DIVUVARUVE_PREVIEW_SCREEN", "animatedTemplates");
    app::App a = app::new_app(true);
    ASSERT_EQ(a.templates.local_templates.size(), 3u);
    for (const auto& t : a.templates.local_templates) {
      const auto entry = a.templates.previews.entries.find(t["id"].get<std::string>());
      ASSERT_NE(entry, a.templates.previews.entries.end());
      // An entry holds either a texture or another alternative, so its presence alone would not
      // show that the preview was composed.
      EXPECT_TRUE(std::holds_alternative<platform::Texture>(entry->second)) << t["id"];  // composed, not failed
    }
    // Opening on a Template screen also opens the picker: its kind follows from the screen name,
    // and it works on a copy of the first sample Event.
    ASSERT_TRUE(a.events.template_picker);
    EXPECT_EQ(a.events.template_picker->kind, "animated");
    EXPECT_EQ(a.events.template_picker->copy.id, a.account.events.front()["id"]);
  }
  // The block above has ended, so its App is gone and its value of the variable undone before
  // another is set.
  ScopedEnv screen("DIVUVARUVE_PREVIEW_SCREEN", "events");
  EXPECT_FALSE(app::new_app(true).events.template_picker);
}

// The sample account, Events and Templates of preview mode, value for value.
TEST_F(AppUpdate, PreviewSampleDataIsExact) {
  ScopedEnv screen("DIVUVARUVE_PREVIEW_SCREEN", std::nullopt);
  const app::App a = app::new_app(true);
  EXPECT_EQ(a.account.account_name, "Preview account");
  EXPECT_EQ(a.account.account_id, "preview-account");
  EXPECT_TRUE(a.account.backend_online);
  EXPECT_FALSE(a.account.client);
  // Parsed into JSON so that whole values are compared: a missing or extra key fails, the order of
  // keys in an object does not matter, and the order of the lists does.
  const auto events = nlohmann::json::parse(R"([
    {"id": "preview-event-1", "name": "Wedding Booth",
     "boothSettings": {"enabledModes": ["photo", "animated"], "photoTemplateIds": ["preview-photo-1"]}},
    {"id": "preview-event-2", "name": "Brand Launch", "boothSettings": {"enabledModes": ["photo", "ai"]}}
  ])");
  EXPECT_EQ(nlohmann::json(a.account.events), events);
  EXPECT_EQ(a.account.active_event_id, "preview-event-1");
  EXPECT_EQ(a.account.selected_event_id, "preview-event-1");
  EXPECT_EQ(a.account.active_event_name, "Wedding Booth");
  const auto templates = nlohmann::json::parse(R"([
    {"id": "preview-photo-1", "name": "Classic 4\u00d76", "width": 1200, "height": 1800, "shotCount": 3,
     "imageUrl": "", "slots": [
       {"x": 90, "y": 90, "width": 1020, "height": 500, "cornerRadius": 24, "actionNumber": 1},
       {"x": 90, "y": 650, "width": 1020, "height": 500, "cornerRadius": 24, "actionNumber": 2},
       {"x": 90, "y": 1210, "width": 1020, "height": 500, "cornerRadius": 24, "actionNumber": 3}]},
    {"id": "preview-photo-2", "name": "Landscape Duo", "width": 1800, "height": 1200, "shotCount": 2,
     "imageUrl": "", "slots": [
       {"x": 100, "y": 100, "width": 760, "height": 1000, "actionNumber": 1},
       {"x": 940, "y": 100, "width": 760, "height": 1000, "actionNumber": 2}]},
    {"id": "preview-photo-3", "name": "Minimal Portrait", "width": 1200, "height": 1800, "shotCount": 1,
     "imageUrl": "", "slots": [{"x": 100, "y": 100, "width": 1000, "height": 1440, "actionNumber": 1}]}
  ])");
  EXPECT_EQ(nlohmann::json(a.templates.local_templates), templates);
  // Needed besides the comparison above, because the JSON library finds 90 and 90.0 equal. A
  // coordinate stored as a floating-point number would otherwise go unnoticed.
  for (const auto& t : a.templates.local_templates)
    for (const auto& slot : t["slots"]) EXPECT_TRUE(slot["x"].is_number_integer()) << t["id"];
}

TEST_F(AppUpdate, PreviewEventsPageShowsTheSelectedEventsSettingsAndThePicker) {
  // The flag beside each screen name is the expected result of the picker checks, so the "events"
  // pass proves that the dialog's parts are absent and the other that they are present.
  for (auto [screen, picker] : {std::pair{"events", false}, {"photoTemplates", true}}) {
    ScopedEnv env("DIVUVARUVE_PREVIEW_SCREEN", screen);
    app::App a = app::new_app(true);
    auto& drawn = probe_log::drawn_buttons();
    // The record of drawn buttons is shared and outlives an App. Without clearing, buttons of the
    // previous pass would still be found.
    drawn.clear();
    auto t0 = app::Clock::now();
    for (int i = 0; i < 2; ++i) headless::run_update(a, gui, {}, t0 + i * 16ms);
    // The sample Event is open in the editor: its settings card with the Template buttons; preview
    // mode keeps every Event-changing button disabled.
    EXPECT_TRUE(drawn.contains("row:" + a.account.selected_event_id)) << screen;
    EXPECT_TRUE(drawn.contains("photo-templates")) << screen;
    EXPECT_TRUE(drawn.contains("animated-templates")) << screen;
    // An ASSERT, because at() on the next line throws if the button was not drawn.
    ASSERT_TRUE(drawn.contains("Save")) << screen;
    EXPECT_FALSE(drawn.at("Save").enabled) << screen;
    // The picker dialog: its footer and the sample Templates the Event does not use yet.
    EXPECT_EQ(drawn.contains("Choose"), picker) << screen;
    // The open Event already uses preview-photo-1, so the second sample Template is the one to
    // look for.
    EXPECT_EQ(drawn.contains("tile:preview-photo-2"), picker) << screen;
    EXPECT_EQ(a.events.template_picker.has_value(), picker) << screen;
  }
}

TEST_F(AppUpdate, ActivationPollAtMostEveryHalfSecond) {
  app::App a = app::new_app(true);
  auto t0 = app::Clock::now();
  // The request lies there before the first frame. With no earlier poll to wait for, that frame
  // must act on it at once.
  ASSERT_TRUE(install::write_activation_request());  // left over from an earlier start
  app::Frame f1 = headless::run_update(a, gui, {}, t0);
  // The order is part of the check: the window is made visible before it is given the focus.
  EXPECT_EQ(f1.commands, (std::vector<ViewportCommand>{ViewportCommand::visible(true), ViewportCommand::focus()}));
  EXPECT_EQ(a.shell.status, "Booth brought to the front");
  EXPECT_FALSE(fs::exists(data.data_dir() / "activation-request"));

  app::set_status(a, "");
  ASSERT_TRUE(install::write_activation_request());
  // The last poll was at t0, so at 499 ms the half second is not over: no command is sent and the
  // request file stays for a later frame.
  app::Frame f2 = headless::run_update(a, gui, {}, t0 + 499ms);
  EXPECT_TRUE(f2.commands.empty());
  EXPECT_TRUE(fs::exists(data.data_dir() / "activation-request"));
  // The limit is inclusive: exactly 500 ms after the last poll the request is taken and its file
  // removed.
  app::Frame f3 = headless::run_update(a, gui, {}, t0 + 500ms);
  EXPECT_EQ(f3.commands.size(), 2u);
  EXPECT_FALSE(fs::exists(data.data_dir() / "activation-request"));
}

TEST_F(AppUpdate, ActivationWatchBringsTheWindowForwardWithoutATimer) {
  app::App a = app::new_app(true);
  // With the watch attached a frame no longer has to look for the file on a timer; a signal from
  // the watch tells it that a request came.
  app::attach_activation_watch(a);
  ASSERT_TRUE(a.frame.activation_watch);
  const fs::path request = data.data_dir() / "activation-request";
  // The notification arrives at some moment after the file is written, so the test waits for it,
  // up to 10 s in steps of 5 ms. Running the frame sooner could find no signal yet.
  auto arrived = [&] {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(5ms))
      if (a.frame.activation_watch->signalled()) return true;
    return false;
  };
  auto t0 = app::Clock::now();
  app::Frame idle = headless::run_update(a, gui, {}, t0);
  EXPECT_TRUE(idle.commands.empty());
  EXPECT_FALSE(idle.repaint_after);  // no poll timer: the watch wakes the window

  ASSERT_TRUE(install::write_activation_request());  // a second start
  ASSERT_TRUE(arrived());
  // The idle frame at t0 does not start the half second, or this request, 100 ms later, would have
  // to wait.
  app::Frame woken = headless::run_update(a, gui, {}, t0 + 100ms);
  EXPECT_EQ(woken.commands, (std::vector<ViewportCommand>{ViewportCommand::visible(true), ViewportCommand::focus()}));
  EXPECT_EQ(a.shell.status, "Booth brought to the front");
  EXPECT_FALSE(fs::exists(request));

  // Another start 100 ms later waits for the end of the half second, which the frame asks to see.
  app::set_status(a, "");
  ASSERT_TRUE(install::write_activation_request());
  ASSERT_TRUE(arrived());
  app::Frame early = headless::run_update(a, gui, {}, t0 + 200ms);
  EXPECT_TRUE(early.commands.empty());
  // The last request was handled at 100 ms, so the next is due at 600 ms. Seen from 200 ms that
  // leaves 400 ms, and the frame has to ask for this repaint because the watch has already
  // signalled.
  EXPECT_EQ(early.repaint_after, 400ms);
  EXPECT_TRUE(fs::exists(request));
  app::Frame due = headless::run_update(a, gui, {}, t0 + 600ms);
  EXPECT_EQ(due.commands.size(), 2u);
  EXPECT_FALSE(fs::exists(request));
  // The request is gone, so no time is left to wait for and the window may sleep again.
  app::Frame after = headless::run_update(a, gui, {}, t0 + 700ms);
  EXPECT_FALSE(after.repaint_after);
}

TEST_F(AppUpdate, UpdateOutcomesAreAppliedOnce) {
  app::App a = app::new_app(true);
  // A text set beforehand shows whether an outcome changes the line or leaves it alone.
  app_builder::given(a).status_line(app_builder::Line::Update, "earlier");
  {
    // refill puts a new receiver in the slot and returns the sender, so the test plays the
    // worker's part without a thread.
    auto tx = app::refill(a.update.update_rx);
    tx.send(auto_update::UpToDate{});
  }
  headless::run_update(a, gui);
  EXPECT_FALSE(a.update.update_rx);
  EXPECT_EQ(a.update.update_status, "earlier");  // no update: the text stays

  app::refill(a.update.update_rx).send(auto_update::Failed{"Update feed must use HTTPS"});
  headless::run_update(a, gui);
  EXPECT_EQ(a.update.update_status, "Update check: Update feed must use HTTPS");
  EXPECT_FALSE(a.update.update_rx);

  // The frame just stores the path for the exit hook, so no such file has to exist here.
  app::refill(a.update.update_rx).send(auto_update::Downloaded{"0.10.9", "/x/update-0.10.9.exe"});
  headless::run_update(a, gui);
  EXPECT_EQ(a.update.update_status, "Update 0.10.9 is ready and installs when the booth closes");
  EXPECT_EQ(a.update.pending_installer, fs::path("/x/update-0.10.9.exe"));
  // Two rows after three outcomes: the failure and the download are logged once each, and being up
  // to date is not logged.
  EXPECT_EQ(log(), (std::vector<std::string>{"auto-update-check|Update feed must use HTTPS",
                                             "auto-update|Update 0.10.9 downloaded and checksum verified"}));

  // A worker that ended without a message frees the slot and changes nothing.
  { auto tx = app::refill(a.update.update_rx); }
  headless::run_update(a, gui);
  EXPECT_FALSE(a.update.update_rx);
}

// A booth whose files the package manager keeps asks the feed, says what it found, and downloads
// nothing.
TEST_F(AppUpdate, APackagedBoothOnlySaysThatANewerVersionExists) {
  httplib::Server feed;
  // Binding before the thread starts fixes the port, which the feed's URL needs below.
  const int port = feed.bind_to_any_port("127.0.0.1");
  // Atomic because the handler counts on a server thread while the test reads the value on its
  // own.
  std::atomic<int> downloads{0};
  feed.Get("/release/latest.yml", [](const httplib::Request&, httplib::Response& res) {
    // The checksum has the length of a real one: the 64 bytes of a SHA-512 digest make 22 groups
    // of 4 Base64 characters, 88 in all. Its value would not be compared until a download, which
    // must not happen.
    res.set_content("version: 0.10.9\npath: setup.exe\nsha512: " + std::string(88, 'A') + "\n", "text/yaml");
  });
  feed.Get("/release/setup.exe", [&](const httplib::Request&, httplib::Response& res) {
    ++downloads;
    res.set_content(std::string(2048, 'x'), "application/octet-stream");
  });
  std::thread serving([&] { feed.listen_after_bind(); });
  app::App a = app::new_app(true);
  // Called directly and not on a thread, so its requests are over when it returns and the feed can
  // be stopped. The outcome waits in the channel until the next frame applies it.
  app::update_check_worker("http://127.0.0.1:" + std::to_string(port) + "/release", app::refill(a.update.update_rx),
                           /*from_package_manager=*/true);
  // Stop comes before join: the serving thread stays in listen_after_bind until the server is
  // stopped, so a join first would never return.
  feed.stop();
  serving.join();
  headless::run_update(a, gui);
  EXPECT_EQ(a.update.update_status,
            "Update 0.10.9 is available. Updates for this booth come from the system's package manager");
  EXPECT_EQ(downloads, 0);
  EXPECT_FALSE(a.update.pending_installer);
  EXPECT_FALSE(fs::exists(data.data_dir() / "updates"));

  // The package's marker beside the program says so.
  const fs::path program = data.root() / "lib" / "boothdesk" / "boothdesk";
  fs::create_directories(program.parent_path());
  // The same path is asked before and after the marker is written, so the marker is the one thing
  // that can change the answer. The program file itself is never created.
  EXPECT_FALSE(auto_update::updates_from_package_manager(program));
  // The stream is a temporary and closes at the end of this statement, so the marker is complete
  // on disk before the next check.
  std::ofstream(program.parent_path() / auto_update::kPackageManagerMarker) << "dpkg\n";
  EXPECT_TRUE(auto_update::updates_from_package_manager(program));
}

TEST_F(AppUpdate, ExitHookLaunchesThePendingInstallerOnce) {
  app::App a = app::new_app(true);
  app::on_exit(a);
  EXPECT_TRUE(log().empty());  // nothing pending: nothing logged

  fs::path installer = data.root() / "update-0.10.9.exe";
  // The installer is a shell script that writes its arguments to this file, which shows both that
  // it ran and how it was called.
  fs::path args = data.root() / "args.txt";
  { std::ofstream(installer) << "#!/bin/sh\necho \"$@\" > '" << args.string() << "'\n"; }
  // The script was written as an ordinary file and can't be launched until its owner may execute
  // it.
  fs::permissions(installer, fs::perms::owner_all);
  app_builder::given(a).pending_installer(installer);
  app::on_exit(a);
  // Cleared by the launch, so that a second call of the hook would not start the installer again.
  EXPECT_FALSE(a.update.pending_installer);
  // The hook does not wait for the installer, so the test does, for about 5 s at most.
  for (int i = 0; i < 5000 && !fs::exists(args); ++i) std::this_thread::sleep_for(1ms);
  std::string got;
  // The shell creates the file for its redirection before echo writes to it, so it can exist and
  // still be empty. This second loop waits for the content; a failed read counts as empty too.
  for (int i = 0; i < 5000 && got.empty(); ++i) {
    got = fsutil::read_file(args).value_or("");
    if (got.empty()) std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(got, "/S --updated\n");

  // A path that can't be launched: the hook must return normally and leave a row in the log.
  app_builder::given(a).pending_installer(data.root() / "missing.exe");
  app::on_exit(a);
  auto rows = log();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "auto-update|Installer launched on exit");
  // rfind with position 0 tests for a prefix. The error text after it is not compared, as it may
  // differ between systems.
  EXPECT_EQ(rows[1].rfind("auto-update-install|", 0), 0u) << rows[1];
}

TEST_F(AppUpdate, UpdateRequiredScreenEndsTheFrame) {
  app::App a = app::new_app(true);
  app_builder::given(a).update_required("0.10.8", "0.11.0");
  // The focused input serves as a probe: a later step of the update copies it to window_focused,
  // so the flag shows how far the frame got.
  app::Frame f = headless::run_update(a, gui, platform::FrameInput{.focused = true});
  EXPECT_TRUE(f.ended);
  EXPECT_FALSE(a.frame.window_focused);  // later steps did not run
  // The same input without the screen now reaches the later step, which proves that the screen
  // alone held it back.
  app_builder::given(a).no_update_required();
  headless::run_update(a, gui, platform::FrameInput{.focused = true});
  EXPECT_TRUE(a.frame.window_focused);
}

TEST_F(AppUpdate, CaptureFlashFadesAndAsksForRepaints) {
  app::App a = app::new_app(true);
  app_builder::given(a).on_page("booth");
  auto t0 = app::Clock::now();
  app_builder::given(a).timer(app_builder::Timer::CaptureFlashUntil, t0 + 100ms);
  app::Frame f1 = headless::run_update(a, gui, {}, t0);
  // 100 ms of the flash remain, but the fade needs steps, so the next repaint is asked for after
  // 16 ms.
  EXPECT_EQ(f1.repaint_after, 16ms);
  EXPECT_TRUE(a.frame.flash_until);
  app::Frame f2 = headless::run_update(a, gui, {}, t0 + 90ms);
  // With 10 ms left the remaining time is shorter than a 16 ms step, so the repaint falls exactly
  // on the end of the flash.
  EXPECT_EQ(f2.repaint_after, 10ms);
  // The end itself no longer belongs to the flash: at exactly 100 ms the timer is cleared.
  headless::run_update(a, gui, {}, t0 + 100ms);
  EXPECT_FALSE(a.frame.flash_until);
  // A whole second is left on this timer, so it is the page and not the time that clears it.
  app_builder::given(a).on_page("events").timer(app_builder::Timer::CaptureFlashUntil, t0 + 1s);
  headless::run_update(a, gui, {}, t0);
  EXPECT_FALSE(a.frame.flash_until);  // only on the booth page
}

TEST_F(AppUpdate, ConstructionOutsidePreviewRestoresAndChecksForUpdates) {
  // Only the exact text "1" switches the check off. Other values, such as "yes" or " 1" with its
  // space, leave it on.
  struct C {
    std::optional<std::string> disable;
    bool checks;
  } cases[] = {{std::nullopt, true}, {"1", false}, {"0", true}, {"yes", true}, {"", true}, {" 1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disable.value_or("<unset>"));
    ScopedEnv disable("DIVUVARUVE_DISABLE_AUTO_UPDATE", c.disable);
    ScopedEnv feed("DIVUVARUVE_UPDATE_URL", "http://example.com/release");  // refused before any request
    // Declared after both variables, so the App is destroyed before they are restored. They also
    // have to be set before this line, since construction starts the workers that read them.
    app::App a = app::new_app(false);
    EXPECT_EQ(a.shell.status, "Restoring account\u2026");
    EXPECT_FALSE(a.shell.preview_mode);
    EXPECT_EQ(a.update.update_rx.has_value(), c.checks);
    // The cameras are listed from the start, so that the Camera page shows the one in use at once.
    EXPECT_TRUE(a.camera.cameras_rx.has_value());
    // The restore and update workers read the environment: they finish before it is changed back.
    for (int i = 0; i < 5000 && (a.update.update_rx || a.account.sign_in_rx || a.camera.cameras_rx); ++i) {
      // Each frame takes the messages that have arrived and empties their slots; the loop ends
      // when all three are empty or after 5000 passes.
      headless::run_update(a, gui);
      std::this_thread::sleep_for(1ms);
    }
    // With the check switched off no worker ran, so there is no outcome to compare.
    if (c.checks) {
      EXPECT_EQ(a.update.update_status, "Update check: Update feed must use HTTPS");
    }
  }
}

TEST_F(AppUpdate, ConstructionLoadsStoredSettingsAndFallsBackToDefaults) {
  // The data folder holds no settings yet, so this App shows the defaults.
  app::App fresh = app::new_app(true);
  EXPECT_EQ(fresh.settings.timing, settings_ui::default_timing_preferences());
  EXPECT_EQ(fresh.settings.sound, sound::default_sound_settings());
  EXPECT_EQ(fresh.settings.print_copies, 1);
  EXPECT_EQ(fresh.camera.selected_camera_id, "");

  auto dir = core::app_data_dir();
  ASSERT_TRUE(dir);
  settings_ui::TimingPreferences timing;
  timing.countdownTimerSec = 7;
  // The timing settings are saved to a full file path, while the sound settings and the print
  // copies take the folder.
  ASSERT_TRUE(settings_ui::save_timing_preferences(timing, *settings_ui::timing_conf_path()));
  sound::SoundSettings quiet;
  quiet.enabled = false;
  ASSERT_TRUE(sound::save_sound_settings(quiet, *dir));
  ASSERT_TRUE(print::save_print_copies(*dir, 3));
  // Settings are read during construction, so a new App is needed to see the saved values. Preview
  // mode reads them as well: 3 copies here against the default of 1 above.
  app::App loaded = app::new_app(true);
  EXPECT_EQ(loaded.settings.timing.countdownTimerSec, 7u);
  EXPECT_FALSE(loaded.settings.sound.enabled);
  EXPECT_EQ(loaded.settings.print_copies, 3);
}

// A plain TEST, as the choice depends on the name alone and needs neither an App nor a data
// folder.
TEST(PreviewScreen, FirstPageChoice) {
  EXPECT_EQ(app::preview_screen_for("booth").page_id, "booth");
  auto live = app::preview_screen_for("liveView");
  // Some names stand for part of a page: liveView is a tab of "screen", and the two Template names
  // open "events" with a picker kind.
  EXPECT_EQ(live.page_id, "screen");
  EXPECT_EQ(live.screen_tab, "liveView");
  auto photo = app::preview_screen_for("photoTemplates");
  EXPECT_EQ(photo.page_id, "events");
  EXPECT_EQ(photo.template_kind, "photo");
  EXPECT_EQ(app::preview_screen_for("animatedTemplates").template_kind, "animated");
  // An unknown name is no error and falls back to the Events page.
  EXPECT_EQ(app::preview_screen_for("nonsense").page_id, "events");
  EXPECT_EQ(app::preview_screen_for("").page_id, "events");
}

}  // namespace
