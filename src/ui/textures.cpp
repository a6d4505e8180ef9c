/*
 * Brings encoded images, prepared pixels, cached previews and QR codes to one upload step,
 * platform::Texture::from_rgba. Encoded bytes and cached previews pass through
 * texture_from_image_bytes, while prepared pictures and QR codes are already pixels and skip that
 * decoder. Failures come back as text in the result.
 */
#include "ui/textures.h"

#include "print/print_dnp.h"
#include "results/preview_cache.h"
#include "templates/template_media.h"

namespace app {

TextureResult texture_from_image_bytes(ImGuiContext*, std::span<const std::uint8_t> bytes, std::string_view,
                                       std::uint32_t side) {
  auto decoded = preview_cache::decode_image_preview(bytes, side);
  // A failed decode, a zero dimension and a failed upload share one message, so callers cannot
  // tell them apart.
  if (!decoded || decoded->width == 0 || decoded->height == 0) return std::unexpected("Invalid or oversized image");
  auto texture = platform::Texture::from_rgba(decoded->pixels, static_cast<int>(decoded->width),
                                              static_cast<int>(decoded->height));
  if (!texture) return std::unexpected("Invalid or oversized image");
  // The move hands the texture itself to the caller instead of asking for a copy.
  return std::move(*texture);
}

TextureResult texture_from_picture(const image::RgbaImage& picture) {
  // The pixel count is checked against the picture's own dimensions because from_rgba receives the
  // two separately.
  if (picture.empty() || picture.pixels.size() != picture.byte_size())
    return std::unexpected("Invalid or oversized image");
  auto texture =
      platform::Texture::from_rgba(picture.pixels, static_cast<int>(picture.width), static_cast<int>(picture.height));
  if (!texture) return std::unexpected("Invalid or oversized image");
  return std::move(*texture);
}

TextureResult preview_texture_from_bytes(ImGuiContext* ctx, std::span<const std::uint8_t> bytes,
                                         std::string_view name) {
  return texture_from_image_bytes(ctx, bytes, name, kPreviewSide);
}

TextureResult texture_from_preview_cache(ImGuiContext* ctx, const std::filesystem::path& file, std::string_view name) {
  // This message means the file gave no preview; a preview that then fails to decode or upload
  // reports the other one.
  auto jpeg = preview_cache::cached_preview(file, kPreviewSide);
  if (!jpeg) return std::unexpected("Invalid or unreadable image");
  return texture_from_image_bytes(ctx, *jpeg, name, kPreviewSide);
}

TextureResult qr_texture(std::string_view value, std::uint32_t side) {
  auto img = template_media::render_qr_rgba(value, side);
  if (!img) return std::unexpected(img.error());
  auto texture = platform::Texture::from_rgba(img->pixels, static_cast<int>(img->width), static_cast<int>(img->height));
  if (!texture) return std::unexpected(texture.error().text);
  return std::move(*texture);
}

int default_print_bleed(std::string_view printer) { return print::is_dnp_strip_printer(printer) ? 8 : 0; }

}  // namespace app
