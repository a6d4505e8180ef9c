// The Templates page in a headless GUI: grid columns, preview loading one card at a time, opening.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "app/jobs_templates.h"
#include "app/steps.h"
#include "app/templates_page.h"
#include "headless.h"
#include "imgui.h"
#include "platform/desktop.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "template_store_fixture.h"
#include "templates/composition.h"
#include "templates/template_edit.h"
#include "ui_harness.h"

namespace {

using namespace template_store_fixture;
using ui_test::Kind;

// Runs the Templates page in a headless GUI over a store in a temporary folder, partly by calling
// the page's functions and partly by clicking its buttons. A click changes the page's state at
// once, but work on the store runs as a job whose outcome arrives by polling, so a test waits for
// the job before it checks a status or a stored file. Drawing is part of the logic: a frame starts
// preview loaders and reads the editor session, so tests draw before they look at either. File
// dialogs are answered by a replacement desktop that also keeps each request.
void draw_in_window(app::App& app) {
  // Position and size apply to the next window begun, so both are set before Begin. Fixed values
  // keep the layout the same on each run.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1000, 860));
  ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
  app::draw_templates_page(app);
  ImGui::End();
}

TEST(TemplatesPage, GridColumns) {
  // Columns follow the width, with one as the least, so a page that has no width yet still has a
  // grid.
  EXPECT_EQ(app::template_grid_columns(600), 3);
  EXPECT_EQ(app::template_grid_columns(190), 1);
  EXPECT_EQ(app::template_grid_columns(0), 1);
}

TEST(TemplatesPage, LocalTemplatesGetTheirPreviewsOneLoaderAtATime) {
  StoreFixture store;
  // Stored before the list is read below, since the app is given the list as it stands at that
  // moment.
  store.put(kIdA, doc_named(kIdA, "A"));
  store.put(kIdB, doc_named(kIdB, "B"));
  headless::Gui gui;
  app::App app;
  app_builder::given(app).signed_in("acct", "Studio");
  app_builder::given(app).local_templates(app::local_template_list("acct"));
  ASSERT_EQ(app.templates.local_templates.size(), 2u);

  gui.frame([&] { draw_in_window(app); });
  ASSERT_TRUE(app.templates.previews.loader.has_value());  // the first visible card started its loader
  // Drawing drives the loading: each frame can take in a finished preview and start the next
  // loader. The loop sleeps 2 ms up to 2000 times, about four seconds at least, before the check
  // below fails.
  for (int i = 0; i < 2000 && app.templates.previews.entries.size() < 2; ++i) {
    gui.frame([&] { draw_in_window(app); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(app.templates.previews.entries.size(), 2u);
  for (const auto& [id, entry] : app.templates.previews.entries) {
    // An entry can hold something other than a texture, so two entries alone would not show that
    // both previews loaded.
    EXPECT_TRUE(std::holds_alternative<platform::Texture>(entry)) << id;
  }
  // With no entry for the id, the last argument decides between the two texts.
  EXPECT_EQ(templates::preview_placeholder_text(app.templates.previews, "other-id", false), "Preview unavailable");
  EXPECT_EQ(templates::preview_placeholder_text(app.templates.previews, "other-id", true), "Loading preview\u2026");

  app::open_template_from_entry(app, app.templates.local_templates[0]);
  gui.frames(2, [&] { draw_in_window(app); });
  EXPECT_TRUE(app.templates.template_editor_open);
  EXPECT_EQ(app.templates.selected_template_name, "A");
}

TEST(TemplatesPage, ImportedTemplateOpensInTheEditorView) {
  StoreFixture store;
  auto src = store.data.path() / "in.divuvaruve-template";
  // The package is written as a plain file outside the store, as one brought from elsewhere would
  // be.
  write_raw(src, as_text(package_bytes(doc_named("whatever-id", "Imported"))));
  headless::Gui gui;
  app::App app;
  app_builder::given(app).signed_in("acct", "Studio");
  app::start_template_work(app, app::WorkImport{src});
  // No frame is drawn here: polling alone must take in the result, fill the list and open the
  // editor.
  for (int i = 0; i < 2000 && app::template_job_running(app); ++i) {
    app::Frame frame;
    app::poll_template_work_rx(app, frame);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(app.shell.status, "Template archive imported");
  EXPECT_TRUE(app.templates.template_editor_open);
  // The test did not hand over a list, so this one entry was put there by the import.
  EXPECT_EQ(app.templates.local_templates.size(), 1u);
  gui.frames(2, [&] { draw_in_window(app); });  // the editor view of a local Template draws
  EXPECT_EQ(app.templates.selected_template_name, "Imported");
}

TEST(TemplatesPage, PreviewScaleFitsTheCard) {
  // 6000 x 1000 previewed at 640 x 107: 144 wide; 1000 x 6000 at 107 x 640: 152 high.
  EXPECT_NEAR(640 * templates::preview_scale(200, 640, 107), 144, 0.01);
  // The long side sets the scale. The wide preview gets 144 / 640 = 0.225, which makes it about 24
  // high; the tall one gets 152 / 640 = 0.2375, about 25 wide.
  EXPECT_NEAR(640 * templates::preview_scale(200, 107, 640), 152, 0.01);
}

// A desktop whose dialogs answer with one path (none: cancelled), keeping the requests.
class AnsweringDesktop : public platform::Desktop {
 public:
  std::optional<std::filesystem::path> answer;
  std::vector<platform::DialogRequest> asked;
  std::optional<std::vector<std::filesystem::path>> show_dialog(const platform::DialogRequest& r) override {
    // Recorded before the answer is looked at, so cancelled dialogs count too.
    asked.push_back(r);
    if (!answer) return std::nullopt;
    return std::vector<std::filesystem::path>{*answer};
  }
  // Reports success without opening anything on the machine.
  core::Status open(const std::string&) override { return {}; }
};

// The page's buttons clicked as the operator would, with the template jobs run to their end.
class TemplatesPageActions : public ::testing::Test {
 protected:
  // Declared first, so the store outlives the app that works on it.
  StoreFixture store;
  ui_test::Harness h{ImVec2(1000, 860)};
  app::App app;
  // Not owned: the platform layer holds the object, and the pointer is good until TearDown puts
  // the old desktop back.
  AnsweringDesktop* desktop = nullptr;
  std::unique_ptr<platform::Desktop> old_desktop;
  // Kept as a member because each click needs it, to draw the frames in which the press is seen.
  std::function<void()> draw = [this] { ui_test::in_window([this] { app::draw_templates_page(app); }); };

  void SetUp() override {
    auto owned = std::make_unique<AnsweringDesktop>();
    // Taken before the move below, after which owned is empty.
    desktop = owned.get();
    old_desktop = platform::set_desktop(std::move(owned));
    app_builder::given(app).signed_in("acct", "Studio");
    platform::set_headless_textures(true);
  }
  // Both settings belong to the process, not the fixture, so they have to be put back for the
  // tests that follow.
  void TearDown() override {
    platform::set_headless_textures(false);
    platform::set_desktop(std::move(old_desktop));
  }

  // Polls until the running job has delivered its result, giving up after 2000 tries. The ASSERT
  // returns from this helper alone, so the test body goes on after a job that did not end.
  void finish_jobs() {
    app::Frame frame;
    for (int i = 0; i < 2000 && app::template_job_running(app); ++i) {
      app::poll_template_work_rx(app, frame);
      // Asked again after the poll, so a job that has just finished costs no further wait.
      if (app::template_job_running(app)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(app::template_job_running(app));
  }
};

TEST_F(TemplatesPageActions, NewTemplateDialogCreatesOrCancels) {
  using ui_test::Kind;
  ASSERT_TRUE(h.click(Kind::Button, "New", draw));
  EXPECT_TRUE(app.templates.new_template_dialog_open);
  h.frame(draw);
  h.frame(draw);
  for (const char* prefix : {"Width ", "Height "})  // each number field says what it holds
    EXPECT_TRUE(ui_test::drawn(Kind::Label, prefix)) << prefix;
  ASSERT_TRUE(h.click(Kind::Button, "Cancel", draw));
  EXPECT_FALSE(app.templates.new_template_dialog_open);
  h.frame(draw);
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Create"));
  // Read from the store, to show that cancelling wrote nothing.
  EXPECT_EQ(app::local_template_list("acct").size(), 0u);

  // The fields the operator typed (kept in the area's form) make the blank Template.
  ASSERT_TRUE(h.click(Kind::Button, "New", draw));
  // Fills the form directly in place of typing. It must come after the click that opens the dialog
  // and before Create reads the fields.
  app_builder::given(app).new_template_typed("Poster", 800);
  ASSERT_TRUE(h.click(Kind::Button, "Create", draw));
  EXPECT_FALSE(app.templates.new_template_dialog_open);
  finish_jobs();
  EXPECT_EQ(app.shell.status, "Template created: Poster");
  const auto list = app::local_template_list("acct");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "Poster");
  EXPECT_EQ(list[0]["width"], 800);
  // The height was not typed, so it keeps the form's own value of 1800, while the width follows
  // the 800 given.
  EXPECT_EQ(list[0]["height"], 1800);
  EXPECT_TRUE(app.templates.template_editor_open);
}

TEST_F(TemplatesPageActions, ImportExportAndDeleteGoThroughTheDialogsAndJobs) {
  using ui_test::Kind;
  const auto package = store.data.path() / "in.divuvaruve-template";
  write_raw(package, as_text(package_bytes(doc_named("whatever-id", "Imported"))));

  desktop->answer.reset();  // a cancelled dialog starts nothing
  ASSERT_TRUE(h.click(Kind::Button, "Import", draw));
  ASSERT_EQ(desktop->asked.size(), 1u);
  EXPECT_EQ(desktop->asked[0].kind, platform::DialogKind::OpenFile);
  ASSERT_TRUE(desktop->asked[0].filter);
  EXPECT_EQ(desktop->asked[0].filter->name, "pellandro Template");
  EXPECT_EQ(desktop->asked[0].filter->extensions, std::vector<std::string>{"divuvaruve-template"});
  // Without a path there is nothing to import, so no job may start.
  EXPECT_FALSE(app::template_job_running(app));

  desktop->answer = package;
  ASSERT_TRUE(h.click(Kind::Button, "Import", draw));
  finish_jobs();
  EXPECT_EQ(app.shell.status, "Template archive imported");
  // The import opens the editor, and the Export and Delete buttons clicked below belong to it.
  ASSERT_TRUE(app.templates.template_editor_open);
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "LOCAL"));

  // Export asks where to save, suggesting the standard package name.
  const auto exported = store.data.path() / "out.divuvaruve-template";
  desktop->answer = exported;
  ASSERT_TRUE(h.click(Kind::Button, "Export", draw));
  // Three requests so far: the cancelled import, the import and this export.
  ASSERT_EQ(desktop->asked.size(), 3u);
  EXPECT_EQ(desktop->asked[2].kind, platform::DialogKind::SaveFile);
  EXPECT_EQ(desktop->asked[2].suggested_name, "Template.divuvaruve-template");
  ASSERT_TRUE(desktop->asked[2].filter);
  EXPECT_EQ(desktop->asked[2].filter->name, "pellandro Template");
  EXPECT_EQ(desktop->asked[2].filter->extensions, std::vector<std::string>{"divuvaruve-template"});
  finish_jobs();
  EXPECT_EQ(app.shell.status, "Template archive exported to " + exported.string());
  EXPECT_TRUE(std::filesystem::exists(exported));

  // Delete asks first; "Keep Template" keeps it, "Confirm delete" closes the editor at once.
  ASSERT_TRUE(h.click(Kind::Button, "Delete", draw));
  // The first click only marks the Template; nothing is deleted until it is confirmed.
  EXPECT_EQ(app.templates.pending_delete_id, app.templates.selected_template_id);
  ASSERT_TRUE(h.click(Kind::Button, "Keep Template", draw));
  EXPECT_TRUE(app.templates.pending_delete_id.empty());
  ASSERT_TRUE(h.click(Kind::Button, "Delete", draw));
  ASSERT_TRUE(h.click(Kind::Button, "Confirm delete", draw));
  // Checked before the job is waited for: the editor closes on the click, not when the deletion is
  // done.
  EXPECT_FALSE(app.templates.template_editor_open);
  finish_jobs();
  EXPECT_EQ(app.shell.status, "Template deleted locally; Cloud deletion queued");
  EXPECT_TRUE(app::local_template_list("acct").empty());
  // Checked again, since the finished job's result could have opened the editor anew.
  EXPECT_FALSE(app.templates.template_editor_open);
}

TEST_F(TemplatesPageActions, ACardOpensTheEditorAndTheBackButtonLeavesIt) {
  using ui_test::Kind;
  store.put(kIdA, doc_named(kIdA, "A"));
  app_builder::given(app).local_templates(app::local_template_list("acct"));
  h.frame(draw);
  // The card is the first drawn item under the tool row: click the middle of the grid's first cell.
  ASSERT_TRUE(ui_test::find(Kind::Button, "Import"));
  // The card is hit by position, 140 below the bottom edge of the Import button. A change to the
  // tool row's or the cards' size can move the card from under this point.
  const ImVec2 below(120, ui_test::find(Kind::Button, "Import")->max.y + 140);
  h.click_at(below, draw);
  EXPECT_TRUE(app.templates.template_editor_open);
  EXPECT_EQ(app.templates.selected_template_id, kIdA);
  EXPECT_EQ(app.templates.selected_template_name, "A");
  ASSERT_TRUE(h.click(Kind::Button, "\u2190 All Templates", draw));
  EXPECT_FALSE(app.templates.template_editor_open);
}

// ---- the editor session on the page

TEST_F(TemplatesPageActions, EditSaveReopenKeepsTheSessionsDocument) {
  namespace te = template_edit;
  store.put(kIdA, doc_named(kIdA, "A"));
  app_builder::given(app).local_templates(app::local_template_list("acct"));
  app::open_template_from_entry(app, app.templates.local_templates[0]);
  // The session is made while drawing, so without this frame the editor would still be empty.
  h.frame(draw);
  ASSERT_TRUE(app.templates.editor.has_value());
  // This reference is good only while the session lives. After the save it is replaced, and the
  // test goes through app.templates.editor again.
  auto& e = *app.templates.editor;
  EXPECT_FALSE(e.assets.empty());
  // A snapshot is taken before each change, so that undo has the state from before it.
  te::push_undo_snapshot(e);
  ASSERT_TRUE(te::add_slot(e));
  te::push_undo_snapshot(e);
  ASSERT_TRUE(te::add_code_layer(e, "%Date%").has_value());
  te::push_undo_snapshot(e);
  ASSERT_TRUE(te::add_qr_layer(e).has_value());
  ASSERT_TRUE(te::has_unsaved_changes(e));
  // A copy, because the session it comes from is gone when the comparison is made.
  const Json edited = e.document;

  ASSERT_TRUE(h.click(Kind::Button, "Save", draw));
  finish_jobs();
  EXPECT_EQ(app.shell.status, "Template layout saved locally");
  EXPECT_TRUE(app.templates.template_editor_open);
  h.frame(draw);  // the session is read again from the store
  ASSERT_TRUE(app.templates.editor.has_value());
  EXPECT_TRUE(te::json_equal(app.templates.editor->document, edited));
  EXPECT_FALSE(te::has_unsaved_changes(*app.templates.editor));
  // Saving also leaves a pending mark beside the package.
  EXPECT_TRUE(store.has(kIdA, template_sync::kPendingSuffix));

  const auto package = template_sync::package_path(store.folder(), kIdA);
  // An independent tool tests the archive: unzip returns 0 when it can read the package and its
  // checksums agree. The quotes keep a path with spaces in one piece.
  EXPECT_EQ(std::system(("unzip -tq '" + package.string() + "' > /dev/null").c_str()), 0);

  // The sample of the reopened session is the composition of the saved package.
  ASSERT_TRUE(te::render_sample_preview(*app.templates.editor).has_value());
  auto saved = template_sync::load_template_package(store.root, "acct", kIdA).value().value();
  std::vector<std::vector<std::uint8_t>> photos;
  // Three photos for three slots: the stored Template had two and the edit added one.
  for (std::uint32_t i = 0; i < 3; ++i) photos.push_back(te::placeholder_photo(i).value());
  auto composed = composition::compose_result_png(saved, photos);
  ASSERT_TRUE(composed.has_value());
  // Compared byte for byte, so the sample and the composed Result must come from the same drawing
  // and encoding.
  EXPECT_EQ(*app.templates.editor->sample_png, *composed);
}

TEST_F(TemplatesPageActions, LeavingWithChangesAsksFirst) {
  store.put(kIdA, doc_named(kIdA, "A"));
  app_builder::given(app).local_templates(app::local_template_list("acct"));
  app::open_template_from_entry(app, app.templates.local_templates[0]);
  h.frame(draw);
  ASSERT_TRUE(app.templates.editor.has_value());
  template_edit::push_undo_snapshot(*app.templates.editor);
  ASSERT_TRUE(template_edit::add_slot(*app.templates.editor));
  const auto before = as_text(package_bytes(doc_named(kIdA, "A")));

  ASSERT_TRUE(h.click(Kind::Button, "\u2190 All Templates", draw));
  // With unsaved changes the button only raises the question; the editor and its session stay.
  EXPECT_TRUE(app.templates.template_editor_open);
  EXPECT_TRUE(app.templates.unsaved_dialog_open);
  ASSERT_TRUE(h.click(Kind::Button, "Keep editing", draw));
  EXPECT_FALSE(app.templates.unsaved_dialog_open);
  EXPECT_TRUE(app.templates.editor.has_value());

  ASSERT_TRUE(h.click(Kind::Button, "\u2190 All Templates", draw));
  ASSERT_TRUE(h.click(Kind::Button, "Discard changes", draw));
  EXPECT_FALSE(app.templates.template_editor_open);
  EXPECT_FALSE(app.templates.editor.has_value());
  // Discarding has nothing to write, so no job may start.
  EXPECT_FALSE(app::template_job_running(app));
  // The store still has the original two slots; the third lived only in the session.
  EXPECT_EQ(template_sync::load_template_json(store.root, "acct", kIdA).value().value()["slots"].size(), 2u);

  // Save from the dialog lands on the list once the job is done.
  app::open_template_from_entry(app, app.templates.local_templates[0]);
  // Reopening takes a frame to build a new session from the store before it can be edited.
  h.frame(draw);
  template_edit::push_undo_snapshot(*app.templates.editor);
  ASSERT_TRUE(template_edit::add_slot(*app.templates.editor));
  ASSERT_TRUE(h.click(Kind::Button, "\u2190 All Templates", draw));
  h.frame(draw);
  h.frame(draw);
  // Two buttons read "Save", so a search by text alone could hit the header's. The loop keeps the
  // last match.
  const probe_log::Item* dialog_save = nullptr;  // the dialog's, drawn after the header's
  for (const auto& item : probe_log::items())
    if (item.kind == Kind::Button && item.text == "Save") dialog_save = &item;
  ASSERT_TRUE(dialog_save);
  // The middle of the button is worked out before click_at draws, as a new frame may replace the
  // recorded items this pointer looks into.
  h.click_at(ImVec2((dialog_save->min.x + dialog_save->max.x) / 2, (dialog_save->min.y + dialog_save->max.y) / 2),
             draw);
  finish_jobs();
  EXPECT_FALSE(app.templates.template_editor_open);
  // The wish to leave is used up with the save, or the next ordinary save would close the editor
  // too.
  EXPECT_FALSE(app.templates.leave_after_save);
  // Two stored slots plus the one added in this session; the discarded one is not among them.
  EXPECT_EQ(template_sync::load_template_json(store.root, "acct", kIdA).value().value()["slots"].size(), 3u);
}

TEST_F(TemplatesPageActions, BlankNamesPreviewModeAndDuplicateNames) {
  store.put(kIdA, doc_named(kIdA, "A"));
  app_builder::given(app).local_templates(app::local_template_list("acct"));
  ASSERT_TRUE(h.click(Kind::Button, "New", draw));
  // Spaces alone count as no name, so Create is drawn but disabled.
  app_builder::given(app).new_template_typed("   ");
  h.frame(draw);
  ASSERT_TRUE(ui_test::find(Kind::Button, "Create"));
  EXPECT_FALSE(ui_test::find(Kind::Button, "Create")->enabled);
  // Closed by the action itself, so that the dialog does not lie over the editor opened next.
  app::apply_templates_action(app, views::templates_page::CloseNewTemplateDialog{}, {});

  app::open_template_from_entry(app, app.templates.local_templates[0]);
  h.frame(draw);
  h.frame(draw);
  for (const char* b : {"Save", "Duplicate", "Export", "Delete"}) {
    ASSERT_TRUE(ui_test::find(Kind::Button, b)) << b;
    EXPECT_TRUE(ui_test::find(Kind::Button, b)->enabled) << b;
  }
  // With nothing typed, the Template's own name is trimmed and gets " Copy": " A " becomes "A
  // Copy". A typed name is kept as it is, leading space included.
  EXPECT_EQ(views::templates_page::duplicate_name("", " A "), "A Copy");
  EXPECT_EQ(views::templates_page::duplicate_name(" Poster", "A"), " Poster");

  app_builder::given(app).preview(true);
  h.frame(draw);
  h.frame(draw);
  // Preview mode still draws the four buttons but turns them off.
  for (const char* b : {"Save", "Duplicate", "Export", "Delete"})
    EXPECT_FALSE(ui_test::find(Kind::Button, b)->enabled) << b;
  // Opened directly, since Save is off in preview and only the dialog's way out matters here:
  // Discard must still work, or the operator could not leave the editor.
  app_builder::given(app).unsaved_dialog_open();
  h.frame(draw);
  h.frame(draw);
  ASSERT_TRUE(ui_test::find(Kind::Button, "Discard changes"));
  EXPECT_TRUE(ui_test::find(Kind::Button, "Discard changes")->enabled);
}

}  // namespace
