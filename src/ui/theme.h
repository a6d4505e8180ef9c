#pragma once
// The program's one look: a light slate-and-blue theme on the embedded Anuphan font, installed once
// on the ImGui context when the window is created. Fonts are baked once per size and weight.
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imgui.h"

namespace ui {

// ---- palette (all opaque) ----
namespace colour {
constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }
inline constexpr ImU32 kText = rgb(23, 32, 51);             // main text, titles, values
inline constexpr ImU32 kSecondary = rgb(100, 116, 139);     // captions, subtitles, neutral tone
inline constexpr ImU32 kFaint = rgb(148, 163, 184);         // section labels, tile labels, keys
inline constexpr ImU32 kBorder = rgb(226, 232, 240);        // card border, light divider
inline constexpr ImU32 kBorderStrong = rgb(203, 213, 225);  // neutral buttons, inactive widgets, windows
inline constexpr ImU32 kSurface = rgb(248, 250, 252);       // neutral buttons, tiles, text fields
inline constexpr ImU32 kPage = rgb(245, 247, 251);          // panel background
inline constexpr ImU32 kWhite = rgb(255, 255, 255);
inline constexpr ImU32 kAccent = rgb(37, 99, 235);
inline constexpr ImU32 kAccentDark = rgb(29, 78, 216);
inline constexpr ImU32 kAccentLight = rgb(219, 234, 254);
inline constexpr ImU32 kAccentWash = rgb(239, 246, 255);
inline constexpr ImU32 kSuccess = rgb(21, 128, 61);
inline constexpr ImU32 kSuccessFill = rgb(220, 252, 231);
inline constexpr ImU32 kWarning = rgb(180, 83, 9);
inline constexpr ImU32 kWarningFill = rgb(254, 243, 199);
inline constexpr ImU32 kDanger = rgb(185, 28, 28);
inline constexpr ImU32 kDangerFill = rgb(254, 242, 242);
inline constexpr ImU32 kDangerBorder = rgb(254, 202, 202);
}  // namespace colour

// ---- text styles (sizes in points) ----
inline constexpr float kHeadingSize = 22;
inline constexpr float kBodySize = 15;
inline constexpr float kMonospaceSize = 13;
inline constexpr float kButtonSize = 14;
inline constexpr float kSmallSize = 13;

// ---- fonts ----
// One font file: its bytes live in the program image; empty bytes name the toolkit's own font.
struct FontData {
  std::span<const unsigned char> bytes;
};

// Font files by name and the font families made of them (first file first, later files fill the
// glyphs the earlier ones lack), plus which (family, size) pairs are baked into the atlas.
struct FontDefinitions {
  std::map<std::string, FontData> font_data;
  std::map<std::string, std::vector<std::string>> families;
  std::vector<std::pair<std::string, float>> bakes;
};

// Family names of the kit.
inline constexpr const char* kProportional = "proportional";
inline constexpr const char* kProportionalBold = "proportional-bold";
inline constexpr const char* kMonospace = "monospace";
inline constexpr const char* kToolkitFont = "toolkit-default";

// The kit's fonts: "anuphan" (Anuphan Regular) and "anuphan-bold" first in every family, the toolkit's
// font after them; every size the kit's widgets draw, in both weights where the kit uses them.
FontDefinitions base_font_definitions();

// Adds a font whose bytes outlive the atlas (in the program image) without the copy AddFont makes of
// bytes the atlas does not own; `cfg` as for AddFontFromMemoryTTF.
ImFont* add_font_in_place(ImFontAtlas* atlas, std::span<const unsigned char> bytes, float size, ImFontConfig cfg,
                          const ImWchar* ranges);

// Bakes the definitions into the current context's atlas (replacing any fonts there), makes the Body
// style the default font and prepares the Thai mark variants (ui/thai.h).
void install_font_definitions(const FontDefinitions& definitions);

// The same fonts in an atlas of their own, made without any context (so on any thread, while no
// other thread uses the toolkit's allocator counters, i.e. before the window's context exists):
// start-up bakes them beside the window's opening. Add other fonts to `atlas` between add_fonts and
// bake_fonts; apply_theme(ctx, fonts) then hands the atlas to the context.
struct BakedFonts {
  struct Drop {
    void operator()(ImFontAtlas* atlas) const;
  };
  std::unique_ptr<ImFontAtlas, Drop> atlas;
  std::map<std::string, std::vector<std::pair<float, ImFont*>>> fonts;  // by family, by size
  std::vector<std::pair<int, int>> shapes;                              // custom rect index, shape
  ImFont* body = nullptr;
  std::map<std::string, ImFont*, std::less<>> added;  // fonts the caller added between the two steps, by name
};
// bake_fonts builds every font into an atlas of its own, on as many threads as the process may use
// but one (at least two, at most one per font), then stacks their textures into the one atlas: the same fonts, glyphs
// and pixels, in a texture as wide as one Build makes and as tall as the fonts' parts together. With a context current,
// or `threads` 1, it is one Build of the whole atlas. The second form returns the number of parts it built (1 for one
// Build).
BakedFonts add_fonts(const FontDefinitions& definitions);
void bake_fonts(BakedFonts& fonts);
int bake_fonts(BakedFonts& fonts, int threads);
// The baked atlas as bytes, so that it is baked once, by the build, rather than at every start:
// save_baked_fonts writes the texture, the fonts' metrics and glyphs and the placed rects of `fonts`
// once bake_fonts made them (empty when they are not baked). load_baked_fonts fills `fonts`, as
// add_fonts and the caller's additions left them, from such bytes: true when the bytes were saved
// from the same fonts (files, sizes, settings, rects, toolkit), otherwise false with `fonts` untouched.
std::vector<unsigned char> save_baked_fonts(const BakedFonts& fonts);
bool load_baked_fonts(BakedFonts& fonts, std::span<const unsigned char> bytes);
// The start-up fonts' atlas the program carries (tools/font_atlas); empty in a program linked without it.
std::span<const unsigned char> built_in_baked_fonts();
// Builds the atlas again after other fonts were added to it (adding a font drops the built atlas):
// the kit's Thai mark variants and drawn shapes are made anew.
void rebuild_fonts();

// The baked font of `family` nearest to `size` (never null once fonts are installed; the toolkit's
// default font before).
ImFont* font(float size, bool bold = false);
ImFont* family_font(const std::string& family, float size);

// Glyph ranges the baked fonts cover: Latin, Latin-1, general punctuation, arrows, mathematical
// operators, geometric shapes (bullets, ▶) and Thai.
const ImWchar* glyph_ranges();

// Installs the theme on `ctx`: fonts, style values and colours. Call once per window, before the
// first frame.
void apply_theme(ImGuiContext* ctx);
// The same with fonts baked beforehand (the context's own atlas is replaced by theirs).
void apply_theme(ImGuiContext* ctx, BakedFonts fonts);

// The style the theme installs (exposed for tests).
ImGuiStyle theme_style();

}  // namespace ui
