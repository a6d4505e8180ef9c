/*
 * Turns JPEG bytes into RGBA preview frames and back, and resizes such frames, by handing the work
 * to the image library. Decoding passes through the header check first, so format and size are
 * settled before any pixel is decoded. Frames move into this module's type without a pixel copy,
 * while encoding copies them.
 */
#include "camera_jpeg.h"

#include "image/codec.h"
#include "image/resample.h"

namespace camera::jpeg {
namespace {

PreviewFrame from_image(image::RgbaImage&& img) {
  PreviewFrame f;
  f.width = img.width;
  f.height = img.height;
  f.pixels = std::move(img.pixels);
  return f;
}

image::RgbaImage to_image(const PreviewFrame& f) {
  image::RgbaImage img;
  img.width = f.width;
  img.height = f.height;
  img.pixels = f.pixels;
  return img;
}

}  // namespace

core::Result<Header> read_header(std::span<const std::uint8_t> bytes) {
  auto info = image::probe(bytes);
  if (!info) return core::fail_other(info.error());
  if (info->format != image::Format::Jpeg) return core::fail_other("Not a JPEG file");
  return Header{info->width, info->height};
}

core::Result<PreviewFrame> decode(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  auto header = read_header(bytes);
  if (!header) return std::unexpected(header.error());
  // A side equal to its limit still passes; the test uses the header's size, before the decode can
  // shrink it.
  if (header->width > limits.max_width || header->height > limits.max_height) {
    return core::fail_other("JPEG dimensions exceed the decoder's limits");
  }
  image::DecodeOptions options;
  options.max_bytes = limits.max_bytes;
  options.min_width = limits.reduce_to_width;
  options.min_height = limits.reduce_to_height;
  options.reduce_gap = limits.reduce_gap;
  auto img = image::decode(bytes, options);
  if (!img) return core::fail_other(img.error());
  PreviewFrame f = from_image(std::move(*img));
  // Alpha is every fourth byte: a two-pixel frame has 8 bytes, and 3 and 7 become 255.
  for (std::size_t i = 3; i < f.pixels.size(); i += 4) f.pixels[i] = 255;
  return f;
}

core::Result<std::vector<std::uint8_t>> encode(const PreviewFrame& rgba, int quality) {
  auto bytes = image::encode_jpeg(to_image(rgba), quality);
  if (!bytes) return core::fail_other(bytes.error());
  return std::move(*bytes);
}

PreviewFrame resize_lanczos3(const PreviewFrame& src, std::uint32_t out_w, std::uint32_t out_h) {
  // The view borrows src's pixels, with rows packed at 4 bytes per pixel.
  image::RgbaView view;
  view.data = src.pixels.data();
  view.width = src.width;
  view.height = src.height;
  view.stride = static_cast<std::size_t>(src.width) * 4;
  return from_image(image::resize_lanczos3(view, out_w, out_h));
}

}  // namespace camera::jpeg
