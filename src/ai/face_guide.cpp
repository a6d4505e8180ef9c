/*
 * Computes the guide oval, stores its two settings, and picks the faces whose centre falls inside
 * it. The on-screen rectangle and the photo filter both take their geometry from `guide_box`, so a
 * change there moves both alike. Settings are clamped when written, when read and again when the
 * oval is computed, so out-of-range values do not reach the geometry. Nothing is cached: loading
 * goes to the store on each call.
 */
#include "ai/face_guide.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "base/jsonutil.h"
#include "core/core.h"
#include "store/store.h"

namespace ai {

namespace fs = std::filesystem;
using face_swap::FaceDetection;
using face_swap::FaceRect;

namespace {

// `std::clamp` would let NaN through, so finiteness is tested first. Infinity takes the fallback
// too, not the nearer limit.
float clamped(float v, float lo, float hi, float fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// The shortest decimal form that reads back as the same float, always with a fraction or exponent.
std::string float_text(float v) {
  // `std::to_chars` without a precision gives the shortest text that reads back exactly. It writes
  // 1.0f as "1", which becomes "1.0" below, while 0.05 already has its point.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, ec == std::errc() ? end : buf);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

struct GuideBox {
  float w = 0, h = 0, top = 0, fh = 0;
};
// Steps 2 to 6 of the oval: width, height, the top inside the frame, and the frame's height.
GuideBox guide_box(float width, float height, float aspect, float scale, float offset_y) {
  const FaceGuideSettings s = clamp_face_guide_settings(scale, offset_y);
  const float c = 0.45f + s.offset_y;
  float fh = std::min(height, width / aspect);
  if (std::isnan(width / aspect)) fh = height;
  const float fw = std::min(width, height * aspect);
  GuideBox b;
  b.fh = fh;
  // The scale acts on the basic size only, and the two outer limits then cap the result. For a
  // 1920 × 1080 frame, scale 1 gives min(482.1, 1075.2) = 482.1 wide and 669.6 high. Scale 1.6
  // would give 771.4 and is capped at 0.92 × 1080 × 0.72 = 715.4.
  b.w = std::min({s.scale * std::min(0.62f * fh * 0.72f, 0.56f * fw), fw * 0.92f, 0.92f * fh * 0.72f});
  b.h = b.w / 0.72f;
  // Continuing that example at offset 0, scale 1 puts the top at 486 - 334.8 = 151.2. At scale 1.6
  // it would be 486 - 496.8 = -10.8 and is held at 0. The inner max keeps the upper bound from
  // dropping below the lower one, which `std::clamp` requires.
  b.top = std::clamp(c * fh - 0.5f * b.h, 0.0f, std::max(fh - b.h, 0.0f));
  return b;
}

bool usable(float v) { return std::isfinite(v) && v > 0; }

}  // namespace

FaceGuideSettings clamp_face_guide_settings(float scale, float offset_y) {
  return {clamped(scale, 0.6f, 1.6f, 1.0f), clamped(offset_y, -0.3f, 0.3f, 0.0f)};
}

bool is_default_face_guide(float scale, float offset_y) {
  const FaceGuideSettings s = clamp_face_guide_settings(scale, offset_y);
  // Exact float comparison works here because clamping leaves 1.0f and 0.0f unchanged. Values that
  // are not finite also count as the default.
  return s.scale == 1.0f && s.offset_y == 0.0f;
}

fs::path face_guide_settings_path_in(const fs::path& data_folder) { return data_folder / "face-guide.json"; }

core::Result<fs::path> face_guide_settings_path() {
  auto dir = core::app_data_dir();
  if (!dir) return std::unexpected(dir.error());
  return face_guide_settings_path_in(*dir);
}

std::string face_guide_document_text(float scale, float offset_y) {
  const FaceGuideSettings s = clamp_face_guide_settings(scale, offset_y);
  return "{\"scale\":" + float_text(s.scale) + ",\"offsetY\":" + float_text(s.offset_y) + "}";
}

core::Result<FaceGuideSettings> parse_face_guide_document(std::string_view text) {
  auto json = jsonutil::parse_strict(text);
  if (!json) return std::unexpected(json.error());
  if (!json->is_object()) return core::fail_other("Face guide settings must be a JSON object");
  FaceGuideSettings out;
  // Each key is paired with a pointer to the member it fills, so an absent key leaves that member
  // at its default.
  for (auto [key, field] : {std::pair{"scale", &out.scale}, std::pair{"offsetY", &out.offset_y}}) {
    auto it = json->find(key);
    if (it == json->end()) continue;
    if (!it->is_number()) return core::fail_other(std::string("`") + key + "` must be a number");
    *field = it->get<float>();
  }
  return clamp_face_guide_settings(out.scale, out.offset_y);
}

core::Result<FaceGuideSettings> load_face_guide_settings() {
  auto path = face_guide_settings_path();
  if (!path) return std::unexpected(path.error());
  auto text = store::get_setting_opt(*path);
  if (!text) {
    if (text.error().is_not_found()) return FaceGuideSettings{};
    return std::unexpected(text.error());
  }
  if (text->size() > kMaxFaceGuideDocumentBytes) return core::fail_other("Face guide settings are too large");
  return parse_face_guide_document(*text);
}

core::Status save_face_guide_settings(float scale, float offset_y) {
  auto path = face_guide_settings_path();
  if (!path) return std::unexpected(path.error());
  return store::put_setting(*path, face_guide_document_text(scale, offset_y));
}

OvalRect face_guide_oval_rect(float width, float height, float aspect, float scale, float offset_y) {
  if (!usable(width) || !usable(height) || !usable(aspect)) return {};
  const GuideBox b = guide_box(width, height, aspect, scale, offset_y);
  // The box is measured inside the fitted frame, so half the unused height is added to reach area
  // coordinates. A 1000 × 1000 area with aspect 2 has a frame 500 high, which moves the top down
  // by 250.
  return {(width - b.w) * 0.5f, b.top + (height - b.fh) * 0.5f, b.w, b.h};
}

bool face_centre_inside_ellipse(const FaceRect& f, float cx, float cy, float ax, float ay) {
  if (f.width == 0 || f.height == 0) return false;
  // Dividing by the half axes turns the ellipse into a unit circle, so one squared distance
  // decides, and a centre exactly on the border counts as inside. A zero axis can produce NaN,
  // which counts as outside.
  const float dx = (static_cast<float>(f.x) + static_cast<float>(f.width) * 0.5f - cx) / ax;
  const float dy = (static_cast<float>(f.y) + static_cast<float>(f.height) * 0.5f - cy) / ay;
  const float v = dx * dx + dy * dy;
  return !std::isnan(v) && v <= 1.0f;
}

std::vector<FaceRect> filter_faces_in_ellipse(const std::vector<FaceRect>& faces, float cx, float cy, float ax,
                                              float ay) {
  std::vector<FaceRect> out;
  for (const FaceRect& f : faces)
    if (face_centre_inside_ellipse(f, cx, cy, ax, ay)) out.push_back(f);
  return out;
}

std::vector<FaceRect> faces_inside_oval(const std::vector<FaceRect>& faces, const OvalRect& oval) {
  const float ax = oval.width * 0.5f, ay = oval.height * 0.5f;
  // Written as a negated comparison so that NaN is rejected together with zero and negative sizes.
  if (!(ax > 0) || !(ay > 0)) return {};
  return filter_faces_in_ellipse(faces, oval.x + ax, oval.y + ay, ax, ay);
}

FaceDetection faces_inside_face_guide(const FaceDetection& detection, float scale, float offset_y) {
  // The default guide does no filtering at all, not even of faces outside its oval. A scale of
  // 1.01 is enough to switch filtering on.
  if (is_default_face_guide(scale, offset_y)) return detection;
  FaceDetection out{{}, detection.width, detection.height};
  const auto w = static_cast<float>(detection.width), h = static_cast<float>(detection.height);
  // A height of 0 is swapped for 1 only to avoid the division; the next test then returns the
  // photo's size with no faces.
  const float a = w / (detection.height == 0 ? 1.0f : h);
  if (detection.width == 0 || detection.height == 0 || !usable(a)) return out;
  const GuideBox b = guide_box(w, h, a, std::isfinite(scale) ? scale : 1.0f, offset_y);
  const float ax = b.w * 0.5f, ay = b.h * 0.5f;
  if (!(ax > 0) || !(ay > 0)) return out;
  const float cx = (w - b.w) * 0.5f + b.w * 0.5f;
  const float cy = b.top + (h - b.fh) * 0.5f + b.h * 0.5f;
  out.faces = filter_faces_in_ellipse(detection.faces, cx, cy, ax, ay);
  return out;
}

}  // namespace ai
