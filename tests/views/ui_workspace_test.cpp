// The operator workspace: page table and sidebar, frame states, sign-in, top bar, reset and sign-out.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "app/machine_reset.h"
#include "app/workspace_steps.h"
#include "core/core.h"
#include "store/store.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui/pages.h"
#include "ui_harness.h"
#include "views/machine_reset.h"
#include "views/sidebar.h"
#include "views/workspace.h"

namespace {

using ui_test::Harness;
using ui_test::Kind;
using K = app::WindowCommand::Kind;

// Holds everything a workspace frame reads and writes. `view` is tied to `page` and `status` when
// it is built, which is why they are declared before it, and it also points at `events`; a
// Workspace must therefore stay where it was made and not be copied.
struct Workspace {
  std::string page = "events";
  std::string status, top_bar, email, password;
  app::WorkspaceArea area;
  app::WorkspaceView view{page, status};
  app::WorkspaceRequests out;
  std::vector<nlohmann::json> events;

  // Starts signed in and online, so a test sets only what differs from an ordinary session.
  Workspace() {
    view.signed_in = true;
    view.online = true;
    view.cached_events = &events;
  }
  // The fixture's page and status strings stand in for App's page id and status lines: they take the
  // frame's switch and texts as app does, after the workspace's own requests (the PIN check, the reset).
  void take() {
    app::apply_workspace_own_requests(area, view.account_id, view.active_event_id, out);
    // An optional that is not set leaves the old string alone, while one set to "" clears it. That
    // is how a page switch can wipe the status line.
    if (out.go_to_page) page = *out.go_to_page;
    if (out.main_status) status = *out.main_status;
    if (out.top_bar_status) top_bar = *out.top_bar_status;
  }
  void draw() {
    // Requests last for one frame. After a click a test sees only what the last drawn frame asked
    // for, never leftovers from an earlier one.
    out = {};
    // Unlike the page and the status, the top bar text is handed to the view anew before each
    // frame, so a text taken in one frame is shown in the next.
    view.top_bar_status = top_bar;
    app::draw_workspace_frame(area, email, password, view, out);
    take();
  }
  std::function<void()> drawer() {
    // The returned function keeps a pointer to this object, so it must not be called after the
    // Workspace is gone.
    return [this] { draw(); };
  }
};

// The pages of the table: the workspace's own, and one for each mode that has a page (counted from
// the modes' table, so that a mode's page adds a row without an edit here).
constexpr std::size_t kPages =
    std::size(ui::kPagesBeforeModes) + ui::mode_page_count() + std::size(ui::kPagesAfterModes);

// Checks that the table has no row beyond its three parts, and that an id is found only when it
// matches to the letter.
TEST(SettingsPages, LookupIsExact) {
  EXPECT_EQ(ui::SETTINGS_PAGES.size(), kPages);
  std::size_t mode_pages = 0;
  // Counts the rows the modes contributed, so a mode with a page but no row, or a row under
  // another group name, shows up as a difference.
  for (const auto& row : ui::SETTINGS_PAGES) mode_pages += row.group == "Mode" ? 1 : 0;
  EXPECT_EQ(mode_pages, ui::mode_page_count());
  // The lookup returns a pointer into the table. The position check below subtracts the table's
  // start from it, and its + 6 is the zero-based index of the seventh page.
  ASSERT_TRUE(ui::settings_page_row("windowsQueue"));
  // The queue of this computer's print system is the seventh of the pages after the modes' pages.
  EXPECT_EQ(ui::settings_page_row("windowsQueue") - ui::SETTINGS_PAGES.data(),
            static_cast<std::ptrdiff_t>(kPages - std::size(ui::kPagesAfterModes) + 6));
  EXPECT_EQ(ui::settings_page_row("windowsQueue")->title,
            "Print System Queue");  // the queue of this computer's print system
  EXPECT_EQ(ui::settings_page_row("billing")->title, "Bill");
  EXPECT_EQ(ui::settings_page_row("stickers")->title, "Sticker");
  // Near misses of real ids: "kiosk " has a trailing space and "printqueue" lacks the capital of
  // "printQueue". Nothing is trimmed or case-folded, and "booth" is a page without a row in this
  // table.
  for (const char* none : {"Filters", "booth", "", "kiosk ", "printqueue"})
    EXPECT_FALSE(ui::settings_page_row(none)) << none;
}

TEST(SettingsPages, SixGroupsInTableOrderWithTheirDefaults) {
  auto groups = ui::settings_page_groups();
  std::vector<std::string_view> labels;
  std::size_t rows = 0;
  for (const auto& g : groups) {
    labels.push_back(ui::group_header_label(g.group));
    // The group sizes must add up to the whole table, otherwise some page would have no place in
    // the sidebar.
    rows += g.count;
  }
  EXPECT_EQ(labels,
            (std::vector<std::string_view>{"BUSINESS", "BOOTH SETUP", "MODES", "EFFECTS", "DEVICES", "OPERATIONS"}));
  EXPECT_EQ(rows, kPages);
  // Gives one flag per group, in table order, for the page being shown.
  auto open_for = [&](std::string_view page) {
    std::vector<bool> v;
    for (const auto& g : groups) v.push_back(ui::group_open_by_default(g, page));
    return v;
  };
  // The first two groups are open whatever the page is. Another group opens only when it holds the
  // current page, as the sixth does for "printQueue".
  EXPECT_EQ(open_for("booth"), (std::vector<bool>{true, true, false, false, false, false}));
  EXPECT_EQ(open_for("printQueue"), (std::vector<bool>{true, true, false, false, false, true}));
  // A group name without a header of its own is returned unchanged.
  EXPECT_EQ(ui::group_header_label("Other"), "Other");
}

// In the probe log `enabled` has a different meaning for each kind of item: for a nav item it
// means selected, for a header it means open.
TEST(Sidebar, HighlightsTheCurrentPageAndOpensItsGroup) {
  Harness h;
  Workspace w;
  w.page = "printQueue";
  h.frame(w.drawer());
  EXPECT_TRUE(ui_test::find(Kind::NavItem, "Print Queue")->enabled);  // selected
  EXPECT_FALSE(ui_test::find(Kind::NavItem, "Packages")->enabled);
  EXPECT_TRUE(ui_test::find(Kind::Header, "OPERATIONS")->enabled);  // open
  EXPECT_FALSE(ui_test::find(Kind::Header, "MODES")->enabled);
  // Rows of a closed group are not drawn at all, so their absence from the log shows that the
  // group is closed.
  EXPECT_FALSE(ui_test::drawn(Kind::NavItem, "Kiosk"));  // DEVICES stays closed

  // "booth" has no row in the table, so OPERATIONS closes again and no row may stay highlighted.
  w.page = "booth";
  h.frame(w.drawer());
  EXPECT_FALSE(ui_test::find(Kind::Header, "OPERATIONS")->enabled);
  for (const auto& item : probe_log::items())
    if (item.kind == Kind::NavItem) {
      EXPECT_FALSE(item.enabled) << item.text;
    }
}

// The sidebar runs before the page area within a frame, so a click has to change what the rest of
// that same frame draws, besides raising the requests the caller takes afterwards.
TEST(Sidebar, ClickSwitchesPageInTheSameFrame) {
  Harness h;
  Workspace w;
  w.status = "Active Event updated";
  // With the kiosk off, the click is purely a page switch, and the command list is expected to
  // stay empty.
  w.area.kiosk.settings.enabled = false;
  h.click(Kind::NavItem, "Timing", w.drawer());
  EXPECT_EQ(w.page, "timing");
  EXPECT_EQ(w.status, "");
  EXPECT_TRUE(w.out.release_history_preview);
  EXPECT_EQ(w.out.page_picked, "timing");
  EXPECT_TRUE(w.out.commands.empty());
  // The page area drew the new page's heading in the frame of the click.
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Countdowns, capture pacing and idle timeout for this machine"));

  // A fresh status text shows whether a click on the row already selected still clears it.
  w.status = "x";
  h.click(Kind::NavItem, "Timing", w.drawer());  // the current page's row: handled the same way
  EXPECT_EQ(w.status, "");

  // These frames have no expectations of their own. They draw Templates and then Events, with the
  // page id set directly and not through the sidebar.
  h.click(Kind::NavItem, "Templates", w.drawer());
  h.frame(w.drawer());
  w.page = "events";
  h.frame(w.drawer());
  probe_log::clear();
}

// Picking a page in the sidebar is operator work, so where no PIN is required the switch also
// takes the window out of its kiosk state: the flag falls and three commands give back the frame,
// the decorations and the cursor.
TEST(Sidebar, KioskModeWithoutPinLeavesTheKioskWindow) {
  Harness h;
  Workspace w;
  w.area.kiosk.window_flag = true;  // kiosk enabled by default, no PIN required
  h.click(Kind::NavItem, "Events", w.drawer());
  EXPECT_FALSE(w.area.kiosk.window_flag);
  EXPECT_EQ(w.out.commands, (std::vector<app::WindowCommand>{
                                {K::Fullscreen, false}, {K::Decorations, true}, {K::CursorVisible, true}}));
  // In preview mode a click raises no window command. The flag is already down from the first
  // click at this point.
  w.view.preview_mode = true;
  h.click(Kind::NavItem, "Events", w.drawer());
  EXPECT_TRUE(w.out.commands.empty());
}

// The job handed off belongs to the booth session, but the request depends on the page being left:
// the same session asks for it from the booth and not from History.
TEST(Sidebar, LeavingAHoroscopeResultAsksForItsUpload) {
  Harness h;
  Workspace w;
  w.page = "booth";
  w.view.booth = app::BoothSessionView{"ev1", std::string("job-7")};
  h.click(Kind::NavItem, "Events", w.drawer());
  EXPECT_EQ(w.out.hand_off_job, "job-7");
  EXPECT_EQ(w.page, "events");
  // Print Queue shares the OPERATIONS group with History, so starting from History makes its row
  // visible and clickable.
  w.page = "history";  // OPERATIONS open
  h.click(Kind::NavItem, "Print Queue", w.drawer());
  EXPECT_EQ(w.page, "printQueue");
  EXPECT_FALSE(w.out.hand_off_job);  // not on the booth any more
  EXPECT_TRUE(w.out.release_history_preview);
  // Switching to History keeps its preview image (the row is clicked through the switch itself, the
  // list being taller than the panel).
  app::WorkspaceRequests out;
  // Called directly, the switch only fills `out`; nothing takes it, so the fixture's own page does
  // not move.
  ui::switch_to_page(*ui::settings_page_row("history"), w.area, w.view, out);
  EXPECT_EQ(out.go_to_page, "history");
  // History is the page that shows the preview image, so it is the one target that must not ask
  // for its release.
  EXPECT_FALSE(out.release_history_preview);
  EXPECT_EQ(out.page_picked, "history");
}

// The states are tried in a fixed order: a required update hides everything else, then a missing
// sign-in does, and only after that does the page id decide what is drawn.
TEST(WorkspaceFrame, PanelsFollowUpdateNoticeSessionAndPage) {
  Harness h;
  Workspace w;
  // The session is still signed in here, so the missing sidebar and Close button are due to the
  // update notice alone.
  w.view.update_required = std::make_pair(std::string("0.10.8"), std::string("0.11.0"));
  h.frame(w.drawer());
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "UPDATE REQUIRED"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Version 0.10.8 \u2192 0.11.0"));
  EXPECT_FALSE(ui_test::drawn(Kind::NavItem, "Events"));
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Close"));

  w.view.update_required.reset();
  w.view.signed_in = false;
  h.frame(w.drawer());
  EXPECT_TRUE(ui_test::drawn(Kind::Button, "Sign in with Google"));
  EXPECT_FALSE(ui_test::drawn(Kind::NavItem, "Events"));
  // The sign-in panel does not touch the page id, so the operator comes back to the same page
  // after signing in.
  EXPECT_EQ(w.page, "events");

  w.view.signed_in = true;
  w.page = "booth";
  h.frame(w.drawer());
  EXPECT_TRUE(ui_test::drawn(Kind::NavItem, "Events"));
  // The booth keeps the sidebar but has no top bar, so none of that bar's buttons may appear.
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Close"));
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Reset All Settings"));

  // Ids are case-sensitive, so "Kiosk" is unknown. The workspace draws a notice and leaves the id
  // as it is, without moving to another page.
  w.page = "Kiosk";
  h.frame(w.drawer());
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Unknown Settings screen"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "This screen is unavailable"));
  EXPECT_EQ(w.page, "Kiosk");

  // Preview mode greys Reset and Refresh but leaves Sign out undrawn, hence the two different
  // checks.
  w.view.preview_mode = true;
  w.page = "camera";
  h.frame(w.drawer());
  EXPECT_FALSE(ui_test::find(Kind::Button, "Reset All Settings")->enabled);
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Sign out"));
  EXPECT_FALSE(ui_test::find(Kind::Button, "Refresh")->enabled);
}

TEST(SignIn, ButtonsFollowTheFieldsAndTheJobSlot) {
  Harness h;
  Workspace w;
  w.view.signed_in = false;
  // Blanks alone count as an empty address, so the email button stays off although a password is
  // present. Google sign-in does not depend on the fields.
  w.email = "   ";
  w.password = "secret";
  h.frame(w.drawer());
  EXPECT_FALSE(ui_test::find(Kind::Button, "Sign in")->enabled);
  EXPECT_TRUE(ui_test::find(Kind::Button, "Sign in with Google")->enabled);

  w.email = "  op@example.com ";
  h.click(Kind::Button, "Sign in", w.drawer());
  ASSERT_TRUE(w.out.email_sign_in);
  // Trimming applies to the request only: the field keeps its blanks, as checked below.
  EXPECT_EQ(w.out.email_sign_in->email, "op@example.com");
  EXPECT_EQ(w.out.email_sign_in->password, "secret");
  // The password leaves the field as soon as the request has taken it over, so it does not remain
  // in the form while the sign-in runs.
  EXPECT_EQ(w.password, "");
  EXPECT_EQ(w.email, "  op@example.com ");
  EXPECT_EQ(w.status, "Signing in\u2026");

  w.view.sign_in_busy = true;
  // The click emptied the password. Filling it again makes the busy flag the only reason for the
  // disabled button.
  w.password = "again";
  h.frame(w.drawer());
  EXPECT_FALSE(ui_test::find(Kind::Button, "Sign in")->enabled);
  EXPECT_FALSE(ui_test::find(Kind::Button, "Sign in with Google")->enabled);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Signing in\u2026"));
}

TEST(TopBar, StatusItemsAndStatusLineTone) {
  Harness h;
  Workspace w;
  // The top bar is not drawn on the booth, so these tests work from an ordinary settings page.
  w.page = "camera";
  h.frame(w.drawer());
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "Online"));
  // Without an account summary the quota is unknown and shown as a dash, which is not the same as
  // a quota of zero.
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "Quota \u2014"));
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "\u2014"));  // empty content version
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "0.10.8"));
  EXPECT_FALSE(ui_test::drawn(Kind::Pill, "Unlimited"));

  // The remaining storage of -3.5 is shown as 0.00 GB: a negative amount is raised to zero before
  // it is formatted.
  w.view.account_summary = app::AccountSummary{12, true, 40, -3.5, false};
  h.frame(w.drawer());
  EXPECT_FALSE(ui_test::drawn(Kind::Pill, "Quota \u2014"));
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "40"));
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "0.00 GB left"));

  // The tone is read from the text itself. "Stat" is only the beginning of the word that marks a
  // warning, and a text that short must be handled too.
  EXPECT_TRUE(app::top_bar_status_is_warning("Status: Backend request failed"));
  EXPECT_FALSE(app::top_bar_status_is_warning("Machine settings reset to defaults"));
  EXPECT_FALSE(app::top_bar_status_is_warning("Stat"));

  // Nothing of the row is cut off at the smallest window size.
  for (const auto& item : probe_log::items())
    if (item.kind == Kind::Button || item.kind == Kind::Pill) {
      // The log still holds the frame with the account summary, since the tone checks draw
      // nothing; `max.x` is an item's right edge.
      EXPECT_LE(item.max.x, 1024) << item.text;
    }
}

TEST(TopBar, ButtonsRaiseTheirRequests) {
  Harness h;
  Workspace w;
  w.page = "camera";
  h.click(Kind::Button, "Refresh", w.drawer());
  EXPECT_TRUE(w.out.refresh);
  h.click(Kind::Button, "Close", w.drawer());
  // Only Close is listed: the Refresh request was dropped when the next frame began.
  EXPECT_EQ(w.out.commands, (std::vector<app::WindowCommand>{{K::Close, true}}));

  w.view.events_busy = true;
  h.frame(w.drawer());
  EXPECT_FALSE(ui_test::find(Kind::Button, "Sign out")->enabled);
  // Clearing the busy flag leaves the PIN as the only thing that can disable Sign out in the
  // frames that follow.
  w.view.events_busy = false;
  w.area.kiosk.settings.enabled = false;  // kiosk turned off while the window is still in its kiosk state
  w.area.kiosk.settings.requirePinToExit = true;
  w.area.kiosk.window_flag = true;
  h.frame(w.drawer());
  EXPECT_TRUE(ui_test::find(Kind::Button, "Sign out")->enabled);  // ticked, but no PIN stored: not in force
  // The lock on Sign out needs the PIN to be required and a salt and hash to be stored. The
  // previous frame had the same ticked setting and the same window state, yet the button was
  // enabled; it does not matter that the kiosk setting itself is off.
  w.area.kiosk.settings.pinSalt = "AAAAAAAAAAAAAAAAAAAAAA==";
  w.area.kiosk.settings.pinHash = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  h.frame(w.drawer());
  EXPECT_FALSE(ui_test::find(Kind::Button, "Sign out")->enabled);
}

TEST(TopBar, SignOutResetsTheWorkspacePartAndAsksForTheRest) {
  Harness h;
  Workspace w;
  w.page = "camera";
  // The top bar text and both kiosk flags are given values first, so that the reset of each can be
  // seen.
  w.top_bar = "Status: Backend request failed";
  w.area.kiosk.window_flag = true;
  w.area.kiosk.exit_flag = true;
  h.click(Kind::Button, "Sign out", w.drawer());
  EXPECT_TRUE(w.out.sign_out);
  EXPECT_TRUE(w.out.repaint);
  EXPECT_EQ(w.top_bar, "");
  EXPECT_FALSE(w.area.kiosk.window_flag);
  EXPECT_FALSE(w.area.kiosk.exit_flag);
  EXPECT_EQ(w.out.commands, (std::vector<app::WindowCommand>{
                                {K::Fullscreen, false}, {K::Decorations, true}, {K::CursorVisible, true}}));
  // Signing out does not change the page. The sign-in panel covers it for as long as the session
  // is signed out.
  EXPECT_EQ(w.page, "camera");
}

// Preview goes straight to the booth, with no connection, session or active Event. Otherwise a
// session for the active Event is enough, even offline. Without one the launch needs a connection,
// no template work in progress and an active Event found in the cached list; only then does it ask
// for the Event to be prepared.
TEST(LaunchBooth, EachWayIn) {
  Harness h;
  struct Case {
    const char* name;
    bool preview, online, busy;
    // Event of the booth session already prepared, if there is one. In the "prepare" case it is
    // "old" while "ev1" is active, so that session cannot be used.
    std::optional<std::string> session_event;
    std::string active;
    const char* page;
    const char* status;
    bool prepares;
  } cases[] = {
      {"preview", true, false, false, std::nullopt, "", "booth", "", false},
      {"session ready offline", false, false, false, "ev1", "ev1", "booth", "", false},
      {"offline", false, false, false, std::nullopt, "ev1", "events",
       "Connect to the internet to prepare this Event for the Booth", false},
      {"busy", false, true, true, std::nullopt, "ev1", "camera", "Preparing Templates\u2026", false},
      {"prepare", false, true, false, "old", "ev1", "camera", "", true},
      {"no active Event", false, true, false, std::nullopt, "", "events",
       "Choose an active Event in Events before launching the Booth", false},
      {"missing from cache", false, true, false, std::nullopt, "ev9", "events",
       "Choose an active Event in Events before launching the Booth", false},
  };
  for (const auto& c : cases) {
    Workspace w;
    w.page = "camera";
    // The cache knows only "ev1", which is what makes "ev9" an active Event that cannot be found.
    w.events = {nlohmann::json{{"id", "ev1"}, {"name", "Wedding"}}};
    w.view.preview_mode = c.preview;
    w.view.online = c.online;
    w.view.cloud_templates_busy = c.busy;
    if (c.session_event) w.view.booth = app::BoothSessionView{*c.session_event};
    w.view.active_event_id = c.active;
    // Both flags start set, so a launch that reaches the booth has to clear them: the operator's
    // unlock must not carry over to guests, and the mode chooser starts closed.
    w.area.kiosk.operator_unlocked = true;
    w.area.mode_chooser_shown = true;
    app::launch_booth(w.area, w.view, w.out);
    // No frame is drawn here, so the requests have to be taken by hand before the page and status
    // can be checked.
    w.take();
    EXPECT_EQ(w.page, c.page) << c.name;
    EXPECT_EQ(w.status, c.status) << c.name;
    EXPECT_EQ(w.out.prepare_event.has_value(), c.prepares) << c.name;
    EXPECT_TRUE(w.out.repaint) << c.name;
    // `page` is a plain character pointer; the conversion makes this a comparison of text and not
    // of addresses.
    if (std::string(c.page) == "booth") {
      EXPECT_FALSE(w.area.kiosk.operator_unlocked) << c.name;
      EXPECT_FALSE(w.area.mode_chooser_shown) << c.name;
      // Kiosk on by default: the window enters its kiosk state, except in preview mode.
      EXPECT_EQ(w.out.commands.size(), c.preview ? 0u : 3u) << c.name;
    }
  }
  (void)h;
}

// ---- the reset of all machine settings ----

std::vector<std::string> names(const std::vector<app::MachineDocument>& docs, const std::filesystem::path& root) {
  std::vector<std::string> out;
  // Paths are made relative to the data folder and written with forward slashes, so the expected
  // lists hold on each platform.
  for (const auto& d : docs) out.push_back(std::filesystem::relative(d.path, root).generic_string());
  return out;
}

// The list grows in steps: 20 documents without an account, 5 more with one, and 1 more when an
// active Event is known as well, which makes 26.
TEST(MachineReset, DocumentListFollowsAccountAndActiveEvent) {
  test_support::TempDataDir data;
  // An active Event without an account adds nothing, because its path also contains the account
  // id.
  auto none = names(app::machine_settings_documents(std::nullopt, "ev1"), data.data_dir());
  ASSERT_EQ(none.size(), 20u);  // rows 1 to 18, 24 and 25
  EXPECT_EQ(none.front(), "timing.conf");
  EXPECT_EQ(none[17], "kiosk.json");
  EXPECT_EQ(none[18], "studio/settings.json");
  EXPECT_EQ(none[19], "insta360");

  auto account = names(app::machine_settings_documents(std::string("acct"), ""), data.data_dir());
  EXPECT_EQ(account.size(), 25u);  // row 26 needs an active Event
  // The five account rows sit at positions 18 to 22, between the kiosk document and the two that
  // closed the shorter list.
  EXPECT_EQ(std::vector<std::string>(account.begin() + 18, account.begin() + 23),
            (std::vector<std::string>{"kiosk/acct.json", "acct/effects/settings.json", "ai/acct/settings.json",
                                      "acct/horoscope-settings.json", "selection-cache/acct/horoscope-settings.json"}));
  auto all = names(app::machine_settings_documents(std::string("acct"), "ev1"), data.data_dir());
  ASSERT_EQ(all.size(), 26u);
  EXPECT_EQ(all.back(), "video-ai/acct/ev1/settings.json");

  // Ids that are not safe path components build no rows.
  EXPECT_EQ(app::machine_settings_documents(std::string("../x"), "ev1").size(), 20u);
  // The two ids are checked separately. A bad account id loses its five rows and the Event's, 26
  // down to 20, while a bad Event id loses only its own, 26 down to 25.
  EXPECT_EQ(app::machine_settings_documents(std::string("acct"), "../ev").size(), 25u);
}

// Settings can live in the store or as plain files, and the reset has to clear both. The test
// plants some of each, next to neighbours that must survive.
TEST(MachineReset, RemovesExactlyTheListedDocumentsAndPutsKioskDefaultsBack) {
  test_support::TempDataDir data;
  const auto d = data.data_dir();
  // The "insta360" row names a folder, so one row covers whatever lies beneath it, both on disk
  // and in the store.
  std::filesystem::create_directories(d / "insta360");
  std::ofstream(d / "timing.conf") << "countdownTimerSec=5\n";  // a document kept as a file
  std::ofstream(d / "insta360" / "cam1.json") << "{}";
  const std::vector<std::filesystem::path> listed = {d / "kiosk.json",
                                                     d / "kiosk" / "acct.json",
                                                     d / "acct" / "effects" / "settings.json",
                                                     d / "video-ai" / "acct" / "ev1" / "settings.json",
                                                     d / "insta360" / "cam1.json",
                                                     d / "sound.conf"};
  // Close neighbours of listed paths: "insta360-extra.json" only begins like the folder's name,
  // and "ev2" is not the active Event. Matching by a bare text prefix would wrongly delete the
  // first.
  const std::vector<std::filesystem::path> kept = {d / "print-queue" / "acct.json", d / "templates" / "x.json",
                                                   d / "video-ai" / "acct" / "ev2" / "settings.json",
                                                   d / "insta360-extra.json", d / "acct" / "events.json"};
  for (const auto& p : listed) ASSERT_TRUE(store::put_setting(p, "{}"));
  for (const auto& p : kept) ASSERT_TRUE(store::put_setting(p, "{}"));

  Harness h;
  Workspace w;
  w.page = "camera";
  w.view.account_id = "acct";
  w.view.active_event_id = "ev1";
  w.status = "something";
  // Each kiosk value set here differs from its default, so the comparison with a default-made
  // KioskSettings means something afterwards.
  w.area.kiosk.settings.requirePinToExit = true;
  w.area.kiosk.settings.pinSalt = "AAAAAAAAAAAAAAAAAAAAAA==";
  w.area.kiosk.settings.pinHash = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  w.area.kiosk.operator_unlocked = true;
  w.area.kiosk.new_pin = "1234";
  w.area.reset_dialog = true;
  h.frame(w.drawer());
  h.frame(w.drawer());
  // The button only raises a request. The removal itself runs in `take`, through the workspace's
  // own requests, before this call returns.
  h.click(Kind::Button, "Reset settings", w.drawer());

  for (const auto& p : listed) EXPECT_FALSE(store::setting_exists(p)) << p;
  for (const auto& p : kept) EXPECT_TRUE(store::setting_exists(p)) << p;
  // `setting_exists` asks the store, so the planted file and folder are checked on disk as well.
  EXPECT_FALSE(std::filesystem::exists(d / "timing.conf"));
  EXPECT_FALSE(std::filesystem::exists(d / "insta360"));
  EXPECT_EQ(w.top_bar, "Machine settings reset to defaults");
  EXPECT_EQ(w.area.kiosk.settings, settings_ui::KioskSettings{});
  EXPECT_FALSE(w.area.kiosk.operator_unlocked);
  EXPECT_EQ(w.area.kiosk.new_pin, "");
  EXPECT_FALSE(w.area.reset_dialog);
  EXPECT_EQ(w.status, "");
  // The workspace resets its own kiosk state here; settings held elsewhere in memory are left to
  // the caller through this request.
  EXPECT_TRUE(w.out.reset_settings_in_memory);
  EXPECT_EQ(w.out.commands, (std::vector<app::WindowCommand>{
                                {K::Fullscreen, false}, {K::Decorations, true}, {K::CursorVisible, true}}));

  // With nothing left to remove the reset still succeeds.
  w.out = {};
  // Raises the request directly, without dialog or frame, to run the removal a second time on data
  // that is already gone.
  w.out.reset_machine = true;
  w.take();
  EXPECT_EQ(w.top_bar, "Machine settings reset to defaults");
}

// Preview mode does not disable the dialog's button. The refusal comes when the request is carried
// out, and the dialog closes with the reason in the top bar.
TEST(MachineReset, PreviewRefusesAndEscapeCancels) {
  test_support::TempDataDir data;
  ASSERT_TRUE(store::put_setting(data.data_dir() / "timing.conf", "x"));
  Harness h;
  Workspace w;
  w.page = "camera";
  w.view.preview_mode = true;
  w.area.reset_dialog = true;
  h.frame(w.drawer());
  h.click(Kind::Button, "Reset settings", w.drawer());
  EXPECT_EQ(w.top_bar, "Could not reset settings: Preview mode cannot change machine settings");
  EXPECT_TRUE(store::setting_exists(data.data_dir() / "timing.conf"));
  EXPECT_FALSE(w.area.reset_dialog);

  // Preview is switched off, so a reset would now go through, and the top bar is emptied so that
  // any message from one would be seen.
  w.view.preview_mode = false;
  w.top_bar.clear();
  w.area.reset_dialog = true;
  h.frame(w.drawer());
  h.frame(w.drawer());
  h.key(ImGuiKey_Escape, w.drawer());
  EXPECT_FALSE(w.area.reset_dialog);
  EXPECT_TRUE(store::setting_exists(data.data_dir() / "timing.conf"));
  EXPECT_EQ(w.top_bar, "");
}

}  // namespace
