/*
 * Renders a recipe onto an image one pixel at a time. Each pixel is decoded from sRGB to linear
 * light, adjusted as a whole, sent through the tone curve and the colour mixer, blended with the
 * linear masks, the radial masks and the brush, and encoded again. Global settings, masks and
 * brush share one adjustment routine, fed by a small set of precomputed gains and amounts. Every
 * stage works on the result of the one before, so their order is part of the result, and so is the
 * grouping of float sums, since regrouping can change the rounding.
 */
#pragma once
// The tone chain as plain per-pixel code, one formula after the other with the power functions
// themselves (no tables): the reference the renderer's vectorised blocks must equal byte for byte.
// The detail filter is left out (the tests that use this set neither of its values).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "brush_reference.h"
#include "image/image.h"
#include "studio/tone_recipe.h"

namespace studio_store::literal {

inline float clampf(float v, float a, float b) { return v < a ? a : (v > b ? b : v); }
// Expects t within 0 to 1, so callers clamp first. It is flat at both ends: 0.25 gives 0.15625 and
// 0.5 gives 0.5.
inline float smooth(float t) { return t * t * (3.0f - 2.0f * t); }
inline float lum(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

struct Set {
  float gr, gg, gb, c, h, s, w, k, sat;
};
template <class M>
Set set_of(const M& m) {
  // Exposure is folded into the gains. Temperature 100 with exposure 1 and no tint gives red 2.36,
  // green 2 and blue 1.64.
  const float t = m.temperature / 100.0f, n = m.tint / 100.0f, g = std::pow(2.0f, m.exposure);
  return {((0.18f * t + 1.0f) + 0.08f * n) * g,
          (n * -0.13f + 1.0f) * g,
          (0.08f * n + (1.0f - 0.18f * t)) * g,
          m.contrast,
          m.highlights,
          m.shadows,
          m.whites,
          m.blacks,
          m.saturation};
}

inline void adjust(float& r, float& g, float& b, const Set& s) {
  const float r1 = r * s.gr, g1 = g * s.gg, b1 = b * s.gb;
  const float y = lum(r1, g1, b1);
  // The four weights use the luminance after the gains. Highlights act above 0.5, shadows below
  // 0.5, whites above 0.75 and blacks below 0.25.
  const float hw = smooth(clampf(2.0f * y - 1.0f, 0.0f, 1.0f));
  const float sw = 1.0f - smooth(clampf(2.0f * y, 0.0f, 1.0f));
  const float ww = smooth(clampf(4.0f * y - 3.0f, 0.0f, 1.0f));
  const float kw = 1.0f - smooth(clampf(4.0f * y, 0.0f, 1.0f));
  const float d = hw * (s.h / 400.0f) + sw * (s.s / 400.0f) + kw * (s.k / 1250.0f) + ww * (s.w / 1250.0f);
  const float k = s.c / 200.0f + 1.0f;
  // Contrast turns around 0.18, which stays where it is; -100 halves the distance from it.
  const float r2 = (r1 + d - 0.18f) * k + 0.18f, g2 = (g1 + d - 0.18f) * k + 0.18f, b2 = (b1 + d - 0.18f) * k + 0.18f;
  const float y2 = lum(r2, g2, b2), sa = s.sat / 100.0f + 1.0f;
  r = clampf((r2 - y2) * sa + y2, 0.0f, 4.0f);
  g = clampf((g2 - y2) * sa + y2, 0.0f, 4.0f);
  b = clampf((b2 - y2) * sa + y2, 0.0f, 4.0f);
}

inline void mix(float& r, float& g, float& b, const ToneRecipe& rc) {
  const float centre[8] = {0.0f,        1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 3.0f,
                           1.0f / 2.0f, 2.0f / 3.0f,  7.0f / 9.0f, 8.0f / 9.0f};
  const float vmax = std::max(r, std::max(g, b)), vmin = std::min(r, std::min(g, b)), delta = vmax - vmin;
  const float sat = vmax > 0.000001f ? delta / vmax : 0.0f;
  // A grey has no usable hue, so it leaves the mixer untouched.
  if (sat <= 0.0001f) return;
  float hs;
  if (delta <= 0.000001f)
    hs = 0.0f;
  else if (vmax == r) {
    hs = std::fmod((g - b) / delta, 6.0f);
    // fmod keeps the sign: red 1, green 0, blue 0.5 gives -0.5, which becomes 5.5.
    if (hs < 0.0f) hs += 6.0f;
  } else if (vmax == g)
    hs = (b - r) / delta + 2.0f;
  else
    hs = (r - g) / delta + 4.0f;
  const float h = hs / 6.0f;
  float w[8], wsum = 0.0f, sh = 0.0f, ss = 0.0f, sl = 0.0f;
  for (int i = 0; i < 8; ++i) {
    float d = std::fabs(h - centre[i]);
    // Hue is a circle, so 0.95 lies 0.05 from the band at 0.
    d = std::min(d, 1.0f - d);
    w[i] = std::max(1.0f - d / (5.0f / 36.0f), 0.0f);
    wsum += w[i];
  }
  // Only overlapping bands are scaled down. At 30 degrees the weights 0.4, 1 and 0.4 are divided
  // by 1.8; at 90 degrees the sum is 0.8 and is kept.
  const float wn = std::max(wsum, 1.0f);
  for (int i = 0; i < 8; ++i) {
    sh += w[i] * (float(rc.color_mixer[std::size_t(i)][0]) / 100.0f);
    ss += w[i] * (float(rc.color_mixer[std::size_t(i)][1]) / 100.0f);
    sl += w[i] * (float(rc.color_mixer[std::size_t(i)][2]) / 100.0f);
  }
  float h2 = std::fmod(h + sh / wn * (1.0f / 18.0f), 1.0f);
  if (h2 < 0.0f) h2 += 1.0f;
  const float H2 = h2 * 6.0f;
  const float sat2 = clampf(sat * (1.0f + ss / wn), 0.0f, 1.0f), v2 = clampf(vmax * (1.0f + sl / wn), 0.0f, 1.0f);
  const float cc = sat2 * v2, x = cc * (1.0f - std::fabs(std::fmod(H2, 2.0f) - 1.0f)), m = v2 - cc;
  const int sector = int(clampf(H2, 0.0f, 255.0f));
  float o[3];
  switch (sector) {
    case 0:
      o[0] = cc, o[1] = x, o[2] = 0;
      break;
    case 1:
      o[0] = x, o[1] = cc, o[2] = 0;
      break;
    case 2:
      o[0] = 0, o[1] = cc, o[2] = x;
      break;
    case 3:
      o[0] = 0, o[1] = x, o[2] = cc;
      break;
    case 4:
      o[0] = x, o[1] = 0, o[2] = cc;
      break;
    // Also takes a hue that rounded up to exactly 6: x is then 0, which gives the same red as
    // sector 0.
    default:
      o[0] = cc, o[1] = 0, o[2] = x;
      break;
  }
  r = o[0] + m, g = o[1] + m, b = o[2] + m;
}

inline float weight(const ExposureMask& m, bool radial, float u, float v) {
  // Keeps the divisions below finite when the feather is 0.
  const float du = u - m.x, dv = v - m.y, f = std::max(m.feather, 0.0001f);
  float w;
  if (radial) {
    // Full strength up to size × (1 - feather), nothing from size outwards. Distances are in
    // fractions of width and height, so the shape is an ellipse unless the picture is square.
    w = 1.0f - smooth(clampf((std::hypot(du, dv) / m.size - (1.0f - f)) / f, 0.0f, 1.0f));
  } else {
    const float rad = m.angle * 0.017453292f;
    const float p = du * std::cos(rad) + dv * std::sin(rad);
    w = smooth(clampf((f * 0.5f + p / m.size) / f, 0.0f, 1.0f));
  }
  return m.invert ? 1.0f - w : w;
}

inline std::uint8_t encode(float x) {
  const float v = clampf(x, 0.0f, 1.0f);
  const float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
  return std::uint8_t(clampf(std::round(e * 255.0f), 0.0f, 255.0f));
}

template <class M>
bool active(const M& m) {
  for (float v :
       {m.exposure, m.contrast, m.highlights, m.shadows, m.whites, m.blacks, m.temperature, m.tint, m.saturation})
    if (!(v == 0.0f)) return true;
  return false;
}

inline image::RgbaImage render(const ToneRecipe& rc, image::RgbaImage img) {
  const std::uint32_t w = img.width, h = img.height;
  const float P[5] = {0, rc.tone_curve[0] / 100.0f, rc.tone_curve[1] / 100.0f, rc.tone_curve[2] / 100.0f, 1};
  bool mixer = false;
  for (const auto& band : rc.color_mixer) mixer = mixer || band[0] != 0 || band[1] != 0 || band[2] != 0;
  const bool brush = !rc.brush.points.empty() && active(rc.brush);
  const std::vector<std::uint8_t> cover = brush ? literal_coverage(rc.brush, w, h) : std::vector<std::uint8_t>{};
  auto dec = [](std::uint8_t i) {
    const float t = float(i) / 255.0f;
    return t <= 0.04045f ? t / 12.92f : std::pow((t + 0.055f) / 1.055f, 2.4f);
  };
  auto curve = [&](float v) {
    const float x = clampf(v, 0.0f, 1.0f) * 4.0f;
    // A value of 1 gives x = 4; the cap keeps it in the last segment and P[i + 1] inside the
    // array.
    const int i = std::min(int(x), 3);
    return (x - float(i)) * (P[i + 1] - P[i]) + P[i];
  };
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* px = img.at(x, y);
      float r = dec(px[0]), g = dec(px[1]), b = dec(px[2]);
      adjust(r, g, b, set_of(rc));
      r = curve(r), g = curve(g), b = curve(b);
      if (mixer) mix(r, g, b, rc);
      const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
      // Works on r, g and b by reference, so each mask adjusts what the previous one left.
      auto apply = [&](const auto& m, float wt) {
        float mr = r, mg = g, mb = b;
        adjust(mr, mg, mb, set_of(m));
        r = r * (1.0f - wt) + mr * wt, g = g * (1.0f - wt) + mg * wt, b = b * (1.0f - wt) + mb * wt;
      };
      for (const auto& [masks, radial] : {std::pair{&rc.linear_masks, false}, std::pair{&rc.radial_masks, true}})
        for (const auto& m : *masks)
          if (m.enabled && active(m))
            if (const float wt = weight(m, radial, u, v); wt > 0.0f) apply(m, wt);
      if (brush && cover[std::size_t(y) * w + x] != 0) apply(rc.brush, float(cover[std::size_t(y) * w + x]) / 255.0f);
      // Alpha is not written and keeps its input value.
      px[0] = encode(r), px[1] = encode(g), px[2] = encode(b);
    }
  return img;
}

}  // namespace studio_store::literal
