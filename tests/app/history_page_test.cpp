// The History page: the gates of both tabs, the Local tab's toolbar and its first load.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/history_page.h"
#include "app/jobs_events.h"
#include "core/core.h"
#include "desktop_recorder.h"
#include "platform/desktop.h"
#include "store/store.h"
#include "test_support.h"
#include "ui_harness.h"

namespace {

using Json = nlohmann::json;
using ui_test::Kind;

using test_support::OpenRecorder;

class HistoryPage : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  ui_test::Harness h{ImVec2(1200, 900)};
  app::App app;
  std::vector<std::string> opened;
  std::unique_ptr<platform::Desktop> old_desktop;
  std::function<void()> draw = [this] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    app::draw_history_page(app);
    ImGui::End();
  };

  void SetUp() override {
    old_desktop = platform::set_desktop(std::make_unique<OpenRecorder>(&opened));
    app.account.account_id = "u1";
    app.account.account_name = "Studio";
    app.account.events = {Json{{"id", "e1"}, {"name", "Wedding"}}, Json{{"id", "e2"}, {"name", 5}}};
  }
  void TearDown() override { platform::set_desktop(std::move(old_desktop)); }
};

TEST_F(HistoryPage, LocalTabNeedsAListedActiveEvent) {
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Select an active Event"));
  app.account.active_event_id = "gone";
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Select an active Event"));
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Refresh local Results"));
  // An Event whose name is not a text shows its id in the pill.
  app.account.active_event_id = "e2";
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "EVENT \u00b7 e2"));
}

TEST_F(HistoryPage, FirstLoadOnceThenRefreshAndOpenFolder) {
  app.account.active_event_id = "e1";
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "EVENT \u00b7 Wedding"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "No local Results"));
  // The empty listing was read for this Event once.
  EXPECT_EQ(app.events.history_loaded_generation, app.events.history_generation);

  ASSERT_TRUE(h.click(Kind::Button, "Open Results folder", draw));
  EXPECT_EQ(app.events.history_status, "Opened Results folder");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], core::results_dir().value().string());
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Opened Results folder"));

  ASSERT_TRUE(h.click(Kind::Button, "Refresh local Results", draw));
  EXPECT_TRUE(app.events.history_status.empty());
  // Read again after the refresh (the marker is set anew by the container).
  EXPECT_EQ(app.events.history_loaded_generation, app.events.history_generation);

  // An Event switch empties the list state.
  app.events.history_status = "History storage is unavailable";
  app.shell.preview_mode = true;
  ASSERT_FALSE(app::set_active_event(app, "e2"));
  EXPECT_TRUE(app.events.history_status.empty());
  EXPECT_FALSE(app.events.history_loaded_generation);
}

TEST_F(HistoryPage, SavedResultsAreListedAndARefreshReadsThemAgain) {
  // A Result folder as a save leaves it, in the active Event's folder.
  auto put_result = [&](const std::string& id) {
    const auto folder = core::results_dir().value() / "u1" / "e1" / id;
    std::filesystem::create_directories(folder);
    const Json meta = {{"accountId", "u1"}, {"eventId", "e1"},    {"format", "png"},
                       {"id", id},          {"originalCount", 1}, {"templateId", "t1"}};
    ASSERT_TRUE(store::put_setting(folder / "metadata.json", meta.dump()));
    std::ofstream(folder / "original-1.jpg") << "x";
    std::ofstream(folder / "result.png") << "png";
  };
  put_result("00000000-0000-4000-8000-000000000001");
  app.account.active_event_id = "e1";
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "1 local Results"));
  ASSERT_EQ(app.events.history_results.size(), 1u);
  EXPECT_EQ(app.events.history_results[0].id, "00000000-0000-4000-8000-000000000001");

  // Not read again by itself; the refresh reads the folder at once.
  put_result("00000000-0000-4000-8000-000000000002");
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "1 local Results"));
  ASSERT_TRUE(h.click(Kind::Button, "Refresh local Results", draw));
  EXPECT_EQ(app.events.history_results.size(), 2u);
  EXPECT_EQ(app.events.history_total, 2u);
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "2 local Results"));

  // The Cloud tab leaves the list as it is; back on the Local tab it is shown without a read.
  ASSERT_TRUE(h.click(Kind::NavItem, "Cloud History", draw));
  h.frame(draw);
  EXPECT_FALSE(ui_test::drawn(Kind::Label, "2 local Results"));
  put_result("00000000-0000-4000-8000-000000000003");
  ASSERT_TRUE(h.click(Kind::NavItem, "Local Results", draw));
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "2 local Results"));
}

TEST_F(HistoryPage, CloudTabGates) {
  app.account.active_event_id = "e1";
  ASSERT_TRUE(h.click(Kind::NavItem, "Cloud History", draw));
  EXPECT_TRUE(app.events.history_cloud_tab);
  app.account.backend_online = false;
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Cloud History needs the Backend"));
  app.account.backend_online = true;
  h.frame(draw);  // no client: no session record
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Not signed in"));
  ASSERT_TRUE(h.click(Kind::NavItem, "Local Results", draw));
  EXPECT_FALSE(app.events.history_cloud_tab);
}

TEST(HistoryStatus, Tones) {
  EXPECT_EQ(app::history_status_tone("History storage is unavailable"), ui::Tone::Danger);
  EXPECT_EQ(app::history_status_tone("Could not open Results folder: x"), ui::Tone::Danger);
  EXPECT_EQ(app::history_status_tone("Opened Results folder"), ui::Tone::Accent);
}

}  // namespace
