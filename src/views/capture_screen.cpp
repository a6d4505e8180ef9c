/*
 * Lays out and draws the guest's capture screen with ImGui, one frame at a time, and keeps no
 * state between frames. draw_capture_screen decides which pieces appear. draw_capture_previews
 * first splits the free height between strip, picture and RETAKE using the pure layout functions,
 * then calls the drawing functions in screen order, since most pieces advance the ImGui cursor for
 * the next. The take-photo button and the countdown are placed from the page rectangle instead, so
 * they take no room in that flow. Presses travel back up as return values.
 */
#include "views/capture_screen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "ai/face_guide.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/welcome.h"

namespace guest {

// The cell is the size setting as a percentage of 64 px, narrowed when the row would not fit: size
// 100 with 6 photos in 300 px gives min(64, 50) = 50. The test for zero photos also guards the
// division. A result of 0 makes draw_preview_strip draw nothing and take no height.
float preview_strip_cell(const live_view::LiveViewSettings& s, float width, std::size_t shown) {
  if (shown == 0 || !s.showPhotoPreviews || s.photoPreviewsPlacement != "outside") return 0;
  return std::min(static_cast<float>(s.photoPreviewsSize) * 64.0f / 100.0f, width / static_cast<float>(shown));
}

// Height left for the picture after the 54 px RETAKE row, the strip and 12 px of slack: 600 with
// RETAKE and a 64 px cell leaves 470. With inside placement RETAKE lies over the picture, so
// nothing is deducted for it. The floor of 1 keeps the budget positive in a tiny window.
float live_height_budget(const live_view::LiveViewSettings& s, float height, float cell, bool retake_allowed) {
  bool outside = s.photoPreviewsPlacement == "outside";
  return std::max(height - (outside && retake_allowed ? 54.0f : 0.0f) - cell - 12.0f, 1.0f);
}

LivePicture live_picture(const live_view::LiveViewSettings& s, int w, int h, float budget, float avail_w, bool mirror) {
  LivePicture p;
  float r =
      s.liveViewOrientation == "vertical" ? 2.0f / 3.0f : static_cast<float>(w) / static_cast<float>(std::max(h, 1));
  // Height follows the budget, but is capped at avail_w / r so that the derived width still fits.
  // With budget 470 at 100 percent, avail_w 600 and r 1.5, the cap wins: 400 high and 600 wide.
  p.height = std::max(std::min(budget * static_cast<float>(s.heightPercent) / 100.0f, avail_w / r), 1.0f);
  p.width = r * p.height;
  // mx and my are the fractions cut from each side so the frame fills ratio r without stretching.
  // A 1920 × 1080 frame shown vertically (r = 2/3) keeps 720 / 1920 = 0.375 of its width, so mx =
  // 0.3125 and my = 0. When the ratios match, both are 0.
  float mx = (1 - std::min(static_cast<float>(h) * r / static_cast<float>(std::max(w, 1)), 1.0f)) / 2;
  float my = (1 - std::min(static_cast<float>(w) / (static_cast<float>(std::max(h, 1)) * r), 1.0f)) / 2;
  // Mirroring swaps the left and right u coordinates, which flips the picture; the crop is
  // symmetric, so the same part of the frame stays visible.
  p.uv0 = ImVec2(mirror ? 1 - mx : mx, my);
  p.uv1 = ImVec2(mirror ? mx : 1 - mx, 1 - my);
  return p;
}

// The top-right variant is a fixed 112 × 34 px and ignores the shape and size settings. Its
// size_factor stays at the default 100, so the label keeps its 18 px size. Any other position
// centres the button in the rectangle.
TakeButtonGeometry take_photo_button_geometry(const live_view::LiveViewSettings& s, ImVec2 a, ImVec2 b) {
  TakeButtonGeometry g;
  if (s.fullScreenTakePhotoButtonPosition == "top-right") {
    g.min = ImVec2(b.x - 236, a.y + 16);
    g.max = ImVec2(b.x - 124, a.y + 50);
    g.rounding = 12;
    return g;
  }
  bool circle = s.fullScreenTakePhotoButtonShape == "circle";
  g.size_factor = static_cast<float>(s.fullScreenTakePhotoButtonSize);
  float w = (circle ? 112.0f : 180.0f) * g.size_factor / 100, h = (circle ? 112.0f : 58.0f) * g.size_factor / 100;
  ImVec2 c((a.x + b.x) / 2, (a.y + b.y) / 2);
  g.min = ImVec2(c.x - w / 2, c.y - h / 2);
  g.max = ImVec2(c.x + w / 2, c.y + h / 2);
  // At size 100 the circle's half side is 56, less than this rounding, so the corners meet in a
  // full circle.
  g.rounding = circle ? 100 : 12;
  return g;
}

namespace {
// The sRGB transfer curve and its inverse: a straight segment near black, a power curve above it.
float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float to_srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }
}  // namespace

// Dividing by the alpha again cancels the scaling, so opacity changes only the alpha and leaves
// the hue and brightness as set: at 50 percent a linear 0.2 becomes 0.1, then 0.1 / 0.5 = 0.2.
ImU32 take_photo_button_fill(const live_view::LiveViewSettings& s) {
  ImU32 base = views::welcome::parse_hex_colour(s.fullScreenTakePhotoButtonColor, IM_COL32(124, 58, 237, 255));
  ImVec4 c = ImGui::ColorConvertU32ToFloat4(base);
  float k = std::clamp(static_cast<float>(s.fullScreenTakePhotoButtonOpacity) / 100.0f, 0.0f, 1.0f);
  // Linear, premultiplied (alpha 1), every channel scaled, then back to gamma-encoded straight colour.
  float r = to_linear(c.x) * k, g = to_linear(c.y) * k, bl = to_linear(c.z) * k, al = k;
  // Zero opacity must leave here, as the next line would divide by zero.
  if (al <= 0) return IM_COL32(0, 0, 0, 0);
  return ImGui::ColorConvertFloat4ToU32(ImVec4(to_srgb(r / al), to_srgb(g / al), to_srgb(bl / al), al));
}

// Draws the loaded previews as one centred row. The images go straight to the draw list, which
// takes no layout space, so the start position is read first and a Dummy then claims the row's
// height.
void draw_preview_strip(std::uint32_t opacity, const std::vector<std::optional<platform::Texture>>& previews, float c) {
  if (c <= 0) return;
  ImVec2 o = ImGui::GetCursorScreenPos();
  float w = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(std::max(w, 1.0f), c));
  std::size_t k = 0;
  // Counts with the same test as the loop below; if the two differed, the row would sit off
  // centre.
  for (const auto& p : previews) k += p && *p ? 1 : 0;
  auto alpha = static_cast<int>(std::clamp(std::lround(opacity / 100.0 * 255), 0L, 255L));
  float cx = o.x + w / 2;
  std::size_t n = 0;
  for (const auto& p : previews) {
    if (!p || !*p) continue;
    // Centres lie half a cell in from the row's left end: three 64 px cells land at -64, 0 and +64
    // from the middle.
    float cell_cx = cx - static_cast<float>(k) * c / 2 + (static_cast<float>(n) + 0.5f) * c;
    // Leaves 4 px between neighbouring cells; the smaller of the two scales then fits the whole
    // photo without cropping.
    float side = std::max(c - 4, 1.0f);
    float s = std::min(side / p->width(), side / p->height());
    ImVec2 half(p->width() * s / 2, p->height() * s / 2);
    ImVec2 cc(cell_cx, o.y + c / 2);
    ImGui::GetWindowDrawList()->AddImage(p->id(), ImVec2(cc.x - half.x, cc.y - half.y),
                                         ImVec2(cc.x + half.x, cc.y + half.y), ImVec2(0, 0), ImVec2(1, 1),
                                         IM_COL32(255, 255, 255, alpha));
    ++n;
  }
}

namespace {
// Shared by both RETAKE placements. Rounding 27 is half the 54 px height, giving round ends.
ui::Button retake_button_look() {
  ui::Button b = ui::button("RETAKE");
  b.fill = ui::colour::kWhite;
  b.text_size = 16;
  b.rounding = 27;
  b.min_size = ImVec2(150, 54);
  return b;
}
}  // namespace

bool draw_retake_button() {
  ImVec2 avail = ImGui::GetContentRegionAvail();
  ImVec2 c = ImGui::GetCursorScreenPos();
  ImVec2 mn(c.x + (avail.x - 150) / 2, c.y);
  bool clicked = centered_column("retake", mn, ImVec2(mn.x + 150, mn.y + 54), retake_button_look(), true);
  // Claims the same 54 px that live_height_budget deducts; the two numbers must change together.
  ImGui::Dummy(ImVec2(std::max(avail.x, 1.0f), 54));
  return clicked;
}

// Each step is 5 degrees. Leaving out i = 2, 5, 8 and so on gives 10 degree dashes with 5 degree
// gaps, 48 chords in all; the last chord joins the first into one dash across the start point. An
// empty box yields no chords.
std::vector<std::pair<ImVec2, ImVec2>> face_guide_chords(const Rect& box) {
  std::vector<std::pair<ImVec2, ImVec2>> out;
  if (box.width() <= 0 || box.height() <= 0) return out;
  ImVec2 c((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2);
  float rx = box.width() / 2, ry = box.height() / 2;
  auto point = [&](int i) {
    double a = i * 2 * std::numbers::pi / 72;
    return ImVec2(c.x + rx * static_cast<float>(std::cos(a)), c.y + ry * static_cast<float>(std::sin(a)));
  };
  for (int i = 1; i <= 72; ++i)
    if (i % 3 != 2) out.emplace_back(point(i - 1), point(i));
  return out;
}

namespace {
// The angle comes from ImGui's clock at 6 radians a second, about one turn a second, so no
// animation state is kept.
void draw_spinner(ImVec2 centre, float radius) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float t = static_cast<float>(ImGui::GetTime()) * 6.0f;
  dl->PathArcTo(centre, radius, t, t + 4.5f, 24);
  dl->PathStroke(ui::colour::kAccent, 0, 3);
}
}  // namespace

// Returns the picture's rectangle only when a frame was drawn, which the caller needs to place
// RETAKE over it. Without a frame, an error message wins over the spinner, and with neither
// nothing is drawn.
std::optional<Rect> draw_live_view(const LiveViewState& live, float budget, const live_view::LiveViewSettings& s,
                                   const std::vector<std::optional<platform::Texture>>& previews, bool mirror,
                                   const std::optional<FaceGuideOval>& face_guide) {
  if (!live.frame || !*live.frame) {
    if (live.error) {
      ui::label("Live View: " + *live.error);
    } else if (live.starting) {
      ImVec2 c = ImGui::GetCursorScreenPos();
      float w = ImGui::GetContentRegionAvail().x;
      draw_spinner(ImVec2(c.x + w / 2, c.y + 20), 14);
      ImGui::Dummy(ImVec2(std::max(w, 1.0f), 40));
    }
    return std::nullopt;
  }
  float avail_w = ImGui::GetContentRegionAvail().x;
  LivePicture p = live_picture(s, live.frame->width(), live.frame->height(), budget, avail_w, mirror);
  ImVec2 c = ImGui::GetCursorScreenPos();
  Rect r{ImVec2(c.x + (avail_w - p.width) / 2, c.y), ImVec2(c.x + (avail_w + p.width) / 2, c.y + p.height)};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddImage(live.frame->id(), r.min, r.max, p.uv0, p.uv1);
  ImGui::Dummy(ImVec2(std::max(avail_w, 1.0f), p.height));
  if (face_guide) {
    // The oval comes back relative to the picture, so the picture's corner is added below to get
    // screen positions.
    ai::OvalRect oval = ai::face_guide_oval_rect(r.width(), r.height(), r.width() / std::max(r.height(), 1.0f),
                                                 face_guide->scale, face_guide->offset_y);
    Rect box{ImVec2(r.min.x + oval.x, r.min.y + oval.y),
             ImVec2(r.min.x + oval.x + oval.width, r.min.y + oval.y + oval.height)};
    for (const auto& [a, b] : face_guide_chords(box)) dl->AddLine(a, b, IM_COL32(170, 170, 170, 170), 4);
  }
  if (s.showPhotoPreviews && s.photoPreviewsPlacement == "inside") {
    std::size_t k = 0;
    for (const auto& t : previews) k += t && *t ? 1 : 0;
    // Inside cells are also limited by the picture's own width and height. The count is raised to
    // at least 1 to avoid dividing by zero.
    float e = std::min({static_cast<float>(s.photoPreviewsSize) * 0.64f,
                        r.width() / static_cast<float>(std::max<std::size_t>(k, 1)), r.height()});
    bool top = s.photoPreviewsInsidePosition == "top";
    auto alpha = static_cast<int>(std::clamp(std::lround(s.photoPreviewsOpacity / 100.0 * 255), 0L, 255L));
    std::size_t n = 0;
    for (const auto& t : previews) {
      if (!t || !*t) continue;
      float sc = std::min(e / t->width(), e / t->height());
      ImVec2 half(t->width() * sc / 2, t->height() * sc / 2);
      // Unlike the outside strip, this row starts at the picture's left edge: 64 px cells have
      // centres at 32, 96 and 160.
      ImVec2 cc(r.min.x + (static_cast<float>(n) + 0.5f) * e, top ? r.min.y + e / 2 : r.max.y - e / 2);
      dl->AddImage(t->id(), ImVec2(cc.x - half.x, cc.y - half.y), ImVec2(cc.x + half.x, cc.y + half.y), ImVec2(0, 0),
                   ImVec2(1, 1), IM_COL32(255, 255, 255, alpha));
      ++n;
    }
  }
  return r;
}

bool draw_capture_previews(const live_view::LiveViewSettings& s, const LiveViewState& live,
                           const std::vector<std::optional<platform::Texture>>& previews, bool mirror,
                           const std::optional<FaceGuideOval>& face_guide, bool retake_allowed) {
  // Must be read before anything is drawn, because each piece uses up some of the available
  // height.
  ImVec2 avail = ImGui::GetContentRegionAvail();
  std::size_t k = 0;
  for (const auto& t : previews) k += t && *t ? 1 : 0;
  float c = preview_strip_cell(s, avail.x, k);
  float budget = live_height_budget(s, avail.y, c, retake_allowed);
  bool outside = s.photoPreviewsPlacement == "outside", top = s.photoPreviewsInsidePosition == "top";
  bool pressed = false;
  // RETAKE goes on the opposite side of the picture from the strip, and is offered even when there
  // is no picture.
  if (outside) {
    if (top) {
      draw_preview_strip(s.photoPreviewsOpacity, previews, c);
      draw_live_view(live, budget, s, previews, mirror, face_guide);
      if (retake_allowed) pressed = draw_retake_button();
    } else {
      if (retake_allowed) pressed = draw_retake_button();
      draw_live_view(live, budget, s, previews, mirror, face_guide);
      draw_preview_strip(s.photoPreviewsOpacity, previews, c);
    }
    return pressed;
  }
  auto r = draw_live_view(live, budget, s, previews, mirror, face_guide);
  // Here RETAKE needs a picture to lie on. Its centre is 59 px from the edge opposite the
  // previews: half its height, 27, plus a 32 px margin.
  if (retake_allowed && r) {
    float cx = (r->min.x + r->max.x) / 2;
    float cy = top ? r->max.y - 59 : r->min.y + 59;
    pressed = centered_column("retake", ImVec2(cx - 75, cy - 27), ImVec2(cx + 75, cy + 27), retake_button_look(), true);
  }
  return pressed;
}

// The button gets its own transparent, unpadded window of exactly its size, so it can sit anywhere
// on the page without moving the content below.
bool draw_take_photo_button(ImVec2 a, ImVec2 b, const std::string& text, const live_view::LiveViewSettings& s,
                            bool enabled) {
  TakeButtonGeometry g = take_photo_button_geometry(s, a, b);
  ImU32 text_colour = views::welcome::parse_hex_colour(s.fullScreenTakePhotoButtonTextColor, ui::colour::kText);
  ImGui::SetNextWindowPos(g.min);
  ImGui::SetNextWindowSize(ImVec2(g.max.x - g.min.x, g.max.y - g.min.y));
  ImGui::SetNextWindowBgAlpha(0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  bool clicked = false;
  if (ImGui::Begin("take-photo", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings))
    clicked = centered_column("take-photo-button", g.min, g.max,
                              ui::Button{.text = text,
                                         .fill = take_photo_button_fill(s),
                                         .stroke = std::nullopt,
                                         .text_colour = text_colour,
                                         .text_size = 18 * g.size_factor / 100,
                                         .rounding = g.rounding},
                              enabled);
  // ImGui requires End even when Begin returned false, and the pop must match the two pushes
  // above.
  ImGui::End();
  ImGui::PopStyleVar(2);
  return clicked;
}

void draw_countdown_number(int number) {
  const Rect page = page_area();
  const ImVec2 c((page.min.x + page.max.x) / 2, (page.min.y + page.max.y) / 2);
  // The foreground list is drawn over all windows, including the take-photo button's.
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddCircleFilled(c, 64, IM_COL32(0, 0, 0, 190), 48);
  std::string text = std::to_string(number);
  ImFont* font = ui::font(64, true);
  ImVec2 ts = font->CalcTextSizeA(64, FLT_MAX, 0, text.c_str());
  dl->AddText(font, 64, ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), IM_COL32_WHITE, text.c_str());
}

// Returns nothing when no button was pressed, so a returned action has at least one flag set. A
// camera that is not ready hides the pause text, the button and the countdown, while the previews
// and RETAKE stay.
std::optional<CaptureAction> draw_capture_screen(const CaptureView& v) {
  CaptureAction action;
  centered_title(v.title);
  if (v.camera_missing) {
    // No picture, no countdown and no button that cannot take a photo: the guest is told why and
    // where to go (the corner's BACK).
    ui::message_card(kCameraMissingTitle, kCameraMissingText, ui::Tone::Danger);
    return std::nullopt;
  }
  if (v.show_live)
    action.retake = draw_capture_previews(v.settings, v.live, v.previews, v.mirror, v.face_guide, v.retake) && v.retake;
  if (v.preparing_camera) ui::label("Preparing camera for the photo\u2026");
  if (v.camera_not_ready) {
    ui::message_card("Camera is not ready",
                     "Select and test the Video4Linux camera in Settings, then try this mode again.",
                     ui::Tone::Warning);
  } else {
    if (v.get_ready_seconds > 0)
      ui::centered_label("Get ready: " + std::to_string(v.get_ready_seconds), {.size = ui::kHeadingSize, .bold = true});
    if (v.take_button) {
      const Rect page = page_area();
      action.take_photo = draw_take_photo_button(page.min, page.max, v.take_button_text, v.settings, true);
    }
    if (v.countdown_number) draw_countdown_number(*v.countdown_number);
  }
  if (!action.retake && !action.take_photo) return std::nullopt;
  return action;
}

}  // namespace guest
