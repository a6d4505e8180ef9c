/*
 * Builds a finished picture from a template document: it draws the template picture, photo slots
 * and image layers onto a white canvas in drawing order. The entry points near the end set up a
 * `Core` for one photo, for encoded photos with PNG output, or for a small preview, and
 * `Core::run` does the rest. Encoded pictures are decoded and fitted ahead on several threads,
 * while the drawing itself stays on one thread and in order, so the first error in that order is
 * the one returned. `plan_fit` decides scale and crop, and `draw_fitted` puts the fitted pixels on
 * the canvas with rotation, rounded corners, stroke and opacity. Failures travel as `ComposeError`
 * values, and the composing entry points also turn standard exceptions into such errors.
 */
#include "templates/composition.h"

#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>

#include "image/codec.h"
#include "image/resample.h"
#include "templates/template_media.h"

namespace composition {

using templates::Placement;

// Wraps the text in double quotes and escapes quotes, backslashes and control characters. Bytes
// from 0x80 up pass unchanged, so UTF-8 text stays readable in an error message.
std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F)
          out += fmt::format("\\u{{{:x}}}", unsigned(c));
        else
          out += char(c);
    }
  }
  out += '"';
  return out;
}

std::string ComposeError::to_text() const {
  switch (kind) {
    case Kind::InvalidTemplate:
      return "InvalidTemplate";
    case Kind::MissingPhoto:
      return fmt::format("MissingPhoto({})", action_number);
    case Kind::MissingAsset:
      return "MissingAsset(" + quote_text(text) + ")";
    case Kind::UnsupportedLayer:
      return "UnsupportedLayer";
    case Kind::Image:
      return "Image(" + quote_text(text) + ")";
  }
  // Reached only if kind holds a value outside the cases above; the switch has no default branch.
  return "InvalidTemplate";
}

namespace {

using Clock = std::chrono::steady_clock;

// Adds the milliseconds between its construction and the end of its scope to *slot. It adds rather
// than assigns, so repeated stages sum up, and a null slot makes it do nothing. The addition is
// not synchronised, so threads must not share a slot.
struct Timer {
  double* slot;
  Clock::time_point start = Clock::now();
  explicit Timer(double* s) : slot(s) {}
  ~Timer() {
    if (slot) *slot += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};
// Gives a Timer its slot, or null when the caller did not ask for times, so the drawing code needs
// no check of its own.
double* field(StageTimes* t, double StageTimes::*m) { return t ? &(t->*m) : nullptr; }

// The result converts to a ComposeStatus as well as to any ComposeResult, so both kinds of
// function can return it directly.
std::unexpected<ComposeError> fail(ComposeError e) { return std::unexpected(std::move(e)); }
std::unexpected<ComposeError> invalid() { return fail(ComposeError::invalid_template()); }

// round() halves away from zero; saturating conversions (NaN → 0).
int64_t round_i64(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // The bound is 2^63 as a double. Converting a double outside the int64_t range is undefined
  // behaviour, so the limits must be tested before the cast.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return int64_t(r);
}
uint32_t sat_u32(double v) {
  // Written as a negation so that NaN also gives 0. The final cast truncates (2.9 becomes 2), so
  // callers that want rounding apply ceil or round first.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(v);
}
int64_t floor_i64(double v) {
  if (std::isnan(v)) return 0;
  // 9.2e18 lies a little below 2^63, so whatever passes both tests can be cast. Huge placements
  // therefore give huge bounds, which draw_fitted then cuts to the canvas.
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return int64_t(std::floor(v));
}
int64_t ceil_i64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return int64_t(std::ceil(v));
}

// ---- fitting

// How a picture of iw × ih maps onto a box: resample to full_w × full_h and keep the window
// (ox, oy, ww, wh) of that.
struct Fit {
  // plan_fit keeps the window inside the resampled size: ox + ww <= full_w and oy + wh <= full_h.
  // A window side may be 0, which means there is nothing to draw.
  uint32_t full_w = 0, full_h = 0;
  uint32_t ox = 0, oy = 0, ww = 0, wh = 0;
};

// Photo slots keep their proportions and are cropped to cover the box, while other pictures are
// stretched to it. The scale divides by iw and ih, so the picture must have pixels. An empty
// result means the resampled picture would be too large, and callers report that as an invalid
// template.
std::optional<Fit> plan_fit(uint32_t iw, uint32_t ih, const Placement& p, bool photo_slot, templates::CropRead crop,
                            const templates::CropPosition& cp) {
  Fit f;
  const uint32_t W = p.width, H = p.height;
  if (!photo_slot) {
    f.full_w = W;
    f.full_h = H;
    f.ww = W;
    f.wh = H;
    return f;
  }
  // The larger ratio makes the picture cover the box in both directions. A 400 × 300 photo in a
  // 200 × 200 box has ratios 0.5 and 0.667, so it is scaled by 0.667 to about 267 × 200.
  const double s = std::max(double(W) / iw, double(H) / ih);
  if (crop == templates::CropRead::Positioned) {
    const uint32_t sw = sat_u32(std::ceil(iw * s)), sh = sat_u32(std::ceil(ih * s));
    // The product is taken in 64 bits because two 32-bit sides can overflow 32 bits. The test
    // comes before any pixels are resampled.
    if (uint64_t(sw) * sh > templates::kMaxArea) return std::nullopt;
    f.full_w = sw;
    f.full_h = sh;
    // The position is a percentage of the part that sticks out of the box. With sw = 267, W = 200
    // and cp.x = 50, the offset is round(50 × 67 / 100) = round(33.5) = 34.
    const double ox = std::round(cp.x * (double(sw) - W) / 100.0), oy = std::round(cp.y * (double(sh) - H) / 100.0);
    // sat_u32 turns a negative offset into 0 and min stops it at the picture's edge. The window
    // below then shrinks instead of reaching past the resampled picture.
    f.ox = std::min(sw, sat_u32(ox));
    f.oy = std::min(sh, sat_u32(oy));
    f.ww = std::min(sw - f.ox, W);
    f.wh = std::min(sh - f.oy, H);
    return f;
  }
  // The centred crop rounds the size to the nearest pixel, where the positioned one rounds up. The
  // two can therefore differ by a pixel in size and window for the same photo.
  const uint32_t sw = std::max<uint32_t>(sat_u32(std::round(iw * s)), 1);
  const uint32_t sh = std::max<uint32_t>(sat_u32(std::round(ih * s)), 1);
  f.full_w = sw;
  f.full_h = sh;
  // Compares W / H with sw / sh by cross-multiplying, in 64 bits, so no division is needed. A box
  // wider than the picture crops top and bottom, otherwise the sides are cropped. For 267 × 200 in
  // 200 × 200, 40000 > 53400 is false, so ox = 67 / 2 = 33.
  if (uint64_t(W) * sh > uint64_t(sw) * H) {
    f.oy = sh > H ? (sh - H) / 2 : 0;
  } else {
    f.ox = sw > W ? (sw - W) / 2 : 0;
  }
  // Rounding may leave the picture a pixel short of the box, so the window is limited to what
  // exists; draw_fitted accepts a picture smaller than its box.
  f.ww = std::min(W, sw - f.ox);
  f.wh = std::min(H, sh - f.oy);
  return f;
}

// ---- drawing

inline void blend_px(uint8_t* d, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Source-over blending with straight (not premultiplied) alpha. A fully transparent source
  // leaves the canvas alone, and this early exit also keeps the division by oa further down away
  // from 0.
  if (a == 0) return;
  if (a == 255) {
    d[0] = r;
    d[1] = g;
    d[2] = b;
    d[3] = 255;
    return;
  }
  // On an opaque canvas pixel the result stays opaque, so integers are enough, and adding 127
  // rounds to nearest. Blending 200 over 100 with alpha 128 gives (100 × 127 + 200 × 128 + 127) /
  // 255 = 150.
  if (d[3] == 255) {
    const unsigned ia = 255u - a;
    d[0] = uint8_t((d[0] * ia + r * unsigned(a) + 127) / 255);
    d[1] = uint8_t((d[1] * ia + g * unsigned(a) + 127) / 255);
    d[2] = uint8_t((d[2] * ia + b * unsigned(a) + 127) / 255);
    return;
  }
  // Here the canvas pixel is itself partly transparent, so both colours are weighted by their
  // alpha and divided by the combined alpha. The canvas made in run starts opaque and stays so,
  // which leaves this path to canvases handed to place_layer.
  const double sa = a / 255.0, da = d[3] / 255.0;
  const double oa = (1 - sa) * da + sa;
  auto ch = [&](uint8_t dst, uint8_t src) {
    return uint8_t(std::clamp<int64_t>(round_i64((dst * da * (1 - sa) + src * sa) / oa), 0, 255));
  };
  d[0] = ch(d[0], r);
  d[1] = ch(d[1], g);
  d[2] = ch(d[2], b);
  d[3] = uint8_t(std::clamp<int64_t>(round_i64(oa * 255.0), 0, 255));
}

// Maps a source alpha to the alpha after applying an opacity in percent, worked out once per
// picture instead of once per pixel. At 50 an alpha of 255 becomes round(127.5) = 128.
struct OpacityLut {
  uint8_t v[256];
  bool identity = true;
  explicit OpacityLut(double o) {
    // Values of 100 and more, and NaN, count as full opacity. draw_fitted relies on this flag to
    // copy opaque pixels without consulting the table.
    identity = !(o < 100.0);
    for (int i = 0; i < 256; ++i)
      v[i] = identity ? uint8_t(i) : uint8_t(std::clamp<int64_t>(round_i64(i * o / 100.0), 0, 255));
  }
};

// The cosine and sine of a turn in degrees. Whole quarter turns give exactly 0 and ±1, so that on a
// slot turned by them the local coordinates of a pixel centre stay exact half-integers (and the
// stroke pattern's P = lx + ly a whole number) instead of missing it by a rounding error of π.
std::pair<double, double> cos_sin_degrees(double degrees) {
  if (std::isfinite(degrees)) {
    const double quarters = degrees / 90.0;
    if (quarters == std::nearbyint(quarters)) {
      // fmod keeps the sign, so negative turns are shifted up by 4: −90° gives −1, then 3, and
      // returns {0, −1}, while 450° gives 5, then 1, the same as 90°.
      const double turn = std::fmod(quarters, 4.0);
      switch (static_cast<int>(turn < 0 ? turn + 4.0 : turn)) {
        case 0:
          return {1.0, 0.0};
        case 1:
          return {0.0, 1.0};
        case 2:
          return {-1.0, 0.0};
        default:
          return {0.0, -1.0};
      }
    }
  }
  const double theta = degrees * 3.14159265358979323846 / 180.0;
  return {std::cos(theta), std::sin(theta)};
}

// Tells whether a stroke pixel is painted or left as a gap. The pattern follows lx + ly in the
// box's own coordinates, so it turns with the box and runs in diagonal bands.
bool stroke_paints(templates::StrokeStyle style, double lx, double ly) {
  const uint32_t P = sat_u32(lx + ly);
  switch (style) {
    case templates::StrokeStyle::Solid:
      return true;
    case templates::StrokeStyle::Dashed:
      // Bands of 12 alternate: P = 13 gives 13 / 12 = 1, a gap, and P = 30 gives 2, painted. The
      // dotted styles do the same with bands of 8 and 4 by testing a single bit.
      return (P / 12) % 2 == 0;
    case templates::StrokeStyle::Dotted:
      return (P & 8) == 0;
    case templates::StrokeStyle::FineDotted:
      return (P & 4) == 0;
  }
  return true;
}

// Draws the fitted picture (exactly the box, or smaller in degenerate fits) onto the canvas.
void draw_fitted(RgbaImage& canvas, image::RgbaView pic, const Placement& p) {
  const OpacityLut op(p.opacity);
  const double W = p.width, H = p.height;
  const double theta = p.rotation_degrees * 3.14159265358979323846 / 180.0;
  // Rotation is about the centre of the box. The canvas is walked pixel by pixel and each centre
  // is turned back into box coordinates, so the rotated picture has no holes.
  const auto [c, s] = cos_sin_degrees(p.rotation_degrees);
  const double r = p.corner_radius;
  const double sw = p.stroke_width;
  const double cx = double(p.x) + W / 2, cy = double(p.y) + H / 2;
  // Half the width and height of the upright rectangle that encloses the turned box. A 200 × 100
  // box at 90° has c = 0 and s = 1, so hx = 50 and hy = 100.
  const double hx = (std::abs(c) * W + std::abs(s) * H) / 2, hy = (std::abs(c) * H + std::abs(s) * W) / 2;
  const int64_t x0 = std::max<int64_t>(floor_i64(cx - hx), 0), x1 = std::min<int64_t>(ceil_i64(cx + hx), canvas.width);
  const int64_t y0 = std::max<int64_t>(floor_i64(cy - hy), 0), y1 = std::min<int64_t>(ceil_i64(cy + hy), canvas.height);
  // The box lies outside the canvas, or its extent is not a number, which floor_i64 and ceil_i64
  // turn into an empty range.
  if (x0 >= x1 || y0 >= y1) return;
  // The colour is packed as 0xRRGGBB, and the casts keep the low byte of each shift.
  const uint8_t sr = uint8_t(p.stroke_rgb >> 16), sg = uint8_t(p.stroke_rgb >> 8), sb = uint8_t(p.stroke_rgb);

  // The tests are for exact zeros, so a turn of 360° takes the general path below, where
  // cos_sin_degrees still gives exactly 1 and 0.
  if (theta == 0.0 && r == 0.0 && sw == 0.0) {
    // Axis-aligned box without corners or stroke: whole spans.
    for (int64_t py = y0; py < y1; ++py) {
      const int64_t ly = py - p.y;
      if (ly < 0 || ly >= int64_t(pic.height)) continue;
      const uint8_t* srow = pic.row(uint32_t(ly));
      uint8_t* drow = canvas.row(uint32_t(py));
      const int64_t lx0 = x0 - p.x;
      // A box that starts left of the canvas skips its hidden columns: with p.x = −30 and a
      // picture 200 wide, x0 = 0, lx0 = 30 and at most 170 pixels are drawn. The second limit
      // keeps the reads inside a picture narrower than its box.
      const int64_t n = std::min<int64_t>(x1 - x0, int64_t(pic.width) - lx0);
      if (n <= 0) continue;
      const uint8_t* sp = srow + lx0 * 4;
      uint8_t* dp = drow + x0 * 4;
      if (op.identity) {
        int64_t i = 0;
        while (i < n) {
          // Copy opaque runs at once, blend the rest pixel by pixel.
          int64_t j = i;
          while (j < n && sp[j * 4 + 3] == 255) ++j;
          // Copying equals what blend_px does for alpha 255. This holds only while the opacity
          // leaves alpha unchanged, hence the identity test above.
          if (j > i) std::memcpy(dp + i * 4, sp + i * 4, size_t(j - i) * 4);
          // Stops at the next opaque pixel, where the outer loop starts a new run, so i advances
          // on each round.
          for (i = j; i < n && sp[i * 4 + 3] != 255; ++i)
            blend_px(dp + i * 4, sp[i * 4], sp[i * 4 + 1], sp[i * 4 + 2], sp[i * 4 + 3]);
        }
      } else {
        for (int64_t i = 0; i < n; ++i)
          blend_px(dp + i * 4, sp[i * 4], sp[i * 4 + 1], sp[i * 4 + 2], op.v[sp[i * 4 + 3]]);
      }
    }
    return;
  }

  // May be zero or negative when the stroke is as wide as the corner radius or wider;
  // inside_rounded_rect then treats the corners as square.
  const double r_in = r - sw;
  for (int64_t py = y0; py < y1; ++py) {
    const double dy = double(py) + 0.5 - cy;
    // The parts of the inverse rotation that depend only on the row are worked out once. Adding
    // 0.5 samples pixel centres, so an unrotated box maps canvas pixels onto its own pixels one to
    // one.
    const double lx_row = dy * s + W / 2, ly_row = dy * c + H / 2;
    uint8_t* drow = canvas.row(uint32_t(py));
    for (int64_t px = x0; px < x1; ++px) {
      const double dx = double(px) + 0.5 - cx;
      const double lx = dx * c + lx_row;
      const double ly = ly_row - dx * s;
      // Must come before the casts to uint32_t below, which need coordinates that are not
      // negative. The far edges are excluded, so neighbouring boxes do not both claim a pixel.
      if (!(lx >= 0 && lx < W && ly >= 0 && ly < H)) continue;
      if (!inside_rounded_rect(lx, ly, W, H, r)) continue;
      uint8_t* d = drow + px * 4;
      if (sw > 0) {
        const bool inner =
            inside_rounded_rect(lx, ly, W, H, r_in) && sw <= lx && lx < W - sw && sw <= ly && ly < H - sw;
        // The stroke is painted fully opaque, as the placement's opacity acts only on the picture.
        // In the gaps of a dashed or dotted stroke the code goes on and draws the picture pixel.
        if (!inner && stroke_paints(p.stroke_style, lx, ly)) {
          blend_px(d, sr, sg, sb, 255);
          continue;
        }
      }
      // Takes the picture pixel that contains the point, without interpolating, so pixels are not
      // mixed with their neighbours even at odd angles.
      const uint32_t ix = uint32_t(lx), iy = uint32_t(ly);
      if (ix >= pic.width || iy >= pic.height) continue;
      const uint8_t* sp = pic.row(iy) + size_t(ix) * 4;
      blend_px(d, sp[0], sp[1], sp[2], op.v[sp[3]]);
    }
  }
}

// A decoded picture and the size its file declares (it may have been decoded at a reduced scale).
struct Decoded {
  RgbaImage img;
  uint32_t orig_w = 0, orig_h = 0;
};

// A picture decoded and fitted to its box, ready to draw.
struct Prepared {
  // Results are moved from place to place: a copy's view would still point into the pixels of the
  // original.
  Placement placement;
  RgbaImage owner;       // the pixels `view` points into
  image::RgbaView view;  // the fitted window (empty: nothing to draw)
};

// Decodes an encoded picture for its box (JPEGs reduced in the DCT domain when the box is much
// smaller) and fits it. Decoding errors come before placement errors, as the steps are ordered.
ComposeResult<Prepared> prepare_encoded(std::span<const uint8_t> bytes, const Json& record, bool photo_slot,
                                        StageTimes* times, unsigned threads) {
  // A bad placement or crop is only remembered here and reported after decoding, so that a damaged
  // picture is named first.
  auto p = templates::read_placement(record);
  templates::CropPosition cp;
  const templates::CropRead crop = photo_slot ? templates::read_crop(record, cp) : templates::CropRead::Centred;
  const bool crop_ok = crop != templates::CropRead::Invalid;
  Prepared out;
  uint32_t ow = 0, oh = 0;
  {
    Timer t(field(times, &StageTimes::decode_ms));
    image::DecodeOptions opt;
    auto info = image::probe(bytes);
    // The size from the header is enough to plan the fit, and the planned size tells the decoder
    // how small it may go. If the header or the record is unusable, the default options apply.
    if (info && p && crop_ok) {
      if (auto fit = plan_fit(info->width, info->height, *p, photo_slot, crop, cp)) {
        opt.min_width = fit->full_w;
        opt.min_height = fit->full_h;
      }
    }
    auto img = image::decode(bytes, opt);
    if (!img) return fail(ComposeError::image(img.error()));
    // The fit is planned from the declared size, not from that of a picture decoded at a reduced
    // scale, whose rounded sides could shift the crop.
    ow = info ? info->width : img->width;
    oh = info ? info->height : img->height;
    out.owner = std::move(*img);
  }
  if (!p || !crop_ok) return invalid();
  out.placement = *p;
  auto fit = plan_fit(ow, oh, *p, photo_slot, crop, cp);
  if (!fit) return invalid();
  // Success with an empty view, which draw_prepared skips.
  if (fit->ww == 0 || fit->wh == 0) return out;
  // The decoded size already matches, so the crop is only a window into owner and no pixels are
  // resampled.
  if (fit->full_w == out.owner.width && fit->full_h == out.owner.height) {
    out.view = image::RgbaView(out.owner).sub(fit->ox, fit->oy, fit->ww, fit->wh);
    return out;
  }
  Timer t(field(times, &StageTimes::resample_ms));
  // Reading from owner while assigning to it works because the new picture is complete before it
  // replaces the old one. The view must be taken again afterwards, as the old pixels are gone.
  out.owner = image::resize_lanczos3_region(image::RgbaView(out.owner), fit->full_w, fit->full_h, fit->ox, fit->oy,
                                            fit->ww, fit->wh, {.threads = threads});
  out.view = image::RgbaView(out.owner);
  return out;
}

// State of one composition. The document, package and photos are borrowed and must outlive it.
// Slots have three sources: a numbered placeholder when preview is set, encoded_photos when
// encoded is set, and otherwise single_photo, which must then not be null.
struct Core {
  const Json& doc;
  const TemplatePackage& pkg;
  StageTimes* times;
  bool preview = false;
  const RgbaImage* single_photo = nullptr;               // compose_result
  std::span<const std::vector<uint8_t>> encoded_photos;  // compose_result_png
  bool encoded = false;

  // Fits and draws a picture that is already decoded. The plan uses the declared size, and the
  // resampling timer ends with its block, before the drawing timer starts.
  ComposeStatus place(RgbaImage& canvas, const Decoded& pic, const Placement& p, bool photo_slot,
                      templates::CropRead crop, const templates::CropPosition& cp) {
    auto fit = plan_fit(pic.orig_w, pic.orig_h, p, photo_slot, crop, cp);
    if (!fit) return invalid();
    image::RgbaView view(pic.img);
    RgbaImage resampled;
    if (fit->full_w == pic.img.width && fit->full_h == pic.img.height) {
      view = view.sub(fit->ox, fit->oy, fit->ww, fit->wh);
    } else if (fit->ww > 0 && fit->wh > 0) {
      Timer t(field(times, &StageTimes::resample_ms));
      resampled = image::resize_lanczos3_region(view, fit->full_w, fit->full_h, fit->ox, fit->oy, fit->ww, fit->wh);
      view = image::RgbaView(resampled);
    } else {
      return {};
    }
    Timer t(field(times, &StageTimes::place_ms));
    draw_fitted(canvas, view, p);
    return {};
  }

  ComposeStatus draw_prepared(RgbaImage& canvas, const Prepared& prep) {
    if (prep.view.width == 0 || prep.view.height == 0) return {};
    Timer t(field(times, &StageTimes::place_ms));
    draw_fitted(canvas, prep.view, prep.placement);
    return {};
  }

  // The encoded picture of the key at `order_index`: prepared ahead on another thread, or now.
  ComposeStatus draw_encoded(RgbaImage& canvas, std::span<const uint8_t> bytes, const Json& record, bool photo_slot,
                             size_t order_index) {
    // The list is empty when too little work was found, and an entry is empty when prefetch passed
    // over that key. In both cases the picture is prepared now, on the drawing thread.
    if (order_index < prefetched.size() && prefetched[order_index]) {
      auto& ready = *prefetched[order_index];
      if (!ready) return fail(ready.error());
      return draw_prepared(canvas, *ready);
    }
    auto prep = prepare_encoded(bytes, record, photo_slot, times, 0);
    if (!prep) return fail(prep.error());
    return draw_prepared(canvas, *prep);
  }

  // Indexed like the drawing order. An empty entry means nothing was prepared for that key, while
  // an entry holding an error is reported when its turn to be drawn comes.
  std::vector<std::optional<ComposeResult<Prepared>>> prefetched;

  // Decodes and fits, in parallel, every encoded picture the drawing order will need; drawing
  // then goes in order and meets each result (or its error) where it would have decoded.
  void prefetch(const std::vector<std::string>& order, const Json& slots, const Json& layers) {
    struct Work {
      size_t index;
      std::span<const uint8_t> bytes;
      // Null stands for a template picture without a layer record, which fills the whole canvas.
      const Json* record;
      bool photo_slot;
    };
    std::vector<Work> work;
    static const Json kNone;
    for (size_t i = 0; i < order.size(); ++i) {
      const std::string& key = order[i];
      if (key == templates::kTemplateKey) {
        const std::string* url = templates::read_text(doc, "imageUrl");
        const auto* bytes = url ? pkg.find_asset(*url) : nullptr;
        auto it = doc.find("templateLayer");
        // Anything draw_template would reject or leave out is passed over here, so the error
        // arises at its place in the drawing order and not early.
        if (!bytes || (preview && url->empty()) || (it != doc.end() && !it->is_object())) continue;
        work.push_back({i, *bytes, it != doc.end() ? &*it : nullptr, false});
      } else if (key.starts_with("action-")) {
        auto idx = templates::parse_action_key(key);
        if (!encoded || preview || !idx || *idx >= slots.size()) continue;
        const uint64_t k = templates::slot_action_number(slots[size_t(*idx)], size_t(*idx));
        // A missing photo is left for draw_slot to report. Otherwise photo k is found at index k −
        // 1.
        if (encoded_photos.size() < k) continue;
        work.push_back({i, encoded_photos[k - 1], &slots[size_t(*idx)], true});
      } else if (key.starts_with("image-")) {
        const std::string_view id = std::string_view(key).substr(6);
        for (const Json& layer : layers) {
          const std::string* lid = templates::read_text(layer, "id");
          if (!lid || *lid != id) continue;
          const std::string* url = templates::read_text(layer, "imageUrl");
          const auto* bytes = url ? pkg.find_asset(*url) : nullptr;
          if (templates::layer_kind(layer) == templates::LayerKind::Image && bytes)
            work.push_back({i, *bytes, &layer, false});
          // The first layer with the id settles the matter even if it is not an image, matching
          // the search in run.
          break;
        }
      }
    }
    // A single picture gains nothing from running beside others; draw_encoded prepares it when it
    // is drawn.
    if (work.size() < 2) return;
    // Sized before any thread starts. The jobs then write to different elements and the vector
    // does not move, so no lock is needed.
    prefetched.resize(order.size());
    const unsigned hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    // Shares the threads between jobs for resampling: with hw = 8, three jobs get 2 each and
    // twelve jobs get 8 / 12 = 0, raised to 1. hardware_concurrency may return 0, which the line
    // above also raises to 1.
    const unsigned inner = std::max(1u, hw / unsigned(work.size()));
    // Each job has its own times, because adding to the shared ones from several threads would be
    // a data race. They are summed after the join.
    std::vector<StageTimes> job_times(work.size());
    // Needs canvas_w and canvas_h, so run must set them before calling prefetch.
    const Json full = full_canvas_placement(canvas_w, canvas_h);
    auto run_one = [&](size_t j) {
      const Work& w = work[j];
      prefetched[w.index] =
          prepare_encoded(w.bytes, w.record ? *w.record : full, w.photo_slot, times ? &job_times[j] : nullptr, inner);
    };
    std::vector<std::thread> pool;
    // Job 0 is kept for the calling thread. When a thread cannot be started, its job runs here
    // instead.
    for (size_t j = 1; j < work.size(); ++j) {
      try {
        pool.emplace_back(run_one, j);
      } catch (...) {
        run_one(j);
      }
    }
    run_one(0);
    for (auto& t : pool) t.join();
    if (times)
      for (const StageTimes& t : job_times) {
        // These are sums over the jobs: two decodes of 40 ms side by side add 80 ms here, though
        // prepare_wall_ms grows by only about 40.
        times->decode_ms += t.decode_ms;
        times->resample_ms += t.resample_ms;
      }
  }
  uint32_t canvas_w = 0, canvas_h = 0;

  // Takes over pixels made here (placeholder, QR code or text) and draws them by the record's
  // placement.
  ComposeStatus draw_pixels(RgbaImage& canvas, RgbaImage pixels, const Json& record, bool photo_slot) {
    auto p = templates::read_placement(record);
    templates::CropPosition cp;
    templates::CropRead crop = photo_slot ? templates::read_crop(record, cp) : templates::CropRead::Centred;
    if (!p || crop == templates::CropRead::Invalid) return invalid();
    Decoded d;
    d.orig_w = pixels.width;
    d.orig_h = pixels.height;
    d.img = std::move(pixels);
    return place(canvas, d, *p, photo_slot, crop, cp);
  }

  // Borrowed photo (no copy).
  ComposeStatus draw_photo(RgbaImage& canvas, const RgbaImage& photo, const Json& record) {
    auto p = templates::read_placement(record);
    templates::CropPosition cp;
    templates::CropRead crop = templates::read_crop(record, cp);
    if (!p || crop == templates::CropRead::Invalid) return invalid();
    // Checked before plan_fit, which divides by the photo's size. Placement and crop errors take
    // precedence.
    if (photo.empty()) return fail(ComposeError::image("Empty photo"));
    auto fit = plan_fit(photo.width, photo.height, *p, true, crop, cp);
    if (!fit) return invalid();
    image::RgbaView view(photo);
    RgbaImage resampled;
    if (fit->full_w == photo.width && fit->full_h == photo.height) {
      view = view.sub(fit->ox, fit->oy, fit->ww, fit->wh);
    } else {
      if (fit->ww == 0 || fit->wh == 0) return {};
      Timer t(field(times, &StageTimes::resample_ms));
      resampled = image::resize_lanczos3_region(view, fit->full_w, fit->full_h, fit->ox, fit->oy, fit->ww, fit->wh);
      view = image::RgbaView(resampled);
    }
    Timer t(field(times, &StageTimes::place_ms));
    draw_fitted(canvas, view, *p);
    return {};
  }

  ComposeStatus draw_template(RgbaImage& canvas, size_t order_index) {
    const std::string* url = templates::read_text(doc, "imageUrl");
    if (!url) return invalid();
    // A preview of a template whose imageUrl is an empty text goes on without that picture,
    // leaving the white canvas.
    if (preview && url->empty()) return {};
    const auto* bytes = pkg.find_asset(*url);
    if (!bytes) return fail(ComposeError::missing_asset(*url));
    Json record;
    auto it = doc.find("templateLayer");
    if (it != doc.end()) {
      if (!it->is_object()) return invalid();
      record = *it;
    } else {
      record = full_canvas_placement(canvas.width, canvas.height);
    }
    return draw_encoded(canvas, *bytes, record, false, order_index);
  }

  ComposeStatus draw_slot(RgbaImage& canvas, const Json& slot, size_t index, size_t order_index) {
    if (preview) {
      auto w = templates::read_i64(slot, "width"), h = templates::read_i64(slot, "height");
      // The sides are checked one by one before they are multiplied, so the product of two
      // negative numbers cannot pass.
      if (!w || !h || *w < 1 || *w > templates::kMaxSide || *h < 1 || *h > templates::kMaxSide ||
          uint64_t(*w) * uint64_t(*h) > 4'000'000)
        return invalid();
      const uint32_t W = uint32_t(*w), H = uint32_t(*h);
      RgbaImage ph(W, H, 81, 81, 81, 255);
      const std::string number = std::to_string(templates::slot_action_number(slot, index));
      template_media::TextParams tp;
      tp.text = number;
      tp.width = W;
      tp.height = H;
      tp.family = "Sarabun";
      // The number's size follows the shorter side: a 300 × 200 slot gives 0.34 × 200 = 68. Very
      // small slots stop at 1.
      tp.size = std::max(0.34f * float(std::min(W, H)), 1.0f);
      tp.colour = "#FFFFFF";
      tp.align = "center";
      auto text = [&] {
        Timer t(field(times, &StageTimes::text_ms));
        return template_media::render_code_text_image(tp);
      }();
      if (!text) return fail(ComposeError::image(text.error()));
      // Blends the text over the grey picture at the same byte offsets, which relies on the text
      // picture having the W × H asked for above.
      for (size_t i = 0; i < ph.pixels.size(); i += 4) {
        const uint8_t* s = &text->pixels[i];
        blend_px(&ph.pixels[i], s[0], s[1], s[2], s[3]);
      }
      // Passed as an ordinary picture, not a photo slot: the placeholder is made at the slot's own
      // size, so crop settings are not read.
      return draw_pixels(canvas, std::move(ph), slot, false);
    }
    // Without encoded photos, the same borrowed photo goes into whichever slot is drawn.
    if (!encoded) return draw_photo(canvas, *single_photo, slot);
    const uint64_t k = templates::slot_action_number(slot, index);
    if (encoded_photos.size() < k) return fail(ComposeError::missing_photo(k));
    return draw_encoded(canvas, encoded_photos[k - 1], slot, true, order_index);
  }

  ComposeStatus draw_image_layer(RgbaImage& canvas, const Json& layer, size_t order_index) {
    switch (templates::layer_kind(layer)) {
      case templates::LayerKind::Qr: {
        const std::string* v = templates::read_text(doc, "qrValue");
        const std::string_view value = v ? std::string_view(*v) : templates::kSampleQrValue;
        auto qr = [&] {
          Timer t(field(times, &StageTimes::qr_ms));
          return template_media::render_qr_rgba(value, 640);
        }();
        if (!qr) return fail(ComposeError::image(qr.error()));
        return draw_pixels(canvas, std::move(*qr), layer, false);
      }
      case templates::LayerKind::Code: {
        const std::string* code = templates::read_text(layer, "code");
        if (!code) return invalid();
        std::string_view text = *code;
        auto cv = doc.find("codeValues");
        if (cv != doc.end())
          if (const std::string* rep = templates::read_text(*cv, *code)) text = *rep;
        const templates::CodeStyle st = templates::read_code_style(layer);
        // Cut after the replacement, so the character limit applies to the text that is really
        // shown.
        const std::string cut = templates::utf8_prefix(text, st.max_characters);
        auto w = templates::read_i64(layer, "width"), h = templates::read_i64(layer, "height");
        if (!w || !h || *w < 1 || *w > templates::kMaxSide || *h < 1 || *h > templates::kMaxSide) return invalid();
        template_media::TextParams tp;
        tp.text = cut;
        tp.width = uint32_t(*w);
        tp.height = uint32_t(*h);
        tp.family = st.family;
        tp.size = st.size;
        tp.colour = st.colour;
        tp.align = st.align;
        tp.letter_spacing = st.letter_spacing;
        tp.line_spacing = st.line_spacing;
        auto pic = [&] {
          Timer t(field(times, &StageTimes::text_ms));
          return template_media::render_code_text_image(tp);
        }();
        if (!pic) return fail(ComposeError::image(pic.error()));
        return draw_pixels(canvas, std::move(*pic), layer, false);
      }
      case templates::LayerKind::Image: {
        const std::string* url = templates::read_text(layer, "imageUrl");
        if (!url) return invalid();
        const auto* bytes = pkg.find_asset(*url);
        if (!bytes) return fail(ComposeError::missing_asset(*url));
        return draw_encoded(canvas, *bytes, layer, false, order_index);
      }
      case templates::LayerKind::Unsupported:
        break;
    }
    return fail(ComposeError::unsupported_layer());
  }

  ComposeResult<RgbaImage> run() {
    auto w = templates::read_i64(doc, "width"), h = templates::read_i64(doc, "height");
    if (!w || !h || *w < 1 || *w > templates::kMaxSide || *h < 1 || *h > templates::kMaxSide ||
        uint64_t(*w) * uint64_t(*h) > templates::kMaxArea)
      return invalid();
    auto slots_it = doc.find("slots");
    // The slots list is required, though it may be empty, while missing or malformed imageLayers
    // count as no layers.
    if (slots_it == doc.end() || !slots_it->is_array()) return invalid();
    const Json& slots = *slots_it;
    // Static, because layers may be bound to it as a reference.
    static const Json kNoLayers = Json::array();
    auto layers_it = doc.find("imageLayers");
    const Json& layers = layers_it != doc.end() && layers_it->is_array() ? *layers_it : kNoLayers;

    const std::vector<std::string> order = templates::drawing_order(doc);
    canvas_w = uint32_t(*w);
    canvas_h = uint32_t(*h);
    {
      Timer t(field(times, &StageTimes::prepare_wall_ms));
      prefetch(order, slots, layers);
    }
    RgbaImage canvas(canvas_w, canvas_h, 255, 255, 255, 255);
    for (size_t i = 0; i < order.size(); ++i) {
      const std::string& key = order[i];
      ComposeStatus st;
      if (key == templates::kTemplateKey) {
        st = draw_template(canvas, i);
      } else if (key.starts_with("action-") && key.size() > 7) {
        auto idx = templates::parse_action_key(key);
        // A key that cannot be parsed is skipped, but a readable index past the end of the slots
        // makes the template invalid.
        if (!idx) continue;
        if (*idx >= slots.size()) return invalid();
        st = draw_slot(canvas, slots[size_t(*idx)], size_t(*idx), i);
      } else if (key.starts_with("image-")) {
        const std::string_view id = std::string_view(key).substr(6);
        const Json* found = nullptr;
        for (const Json& layer : layers) {
          const std::string* lid = templates::read_text(layer, "id");
          if (lid && *lid == id) {
            found = &layer;
            break;
          }
        }
        if (!found) return invalid();
        st = draw_image_layer(canvas, *found, i);
      } else {
        continue;
      }
      // The first failure ends the composition and the partly drawn canvas is dropped.
      if (!st) return fail(st.error());
    }
    return canvas;
  }
};

}  // namespace

ComposeResult<RgbaImage> decode_rgba(std::span<const uint8_t> bytes) {
  auto img = image::decode(bytes);
  if (!img) return fail(ComposeError::image(img.error()));
  return std::move(*img);
}

Json full_canvas_placement(uint32_t width, uint32_t height) { return templates::full_canvas_record(width, height); }

// Draws one picture outside a full composition. Photo slots go through the cover-and-crop fit,
// other pictures are stretched to the box unless they already have its size.
ComposeStatus place_layer(RgbaImage& canvas, const RgbaImage& picture, const Json& record, bool photo_slot) {
  static const Json kDoc = Json::object();
  static const TemplatePackage kPkg;
  // draw_photo reads neither the document nor the package, so empty shared ones satisfy the
  // references.
  Core core{kDoc, kPkg, nullptr};
  if (photo_slot) return core.draw_photo(canvas, picture, record);
  auto p = templates::read_placement(record);
  if (!p) return invalid();
  if (picture.empty()) return fail(ComposeError::image("Empty picture"));
  if (picture.width == p->width && picture.height == p->height) {
    draw_fitted(canvas, image::RgbaView(picture), *p);
    return {};
  }
  RgbaImage fitted = image::resize_lanczos3(image::RgbaView(picture), p->width, p->height);
  draw_fitted(canvas, image::RgbaView(fitted), *p);
  return {};
}

// Moves the point to the nearest spot of the rectangle inset by r and compares the distance with
// r. In a 100 × 100 box with r = 20, (5, 5) is measured from (20, 20): 225 + 225 = 450 > 400, so
// it is outside, while (10, 10) gives 200 and is inside. A positive r must be at most half the
// shorter side, as std::clamp needs ordered bounds.
bool inside_rounded_rect(double x, double y, double w, double h, double r) {
  if (r <= 0) return x >= 0 && x < w && y >= 0 && y < h;
  const double qx = std::clamp(x, r, w - r), qy = std::clamp(y, r, h - r);
  const double dx = x - qx, dy = y - qy;
  return dx * dx + dy * dy <= r * r;
}

void insert_layer_front(std::vector<std::string>& keys, std::string key) { keys.insert(keys.begin(), std::move(key)); }

// Multiplies the lengths in a layer record by f in place; other entries keep their values. A
// record that is not an object is left for the drawing code to judge.
void scale_layer_for_preview(Json& rec, double f) {
  if (!rec.is_object()) return;
  auto scale_int = [&](const char* key, bool at_least_one) {
    auto it = rec.find(key);
    // Missing or non-integer values stay as they are, so reading the placement later treats them
    // as it would in the full-size template.
    if (it == rec.end() || !it->is_number_integer()) return;
    const double v = it->is_number_unsigned() ? double(it->get<uint64_t>()) : double(it->get<int64_t>());
    int64_t n = round_i64(v * f);
    // A box must keep at least one pixel: with f = 0.32 a width of 2 gives round(0.64) = 1 and a
    // width of 1 gives 0, raised to 1. A stroke of 1 may vanish.
    if (at_least_one) n = std::max<int64_t>(n, 1);
    *it = n;
  };
  scale_int("x", false);
  scale_int("y", false);
  scale_int("width", true);
  scale_int("height", true);
  scale_int("strokeWidth", false);
  for (const char* key : {"cornerRadius", "lineSpacing", "letterSpacing"}) {
    auto it = rec.find(key);
    if (it != rec.end() && it->is_number()) *it = it->get<double>() * f;
  }
  auto fs = rec.find("fontSize");
  // The font size stays fractional but does not fall below 1.
  if (fs != rec.end() && fs->is_number()) *fs = std::max(fs->get<double>() * f, 1.0);
}

// Memory exhaustion (a canvas of 100,000,000 pixels is 400 MB) and other library exceptions
// become an Image error instead of leaving the function.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
  // bad_alloc derives from std::exception, so its handler must come first to give its own message.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return fail(ComposeError::image("Out of memory"));
  } catch (const std::exception& e) {
    return fail(ComposeError::image(e.what()));
  }
}

// The photo and package are only borrowed for the call, and times may be null.
ComposeResult<RgbaImage> compose_result(const TemplatePackage& package, const RgbaImage& photo, StageTimes* times) {
  return guarded([&]() -> ComposeResult<RgbaImage> {
    Core core{package.document, package, times};
    core.single_photo = &photo;
    return core.run();
  });
}

// Photos are chosen by the slot's action number, counted from 1, and the finished canvas is
// returned as PNG bytes.
ComposeResult<std::vector<uint8_t>> compose_result_png(const TemplatePackage& package,
                                                       std::span<const std::vector<uint8_t>> photos,
                                                       StageTimes* times) {
  return guarded([&]() -> ComposeResult<std::vector<uint8_t>> {
    Core core{package.document, package, times};
    core.encoded = true;
    core.encoded_photos = photos;
    auto canvas = core.run();
    if (!canvas) return fail(canvas.error());
    Timer t(field(times, &StageTimes::encode_ms));
    auto png = image::encode_png(*canvas);
    if (!png) return fail(ComposeError::image(png.error()));
    return std::move(*png);
  });
}

static ComposeResult<RgbaImage> preview_impl(TemplatePackage& package);

// Takes the package by value because the preview rescales its document; a caller that passes a
// copy keeps its own unchanged.
ComposeResult<RgbaImage> compose_template_preview(TemplatePackage package) {
  return guarded([&]() -> ComposeResult<RgbaImage> { return preview_impl(package); });
}

static ComposeResult<RgbaImage> preview_impl(TemplatePackage& package) {
  Json& doc = package.document;
  auto w = templates::read_i64(doc, "width"), h = templates::read_i64(doc, "height");
  // The limits are tested on the original size, before scaling can bring an oversized template
  // within them.
  if (!w || !h || *w < 1 || *w > templates::kMaxSide || *h < 1 || *h > templates::kMaxSide ||
      uint64_t(*w) * uint64_t(*h) > templates::kMaxArea)
    return invalid();
  auto slots = doc.find("slots");
  if (slots == doc.end() || !slots->is_array()) return invalid();
  // The longer side becomes at most 640 and small templates are not enlarged: 2000 × 1500 gives f
  // = 0.32 and a 640 × 480 canvas.
  const double f = std::min(640.0 / double(std::max(*w, *h)), 1.0);
  doc["width"] = std::max<int64_t>(round_i64(double(*w) * f), 1);
  doc["height"] = std::max<int64_t>(round_i64(double(*h) * f), 1);
  if (auto it = doc.find("templateLayer"); it != doc.end()) scale_layer_for_preview(*it, f);
  for (Json& slot : doc["slots"]) scale_layer_for_preview(slot, f);
  if (auto it = doc.find("imageLayers"); it != doc.end() && it->is_array())
    for (Json& layer : *it) scale_layer_for_preview(layer, f);
  // Made after the scaling, and run then reads the reduced sizes from the document.
  Core core{package.document, package, nullptr};
  core.preview = true;
  return core.run();
}

}  // namespace composition
