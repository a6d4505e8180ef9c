// The workspace inside the per-frame update: the account's state after sign-out, the quota summary.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/steps.h"
#include "app/update.h"
#include "app/workspace_steps.h"
#include "booth/timing.h"
#include "headless.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui/widgets.h"

namespace {

using platform::ViewportCommand;

// Turns probe recording on for one test's scope. Because the destructor does the clean-up, an
// early return from a failed ASSERT still switches recording off and empties the log, so no drawn
// item carries over into the next test.
struct Recording {
  Recording() { probe_log::set_recording(true); }
  ~Recording() {
    probe_log::set_recording(false);
    probe_log::clear();
  }
};

// Empties the log before the update, so a later find sees only what this one frame drew. Read the
// position out of a found item before calling this again, since the call clears the log the item
// came from.
app::Frame frame(app::App& a, headless::Gui& gui) {
  probe_log::clear();
  return headless::run_update(a, gui);
}

// Builds an account with every field filled, clicks the real Sign out button, then checks which
// fields are emptied and which are kept. The click takes three frames: move, press, release.
TEST(WorkspaceInApp, SignOutForgetsTheAccountAndLeavesTheKioskWindow) {
  test_support::TempDataDir data;
  Recording rec;
  headless::Gui gui(ImVec2(1024, 680));
  app::App a;
  // Gives the shell a status line, so that the empty text expected after sign-out shows it was
  // erased.
  app::set_status(a, "Active Event updated");
  app_builder::given(a)
      .on_page("camera")
      .signed_in("acct-1", "Booth One")
      .sign_in_form("op@example.com", "")
      .events({nlohmann::json{{"id", "ev1"}}})
      .active_event("ev1")
      .online(true)
      .desktop_synced(
          nlohmann::json::parse(
              R"({"subscription":{"active":true,"daysRemaining":9},"storage":{"used":1,"limit":5,"remaining":4.5,"unlimited":false},"aiCredits":{"remaining":30,"total":50}})"),
          "v42", app::Clock::now())
      .status_line(app_builder::Line::Operator, "Status: Backend request failed")
      .kiosk_window()
      .settings_loaded_for("acct-1");  // the account was already in force before these frames
  // Read after the builder has run, so any change of the epoch made by the set-up does not count
  // towards the increase checked below.
  const auto epoch = a.account.account_epoch;

  // Only the second frame's items are left in the log. The pills and the button position below
  // come from that one.
  frame(a, gui);
  frame(a, gui);
  ASSERT_TRUE(probe_log::find(ui::probe::Item::Kind::Pill, "v42"));
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Pill, "30"));
  // The figure is the reply's own "remaining" member with two decimals, not limit minus used: that
  // would be 5 - 1 = 4, while the pill says 4.50.
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Pill, "4.50 GB left"));
  const auto* button = probe_log::find(ui::probe::Item::Kind::Button, "Sign out");
  ASSERT_TRUE(button);
  // Aims at the middle of the drawn rectangle: a button from x 100 to x 180 is hit at 140. The
  // test therefore follows the button if the layout moves it.
  gui.mouse_move(ImVec2((button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2));
  frame(a, gui);
  // Press and release need a frame each, because an ImGui button by default reports its click when
  // the mouse is released over it.
  gui.mouse_button(0, true);
  frame(a, gui);
  gui.mouse_button(0, false);
  // The release frame is the one that signs out, so its Frame is kept: the window commands checked
  // below are in it.
  app::Frame click = frame(a, gui);

  EXPECT_FALSE(app::signed_in(a.account));
  EXPECT_FALSE(a.account.account_id);
  EXPECT_TRUE(a.account.events.empty());
  EXPECT_EQ(a.account.active_event_id, "");
  EXPECT_EQ(a.account.content_version, "");
  EXPECT_FALSE(a.account.quota);
  EXPECT_EQ(a.account.operator_status, "");
  EXPECT_FALSE(a.account.desktop_sync_at);
  EXPECT_FALSE(a.account.backend_online);
  EXPECT_GT(a.account.account_epoch, epoch);  // the old account's job answers are dropped
  // The typed email outlives the sign-out, and so does the page id below.
  EXPECT_EQ(a.account.sign_in_email, "op@example.com");
  EXPECT_EQ(a.shell.status, "");
  EXPECT_EQ(a.shell.page_id, "camera");
  EXPECT_FALSE(a.workspace.kiosk.window_flag);
  // Comparing whole vectors fixes the order too, and fails on any additional command in that
  // frame.
  EXPECT_EQ(click.commands,
            (std::vector<ViewportCommand>{ViewportCommand::fullscreen(false), ViewportCommand::decorations(true),
                                          ViewportCommand::cursor_visible(true)}));
  // From the next frame the sign-in screen takes the window.
  app::Frame next = frame(a, gui);
  EXPECT_TRUE(next.ended);
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Button, "Sign in with Google"));
}

// The summary is all or nothing: a reply with the expected members gives a value, a malformed one
// gives none. Here storage has limit 0 and remaining 0, and only the "unlimited" flag tells that
// apart from a full store.
TEST(WorkspaceInApp, AccountSummaryFromTheQuotaReply) {
  auto s = app::account_summary_from_quota(nlohmann::json::parse(
      R"({"subscription":{"active":false,"daysRemaining":0},"storage":{"used":0,"limit":0,"remaining":0,"unlimited":true},"aiCredits":{"remaining":7,"total":7}})"));
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->subscription_active);
  EXPECT_TRUE(s->storage_unlimited);
  EXPECT_EQ(s->ai_credits, 7);
  // Four replies that give no summary: an empty object, an array where an object belongs, sections
  // without members, and one whose daysRemaining is the string "9". The streamed text names the
  // reply if one is accepted.
  for (
      const char* bad :
      {R"({})", R"([])", R"({"subscription":{},"storage":{},"aiCredits":{}})",
       R"({"subscription":{"active":true,"daysRemaining":"9"},"storage":{"remaining":1,"unlimited":false},"aiCredits":{"remaining":1}})"})
    EXPECT_FALSE(app::account_summary_from_quota(nlohmann::json::parse(bad))) << bad;
}

}  // namespace

#include <fstream>

#include "image/codec.h"
#include "ui/textures.h"

namespace {

// Covers both ways to a preview, from bytes in memory and from a file, and the different error
// text each gives.
TEST(UiTextures, PreviewsAreScaledToTheirSideAndBadBytesAreRefused) {
  test_support::TempDataDir data;
  headless::Gui gui;  // headless textures
  image::RgbaImage big(4000, 3000, 10, 20, 30, 255);
  auto jpeg = image::encode_jpeg(big, 80);
  ASSERT_TRUE(jpeg);
  auto t = app::preview_texture_from_bytes(gui.context(), *jpeg, "slot");
  ASSERT_TRUE(t) << t.error();
  // The longer side is brought to 800 and the other follows: 4000 x 3000 times 0.2 is 800 x 600.
  EXPECT_EQ(t->width(), 800);
  EXPECT_EQ(t->height(), 600);
  image::RgbaImage small(400, 300, 1, 2, 3, 255);
  auto png = image::encode_png(small);
  ASSERT_TRUE(png);
  // Here the side is passed in, and a picture smaller than it is scaled up: 400 wide becomes 800,
  // a factor of 2.
  auto enlarged = app::texture_from_image_bytes(gui.context(), *png, "slot", 800);
  ASSERT_TRUE(enlarged);
  EXPECT_EQ(enlarged->width(), 800);

  // A hundred equal bytes are no image format, so decoding fails and the caller gets an error text
  // instead of a texture.
  std::vector<std::uint8_t> junk(100, 7);
  auto bad = app::preview_texture_from_bytes(gui.context(), junk, "slot");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Invalid or oversized image");

  auto missing = app::texture_from_preview_cache(gui.context(), data.root() / "missing.jpg", "slot");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Invalid or unreadable image");
  const auto file = data.root() / "photo.jpg";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next call reads it. Binary mode keeps the JPEG bytes from newline translation.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()));
  auto cached = app::texture_from_preview_cache(gui.context(), file, "slot");
  ASSERT_TRUE(cached) << cached.error();
  EXPECT_EQ(cached->width(), 800);

  // The bleed default depends on the printer's name: 8 for this DNP model, 0 for the office
  // printer.
  EXPECT_EQ(app::default_print_bleed("DNP DS-RX1"), 8);
  EXPECT_EQ(app::default_print_bleed("Office Laser"), 0);
}

}  // namespace

namespace {

// Starts from a countdown of 7, the "result" tab and an open dialog, so that the reset has
// something to change in each place checked at the end.
TEST(WorkspaceInApp, ResetPutsTheSettingsInMemoryBackToTheirDefaults) {
  test_support::TempDataDir data;
  Recording rec;
  headless::Gui gui(ImVec2(1024, 680));
  app::App a;
  app_builder::given(a)
      .on_page("timing")
      .screen_tab("result")
      .signed_in("acct-1", "Booth One")
      .timing([](auto& t) { t.countdownTimerSec = 7; })
      .reset_dialog_open();
  frame(a, gui);
  frame(a, gui);
  const auto* button = probe_log::find(ui::probe::Item::Kind::Button, "Reset settings");
  ASSERT_TRUE(button);
  gui.mouse_move(ImVec2((button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2));
  frame(a, gui);
  gui.mouse_button(0, true);
  frame(a, gui);
  gui.mouse_button(0, false);
  frame(a, gui);
  EXPECT_EQ(a.account.operator_status, "Machine settings reset to defaults");
  // Compares the complete timing preferences with the defaults, not just the countdown that was
  // changed.
  EXPECT_EQ(a.settings.timing, settings_ui::default_timing_preferences());
  EXPECT_EQ(a.shell.screen_tab, "welcome");
  EXPECT_FALSE(a.workspace.reset_dialog);
}

}  // namespace

#include "core/kiosk.h"

namespace {

// The account's document is saved before the App exists. Unlike the sign-out test, the builder
// does not mark acct-1's settings as loaded, so the first frame has to load them.
TEST(WorkspaceInApp, ANewAccountPutsItsKioskSettingsInForce) {
  test_support::TempDataDir data;
  headless::Gui gui(ImVec2(1024, 680));
  settings_ui::KioskSettings k;
  k.hideCursorOnLaunch = true;
  ASSERT_TRUE(settings_ui::save_kiosk_settings(k, *settings_ui::account_kiosk_settings_path("acct-1")));
  app::App a;
  app_builder::given(a).on_page("camera").signed_in("acct-1", "Booth One");
  frame(a, gui);
  EXPECT_TRUE(a.workspace.kiosk.settings.hideCursorOnLaunch);
  app_builder::given(a).account_id("bad id");  // unreadable: the fallback with kiosk off, and why
  frame(a, gui);
  EXPECT_FALSE(a.workspace.kiosk.settings.enabled);
  EXPECT_EQ(a.workspace.kiosk.status,
            "Could not load Kiosk settings: Invalid account ID. Configure a new operator PIN before enabling Kiosk.");
}

// Damage the operator must hear of: a kiosk document that cannot be read and a database that cannot
// be opened, each said in the Danger tone on the sign-in screen and the operator pages (never to the
// guests on the booth page), the kiosk one in the diagnostic log too.
std::vector<std::string> crash_rows(const std::filesystem::path& db, const char* kind) {
  // Reads the table through a read-only connection of its own. If the database or the table cannot
  // be opened, the statement stays null, the loop is skipped and the result is empty.
  std::vector<std::string> out;
  sqlite3* h = nullptr;
  sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, "SELECT message FROM crash_log WHERE kind = ?1", -1, &st, nullptr);
  // SQLITE_STATIC means SQLite makes no copy of the text, so kind has to stay valid until the
  // statement is finalized.
  sqlite3_bind_text(st, 1, kind, -1, SQLITE_STATIC);
  while (st && sqlite3_step(st) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  // The statement goes before the connection: sqlite3_close refuses to close while a statement is
  // still open. Finalizing a null statement does nothing.
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

// Looks only at labels of the last recorded frame, so it answers for the screen as it stands now.
bool drawn(std::string_view text) { return probe_log::find(ui::probe::Item::Kind::Label, text) != nullptr; }

TEST(WorkspaceInApp, AKioskDocumentThatCannotBeReadIsSaidAloud) {
  test_support::TempDataDir data;
  // crash_rows reads this table below, so it is made before the damaged document is loaded and
  // reported.
  ASSERT_TRUE(store::ensure_crash_log_table());
  Recording rec;
  headless::Gui gui(ImVec2(1024, 680));
  // A PIN-locked machine whose stored hash had one character changed.
  settings_ui::KioskSettings locked;
  ASSERT_TRUE(settings_ui::set_kiosk_pin(locked, "2468"));
  locked.requirePinToExit = true;
  std::string text = settings_ui::kiosk_settings_json(locked);
  // Finds the '=' that ends a string value right before a closing brace. Putting 'A' there keeps
  // the JSON well formed and its length the same, so the load fails on the credentials and not on
  // parsing.
  text[text.find("=\"}")] = 'A';
  // Written as raw text straight to the store, without passing through save_kiosk_settings.
  ASSERT_TRUE(store::put_setting(*settings_ui::machine_kiosk_settings_path(), text));
  const std::string said =
      "Could not load Kiosk settings: Invalid Kiosk PIN credentials. Configure a new operator PIN before enabling "
      "Kiosk.";

  app::App a;
  app::construct_settings_pages(a);
  EXPECT_EQ(a.workspace.kiosk.settings, settings_ui::KioskSettings{});  // the defaults: nobody is locked out
  frame(a, gui);
  EXPECT_TRUE(drawn(said));  // on the sign-in screen
  // Exactly one row after the pages were built and a frame was drawn: the report is not repeated
  // per frame.
  EXPECT_EQ(crash_rows(data.data_dir() / "brivantis.db", "kiosk-settings"), std::vector<std::string>{said});

  // The signed-in account's own document, damaged the same way: the fallback, and the same report.
  ASSERT_TRUE(store::put_setting(*settings_ui::account_kiosk_settings_path("acct-1"), text));
  app_builder::given(a).on_page("camera").signed_in("acct-1", "Booth One");
  frame(a, gui);
  EXPECT_EQ(a.workspace.kiosk.settings, settings_ui::fallback_kiosk_settings());
  EXPECT_TRUE(drawn(said));
  // The machine document's row is still there, and the account document added the second.
  EXPECT_EQ(crash_rows(data.data_dir() / "brivantis.db", "kiosk-settings").size(), 2u);
  app_builder::given(a).on_page("booth");
  frame(a, gui);
  EXPECT_FALSE(drawn(said));
}

TEST(WorkspaceInApp, ADatabaseThatCannotBeOpenedIsSaidAloud) {
  test_support::TempDataDir data;
  const auto db = data.data_dir() / "brivantis.db";
  std::filesystem::create_directories(data.data_dir());
  // The text fills the file where SQLite expects its header, so the failure comes when the file is
  // read as a database, not because it is missing.
  std::ofstream(db) << std::string(4096, 'x');  // not a database
  Recording rec;
  headless::Gui gui(ImVec2(1024, 680));
  app::App a;
  ::testing::internal::CaptureStderr();
  app::construct_settings_pages(a);
  frame(a, gui);
  // Ends the capture that covers both the page set-up and the frame, so a second report from
  // either would be in this text.
  std::string err = ::testing::internal::GetCapturedStderr();
  const std::string said = "Could not open the database " + db.string() + ": file is not a database";
  EXPECT_TRUE(drawn(said));
  // Once, however often the store tries again.
  const auto first = err.find(said + "\n");
  EXPECT_NE(first, std::string::npos) << err;
  // Searching again from one character past the first hit finds any repeat, wherever it stands in
  // the output.
  EXPECT_EQ(err.find(said, first + 1), std::string::npos) << err;

  // Once the file is a database again, the store opens and the report goes.
  std::filesystem::remove(db);
  // The setting itself does not matter. The call makes the store open the database again, and with
  // the bad file removed a new one is created.
  ASSERT_TRUE(store::put_setting(data.data_dir() / "timing.conf", "x"));
  frame(a, gui);
  EXPECT_FALSE(drawn(said));
}

}  // namespace
