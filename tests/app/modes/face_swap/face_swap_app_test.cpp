// The Face Swap area of the application against the fake back end: the styles job with each change
// and what its message changes, the settings job, the thumbnails, the crop queue's import, the
// page's controls, and the account switch.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "ai/face_guide.h"
#include "app/app.h"
#include "app/modes/face_swap/face_swap_mode.h"
#include "app/modes/face_swap/jobs_face_swap.h"
#include "app/modes/registry.h"
#include "app/steps.h"
#include "face_swap/face_fixtures.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_face_swap.h"
#include "headless.h"
#include "image/codec.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "upload_test_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace vf = views::face_swap;
using fakes::FakeFaceSwap;

std::vector<std::uint8_t> jpeg_of(std::uint32_t w, std::uint32_t h) {
  return image::encode_jpeg(image::RgbaImage(w, h, 40, 90, 200, 255)).value();
}

class FaceSwapArea : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  FakeFaceSwap fake{backend};
  app::App app;

  void SetUp() override {
    fake.set_styles({{"f1", "u1", "First", "female"},
                     {"m1", "u1", "Knight", "male"},
                     {"f2", "u1", "Second", "female"},
                     {"c1", "u1", "Pair", "couple"},
                     {"p1", "platform", "Shared", "female"}});
    app_builder::given(app).signed_in_to(backend, "u1");
  }
  // Runs the styles job with the request and applies its message.
  void styles_job(app::FaceSwapStyleRequest request) {
    app::start_face_swap_styles_refresh(app, std::move(request));
    ASSERT_TRUE(app.face_swap.styles_rx.has_value());
    for (int i = 0; i < 4000 && app.face_swap.styles_rx; ++i) {
      app::Frame f;
      app::poll_face_swap_styles_rx(app, f);
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(app.face_swap.styles_rx.has_value());
  }
  void settings_job(std::uint8_t request) {
    app::start_face_swap_settings_sync(app, request);
    ASSERT_TRUE(app.face_swap.settings_rx.has_value());
    for (int i = 0; i < 4000 && app.face_swap.settings_rx; ++i) {
      app::Frame f;
      app::poll_face_swap_settings_rx(app, f);
      std::this_thread::sleep_for(5ms);
    }
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& s : app.face_swap.styles) out.push_back(s.id);
    return out;
  }
  fs::path file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return face_fixtures::write_bytes(data.root() / name, bytes);
  }
};

TEST_F(FaceSwapArea, StylesJobRunsOneChangeThenShowsTheFreshList) {
  styles_job(vf::Refresh{});
  EXPECT_EQ(app.face_swap.status, "4 Face Swap styles available");
  EXPECT_EQ(ids(), (std::vector<std::string>{"f1", "m1", "f2", "c1"}));
  ASSERT_EQ(app.face_swap.catalog.styles.size(), 4u);  // the guest's Style choice reads them
  EXPECT_EQ(app.face_swap.catalog.styles[1].thumbnail_key, "/api/face-swap-styles/u1/m1?thumbnail=1");

  // Reorder: the move the page computes, saved.
  auto moved = face_swap::move_face_swap_style(app.face_swap.styles, "u1", "f2", true).value();
  styles_job(vf::SaveOrder{moved.type, moved.ordered_ids});
  EXPECT_EQ(ids(), (std::vector<std::string>{"f2", "m1", "f1", "c1"}));
  // Type change.
  styles_job(vf::SetType{"m1", "couple"});
  EXPECT_EQ(app.face_swap.styles[1].type, "couple");
  // Delete, and a delete that fails: its text, with the fresh list beside it.
  styles_job(vf::Delete{"f1"});
  EXPECT_EQ(ids(), (std::vector<std::string>{"f2", "m1", "c1"}));
  styles_job(vf::Delete{"gone"});
  EXPECT_EQ(app.face_swap.status, "404: Style not found");
  EXPECT_EQ(ids().size(), 3u);
  // The list fails too: the change's text, then the list's.
  backend.fault("GET", "/api/face-swap-styles", fakes::Fault::status(404, {{"error", "no list"}}));
  styles_job(vf::Delete{"gone"});
  EXPECT_EQ(app.face_swap.status, "404: Style not found; could not load Face Swap styles: 404: no list");
  EXPECT_EQ(ids().size(), 3u) << "the list stays as it was";
  backend.fault("GET", "/api/face-swap-styles", fakes::Fault::status(404, {{"error", "no list"}}));
  styles_job(vf::Refresh{});
  EXPECT_EQ(app.face_swap.status, "; could not load Face Swap styles: 404: no list");
}

TEST_F(FaceSwapArea, UploadOfThreeWithAGifSecondKeepsTheUnsentImagesQueued) {
  headless::Gui gui;
  const auto jpeg = jpeg_of(600, 900);
  app::import_face_swap_files(app, {file("One.jpg", jpeg), file("Two.png", jpeg), file("Three.jpg", jpeg),
                                    file("Four.jpg", jpeg), file("Five.jpg", jpeg)});
  ASSERT_EQ(app.face_swap.page.pending.size(), 5u);
  EXPECT_EQ(app.face_swap.status, "5 images ready to crop and upload");
  // The second file turns into a GIF after it was queued.
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  file("Two.png", gif);
  app_builder::given(app).face_swap_page([](auto& page) { page.selected = 2; });
  vf::Upload upload = vf::upload_request(app.face_swap.page);
  upload.items.resize(3);
  styles_job(upload);
  EXPECT_EQ(app.face_swap.status, "1 of 3 Styles uploaded: Choose a PNG or JPG image");
  ASSERT_EQ(fake.uploads().size(), 1u);
  EXPECT_EQ(fake.uploads()[0].name, "One");
  EXPECT_EQ(fake.uploads()[0].type, "male");
  // The one sent leaves the queue; the rest stay, the edited image is the first.
  ASSERT_EQ(app.face_swap.page.pending.size(), 4u);
  EXPECT_EQ(app.face_swap.page.pending[0].path.filename(), "Two.png");
  EXPECT_EQ(app.face_swap.page.selected, 0u);
  EXPECT_EQ(ids().size(), 5u) << "the new Style is listed";
}

TEST_F(FaceSwapArea, ImportRulesForTheCropQueue) {
  headless::Gui gui;
  auto& page = app.face_swap.page;
  const auto jpeg = jpeg_of(300, 450);
  const auto png = image::encode_png(image::RgbaImage(200, 100, 1, 2, 3, 255)).value();
  // A valid PNG, an invalid file, then a valid JPEG: two added, the count of the last text.
  app::import_face_swap_files(app,
                              {file("a.png", png), file("b.gif", {'G', 'I', 'F', '8', '9', 'a'}), file("c.jpg", jpeg)});
  EXPECT_EQ(page.pending.size(), 2u);
  EXPECT_EQ(app.face_swap.status, "2 images ready to crop and upload");
  EXPECT_EQ(page.pending[0].width, 200u);
  EXPECT_EQ(page.pending[1].height, 450u);
  EXPECT_TRUE(page.pending[0].preview);

  const std::vector<std::uint8_t> empty;
  fs::path big = file("big.jpg", jpeg);
  fs::resize_file(big, 26'214'401);
  auto wide = image::encode_png(image::RgbaImage(8, 8, 0, 0, 0, 255)).value();
  wide[16] = 0, wide[17] = 0, wide[18] = 0x27, wide[19] = 0x11;  // width 10,001
  const std::pair<fs::path, std::string> skipped[] = {
      {file("empty.png", empty), "0 added; image skipped: Image exceeds 25 MB"},
      {big, "0 added; image skipped: Image exceeds 25 MB"},
      {file("anim.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}), "0 added; image skipped: Choose PNG or JPG"},
      {file("wide.png", wide), "0 added; image skipped: Image is larger than 10,000 × 10,000 pixels"},
      {data.root() / "missing.png", "0 added; image skipped: No such file or directory"},
  };
  for (const auto& [path, want] : skipped) {
    app::import_face_swap_files(app, {path});
    EXPECT_EQ(app.face_swap.status, want) << path;
  }
  EXPECT_EQ(page.pending.size(), 2u);

  // The limit of 50 is all or nothing: 48 queued and 3 chosen imports none; 47 and 3 imports all.
  std::vector<fs::path> many(46, file("m.jpg", jpeg));
  app::import_face_swap_files(app, many);
  ASSERT_EQ(page.pending.size(), 48u);
  const std::vector<fs::path> three(3, file("t.jpg", jpeg));
  app::import_face_swap_files(app, three);
  EXPECT_EQ(app.face_swap.status, "Choose at most 50 Styles");
  EXPECT_EQ(page.pending.size(), 48u);
  page.pending.pop_back();
  app::import_face_swap_files(app, three);
  EXPECT_EQ(page.pending.size(), 50u);
}

TEST_F(FaceSwapArea, SettingsLoadAndSharedStylesSwitch) {
  settings_job(app::kFaceSwapSettingsLoad);
  ASSERT_TRUE(app.face_swap.settings);
  EXPECT_EQ(*app.face_swap.settings, (face_swap::FaceSwapSettings{false, true, 1}));
  EXPECT_EQ(app.face_swap.settings_account, "u1");
  EXPECT_FALSE(app.face_swap.styles_rx) << "a first load starts no style refresh";
  // A later answer whose useAdminStyles differs starts exactly one refresh.
  settings_job(1);
  EXPECT_TRUE(app.face_swap.settings->use_admin_styles);
  EXPECT_TRUE(app.face_swap.styles_rx);
  styles_job(vf::Refresh{});  // the started one is already running: dropped, then applied
  EXPECT_EQ(ids().size(), 5u);
  fake.set_settings(true, false);
  settings_job(0);
  EXPECT_EQ(app.face_swap.status, "Face Swap settings: Shared Face Swap styles cannot be changed for this account");
}

TEST_F(FaceSwapArea, ThumbnailsFollowTheFilterAndTheAccount) {
  headless::Gui gui;
  styles_job(vf::Refresh{});
  fake.set_thumbnail_size(1000, 500);
  auto& thumbnails = app.face_swap.catalog.thumbnails;
  for (int i = 0; i < 4000; ++i) {
    app::start_face_swap_thumbnails(app, "male");
    if (!app.face_swap.thumbnails_rx && thumbnails.size() == 1) break;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(thumbnails.size(), 1u) << "only the male Style's";
  const auto& knight = thumbnails.at("/api/face-swap-styles/u1/m1?thumbnail=1");
  EXPECT_EQ(knight.width(), 240);
  EXPECT_EQ(knight.height(), 120);
  EXPECT_EQ(backend.count("GET", "/api/face-swap-styles/u1/f1"), 0);

  // A message that arrives after another account signed in changes nothing.
  fake.set_thumbnail_size(2049, 10);
  app::start_face_swap_thumbnails(app, "couple");
  ASSERT_TRUE(app.face_swap.thumbnails_rx);
  app_builder::given(app).account_id("u2").online(false);  // no further download while the late message is drained
  for (int i = 0; i < 4000 && app.face_swap.thumbnails_rx; ++i) {
    app::start_face_swap_thumbnails(app, "couple");
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(thumbnails.size(), 1u);
  // Too large a thumbnail: the failed mark, dropped again by the next list.
  app_builder::given(app).account_id("u1").online(true);
  for (int i = 0; i < 4000; ++i) {
    app::start_face_swap_thumbnails(app, "couple");
    if (!app.face_swap.thumbnails_rx && thumbnails.size() == 2) break;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(thumbnails.size(), 2u);
  EXPECT_FALSE(thumbnails.at("/api/face-swap-styles/u1/c1?thumbnail=1"));
  styles_job(vf::Refresh{});
  EXPECT_EQ(thumbnails.size(), 1u);

  // The account switch empties the Face Swap state.
  app_builder::given(app).account_id("u2");
  app::Frame f;
  app::frame_account_switch(app, f);
  EXPECT_TRUE(app.face_swap.styles.empty());
  EXPECT_TRUE(thumbnails.empty());
  EXPECT_FALSE(app.face_swap.settings);
}

TEST_F(FaceSwapArea, PageRefreshRules) {
  app_builder::given(app).on_page("faceSwap");
  app::Frame first;
  app::frame_mode_page_refreshes(app, first);
  EXPECT_TRUE(app.face_swap.styles_rx);
  EXPECT_TRUE(app.face_swap.settings_rx) << "settings loaded for no account yet";
  const auto started = *app.face_swap.styles_at;
  styles_job(vf::Refresh{});
  settings_job(app::kFaceSwapSettingsLoad);
  app::Frame soon;
  soon.now = started + 59s;
  app::frame_mode_page_refreshes(app, soon);
  EXPECT_FALSE(app.face_swap.styles_rx);
  EXPECT_FALSE(app.face_swap.settings_rx) << "loaded for this account";
  app::Frame later;
  later.now = started + 60s;
  app::frame_mode_page_refreshes(app, later);
  EXPECT_TRUE(app.face_swap.styles_rx);
  styles_job(vf::Refresh{});
}

// Picking another page in the sidebar lets go of the saved Result's preview image (it is read again
// when shown); picking the Face Swap page keeps it.
TEST_F(FaceSwapArea, PickingAnotherPageReleasesTheResultPreview) {
  app_builder::given(app).face_swap_result_preview("job-1");
  app::modes_page_switched(app, "faceSwap");
  EXPECT_TRUE(app.face_swap.result_preview);
  app::modes_page_switched(app, "timing");
  EXPECT_FALSE(app.face_swap.result_preview);
}

// The page: the guide's sliders and reset save (a failed save is reported on both), the owner
// controls only on the account's own Styles, and the delete confirmation.
TEST_F(FaceSwapArea, PageControls) {
  headless::Gui gui(ImVec2(1440, 3000));
  probe_log::set_recording(true);
  styles_job(vf::Refresh{});
  settings_job(app::kFaceSwapSettingsLoad);
  settings_job(1);
  styles_job(vf::Refresh{});
  auto draw = [&] {
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1100, 3000));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    app::run_face_swap_page(app);
    ImGui::End();
  };
  auto find = [&](ui::probe::Item::Kind kind, std::string_view text) {
    gui.frames(2, draw);
    return probe_log::find(kind, text);
  };
  auto click = [&](std::string_view text) {
    const auto* item = find(ui::probe::Item::Kind::Button, text);
    ASSERT_TRUE(item) << text;
    gui.click(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2), draw);
    gui.mouse_move(ImVec2(-100, -100));
  };
  EXPECT_TRUE(find(ui::probe::Item::Kind::Label, "Shared"));
  EXPECT_TRUE(find(ui::probe::Item::Kind::Label, "1 platform Styles available"));
  // Four own Styles, each with Delete; the platform Style has none.
  int deletes = 0;
  gui.frames(2, draw);
  for (const auto& item : probe_log::items())
    deletes += item.kind == ui::probe::Item::Kind::Button && item.text == "Delete";
  EXPECT_EQ(deletes, 4);

  app_builder::given(app).face_guide({1.3f, 0.2f});
  click("Reset guide");
  EXPECT_EQ(app.booth.face_guide.scale, 1.0f);
  EXPECT_EQ(store::get_setting_opt(ai::face_guide_settings_path().value()).value(), "{\"scale\":1.0,\"offsetY\":0.0}");

  click("Delete");
  EXPECT_TRUE(find(ui::probe::Item::Kind::Label, "Delete this Style?"));
  click("Keep");
  EXPECT_FALSE(find(ui::probe::Item::Kind::Label, "Delete this Style?"));
  click("Delete");
  click("Confirm delete");
  ASSERT_TRUE(app.face_swap.styles_rx);
  for (int i = 0; i < 4000 && app.face_swap.styles_rx; ++i) {
    app::Frame f;
    app::poll_face_swap_styles_rx(app, f);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(ids(), (std::vector<std::string>{"m1", "f2", "c1", "p1"}));

  // Offline: the controls that need the back end are disabled.
  app_builder::given(app).online(false);
  app_builder::given(app).fresh(app_builder::Fresh::FaceSwapThumbnails);
  const auto* refresh = find(ui::probe::Item::Kind::Button, "Refresh styles");
  ASSERT_TRUE(refresh);
  EXPECT_FALSE(refresh->enabled);
  EXPECT_TRUE(find(ui::probe::Item::Kind::Label, "Preview unavailable"));

  // A store that cannot save: reported after the reset as after a slider.
  store::testing::close_store();
  fs::remove_all(data.data_dir());
  std::ofstream(data.data_dir()) << "not a folder";
  click("Reset guide");
  EXPECT_EQ(app.face_swap.status.rfind("Could not save guide: ", 0), 0u) << app.face_swap.status;
}

}  // namespace
