// The bounded image decoder (JPEG, PNG, WebP by content): the header checks run before anything
// of the picture's size is allocated, so no input makes the decoder allocate past its limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "image/codec.h"

namespace {
// Small enough that a header declaring a large picture is refused, large enough for real ones.
constexpr std::uint64_t kLimit = 16u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)image::sniff_format(bytes);
  (void)image::probe(bytes);
  std::uint64_t largest = 0;
  image::DecodeOptions options;
  options.max_bytes = kLimit;
  options.largest_allocation = &largest;
  // Half the time at a reduced scale, as previews and the face finder ask.
  if (size > 0 && (data[size - 1] & 1) != 0) {
    options.min_width = 64;
    options.min_height = 64;
  }
  auto decoded = image::decode(bytes, options);
  if (largest > kLimit) {
    std::fprintf(stderr, "decoder allocated %llu bytes, over its limit of %llu\n",
                 static_cast<unsigned long long>(largest), static_cast<unsigned long long>(kLimit));
    std::abort();
  }
  if (decoded) {
    const auto& img = *decoded;
    if (img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * 4) std::abort();
  }
  return 0;
}
