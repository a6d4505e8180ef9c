// The capture screen's page: what it draws of its view record and the presses it reports, and the
// layout numbers of the live picture, the previews, the take-photo button and the face guide.
#include <gtest/gtest.h>

#include <cmath>

#include "headless.h"
#include "support/probe_log.h"
#include "ui/widgets.h"
#include "views/capture_screen.h"

namespace {

using probe_log::Item;

// Draws the capture page in a headless GUI and checks it through the probe log, which holds the
// labels and buttons drawn, with their places. A case starts from a view record that offers nearly
// everything, changes one field, draws, and looks items up by kind and text. Recording is on for
// the life of the fixture and switched off after it. The layout tests further down call the
// geometry functions with plain numbers and draw no page.
struct CapturePage : ::testing::Test {
  headless::Gui gui;
  live_view::LiveViewSettings settings;
  std::vector<std::optional<platform::Texture>> previews;
  std::optional<guest::CaptureAction> action;

  CapturePage() { probe_log::set_recording(true); }
  ~CapturePage() override { probe_log::set_recording(false); }

  guest::CaptureView view() {
    guest::CaptureView v{.title = "PHOTO 2 / 3", .settings = settings, .previews = previews};
    v.retake = true;
    v.get_ready_seconds = 2;
    v.take_button = true;
    v.take_button_text = "NEXT";
    v.countdown_number = 3;
    return v;
  }
  // The returned function keeps a reference to v, so v must outlive it. It clears the log before
  // drawing, which leaves the items of the last frame alone to be found.
  std::function<void()> drawing(const guest::CaptureView& v) {
    return [this, &v] {
      probe_log::clear();
      const ImGuiViewport* vp = ImGui::GetMainViewport();
      ImGui::SetNextWindowPos(vp->Pos);
      ImGui::SetNextWindowSize(vp->Size);
      ImGui::Begin("capture-page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
      // Stored only when there is one, so the empty result of a later frame does not wipe out a
      // press.
      if (auto a = guest::draw_capture_screen(v)) action = a;
      ImGui::End();
    };
  }
  static bool shown(Item::Kind kind, std::string_view text) { return probe_log::find(kind, text) != nullptr; }
};

TEST_F(CapturePage, DrawsWhatTheViewOffers) {
  struct Case {
    const char* what;
    std::function<void(guest::CaptureView&)> change;
    // What should be seen, in the order of the checks below; missing defaults to false, so just
    // the last row has to name it.
    bool retake, get_ready, button, card, missing = false;
  };
  const Case cases[] = {
      {"everything", [](guest::CaptureView&) {}, true, true, true, false},
      {"no RETAKE", [](guest::CaptureView& v) { v.retake = false; }, false, true, true, false},
      {"preview mode", [](guest::CaptureView& v) { v.show_live = false; }, false, true, true, false},
      {"pause over", [](guest::CaptureView& v) { v.get_ready_seconds = 0; }, true, false, true, false},
      {"no button", [](guest::CaptureView& v) { v.take_button = false; }, true, true, false, false},
      {"tethered", [](guest::CaptureView& v) { v.camera_not_ready = true; }, true, false, false, true},
      // A camera that is gone: the card says so in plain words, and nothing offers a photo.
      {"camera gone", [](guest::CaptureView& v) { v.camera_missing = true; }, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record keeps one row's change out of the next. Some fields reach beyond their own
    // item: show_live = false hides RETAKE though retake is still true, and camera_not_ready hides
    // both the Get ready label and the button.
    guest::CaptureView v = view();
    c.change(v);
    action.reset();
    gui.frames(2, drawing(v));
    EXPECT_TRUE(shown(Item::Kind::Label, "PHOTO 2 / 3"));
    EXPECT_EQ(shown(Item::Kind::Button, "RETAKE"), c.retake);
    EXPECT_EQ(shown(Item::Kind::Label, "Get ready: 2"), c.get_ready);
    EXPECT_EQ(shown(Item::Kind::Button, "NEXT"), c.button);
    EXPECT_EQ(shown(Item::Kind::Label, "Camera is not ready"), c.card);
    EXPECT_EQ(shown(Item::Kind::Label, "Camera not available"), c.missing);
    EXPECT_FALSE(action) << "nothing pressed";
  }
  guest::CaptureView v = view();
  v.preparing_camera = true;
  gui.frame(drawing(v));
  EXPECT_TRUE(shown(Item::Kind::Label, "Preparing camera for the photo\u2026"));
}

TEST_F(CapturePage, ReportsEachPress) {
  for (std::string_view button : {"RETAKE", "NEXT"}) {
    SCOPED_TRACE(button);
    guest::CaptureView v = view();
    action.reset();
    auto draw = drawing(v);
    gui.frames(2, draw);
    // The frames above put the button into the log. Its centre is worked out before the click
    // draws again, as that drawing clears the log.
    const Item* item = probe_log::find(Item::Kind::Button, button);
    ASSERT_TRUE(item);
    gui.click(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2), draw);
    gui.mouse_move(ImVec2(-100, -100));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->retake, button == "RETAKE");
    EXPECT_EQ(action->take_photo, button == "NEXT");
  }
}

TEST(CaptureLayout, PreviewStripLiveViewAndTakeButtonGeometry) {
  live_view::LiveViewSettings s;
  s.photoPreviewsSize = 150;
  EXPECT_FLOAT_EQ(guest::preview_strip_cell(s, 1000, 3), 96);
  EXPECT_FLOAT_EQ(guest::preview_strip_cell(s, 500, 10), 50);  // shrinks to W / k
  // No previews gives a cell of 0, where W / k would divide by zero.
  EXPECT_FLOAT_EQ(guest::preview_strip_cell(s, 500, 0), 0);
  EXPECT_FLOAT_EQ(guest::live_height_budget(s, 800, 96, true), 800 - 54 - 96 - 12);

  s.liveViewOrientation = "vertical";
  s.heightPercent = 100;
  // A 1200 x 800 picture is shown upright at 2:3, so the height of 900 gives a width of 600. The
  // crop keeps (2/3) / (3/2) = 4/9 of the source's width, which puts uv0.x at about 0.278.
  auto p = guest::live_picture(s, 1200, 800, 900, 2000, false);
  EXPECT_FLOAT_EQ(p.height, 900);
  EXPECT_FLOAT_EQ(p.width, 600);
  // 2:3 out of 3:2: a centre crop of 4/9 of the width.
  EXPECT_NEAR(p.uv0.x, (1 - 4.0 / 9) / 2, 1e-5);
  EXPECT_NEAR(p.uv0.y, 0, 1e-6);
  // Mirroring swaps the left and right texture edges, so uv0.x goes from about 0.278 to 0.722.
  auto m = guest::live_picture(s, 1200, 800, 900, 2000, true);
  EXPECT_FLOAT_EQ(m.uv0.x, p.uv1.x);

  s.fullScreenTakePhotoButtonPosition = "top-right";
  s.fullScreenTakePhotoButtonShape = "circle";
  s.fullScreenTakePhotoButtonSize = 140;
  auto g = guest::take_photo_button_geometry(s, ImVec2(0, 0), ImVec2(1920, 1080));
  EXPECT_FLOAT_EQ(g.max.x - g.min.x, 112);
  EXPECT_FLOAT_EQ(g.max.y - g.min.y, 34);
  // The left edge is at 1684; with the width of 112 the right edge is at 1796, 124 in from the
  // screen's edge.
  EXPECT_FLOAT_EQ(g.min.x, 1920 - 236);
  s.fullScreenTakePhotoButtonPosition = "center";
  g = guest::take_photo_button_geometry(s, ImVec2(0, 0), ImVec2(1920, 1080));
  // At the centre the same size setting gives a button 1.4 times as wide, 156.8 instead of 112.
  EXPECT_FLOAT_EQ(g.max.x - g.min.x, 112 * 1.4f);
  EXPECT_FLOAT_EQ(g.rounding, 100);

  headless::Gui gui;
  s.fullScreenTakePhotoButtonColor = "#12345";  // five digits: the default violet
  s.fullScreenTakePhotoButtonOpacity = 100;
  EXPECT_EQ(guest::take_photo_button_fill(s), IM_COL32(124, 58, 237, 255));
}

}  // namespace

TEST(FaceGuide, DashedOutline) {
  // The oval fills the 100 x 200 rectangle, so its centre is (50, 100) and angle 0 lies at (100,
  // 100). Of 72 chords 24 are left out, which leaves 48.
  auto chords = guest::face_guide_chords({ImVec2(0, 0), ImVec2(100, 200)});
  EXPECT_EQ(chords.size(), 48u) << "every third of the 72 chords is left out";
  EXPECT_NEAR(chords[0].first.x, 100, 0.01f);  // from angle 0 on the right edge
  EXPECT_NEAR(chords[0].first.y, 100, 0.01f);
  EXPECT_TRUE(guest::face_guide_chords({}).empty());
}
