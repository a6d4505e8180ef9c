/*
 * Paints a layout's text layers over the card image and encodes the result as PNG. render_card
 * reads the clock and leaves the drawing to testing::render_card_image, which decodes and scales
 * the picture, then makes each layer's text, rasterises it and hands it to composite. All layers
 * share one canvas and are painted in list order, so a later one covers an earlier one. A failure
 * at any step returns its error and no partial picture.
 */
#include "horoscope/card_render.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "horoscope/reading_fit.h"
#include "image/codec.h"
#include "image/resample.h"
#include "templates/template_media.h"

namespace horoscope_card {

namespace {

using horoscope::fail;

// Must stay equal to kCardWidth and kCardHeight: layers are validated against those and painted
// against these.
constexpr int kCanvasW = 1200, kCanvasH = 1800;

// Halves away from zero.
long round_away(float v) { return std::lround(v); }

// Walks the canvas pixels and turns each one back into the layer's picture to fetch the nearest
// source pixel. Going this way round leaves no holes in a rotated layer.
void composite(image::RgbaImage& canvas, const image::RgbaImage& src, const CardLayer& l) {
  const float cx = l.x + l.width / 2, cy = l.y + l.height / 2;
  const float hw = l.width / 2, hh = l.height / 2;
  // Degrees to radians. As y grows downwards, a positive angle turns the layer clockwise.
  const float theta = l.rotationDegrees * 0.017453292f;
  const float s = std::sin(theta), c = std::cos(theta);
  // Half the diagonal reaches the corners at any angle: a 300 by 400 box gives 250.
  const long r = static_cast<long>(std::ceil(std::hypot(l.width, l.height) / 2));
  const long fcx = static_cast<long>(cx), fcy = static_cast<long>(cy);
  // Clamping to the canvas clips the parts of a turned box that stick out and keeps the row and
  // column indices in range.
  const long row0 = std::max(fcy - r, 0L), row1 = std::min(fcy + r, long(kCanvasH - 1));
  const long col0 = std::max(fcx - r, 0L), col1 = std::min(fcx + r, long(kCanvasW - 1));
  const float weight = l.opacity / 100.0f;
  const long w = src.width, h = src.height;
  for (long j = row0; j <= row1; ++j) {
    const float dy = float(j) - cy;
    uint8_t* dst_row = canvas.row(uint32_t(j));
    for (long i = col0; i <= col1; ++i) {
      const float dx = float(i) - cx;
      // For an unrotated layer with x 100 and width 200, cx is 200 and hw is 100, so canvas column
      // 100 has dx -100 and reads source column 0.
      const long sx = round_away(c * dx + s * dy + hw);
      const long sy = round_away(c * dy - s * dx + hh);
      // Compares with the picture's own size, which was rounded from the box. Negatives must be
      // dropped before the unsigned casts below.
      if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
      const uint8_t* p = src.at(uint32_t(sx), uint32_t(sy));
      // Pixel alpha times layer opacity: alpha 128 at opacity 50 gives about 0.25, so 200 over 100
      // becomes 125.
      const float a = (float(p[3]) / 255.0f) * weight;
      if (!(a > 0)) continue;
      uint8_t* d = dst_row + i * 4;
      for (int k = 0; k < 3; ++k) {
        const float v = std::round(float(d[k]) * (1 - a) + float(p[k]) * a);
        d[k] = uint8_t(std::clamp(v, 0.0f, 255.0f));
      }
      // A painted pixel ends up opaque whatever alpha the card image had there; skipped pixels
      // keep theirs.
      d[3] = 255;
    }
  }
}

}  // namespace

std::optional<std::string> layer_code_text(std::string_view code, std::string_view card_name,
                                           std::string_view sign_name, const timefmt::CivilTime& t) {
  if (code == "%Card%") {
    if (sign_name.empty()) return fmt::format("ไพ่{}", card_name);
    return fmt::format("ราศี{} · ไพ่{}", sign_name, card_name);
  }
  // Month, day, two-digit year: 7 March 2025 gives 03/07/25. The second modulo brings a negative
  // remainder back into 0 to 99.
  if (code == "%Date%") return fmt::format("{:02}/{:02}/{:02}", t.month, t.day, ((t.year % 100) + 100) % 100);
  if (code == "%Time24%") return fmt::format("{:02}:{:02}", t.hour, t.minute);
  // English month abbreviations whatever the machine's locale.
  if (code == "%MediumDate%") return fmt::format("{:02} {} {:04}", t.day, timefmt::month_short_name(t.month), t.year);
  if (code == "%File%" || code == "%Filenameshort%") return std::string("Horoscope");
  return std::nullopt;
}

namespace testing {

horoscope::Result<image::RgbaImage> render_card_image(std::string_view card_image, std::string_view reading,
                                                      std::string_view card_name, std::string_view sign_name,
                                                      const std::vector<CardLayer>& layers,
                                                      const timefmt::CivilTime& now) {
  image::DecodeOptions bounded;
  bounded.max_bytes = kMaxCardImageDecodeBytes;
  auto decoded = image::decode({reinterpret_cast<const uint8_t*>(card_image.data()), card_image.size()}, bounded);
  if (!decoded) return fail(decoded.error());
  // A picture of the right size is moved in with its pixels untouched. Any other is stretched to
  // fit, so its proportions can change.
  image::RgbaImage canvas = decoded->width == uint32_t(kCanvasW) && decoded->height == uint32_t(kCanvasH)
                                ? std::move(*decoded)
                                : image::resize_lanczos3(*decoded, kCanvasW, kCanvasH);
  for (const CardLayer& l : layers) {
    if (!is_valid_card_layer(l)) return fail("Invalid Horoscope card layout");
    std::string text;
    // The reading has to be handled first, because layer_code_text returns nothing for its code.
    if (l.code == kReadingCode) {
      auto wrapped = wrap_reading_in_box(reading, l);
      if (!wrapped) return fail(wrapped.error());
      text = std::move(*wrapped);
    } else if (auto t = layer_code_text(l.code, card_name, sign_name, now)) {
      text = std::move(*t);
    } else {
      // Every code that passes validation has a text today; this is reached if text_codes gains
      // one that layer_code_text lacks.
      return fail("Unsupported Horoscope card layer");
    }
    template_media::TextParams p;
    p.text = text;
    // Validation guarantees a side of at least 1, so rounding can't give 0.
    p.width = static_cast<uint32_t>(std::lround(l.width));
    p.height = static_cast<uint32_t>(std::lround(l.height));
    p.family = l.fontFamily;
    p.size = l.fontSize;
    p.colour = l.fontColor;
    p.align = l.textAlign;
    p.letter_spacing = l.letterSpacing;
    p.line_spacing = l.lineSpacing;
    auto layer_image = template_media::render_code_text_image(p);
    if (!layer_image) return fail(layer_image.error());
    composite(canvas, *layer_image, l);
  }
  return canvas;
}

}  // namespace testing

horoscope::Result<std::vector<std::uint8_t>> render_card(std::string_view card_image, std::string_view reading,
                                                         std::string_view card_name, std::string_view sign_name,
                                                         const std::vector<CardLayer>& layers) {
  // If the clock can't be read, time 0 is used and the card is still made.
  auto now_ms = timefmt::now_ms();
  const timefmt::CivilTime now = timefmt::local(now_ms ? *now_ms : 0);  // read once, before the first layer
  auto canvas = testing::render_card_image(card_image, reading, card_name, sign_name, layers, now);
  if (!canvas) return fail(canvas.error());
  auto png = image::encode_png(*canvas);
  if (!png) return fail(png.error());
  return std::move(*png);
}

}  // namespace horoscope_card
