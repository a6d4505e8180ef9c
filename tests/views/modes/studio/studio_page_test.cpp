// The Tethered Studio page and its adjustment editor, headless: slider steps, change detection,
// masks, brush painting, resets, enabled rules and the layout at 720 points.
#include "views/modes/studio/studio_page.h"
#include "support/probe_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui_harness.h"

namespace {

namespace studio_sp = views::studio_page;
using studio_store::ToneRecipe;
using ui_test::Kind;

// The page's inputs as plain fields that a test changes between frames. view() builds a new page
// view from them for each frame, the page writes its edits into `form`, and `action` keeps the
// last action returned.
struct StudioPageRun {
  studio_sp::StudioForm form;
  std::string status;
  // The sizes are exactly 3 × 1,048,576 bytes and one byte short of 1,048,576.
  std::vector<studio_sp::OriginalRow> originals{{"a1", "IMG_0001.CR3", 3'145'728}, {"a0", "IMG_0000.JPG", 1'048'575}};
  std::string selected = "a1";
  bool preview = true;
  bool preview_mode = false;
  bool export_running = false;
  bool upload_running = false;
  bool session = true;
  float width = -1;
  std::optional<studio_sp::StudioAction> action;

  // The account and event conditions are fixed as met, so a test varies only the conditions held
  // in the fields above.
  studio_sp::StudioPageView view() {
    studio_sp::StudioPageView v{form, status, originals, selected};
    v.preview_mode = preview_mode;
    v.signed_in = true;
    v.has_account_id = true;
    v.has_active_event = true;
    v.has_preview = preview;
    // The texture ID is a made-up handle; with it goes a size of 600 × 400, and no test here looks
    // at the picture's pixels.
    if (preview) v.preview_texture = ui::TextureRef{reinterpret_cast<ImTextureID>(std::uintptr_t{7}), 600, 400};
    v.export_job_running = export_running;
    v.session_present = session;
    v.upload_worker_running = upload_running;
    v.available_width = width;
    return v;
  }
  // The returned function keeps `this`, so the run must outlive it and stay where it is. It calls
  // view() when it runs, so a field changed after draw() still shows in the next frame.
  std::function<void()> draw() {
    return [this] {
      ui_test::in_window([&] {
        auto a = studio_sp::draw_studio_page(view());
        if (a) action = a;
      });
    };
  }
};

// GoogleTest makes a new fixture for each TEST_F, so each starts with its own harness and an
// unedited form.
struct StudioPage : ::testing::Test {
  ui_test::Harness gui{ImVec2(1400, 3000)};
  StudioPageRun page;
  // Clicks a section's header to unfold it. A failed ASSERT here leaves only this method; the test
  // goes on.
  void open(std::string_view header) { ASSERT_TRUE(gui.click(Kind::Header, header, page.draw())); }
  // Draws a frame first, so the answer reflects fields the test has just changed. It is null when
  // nothing matches, and it points into the log, so read it before the next frame.
  const probe_log::Item* item(Kind kind, std::string_view text) {
    gui.frame(page.draw());
    return ui_test::find(kind, text);
  }
  // Drags the named slider's handle from its left end to `fraction` of its width, over some frames;
  // returns how many frames asked for a render.
  int drag_slider(std::string_view label, float fraction) {
    const probe_log::Item* s = item(Kind::Text, label);
    EXPECT_TRUE(s) << label;
    if (!s) return 0;
    const float y = (s->min.y + s->max.y) / 2;
    // Counts on a slider 220 points wide with 2 points left free at each end. A fraction of 0.8 is
    // 2 + 216 × 0.8 = 174.8 points from the left edge.
    const float x0 = s->min.x + 2, x1 = s->min.x + (220 - 4) * fraction + 2;
    int renders = 0;
    // One step is one frame: the flag is cleared, the pointer moved and the page drawn. A frame
    // thus adds at most 1, however many values it changed.
    auto step = [&](float x, bool down) {
      page.form.render_wanted = false;
      gui.pointer(ImVec2(x, y), down);
      gui.frame(page.draw());
      renders += page.form.render_wanted ? 1 : 0;
    };
    // The pointer arrives with the button up, so that the press in the next step starts on the
    // slider.
    step(x0, false);
    // Seven frames with the button held, from x0 at i = 0 to x1 at i = 6.
    for (int i = 0; i <= 6; ++i) step(x0 + (x1 - x0) * i / 6, true);
    step(x1, false);
    // Moves the pointer off the page so that it hovers over nothing in later frames.
    gui.pointer(ImVec2(-1000, -1000), false);
    return renders;
  }
};

TEST(StudioRules, SlidersKeepTheirStepsAndRanges) {
  // With a step of 0.05, 0.123 is 2.46 steps and goes to 2 (0.1), while 0.126 is 2.52 steps and
  // goes to 3 (0.15). A step of 0 rounds nothing but still holds the value in its range. NaN
  // becomes the minimum, so it never reaches the recipe through a slider.
  struct Case {
    float in, min, max, step, out;
  } cases[] = {
      {0.123f, -5, 5, 0.05f, 0.1f},
      {0.126f, -5, 5, 0.05f, 0.15f},
      {7.0f, -5, 5, 0.05f, 5.0f},
      {-5.3f, -5, 5, 0.05f, -5.0f},
      {12.4f, -100, 100, 1, 12.0f},
      {-99.6f, -100, 100, 1, -100.0f},
      {0.333f, 0, 1, 0, 0.333f},
      {-0.5f, 0.05f, 1, 0, 0.05f},
      {std::numeric_limits<float>::quiet_NaN(), -5, 5, 0.05f, -5.0f},
  };
  // Compared as floats with a small tolerance, because multiples of 0.05 have no exact binary
  // form.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(studio_sp::snap_slider(c.in, c.min, c.max, c.step), c.out) << c.in;
}

TEST(StudioRules, ChangeDetectionSeesEveryValueAndNaN) {
  const ToneRecipe base;
  EXPECT_FALSE(studio_sp::recipe_changed(base, base));
  // Each case changes one thing in a copy of the base. The curve and mixer cases touch the last
  // entry of their arrays, so a comparison that stops early would miss them.
  struct Case {
    const char* what;
    std::function<void(ToneRecipe&)> change;
  } cases[] = {
      {"tint", [](ToneRecipe& r) { r.tint = 1; }},
      {"curve", [](ToneRecipe& r) { r.tone_curve[2] = 76; }},
      {"mixer", [](ToneRecipe& r) { r.color_mixer[7][2] = -1; }},
      {"noise", [](ToneRecipe& r) { r.noise_reduction = 3; }},
      {"mask added", [](ToneRecipe& r) { r.radial_masks.push_back(studio_sp::new_mask()); }},
      {"brush point", [](ToneRecipe& r) { r.brush.points.emplace_back(0.5f, 0.5f); }},
      {"brush radius", [](ToneRecipe& r) { r.brush.radius = 0.05f; }},
      {"NaN exposure", [](ToneRecipe& r) { r.exposure = std::numeric_limits<float>::quiet_NaN(); }},
  };
  for (const Case& c : cases) {
    ToneRecipe r = base;
    c.change(r);
    EXPECT_TRUE(studio_sp::recipe_changed(base, r)) << c.what;
  }
  ToneRecipe nan;
  nan.exposure = std::numeric_limits<float>::quiet_NaN();
  // The same object stands on both sides, so a shortcut by address would give the wrong answer
  // here.
  EXPECT_TRUE(studio_sp::recipe_changed(nan, nan)) << "a NaN never compares equal";
  ToneRecipe with_mask;
  with_mask.linear_masks.push_back(studio_sp::new_mask());
  ToneRecipe moved = with_mask;
  // Both recipes have one linear mask, so comparing the number of masks is not enough; the fields
  // of each mask count too.
  moved.linear_masks[0].feather = 0.25f;
  EXPECT_TRUE(studio_sp::recipe_changed(with_mask, moved));
}

TEST(StudioRules, BrushPaintsAtTheSpacingUpTo512Points) {
  // A 400 × 200 picture, radius 0.04: spacing 0.04 × 0.5 × 200 / 400 = 0.01.
  studio_store::BrushMask brush;
  // Carries the stroke from frame to frame: whether one is active, and the place from which the
  // next segment is measured.
  studio_sp::BrushStroke stroke;
  EXPECT_TRUE(studio_sp::paint_brush_frame(brush, stroke, true, std::make_pair(0.5f, 0.5f), 400, 200));
  ASSERT_EQ(brush.points.size(), 1u) << "a press puts one point under the pointer";
  EXPECT_FLOAT_EQ(brush.points[0].first, 0.5f);
  EXPECT_FALSE(studio_sp::paint_brush_frame(brush, stroke, true, std::make_pair(0.505f, 0.5f), 400, 200))
      << "closer than the spacing: nothing";
  // The skipped move to 0.505 did not shift the start, so the segment runs from 0.5 to 0.535.
  // 0.035 / 0.01 rounds up to 4 equal parts of 0.00875, which puts the points at 0.50875, 0.5175,
  // 0.52625 and 0.535.
  EXPECT_TRUE(studio_sp::paint_brush_frame(brush, stroke, true, std::make_pair(0.535f, 0.5f), 400, 200));
  EXPECT_EQ(brush.points.size(), 5u) << "0.035 at spacing 0.01 lays 4 points";
  EXPECT_NEAR(brush.points.back().first, 0.535f, 1e-6);
  EXPECT_NEAR(brush.points[2].first, 0.5175f, 1e-6);
  // The pointer outside the picture is held at its edge.
  studio_sp::paint_brush_frame(brush, stroke, false, std::nullopt, 400, 200);
  EXPECT_FALSE(stroke.active) << "release ends the stroke";
  // The release ended the last stroke, so this is a new press. Each coordinate is held on its own:
  // 1.7 becomes 1 and -0.2 becomes 0.
  studio_sp::paint_brush_frame(brush, stroke, true, std::make_pair(1.7f, -0.2f), 400, 200);
  EXPECT_EQ(brush.points.back(), std::make_pair(1.0f, 0.0f));

  // 510 points and a segment that needs 5: only 2 are added, then nothing more.
  studio_store::BrushMask full;
  full.points.assign(510, {0.1f, 0.1f});
  // Starts in the middle of a stroke at (0.1, 0.1), so the next call draws a segment and not a
  // first point.
  studio_sp::BrushStroke s{true, 0.1f, 0.1f};
  EXPECT_TRUE(studio_sp::paint_brush_frame(full, s, true, std::make_pair(0.145f, 0.1f), 400, 200));
  EXPECT_EQ(full.points.size(), 512u);
  // 0.045 / 0.01 rounds up to 5 parts of 0.009. The two that fit are 0.109 and 0.118, so the line
  // is cut short and not stretched to the pointer.
  EXPECT_NEAR(full.points.back().first, 0.118f, 1e-6);
  // The return value tells whether points were added, so a full brush gives false even though the
  // pointer moved.
  EXPECT_FALSE(studio_sp::paint_brush_frame(full, s, true, std::make_pair(0.5f, 0.5f), 400, 200));
  EXPECT_EQ(full.points.size(), 512u);
  EXPECT_TRUE(s.active);
  EXPECT_FLOAT_EQ(s.x, 0.5f) << "at the limit the stroke still follows the pointer";
}

TEST(StudioRules, RowsTonesAndButtons) {
  EXPECT_EQ(studio_sp::original_row_text({"a", "big.cr3", 3'145'728}), "big.cr3 \u00b7 3 MB");
  // The size is cut down to whole megabytes of 1,048,576 bytes, not rounded, so one byte less
  // shows 0.
  EXPECT_EQ(studio_sp::original_row_text({"a", "small.jpg", 1'048'575}), "small.jpg \u00b7 0 MB");
  EXPECT_EQ(studio_sp::studio_status_tone("Could not save Studio settings: x"), ui::Tone::Danger);
  // The tone is judged from the text alone, and "Camera busy" after this prefix does not make it
  // an error.
  EXPECT_EQ(studio_sp::studio_status_tone("Studio original: Camera busy"), ui::Tone::Success);

  StudioPageRun p;
  // Preview mode and a running export block all three buttons. A running upload blocks only
  // approving, and a missing session blocks approving and saving the approved picture but not the
  // export check.
  struct Case {
    const char* what;
    std::function<void(StudioPageRun&)> set;
    bool check, approve, save_approved;
  } cases[] = {
      {"idle", [](StudioPageRun&) {}, true, true, true},
      {"preview mode", [](StudioPageRun& q) { q.preview_mode = true; }, false, false, false},
      {"export running", [](StudioPageRun& q) { q.export_running = true; }, false, false, false},
      {"upload worker", [](StudioPageRun& q) { q.upload_running = true; }, true, false, true},
      {"no session", [](StudioPageRun& q) { q.session = false; }, true, false, false},
  };
  for (const Case& c : cases) {
    // A new run for each case, so no condition carries over to the next.
    StudioPageRun q;
    c.set(q);
    auto v = q.view();
    EXPECT_EQ(studio_sp::check_export_enabled(v), c.check) << c.what;
    EXPECT_EQ(studio_sp::approve_enabled(v), c.approve) << c.what;
    EXPECT_EQ(studio_sp::save_approved_enabled(v), c.save_approved) << c.what;
  }
  // Capture: RAW formats need a Canon or Nikon camera.
  p.form.settings.capture_format = studio_store::CaptureFormat::Raw;
  // The run leaves the camera choice at its default, which is neither of the two, so Raw is
  // refused while Jpeg below is allowed.
  EXPECT_FALSE(studio_sp::capture_enabled(p.view()));
  p.form.settings.capture_format = studio_store::CaptureFormat::Jpeg;
  EXPECT_TRUE(studio_sp::capture_enabled(p.view()));
}

TEST_F(StudioPage, SliderDragsRenderOncePerChangedFrameInSteps) {
  // Two frames without input must leave the flag down; otherwise the page would ask for a render
  // on each frame it draws.
  page.form.render_wanted = false;
  gui.frame(page.draw());
  gui.frame(page.draw());
  EXPECT_FALSE(page.form.render_wanted) << "a frame without changes renders nothing";
  const int renders = drag_slider("Exposure", 0.8f);
  EXPECT_GT(renders, 0);
  // At most one render for each of the seven frames with the button held. The release happens at
  // the last position, so it changes nothing more.
  EXPECT_LE(renders, 7);
  const float e = page.form.recipe.exposure;
  EXPECT_GT(e, 2.0f);
  // Dividing by the step, rounding and multiplying again must give the same value back, which
  // shows that it is a multiple of 0.05 within float error.
  EXPECT_NEAR(std::round(e / 0.05f) * 0.05f, e, 1e-5) << e;
  drag_slider("Contrast", 0.3f);
  EXPECT_EQ(page.form.recipe.contrast, std::round(page.form.recipe.contrast));
  // 0.3 lies left of the middle of the slider, where Contrast is negative.
  EXPECT_LT(page.form.recipe.contrast, 0);
}

TEST_F(StudioPage, MasksStopAtEightAndRenumberAfterARemoval) {
  open("Masks");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(gui.click(Kind::Button, "Add Linear gradient", page.draw()));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(gui.click(Kind::Button, "Add Radial gradient", page.draw()));
  EXPECT_EQ(page.form.recipe.linear_masks.size(), 5u);
  EXPECT_EQ(page.form.recipe.radial_masks.size(), 3u);
  // The limit counts both kinds together: 5 linear and 3 radial make 8, so both buttons stop
  // although neither list has 8 masks.
  EXPECT_FALSE(item(Kind::Button, "Add Linear gradient")->enabled);
  EXPECT_FALSE(item(Kind::Button, "Add Radial gradient")->enabled);
  const auto& m = page.form.recipe.linear_masks[0];
  EXPECT_TRUE(m.enabled);
  EXPECT_FLOAT_EQ(m.feather, 0.5f);

  // Remove the second linear mask: the third moves up and is numbered 2 from the next frame.
  page.form.recipe.linear_masks[2].exposure = 1.5f;
  open("Linear gradient 2");
  ASSERT_TRUE(gui.click(Kind::Button, "Remove mask", page.draw()));
  ASSERT_EQ(page.form.recipe.linear_masks.size(), 4u);
  EXPECT_FLOAT_EQ(page.form.recipe.linear_masks[1].exposure, 1.5f);
  // Seven masks leave room for one more. item() also draws the new frame that the two header
  // checks below read.
  EXPECT_TRUE(item(Kind::Button, "Add Linear gradient")->enabled);
  EXPECT_TRUE(ui_test::drawn(Kind::Header, "Linear gradient 4"));
  EXPECT_FALSE(ui_test::drawn(Kind::Header, "Linear gradient 5"));

  // A radial mask has no Angle; an unticked mask greys its sliders but keeps their values.
  page.form.recipe.linear_masks.clear();
  page.form.recipe.radial_masks.resize(1);
  open("Radial gradient 1");
  EXPECT_FALSE(item(Kind::Text, "Angle"));
  EXPECT_TRUE(item(Kind::Text, "Feather")->enabled);
  page.form.recipe.radial_masks[0].feather = 0.7f;
  // The tick box is found as Text, by its caption, just like the sliders.
  ASSERT_TRUE(gui.click(Kind::Text, "Enable mask", page.draw()));
  EXPECT_FALSE(page.form.recipe.radial_masks[0].enabled);
  EXPECT_FALSE(item(Kind::Text, "Feather")->enabled);
  EXPECT_FALSE(item(Kind::Text, "Invert")->enabled);
  // Unticking must not lose the setting, so that ticking the mask again brings back the same look.
  EXPECT_FLOAT_EQ(page.form.recipe.radial_masks[0].feather, 0.7f);
}

TEST_F(StudioPage, ResetsKeepWhatTheyShould) {
  open("Tone Curve");
  page.form.recipe.tone_curve = {10, 60, 90};
  ASSERT_TRUE(gui.click(Kind::Button, "Reset curve", page.draw()));
  EXPECT_EQ(page.form.recipe.tone_curve, (std::array<std::uint8_t, 3>{25, 50, 75}));

  open("Color Mixer");
  // Each band gets the same values, none of them zero, so the loop below shows both the band that
  // was reset and those that were not.
  for (auto& band : page.form.recipe.color_mixer) band = {5, 6, 7};
  // The band chips: a click chooses that band, a click on the chosen one changes nothing.
  ASSERT_TRUE(gui.click(Kind::Button, "Aqua", page.draw()));
  EXPECT_EQ(page.form.mixer_band, 4);
  ASSERT_TRUE(gui.click(Kind::Button, "Aqua", page.draw()));
  EXPECT_EQ(page.form.mixer_band, 4);
  // Works on the band chosen in the form, which is 4 after the clicks on Aqua.
  ASSERT_TRUE(gui.click(Kind::Button, "Reset band", page.draw()));
  for (int b = 0; b < 8; ++b)
    EXPECT_EQ(page.form.recipe.color_mixer[b],
              (b == 4 ? studio_store::MixerBand{0, 0, 0} : studio_store::MixerBand{5, 6, 7}))
        << b;

  page.form.recipe.exposure = 1;
  page.form.recipe.linear_masks.push_back(studio_sp::new_mask());
  // Exactly the limit of 512 points, which is what brings up the message.
  page.form.recipe.brush.points.assign(512, {0.2f, 0.2f});
  page.form.recipe.brush.radius = 0.1f;
  open("Brush mask");
  EXPECT_TRUE(item(Kind::Label, "Brush limit reached. Clear the brush to redraw."));
  ASSERT_TRUE(gui.click(Kind::Button, "Clear brush", page.draw()));
  EXPECT_TRUE(page.form.recipe.brush.points.empty());
  EXPECT_FLOAT_EQ(page.form.recipe.brush.radius, 0.1f) << "the brush keeps its radius";
  EXPECT_FALSE(item(Kind::Label, "Brush limit reached. Clear the brush to redraw."));

  // These two switches and the chosen band belong to the form, not to the recipe, so resetting the
  // recipe leaves them alone.
  page.form.show_original = true;
  page.form.paint_brush = true;
  ASSERT_TRUE(gui.click(Kind::Button, "Reset adjustments", page.draw()));
  // The whole recipe goes back to its defaults, so the brush radius is reset here too, unlike with
  // "Clear brush".
  EXPECT_EQ(page.form.recipe, ToneRecipe{});
  EXPECT_EQ(page.form.mixer_band, 4);
  EXPECT_TRUE(page.form.show_original);
  EXPECT_TRUE(page.form.paint_brush);
}

TEST_F(StudioPage, PaintingOnThePreviewAndShowOriginal) {
  page.form.paint_brush = true;
  gui.frame(page.draw());
  gui.frame(page.draw());
  // The preview picture is found in the log under this name, which gives its place on the screen.
  const probe_log::Item* picture = item(Kind::Text, "studio-original");
  ASSERT_TRUE(picture);
  // Copied out of the log entry before the click, since the click draws frames that replace the
  // log.
  const ImVec2 at((picture->min.x + picture->max.x) / 2, (picture->min.y + picture->max.y) / 2);
  gui.click_at(at, page.draw());
  ASSERT_EQ(page.form.recipe.brush.points.size(), 1u) << "a click adds exactly one point";
  // A stroke left active would join the next press to this point with a line.
  EXPECT_FALSE(page.form.stroke.active);

  // Painting is still switched on here, so it is the shown original alone that stops the second
  // click.
  page.form.show_original = true;
  gui.click_at(at, page.draw());
  EXPECT_EQ(page.form.recipe.brush.points.size(), 1u) << "no painting while the original is shown";
}

TEST_F(StudioPage, TheWorkAreaStacksBelow720Points) {
  // 720 is the narrowest width that still has two columns, and 719 the first that stacks.
  page.width = 720;
  ASSERT_TRUE(item(Kind::Text, "Show original"));
  // "Show original" is part of the editor, so its position tells where the editor was placed. The
  // point is copied because the next frame replaces the log.
  const ImVec2 side_by_side = item(Kind::Text, "Show original")->min;
  page.width = 719;
  ASSERT_TRUE(item(Kind::Text, "Show original"));
  const ImVec2 stacked = item(Kind::Text, "Show original")->min;
  EXPECT_GT(side_by_side.x, 600) << "at 720 the editor is the right column";
  EXPECT_LT(stacked.x, 100) << "below 720 the editor is under the preview";
  // The editor must move down as well as left; the 200 points leave room for the preview above it.
  EXPECT_GT(stacked.y, side_by_side.y + 200);
}

TEST_F(StudioPage, PreviewModeAndEmptyStates) {
  page.preview_mode = true;
  gui.frame(page.draw());
  gui.frame(page.draw());
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "Sample original"));
  // find() reads the frame drawn last without drawing another. The buttons must be there but
  // greyed, so a missing one fails as well.
  for (const char* b : {"Capture original", "Import JPEG or RAW original", "Refresh originals", "Browse Folder",
                        "Save Studio settings", "Save adjustments"}) {
    const auto* it = ui_test::find(Kind::Button, b);
    ASSERT_TRUE(it) << b;
    EXPECT_FALSE(it->enabled) << b;
  }
  EXPECT_FALSE(ui_test::find(Kind::Button, "Check export JPEG")->enabled);
  EXPECT_TRUE(ui_test::drawn(Kind::Text, "Exposure")) << "the sliders still work in preview mode";

  page.preview_mode = false;
  // Without a preview the view gets no texture either, and the page shows a prompt in place of the
  // sliders.
  page.preview = false;
  gui.frame(page.draw());
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Select an original to edit tone, color and masks."));
  EXPECT_FALSE(ui_test::drawn(Kind::Text, "Exposure"));
}

}  // namespace
