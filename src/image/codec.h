#pragma once
// Image file decoding and encoding for every picture path of the program (composition, cameras,
// results, printing).
//
//   image::decode(bytes)            JPEG (TurboJPEG), PNG (libpng) or WebP (libwebp), recognised by
//                                   content, always converted to 8-bit RGBA. The header's dimensions
//                                   are checked against DecodeOptions::max_bytes BEFORE anything of the
//                                   picture's size is allocated, so a file that declares a huge size
//                                   is refused cheaply ("decompression bomb").
//   image::probe(bytes)             format and dimensions from the header only.
//   image::encode_png(img)          RGBA, 8 bits per channel.
//   image::encode_jpeg(img, q)      baseline JPEG, 4:2:0 unless asked otherwise, alpha dropped.
//
// Failures are English texts (std::expected<_, std::string>), shown unchanged by the callers.
// All functions are thread-safe and keep no state.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"

namespace image {

enum class Format { Unknown, Png, Jpeg, Webp };

struct ImageInfo {
  Format format = Format::Unknown;
  uint32_t width = 0;
  uint32_t height = 0;
};

inline constexpr uint64_t kDefaultMaxDecodeBytes = 536'870'912;  // 512 MiB

struct DecodeOptions {
  // Upper bound of the memory the decode may need for the picture (output buffer plus the
  // decoder's own whole-picture buffers, e.g. a progressive JPEG's coefficients).
  uint64_t max_bytes = kDefaultMaxDecodeBytes;
  // Size hint: a JPEG may be decoded at a reduced scale (1/2, 1/4, 1/8 … in the DCT domain)
  // as long as the result stays at least `reduce_gap` times min_width × min_height. 0 = full size.
  uint32_t min_width = 0;
  uint32_t min_height = 0;
  double reduce_gap = 2.0;
  // When set, receives the largest single allocation the decoder made through its own
  // allocation paths (output buffer, libpng's buffers); used to prove bounded decoding.
  uint64_t* largest_allocation = nullptr;
  // How a JPEG's output pixels are sized (see image.h); null: a plain resize.
  PixelSizer size_pixels = nullptr;
};

// Format by magic bytes: PNG signature, JPEG SOI (FF D8 FF), "RIFF....WEBP".
Format sniff_format(std::span<const uint8_t> bytes);

// Reads only the header.
std::expected<ImageInfo, std::string> probe(std::span<const uint8_t> bytes);

std::expected<RgbaImage, std::string> decode(std::span<const uint8_t> bytes, const DecodeOptions& options = {});

struct PngOptions {
  // zlib level 0..9. The default (2) with the Sub filter, deflated in row strips on several
  // threads, is many times faster than libpng's default (6, adaptive filters, one thread) and
  // about a quarter larger on photographs.
  int compression_level = 2;
  // true: written by libpng with its adaptive choice among all five filters (one thread).
  bool adaptive_filters = false;
  unsigned threads = 0;  // 0: up to the hardware's count (capped at 8); small pictures use one
};
std::expected<std::vector<uint8_t>, std::string> encode_png(const RgbaImage& img, const PngOptions& options = {});

// How the encoder samples chroma: halved both ways (4:2:0, what photos use), halved across only
// (4:2:2, what webcams send), or full (4:4:4).
enum class Chroma { Half420, Half422, Full444 };

// quality 1..100.
std::expected<std::vector<uint8_t>, std::string> encode_jpeg(const RgbaImage& img, int quality = 92,
                                                             Chroma chroma = Chroma::Half420);

}  // namespace image
