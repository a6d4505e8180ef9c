#include "core/core.h"

#include <gtest/gtest.h>

#include "base/fsutil.h"
#include "base/ids.h"
#include "base/timefmt.h"
#include "platform/desktop.h"
#include "platform/process.h"
#include "studio/originals.h"
#include "test_support.h"

namespace {

TEST(DataFolder, FollowsTheVariableOnEveryCall) {
  test_support::TempDataDir data;
  EXPECT_EQ(core::app_data_dir().value(), data.data_dir());
  ::setenv("LOCALAPPDATA", "/x/", 1);
  EXPECT_EQ(core::app_data_dir().value(), std::filesystem::path("/x/Brivantis Rozod Ozozar"));
  // A relative value names a folder below the working folder, resolved once for every reader (the
  // Studio's folder rules want an absolute root).
  ::setenv("LOCALAPPDATA", "", 1);
  EXPECT_EQ(core::app_data_dir().value(), std::filesystem::current_path() / "Brivantis Rozod Ozozar");
  ::setenv("LOCALAPPDATA", "rel/local", 1);
  EXPECT_EQ(core::app_data_dir().value(), std::filesystem::current_path() / "rel/local/Brivantis Rozod Ozozar");
  EXPECT_TRUE(studio_store::event_dir(studio_store::originals_root().value(), "acct", "ev1"));
  ::unsetenv("LOCALAPPDATA");
  ::setenv("XDG_DATA_HOME", "/xdg", 1);
  EXPECT_EQ(core::app_data_dir().value(), std::filesystem::path("/xdg/Brivantis Rozod Ozozar"));
  ::unsetenv("XDG_DATA_HOME");
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/op", 1);
  EXPECT_EQ(core::app_data_dir().value(), std::filesystem::path("/home/op/.local/share/Brivantis Rozod Ozozar"));
  ::unsetenv("HOME");
  auto r = core::app_data_dir();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "LOCALAPPDATA unavailable");
  EXPECT_TRUE(r.error().is_not_found());
  EXPECT_EQ(core::results_dir().value(), data.user_profile() / "Documents/Brivantis Rozod Ozozar/Results");
  ::unsetenv("USERPROFILE");
  EXPECT_EQ(core::results_dir().error().text, "USERPROFILE unavailable");
  ::setenv("HOME", home.c_str(), 1);
}

class RecordingDesktop : public platform::Desktop {
 public:
  std::vector<platform::DialogRequest> requests;
  std::optional<std::vector<std::filesystem::path>> answer;
  std::vector<std::string> opened;
  std::optional<std::vector<std::filesystem::path>> show_dialog(const platform::DialogRequest& r) override {
    requests.push_back(r);
    return answer;
  }
  core::Status open(const std::string& target) override {
    opened.push_back(target);
    return {};
  }
};

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = std::make_unique<RecordingDesktop>();
    fake = d.get();
    previous = platform::set_desktop(std::move(d));
  }
  void TearDown() override { platform::set_desktop(std::move(previous)); }
  RecordingDesktop* fake = nullptr;
  std::unique_ptr<platform::Desktop> previous;
};

TEST_F(Dialogs, EachDialogHasItsFilterAndSuggestedName) {
  fake->answer = std::vector<std::filesystem::path>{"/tmp/a.png"};
  EXPECT_EQ(core::save_result_png_dialog().value(), "/tmp/a.png");
  EXPECT_EQ(core::pick_template_package_file().value(), "/tmp/a.png");
  EXPECT_TRUE(core::save_animated_clip_dialog("gif"));
  ASSERT_EQ(fake->requests.size(), 3u);
  EXPECT_EQ(fake->requests[0].kind, platform::DialogKind::SaveFile);
  EXPECT_EQ(fake->requests[0].suggested_name, "pellandro Result.png");
  EXPECT_EQ(fake->requests[0].filter->name, "PNG image");
  EXPECT_EQ(fake->requests[1].filter->extensions, std::vector<std::string>{"divuvaruve-template"});
  EXPECT_EQ(fake->requests[2].filter->name, "GIF animation");
  EXPECT_EQ(fake->requests[2].suggested_name, "pellandro Animated.gif");
}

TEST_F(Dialogs, CancelGivesNothingAndUnknownClipExtensionsShowNoDialog) {
  EXPECT_FALSE(core::pick_image_file());
  EXPECT_FALSE(core::pick_face_swap_image_files());
  EXPECT_FALSE(core::pick_folder());
  std::size_t shown = fake->requests.size();
  EXPECT_FALSE(core::save_animated_clip_dialog("MP4"));
  EXPECT_FALSE(core::save_animated_clip_dialog("webm"));
  EXPECT_EQ(fake->requests.size(), shown);
}

TEST(ShellOpen, MissingFileIsAnError) {
  auto desk = platform::make_system_desktop();
  auto r = desk->open("/definitely/not/here.png");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text.rfind("ShellExecuteW failed: ", 0), 0u);
}

TEST(Process, RunsByArgumentVectorWithInputAndDeadline) {
  auto echo =
      platform::run_process({"/bin/sh", "-c", "cat; echo err >&2; exit 3", "ignored"}, {.stdin_data = "in$(x)"});
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->stdout_data, "in$(x)");
  EXPECT_EQ(echo->stderr_data, "err\n");
  EXPECT_EQ(echo->exit_code, 3);

  auto slow = platform::run_process({"sleep", "10"}, {.timeout = std::chrono::milliseconds(100)});
  ASSERT_TRUE(slow);
  EXPECT_TRUE(slow->timed_out);

  auto missing = platform::run_process({"/no/such/program"});
  EXPECT_FALSE(missing);
}

TEST(Files, AtomicWriteAndSizeCheckedRead) {
  test_support::TempDir dir;
  auto p = dir.path() / "sub" / "installed-version";
  ASSERT_TRUE(fsutil::write_file_atomic(p, "0.10.8"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub" / "installed-version.tmp"));
  EXPECT_EQ(fsutil::read_file(p).value(), "0.10.8");
  auto big = fsutil::read_file(p, 3, "Version marker too large");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().text, "Version marker too large");
  EXPECT_TRUE(fsutil::read_file(dir.path() / "none").error().is_not_found());
}

TEST(Ids, SafeCharactersAndLength) {
  EXPECT_TRUE(ids::is_safe_id("acct_1-A", 64));
  EXPECT_FALSE(ids::is_safe_id("", 64));
  EXPECT_FALSE(ids::is_safe_id("../x", 64));
  EXPECT_FALSE(ids::is_safe_id("a b", 64));
  EXPECT_FALSE(ids::is_safe_id(std::string(65, 'a'), 64));
  EXPECT_TRUE(ids::is_safe_id(std::string(64, 'a'), 64));
}

TEST(Time, Rfc3339RoundTripAndEnglishNames) {
  EXPECT_EQ(timefmt::rfc3339_utc_seconds(0), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(timefmt::rfc3339_utc_seconds(-5), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(timefmt::rfc3339_utc_seconds(1740821405), "2025-03-01T09:30:05+00:00");
  EXPECT_EQ(timefmt::parse_rfc3339("2025-03-01T09:30:05+00:00").value(), 1740821405000);
  EXPECT_EQ(timefmt::parse_rfc3339("2025-03-01T10:30:05.250+01:00").value(), 1740821405250);
  EXPECT_EQ(timefmt::parse_rfc3339(timefmt::rfc3339_from_ms(1740821405123)).value(), 1740821405123);
  EXPECT_FALSE(timefmt::parse_rfc3339("2025-13-01T00:00:00Z"));
  EXPECT_FALSE(timefmt::parse_rfc3339("yesterday"));
  EXPECT_EQ(timefmt::utc(1740821405000).weekday, 6);  // a Saturday
  EXPECT_EQ(timefmt::month_name(3), "March");
  EXPECT_EQ(timefmt::weekday_short_name(6), "Sat");
}

}  // namespace
