// The Templates page in a headless GUI: grid columns, preview loading one card at a time, opening.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/jobs_templates.h"
#include "app/steps.h"
#include "app/templates_page.h"
#include "headless.h"
#include "imgui.h"
#include "template_store_fixture.h"

namespace {

using namespace template_store_fixture;

void draw_in_window(app::App& app) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1000, 860));
  ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
  app::draw_templates_page(app);
  ImGui::End();
}

TEST(TemplatesPage, GridColumns) {
  EXPECT_EQ(app::template_grid_columns(600), 3);
  EXPECT_EQ(app::template_grid_columns(190), 1);
  EXPECT_EQ(app::template_grid_columns(0), 1);
}

TEST(TemplatesPage, LocalTemplatesGetTheirPreviewsOneLoaderAtATime) {
  StoreFixture store;
  store.put(kIdA, doc_named(kIdA, "A"));
  store.put(kIdB, doc_named(kIdB, "B"));
  headless::Gui gui;
  app::App app;
  app.account.account_id = "acct";
  app.account.account_name = "Studio";
  app.templates.local_templates = app::local_template_list("acct");
  ASSERT_EQ(app.templates.local_templates.size(), 2u);

  gui.frame([&] { draw_in_window(app); });
  ASSERT_TRUE(app.templates.previews.loader.has_value());  // the first visible card started its loader
  for (int i = 0; i < 2000 && app.templates.previews.entries.size() < 2; ++i) {
    gui.frame([&] { draw_in_window(app); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(app.templates.previews.entries.size(), 2u);
  for (const auto& [id, entry] : app.templates.previews.entries) {
    EXPECT_TRUE(std::holds_alternative<platform::Texture>(entry)) << id;
  }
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
  write_raw(src, as_text(package_bytes(doc_named("whatever-id", "Imported"))));
  headless::Gui gui;
  app::App app;
  app.account.account_id = "acct";
  app.account.account_name = "Studio";
  app::start_template_work(app, app::WorkImport{src});
  for (int i = 0; i < 2000 && app::template_job_running(app); ++i) {
    app::Frame frame;
    app::poll_template_work_rx(app, frame);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(app.shell.status, "Template archive imported");
  EXPECT_TRUE(app.templates.template_editor_open);
  EXPECT_EQ(app.templates.local_templates.size(), 1u);
  gui.frames(2, [&] { draw_in_window(app); });  // the editor view of a local Template draws
  EXPECT_EQ(app.templates.selected_template_name, "Imported");
}

TEST(TemplatesPage, PreviewScaleFitsTheCard) {
  // 6000 x 1000 previewed at 640 x 107: 144 wide; 1000 x 6000 at 107 x 640: 152 high.
  EXPECT_NEAR(640 * templates::preview_scale(200, 640, 107), 144, 0.01);
  EXPECT_NEAR(640 * templates::preview_scale(200, 107, 640), 152, 0.01);
}

}  // namespace
