// The tethered studio's construction: settings loaded (defaults when unreadable) and the capture
// worker's store operations served by the Studio originals store.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/modes/studio/studio_mode.h"
#include "app/steps.h"
#include "store/store.h"
#include "studio/originals.h"
#include "studio/studio_settings.h"
#include "test_support.h"

namespace {

// Constructs the studio three times over one temporary data folder: before a settings document is
// written, with a valid one, and with one whose captureFormat is "raw". In the second round it
// also saves an original through the callbacks construct_studio put on the studio area, then reads
// it back with list_originals.
TEST(StudioApp, ConstructionLoadsSettingsAndServesTheOriginalsStore) {
  test_support::TempDataDir data;
  {
    app::App app;
    app::construct_studio(app);
    const auto& st = app.studio;
    EXPECT_EQ(st.form.settings, studio_store::StudioSettings{});
    EXPECT_EQ(st.form.settings.capture_format, studio_store::CaptureFormat::JpegRaw);
    EXPECT_EQ(st.form.recipe, studio_store::ToneRecipe{});
  }
  const auto dir = *studio_store::studio_dir();
  // The default format is JpegRaw, as checked above, so Jpeg after construction shows that this
  // document was read.
  ASSERT_TRUE(
      store::put_setting(dir / "settings.json", R"({"captureFormat":"jpeg","followLatest":false,"exportFolder":""})"));
  app::App app;
  app::construct_studio(app);
  app::StudioArea& st = app.studio;
  EXPECT_EQ(st.form.settings.capture_format, studio_store::CaptureFormat::Jpeg);
  EXPECT_FALSE(st.form.settings.follow_latest);

  ASSERT_TRUE(st.originals_root && st.capture_original && st.import_original);
  auto root = st.originals_root();
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, data.data_dir() / "studio-originals");
  // The payload is 100 identical bytes, not a real image; capture still succeeds and the record
  // reports bytes as 100.
  auto record = st.capture_original(*root, "acct", "ev-1", std::vector<std::uint8_t>(100, 0xEE));
  ASSERT_TRUE(record) << record.error().text;
  const std::string id = record->id;
  EXPECT_EQ(record->bytes, 100u);
  auto listed = studio_store::list_originals(*root, "acct", "ev-1");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, id);
  // A path without a root is refused through the returned error, not an exception.
  auto refused = st.import_original(*root, "acct", "ev-1", "relative.cr2", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Studio source path must be absolute");

  // A damaged document: every setting at its default.
  ASSERT_TRUE(store::put_setting(dir / "settings.json", R"({"captureFormat":"raw"})"));
  // A new App is needed because the previous one still holds Jpeg from the valid document.
  app::App fresh;
  app::construct_studio(fresh);
  EXPECT_EQ(fresh.studio.form.settings, studio_store::StudioSettings{});
}

}  // namespace
