/*
 * Draws a welcome screen with one start button over a plain colour, a stored picture or a live
 * texture, and returns whether the button was pressed. Settings strings pass through small lookups
 * for the button's look, corner radius, caption font and caption colour, with a default for
 * unlisted values. Two things persist between frames: the caller's background cache, rebuilt when
 * its text changes, and a table of button fonts per ImGui context. The fonts must be added to an
 * atlas and registered for the context before drawing, or the caption falls back to the general UI
 * font.
 */
#include "views/welcome.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <vector>

#include "base/assets.h"
#include "base/jsonutil.h"
#include "image/codec.h"
#include "results/preview_cache.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace views::welcome {

namespace {

constexpr ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }
constexpr ImU32 kViolet = rgb(0x7C, 0x3A, 0xED);
constexpr ImU32 kWhite = rgb(255, 255, 255);
constexpr ImU32 kInk = rgb(0x18, 0x14, 0x27);
constexpr ImU32 kDecoration = rgb(255, 255, 255, 77);

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct FontRow {
  const char* family;
  const char* asset;
};
// The family names are the keys of the font table, the accepted startButtonFont values and the
// results of caption_family, so a rename has to be made in both places.
constexpr FontRow kFamilies[] = {
    {"round", "fonts/Mitr_700Bold.ttf"},       {"modern", "fonts/Prompt_700Bold.ttf"},
    {"playful", "fonts/Kanit_700Bold.ttf"},    {"elegant", "fonts/NotoSerifThai-Regular.ttf"},
    {"tech", "fonts/ChakraPetch_700Bold.ttf"}, {"editorial", "fonts/IBMPlexSansThai_700Bold.ttf"},
};
constexpr const char* kThaiFallback = "fonts/NotoSansThai_400Regular.ttf";
// The caption is drawn at 18, so its glyphs are baked at twice that size and scaled down.
constexpr float kFamilyBakeSize = 36.0f;

// Keyed by context because a font belongs to one atlas, and drawing it in a context with another
// atlas would sample the wrong texture.
std::map<ImGuiContext*, StartButtonFonts>& families() {
  static std::map<ImGuiContext*, StartButtonFonts> table;
  return table;
}

ImFont* add_embedded(ImFontAtlas* atlas, const char* asset, bool merge, const ImWchar* ranges) {
  auto bytes = assets::find(asset);
  if (!bytes) return nullptr;
  ImFontConfig cfg;
  // Merging adds glyphs to the font added last, so a merge call must come straight after the font
  // it extends.
  cfg.MergeMode = merge;
  cfg.OversampleH = 2;
  // The bytes live in the program image: the atlas reads them in place.
  return ui::add_font_in_place(atlas, *bytes, kFamilyBakeSize, cfg, ranges);
}

// Latin, punctuation and the Thai block.
const ImWchar* glyph_ranges() {
  // Inclusive first and last pairs, ended by 0; the last pair adds arrows. The array is static
  // because ImGui keeps the pointer and reads it when the atlas is built.
  static const ImWchar ranges[] = {0x0020, 0x00FF, 0x0E00, 0x0E7F, 0x2000, 0x206F, 0x2190, 0x21FF, 0};
  return ranges;
}

// Patterns run past the rectangle on purpose, so the caller must have a clip rectangle in place.
void draw_decoration(ImDrawList* dl, Decoration d, ImVec2 mn, ImVec2 mx) {
  // This equals the button height that layout produces, from 27 above the centre to 27 below.
  const float h = 54.0f;
  auto dot = [&](float x, float y, float r) { dl->AddCircleFilled(ImVec2(x, y), r, kDecoration); };
  auto tiles = [&](float step_x, float step_y, auto&& tile) {
    for (float y = mn.y; y < mx.y; y += step_y)
      for (float x = mn.x; x < mx.x; x += step_x) tile(x, y);
  };
  switch (d) {
    case Decoration::None:
      return;
    case Decoration::Stripes:
      // Stripes lean right by 0.6 × 54 = 32.4, so the loop starts left of the edge. The one that
      // begins 24 outside reaches 8.4 inside at the top and fills the corner.
      for (float x = mn.x - h; x < mx.x; x += 30)
        dl->AddLine(ImVec2(x, mx.y), ImVec2(x + 0.6f * h, mn.y), kDecoration, 12);
      return;
    case Decoration::Waves:
      for (int k = 0; k < 3; ++k) {
        float base = mn.y + 16 + 18 * k;
        ImVec2 pts[17];
        // Seventeen points make 16 equal segments, so the wave touches both side edges.
        for (int i = 0; i <= 16; ++i) {
          float x = mn.x + i * (mx.x - mn.x) / 16;
          pts[i] = ImVec2(x, base + 7 * std::sin(static_cast<float>(k) + x / 46));
        }
        dl->AddPolyline(pts, 17, kDecoration, 0, 8);
      }
      return;
    case Decoration::Confetti:
      tiles(80, 64, [&](float x, float y) {
        dot(x + 12, y + 12, 3);
        dot(x + 67, y + 48, 3);
        dl->AddQuadFilled(ImVec2(x + 48, y + 6), ImVec2(x + 54, y + 12), ImVec2(x + 48, y + 18), ImVec2(x + 42, y + 12),
                          kDecoration);
        dl->AddQuadFilled(ImVec2(x + 21, y + 41), ImVec2(x + 26, y + 46), ImVec2(x + 21, y + 51),
                          ImVec2(x + 16, y + 46), kDecoration);
      });
      return;
    case Decoration::Blossom:
      tiles(80, 64, [&](float x, float y) {
        // Five petal centres 72 degrees apart on a circle of radius 5: 5 × cos 72° = 1.545 and 5 ×
        // sin 72° = 4.755.
        static constexpr float off[5][2] = {
            {5, 0}, {1.545f, 4.755f}, {-4.045f, 2.939f}, {-4.045f, -2.939f}, {1.545f, -4.755f}};
        for (ImVec2 c : {ImVec2(x + 18, y + 14), ImVec2(x + 58, y + 44)}) {
          for (const auto& o : off) dot(c.x + o[0], c.y + o[1], 4);
          dot(c.x, c.y, 2.5f);
        }
      });
      return;
    case Decoration::Sparkles:
      tiles(80, 64, [&](float x, float y) {
        auto plus = [&](float cx, float cy, float arm) {
          dl->AddLine(ImVec2(cx - arm, cy), ImVec2(cx + arm, cy), kDecoration, 2);
          dl->AddLine(ImVec2(cx, cy - arm), ImVec2(cx, cy + arm), kDecoration, 2);
        };
        plus(x + 16, y + 13, 6);
        plus(x + 58, y + 45, 5);
        dot(x + 44, y + 8, 1.8f);
      });
      return;
    case Decoration::Pixel:
      tiles(64, 52, [&](float x, float y) {
        for (ImVec2 p : {ImVec2(0, 0), ImVec2(20, 12), ImVec2(40, 0), ImVec2(52, 26)})
          dl->AddRectFilled(ImVec2(x + p.x, y + p.y), ImVec2(x + p.x + 7, y + p.y + 7), kDecoration);
      });
      return;
    case Decoration::Cloud:
      tiles(80, 64, [&](float x, float y) {
        dot(x + 10, y + 24, 8);
        dot(x + 36, y + 24, 8);
        dot(x + 22, y + 18, 11);
        // The box ends at y + 32, level with the bottoms of the two outer circles (24 + 8), which
        // gives the cloud a flat base.
        dl->AddRectFilled(ImVec2(x + 10, y + 24), ImVec2(x + 36, y + 32), kDecoration);
      });
      return;
  }
}

}  // namespace

ImU32 parse_hex_colour(std::string_view text, ImU32 fallback) {
  // Only the # and six digits form is accepted; short forms and forms with alpha give the
  // fallback. The length check also keeps the loop's indices 1 to 6 in range. In "#7C3AED" the
  // first pair gives 7 × 16 + 12 = 124.
  if (text.size() != 7 || text[0] != '#') return fallback;
  int v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = hex_digit(text[static_cast<std::size_t>(i) + 1]);
    if (v[i] < 0) return fallback;
  }
  return rgb(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
}

ButtonLook button_look(const screen::ScreenSettings& s) {
  const std::string& st = s.startButtonStyle;
  // A look has either a border or a decoration, never both: this helper sets no decoration and the
  // next one no border.
  auto bordered = [](ImU32 fill, ImU32 caption, ImU32 border, float width) {
    return ButtonLook{fill, caption, border, width, Decoration::None};
  };
  auto decorated = [](ImU32 fill, ImU32 caption, Decoration d) {
    return ButtonLook{fill, caption, std::nullopt, 0, d};
  };
  if (st == "outline") return bordered(rgb(0, 0, 0, 160), kWhite, kViolet, 2);
  if (st == "glass") return bordered(rgb(0, 0, 0, 170), kWhite, rgb(0xAD, 0xD8, 0xE6), 1);
  if (st == "gradient") return bordered(rgb(0x5E, 0x2F, 0xC2), kWhite, kViolet, 2);
  if (st == "pop") return bordered(rgb(0xF7, 0xC9, 0x4B), kInk, kViolet, 2);
  if (st == "orbit") return bordered(rgb(0x18, 0x16, 0x2F), kWhite, kViolet, 2);
  // The two custom colours are parsed separately, so one malformed value falls back without
  // affecting the other.
  if (st == "custom")
    return decorated(parse_hex_colour(s.startButtonColor, kViolet), parse_hex_colour(s.startButtonTextColor, kWhite),
                     Decoration::None);
  if (st == "confetti") return decorated(rgb(0xFA, 0xD5, 0xDF), kInk, Decoration::Confetti);
  if (st == "blossom") return decorated(rgb(0xFF, 0xCA, 0xDE), kInk, Decoration::Blossom);
  if (st == "candy") return decorated(rgb(0xFA, 0xBB, 0xCA), kInk, Decoration::Stripes);
  if (st == "starlight") return decorated(rgb(0x25, 0x24, 0x54), kWhite, Decoration::Sparkles);
  if (st == "pixel") return decorated(rgb(0x43, 0x8F, 0xB6), kWhite, Decoration::Pixel);
  if (st == "cloud") return decorated(rgb(0xC3, 0xE2, 0xF9), kInk, Decoration::Cloud);
  if (st == "ribbon") return decorated(rgb(0xF2, 0xD6, 0xA6), kInk, Decoration::Waves);
  return decorated(kViolet, kWhite, Decoration::None);  // "solid" and anything unlisted
}

// Every shape is drawn as a rounded rectangle and differs only in this radius. 27 is half the
// button's height of 54, which makes the ends fully round.
float shape_radius(std::string_view shape) {
  if (shape == "pill" || shape == "oval" || shape == "circle") return 27;
  if (shape == "flower" || shape == "squircle") return 24;
  if (shape == "arch") return 22;
  if (shape == "soft" || shape == "heart") return 16;
  if (shape == "ticket" || shape == "ribbon" || shape == "badge") return 4;
  return 12;
}

// The lettering is checked first and overrides startButtonFont, which counts only when the
// lettering is not listed. The returned views point at literals, so they outlive the settings.
std::string_view caption_family(const screen::ScreenSettings& s) {
  const std::string& l = s.startButtonLettering;
  if (l == "cute" || l == "candy") return "round";
  if (l == "sweet" || l == "golden") return "modern";
  if (l == "retro" || l == "pop") return "playful";
  if (l == "elegant" || l == "dream") return "elegant";
  if (l == "neon") return "tech";
  if (l == "ocean") return "editorial";
  for (const auto& row : kFamilies)
    if (s.startButtonFont == row.family) return row.family;
  return "";
}

// A listed text style replaces the button look's own caption colour, including one chosen through
// the "custom" style.
ImU32 caption_colour(const screen::ScreenSettings& s, ImU32 style_caption) {
  static constexpr std::pair<std::string_view, ImU32> kStyles[] = {
      {"white", kWhite},
      {"ink", kInk},
      {"rainbow", rgb(0xEA, 0x47, 0x92)},
      {"candy", rgb(0xB8, 0x30, 0x6F)},
      {"ocean", rgb(0x1E, 0x70, 0x96)},
      {"gold", rgb(0xA1, 0x65, 0x19)},
      {"berry", rgb(0x98, 0x25, 0x5B)},
      {"retro", rgb(0xB9, 0x59, 0x2B)},
      {"neon", rgb(0x1B, 0xD3, 0xCF)},
  };
  for (const auto& [name, colour] : kStyles)
    if (s.startButtonTextStyle == name) return colour;
  return style_caption;
}

// With w 880, h 600, position 50 and the title shown, line_y is 300 below the top, the title size
// 40 and its centre at 261. The button centre is 300 + (40 + 24) / 2 = 332, so the button spans
// 305 to 359. The title box ends at 281, and this gap of 24 holds for any title size.
Layout layout(const screen::ScreenSettings& s, ImVec2 tl, float w, float h) {
  Layout out;
  float cx = tl.x + w / 2;
  float line_y = tl.y + h * static_cast<float>(s.welcomeVerticalPosition) / 100.0f;
  out.title_size = std::clamp(w / 22.0f, 22.0f, 44.0f);
  out.title_centre = ImVec2(cx, line_y - 39);
  float cy = s.showTitle ? line_y + (out.title_size + 24) / 2 : line_y;
  // The size is a percentage of 190 pixels, limited so that 12 stay free on each side.
  float bw = std::min(static_cast<float>(s.startButtonSize) * 190.0f / 100.0f, w - 24);
  out.button_min = ImVec2(cx - bw / 2, cy - 27);
  out.button_max = ImVec2(cx + bw / 2, cy + 27);
  return out;
}

// Values above 100 count as 100, and fractions are dropped: 50 gives 127.5 and so 127.
int overlay_alpha(std::uint32_t opacity) {
  return static_cast<int>(std::floor(static_cast<double>(std::min<std::uint32_t>(opacity, 100)) * 255.0 / 100.0));
}

void update_background_cache(WelcomeBackgroundCache& cache, const std::string& text) {
  if (cache.built_from && *cache.built_from == text) return;
  cache.built_from = text;  // remembered first: a failure is not retried until the text changes
  // The old picture goes before the new one is tried, so every early return below leaves the plain
  // background colour, not a stale image.
  cache.texture.reset();
  if (text.empty()) return;
  std::vector<std::uint8_t> bytes;
  if (text == screen::kBuiltinBackground) {
    auto data = assets::find("booth/welcome-background.png");
    if (!data) return;
    bytes.assign(data->begin(), data->end());
  } else {
    auto comma = text.find(',');
    // Whatever follows the first comma is taken as base64. The image type named before it is not
    // examined, since the probe below works from the decoded bytes.
    if (comma == std::string::npos || text.size() < 11 || !text.starts_with("data:image/")) return;
    auto decoded = jsonutil::base64_decode(std::string_view(text).substr(comma + 1));
    if (!decoded) return;
    bytes.assign(decoded->begin(), decoded->end());
  }
  // Through the bounded decoder (at most 12,000 pixels a side and 512 MiB, checked from the header
  // before anything of the picture's size is allocated), straight to the largest size inside
  // 1920 × 1080 with the aspect kept (area averaging; small pictures grow).
  auto info = image::probe(bytes);
  if (!info || info->width == 0 || info->height == 0) return;
  // The smaller ratio makes both sides fit: 2880 × 2160 gives min(0.67, 0.5) = 0.5, and the longer
  // side becomes 1440.
  double scale = std::min(1920.0 / info->width, 1080.0 / info->height);
  auto side = static_cast<std::uint32_t>(std::max(1.0, std::floor(std::max(info->width, info->height) * scale)));
  auto img = preview_cache::decode_image_preview(bytes, side);
  if (!img || img->empty()) return;
  const std::vector<std::uint8_t>& out = img->pixels;
  const std::uint32_t tw = img->width, th = img->height;
  auto tex = platform::Texture::from_rgba(out, static_cast<int>(tw), static_cast<int>(th));
  if (tex) cache.texture = std::move(*tex);
}

StartButtonFonts add_start_button_fonts(ImFontAtlas* atlas) {
  StartButtonFonts table;
  // ImGui uses an atlas's first font as its default, so an empty atlas gets the stock font before
  // a button family can take that place.
  if (atlas->Fonts.empty()) atlas->AddFontDefault();
  for (const auto& row : kFamilies) {
    ImFont* font = add_embedded(atlas, row.asset, false, glyph_ranges());
    // Skipping the fallback too matters here: without its own family it would merge into the font
    // added before.
    if (!font) continue;
    add_embedded(atlas, kThaiFallback, true, glyph_ranges());  // Thai letters the family lacks
    table[row.family] = font;
  }
  return table;
}

ui::BakedFonts start_fonts_unbaked() {
  ui::BakedFonts fonts = ui::add_fonts(ui::base_font_definitions());
  // The base fonts are already in the atlas, so the first of them stays the default. The table
  // travels with the atlas until a context exists to register it through use_start_button_fonts.
  fonts.added = add_start_button_fonts(fonts.atlas.get());
  return fonts;
}

void use_start_button_fonts(ImGuiContext* context, StartButtonFonts fonts) {
  // This replaces the context's whole table, while install_start_button_fonts overwrites family by
  // family and keeps earlier entries for those it could not load.
  if (context) families()[context] = std::move(fonts);
}

void install_start_button_fonts(ImGuiContext* context) {
  if (!context) return;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // GetIO reads the current context, so the target is made current for the call and the previous
  // one restored at the end.
  ImGui::SetCurrentContext(context);
  StartButtonFonts added = add_start_button_fonts(ImGui::GetIO().Fonts);
  auto& table = families()[context];
  for (auto& [family, font] : added) table[family] = font;
  ImGui::SetCurrentContext(previous);
}

ImFont* family_font(std::string_view family) {
  if (family.empty()) return nullptr;
  auto ctx = families().find(ImGui::GetCurrentContext());
  if (ctx == families().end()) return nullptr;
  auto it = ctx->second.find(family);
  return it == ctx->second.end() ? nullptr : it->second;
}

bool draw_welcome_screen(WelcomeBackgroundCache& cache, const screen::ScreenSettings& s, std::string_view title,
                         bool interactive, float width, float height, std::optional<LiveTexture> live) {
  ImVec2 tl = ImGui::GetCursorScreenPos();
  ImVec2 br(tl.x + width, tl.y + height);
  ImGui::Dummy(ImVec2(width, height));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(tl, br, true);
  dl->AddRectFilled(tl, br, parse_hex_colour(s.backgroundColor, rgb(0, 0, 0)), 12);

  const platform::Texture* picture = nullptr;
  bool mirror = false;
  // A usable live texture wins, and the cache is then left alone: a background changed meanwhile
  // is decoded on the first frame without live video.
  if (live && live->texture && *live->texture) {
    picture = live->texture;
    mirror = live->mirror;
  } else {
    update_background_cache(cache, s.backgroundImage);
    if (cache.texture && *cache.texture) picture = &*cache.texture;
  }
  if (picture && picture->width() > 0 && picture->height() > 0) {
    // The larger ratio makes the picture cover the area, and the excess is cropped equally on both
    // sides. A 1600 × 900 picture in 800 × 600 gives sc = 0.667, vu = 1200 / 1600 = 0.75 and u
    // from 0.125 to 0.875, with v whole. Mirroring swaps the two u values once both are known.
    float sc = std::max(width / picture->width(), height / picture->height());
    float vu = (width / sc) / picture->width(), vv = (height / sc) / picture->height();
    float u0 = (1 - vu) / 2, u1 = 1 - u0, v0 = (1 - vv) / 2, v1 = 1 - v0;
    if (mirror) std::swap(u0, u1);
    dl->AddImage(picture->id(), tl, br, ImVec2(u0, v0), ImVec2(u1, v1));
    // The dark overlay belongs to the picture: a plain colour is not dimmed, and the title and
    // button drawn later stay at full strength.
    dl->AddRectFilled(tl, br, rgb(0, 0, 0, overlay_alpha(s.backgroundOverlayOpacity)));
  }

  Layout l = layout(s, tl, width, height);
  if (s.showTitle && !title.empty()) {
    ImFont* font = ui::font(l.title_size);  // baked near the title's size: sharp at 22 to 44
    // A string_view need not end in a null character, so the end pointer is passed explicitly.
    ImVec2 ts = font->CalcTextSizeA(l.title_size, FLT_MAX, 0, title.data(), title.data() + title.size());
    dl->AddText(font, l.title_size, ImVec2(l.title_centre.x - ts.x / 2, l.title_centre.y - ts.y / 2),
                parse_hex_colour(s.titleColor, kWhite), title.data(), title.data() + title.size());
  }

  ButtonLook look = button_look(s);
  float radius = shape_radius(s.startButtonShape);
  ImGui::SetCursorScreenPos(l.button_min);
  // This item only takes the input; the visible button is painted over the same rectangle below.
  // It is submitted even when not interactive, and the return line then discards the press.
  bool clicked = ImGui::InvisibleButton("screen-start-button",
                                        ImVec2(l.button_max.x - l.button_min.x, l.button_max.y - l.button_min.y));
  ui::probe::record(ui::probe::Item::Kind::Button, "screen-start-button", l.button_min, l.button_max, interactive);
  dl->AddRectFilled(l.button_min, l.button_max, look.fill, radius);
  dl->PushClipRect(l.button_min, l.button_max, true);
  draw_decoration(dl, look.decoration, l.button_min, l.button_max);
  dl->PopClipRect();
  if (look.border) {
    // ImGui centres a stroke on the rectangle's edge, so moving in by half the width keeps the
    // border inside the button: width 2 gives an inset of 1.
    float inset = look.border_width / 2;
    dl->AddRect(ImVec2(l.button_min.x + inset, l.button_min.y + inset),
                ImVec2(l.button_max.x - inset, l.button_max.y - inset), *look.border, radius, 0, look.border_width);
  }
  ImFont* caption_font = family_font(caption_family(s));
  if (!caption_font) caption_font = ui::font(18);
  const std::string& text = s.startButtonText;
  ImVec2 cs = caption_font->CalcTextSizeA(18, FLT_MAX, 0, text.data(), text.data() + text.size());
  ImVec2 centre((l.button_min.x + l.button_max.x) / 2, (l.button_min.y + l.button_max.y) / 2);
  dl->AddText(caption_font, 18, ImVec2(centre.x - cs.x / 2, centre.y - cs.y / 2), caption_colour(s, look.caption),
              text.data(), text.data() + text.size());
  dl->PopClipRect();
  // The button moved the cursor to an absolute position, so it is put back at the bottom left of
  // the area for whatever the caller draws next.
  ImGui::SetCursorScreenPos(ImVec2(tl.x, br.y));
  return interactive && clicked;
}

bool show_welcome(WelcomeBackgroundCache& cache, const screen::ScreenSettings& s, std::string_view title,
                  std::optional<LiveTexture> live) {
  ImVec2 size = ImGui::GetContentRegionAvail();
  // BeginChild treats zero and negative sizes as relative to the space left, so a floor of 1 keeps
  // the child's size equal to the one passed to the drawing.
  size.x = std::max(size.x, 1.0f);
  size.y = std::max(size.y, 1.0f);
  bool pressed = false;
  if (ImGui::BeginChild("welcome", size, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
    pressed = draw_welcome_screen(cache, s, title, true, size.x, size.y, live);
  // EndChild is required even when BeginChild returns false, so it stays outside the condition.
  ImGui::EndChild();
  return pressed;
}

}  // namespace views::welcome
