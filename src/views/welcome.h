#pragma once
// The welcome (attract) screen: background picture or colour, the Event's name and the START button
// in one of the start-button looks of the screen settings. Drawing is split from the geometry and
// the look tables (pure functions below) so both are tested without a window.
#include <imgui.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "booth/screen.h"
#include "platform/window.h"
#include "ui/theme.h"

namespace views::welcome {

// The welcome screen's background picture, shared by the guest screen and the operator preview.
struct WelcomeBackgroundCache {
  std::optional<std::string> built_from;     // the backgroundImage text the texture was made from
  std::optional<platform::Texture> texture;  // "start-background"
};

// #RRGGBB → opaque colour; anything else → `fallback`.
ImU32 parse_hex_colour(std::string_view text, ImU32 fallback);

enum class Decoration { None, Confetti, Blossom, Stripes, Sparkles, Pixel, Cloud, Waves };

struct ButtonLook {
  ImU32 fill = 0;
  ImU32 caption = 0;
  std::optional<ImU32> border;
  float border_width = 0;
  Decoration decoration = Decoration::None;
};

ButtonLook button_look(const screen::ScreenSettings& s);
float shape_radius(std::string_view shape);
// The caption family name ("round" …) or "" for the theme's proportional font.
std::string_view caption_family(const screen::ScreenSettings& s);
// The caption colour after the text style (the style's own caption colour for "theme").
ImU32 caption_colour(const screen::ScreenSettings& s, ImU32 style_caption);

struct Layout {
  float title_size = 0;
  ImVec2 title_centre{0, 0};
  ImVec2 button_min{0, 0}, button_max{0, 0};
};
Layout layout(const screen::ScreenSettings& s, ImVec2 top_left, float width, float height);

// Overlay alpha over a picture: floor(opacity × 255 / 100).
int overlay_alpha(std::uint32_t opacity);

// Brings the cache up to date with the settings' backgroundImage (decoded only when the text changed).
void update_background_cache(WelcomeBackgroundCache& cache, const std::string& background_image);

// Adds the start-button font families to the context's atlas. Call once before the first frame.
void install_start_button_fonts(ImGuiContext* context);
// The same in two steps, for an atlas baked before its context exists: the families added to `atlas`
// (by family name), then handed to the context that takes the atlas.
using StartButtonFonts = std::map<std::string, ImFont*, std::less<>>;
StartButtonFonts add_start_button_fonts(ImFontAtlas* atlas);
void use_start_button_fonts(ImGuiContext* context, StartButtonFonts fonts);
// The fonts of the first frame, added but not yet baked: the kit's, then the start buttons' families.
ui::BakedFonts start_fonts_unbaked();
// The installed family, or null (the theme font is used then).
ImFont* family_font(std::string_view family);

struct LiveTexture {
  const platform::Texture* texture = nullptr;
  bool mirror = false;
};

// Draws the screen over width × height at the cursor; true when START was activated (interactive only).
bool draw_welcome_screen(WelcomeBackgroundCache& cache, const screen::ScreenSettings& s, std::string_view title,
                         bool interactive, float width, float height, std::optional<LiveTexture> live);
// The guest booth's welcome screen in a child area "welcome" over the available region.
bool show_welcome(WelcomeBackgroundCache& cache, const screen::ScreenSettings& s, std::string_view title,
                  std::optional<LiveTexture> live);

}  // namespace views::welcome
