// The Video AI Result card: which buttons it offers, and what each press opens, saves and reports.
#include <gtest/gtest.h>

#include <fstream>

#include "app/app.h"
#include "app/modes/video_ai/video_ai_result_card.h"
#include "base/fsutil.h"
#include "platform/desktop.h"
#include "support/app_builder.h"
#include "test_support.h"
#include "ui_harness.h"
#include "views/modes/video_ai/video_ai_result_card.h"

namespace {

namespace fs = std::filesystem;
using ui_test::Kind;

// Records what it opens (failing when told to) and answers save dialogs with one path.
class CardDesktop : public platform::Desktop {
 public:
  // Targets in call order. A refused open returns before the push, so the list holds successful
  // opens only.
  std::vector<std::string> opened;
  std::vector<platform::DialogRequest> asked;
  // Empty stands for a cancelled dialog. A path is handed back as the single chosen file for each
  // later dialog until the test changes it.
  std::optional<fs::path> answer;
  bool fail_open = false;
  std::optional<std::vector<fs::path>> show_dialog(const platform::DialogRequest& r) override {
    asked.push_back(r);
    if (!answer) return std::nullopt;
    return std::vector<fs::path>{*answer};
  }
  core::Status open(const std::string& target) override {
    if (fail_open) return core::fail_other("no handler");
    opened.push_back(target);
    return {};
  }
};

struct VideoAiCard : ::testing::Test {
  test_support::TempDataDir data;
  ui_test::Harness h;
  app::App app;
  // Not owned: the object is moved into set_desktop, and this pointer keeps access to its records
  // and switches until the destructor puts the old desktop back.
  CardDesktop* desktop = nullptr;
  std::unique_ptr<platform::Desktop> old_desktop;
  // Read again on each draw, so a test may point it at another name between frames.
  fs::path video = data.root() / "jobs" / "j1" / "result.mp4";
  bool download = true;
  VideoAiCard() {
    auto owned = std::make_unique<CardDesktop>();
    desktop = owned.get();
    // The desktop is global to the process. The previous one is kept so that the destructor can
    // restore it and later tests do not meet this fake.
    old_desktop = platform::set_desktop(std::move(owned));
    fs::create_directories(video.parent_path());
    std::ofstream(video, std::ios::binary) << "not really an mp4";
  }
  ~VideoAiCard() override { platform::set_desktop(std::move(old_desktop)); }
  void draw() {
    // The action is applied in the frame that reports it, so the status line and the desktop's
    // records can be checked as soon as press() returns.
    ui_test::in_window([&] {
      if (auto action = guest::draw_video_ai_result_card({video, download}))
        app::apply_video_ai_card_action(app, video, *action);
    });
  }
  bool press(std::string_view button) {
    return h.click(Kind::Button, button, [&] { draw(); });
  }
};

TEST_F(VideoAiCard, SaveIsOfferedOnlyWhenDownloadsAreOnAndTheVideoHasAnExtension) {
  struct Case {
    bool download;
    const char* name;
    bool save;
  } cases[] = {{true, "result.mp4", true}, {false, "result.mp4", false}, {true, "result", false}};
  for (const Case& c : cases) {
    download = c.download;
    // Only the file name changes, since parent_path() of the new path is the same folder. The case
    // "result" has no file on disk, yet both open buttons are still expected.
    video = video.parent_path() / c.name;
    h.frame([&] { draw(); });
    EXPECT_TRUE(ui_test::drawn(Kind::Button, "Open video")) << c.name;
    EXPECT_TRUE(ui_test::drawn(Kind::Button, "Open folder")) << c.name;
    EXPECT_EQ(ui_test::drawn(Kind::Button, "Save video as"), c.save) << c.download << c.name;
  }
}

TEST_F(VideoAiCard, OpenAndOpenFolderReportOnTheStatusLine) {
  ASSERT_TRUE(press("Open video"));
  EXPECT_EQ(app.shell.status, "Opened Video AI Result");
  ASSERT_TRUE(press("Open folder"));
  EXPECT_EQ(app.shell.status, "Opened video folder");
  // Checked before fail_open is set: the video comes first, then its folder, in the order of the
  // two presses.
  EXPECT_EQ(desktop->opened, (std::vector<std::string>{video.string(), video.parent_path().string()}));
  desktop->fail_open = true;
  ASSERT_TRUE(press("Open video"));
  EXPECT_EQ(app.shell.status, "Could not open video: no handler");
  ASSERT_TRUE(press("Open folder"));
  EXPECT_EQ(app.shell.status, "Could not open folder: no handler");
}

TEST_F(VideoAiCard, SaveVideoAsCopiesToANewFileOnly) {
  // Cancelled: nothing is written and the status line stays.
  app::set_status(app, "before");
  ASSERT_TRUE(press("Save video as"));
  ASSERT_EQ(desktop->asked.size(), 1u);
  // Asserted, not just expected, because the next line dereferences the filter. Its extension has
  // no leading dot: "result.mp4" gives "mp4".
  ASSERT_TRUE(desktop->asked[0].filter);
  EXPECT_EQ(desktop->asked[0].filter->extensions, std::vector<std::string>{"mp4"});
  EXPECT_EQ(app.shell.status, "before");

  const fs::path to = data.root() / "saved.mp4";
  desktop->answer = to;
  ASSERT_TRUE(press("Save video as"));
  EXPECT_EQ(app.shell.status, "Saved video: " + to.string());
  EXPECT_EQ(fsutil::read_file(to).value_or(""), "not really an mp4");

  // An existing target is never overwritten.
  std::ofstream(to, std::ios::binary | std::ios::trunc) << "keep me";
  // The dialog still answers with the same path, which now holds other content. A copy that
  // replaced its target would turn "keep me" into the video's bytes.
  ASSERT_TRUE(press("Save video as"));
  EXPECT_EQ(app.shell.status, "That file already exists. Choose a new filename.");
  EXPECT_EQ(fsutil::read_file(to).value_or(""), "keep me");
}

}  // namespace
