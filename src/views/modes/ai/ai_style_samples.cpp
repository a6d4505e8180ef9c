/*
 * Decodes embedded sample pictures into textures on first use and keeps them per UI context. A
 * lookup goes from the style id to an asset path, its bytes and then a texture, which is stored
 * under context and id. The first texture stored for a context also installs a shutdown hook that
 * releases all of that context's textures.
 */
#include "views/modes/ai/ai_style_samples.h"

#include <imgui_internal.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "base/assets.h"
#include "ui/textures.h"

namespace guest {

namespace {

struct SampleFile {
  std::string_view id;
  std::string_view asset;
};
constexpr SampleFile kSamples[] = {
    {"realistic", "ai-styles/realistic.jpg"},       {"anime-portrait", "ai-styles/anime-portrait.jpg"},
    {"big-head", "ai-styles/big-head.jpg"},         {"clean-line-art", "ai-styles/clean-line-art.jpg"},
    {"color-sketch", "ai-styles/color-sketch.jpg"}, {"pixar", "ai-styles/pixar.png"},
    {"comic-ink", "ai-styles/comic-ink.jpg"},       {"oil-painting", "ai-styles/oil-painting.jpg"},
    {"reference", "ai-styles/reference.png"},
};

// The textures of each UI context by the identifier "ai-style-sample" + style id. Only the GUI
// thread calls in.
std::map<std::pair<ImGuiContext*, std::string>, std::unique_ptr<platform::Texture>>& loaded() {
  static std::map<std::pair<ImGuiContext*, std::string>, std::unique_ptr<platform::Texture>> map;
  return map;
}

std::set<ImGuiContext*>& watched() {
  static std::set<ImGuiContext*> set;
  return set;
}

// The textures of a context go with it, before its renderer does: one shutdown hook per context.
void watch_context(ImGuiContext* ctx) {
  // insert reports false for a context already watched, so repeated loads do not stack up hooks.
  if (!ctx || !watched().insert(ctx).second) return;
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Callback = [](ImGuiContext* c, ImGuiContextHook*) {
    forget_ai_style_samples(c);
    // Unwatched as well, because a later context may be allocated at the same address and needs a
    // hook of its own.
    watched().erase(c);
  };
  // ImGui copies the hook, so passing a local is fine.
  ImGui::AddContextHook(ctx, &hook);
}

}  // namespace

std::optional<std::span<const unsigned char>> ai_style_sample_bytes(std::string_view style_id) {
  for (const auto& s : kSamples)
    if (s.id == style_id) return assets::find(s.asset);
  return std::nullopt;
}

const platform::Texture* ai_style_sample_texture(ImGuiContext* ctx, std::string_view style_id) {
  auto key = std::make_pair(ctx, "ai-style-sample" + std::string(style_id));
  auto& map = loaded();
  if (auto it = map.find(key); it != map.end()) return it->second.get();
  auto bytes = ai_style_sample_bytes(style_id);
  if (!bytes) return nullptr;
  auto texture = app::texture_from_image_bytes(ctx, *bytes, style_id, app::kPreviewSide);
  if (!texture) return nullptr;
  watch_context(ctx);
  auto owned = std::make_unique<platform::Texture>(std::move(*texture));
  // Taken before the move; the Texture itself stays at the same address when its unique_ptr goes
  // into the map.
  const platform::Texture* out = owned.get();
  map.emplace(std::move(key), std::move(owned));
  return out;
}

void forget_ai_style_samples(ImGuiContext* ctx) {
  auto& map = loaded();
  // The context stays watched here, so textures loaded again afterwards are still covered by the
  // hook already installed.
  for (auto it = map.begin(); it != map.end();) it = it->first.first == ctx ? map.erase(it) : std::next(it);
}

}  // namespace guest
