#include "ui/theme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/assets.h"
#include "imgui_freetype.h"
#include "ui/persist.h"
#include "ui/thai.h"

namespace ui {

namespace {

// The fonts baked into one context's atlas. A context whose atlas lies where a destroyed one's did
// must not be handed the old fonts, so the registry belongs to the context it was installed in: that
// context's io.UserData carries the registry's generation.
struct Registry {
  ImFontAtlas* atlas = nullptr;
  std::uintptr_t generation = 0;
  std::map<std::string, std::vector<std::pair<float, ImFont*>>> fonts;
  std::vector<std::pair<int, int>> shapes;  // custom rect index, shape
};

Registry& registry() {
  static Registry r;
  return r;
}

bool installed_here(const Registry& reg) {
  if (ImGui::GetCurrentContext() == nullptr) return false;
  const ImGuiIO& io = ImGui::GetIO();
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the generation is a tag in the user-data slot, never dereferenced.
  return reg.atlas == io.Fonts && reg.generation != 0 && io.UserData == reinterpret_cast<void*>(reg.generation);
}

ImVec4 v4(ImU32 c, float alpha = 1.0f) {
  ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
  v.w = alpha;
  return v;
}

std::span<const unsigned char> asset(const char* name) {
  auto found = assets::find(name);
  return found ? *found : std::span<const unsigned char>{};
}

// Shapes the embedded fonts lack, drawn into the atlas: ▶ ◀ ▲ ▼ ●.
enum class Shape { Right, Left, Up, Down, Dot };
struct ShapeGlyph {
  ImWchar cp;
  Shape shape;
};
constexpr ShapeGlyph kShapes[] = {
    {0x25B6, Shape::Right}, {0x25C0, Shape::Left}, {0x25B2, Shape::Up}, {0x25BC, Shape::Down}, {0x25CF, Shape::Dot}};

struct PendingShape {
  int rect;
  Shape shape;
};

// Coverage of the unit square cell (x, y in 0..1) by the shape, 4 × 4 supersampled.
float coverage(Shape shape, float x0, float y0, float step) {
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      float x = x0 + (sx + 0.5f) * step / 4, y = y0 + (sy + 0.5f) * step / 4;
      bool in = false;
      switch (shape) {
        case Shape::Right:
          in = x >= 0 && x <= 1 && std::fabs(y - 0.5f) <= 0.5f * (1 - x);
          break;
        case Shape::Left:
          in = x >= 0 && x <= 1 && std::fabs(y - 0.5f) <= 0.5f * x;
          break;
        case Shape::Down:
          in = y >= 0 && y <= 1 && std::fabs(x - 0.5f) <= 0.5f * (1 - y);
          break;
        case Shape::Up:
          in = y >= 0 && y <= 1 && std::fabs(x - 0.5f) <= 0.5f * y;
          break;
        case Shape::Dot:
          in = (x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f) <= 0.25f;
          break;
      }
      inside += in ? 1 : 0;
    }
  return inside / 16.0f;
}

void paint_shapes(ImFontAtlas* atlas, const std::vector<PendingShape>& shapes) {
  if (shapes.empty()) return;
  unsigned char* pixels = nullptr;
  int tw = 0, th = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &tw, &th);
  if (!pixels) return;
  for (const auto& p : shapes) {
    const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(p.rect);
    if (!r || !r->IsPacked()) continue;
    const float step = 1.0f / r->Width;
    const float vstep = 1.0f / r->Height;
    for (int y = 0; y < r->Height; ++y)
      for (int x = 0; x < r->Width; ++x) {
        float a = coverage(p.shape, x * step, y * vstep, std::max(step, vstep));
        unsigned char* px = pixels + (static_cast<std::ptrdiff_t>(r->Y + y) * tw + (r->X + x)) * 4;
        px[0] = px[1] = px[2] = 255;
        px[3] = static_cast<unsigned char>(std::lround(a * 255.0f));
      }
  }
}

}  // namespace

const ImWchar* glyph_ranges() {
  static const ImWchar ranges[] = {
      0x0020, 0x00FF,  // Basic Latin, Latin-1 (× ÷ ·)
      0x0E00, 0x0E7F,  // Thai
      0x2010, 0x2044,  // dashes, quotes, bullets, ellipsis, primes
      0x20AC, 0x20AC,  // euro
      0x2190, 0x21FF,  // arrows
      0x2212, 0x2212,  // minus
      0x2260, 0x2265,  // comparisons
      0x25A0, 0x25FF,  // geometric shapes (▶ ●)
      0,
  };
  return ranges;
}

FontDefinitions base_font_definitions() {
  FontDefinitions d;
  d.font_data["anuphan"] = {asset("fonts/Anuphan_400Regular.ttf")};
  d.font_data["anuphan-bold"] = {asset("fonts/Anuphan_700Bold.ttf")};
  d.font_data[kToolkitFont] = {};
  d.families[kProportional] = {"anuphan", kToolkitFont};
  d.families[kProportionalBold] = {"anuphan-bold", kToolkitFont};
  d.families[kMonospace] = {"anuphan", kToolkitFont};
  // Every size the kit draws: the text-style table, then the widgets' own sizes.
  for (float s : {10.0f, 10.5f, 11.0f, 12.0f, 12.5f, 13.0f, 14.0f, 15.0f, 22.0f})
    d.bakes.emplace_back(kProportional, s);
  for (float s : {10.5f, 14.0f, 15.0f, 16.0f, 17.0f, 18.0f, 19.0f, 24.0f, 28.0f, 30.0f, 32.0f})
    d.bakes.emplace_back(kProportionalBold, s);
  d.bakes.emplace_back(kMonospace, kMonospaceSize);
  return d;
}

namespace {

void add_definitions(ImFontAtlas* atlas, const FontDefinitions& defs, BakedFonts& out) {
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  for (const auto& [family, size] : defs.bakes) {
    auto fam = defs.families.find(family);
    if (fam == defs.families.end()) continue;
    ImFont* made = nullptr;
    for (const auto& file : fam->second) {
      auto data = defs.font_data.find(file);
      if (data == defs.font_data.end()) continue;
      ImFontConfig cfg;
      cfg.MergeMode = made != nullptr;
      cfg.SizePixels = size;
      cfg.FontDataOwnedByAtlas = false;
      cfg.OversampleH = 1;
      cfg.PixelSnapH = true;
      std::snprintf(cfg.Name, sizeof(cfg.Name), "%s %s %.1f", family.c_str(), file.c_str(), size);
      ImFont* f = nullptr;
      if (data->second.bytes.empty()) {
        if (file != kToolkitFont) continue;  // a missing embedded file: skip it
        f = atlas->AddFontDefault(&cfg);
      } else {
        f = atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(data->second.bytes.data()),
                                        static_cast<int>(data->second.bytes.size()), size, &cfg, glyph_ranges());
      }
      if (!made) made = f;
    }
    if (!made) continue;
    out.fonts[family].emplace_back(size, made);
    const int side = std::max(3, static_cast<int>(std::lround(size * 0.5f)));
    for (const auto& sg : kShapes) {
      int rect = atlas->AddCustomRectFontGlyph(made, sg.cp, side, side, side + size * 0.28f,
                                               ImVec2(size * 0.06f, std::round(size * 0.56f - side * 0.5f)));
      out.shapes.emplace_back(rect, static_cast<int>(sg.shape));
    }
    if (family == kProportional && size == kBodySize) out.body = made;
  }
}

// Builds the atlas, then draws the shapes into it and adds the Thai mark variants.
void build_atlas(ImFontAtlas* atlas, const std::vector<std::pair<int, int>>& rects,
                 std::map<std::string, std::vector<std::pair<float, ImFont*>>>& fonts) {
  atlas->Build();
  std::vector<PendingShape> shapes;
  shapes.reserve(rects.size());
  for (const auto& [rect, shape] : rects) shapes.push_back({rect, static_cast<Shape>(shape)});
  paint_shapes(atlas, shapes);
  for (auto& [family, list] : fonts)
    for (auto& [size, f] : list) add_thai_mark_variants(f);
}

// Makes `fonts` the registry's, for the current context whose atlas they are.
void register_fonts(BakedFonts& fonts) {
  ImGuiIO& io = ImGui::GetIO();
  Registry& reg = registry();
  reg.atlas = io.Fonts;
  reg.fonts = std::move(fonts.fonts);
  reg.shapes = std::move(fonts.shapes);
  io.UserData = reinterpret_cast<void*>(++reg.generation);  // NOLINT(performance-no-int-to-ptr): a tag, as above
  io.FontDefault = fonts.body;
}

}  // namespace

void BakedFonts::Drop::operator()(ImFontAtlas* atlas) const { IM_DELETE(atlas); }

BakedFonts add_fonts(const FontDefinitions& defs) {
  BakedFonts out;
  out.atlas.reset(IM_NEW(ImFontAtlas)());
  add_definitions(out.atlas.get(), defs, out);
  return out;
}

void bake_fonts(BakedFonts& fonts) { build_atlas(fonts.atlas.get(), fonts.shapes, fonts.fonts); }

void install_font_definitions(const FontDefinitions& defs) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  BakedFonts added;
  add_definitions(io.Fonts, defs, added);
  register_fonts(added);
  rebuild_fonts();
}

void rebuild_fonts() {
  Registry& reg = registry();
  if (!installed_here(reg)) return;
  build_atlas(reg.atlas, reg.shapes, reg.fonts);
}

ImFont* family_font(const std::string& family, float size) {
  Registry& reg = registry();
  if (!installed_here(reg)) return ImGui::GetFont();
  auto it = reg.fonts.find(family);
  if (it == reg.fonts.end() || it->second.empty()) return ImGui::GetFont();
  ImFont* best = it->second.front().second;
  float best_d = std::fabs(it->second.front().first - size);
  for (const auto& [s, f] : it->second) {
    float d = std::fabs(s - size);
    if (d < best_d) {
      best = f;
      best_d = d;
    }
  }
  return best;
}

ImFont* font(float size, bool bold) { return family_font(bold ? kProportionalBold : kProportional, size); }

ImGuiStyle theme_style() {
  ImGuiStyle s;  // the toolkit's default sizes
  ImGui::StyleColorsLight(&s);
  s.ItemSpacing = ImVec2(10, 8);
  s.ItemInnerSpacing = ImVec2(8, 6);
  s.FramePadding = ImVec2(10, 6);
  s.WindowPadding = ImVec2(16, 16);
  s.IndentSpacing = 18;
  s.ScrollbarSize = 8;
  s.ScrollbarRounding = 4;
  s.GrabMinSize = 14;
  s.FrameRounding = 6;
  s.GrabRounding = 6;
  s.PopupRounding = 6;
  s.TabRounding = 6;
  s.FrameBorderSize = 1;
  s.WindowBorderSize = 1;
  s.PopupBorderSize = 1;
  s.ChildBorderSize = 1;
  s.WindowRounding = 6;
  s.ChildRounding = 0;
  s.SelectableTextAlign = ImVec2(0, 0.5f);

  ImVec4* c = s.Colors;
  using namespace colour;
  c[ImGuiCol_Text] = v4(kText);
  c[ImGuiCol_WindowBg] = v4(kWhite);
  c[ImGuiCol_ChildBg] = v4(kWhite, 0);
  c[ImGuiCol_PopupBg] = v4(kWhite);
  c[ImGuiCol_Border] = v4(kBorderStrong);
  c[ImGuiCol_BorderShadow] = v4(kWhite, 0);
  c[ImGuiCol_FrameBg] = v4(kSurface);  // text fields and plots use the extreme background
  c[ImGuiCol_FrameBgHovered] = v4(kAccentWash);
  c[ImGuiCol_FrameBgActive] = v4(kSurface);
  c[ImGuiCol_Button] = v4(kBorder);
  c[ImGuiCol_ButtonHovered] = v4(kAccentWash);
  c[ImGuiCol_ButtonActive] = v4(kAccent);
  c[ImGuiCol_CheckMark] = v4(kAccent);
  c[ImGuiCol_SliderGrab] = v4(kAccent);
  c[ImGuiCol_SliderGrabActive] = v4(kAccentDark);
  c[ImGuiCol_Header] = v4(kAccentLight);
  c[ImGuiCol_HeaderHovered] = v4(kAccentWash);
  c[ImGuiCol_HeaderActive] = v4(kAccentLight);
  c[ImGuiCol_Separator] = v4(kBorder);
  c[ImGuiCol_SeparatorHovered] = v4(kAccent);
  c[ImGuiCol_SeparatorActive] = v4(kAccentDark);
  c[ImGuiCol_TextSelectedBg] = v4(kAccentLight);
  c[ImGuiCol_NavHighlight] = v4(kAccent);
  c[ImGuiCol_ScrollbarBg] = v4(kText, 0);
  c[ImGuiCol_ScrollbarGrab] = v4(kText, 0.55f);
  c[ImGuiCol_ScrollbarGrabHovered] = v4(kText, 0.7f);
  c[ImGuiCol_ScrollbarGrabActive] = v4(kText, 0.85f);
  c[ImGuiCol_Tab] = v4(kBorder);
  c[ImGuiCol_TabHovered] = v4(kAccentWash);
  c[ImGuiCol_TabActive] = v4(kAccentLight);
  c[ImGuiCol_TitleBg] = v4(kPage);
  c[ImGuiCol_TitleBgActive] = v4(kPage);
  c[ImGuiCol_MenuBarBg] = v4(kPage);
  c[ImGuiCol_ResizeGrip] = v4(kBorder);
  c[ImGuiCol_ResizeGripHovered] = v4(kAccent);
  c[ImGuiCol_ResizeGripActive] = v4(kAccentDark);
  c[ImGuiCol_PlotHistogram] = v4(kAccent);
  return s;
}

void apply_theme(ImGuiContext* ctx) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx);
  install_font_definitions(base_font_definitions());
  ImGui::GetStyle() = theme_style();
  install_open_state_persistence(ctx);
  ImGui::SetCurrentContext(previous ? previous : ctx);
}

void apply_theme(ImGuiContext* ctx, BakedFonts fonts) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx);
  ImGuiIO& io = ImGui::GetIO();
  IM_DELETE(io.Fonts);  // the context owns its atlas: the baked one takes its place
  io.Fonts = fonts.atlas.release();
  register_fonts(fonts);
  ImGui::GetStyle() = theme_style();
  install_open_state_persistence(ctx);
  ImGui::SetCurrentContext(previous ? previous : ctx);
}

}  // namespace ui
