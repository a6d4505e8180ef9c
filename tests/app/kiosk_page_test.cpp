// The Kiosk page's save of the flags and the operator PIN, and the close guard while the kiosk holds
// the window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/kiosk_page.h"
#include "app/steps.h"
#include "app/update.h"
#include "core/kiosk.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui_harness.h"
#include "views/kiosk_page.h"

namespace {

using platform::ViewportCommand;
using settings_ui::KioskSettings;

// Reads the machine's document back from the store, so a test compares what was saved and not the
// state in memory. A document that fails to load fails the test and gives default settings, and
// the caller's checks still run.
KioskSettings stored_machine_settings() {
  auto path = settings_ui::machine_kiosk_settings_path();
  EXPECT_TRUE(path);
  auto loaded = settings_ui::parse_kiosk_settings_file(*path);
  EXPECT_TRUE(loaded);
  return loaded ? *loaded : KioskSettings{};
}

// Submits the form and waits for a started key derivation.
void save(kiosk::KioskState& k, const std::optional<std::string>& account = std::nullopt) {
  // A submission need not leave a job behind, so the job is looked at only if present. When there
  // is one, waiting for it is not enough: poll_save takes its result into the state, and must
  // return true once the job is done.
  kiosk::submit_save(k, account);
  if (k.save_job) {
    k.save_job->block_until_done();
    EXPECT_TRUE(kiosk::poll_save(k));
  }
}

TEST(KioskSave, RefusedFormsKeepTheRecordTheFieldsAndTheStore) {
  test_support::TempDataDir data;
  struct Case {
    const char* new_pin;
    const char* confirm;
    bool require;
    const char* error;
  };
  // The length cases sit just outside the 4 to 8 range, with 3 and 9 digits. The Thai digit case
  // has 4 characters and 6 UTF-8 bytes, so it fits the range whichever is counted, and only a
  // check for ASCII digits refuses it.
  const Case cases[] = {
      {"1234", "1235", false, "PINs do not match"},
      {"123", "123", false, "PIN must contain 4\u20138 digits"},
      {"123456789", "123456789", false, "PIN must contain 4\u20138 digits"},
      {"12a4", "12a4", false, "PIN must contain 4\u20138 digits"},
      {"12\u0e533", "12\u0e533", false, "PIN must contain 4\u20138 digits"},  // a Thai digit
      {"", "", true, "Set a PIN before requiring PIN to exit"},
      {"", "9999", true, "Set a PIN before requiring PIN to exit"},  // the confirmation alone is ignored
  };
  for (const Case& c : cases) {
    kiosk::KioskState k;
    k.settings.requirePinToExit = c.require;
    k.new_pin = c.new_pin;
    k.confirm_pin = c.confirm;
    // Copied after the case's flag is set, so the comparison below covers the whole record, the
    // ticked flag included.
    const KioskSettings before = k.settings;
    save(k);
    EXPECT_EQ(k.status, std::string("Could not save Kiosk settings: ") + c.error) << c.new_pin;
    EXPECT_EQ(k.settings, before) << c.new_pin;
    EXPECT_EQ(k.new_pin, c.new_pin);
    EXPECT_EQ(k.confirm_pin, c.confirm);
    EXPECT_FALSE(k.operator_unlocked);
    // The cases share one data folder, so a document written by any refused form would also show
    // up in the cases after it.
    EXPECT_FALSE(store::get_setting(*settings_ui::machine_kiosk_settings_path())) << c.new_pin;
  }
  kiosk::KioskState k;
  k.new_pin = k.confirm_pin = "1234";
  // The PIN is valid and confirmed here, which leaves the slash in the account ID as the reason
  // for the refusal.
  save(k, std::string("bad/id"));
  EXPECT_EQ(k.status, "Could not save Kiosk settings: Invalid account ID");
}

TEST(KioskSave, ANewPinGetsAFreshSaltEachSaveAndAnEmptyOneKeepsIt) {
  test_support::TempDataDir data;
  kiosk::KioskState k;
  k.settings.requirePinToExit = true;
  k.new_pin = k.confirm_pin = "2468";
  save(k);
  EXPECT_EQ(k.status, "Kiosk settings saved");
  EXPECT_TRUE(k.operator_unlocked);
  EXPECT_TRUE(k.new_pin.empty() && k.confirm_pin.empty());
  // A copy, because the saves below change k.settings in place.
  const KioskSettings first = k.settings;
  ASSERT_TRUE(first.pinSalt && first.pinHash);
  EXPECT_EQ(stored_machine_settings(), first);
  EXPECT_TRUE(settings_ui::verify_kiosk_pin(stored_machine_settings(), "2468"));

  // The successful save emptied both fields, so they are filled again. A new salt gives a new hash
  // even for an unchanged PIN.
  k.new_pin = k.confirm_pin = "2468";  // the same PIN again
  save(k);
  EXPECT_NE(k.settings.pinSalt, first.pinSalt);
  EXPECT_NE(k.settings.pinHash, first.pinHash);
  const KioskSettings second = k.settings;

  // The new PIN field is still empty from the last save, and that alone decides that the PIN is
  // kept. The unmatched confirmation is not an error.
  k.settings.hideCursorOnLaunch = true;  // a flag only: the stored PIN stays
  k.confirm_pin = "1111";
  save(k);
  EXPECT_EQ(k.status, "Kiosk settings saved");
  EXPECT_EQ(k.settings.pinSalt, second.pinSalt);
  EXPECT_EQ(k.settings.pinHash, second.pinHash);
  EXPECT_TRUE(stored_machine_settings().hideCursorOnLaunch);
  EXPECT_TRUE(settings_ui::verify_kiosk_pin(stored_machine_settings(), "2468"));

  // Signed in, the account's document is written, not the machine's.
  k.settings.hideCursorOnLaunch = false;
  // The flag is now false in the form but still true in the machine's document from the save
  // before, so the two checks below tell which document was written.
  save(k, std::string("acct-1"));
  EXPECT_FALSE(settings_ui::load_account_kiosk_settings("acct-1")->hideCursorOnLaunch);
  EXPECT_TRUE(stored_machine_settings().hideCursorOnLaunch);
}

TEST(KioskLock, RequirePinWithoutAStoredPinIsNotInForce) {
  kiosk::KioskState k;
  // The tick, the salt and the hash are added one at a time, and the lock takes hold only with all
  // three. A lock without a complete PIN could not be opened by entering one.
  k.settings.requirePinToExit = true;  // ticked, no PIN saved
  EXPECT_FALSE(kiosk::pin_required(k.settings));
  EXPECT_FALSE(kiosk::operator_lock(k, false));
  k.settings.pinSalt = "AAAAAAAAAAAAAAAAAAAAAA==";
  EXPECT_FALSE(kiosk::operator_lock(k, false));  // half a PIN opens nothing either
  k.settings.pinHash = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  EXPECT_TRUE(kiosk::operator_lock(k, false));
}

// ---- the close guard ----

struct GuardCase {
  // The defaults describe an engaged kiosk with Escape allowed, a PIN in force, no unlock and no
  // input, so a case names only what differs. Designated initializers must follow the order of the
  // fields, so moving a field breaks the cases.
  const char* name;
  bool allow_escape = true;
  bool pin = true;  // a PIN is stored and required
  bool unlocked = false;
  bool escape = false, alt_f4 = false, close = false;
  // From here on the fields hold the expected outcome; by default the guard sends nothing, stays
  // engaged and says nothing.
  std::vector<ViewportCommand> commands;
  bool still_engaged = true;
  std::string status;
};

TEST(KioskCloseGuard, EscapeAltF4AndCloseUnderTheKiosk) {
  const std::string refuse_alt_f4 = "Unlock Settings with the operator PIN before closing Kiosk.";
  const std::string refuse_close = "Kiosk is active. Use ESC if enabled or unlock Settings with the operator PIN.";
  // The commands are compared as a whole vector, so their order counts as well as their presence.
  const auto leave = std::vector{ViewportCommand::fullscreen(false), ViewportCommand::decorations(true),
                                 ViewportCommand::cursor_visible(true)};
  // Takes the vector by value, so the caller's list is left as it was.
  auto with = [](std::vector<ViewportCommand> v, ViewportCommand c) {
    v.push_back(c);
    return v;
  };
  // Alt+F4 is refused only while the PIN lock is in force, but a window close is refused until the
  // operator has unlocked, even with no PIN stored. Inputs of the same frame combine: an allowed
  // Escape releases the kiosk first, so the close is not cancelled, while a refused Alt+F4
  // followed by a close keeps only the close's message.
  const GuardCase cases[] = {
      {.name = "escape allowed", .escape = true, .commands = leave, .still_engaged = false},
      {.name = "escape refused",
       .allow_escape = false,
       .escape = true,
       .commands = {ViewportCommand::fullscreen(true)}},
      {.name = "alt+f4 locked", .alt_f4 = true, .status = refuse_alt_f4},
      {.name = "alt+f4 unlocked",
       .unlocked = true,
       .alt_f4 = true,
       .commands = {ViewportCommand::close()},
       .still_engaged = false},
      {.name = "alt+f4 with require ticked but no PIN",
       .pin = false,
       .alt_f4 = true,
       .commands = {ViewportCommand::close()},
       .still_engaged = false},
      {.name = "window close", .close = true, .commands = {ViewportCommand::cancel_close()}, .status = refuse_close},
      {.name = "window close, no PIN",
       .pin = false,
       .close = true,
       .commands = {ViewportCommand::cancel_close()},
       .status = refuse_close},
      {.name = "window close unlocked", .unlocked = true, .close = true},
      {.name = "escape then close", .escape = true, .close = true, .commands = leave, .still_engaged = false},
      {.name = "alt+f4 locked and close",
       .alt_f4 = true,
       .close = true,
       .commands = {ViewportCommand::cancel_close()},
       .status = refuse_close},
      {.name = "escape refused then close",
       .allow_escape = false,
       .escape = true,
       .close = true,
       .commands = with({ViewportCommand::fullscreen(true)}, ViewportCommand::cancel_close()),
       .status = refuse_close},
  };
  for (const GuardCase& c : cases) {
    // The guard changes the engaged flag and the status, so each case starts from a new App.
    app::App app;
    app_builder::given(app)
        .kiosk_settings([&](auto& k) {
          // Ticked in every case; a case without a PIN leaves out the salt and the hash, and so
          // has the tick without the lock.
          k.requirePinToExit = true;
          k.allowEscapeToExitFullscreen = c.allow_escape;
          if (c.pin) {
            k.pinSalt = "AAAAAAAAAAAAAAAAAAAAAA==";
            k.pinHash = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
          }
        })
        .operator_unlocked(c.unlocked)
        .kiosk_window();
    const auto& k = app.workspace.kiosk;
    app::Frame f;
    f.input.escape_pressed = c.escape;
    f.input.alt_f4_pressed = c.alt_f4;
    f.input.close_requested = c.close;
    app::frame_kiosk_close_guard(app, f);
    EXPECT_EQ(f.commands, c.commands) << c.name;
    EXPECT_EQ(k.window_flag, c.still_engaged) << c.name;
    EXPECT_EQ(k.status, c.status) << c.name;
  }
}

TEST(KioskCloseGuard, GuardsOnlyWhileTheWorkspaceHoldsTheKioskWindow) {
  test_support::TempDataDir data;
  app::App app;
  // The saved setting alone does not engage the guard; the same App is refused its close only
  // after kiosk_window() below.
  app_builder::given(app).kiosk_settings([](auto& k) { k.enabled = true; });
  app::Frame f;
  f.input.close_requested = true;
  app::frame_kiosk_close_guard(app, f);
  EXPECT_FALSE(f.close_cancelled());  // not engaged: the window may close

  app_builder::given(app).kiosk_window();  // the booth was launched with the kiosk
  // A new Frame, so that nothing left from the first one can count as the cancelled close.
  app::Frame g;
  g.input.close_requested = true;
  app::frame_kiosk_close_guard(app, g);
  EXPECT_TRUE(g.close_cancelled());
}

// ---- the page ----

struct KioskPage : ::testing::Test {
  // Declared before the App, so the data folder exists when the App is built and outlives it.
  test_support::TempDataDir data;
  ui_test::Harness h{ImVec2(1200, 800)};
  app::App app;
  app::Frame frame;
  // Polling is part of each drawn frame, so a test finishes a running save just by drawing more
  // frames. The poll comes after the page, so a save it completes shows on the next frame.
  void draw() {
    ui_test::in_window([&] {
      frame = {};
      app::draw_kiosk_page(app, frame);
      app::poll_kiosk_save(app, frame);
    });
  }
};

TEST_F(KioskPage, CardsCaptionsAndTheStatusTone) {
  h.frame([&] { draw(); });
  for (const char* text : {"Booth window", "applies on launch", "Operator PIN", "not set", "NO PIN",
                           "Kiosk hides the operator console until the PIN unlocks Settings.", "4\u20138 digits"})
    EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Label, text) || ui_test::drawn(ui_test::Kind::Pill, text) ||
                ui_test::drawn(ui_test::Kind::Text, text))
        << text;
  app_builder::given(app).kiosk_settings([](auto& k) { k.pinSalt = "AAAAAAAAAAAAAAAAAAAAAA=="; });
  h.frame([&] { draw(); });
  EXPECT_FALSE(ui_test::drawn(ui_test::Kind::Pill, "PIN CONFIGURED"));  // half a PIN is no PIN
  app_builder::given(app).kiosk_settings([](auto& k) { k.pinHash = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="; });
  h.frame([&] { draw(); });
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Pill, "PIN CONFIGURED"));

  using views::kiosk_page::kiosk_status_tone;
  // The tone is worked out from the status text alone, so rewording a message can change its
  // colour.
  EXPECT_EQ(kiosk_status_tone("Incorrect PIN"), ui::Tone::Danger);
  EXPECT_EQ(kiosk_status_tone("Could not save Kiosk settings: PINs do not match"), ui::Tone::Danger);
  EXPECT_EQ(kiosk_status_tone("Kiosk settings saved"), ui::Tone::Success);
  EXPECT_EQ(kiosk_status_tone("Operator settings unlocked"), ui::Tone::Success);
}

// The thread that finishes a PIN job wakes the window; the key is derived on that thread just before.
std::atomic<std::thread::id> g_pin_job_finished_on;
// Runs on whichever thread calls the wake hook while the test's thread reads the value, hence the
// atomic.
void note_pin_job_thread() { g_pin_job_finished_on.store(std::this_thread::get_id()); }

TEST_F(KioskPage, SavingANewPinDerivesItsKeyOffTheDrawingThread) {
  auto& k = app.workspace.kiosk;
  k.new_pin = k.confirm_pin = "13579";
  k.settings.requirePinToExit = true;
  // A default id belongs to no thread and stands for "the hook has not run".
  g_pin_job_finished_on.store(std::thread::id{});
  kiosk::set_wake_hook(note_pin_job_thread);
  ASSERT_TRUE(h.click(ui_test::Kind::Button, "Save Kiosk settings", [&] { draw(); }));
  EXPECT_TRUE(k.save_job.has_value());
  h.frame([&] { draw(); });
  EXPECT_FALSE(probe_log::find(ui_test::Kind::Button, "Save Kiosk settings")->enabled);  // one save at a time
  // The loop ends when the poll in draw() clears the job. The deadline turns a job that never ends
  // into failed checks below instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (k.save_job && std::chrono::steady_clock::now() < deadline) h.frame([&] { draw(); });
  // The hook is global and would otherwise stay set for later tests.
  kiosk::set_wake_hook(nullptr);
  // Both checks are needed: the default id also differs from this thread's, so the second alone
  // would pass if the hook never ran.
  EXPECT_NE(g_pin_job_finished_on.load(), std::thread::id{});
  EXPECT_NE(g_pin_job_finished_on.load(), std::this_thread::get_id());
  EXPECT_EQ(k.status, "Kiosk settings saved");
  EXPECT_TRUE(settings_ui::verify_kiosk_pin(stored_machine_settings(), "13579"));
}

TEST_F(KioskPage, PreviewModeLeavesTheFlagsEditableButSavesNothing) {
  app_builder::given(app).preview(true);
  // The click's result is not checked, because the button is disabled in preview; what counts is
  // that no status and no stored document follow.
  h.click(ui_test::Kind::Button, "Save Kiosk settings", [&] { draw(); });
  EXPECT_FALSE(probe_log::find(ui_test::Kind::Button, "Save Kiosk settings")->enabled);
  EXPECT_TRUE(app.workspace.kiosk.status.empty());
  EXPECT_FALSE(store::get_setting(*settings_ui::machine_kiosk_settings_path()));
}

}  // namespace
