/*
 * Applies a guest's edits to a Result picture: a Filter, an optional Frame, drawn strokes and
 * Stickers, in that order. Requests are checked against the Effects settings and fixed limits
 * before the source picture is decoded. Filters become lists of FilterOp, which compile() turns
 * into steps for the pixel pass. Positions and sizes are percentages of the picture, so they are
 * converted to pixels at the moment of drawing. The steps change one decoded picture in place,
 * except the Frame, which replaces it with a newly composed one.
 */
#include "effects/result_editor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "effects/filter_pass.h"
#include "image/codec.h"
#include "image/resample.h"
#include "templates/composition.h"

namespace result_editor {
namespace {

using Kind = FilterOp::Kind;
using live_view::EffectsSettings;

constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The length is tested first so that the comparison cannot read past the end of short input.
bool is_png(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, bytes.begin());
}

std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

// One preset row.
struct PresetOps {
  // The array has room for four operations and `count` says how many are real; the remaining
  // entries are fillers that must not be run.
  std::string_view id;
  std::array<FilterOp, 4> ops;
  std::size_t count;
};

// Holds a row for each id in the preset list of the Effects settings; a preset without a row would
// end in "Unknown filter". Amounts are factors, except for HueRotate, where they are degrees.
constexpr PresetOps kPresetOps[] = {
    {"none", {}, 0},
    {"vivid", {{{Kind::Saturate, 1.4f}, {Kind::Contrast, 1.08f}}}, 2},
    {"warm", {{{Kind::Sepia, 0.22f}, {Kind::Saturate, 1.18f}, {Kind::Brightness, 1.04f}}}, 3},
    {"cool", {{{Kind::Sepia, 0.12f}, {Kind::HueRotate, 145}, {Kind::Saturate, 1.15f}, {Kind::Brightness, 1.02f}}}, 4},
    {"mono", {{{Kind::Grayscale, 1.0f}, {Kind::Contrast, 1.08f}}}, 2},
    {"vintage",
     {{{Kind::Sepia, 0.38f}, {Kind::Saturate, 0.88f}, {Kind::Contrast, 0.94f}, {Kind::Brightness, 1.04f}}},
     4},
    {"cinematic", {{{Kind::Contrast, 1.18f}, {Kind::Saturate, 0.82f}, {Kind::Brightness, 0.94f}}}, 3},
    {"soft", {{{Kind::Brightness, 1.08f}, {Kind::Contrast, 0.9f}, {Kind::Saturate, 0.92f}}}, 3},
};

// Must round as the pixel pass does, so that table steps and mixing steps treat a value alike.
inline std::uint8_t to_byte(float v) {
  v = std::clamp(v, 0.0f, 1.0f) * 255.0f;
  // v is not negative here, so adding a half and truncating rounds halves away from zero.
  return static_cast<std::uint8_t>(std::min(255.0f, v + 0.5f));
}

// The operations as the pixel pass runs them: Brightness and Contrast act on each channel alone, so
// a run of them is one byte table (each level through every operation, rounded after each); the
// others mix the channels.
pass::Program compile(std::span<const FilterOp> ops) {
  // Neighbouring Brightness and Contrast operations share one table. "vintage" becomes three steps
  // (Sepia, Saturate, one table), while "cinematic" keeps two tables because Saturate stands
  // between its Contrast and Brightness.
  pass::Program prog;
  bool table_open = false;
  for (const auto& op : ops) {
    const float a = op.amount;
    if (op.kind == Kind::Brightness || op.kind == Kind::Contrast) {
      if (!table_open) {
        prog.steps.emplace_back();
        pass::Step& s = prog.steps.back();
        s.form = pass::Form::Table;
        // Starts as the identity, so the first operation sees the original levels.
        for (int i = 0; i < 256; ++i) s.t[i] = static_cast<std::uint8_t>(i);
        table_open = true;
      }
      pass::Step& s = prog.steps.back();
      // Each operation works on the output of the one before it. For "soft", level 100 becomes 108
      // after Brightness 1.08, then (108 - 127.5) × 0.9 + 127.5 = 109.95, stored as 110.
      for (auto& level : s.t) {
        const float v = static_cast<float>(level) / 255.0f;
        level = to_byte(op.kind == Kind::Brightness ? v * a : (v - 0.5f) * a + 0.5f);
      }
      continue;
    }
    // A mixing step ends the current table; a later Brightness or Contrast must open a new one to
    // keep the order of operations.
    table_open = false;
    pass::Step& s = prog.steps.emplace_back();
    switch (op.kind) {
      case Kind::Saturate:
      case Kind::Grayscale:
        s.form = pass::Form::Saturate;
        // Grayscale is Saturate with the remaining colour as its factor: amount 1 gives 0, which
        // leaves pure luminance.
        s.a = op.kind == Kind::Saturate ? a : 1.0f - a;
        break;
      case Kind::Sepia:
        s.form = pass::Form::Sepia;
        s.a = a;
        break;
      default: {  // HueRotate: the matrix once per operation
        s.form = pass::Form::Matrix;
        // The amount is in degrees; the constant is pi / 180.
        const float theta = a * 0.017453292f;
        const float cs = std::cos(theta), sn = std::sin(theta);
        // In each row the constant parts add up to 1 and the cosine and sine parts to 0, so greys
        // pass through unchanged at whatever angle. An edited coefficient has to keep these sums.
        const float m[9] = {
            0.213f + 0.787f * cs - 0.213f * sn, 0.715f - 0.715f * cs - 0.715f * sn, 0.072f - 0.072f * cs + 0.928f * sn,
            0.213f - 0.213f * cs + 0.143f * sn, 0.715f + 0.285f * cs + 0.140f * sn, 0.072f - 0.072f * cs - 0.283f * sn,
            0.213f - 0.213f * cs - 0.787f * sn, 0.715f - 0.715f * cs + 0.715f * sn, 0.072f + 0.928f * cs + 0.072f * sn};
        std::copy(m, m + 9, s.m);
        break;
      }
    }
  }
  return prog;
}

// Used for positions given as a percentage of the picture's width or height; both ends are
// allowed, and NaN and infinities are refused.
bool finite_percent(float v) { return std::isfinite(v) && v >= 0.0f && v <= 100.0f; }

// The limits on strokes, points and size bound the drawing work a single request can cause.
Status check_strokes(std::span<const ResultStroke> strokes) {
  if (strokes.size() > 200) return fail("Invalid Result drawing");
  for (const auto& s : strokes) {
    // Written as a negated range so that a NaN size, which fails both comparisons, is refused as
    // well.
    if (!(s.size >= 0.3f && s.size <= 5.0f) || s.points.empty() || s.points.size() > 10'000)
      return fail("Invalid Result drawing");
    for (auto [x, y] : s.points)
      if (!finite_percent(x) || !finite_percent(y)) return fail("Invalid Result drawing");
  }
  return {};
}

Status check_stickers(const EffectsSettings& settings, std::span<const ResultStickerPlacement> stickers) {
  if (stickers.size() > 30) return fail("Invalid Result Sticker");
  for (const auto& s : stickers) {
    // The Sticker must be enabled in the settings as well as within the limits. The size is a
    // percentage of the picture's shorter side.
    if (!live_view::is_sticker_enabled(settings, s.id) || !(s.size >= 6.0f && s.size <= 50.0f) ||
        !finite_percent(s.x) || !finite_percent(s.y) || s.image.empty() ||
        s.image.size() > live_view::kMaxStickerFileBytes)
      return fail("Invalid Result Sticker");
  }
  return {};
}

// A JSON non-negative integer.
std::optional<std::uint64_t> non_negative_integer(const templates::Json& v) {
  // Parsed non-negative numbers are held as unsigned, but a document built in code can hold the
  // same number as signed, so both forms are accepted. A value such as 1.0 is not.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

// The operations follow a fixed order, and since the pass rounds after each one, changing that
// order changes the pixels.
std::vector<FilterOp> custom_filter_ops(const live_view::CustomFilter& f) {
  const float b = static_cast<float>(f.brightness), c = static_cast<float>(f.contrast);
  const float s = static_cast<float>(f.saturation), w = static_cast<float>(f.warmth);
  const float fade = static_cast<float>(f.fade);
  std::vector<FilterOp> ops;
  // Fade raises brightness by a tenth of its value: brightness 110 with fade 50 gives (110 + 5) /
  // 100 = 1.15.
  ops.push_back({Kind::Brightness, (b + fade / 10.0f) / 100.0f});
  // Fade also lowers contrast: 50 gives a factor of 0.8 and 100 gives 0.6, multiplied by the
  // contrast setting.
  ops.push_back({Kind::Contrast, (1.0f + fade / -250.0f) * c / 100.0f});
  ops.push_back({Kind::Saturate, s / 100.0f});
  // Neutral warmth must skip both operations, because the hue rotation has a fixed angle and would
  // shift colours even beside a Sepia amount of 0. Warmth 50 and -50 both give Sepia 0.2 and
  // differ in the angle, which lies 180 degrees apart.
  if (f.warmth != 0) {
    ops.push_back({Kind::Sepia, std::fabs(w) / 250.0f});
    ops.push_back({Kind::HueRotate, f.warmth > 0 ? -12.0f : 168.0f});
  }
  return ops;
}

Result<std::vector<FilterOp>> filter_ops(const EffectsSettings& settings, std::string_view filter_id) {
  // Presets are searched first, so a custom Filter with a preset's id would not be reached. Just
  // the first `count` operations are copied.
  for (const auto& p : kPresetOps)
    if (p.id == filter_id) return std::vector<FilterOp>(p.ops.begin(), p.ops.begin() + p.count);
  for (const auto& f : settings.customFilters)
    if (f.id == filter_id) return custom_filter_ops(f);
  return fail("Unknown filter");
}

void apply_filter_ops(image::RgbaImage& picture, std::span<const FilterOp> ops) {
  apply_filter_ops_on(picture, ops, 0);
}

void apply_filter_ops_on(image::RgbaImage& picture, std::span<const FilterOp> ops, unsigned max_threads) {
  if (ops.empty()) return;
  const pass::Program prog = compile(ops);
  // Widened before multiplying, so the pixel count does not wrap at 32 bits.
  const std::size_t n = std::size_t(picture.width) * picture.height;
  auto run = [&](std::size_t from, std::size_t to) { pass::run(prog, picture.pixels.data() + from * 4, to - from); };
  // Large pictures are split into bands on several threads; every pixel is independent.
  constexpr std::size_t kPixelsPerThread = 1u << 19;
  // Uses one thread more than the number of full 524,288-pixel shares, within the caller's limit
  // and 8. A 1920 × 1080 picture has 2,073,600 pixels, so it gets at most 3 + 1 = 4.
  // hardware_concurrency may return 0 when it does not know, hence the minimum of 1.
  const std::size_t threads =
      std::min<std::size_t>({max_threads != 0 ? max_threads : std::max(1u, std::thread::hardware_concurrency()), 8,
                             n / kPixelsPerThread + 1});
  if (threads <= 1) {
    run(0, n);
    return;
  }
  std::vector<std::thread> workers;
  // Rounded up so that the bands cover every pixel; the last one may be shorter. The bounds are
  // capped at n where the bands are handed out.
  const std::size_t band = (n + threads - 1) / threads;
  for (std::size_t t = 1; t < threads; ++t)
    workers.emplace_back(run, std::min(n, t * band), std::min(n, (t + 1) * band));
  // The calling thread takes the first band itself, so one thread fewer is started.
  run(0, std::min(n, band));
  // The workers use `prog` and the picture by reference, so they must finish before this function
  // returns.
  for (auto& w : workers) w.join();
}

void stamp_disc(image::RgbaImage& picture, float cx, float cy, float r, const std::uint8_t color[3]) {
  // Without this, width - 1 would wrap around for an empty picture.
  if (picture.empty()) return;
  const float w1 = static_cast<float>(picture.width - 1), h1 = static_cast<float>(picture.height - 1);
  // The disc's bounding box is cut to the picture, which also keeps the conversions to unsigned
  // below from seeing a negative value. A disc wholly outside gives x0 > x1 or y0 > y1 and draws
  // nothing.
  const float x0 = std::max(0.0f, std::floor(cx - r)), x1 = std::min(w1, std::ceil(cx + r));
  const float y0 = std::max(0.0f, std::floor(cy - r)), y1 = std::min(h1, std::ceil(cy + r));
  if (x0 > x1 || y0 > y1) return;
  const float r2 = r * r;
  for (auto py = static_cast<std::uint32_t>(y0); py <= static_cast<std::uint32_t>(y1); ++py) {
    const float dy = static_cast<float>(py) - cy;
    for (auto px = static_cast<std::uint32_t>(x0); px <= static_cast<std::uint32_t>(x1); ++px) {
      const float dx = static_cast<float>(px) - cx;
      // A pixel is either inside the circle or left alone; edges are not blended.
      if (dx * dx + dy * dy > r2) continue;
      std::uint8_t* p = picture.at(px, py);
      // Overwrites with full opacity, so overlapping discs of a stroke leave no darker spots.
      p[0] = color[0], p[1] = color[1], p[2] = color[2], p[3] = 255;
    }
  }
}

void draw_stroke(image::RgbaImage& picture, const ResultStroke& stroke) {
  if (picture.empty() || stroke.points.empty()) return;
  const float w = static_cast<float>(picture.width), h = static_cast<float>(picture.height);
  // The size is the stroke's diameter as a percentage of the shorter side: size 2 on a 1000 × 800
  // picture gives a radius of 8 pixels.
  const float r0 = std::min(w, h) / 100.0f * stroke.size * 0.5f;
  // The discs are one radius apart, so they overlap into a line. The minimum spacing of one pixel
  // limits the number of discs for very thin strokes.
  const float radius = std::max(r0, 0.5f), spacing = std::max(r0, 1.0f);
  auto pos = [&](std::pair<float, float> p) { return std::pair{p.first * w / 100.0f, p.second * h / 100.0f}; };
  // The first point is stamped on its own, so a stroke with a single point appears as a dot.
  auto prev = pos(stroke.points[0]);
  stamp_disc(picture, prev.first, prev.second, radius, stroke.color);
  for (std::size_t i = 1; i < stroke.points.size(); ++i) {
    const auto cur = pos(stroke.points[i]);
    const float dx = cur.first - prev.first, dy = cur.second - prev.second;
    const float d = std::sqrt(dx * dx + dy * dy);
    // A segment of 20 pixels with spacing 8 takes 3 equal steps. The minimum of 1 covers a
    // repeated point, where the distance is 0 and the division by n would otherwise fail.
    const auto n = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(d / spacing)));
    // Starts at 1 because the previous point is already stamped; k = n lands on the current point.
    for (std::uint64_t k = 1; k <= n; ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(n);
      stamp_disc(picture, prev.first + dx * t, prev.second + dy * t, radius, stroke.color);
    }
    prev = cur;
  }
}

Status place_sticker(image::RgbaImage& picture, const ResultStickerPlacement& sticker) {
  // The header is checked before the picture is decoded within its limit.
  auto info = image::probe(sticker.image);
  if (!info) return fail(info.error());
  if (info->width < 1 || info->height < 1 || info->width > live_view::kMaxStickerSide ||
      info->height > live_view::kMaxStickerSide)
    return fail("Sticker dimensions exceed editor limit");
  image::DecodeOptions options;
  options.max_bytes = live_view::kMaxStickerDecodeBytes;
  auto decoded = image::decode(sticker.image, options);
  if (!decoded) return fail(decoded.error());
  // The decoded size is tested as well as the header's, since it is the decoded picture that gets
  // resized.
  if (decoded->width < 1 || decoded->height < 1 || decoded->width > live_view::kMaxStickerSide ||
      decoded->height > live_view::kMaxStickerSide)
    return fail("Sticker dimensions exceed editor limit");
  // Comes after the checks, so an unusable Sticker is reported even when there is nothing to draw
  // on.
  if (picture.empty()) return {};
  const float w = static_cast<float>(picture.width), h = static_cast<float>(picture.height);
  // The Sticker is resized to a square of this side, at least 1 pixel: size 25 on a 1000 × 800
  // picture gives 200.
  const auto side = static_cast<std::uint32_t>(std::max(1.0f, std::round(std::min(w, h) * sticker.size / 100.0f)));
  const image::RgbaImage scaled = image::resize_lanczos3(*decoded, side, side);
  // x and y name the Sticker's centre, so half the side is subtracted: x = 50 on width 1000 with
  // side 200 starts at 400. The result is signed because a Sticker near the left or top edge can
  // start outside the picture; those pixels are skipped below.
  const auto left = static_cast<std::int64_t>(std::round(sticker.x * w / 100.0f - static_cast<float>(side) * 0.5f));
  const auto top = static_cast<std::int64_t>(std::round(sticker.y * h / 100.0f - static_cast<float>(side) * 0.5f));
  for (std::uint32_t sy = 0; sy < side; ++sy) {
    const std::int64_t py = top + sy;
    if (py < 0 || py >= static_cast<std::int64_t>(picture.height)) continue;
    for (std::uint32_t sx = 0; sx < side; ++sx) {
      const std::int64_t px = left + sx;
      if (px < 0 || px >= static_cast<std::int64_t>(picture.width)) continue;
      const std::uint8_t* s = scaled.at(sx, sy);
      if (s[3] == 0) continue;
      std::uint8_t* d = picture.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
      // Opaque pixels replace what lies beneath without the blending arithmetic.
      if (s[3] == 255) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        continue;
      }
      const float sa = s[3] / 255.0f, da = d[3] / 255.0f;
      // Source-over blending on colours not multiplied by alpha. A value of 200 at alpha 128 over
      // an opaque 100 gives about 150. Transparent pixels were skipped above, so oa is greater
      // than 0 and can be divided by.
      const float oa = sa + da * (1.0f - sa);
      for (int c = 0; c < 3; ++c) {
        const float v = (s[c] * sa + d[c] * da * (1.0f - sa)) / oa;
        d[c] = static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
      }
      d[3] = static_cast<std::uint8_t>(std::clamp(std::round(oa * 255.0f), 0.0f, 255.0f));
    }
  }
  return {};
}

Status validate_frame_template(const templates::Json& doc) {
  const templates::Json* slots = nullptr;
  if (doc.is_object())
    if (auto it = doc.find("slots"); it != doc.end() && it->is_array()) slots = &*it;
  if (!slots) return fail("Frame slots missing");
  if (slots->size() != 1) return fail("Frame must contain one photo slot");
  const templates::Json& slot = (*slots)[0];
  // A missing actionNumber is accepted; a non-negative integer other than 1 is refused, including
  // 0.
  if (slot.is_object())
    if (auto it = slot.find("actionNumber"); it != slot.end())
      if (auto n = non_negative_integer(*it); n && *n != 1) return fail("Frame must contain one photo slot");
  auto dimension = [&](const char* key) -> std::optional<std::uint64_t> {
    auto it = doc.find(key);
    if (it == doc.end()) return std::nullopt;
    return non_negative_integer(*it);
  };
  const auto width = dimension("width");
  if (!width) return fail("Frame width missing");
  const auto height = dimension("height");
  if (!height) return fail("Frame height missing");
  // The sides are tested before the product, so the multiplication is reached only with two
  // bounded numbers.
  if (*width < 1 || *width > kMaxResultSide || *height < 1 || *height > kMaxResultSide ||
      *width * *height > kMaxResultPixels)
    return fail("Frame dimensions exceed Result limit");
  return {};
}

Result<image::RgbaImage> place_frame(const templates::TemplatePackage& package, const image::RgbaImage& picture,
                                     float crop_x, float crop_y) {
  if (!finite_percent(crop_x) || !finite_percent(crop_y)) return fail("Invalid Frame position");
  // Must precede the writes below, which rely on there being a first slot.
  if (auto v = validate_frame_template(package.document); !v) return std::unexpected(v.error());
  // The crop position is written into a copy, so the caller's package stays unchanged and can be
  // reused with another position.
  templates::TemplatePackage framed;
  framed.document = package.document;
  (*framed.document)["slots"][0]["cropPositionX"] = static_cast<double>(crop_x);
  (*framed.document)["slots"][0]["cropPositionY"] = static_cast<double>(crop_y);
  framed.assets = package.assets;
  auto composed = composition::compose_result(framed, picture);
  if (!composed) return fail(composed.error().to_text());
  return std::move(*composed);
}

Result<std::vector<std::uint8_t>> frame_result_photo(const templates::TemplatePackage& package,
                                                     std::span<const std::uint8_t> photo_png, float crop_x,
                                                     float crop_y) {
  // The size and signature are tested before any decoding work is done.
  if (photo_png.size() > kMaxResultPngBytes || !is_png(photo_png)) return fail("Frame photo must be a PNG up to 25 MB");
  auto decoded = image::decode(photo_png);
  if (!decoded) return fail(decoded.error());
  auto framed = place_frame(package, *decoded, crop_x, crop_y);
  if (!framed) return std::unexpected(framed.error());
  auto png = image::encode_png(*framed);
  if (!png) return fail(png.error());
  return std::move(*png);
}

namespace {
// The steps of `filter_id` once the settings are valid and the Filter is one they enable.
Result<std::vector<FilterOp>> enabled_filter_ops(const EffectsSettings& settings, std::string_view filter_id) {
  // Valid settings guarantee that an enabled id is a preset or a recorded custom Filter, so the
  // lookup at the end finds it.
  if (auto v = live_view::validate_effects_settings(settings); !v) return fail(v.error().text);
  if (std::find(settings.enabledFilters.begin(), settings.enabledFilters.end(), filter_id) ==
      settings.enabledFilters.end())
    return fail("Filter is not enabled");
  return filter_ops(settings, filter_id);
}
}  // namespace

Result<std::vector<std::uint8_t>> apply_result_edit(std::span<const std::uint8_t> source_png,
                                                    std::string_view filter_id, const EffectsSettings& settings,
                                                    std::span<const ResultStroke> strokes,
                                                    std::span<const ResultStickerPlacement> stickers,
                                                    const std::optional<FrameChoice>& frame) {
  // The Filter, strokes and Stickers are checked before the picture is touched, so a refused
  // request costs no decoding.
  auto ops = enabled_filter_ops(settings, filter_id);
  if (!ops) return std::unexpected(ops.error());
  if (auto s = check_strokes(strokes); !s) return std::unexpected(s.error());
  if (auto s = check_stickers(settings, stickers); !s) return std::unexpected(s.error());
  if (source_png.size() > kMaxResultPngBytes || !is_png(source_png)) return fail("Result must be a PNG up to 25 MB");
  // The header's dimensions are checked before anything of the picture's size is allocated.
  auto info = image::probe(source_png);
  if (!info) return fail(info.error());
  if (info->width > kMaxResultSide || info->height > kMaxResultSide ||
      std::uint64_t(info->width) * info->height > kMaxResultPixels)
    return fail("Result dimensions exceed editor limit");
  image::DecodeOptions options;
  options.max_bytes = kMaxResultDecodeBytes;
  auto picture = image::decode(source_png, options);
  if (!picture) return fail(picture.error());
  // Repeated on the decoded picture, because the steps that follow work from its dimensions.
  if (picture->width > kMaxResultSide || picture->height > kMaxResultSide ||
      std::uint64_t(picture->width) * picture->height > kMaxResultPixels)
    return fail("Result dimensions exceed editor limit");
  // The Filter runs first, so the Frame, strokes and Stickers keep their own colours.
  apply_filter_ops(*picture, *ops);
  // Placed before the drawing, so the percentages of strokes and Stickers refer to the framed
  // picture, whose dimensions can differ from the source.
  if (frame) {
    auto framed = place_frame(frame->package, *picture, frame->crop_x, frame->crop_y);
    if (!framed) return std::unexpected(framed.error());
    *picture = std::move(*framed);
  }
  // Strokes are drawn in list order with later ones on top, and the Stickers then cover the
  // strokes.
  for (const auto& s : strokes) draw_stroke(*picture, s);
  for (const auto& s : stickers)
    if (auto placed = place_sticker(*picture, s); !placed) return std::unexpected(placed.error());
  auto png = image::encode_png(*picture);
  if (!png) return fail(png.error());
  return std::move(*png);
}

Result<std::vector<std::uint8_t>> apply_filter_preview(std::span<const std::uint8_t> source_png,
                                                       std::string_view filter_id, const EffectsSettings& settings) {
  // Goes through the full edit with nothing but the Filter, so the preview gets the same checks
  // and pixels as a saved edit.
  return apply_result_edit(source_png, filter_id, settings, {}, {}, std::nullopt);
}

// Works on its own copy of the picture and returns pixels, which spares a PNG decode and encode
// for callers that already hold a decoded picture.
Result<image::RgbaImage> apply_filter_preview(image::RgbaImage picture, std::string_view filter_id,
                                              const EffectsSettings& settings) {
  auto ops = enabled_filter_ops(settings, filter_id);
  if (!ops) return std::unexpected(ops.error());
  // The pass walks width × height pixels through a raw pointer, so the buffer must have exactly
  // the size its dimensions call for.
  if (picture.empty() || picture.pixels.size() != picture.byte_size()) return fail("Result must be a decoded picture");
  if (picture.width > kMaxResultSide || picture.height > kMaxResultSide ||
      std::uint64_t(picture.width) * picture.height > kMaxResultPixels)
    return fail("Result dimensions exceed editor limit");
  apply_filter_ops(picture, *ops);
  return picture;
}

}  // namespace result_editor
