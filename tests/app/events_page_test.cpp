// The Events page in a headless GUI: what the operator's clicks return and change.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <imgui.h>

#include "app/app.h"
#include "app/jobs_events.h"
#include "app/jobs_uploads.h"
#include "cloud/event_settings.h"
#include "cloud/events.h"
#include "headless.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "ui_harness.h"
#include "uploads/local_share.h"
#include "views/events_page.h"
#include "views/modes/animated/animated_event_options.h"
#include "views/settings_options.h"

namespace {

using Json = nlohmann::json;
namespace ev = views::events;
using event_settings::AutoPrint;

using ui_test::in_window;

// Finds the middle of a button as it was last drawn, so at least one frame must have run. An
// unknown label records a failure and gives a point outside the window, where a click hits nothing
// and the test can go on.
ImVec2 centre(const std::string& label) {
  auto& rects = probe_log::drawn_buttons();
  auto it = rects.find(label);
  EXPECT_NE(it, rects.end()) << label;
  if (it == rects.end()) return {-100, -100};
  return {(it->second.x0 + it->second.x1) / 2, (it->second.y0 + it->second.y1) / 2};
}

// at() throws for a label that was never drawn, so a misspelt or missing button fails the test and
// is not mistaken for a disabled one.
bool enabled(const std::string& label) { return probe_log::drawn_buttons().at(label).enabled; }

// The page's own state, outside App.
struct PageState {
  std::vector<Json> events;
  std::string selected, name, active, status;
  std::map<std::string, app::EventEdit> unsaved;
  std::optional<event_settings::EventSettings> edited;
  std::vector<Json> templates;
  std::string remove_confirm;
  std::optional<app::TemplatePicker> picker;
  bool online = true, busy = false, gallery_ready = false, wifi_sharing = false;
  // The latest action the page returned. It stays until it is replaced, so a test that expects no
  // action has to reset it first.
  std::optional<ev::EventsAction> last;

  ev::EventsPageView view() {
    ev::EventsPageView v{events, active, online, busy, status, unsaved, templates};
    v.new_event_name = cloud::next_default_event_name(events);  // as app::events_page_view names it
    v.public_gallery_ready = gallery_ready;
    v.wifi_sharing = wifi_sharing;
    // With nothing selected, or a selection that is not listed, selected_settings stays empty.
    for (const auto& e : events)  // as app::events_page_view reads the selected Event's settings
      if (e.value("id", "") == selected) v.selected_settings = event_settings::parse_event_settings(e);
    return v;
  }
  // The form refers to the fields of this struct, so what the page changes through it lands here:
  // a click on the remove button, for example, leaves "a" in remove_confirm.
  ev::EventsPageForm form() { return {selected, name, edited, remove_confirm, picker}; }
  void draw() {
    in_window([&] {
      // The working copy is read again only when it belongs to another Event. Reading it on each
      // frame would wipe out edits between two clicks.
      if (!edited || edited->id != selected) {
        edited.reset();
        for (const auto& e : events)
          if (e.value("id", "") == selected) {
            edited = event_settings::parse_event_settings(e);
            // The id is what the check above compares, so it must equal the selection, or the copy
            // would be read anew on the next frame.
            if (edited) edited->id = selected;
          }
      }
      auto f = form();
      // Most frames return no action; last is written only when there is one, so the extra frames
      // around a click do not erase it.
      if (auto a = ev::draw_events_page(view(), f)) last = std::move(a);
    });
  }
};

class EventsPage : public ::testing::Test {
 protected:
  headless::Gui gui{ImVec2(1440, 1600)};  // the whole editor panel on screen
  PageState s;
  std::function<void()> draw = [this] { s.draw(); };
  // Two frames come first so that the button positions match the state the test has just set; the
  // click then runs on the same page.
  void click(const std::string& label) {
    gui.frames(2, draw);
    gui.click(centre(label), draw);
  }
};

TEST_F(EventsPage, EmptyListHeaderAndNewEventName) {
  gui.frames(2, draw);
  EXPECT_FALSE(enabled("Launch booth"));
  EXPECT_FALSE(enabled("Save"));
  EXPECT_TRUE(enabled("New Event"));
  // Both "New Event" and "New Event Copy" are taken, so the next default name is "New Event Copy
  // 2".
  s.events = {Json{{"id", "a"}, {"name", "New Event"}}, Json{{"id", "b"}, {"name", "New Event Copy"}}};
  click("New Event");
  ASSERT_TRUE(s.last);
  EXPECT_EQ(std::get<ev::CreateEvent>(*s.last).name, "New Event Copy 2");
  // Busy (preview mode or a job running): the Event-changing buttons are disabled.
  s.busy = true;
  // Without the reset, the CreateEvent from the first click would still be there and hide whether
  // the disabled button did anything.
  s.last.reset();
  click("New Event");
  EXPECT_FALSE(s.last);
  EXPECT_FALSE(enabled("Refresh"));
}

TEST_F(EventsPage, RowClickActivatesAndSaveCarriesTheEdits) {
  s.events = {Json{{"id", "a"}, {"name", "Alpha"}}, Json{{"id", "b"}, {"name", "Beta"}}};
  click("row:b");
  ASSERT_TRUE(s.last);
  EXPECT_EQ(std::get<ev::ActivateEvent>(*s.last).event_id, "b");
  // The test sets the selection and name itself, as the app would after applying an activation;
  // PageState applies no actions.
  s.selected = "a";
  s.name = "Alpha 2";
  s.last.reset();
  // Drawing is what fills s.edited for the new selection, so these frames must run before it is
  // dereferenced below.
  gui.frames(2, draw);
  EXPECT_TRUE(ev::page_dirty(s.view(), s.form()));
  s.edited->resultPrintEnabled = true;
  click("Save");
  ASSERT_TRUE(s.last);
  // std::get throws if the click returned another kind of action, so the kind is checked along
  // with its contents.
  auto& save = std::get<ev::SaveEvent>(*s.last);
  EXPECT_EQ(save.name, "Alpha 2");
  EXPECT_EQ(save.settings.id, "a");
  EXPECT_TRUE(save.settings.resultPrintEnabled);
}

TEST_F(EventsPage, RemovalNeedsConfirmationAndIsOfflineDisabled) {
  s.events = {Json{{"id", "a"}, {"name", "Alpha"}}};
  s.selected = "a";
  s.name = "Alpha";
  // The first click only notes the Event's id and returns no action; the button then reads
  // "Confirm Remove Event".
  click("Remove Event from Desktops");
  EXPECT_EQ(s.remove_confirm, "a");
  EXPECT_FALSE(s.last);
  click("Confirm Remove Event");
  ASSERT_TRUE(s.last);
  EXPECT_EQ(std::get<ev::RemoveEvent>(*s.last).event_id, "a");
  // The confirmation is used up, so a later removal has to be confirmed again.
  EXPECT_EQ(s.remove_confirm, "");
  s.online = false;
  gui.frames(2, draw);
  EXPECT_FALSE(enabled("Remove Event from Desktops"));
  EXPECT_FALSE(enabled("Open Public Gallery"));
  // Sharing on the local network does not need the back end, so it stays available offline.
  EXPECT_TRUE(enabled("Share on this Wi-Fi"));
}

TEST_F(EventsPage, TemplatePickerChooseAndCancel) {
  s.events = {Json{{"id", "a"}, {"name", "Alpha"}}};
  s.selected = "a";
  s.name = "Alpha";
  // Covers both reasons to look at an entry: t2 is marked deleted, while t3 has a mergedIntoId of
  // null, which means not merged, so it is offered.
  s.templates = {Json{{"id", "t1"}, {"name", "One"}}, Json{{"id", "t2"}, {"name", "Two"}, {"deleted", true}},
                 Json{{"id", "t3"}, {"name", "Three"}, {"mergedIntoId", nullptr}}};
  click("photo-templates");
  ASSERT_TRUE(s.picker);
  EXPECT_EQ(s.picker->kind, "photo");
  // The picker opens with the click above, so it needs frames of its own before its tiles have
  // positions.
  gui.frames(2, draw);
  EXPECT_FALSE(enabled("Choose"));
  EXPECT_EQ(probe_log::drawn_buttons().count("tile:t2"), 0u);  // deleted: not offered
  gui.click(centre("tile:t3"), draw);
  gui.click(centre("tile:t1"), draw);
  // The ids keep the order of the clicks and not the order of the tiles: t3 first, then t1.
  EXPECT_EQ(s.picker->copy.photoTemplateIds, (std::vector<std::string>{"t3", "t1"}));
  EXPECT_TRUE(s.edited->photoTemplateIds.empty());  // only the copy changed
  gui.click(centre("Choose"), draw);
  EXPECT_FALSE(s.picker);
  EXPECT_EQ(s.edited->photoTemplateIds, (std::vector<std::string>{"t3", "t1"}));
  EXPECT_TRUE(ev::page_dirty(s.view(), s.form()));
  // Cancel discards the copy.
  click("photo-templates");
  gui.frames(2, draw);
  // t1 is already chosen, so this click takes it out of the copy; after Cancel the Event must
  // still have both.
  gui.click(centre("tile:t1"), draw);
  gui.click(centre("Cancel"), draw);
  EXPECT_FALSE(s.picker);
  EXPECT_EQ(s.edited->photoTemplateIds, (std::vector<std::string>{"t3", "t1"}));
}

// The Animated picker edits the Animated Templates and output options only, and Choose takes them all.
TEST_F(EventsPage, AnimatedPickerTakesItsTemplatesAndOutput) {
  // The photo Template p1 is there to be left alone: the Animated picker must not change it at any
  // step.
  s.events = {Json{{"id", "a"}, {"name", "Alpha"}, {"boothSettings", {{"photoTemplateIds", {"p1"}}}}}};
  s.selected = "a";
  s.name = "Alpha";
  s.templates = {Json{{"id", "t1"}, {"name", "One"}}, Json{{"id", "t2"}, {"name", "Two"}}};
  click("animated-templates");
  ASSERT_TRUE(s.picker);
  EXPECT_EQ(s.picker->kind, "animated");
  gui.frames(2, draw);
  EXPECT_FALSE(enabled("Clear"));  // neither the copy nor the Event has Animated Templates
  gui.click(centre("tile:t2"), draw);
  EXPECT_EQ(s.picker->copy.animatedTemplateIds, (std::vector<std::string>{"t2"}));
  EXPECT_EQ(s.picker->copy.photoTemplateIds, (std::vector<std::string>{"p1"}));
  // Changed directly on the picker's copy, in place of the option controls, to check what Choose
  // carries over.
  s.picker->copy.animatedOutputFormat = "live";
  s.picker->copy.animatedLiveSeconds = 2.5;
  s.picker->copy.photoTemplateIds.clear();  // not the Animated picker's to take
  gui.click(centre("Choose"), draw);
  EXPECT_FALSE(s.picker);
  EXPECT_EQ(s.edited->animatedTemplateIds, (std::vector<std::string>{"t2"}));
  EXPECT_EQ(s.edited->animatedOutputFormat, "live");
  EXPECT_EQ(s.edited->animatedLiveSeconds, 2.5);
  // The copy's photo list was emptied above, yet p1 is still here: Choose takes over only the
  // fields that belong to the picker's kind.
  EXPECT_EQ(s.edited->photoTemplateIds, (std::vector<std::string>{"p1"}));
  // Reopened, Clear is offered for the Event's Animated Templates and empties them.
  click("animated-templates");
  gui.frames(2, draw);
  EXPECT_TRUE(enabled("Clear"));
  // Clear works on the Event's settings at once; no Choose is needed after it.
  gui.click(centre("Clear"), draw);
  EXPECT_TRUE(s.edited->animatedTemplateIds.empty());
  EXPECT_EQ(s.edited->photoTemplateIds, (std::vector<std::string>{"p1"}));
}

TEST_F(EventsPage, SelectionChangeKeepsUnsavedEditsPerEvent) {
  test_support::TempDataDir data;
  app::App app;
  app_builder::given(app).preview(true);  // activation in memory only
  app_builder::given(app).account_id("u").events(
      {Json{{"id", "a"}, {"name", "Alpha"}}, Json{{"id", "b"}, {"name", "Beta"}}});
  // Unlike PageState, this runs the app's own page step, which draws the page and applies the
  // returned action as well, so clicks really change the selection.
  auto frame_of_page = [&] {
    in_window([&] {
      app::Frame f;
      app::run_events_page(app, f);
    });
  };
  gui.frames(2, frame_of_page);
  gui.click(centre("row:a"), frame_of_page);
  EXPECT_EQ(app.account.selected_event_id, "a");
  EXPECT_EQ(app.shell.status, "Preview only \u2014 active Event not saved");
  app::events_page_form(app).edited_event_name = "Alpha edited";  // as the page edits it
  gui.frames(2, frame_of_page);
  // Leaving a, whose name differs from the stored one, puts its edits aside under its id and loads
  // b's stored name into the form.
  gui.click(centre("row:b"), frame_of_page);
  EXPECT_EQ(app.account.selected_event_id, "b");
  EXPECT_EQ(app.events.edited_event_name, "Beta");
  // Checked first, because operator[] on the next line would add an empty entry if there were
  // none.
  ASSERT_EQ(app.events.unsaved_event_edits.count("a"), 1u);
  EXPECT_EQ(app.events.unsaved_event_edits["a"].name, "Alpha edited");
  gui.frames(2, frame_of_page);
  // Coming back to a restores the edits and removes their entry, so they are held in one place at
  // a time.
  gui.click(centre("row:a"), frame_of_page);
  EXPECT_EQ(app.events.edited_event_name, "Alpha edited");
  EXPECT_TRUE(app.events.unsaved_event_edits.empty());  // b was unchanged: no entry
  // A sync that no longer lists an Event drops its saved edits.
  app_builder::given(app).unsaved_event_edit("gone", {"x", {}});
  app::retain_known_event_states(app.events, app.account.events);
  EXPECT_TRUE(app.events.unsaved_event_edits.empty());
}

TEST_F(EventsPage, KitCardsPillsAndNotices) {
  using Kind = ui::probe::Item::Kind;
  // Switched off again at the end of the test, as recording is shared state and not part of the
  // fixture.
  probe_log::set_recording(true);
  // The log is emptied before each draw. Otherwise items from an earlier frame would still be
  // found, and the checks that something is gone could not work.
  auto frame = [&] {
    probe_log::clear();
    s.draw();
  };
  s.events = {Json{{"id", "a"}, {"name", "Alpha"}}};
  s.selected = "a";
  s.name = "Alpha edited";
  s.online = false;
  s.status = "Event list updated";
  s.wifi_sharing = true;
  gui.frames(2, frame);
  EXPECT_TRUE(probe_log::find(Kind::Label,
                              "Offline \u2014 showing cached Events. Actions resume when the Backend is reachable."));
  // Paired with the notice above: while offline, the notice takes the place of the header with its
  // buttons.
  EXPECT_FALSE(probe_log::find(Kind::Button, "New Event"));  // no header while offline
  EXPECT_TRUE(probe_log::find(Kind::Label, "Event list updated"));
  EXPECT_TRUE(probe_log::find(Kind::Text, "Unsaved changes"));
  EXPECT_TRUE(probe_log::find(Kind::Pill, "WI-FI SHARING"));
  EXPECT_FALSE(probe_log::find(Kind::Pill, "PUBLIC GALLERY READY"));
  // The Wi-Fi share can be stopped offline; the back-end buttons cannot be used.
  ASSERT_TRUE(probe_log::find(Kind::Button, "Stop Wi-Fi share"));
  EXPECT_TRUE(probe_log::find(Kind::Button, "Stop Wi-Fi share")->enabled);
  EXPECT_FALSE(probe_log::find(Kind::Button, "Show Public Gallery QR")->enabled);
  click("Stop Wi-Fi share");
  ASSERT_TRUE(s.last);
  EXPECT_TRUE(std::holds_alternative<ev::StopWifiShare>(*s.last));
  // Back to the stored name: the caption goes.
  s.name = "Alpha";
  gui.frames(2, frame);
  EXPECT_FALSE(probe_log::find(Kind::Text, "Unsaved changes"));
  probe_log::set_recording(false);
}

TEST_F(EventsPage, ListColumnStaysPinnedWhenThePageScrolls) {
  s.events = {Json{{"id", "a"}, {"name", "Alpha"}}};
  s.selected = "a";
  s.name = "Alpha";
  // Captured by reference, so setting it between the runs scrolls the same window.
  float scroll = 0;
  auto scrolled = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // Only 400 high, far less than the page needs, so there is something to scroll; the fixture's
    // window would show the whole editor.
    ImGui::SetNextWindowSize(ImVec2(1440, 400));
    ImGui::Begin("scrolling-page", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetScrollY(scroll);
    auto f = s.form();
    // This test bypasses PageState::draw, so it fills the working copy itself, once.
    if (!s.edited) s.edited = event_settings::parse_event_settings(s.events[0]), s.edited->id = "a";
    ev::draw_events_page(s.view(), f);
    ImGui::End();
  };
  // ImGui applies a scroll position when the window begins its next frame, so a few frames are
  // needed before positions are final.
  gui.frames(3, scrolled);
  const float unscrolled = probe_log::drawn_buttons().at("row:a").y0;
  const float remove_before = probe_log::drawn_buttons().at("Remove Event from Desktops").y0;
  scroll = 300;
  gui.frames(3, scrolled);
  // The editor panel scrolled with the page…
  EXPECT_FLOAT_EQ(probe_log::drawn_buttons().at("Remove Event from Desktops").y0, remove_before - 300);
  // …while the list column stopped at the visible top + 8.
  const float row = probe_log::drawn_buttons().at("row:a").y0;
  EXPECT_GE(row, 8.f);
  // The row moved up with the page at first and then stopped. Had it scrolled all the way, it
  // would sit at unscrolled - 300.
  EXPECT_LT(row, unscrolled);
}

TEST(EventsPageView, PreviewIsBusyWithoutTemplatesRootAndOffersLocalTemplates) {
  test_support::TempDataDir data;
  app::App app;
  // Online and with no job running, so preview mode is the only thing that can make the page busy
  // later in this test.
  app_builder::given(app).account_id("u").online(true);
  app_builder::given(app)
      .cloud_templates({Json{{"id", "cloud-1"}, {"name", "B cloud"}}})
      .local_templates({Json{{"id", "local-1"}, {"name", "A local"}, {"local", true}}});
  auto v = app::events_page_view(app);
  EXPECT_FALSE(v.busy);
  EXPECT_TRUE(app::template_preview_source(app).root);
  // Local and cloud Templates form one list. "A local" sorts before "B cloud", so the local one
  // comes first although the cloud one was set first.
  ASSERT_EQ(v.cloud_templates.size(), 2u);  // merged and sorted by name
  EXPECT_EQ(v.cloud_templates[0]["id"], "local-1");
  app_builder::given(app).preview(true);
  auto p = app::events_page_view(app);
  EXPECT_TRUE(p.busy);
  // In preview mode the preview source has no root folder.
  EXPECT_FALSE(app::template_preview_source(app).root);
}

TEST(EventsPageRules, AutoPrintListAndSmallRules) {
  auto table = settings_ui::auto_print_option_table();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].value, AutoPrint::Unset);
  EXPECT_EQ(table[0].label, "Default");
  EXPECT_EQ(table[1].value, AutoPrint::Yes);
  EXPECT_EQ(table[1].label, "On");
  EXPECT_EQ(table[2].value, AutoPrint::No);
  EXPECT_EQ(table[2].label, "Off");
  // The last three widths are 203 apart and each adds one column: 191 gives 1, 394 gives 2, 597
  // gives 3. Narrower widths, even 0, still give one column, so the layout never ends up with
  // none.
  struct Width {
    float width;
    int columns;
  } widths[] = {{0, 1}, {150, 1}, {191, 1}, {394, 2}, {597, 3}};
  for (auto w : widths) EXPECT_EQ(ev::picker_columns(w.width), w.columns) << w.width;
  EXPECT_EQ(ev::choose_button_text(0), "Choose Templates");
  EXPECT_EQ(ev::choose_button_text(3), "3 selected \u00b7 Choose");
  EXPECT_EQ(ev::photo_prompt_caption("end"), "Choose after capture");
  // A format without a caption gives an empty text and not an error.
  EXPECT_EQ(ev::animated_format_caption("webm"), "");
  // a is deleted and b was merged into another entry, so both go. A null mergedIntoId and a false
  // deleted count as absent, so c and d stay, in their order.
  auto kept =
      ev::skip_deleted_entries({Json{{"id", "a"}, {"deleted", true}}, Json{{"id", "b"}, {"mergedIntoId", "abc"}},
                                Json{{"id", "c"}, {"mergedIntoId", nullptr}}, Json{{"id", "d"}, {"deleted", false}}});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]["id"], "c");
  EXPECT_EQ(kept[1]["id"], "d");
  // Applying the picker after the selection changed copies nothing.
  app::TemplatePicker picker{{}, "photo"};
  // The picker remembers its Event through the id in its copy. Here it is a while the edited
  // settings belong to b, so the Template must not end up in the wrong Event.
  picker.copy.id = "a";
  picker.copy.photoTemplateIds = {"t"};
  std::optional<event_settings::EventSettings> edited = event_settings::EventSettings{};
  edited->id = "b";
  ev::apply_template_picker(picker, edited);
  EXPECT_TRUE(edited->photoTemplateIds.empty());
}

}  // namespace

// The list column is pinned down to the bottom of the visible page, so what is drawn under the
// page (the status lines, the share cards) must start beside it, where the editor panel starts,
// or the column covers its left part.
TEST_F(EventsPage, LinesAndShareCardsUnderThePageStartBesideTheListColumn) {
  using Kind = ui::probe::Item::Kind;
  test_support::TempDataDir data;
  app::App app;
  app_builder::given(app).preview(true).account_id("u").events({Json{{"id", "a"}, {"name", "Alpha"}}});
  ASSERT_EQ(app::set_active_event(app, "a"), std::nullopt);
  // Bound to the loopback address, so the test needs no real network. The port is known only once
  // the server runs, so the expected line is read from the status below and only its start is
  // fixed.
  auto server = local_share::start_server(data.root() / "share", "u", "a", "Alpha", "127.0.0.1");
  ASSERT_TRUE(server) << server.error().text;
  // The server is moved into the app's uploads state, which keeps it running while the page is
  // drawn and writes the share status line.
  app::hold_local_share(app.uploads, std::move(*server));  // as the share started for the Event is held
  const std::string share_line = app.uploads.local_share_status;
  ASSERT_TRUE(share_line.starts_with("Local share ready · http://127.0.0.1:")) << share_line;
  // Goes to the main status line, which is separate from the share status, so both lines are drawn
  // under the page.
  app::set_status(app, "Event list updated");
  float left = 0, indent = 0, list = 0;
  probe_log::set_recording(true);
  gui.frames(2, [&] {
    probe_log::clear();
    in_window([&] {
      // Measured inside the window callback, where the cursor still stands at the left edge of the
      // page's content. The values of the second, settled frame are the ones that remain.
      left = ImGui::GetCursorScreenPos().x;
      indent = ev::event_editor_indent();
      list = ev::event_list_width();
      app::Frame f;
      app::run_events_page(app, f);
    });
  });
  probe_log::set_recording(false);
  // If the editor did not start to the right of the list, the check below would prove nothing.
  ASSERT_GT(indent, list);
  for (const std::string& text :
       {std::string("Event list updated"), share_line,
        std::string("Guests on this Wi-Fi can open the Event gallery until you stop sharing.")}) {
    // Status lines and card texts are recorded under different kinds, so both are tried.
    const auto* item = probe_log::find(Kind::Label, text);
    if (!item) item = probe_log::find(Kind::Text, text);
    ASSERT_TRUE(item) << text;
    // The half pixel allows for positions being rounded when they are drawn.
    EXPECT_GE(item->min.x, left + indent - 0.5f) << text;
  }
}
