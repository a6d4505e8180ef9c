// libwebp's decoder entry points, opened when a WebP picture is first read. See
// platform/lazy_library.h.
#include <webp/decode.h>

#include "platform/lazy_library.h"

namespace {
constinit platform::LazyLibrary g_webp_library("libwebp.so.7", "The WebP library (libwebp)");
}  // namespace

// clang-format off
#define WEBP_ENTRY(fallback, ret, name, params, args) BOOTHDESK_LAZY_ENTRY(g_webp_library, fallback, ret, name, params, args)
WEBP_ENTRY(0, int, WebPGetInfo, (const uint8_t* data, size_t data_size, int* width, int* height),
           (data, data_size, width, height))
// WebPGetFeatures, inline in the header, calls it with the header's ABI version.
WEBP_ENTRY(VP8_STATUS_UNSUPPORTED_FEATURE, VP8StatusCode, WebPGetFeaturesInternal, (const uint8_t* data,
           size_t data_size, WebPBitstreamFeatures* features, int version), (data, data_size, features, version))
WEBP_ENTRY(nullptr, uint8_t*, WebPDecodeRGBAInto, (const uint8_t* data, size_t data_size, uint8_t* output,
           size_t output_size, int output_stride), (data, data_size, output, output_size, output_stride))
#undef WEBP_ENTRY
// clang-format on
