#include "app/capture_screen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <span>

#include "app/jobs_booth.h"
#include "booth/sound.h"
#include "core/core.h"
#include "ui/cards.h"
#include "ui/textures.h"
#include "ui/widgets.h"
#include "views/welcome.h"

namespace app {

using namespace std::chrono_literals;
using guest::BoothMode;

namespace {

const live_view::LiveViewSettings& lv(const App& app) { return app.settings.live_view_settings; }

bool busy(const BoothArea& b) { return b.capture_in_flight || b.recording_in_flight || b.countdown_run.has_value(); }

void speak(App& app, const settings_ui::CountdownRun& run, int n) {
  if (!run.voice || !app.settings.sound.enabled) return;
  auto dir = core::app_data_dir();
  if (!dir) {
    if (dir.error().kind != core::ErrorKind::NotFound) set_status(app, dir.error().text);
    return;
  }
  auto played = sound::play_countdown_voice(run, *dir, app.settings.sound, n);
  if (!played && played.error().kind != core::ErrorKind::NotFound) set_status(app, played.error().text);
}

}  // namespace

capture_pacing::TimingPreferences pacing_timing(const settings_ui::TimingPreferences& t) {
  capture_pacing::TimingPreferences p;
  p.getReadyDelaySec = t.getReadyDelaySec;
  p.betweenPhotosSec = t.betweenPhotosSec;
  p.afterLastPhotoSec = t.afterLastPhotoSec;
  p.retakeDelaySec = t.retakeDelaySec;
  p.nextPhotoMode = t.nextPhotoMode;
  return p;
}

void capture_sync_previews(App& app) {
  BoothArea& b = app.booth;
  if (!b.session) return;
  const auto& caps = b.session->captures;
  if (b.capture_preview_textures.size() > caps.size()) b.capture_preview_textures.resize(caps.size());
  if (!lv(app).showPhotoPreviews) return;
  while (b.capture_preview_textures.size() < caps.size()) {
    const std::string& bytes = caps[b.capture_preview_textures.size()];
    auto tex = texture_from_image_bytes(
        ImGui::GetCurrentContext(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        "capture-shot-" + std::to_string(b.capture_preview_textures.size()), kPreviewSide);
    b.capture_preview_textures.push_back(tex ? std::optional<platform::Texture>(std::move(*tex)) : std::nullopt);
  }
}

std::string capture_title(const guest::BoothSession& s) {
  if (s.mode == BoothMode::Animated) return "RECORD VIDEO";
  auto n = std::min<std::size_t>(s.captures.size() + 1, s.shot_count);
  return "PHOTO " + std::to_string(n) + " / " + std::to_string(s.shot_count);
}

bool capture_retake_allowed(const App& app) {
  const BoothArea& b = app.booth;
  return lv(app).showRetakeButton && b.session && !b.session->captures.empty() && !app.frame.capture_requested &&
         !busy(b);
}

std::uint64_t capture_pacing_step(App& app, Frame& frame, Instant now) {
  BoothArea& b = app.booth;
  if (!b.capture_countdown_deadline)
    b.capture_countdown_deadline = capture_pacing::get_ready_timer(pacing_timing(app.settings.timing), now);
  auto left = capture_pacing::whole_seconds_left(b.capture_countdown_deadline->deadline, now);
  if (left > 0) frame.request_repaint_after(100ms);
  return left;
}

void capture_apply_retake(App& app, Instant now) {
  BoothArea& b = app.booth;
  if (!b.session) return;
  auto ok = guest::retake_last_capture(*b.session);
  if (!ok) {
    set_status(app, std::string(ok.error()));
    return;
  }
  if (b.capture_preview_textures.size() > b.session->captures.size())
    b.capture_preview_textures.resize(b.session->captures.size());
  b.capture_countdown_deadline = capture_pacing::retake_delay_timer(pacing_timing(app.settings.timing), now);
  set_status(app, "Latest photo removed; take it again");
}

std::string capture_button_text(const App& app) {
  if (app.booth.session && app.booth.session->mode == BoothMode::Animated) return "Record video";
  if (app.settings.timing.nextPhotoMode == "next") return "NEXT";
  return lv(app).fullScreenTakePhotoButtonText;
}

namespace {
struct TimerState {
  bool waiting = true;
  bool auto_start = false;
};
TimerState timer_state(const BoothArea& b, Instant now) {
  TimerState st;
  const auto& t = b.capture_countdown_deadline;
  st.waiting = !t || now < t->deadline || t->fired;
  st.auto_start = t && t->starts_by_itself && !t->fired && now >= t->deadline;
  return st;
}
}  // namespace

bool capture_take_button_visible(const App& app, Instant now) {
  const BoothArea& b = app.booth;
  TimerState st = timer_state(b, now);
  // In "auto" only a pause that waits for the guest (after a refused shot) offers the button.
  const bool by_itself = b.capture_countdown_deadline && b.capture_countdown_deadline->starts_by_itself;
  return !st.waiting && !st.auto_start && !app.frame.capture_requested &&
         (app.settings.timing.nextPhotoMode != "auto" || !by_itself) && !busy(b);
}

void capture_take_shot(App& app) {
  if (app.camera.camera_preview.running()) {
    app.frame.capture_requested = true;
    stop_booth_preview(app);
  } else {
    request_booth_capture(app);
  }
}

std::optional<int> capture_trigger_and_countdown(App& app, Frame& frame, Instant now, bool take_pressed) {
  BoothArea& b = app.booth;
  TimerState st = timer_state(b, now);
  auto& t = b.capture_countdown_deadline;
  if ((st.auto_start || take_pressed) && !app.frame.capture_requested && !b.capture_in_flight && !b.countdown_run &&
      t && now >= t->deadline && !t->fired) {
    t->fired = true;
    if (app.settings.timing.nextPhotoMode == "shutter") {
      capture_take_shot(app);
    } else if (const nlohmann::json* event = booth_session_event(app)) {
      auto seconds = static_cast<std::uint8_t>(std::min<std::uint32_t>(app.settings.timing.countdownTimerSec, 255));
      b.countdown_run = settings_ui::new_countdown_run(seconds, *event, now);
      b.countdown_shown = 0;
    } else {
      set_status(app, "Active Event unavailable for countdown");
      t.reset();
    }
  }
  if (!b.countdown_run) return std::nullopt;
  settings_ui::CountdownRun& run = *b.countdown_run;
  // Number k (from 0) is due one second after number k - 1; the first at once.
  while (run.progress < run.seconds && now >= run.start + std::chrono::seconds(run.progress)) {
    int n = run.seconds - run.progress;
    ++run.progress;
    b.countdown_shown = static_cast<std::uint8_t>(n);
    speak(app, run, n);
  }
  Instant next_tick = run.start + std::chrono::seconds(run.progress);
  if (run.progress < run.seconds || now < next_tick) {
    frame.request_repaint_after(50ms);
    return b.countdown_shown;
  }
  b.countdown_run.reset();
  capture_take_shot(app);
  return std::nullopt;
}

CaptureLogicResult capture_logic_frame(App& app, Frame& frame, Instant now, bool retake_pressed, bool take_pressed) {
  CaptureLogicResult r;
  capture_sync_previews(app);
  bool retake_allowed = capture_retake_allowed(app);
  if (!app.booth.session || app.booth.session->mode == BoothMode::Tethered) return r;
  r.get_ready_seconds = capture_pacing_step(app, frame, now);
  if (retake_pressed && retake_allowed) capture_apply_retake(app, now);
  r.take_button = capture_take_button_visible(app, now);
  r.countdown_number = capture_trigger_and_countdown(app, frame, now, take_pressed && r.take_button);
  return r;
}

void run_capture_screen(App& app, Frame& frame) {
  BoothArea& b = app.booth;
  if (!b.session) return;
  const Instant now = frame.now;
  capture_sync_previews(app);
  guest::centered_title(capture_title(*b.session));
  bool retake_allowed = capture_retake_allowed(app);
  bool retake = false;
  if (!app.shell.preview_mode) {
    const CameraPreview& p = app.camera.camera_preview;
    guest::LiveViewState live{p.live_texture ? &*p.live_texture : nullptr, p.error, p.running() && !p.live_texture};
    std::optional<guest::FaceGuide> guide;
    if (b.session->mode == BoothMode::FaceSwap) guide = b.face_guide;
    retake = guest::draw_capture_previews(lv(app), live, b.capture_preview_textures,
                                          app.camera.webcam_settings.mirror_preview, guide, retake_allowed);
  }
  if (app.frame.capture_requested) ui::label("Preparing camera for the photo\u2026");
  if (b.session->mode == BoothMode::Tethered) {
    ui::message_card("Camera is not ready", "Select and test the Windows camera in Settings, then try this mode again.",
                     ui::Tone::Warning);
    return;
  }
  auto left = capture_pacing_step(app, frame, now);
  if (left > 0) ui::centered_label("Get ready: " + std::to_string(left), {.size = ui::kHeadingSize, .bold = true});
  if (retake && retake_allowed) capture_apply_retake(app, now);
  bool pressed = false;
  if (capture_take_button_visible(app, now)) {
    const guest::Rect page = guest::page_area();
    pressed = guest::draw_take_photo_button(page.min, page.max, capture_button_text(app), lv(app), true);
  }
  if (auto n = capture_trigger_and_countdown(app, frame, now, pressed)) {
    const guest::Rect page = guest::page_area();
    const ImVec2 c((page.min.x + page.max.x) / 2, (page.min.y + page.max.y) / 2);
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddCircleFilled(c, 64, IM_COL32(0, 0, 0, 190), 48);
    std::string text = std::to_string(*n);
    ImFont* font = ui::font(64, true);
    ImVec2 ts = font->CalcTextSizeA(64, FLT_MAX, 0, text.c_str());
    dl->AddText(font, 64, ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), IM_COL32_WHITE, text.c_str());
  }
}

}  // namespace app

namespace guest {

float preview_strip_cell(const live_view::LiveViewSettings& s, float width, std::size_t shown) {
  if (shown == 0 || !s.showPhotoPreviews || s.photoPreviewsPlacement != "outside") return 0;
  return std::min(static_cast<float>(s.photoPreviewsSize) * 64.0f / 100.0f, width / static_cast<float>(shown));
}

float live_height_budget(const live_view::LiveViewSettings& s, float height, float cell, bool retake_allowed) {
  bool outside = s.photoPreviewsPlacement == "outside";
  return std::max(height - (outside && retake_allowed ? 54.0f : 0.0f) - cell - 12.0f, 1.0f);
}

LivePicture live_picture(const live_view::LiveViewSettings& s, int w, int h, float budget, float avail_w, bool mirror) {
  LivePicture p;
  float r =
      s.liveViewOrientation == "vertical" ? 2.0f / 3.0f : static_cast<float>(w) / static_cast<float>(std::max(h, 1));
  p.height = std::max(std::min(budget * static_cast<float>(s.heightPercent) / 100.0f, avail_w / r), 1.0f);
  p.width = r * p.height;
  float mx = (1 - std::min(static_cast<float>(h) * r / static_cast<float>(std::max(w, 1)), 1.0f)) / 2;
  float my = (1 - std::min(static_cast<float>(w) / (static_cast<float>(std::max(h, 1)) * r), 1.0f)) / 2;
  p.uv0 = ImVec2(mirror ? 1 - mx : mx, my);
  p.uv1 = ImVec2(mirror ? mx : 1 - mx, 1 - my);
  return p;
}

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
  g.rounding = circle ? 100 : 12;
  return g;
}

namespace {
float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float to_srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }
}  // namespace

ImU32 take_photo_button_fill(const live_view::LiveViewSettings& s) {
  ImU32 base = views::welcome::parse_hex_colour(s.fullScreenTakePhotoButtonColor, IM_COL32(124, 58, 237, 255));
  ImVec4 c = ImGui::ColorConvertU32ToFloat4(base);
  float k = std::clamp(static_cast<float>(s.fullScreenTakePhotoButtonOpacity) / 100.0f, 0.0f, 1.0f);
  // Linear, premultiplied (alpha 1), every channel scaled, then back to gamma-encoded straight colour.
  float r = to_linear(c.x) * k, g = to_linear(c.y) * k, bl = to_linear(c.z) * k, al = k;
  if (al <= 0) return IM_COL32(0, 0, 0, 0);
  return ImGui::ColorConvertFloat4ToU32(ImVec4(to_srgb(r / al), to_srgb(g / al), to_srgb(bl / al), al));
}

void draw_preview_strip(std::uint32_t opacity, const std::vector<std::optional<platform::Texture>>& previews, float c) {
  if (c <= 0) return;
  ImVec2 o = ImGui::GetCursorScreenPos();
  float w = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(std::max(w, 1.0f), c));
  std::size_t k = 0;
  for (const auto& p : previews) k += p && *p ? 1 : 0;
  auto alpha = static_cast<int>(std::clamp(std::lround(opacity / 100.0 * 255), 0L, 255L));
  float cx = o.x + w / 2;
  std::size_t n = 0;
  for (const auto& p : previews) {
    if (!p || !*p) continue;
    float cell_cx = cx - static_cast<float>(k) * c / 2 + (static_cast<float>(n) + 0.5f) * c;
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

ui::Button retake_button_look() {
  ui::Button b = ui::button("RETAKE");
  b.fill = ui::colour::kWhite;
  b.text_size = 16;
  b.rounding = 27;
  b.min_size = ImVec2(150, 54);
  return b;
}

bool draw_retake_button() {
  ImVec2 avail = ImGui::GetContentRegionAvail();
  ImVec2 c = ImGui::GetCursorScreenPos();
  ImVec2 mn(c.x + (avail.x - 150) / 2, c.y);
  bool clicked = centered_column("retake", mn, ImVec2(mn.x + 150, mn.y + 54), retake_button_look(), true);
  ImGui::Dummy(ImVec2(std::max(avail.x, 1.0f), 54));
  return clicked;
}

Rect face_guide_oval_rect(float width, float height, float aspect, float scale, float offset_y) {
  if (!(width > 0) || !(height > 0) || !(aspect > 0) || !std::isfinite(width) || !std::isfinite(height) ||
      !std::isfinite(aspect))
    return {};
  scale = std::isfinite(scale) ? std::clamp(scale, 0.6f, 1.6f) : 1.0f;
  offset_y = std::isfinite(offset_y) ? std::clamp(offset_y, -0.3f, 0.3f) : 0.0f;
  float f = std::min(height, width / aspect);
  float c = std::min(width, height * aspect);
  float bw = std::min({std::min(0.62f * f * 0.72f, 0.56f * c) * scale, 0.92f * c, 0.92f * f * 0.72f});
  float bh = bw / 0.72f;
  float x = (width - bw) / 2;
  float y = std::min(std::max(f - bh, 0.0f), std::max((0.45f + offset_y) * f - bh / 2, 0.0f)) + (height - f) / 2;
  return {ImVec2(x, y), ImVec2(x + bw, y + bh)};
}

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
void draw_spinner(ImVec2 centre, float radius) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float t = static_cast<float>(ImGui::GetTime()) * 6.0f;
  dl->PathArcTo(centre, radius, t, t + 4.5f, 24);
  dl->PathStroke(ui::colour::kAccent, 0, 3);
}
}  // namespace

std::optional<Rect> draw_live_view(const LiveViewState& live, float budget, const live_view::LiveViewSettings& s,
                                   const std::vector<std::optional<platform::Texture>>& previews, bool mirror,
                                   const std::optional<FaceGuide>& face_guide) {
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
    Rect box = face_guide_oval_rect(r.width(), r.height(), r.width() / std::max(r.height(), 1.0f), face_guide->scale,
                                    face_guide->offset_y);
    box.min = ImVec2(r.min.x + box.min.x, r.min.y + box.min.y);
    box.max = ImVec2(r.min.x + box.max.x, r.min.y + box.max.y);
    for (const auto& [a, b] : face_guide_chords(box)) dl->AddLine(a, b, IM_COL32(170, 170, 170, 170), 4);
  }
  if (s.showPhotoPreviews && s.photoPreviewsPlacement == "inside") {
    std::size_t k = 0;
    for (const auto& t : previews) k += t && *t ? 1 : 0;
    float e = std::min({static_cast<float>(s.photoPreviewsSize) * 0.64f,
                        r.width() / static_cast<float>(std::max<std::size_t>(k, 1)), r.height()});
    bool top = s.photoPreviewsInsidePosition == "top";
    auto alpha = static_cast<int>(std::clamp(std::lround(s.photoPreviewsOpacity / 100.0 * 255), 0L, 255L));
    std::size_t n = 0;
    for (const auto& t : previews) {
      if (!t || !*t) continue;
      float sc = std::min(e / t->width(), e / t->height());
      ImVec2 half(t->width() * sc / 2, t->height() * sc / 2);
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
                           const std::optional<FaceGuide>& face_guide, bool retake_allowed) {
  ImVec2 avail = ImGui::GetContentRegionAvail();
  std::size_t k = 0;
  for (const auto& t : previews) k += t && *t ? 1 : 0;
  float c = preview_strip_cell(s, avail.x, k);
  float budget = live_height_budget(s, avail.y, c, retake_allowed);
  bool outside = s.photoPreviewsPlacement == "outside", top = s.photoPreviewsInsidePosition == "top";
  bool pressed = false;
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
  if (retake_allowed && r) {
    float cx = (r->min.x + r->max.x) / 2;
    float cy = top ? r->max.y - 59 : r->min.y + 59;
    pressed = centered_column("retake", ImVec2(cx - 75, cy - 27), ImVec2(cx + 75, cy + 27), retake_button_look(), true);
  }
  return pressed;
}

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
  ImGui::End();
  ImGui::PopStyleVar(2);
  return clicked;
}

}  // namespace guest
