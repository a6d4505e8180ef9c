/*
 * Runs a compiled list of colour steps over RGBA pixels in blocks. run() splits each block into
 * separate red, green and blue planes, passes the planes through the steps in order, and writes
 * them back beside the untouched alpha. Every step reads and writes bytes, so rounding happens
 * between steps and their order affects the result.
 */
#include "effects/filter_pass.h"

#include <algorithm>

namespace result_editor::pass {
namespace {

// Pixels per block; the three planes together take 768 bytes of stack.
constexpr std::size_t kBlock = 256;

// Clamped to 0..1, times 255, rounded half away from zero (the value is not negative), at most 255.
inline std::uint8_t to_byte(float v) {
  // Clamping comes first so the cast stays in range: 0.5 gives 127.5 + 0.5 = 128, and 1.3 gives
  // 255.
  v = v < 0.0f ? 0.0f : v;
  v = 1.0f < v ? 1.0f : v;
  const float s = v * 255.0f + 0.5f;
  return static_cast<std::uint8_t>(static_cast<int>(s < 255.0f ? s : 255.0f));
}

inline float level(std::uint8_t b) { return static_cast<float>(b) / 255.0f; }

// One block of planes through one step. The loops are written so that the vectoriser takes them;
// each lane computes exactly what the per-pixel formula computes.
[[gnu::target_clones("avx2", "default")]] void mix_block(const Step& s, std::uint8_t* __restrict r,
                                                         std::uint8_t* __restrict g, std::uint8_t* __restrict b,
                                                         std::size_t n) {
  switch (s.form) {
    case Form::Table:
      for (std::size_t i = 0; i < n; ++i) {
        r[i] = s.t[r[i]];
        g[i] = s.t[g[i]];
        b[i] = s.t[b[i]];
      }
      break;
    case Form::Saturate: {
      const float a = s.a;
      for (std::size_t i = 0; i < n; ++i) {
        // The three channels are read before one is overwritten, because each output depends on
        // all of them.
        const float fr = level(r[i]), fg = level(g[i]), fb = level(b[i]);
        // The weights add up to 1, so greys keep their level. With a = 0 the channels all become
        // l, and with a = 1 the colour stays.
        const float l = 0.2126f * fr + 0.7152f * fg + 0.0722f * fb;
        r[i] = to_byte(l + a * (fr - l));
        g[i] = to_byte(l + a * (fg - l));
        b[i] = to_byte(l + a * (fb - l));
      }
      break;
    }
    case Form::Sepia: {
      const float a = s.a, keep = 1.0f - s.a;
      for (std::size_t i = 0; i < n; ++i) {
        const float fr = level(r[i]), fg = level(g[i]), fb = level(b[i]);
        // This row adds up to 1.351, so bright pixels can exceed 1 and rely on the clamp in
        // to_byte.
        const float sr = 0.393f * fr + 0.769f * fg + 0.189f * fb;
        const float sg = 0.349f * fr + 0.686f * fg + 0.168f * fb;
        const float sb = 0.272f * fr + 0.534f * fg + 0.131f * fb;
        r[i] = to_byte(a * sr + keep * fr);
        g[i] = to_byte(a * sg + keep * fg);
        b[i] = to_byte(a * sb + keep * fb);
      }
      break;
    }
    case Form::Matrix: {
      const float m0 = s.m[0], m1 = s.m[1], m2 = s.m[2], m3 = s.m[3], m4 = s.m[4], m5 = s.m[5], m6 = s.m[6],
                  m7 = s.m[7], m8 = s.m[8];
      for (std::size_t i = 0; i < n; ++i) {
        const float fr = level(r[i]), fg = level(g[i]), fb = level(b[i]);
        r[i] = to_byte(m0 * fr + m1 * fg + m2 * fb);
        g[i] = to_byte(m3 * fr + m4 * fg + m5 * fb);
        b[i] = to_byte(m6 * fr + m7 * fg + m8 * fb);
      }
      break;
    }
  }
}

}  // namespace

void run(const Program& program, std::uint8_t* px, std::size_t count) {
  if (program.steps.empty()) return;
  alignas(64) std::uint8_t r[kBlock], g[kBlock], b[kBlock];
  for (std::size_t done = 0; done < count; done += kBlock) {
    // The last block may be short: 600 pixels run as 256, 256 and 88.
    const std::size_t n = std::min(kBlock, count - done);
    std::uint8_t* p = px + done * 4;
    for (std::size_t i = 0; i < n; ++i) {
      r[i] = p[i * 4];
      g[i] = p[i * 4 + 1];
      b[i] = p[i * 4 + 2];
    }
    for (const Step& s : program.steps) mix_block(s, r, g, b, n);
    for (std::size_t i = 0; i < n; ++i) {
      p[i * 4] = r[i];
      p[i * 4 + 1] = g[i];
      p[i * 4 + 2] = b[i];
    }
  }
}

}  // namespace result_editor::pass
