#pragma once
// The printing subsystem's shared picture steps: the adjusted print image that the IPP transport
// sends in place of the Result file, and the helpers every transport uses.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "image/codec.h"
#include "print/print_calibration.h"
#include "print/printer_color.h"

namespace print {

inline constexpr uint64_t kMaxAdjustedPixels = 32'000'000;

// Decodes, calibrates, adjusts and re-encodes one print image as PNG. The caller has probed the
// format and the dimensions.
core::Result<std::vector<uint8_t>> prepare_adjusted_png(std::span<const uint8_t> bytes, image::Format format,
                                                        uint32_t width, uint32_t height, const ColorAdjustments& color,
                                                        const PrintCalibration& calibration);

// Every alpha byte set to 255: alpha dropped, not blended.
void drop_alpha(image::RgbaImage& img);
// PNG with fast compression and adaptive row filtering.
core::Result<std::vector<uint8_t>> encode_print_png(const image::RgbaImage& img);

}  // namespace print
