// Camera ids, the USB key, and the stored selection (camera.conf).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "camera/camera.h"
#include "camera/camera_helper.h"

using camera::CameraHelperKind;
namespace fs = std::filesystem;

// Pins how camera ids are read and how the chosen camera is kept on disk. The id tests are tables
// fed straight to the parsing functions, with nullopt standing for an id that must be turned down.
// The selection tests run in a fixture that gives each test its own random folder, so the raw
// bytes of camera.conf can be planted before a load and inspected after a save.
TEST(CameraId, PrefixDecidesTheHelperRoad) {
  struct Case {
    const char* id;
    std::optional<CameraHelperKind> kind;
    const char* device;
  } cases[] = {
      {"canon:abc", CameraHelperKind::Canon, "abc"},
      {"nikon:a:b", CameraHelperKind::Nikon, "a:b"},
      {"canon:", std::nullopt, ""},
      {"Canon:abc", std::nullopt, ""},
      {"canonx:abc", std::nullopt, ""},
      {"nikon", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"\\\\?\\usb#vid_1234&pid_0001", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // The split is at the first colon, so nikon:a:b keeps a:b as its device. The prefix must match
    // in exact case, and canon: with no device after it is no DSLR id.
    auto parsed = camera::parse_dslr_camera_id(c.id);
    EXPECT_EQ(parsed.has_value(), c.kind.has_value()) << c.id;
    EXPECT_EQ(camera::is_dslr_camera_id(c.id), c.kind.has_value()) << c.id;
    if (parsed) {
      EXPECT_EQ(parsed->first, *c.kind);
      EXPECT_EQ(parsed->second, c.device);
    }
  }
}

TEST(CameraId, UsbKeyIgnoresCaseInstanceAndSeparator) {
  struct Case {
    const char* id;
    // The key drops the leading \\?\, stops before the second #, turns the first # into a
    // backslash and is lower case. The first two rows differ in instance (7&11aa against 8&22bb)
    // and must still give one key.
    std::optional<std::string> key;
  } cases[] = {
      {"\\\\?\\USB#VID_ABCD&PID_1234&MI_00#7&11aa&0&0000#{guid}\\GLOBAL", "usb\\vid_abcd&pid_1234&mi_00"},
      {"\\\\?\\usb#vid_abcd&pid_1234&mi_00#8&22bb&0&0000#{guid}", "usb\\vid_abcd&pid_1234&mi_00"},
      {"usb\\vid_abcd&pid_1234&mi_00", "usb\\vid_abcd&pid_1234&mi_00"},
      {"\\\\?\\usb#vid_abcd&pid_1234 \u00a0#x", "usb\\vid_abcd&pid_1234"},
      {"\\\\?\\root#virtualcam#0000", std::nullopt},
      {"/dev/video0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(camera::usb_device_key(c.id), c.key) << c.id;
}

class CameraSelection : public ::testing::Test {
 protected:
  // The data folder is only named here, not created, so the first load and the first save meet a
  // folder that does not exist yet.
  void SetUp() override { dir_ = fs::temp_directory_path() / ("camera-conf-" + camera::random_uuid()) / "data"; }
  // The random folder is the parent of dir_; removing dir_ alone would leave it behind.
  void TearDown() override { fs::remove_all(dir_.parent_path()); }
  void write(const std::string& bytes) {
    fs::create_directories(dir_);
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
    // load that follows.
    std::ofstream(dir_ / "camera.conf", std::ios::binary) << bytes;
  }
  std::string read() {
    std::ifstream in(dir_ / "camera.conf", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

TEST_F(CameraSelection, LoadingTrimsLineEndsOnly) {
  EXPECT_EQ(camera::load_selected_camera(dir_).value(), std::nullopt);  // no file
  struct Case {
    std::string file;
    std::optional<std::string> id;
    std::string error;
  } cases[] = {
      {"abc\r\n\r\n", "abc", ""},
      {"\n", std::nullopt, ""},
      {" abc \n", " abc ", ""},
      {"a\tb\n", std::nullopt, "invalid camera ID"},
      {std::string(1025, 'x') + "\n", std::nullopt, "invalid camera ID"},
      {std::string(1024, 'x') + "\n", std::string(1024, 'x'), ""},
      {"\xff\xfe\n", std::nullopt, "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    // The 1024 limit counts the id after trimming: 1024 letters and a newline make 1025 bytes and
    // still load.
    write(c.file);
    auto got = camera::load_selected_camera(dir_);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << c.file;
      EXPECT_EQ(*got, c.id);
    } else {
      ASSERT_FALSE(got.has_value()) << c.file;
      EXPECT_EQ(got.error().text, c.error);
    }
  }
}

TEST_F(CameraSelection, SavingChecksTheIdAndTheList) {
  std::string big(1024, 'c');
  std::vector<camera::CameraEntry> list = {{"cam-1", "One"}, {big, "Big"}};
  EXPECT_TRUE(camera::save_selected_camera(dir_, "", {}).has_value());
  EXPECT_EQ(read(), "\n");
  EXPECT_EQ(camera::save_selected_camera(dir_, "cam-2", list).error().text, "camera is not available");
  EXPECT_EQ(camera::save_selected_camera(dir_, "cam-1", {}).error().text, "camera is not available");
  // This id is also absent from the list, so the error text shows that the form of the id is
  // checked before the list.
  EXPECT_EQ(camera::save_selected_camera(dir_, big + "c", list).error().text, "invalid camera ID");
  // Being listed does not help an id that holds a control character.
  EXPECT_EQ(camera::save_selected_camera(dir_, "a\nb", {{"a\nb", "x"}}).error().text, "invalid camera ID");
  ASSERT_TRUE(camera::save_selected_camera(dir_, big, list).has_value());
  EXPECT_EQ(read(), big + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "camera.tmp"));
  // A short id after the 1024-byte one shows that a save replaces the old content whole.
  ASSERT_TRUE(camera::save_selected_camera(dir_, "cam-1", list).has_value());
  EXPECT_EQ(camera::load_selected_camera(dir_).value(), "cam-1");
}
