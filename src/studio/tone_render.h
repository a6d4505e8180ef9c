#pragma once
// Applies a tone recipe to an 8-bit RGBA picture: each pixel goes from sRGB to linear light, through
// the global adjustments, the tone curve, the colour mixer, the gradient masks and the brush, and back
// to sRGB; an optional 3 × 3 detail filter then works on the 8-bit result. Alpha is never changed.
// All arithmetic is in 32-bit floats; the default recipe returns the picture untouched.
#include <array>
#include <cstdint>
#include <vector>

#include "image/image.h"
#include "studio/tone_recipe.h"

namespace studio_store {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

// Red, green and blue gains from exposure, temperature and tint.
struct ChannelGains {
  float r = 1, g = 1, b = 1;
};
ChannelGains channel_gains(float exposure, float temperature, float tint);

// Temperature and tint are carried along but act only through the gains.
struct AdjustmentBlock {
  float contrast = 0, highlights = 0, shadows = 0, whites = 0, blacks = 0, temperature = 0, tint = 0, saturation = 0;
};

// Gains, zone lifts (highlights, shadows, whites, blacks), contrast about 0.18 and saturation about
// the luminance, on one linear triple; the result is limited to 0 to 4.
Rgb apply_tone_adjustments(Rgb in, const ChannelGains& gains, const AdjustmentBlock& block);

enum class MaskKind { Linear, Radial };

// One active gradient mask, ready for the pixel pass.
struct PreparedMask {
  float x = 0.5f, y = 0.5f, size = 0.5f, angle = 0, feather = 0.5f;
  float exposure = 0, contrast = 0, highlights = 0, shadows = 0, whites = 0, blacks = 0, temperature = 0, tint = 0,
        saturation = 0;
  bool enabled = false, invert = false;
  MaskKind kind = MaskKind::Linear;
  float sin_angle = 0, cos_angle = 1;
  ChannelGains gains;
  AdjustmentBlock block;
};

// The enabled masks with some adjustment, linear ones first, each list in its order.
std::vector<PreparedMask> prepare_masks(const std::vector<ExposureMask>& linear_masks,
                                        const std::vector<ExposureMask>& radial_masks);
// The mask's weight (invert applied) at the image fractions u, v of a pixel centre.
float mask_weight(const PreparedMask& mask, float u, float v);

// The colour mixer's share of each band for a hue given as a fraction of a turn (not normalised).
std::array<float, 8> band_weights(float hue);

// The brush coverage map (width × height bytes, 0 to 255), empty when the brush is inactive. Rows may
// be split over `threads`; the map is the same for any count.
std::vector<std::uint8_t> brush_coverage(const BrushMask& brush, std::uint32_t width, std::uint32_t height,
                                         unsigned threads = 1);

// 8-bit sRGB byte of a linear value (limited to 0 to 1), exactly as the power formula rounds it.
std::uint8_t encode_srgb(float linear);

struct RenderOptions {
  // Rows are split over this many threads (the export); the bytes are those of one thread.
  unsigned threads = 1;
};

// The picture with the recipe applied, same size. A picture without pixels comes back as it is.
image::RgbaImage render_tone_recipe(const ToneRecipe& recipe, image::RgbaImage picture,
                                    const RenderOptions& options = {});

}  // namespace studio_store
