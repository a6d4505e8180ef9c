// The studio settings document: defaults, the export folder rule, strict reading and the size limit.
#include "studio/studio_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "store/store.h"
#include "test_support.h"

namespace studio_store {
namespace {

namespace fs = std::filesystem;

// The steps share one settings.json, so their order matters. studio_dir() takes no argument and
// resolves below the temporary data folder, which is why the TempDataDir comes first.
TEST(StudioSettingsDoc, DefaultsSaveAndTheFolderRule) {
  test_support::TempDataDir data;
  auto dir = studio_dir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, data.data_dir() / "studio");
  auto fresh = load_studio_settings(*dir);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->capture_format, CaptureFormat::JpegRaw);
  EXPECT_TRUE(fresh->follow_latest);
  EXPECT_EQ(fresh->export_folder, "");
  EXPECT_EQ(capture_format_label(fresh->capture_format), "JPEG + RAW");

  ASSERT_TRUE(save_studio_settings(StudioSettings{}, *dir));
  // The stored text is compared as a string, so this also fixes the key order and the absence of
  // spaces, which a comparison of parsed settings would miss.
  EXPECT_EQ(*store::get_setting(*dir / "settings.json"),
            R"({"captureFormat":"jpeg-raw","followLatest":true,"exportFolder":""})");

  const fs::path folder = data.root() / "exports";
  fs::create_directories(folder);
  std::ofstream(data.root() / "file.txt") << "x";
  fs::create_directory_symlink(folder, data.root() / "via-link");
  struct Case {
    std::string folder;
    bool ok;
  };
  // The last entry needs the explicit length 2: built from a plain literal the string would end at
  // the NUL, leaving the valid folder. The symlink is the last accepted entry, and the check after
  // the loop depends on that.
  const Case cases[] = {
      {"", true},
      {folder.string(), true},
      {(data.root() / "via-link").string(), true},
      {"exports", false},
      {(data.root() / "file.txt").string(), false},
      {(data.root() / "missing").string(), false},
      {"/" + std::string(2048, 'a'), false},
      {folder.string() + std::string("\0x", 2), false},
  };
  for (const auto& c : cases) {
    StudioSettings s;
    s.capture_format = CaptureFormat::Raw;
    s.export_folder = c.folder;
    auto saved = save_studio_settings(s, *dir);
    EXPECT_EQ(saved.has_value(), c.ok) << c.folder;
    if (!saved) {
      EXPECT_EQ(saved.error().text, "Studio export folder must be an existing absolute directory");
    } else {
      // The chosen path comes back as given, so the symlink's own path is kept and not its target.
      EXPECT_EQ(*load_studio_settings(*dir), s);
    }
  }
  // The last good save stays.
  EXPECT_EQ(load_studio_settings(*dir)->export_folder, (data.root() / "via-link").string());

  // The folder is removed later: the whole document is refused at load (start-up then uses defaults).
  StudioSettings gone;
  gone.follow_latest = false;
  gone.export_folder = folder.string();
  ASSERT_TRUE(save_studio_settings(gone, *dir));
  // The link goes first, and fs::remove takes away only the link. The settings name the real
  // folder, so removing that is what makes the load fail.
  fs::remove(data.root() / "via-link");
  fs::remove_all(folder);
  EXPECT_EQ(load_studio_settings(*dir).error().text, "Studio export folder must be an existing absolute directory");
}

TEST(StudioSettingsDoc, StrictReading) {
  test_support::TempDataDir data;
  const fs::path dir = *studio_dir();
  struct Case {
    std::string text;
    bool ok;
  };
  // Key order is free, but a missing, unknown or repeated key, an unknown format name or a string
  // in place of a boolean refuses the document.
  const Case cases[] = {
      {R"({"exportFolder":"","followLatest":false,"captureFormat":"jpeg"})", true},
      {R"({"captureFormat":"jpeg","followLatest":true})", false},
      {R"({"captureFormat":"png","followLatest":true,"exportFolder":""})", false},
      {R"({"captureFormat":"raw","followLatest":true,"exportFolder":"","extra":1})", false},
      {R"({"captureFormat":"raw","captureFormat":"raw","followLatest":true,"exportFolder":""})", false},
      {R"({"captureFormat":"raw","followLatest":"yes","exportFolder":""})", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store::put_setting(dir / "settings.json", c.text));
    EXPECT_EQ(load_studio_settings(dir).has_value(), c.ok) << c.text;
  }
  std::string doc = R"({"captureFormat":"raw","followLatest":true,"exportFolder":""})";
  // Spaces after the opening brace are legal JSON, so the document reaches exactly the limit with
  // its content unchanged. The leading space added further down makes it one byte too long.
  doc.insert(1, std::string(kMaxStudioSettingsBytes - doc.size(), ' '));
  ASSERT_TRUE(store::put_setting(dir / "settings.json", doc));
  EXPECT_EQ(load_studio_settings(dir)->capture_format, CaptureFormat::Raw);
  ASSERT_TRUE(store::put_setting(dir / "settings.json", " " + doc));
  EXPECT_EQ(load_studio_settings(dir).error().text, "Studio settings too large");
}

}  // namespace
}  // namespace studio_store
