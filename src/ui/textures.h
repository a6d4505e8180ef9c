#pragma once
// Image bytes and picture files made into textures the screens draw, and the default print bleed.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "image/image.h"
#include "imgui.h"
#include "platform/window.h"

namespace app {

// The texture, or "Invalid or oversized image" / "Invalid or unreadable image".
using TextureResult = std::expected<platform::Texture, std::string>;

inline constexpr std::uint32_t kPreviewSide = 800;

// Decodes the bytes with the bounded decoder, scaled to fit `side` × `side` (aspect kept, small
// pictures enlarged), and uploads them as straight-alpha RGBA. Runs on the calling (GUI) thread.
// `name` identifies the caller's slot; the returned texture is the caller's to keep and drop.
TextureResult texture_from_image_bytes(ImGuiContext* ctx, std::span<const std::uint8_t> bytes, std::string_view name,
                                       std::uint32_t side);
TextureResult preview_texture_from_bytes(ImGuiContext* ctx, std::span<const std::uint8_t> bytes, std::string_view name);
// A picture a worker prepared (already decoded and scaled), uploaded as it is.
TextureResult texture_from_picture(const image::RgbaImage& picture);
// The file's cached 800-side JPEG preview (made once), as a texture. Decodes on the calling thread:
// apply steps take texture_from_picture of what their worker prepared instead.
TextureResult texture_from_preview_cache(ImGuiContext* ctx, const std::filesystem::path& file, std::string_view name);

// A QR code of `value`, side × side, straight from the encoder (no image file in between).
TextureResult qr_texture(std::string_view value, std::uint32_t side);

// 8 pixels for a DNP strip printer, else 0.
int default_print_bleed(std::string_view printer);

}  // namespace app
