#pragma once
// The embedded sample picture of each built-in AI Style (and the "reference" badge), as textures
// that the guest's style cards and the AI Booth page draw.
#include <optional>
#include <span>
#include <string_view>

#include "imgui.h"
#include "platform/window.h"

namespace guest {

// The embedded bytes of a style id's sample picture ("reference" included), or nothing.
std::optional<std::span<const unsigned char>> ai_style_sample_bytes(std::string_view style_id);
// The sample texture of a style id, loaded once per UI context (fitted to 800 × 800) and kept while
// that context lives; nothing for an id without a sample or a picture that does not load (the next
// call tries again). The texture stays owned here and goes when the context is destroyed.
const platform::Texture* ai_style_sample_texture(ImGuiContext* ctx, std::string_view style_id);
// Drops the textures kept for a UI context now.
void forget_ai_style_samples(ImGuiContext* ctx);

}  // namespace guest
