#pragma once
// A photo-like picture made on the spot, the same on every run, for the live-view tests and
// benchmarks: a webcam frame of a real scene compresses far worse than a test pattern, and the
// decoder's speed and the reduction's error both depend on that. No photograph ships with the
// sources, so the scene is painted from what natural pictures are made of: smooth light falloff
// and gradients, 1/f fractal texture at every scale (clouds, grass, wood, hair), hard edges with
// anti-aliased outlines, fine periodic detail (a striped shirt), lens vignetting and sensor noise.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/codec.h"
#include "image/image.h"

namespace photo_test {

inline std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

inline std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  return mix(static_cast<std::uint32_t>(x) * 0x9E3779B1U ^ mix(static_cast<std::uint32_t>(y) + seed * 0x85EBCA77U));
}

// [0, 1)
inline float unit(std::uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

// Value noise on the integer lattice with smooth interpolation, in [0, 1).
inline float value_noise(float x, float y, std::uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const float a = unit(hash(ix, iy, seed)), b = unit(hash(ix + 1, iy, seed));
  const float c = unit(hash(ix, iy + 1, seed)), d = unit(hash(ix + 1, iy + 1, seed));
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Octaves of value noise, each twice the frequency and half the amplitude of the one before (the
// 1/f amplitude spectrum of natural pictures), in about [0, 1).
inline float fractal(float x, float y, int octaves, std::uint32_t seed) {
  float sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * value_noise(x, y, seed + static_cast<std::uint32_t>(o) * 101U);
    norm += amp;
    amp *= 0.5f;
    x = x * 2.0f + 17.3f;
    y = y * 2.0f + 5.1f;
  }
  return sum / norm;
}

// Coverage of an edge at signed distance d (pixels; negative inside), over about one pixel.
inline float coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

struct Rgb {
  float r = 0, g = 0, b = 0;
};

inline Rgb lerp(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
inline Rgb scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

// A scene of w × h (about 16:9 reads best): sky with clouds over a hill line, grassy ground, a
// wooden table, and a person (shaded face, textured hair, striped shirt) in front.
inline image::RgbaImage photo_like(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 1) {
  image::RgbaImage img(w, h);
  const float s = static_cast<float>(h) / 1080.0f;  // the scene is laid out for 1080 rows
  const float cx = 0.5f * static_cast<float>(w), cy = 0.5f * static_cast<float>(h);
  const float diag2 = cx * cx + cy * cy;
  std::vector<float> horizons(w);  // the hill line, in scene rows
  for (std::uint32_t px = 0; px < w; ++px) {
    horizons[px] = 470.0f + 90.0f * (fractal(static_cast<float>(px) / s / 700.0f, 0.5f, 5, seed + 1) - 0.5f);
  }
  for (std::uint32_t py = 0; py < h; ++py) {
    for (std::uint32_t px = 0; px < w; ++px) {
      const float x = static_cast<float>(px) / s, y = static_cast<float>(py) / s;  // scene units
      // Sky, darker and bluer towards the top, with soft clouds; below it grass whose texture
      // grows finer towards the horizon, with patches of earth.
      const float horizon = horizons[px];
      Rgb sky, ground;
      if (y < horizon + 1.0f) {
        sky = lerp(Rgb{62, 110, 190}, Rgb{196, 212, 232}, std::clamp(y / horizon, 0.0f, 1.0f));
        const float cloud = std::clamp((fractal(x / 260.0f, y / 110.0f, 6, seed + 2) - 0.52f) * 3.5f, 0.0f, 1.0f);
        sky = lerp(sky, Rgb{238, 238, 242}, cloud * 0.85f);
      }
      if (y > horizon - 1.0f) {
        const float depth = std::max(1.0f, y - horizon + 40.0f);
        const float blade = fractal(x / (depth * 0.02f + 1.2f), y / (depth * 0.008f + 0.6f), 4, seed + 3);
        const float patch = fractal(x / 300.0f, y / 120.0f, 5, seed + 4);
        ground = lerp(Rgb{58, 102, 40}, Rgb{122, 100, 64}, std::clamp((patch - 0.45f) * 3.0f, 0.0f, 1.0f));
        ground = scale(ground, 0.65f + 0.7f * blade);
      }
      Rgb c = lerp(sky, ground, coverage(horizon - y));
      // The table: wood grain bent by noise, a lit top edge, a shadowed front.
      const float top = 760.0f, left = 180.0f, right = 1740.0f;
      const float d_table = std::max({top - y, left - x, x - right});
      if (d_table < 1.0f) {
        const float grain = 0.5f + 0.5f * std::sin((y + 60.0f * fractal(x / 400.0f, y / 40.0f, 4, seed + 5)) / 3.1f);
        Rgb wood = lerp(Rgb{110, 66, 34}, Rgb{168, 112, 62}, grain);
        wood = scale(wood, 0.85f + 0.3f * fractal(x / 30.0f, y / 8.0f, 3, seed + 6));
        if (y < top + 14.0f) wood = lerp(wood, Rgb{214, 170, 120}, 0.6f);
        c = lerp(c, wood, coverage(d_table));
      }
      // The person: shirt (fine stripes, folds), hair, and the face in front of it (lit from the left).
      const float hx = 960.0f, hy = 400.0f;
      const float d_body = std::hypot(std::max(std::abs(x - hx) - 190.0f, 0.0f), std::max(620.0f - y, 0.0f)) - 60.0f;
      if (d_body < 1.0f && y < top + 1.0f) {
        const float fold = fractal(x / 90.0f, y / 160.0f, 4, seed + 7);
        const float stripe = 0.5f + 0.5f * std::sin((x + 14.0f * fold) / 2.2f);
        Rgb shirt = lerp(Rgb{34, 52, 120}, Rgb{210, 214, 224}, stripe > 0.5f ? 1.0f : 0.0f);
        shirt = scale(shirt, 0.6f + 0.6f * fold);
        c = lerp(c, shirt, coverage(std::max(d_body, y - top)));
      }
      const float d_hair = (std::hypot((x - hx) / 170.0f, (y - hy + 40.0f) / 175.0f) - 1.0f) * 170.0f;
      if (d_hair < 1.0f) {
        const float strand = fractal(x / 2.0f, y / 30.0f, 3, seed + 9);
        c = lerp(c, scale(Rgb{58, 38, 26}, 0.5f + 1.0f * strand), coverage(d_hair));
      }
      const float fx = (x - hx) / 150.0f, fy = (y - hy) / 190.0f;
      const float d_face = (std::sqrt(fx * fx + fy * fy) - 1.0f) * 160.0f;
      if (d_face < 1.0f) {
        const float light = std::clamp(0.75f - 0.45f * fx - 0.2f * fy, 0.35f, 1.1f);
        Rgb skin = scale(Rgb{224, 172, 142}, light * (0.93f + 0.14f * fractal(x / 12.0f, y / 12.0f, 3, seed + 8)));
        // Eyes and mouth: small dark shapes with sharp outlines.
        for (float ex : {-55.0f, 55.0f}) {
          const float d_eye = (std::hypot((x - hx - ex) / 26.0f, (y - hy + 30.0f) / 12.0f) - 1.0f) * 14.0f;
          skin = lerp(skin, Rgb{40, 30, 28}, coverage(d_eye));
        }
        const float d_mouth = (std::hypot((x - hx) / 60.0f, (y - hy - 85.0f) / 10.0f) - 1.0f) * 10.0f;
        skin = lerp(skin, Rgb{150, 60, 60}, coverage(d_mouth));
        c = lerp(c, skin, coverage(d_face));
      }
      // The lens darkens the corners; the sensor adds grain (about 2.5 levels, some of it colour).
      const float dx = static_cast<float>(px) - cx, dy = static_cast<float>(py) - cy;
      c = scale(c, 1.0f - 0.35f * (dx * dx + dy * dy) / diag2);
      const std::uint32_t n = hash(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py), seed + 10);
      const float grain = (unit(n) + unit(mix(n)) + unit(mix(n + 1)) - 1.5f) * 4.3f;
      const float tint = (unit(mix(n + 2)) - 0.5f) * 3.0f;
      std::uint8_t* p = img.at(px, py);
      p[0] = static_cast<std::uint8_t>(std::clamp(std::lround(c.r + grain + tint), 0L, 255L));
      p[1] = static_cast<std::uint8_t>(std::clamp(std::lround(c.g + grain), 0L, 255L));
      p[2] = static_cast<std::uint8_t>(std::clamp(std::lround(c.b + grain - tint), 0L, 255L));
      p[3] = 255;
    }
  }
  return img;
}

// The scene as a webcam sends it in MJPEG: quality 80 with chroma halved across (4:2:2) unless
// another layout is asked for.
inline std::vector<std::uint8_t> photo_like_mjpeg(std::uint32_t w, std::uint32_t h,
                                                  image::Chroma chroma = image::Chroma::Half422, int quality = 80) {
  return image::encode_jpeg(photo_like(w, h), quality, chroma).value();
}

}  // namespace photo_test
