#include "ui/theme.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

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

// Draws the shapes into their rects: into the alpha texture (the colour one is made from it later),
// or into the colour texture when the atlas has only that one.
void paint_shapes(ImFontAtlas* atlas, const std::vector<PendingShape>& shapes) {
  if (shapes.empty()) return;
  unsigned char* pixels = atlas->TexPixelsAlpha8;
  int bytes = 1;
  if (!pixels) {
    int tw = 0, th = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &tw, &th);
    bytes = 4;
  }
  if (!pixels) return;
  const int tw = atlas->TexWidth;
  for (const auto& p : shapes) {
    const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(p.rect);
    if (!r || !r->IsPacked()) continue;
    const float step = 1.0f / r->Width;
    const float vstep = 1.0f / r->Height;
    for (int y = 0; y < r->Height; ++y)
      for (int x = 0; x < r->Width; ++x) {
        float a = coverage(p.shape, x * step, y * vstep, std::max(step, vstep));
        unsigned char* px = pixels + (static_cast<std::ptrdiff_t>(r->Y + y) * tw + (r->X + x)) * bytes;
        if (bytes == 4) px[0] = px[1] = px[2] = 255;
        px[bytes - 1] = static_cast<unsigned char>(std::lround(a * 255.0f));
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

ImFont* add_font_in_place(ImFontAtlas* atlas, std::span<const unsigned char> bytes, float size, ImFontConfig cfg,
                          const ImWchar* ranges) {
  cfg.FontData = const_cast<unsigned char*>(bytes.data());
  cfg.FontDataSize = static_cast<int>(bytes.size());
  cfg.SizePixels = size;
  if (ranges) cfg.GlyphRanges = ranges;
  cfg.FontDataOwnedByAtlas = true;  // handed over as they are: the atlas copies bytes it does not own
  ImFont* font = atlas->AddFont(&cfg);
  atlas->ConfigData.back().FontDataOwnedByAtlas = false;  // and it never frees them
  return font;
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
        f = add_font_in_place(atlas, data->second.bytes, size, cfg, glyph_ranges());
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

// ---- the atlas built in parts ----
// Every font is built into an atlas of its own (same builder, flags, width and ranges), its shapes
// drawn and its Thai variants added there, on a few threads taking the fonts costliest first; then
// the parts' textures are stacked in font order into the one atlas: each font keeps its glyphs with
// the V coordinates moved to its part's rows, each custom rect its part's place. The parts borrow
// the fonts and the font data; the joined atlas keeps owning both.
struct PartDrop {
  void operator()(ImFontAtlas* a) const {
    a->Fonts.clear();  // the fonts belong to the joined atlas
    for (auto& cfg : a->ConfigData) cfg.FontDataOwnedByAtlas = false;
    IM_DELETE(a);
  }
};

struct Part {
  std::unique_ptr<ImFontAtlas, PartDrop> atlas;
  std::vector<int> configs;          // the joined atlas's index of each of the part's configs
  std::vector<PendingShape> shapes;  // rects are the part's
  bool thai = false;                 // a kit font: it gets the Thai mark variants
  bool built = false;
  int top = 0;           // first row of the part's texture in the joined one
  float cost = 1000.0f;  // a fixed share for each part, plus its fonts' rasterising
};

// On up to `workers` threads, this one among them: `first(i)` for every i below `count`, then
// `between()` once on one of them, then, when it returned true, `second(i)` for every i.
template <typename First, typename Between, typename Second>
void share_out(int workers, int count, const First& first, const Between& between, const Second& second) {
  std::atomic<int> next_first{0}, next_second{0};
  bool go_on = false;
  auto all_arrived = [&]() noexcept { go_on = between(); };
  std::barrier sync(workers, all_arrived);
  auto take = [&] {
    for (int i = next_first++; i < count; i = next_first++) first(i);
    sync.arrive_and_wait();
    if (go_on)
      for (int i = next_second++; i < count; i = next_second++) second(i);
  };
  std::vector<std::jthread> threads;
  int started = 1;
  for (; started < workers; ++started) {
    try {
      threads.emplace_back(take);
    } catch (const std::system_error&) {
      break;  // no more threads: the ones there share the work
    }
  }
  for (int t = started; t < workers; ++t) sync.arrive_and_drop();
  take();
}

// Maps the pages of a buffer in one call rather than one fault per page: a fresh one (written next),
// or with MADV_POPULATE_READ one read next (a no-op where the kernel lacks either).
void populate(const void* data, std::size_t size, int advice = MADV_POPULATE_WRITE) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a page address inside the buffer
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}

// The colour texture's pixels: white, with the alpha texture's coverage.
void colour_from_alpha(const unsigned char* alpha, unsigned int* rgba, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) rgba[n] = IM_COL32(255, 255, 255, alpha[n]);
}

float remap_v(float v, int part_height, int top, int height) {
  return static_cast<float>((static_cast<double>(v) * part_height + top) / height);
}

// Builds `atlas` from its configs with `threads` threads, draws `shapes` and adds the Thai variants
// to the fonts in `thai`; the number of parts, or 0 when they could not be joined (the fonts are left
// unbuilt then). The texture is as wide as one Build makes it for the kit's fonts, unless the atlas
// asks for a width.
int build_in_parts(ImFontAtlas* atlas, int threads, const std::vector<PendingShape>& shapes,
                   const std::vector<ImFont*>& thai) {
  const int count = atlas->Fonts.Size;
  const int width = atlas->TexDesiredWidth > 0 ? atlas->TexDesiredWidth : 1024;
  std::vector<Part> parts(static_cast<std::size_t>(count));
  auto part_of = [&](const ImFont* font) -> int {
    for (int i = 0; i < count; ++i)
      if (atlas->Fonts[i] == font) return i;
    return 0;  // rects of no font: the first part, whose texture also carries the cursors and lines
  };
  for (int i = 0; i < count; ++i) {
    Part& part = parts[static_cast<std::size_t>(i)];
    ImFontAtlas* a = IM_NEW(ImFontAtlas)();
    part.atlas.reset(a);
    a->FontBuilderIO = atlas->FontBuilderIO;
    a->FontBuilderFlags = atlas->FontBuilderFlags;
    a->TexGlyphPadding = atlas->TexGlyphPadding;
    a->TexDesiredWidth = width;
    a->Flags = atlas->Flags | ImFontAtlasFlags_NoPowerOfTwoHeight |
               (i > 0 ? ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoBakedLines : 0);
    ImFont* font = atlas->Fonts[i];
    font->ContainerAtlas = nullptr;  // built anew in its part
    a->Fonts.push_back(font);
    part.thai = std::find(thai.begin(), thai.end(), font) != thai.end();
  }
  for (int c = 0; c < atlas->ConfigData.Size; ++c) {
    const ImFontConfig& cfg = atlas->ConfigData[c];
    Part& part = parts[static_cast<std::size_t>(part_of(cfg.DstFont))];
    part.atlas->ConfigData.push_back(cfg);
    part.atlas->ConfigData.back().FontDataOwnedByAtlas = false;  // the joined atlas frees it
    part.configs.push_back(c);
    if (!cfg.MergeMode) part.cost += cfg.SizePixels * cfg.SizePixels;  // rasterising grows with the area
  }
  std::vector<std::pair<int, int>> rect_place;  // (part, index there) of each of the atlas's rects
  for (int c = 0; c < atlas->CustomRects.Size; ++c) {
    const ImFontAtlasCustomRect& r = atlas->CustomRects[c];
    const int p = r.Font ? part_of(r.Font) : 0;
    ImFontAtlas* a = parts[static_cast<std::size_t>(p)].atlas.get();
    rect_place.emplace_back(p, a->CustomRects.Size);
    if (c == atlas->PackIdMouseCursors) a->PackIdMouseCursors = a->CustomRects.Size;
    if (c == atlas->PackIdLines) a->PackIdLines = a->CustomRects.Size;
    a->CustomRects.push_back(r);
  }
  for (const auto& shape : shapes) {
    if (shape.rect < 0 || shape.rect >= atlas->CustomRects.Size) continue;
    const auto [p, index] = rect_place[static_cast<std::size_t>(shape.rect)];
    parts[static_cast<std::size_t>(p)].shapes.push_back({index, shape.shape});
  }

  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    return parts[static_cast<std::size_t>(x)].cost > parts[static_cast<std::size_t>(y)].cost;
  });
  // The font files, read by every part of their fonts: mapped once here.
  for (int c = 0; c < atlas->ConfigData.Size; ++c)
    if (c == 0 || atlas->ConfigData[c].FontData != atlas->ConfigData[c - 1].FontData)
      populate(atlas->ConfigData[c].FontData, static_cast<std::size_t>(atlas->ConfigData[c].FontDataSize),
               MADV_POPULATE_READ);

  int height = 0;
  auto build = [&](int i) {
    Part& part = parts[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
    part.built = part.atlas->Build();
    if (!part.built || !part.atlas->TexPixelsAlpha8) return;
    paint_shapes(part.atlas.get(), part.shapes);
    if (part.thai) add_thai_mark_variants(part.atlas->Fonts[0]);
  };
  // Stacks the parts' textures in font order and makes the joined texture: false when a part cannot
  // join (a font that fails to load, or colour glyphs).
  auto lay_out = [&] {
    for (auto& part : parts) {
      const ImFontAtlas* a = part.atlas.get();
      if (!part.built || !a->TexPixelsAlpha8 || a->TexWidth != width) return false;
      part.top = height;
      height += a->TexHeight;
    }
    atlas->ClearTexData();
    atlas->TexID = nullptr;
    atlas->TexWidth = width;
    atlas->TexHeight = height;
    atlas->TexUvScale = ImVec2(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    atlas->TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(area));
    atlas->TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(area * 4));
    return true;
  };
  auto join = [&](int i) {
    Part& part = parts[static_cast<std::size_t>(i)];
    const ImFontAtlas* a = part.atlas.get();
    const std::size_t offset = static_cast<std::size_t>(part.top) * static_cast<std::size_t>(width);
    const std::size_t size = static_cast<std::size_t>(a->TexHeight) * static_cast<std::size_t>(width);
    populate(atlas->TexPixelsAlpha8 + offset, size);
    populate(atlas->TexPixelsRGBA32 + offset, size * 4);
    std::memcpy(atlas->TexPixelsAlpha8 + offset, a->TexPixelsAlpha8, size);
    colour_from_alpha(a->TexPixelsAlpha8, atlas->TexPixelsRGBA32 + offset, size);
    ImFont* f = a->Fonts[0];
    f->ContainerAtlas = atlas;
    if (f->ConfigData >= a->ConfigData.begin() && f->ConfigData < a->ConfigData.end())
      f->ConfigData = &atlas->ConfigData[part.configs[static_cast<std::size_t>(f->ConfigData - a->ConfigData.begin())]];
    for (ImFontGlyph& glyph : f->Glyphs) {
      glyph.V0 = remap_v(glyph.V0, a->TexHeight, part.top, height);
      glyph.V1 = remap_v(glyph.V1, a->TexHeight, part.top, height);
    }
  };
  bool joined = false;
  share_out(
      std::min(threads, count), count, build, [&] { return joined = lay_out(); }, join);
  if (!joined) {
    for (ImFont* f : atlas->Fonts) f->ClearOutputData();  // built whole, as ever
    return 0;
  }

  for (int c = 0; c < atlas->CustomRects.Size; ++c) {
    const auto [p, index] = rect_place[static_cast<std::size_t>(c)];
    const Part& part = parts[static_cast<std::size_t>(p)];
    const ImFontAtlasCustomRect& placed = part.atlas->CustomRects[index];
    atlas->CustomRects[c].X = placed.X;
    atlas->CustomRects[c].Y = static_cast<unsigned short>(placed.Y + part.top);
  }
  // The first part's own rects (cursors, lines) join the atlas's, as its Build would have added them.
  const ImFontAtlas* first = parts[0].atlas.get();
  auto adopt = [&](int& pack_id, int first_id) {
    if (pack_id >= 0 || first_id < 0) return;
    pack_id = atlas->CustomRects.Size;
    atlas->CustomRects.push_back(first->CustomRects[first_id]);
  };
  adopt(atlas->PackIdMouseCursors, first->PackIdMouseCursors);
  adopt(atlas->PackIdLines, first->PackIdLines);
  atlas->TexUvWhitePixel =
      ImVec2(first->TexUvWhitePixel.x, remap_v(first->TexUvWhitePixel.y, first->TexHeight, 0, height));
  for (int n = 0; n <= IM_DRAWLIST_TEX_LINES_WIDTH_MAX; ++n) {
    atlas->TexUvLines[n] = first->TexUvLines[n];
    atlas->TexUvLines[n].y = remap_v(first->TexUvLines[n].y, first->TexHeight, 0, height);
    atlas->TexUvLines[n].w = remap_v(first->TexUvLines[n].w, first->TexHeight, 0, height);
  }
  atlas->TexPixelsUseColors = false;
  atlas->TexReady = true;
  return count;
}

// The cores this process may run on.
int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// Builds the atlas, draws the shapes into it and adds the Thai mark variants to the kit's fonts:
// in parts on `threads` threads when there are several, else in one Build. The number of parts.
int build_atlas(ImFontAtlas* atlas, const std::vector<std::pair<int, int>>& rects,
                std::map<std::string, std::vector<std::pair<float, ImFont*>>>& fonts, int threads) {
  std::vector<PendingShape> shapes;
  shapes.reserve(rects.size());
  for (const auto& [rect, shape] : rects) shapes.push_back({rect, static_cast<Shape>(shape)});
  if (threads > 1 && atlas->Fonts.Size > 1) {
    std::vector<ImFont*> thai;
    for (auto& [family, list] : fonts)
      for (auto& [size, f] : list) thai.push_back(f);
    if (const int parts = build_in_parts(atlas, threads, shapes, thai); parts > 0) return parts;
  }
  atlas->Build();
  paint_shapes(atlas, shapes);
  for (auto& [family, list] : fonts)
    for (auto& [size, f] : list) add_thai_mark_variants(f);
  unsigned char* pixels = nullptr;
  int tw = 0, th = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &tw, &th);  // the colour texture, made here rather than at the first frame
  return 1;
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

// ---- the baked atlas as bytes ----
// Native byte order and layout: the bytes are written by the build for the program built with them.
// A header names the format and the toolkit's version; then the configs, the custom rects, the fonts
// with their glyphs, and the alpha texture.
constexpr char kAtlasMagic[8] = {'b', 'd', 'a', 't', 'l', 'a', 's', '1'};

struct AtlasHeader {
  char magic[8];
  std::uint32_t toolkit_version;
  std::uint32_t glyph_size;
  std::uint32_t builder_flags;
  std::int32_t padding;
  std::int32_t flags;
  std::int32_t configs, rects, fonts;
  std::int32_t width, height;
  std::int32_t pack_cursors, pack_lines;
  ImVec2 uv_white;
  ImVec4 uv_lines[IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1];
};

// What decides a config's glyphs besides its file's bytes.
struct AtlasConfig {
  char name[40];
  std::int32_t data_size, font_no, font, merge;
  std::int32_t oversample_h, oversample_v, snap;
  float size, rasterizer;
  ImVec2 extra_spacing, offset;
  float min_advance, max_advance;
  std::uint32_t builder_flags, ranges;  // the glyph ranges' digest
  std::int32_t ellipsis;
};
static_assert(sizeof(AtlasConfig) == 40 + 18 * 4, "the atlas file's font record has no padding");

struct AtlasRect {
  std::int32_t width, height, x, y;
  std::uint32_t glyph;
  float advance;
  ImVec2 offset;
  std::int32_t font;
};

struct AtlasFont {
  float size, ascent, descent;
  std::int32_t surface;
  std::int32_t fallback, ellipsis, dot;
  std::int32_t glyphs;
};

int font_index(const ImFontAtlas& atlas, const ImFont* font) {
  for (int i = 0; i < atlas.Fonts.Size; ++i)
    if (atlas.Fonts[i] == font) return i;
  return -1;
}

std::uint32_t ranges_digest(const ImWchar* ranges) {
  std::uint32_t h = 2166136261u;  // FNV-1a over the zero-terminated list
  for (const ImWchar* r = ranges; r && *r; ++r) h = (h ^ *r) * 16777619u;
  return h;
}

AtlasConfig config_record(const ImFontAtlas& atlas, const ImFontConfig& c) {
  AtlasConfig r{};
  std::memcpy(r.name, c.Name, sizeof(r.name));
  r.data_size = c.FontDataSize;
  r.font_no = c.FontNo;
  r.font = font_index(atlas, c.DstFont);
  r.merge = c.MergeMode ? 1 : 0;
  r.oversample_h = c.OversampleH;
  r.oversample_v = c.OversampleV;
  r.snap = c.PixelSnapH ? 1 : 0;
  r.size = c.SizePixels;
  r.rasterizer = c.RasterizerMultiply;
  r.extra_spacing = c.GlyphExtraSpacing;
  r.offset = c.GlyphOffset;
  r.min_advance = c.GlyphMinAdvanceX;
  r.max_advance = c.GlyphMaxAdvanceX;
  r.builder_flags = c.FontBuilderFlags;
  r.ranges = ranges_digest(c.GlyphRanges);  // none: the toolkit's default ranges
  r.ellipsis = c.EllipsisChar;
  return r;
}

AtlasRect rect_record(const ImFontAtlas& atlas, const ImFontAtlasCustomRect& c) {
  AtlasRect r{};
  r.width = c.Width;
  r.height = c.Height;
  r.x = c.X;
  r.y = c.Y;
  r.glyph = c.GlyphID;
  r.advance = c.GlyphAdvanceX;
  r.offset = c.GlyphOffset;
  r.font = c.Font ? font_index(atlas, c.Font) : -1;
  return r;
}

// The same input: all but the place the rect was packed at.
bool same_rect_input(const AtlasRect& a, const AtlasRect& b) {
  return a.width == b.width && a.height == b.height && a.glyph == b.glyph && a.advance == b.advance &&
         a.offset.x == b.offset.x && a.offset.y == b.offset.y && a.font == b.font;
}

template <typename T>
void put(std::vector<unsigned char>& out, const T& value) {
  const auto* p = reinterpret_cast<const unsigned char*>(&value);
  out.insert(out.end(), p, p + sizeof(T));
}

class AtlasReader {
 public:
  explicit AtlasReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  template <typename T>
  bool get(T& value) {
    if (bytes_.size() - at_ < sizeof(T)) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  void skip(std::size_t size) { at_ += std::min(size, bytes_.size() - at_); }
  std::span<const unsigned char> rest() const { return bytes_.subspan(at_); }

 private:
  std::span<const unsigned char> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<unsigned char> save_baked_fonts(const BakedFonts& fonts) {
  std::vector<unsigned char> out;
  const ImFontAtlas* atlas = fonts.atlas.get();
  if (!atlas || !atlas->TexReady || !atlas->TexPixelsAlpha8 || atlas->TexPixelsUseColors) return out;
  AtlasHeader h{};
  std::memcpy(h.magic, kAtlasMagic, sizeof(h.magic));
  h.toolkit_version = IMGUI_VERSION_NUM;
  h.glyph_size = sizeof(ImFontGlyph);
  h.builder_flags = atlas->FontBuilderFlags;
  h.padding = atlas->TexGlyphPadding;
  h.flags = atlas->Flags;
  h.configs = atlas->ConfigData.Size;
  h.rects = atlas->CustomRects.Size;
  h.fonts = atlas->Fonts.Size;
  h.width = atlas->TexWidth;
  h.height = atlas->TexHeight;
  h.pack_cursors = atlas->PackIdMouseCursors;
  h.pack_lines = atlas->PackIdLines;
  h.uv_white = atlas->TexUvWhitePixel;
  std::copy(std::begin(atlas->TexUvLines), std::end(atlas->TexUvLines), std::begin(h.uv_lines));
  put(out, h);
  for (const ImFontConfig& c : atlas->ConfigData) put(out, config_record(*atlas, c));
  for (const ImFontAtlasCustomRect& r : atlas->CustomRects) put(out, rect_record(*atlas, r));
  for (const ImFont* f : atlas->Fonts) {
    AtlasFont rec{f->FontSize,     f->Ascent,       f->Descent, f->MetricsTotalSurface,
                  f->FallbackChar, f->EllipsisChar, f->DotChar, f->Glyphs.Size};
    put(out, rec);
    const auto* g = reinterpret_cast<const unsigned char*>(f->Glyphs.Data);
    out.insert(out.end(), g, g + sizeof(ImFontGlyph) * static_cast<std::size_t>(f->Glyphs.Size));
  }
  const std::size_t area = static_cast<std::size_t>(atlas->TexWidth) * static_cast<std::size_t>(atlas->TexHeight);
  out.insert(out.end(), atlas->TexPixelsAlpha8, atlas->TexPixelsAlpha8 + area);
  return out;
}

bool load_baked_fonts(BakedFonts& fonts, std::span<const unsigned char> bytes) {
  ImFontAtlas* atlas = fonts.atlas.get();
  if (!atlas || bytes.empty() || atlas->Fonts.empty()) return false;
  AtlasReader in(bytes);
  AtlasHeader h{};
  if (!in.get(h) || std::memcmp(h.magic, kAtlasMagic, sizeof(h.magic)) != 0 || h.toolkit_version != IMGUI_VERSION_NUM ||
      h.glyph_size != sizeof(ImFontGlyph) || h.builder_flags != atlas->FontBuilderFlags ||
      h.padding != atlas->TexGlyphPadding || h.flags != atlas->Flags || h.configs != atlas->ConfigData.Size ||
      h.fonts != atlas->Fonts.Size || h.rects < atlas->CustomRects.Size || h.width <= 0 || h.height <= 0 ||
      h.width > 16384 || h.height > 65536)
    return false;
  for (const ImFontConfig& c : atlas->ConfigData) {
    AtlasConfig saved{};
    const AtlasConfig want = config_record(*atlas, c);
    // Compared as the bytes the file holds (the record has no padding, above): a float that differs
    // only in its bits (-0, a NaN's payload) is a different font.
    if (!in.get(saved) ||
        std::memcmp(&saved, &want, sizeof(saved)) != 0)  // NOLINT(bugprone-suspicious-memory-comparison)
      return false;
  }
  std::vector<AtlasRect> rects(static_cast<std::size_t>(h.rects));
  for (int i = 0; i < h.rects; ++i) {
    AtlasRect& r = rects[static_cast<std::size_t>(i)];
    if (!in.get(r) || r.font < -1 || r.font >= h.fonts || r.x < 0 || r.y < 0 || r.x + r.width > h.width ||
        r.y + r.height > h.height)
      return false;
    if (i < atlas->CustomRects.Size && !same_rect_input(r, rect_record(*atlas, atlas->CustomRects[i]))) return false;
  }
  // The rects the build added itself (cursors, lines) come after the caller's.
  auto added_rect = [&](int id) { return id == -1 || (id >= atlas->CustomRects.Size && id < h.rects); };
  if (!added_rect(h.pack_cursors) || !added_rect(h.pack_lines)) return false;
  std::vector<AtlasFont> metrics(static_cast<std::size_t>(h.fonts));
  std::vector<std::span<const unsigned char>> glyphs(static_cast<std::size_t>(h.fonts));
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    if (!in.get(metrics[i]) || metrics[i].glyphs < 0) return false;
    const std::size_t size = sizeof(ImFontGlyph) * static_cast<std::size_t>(metrics[i].glyphs);
    if (in.rest().size() < size) return false;
    glyphs[i] = in.rest().first(size);
    in.skip(size);
  }
  const std::size_t area = static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height);
  if (in.rest().size() != area) return false;
  const unsigned char* alpha = in.rest().data();

  // Everything read and matched: the atlas takes it, as its Build would have made it.
  atlas->ClearTexData();
  atlas->TexWidth = h.width;
  atlas->TexHeight = h.height;
  atlas->TexUvScale = ImVec2(1.0f / static_cast<float>(h.width), 1.0f / static_cast<float>(h.height));
  atlas->TexUvWhitePixel = h.uv_white;
  std::copy(std::begin(h.uv_lines), std::end(h.uv_lines), std::begin(atlas->TexUvLines));
  // Both textures' pages mapped in one call each, not one fault per page (as the parts' join does).
  atlas->TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(area));
  atlas->TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(area * 4));
  populate(alpha, area, MADV_POPULATE_READ);
  populate(atlas->TexPixelsAlpha8, area);
  populate(atlas->TexPixelsRGBA32, area * 4);
  std::memcpy(atlas->TexPixelsAlpha8, alpha, area);
  colour_from_alpha(alpha, atlas->TexPixelsRGBA32, area);
  atlas->CustomRects.resize(h.rects);
  for (int i = 0; i < h.rects; ++i) {
    const AtlasRect& r = rects[static_cast<std::size_t>(i)];
    ImFontAtlasCustomRect& c = atlas->CustomRects[i];
    c.Width = static_cast<unsigned short>(r.width);
    c.Height = static_cast<unsigned short>(r.height);
    c.X = static_cast<unsigned short>(r.x);
    c.Y = static_cast<unsigned short>(r.y);
    c.GlyphID = r.glyph;
    c.GlyphAdvanceX = r.advance;
    c.GlyphOffset = r.offset;
    c.Font = r.font >= 0 ? atlas->Fonts[r.font] : nullptr;
  }
  atlas->PackIdMouseCursors = h.pack_cursors;
  atlas->PackIdLines = h.pack_lines;
  for (int i = 0; i < h.fonts; ++i) {
    ImFont* f = atlas->Fonts[i];
    const AtlasFont& m = metrics[static_cast<std::size_t>(i)];
    f->ClearOutputData();
    f->FontSize = m.size;
    f->Ascent = m.ascent;
    f->Descent = m.descent;
    f->MetricsTotalSurface = m.surface;
    f->FallbackChar = static_cast<ImWchar>(m.fallback);
    f->EllipsisChar = static_cast<ImWchar>(m.ellipsis);
    f->DotChar = static_cast<ImWchar>(m.dot);
    f->Glyphs.resize(m.glyphs);
    const std::span<const unsigned char> saved = glyphs[static_cast<std::size_t>(i)];
    if (!saved.empty()) std::memcpy(f->Glyphs.Data, saved.data(), saved.size());
    f->ContainerAtlas = atlas;
    f->ConfigData = nullptr;
    f->ConfigDataCount = 0;
    for (const ImFontConfig& c : atlas->ConfigData)
      if (c.DstFont == f) {
        if (!f->ConfigData) f->ConfigData = &c;
        ++f->ConfigDataCount;
      }
    f->BuildLookupTable();
  }
  atlas->TexPixelsUseColors = false;
  atlas->TexReady = true;
  return true;
}

// Defined by the object the build makes from the baked atlas (cmake/FontAtlas.cmake), in the
// programs that carry it.
extern "C" {
extern const unsigned char boothdesk_font_atlas[] __attribute__((weak));
extern const unsigned char boothdesk_font_atlas_end[] __attribute__((weak));
}

std::span<const unsigned char> built_in_baked_fonts() {
  if (boothdesk_font_atlas == nullptr || boothdesk_font_atlas_end == nullptr) return {};
  return {boothdesk_font_atlas, boothdesk_font_atlas_end};
}

void BakedFonts::Drop::operator()(ImFontAtlas* atlas) const { IM_DELETE(atlas); }

BakedFonts add_fonts(const FontDefinitions& defs) {
  BakedFonts out;
  out.atlas.reset(IM_NEW(ImFontAtlas)());
  add_definitions(out.atlas.get(), defs, out);
  return out;
}

// One core is left to the thread that goes on meanwhile (at start-up: the one opening the window).
void bake_fonts(BakedFonts& fonts) { bake_fonts(fonts, std::max(2, usable_cores() - 1)); }

int bake_fonts(BakedFonts& fonts, int threads) {
  // The toolkit counts every allocation in the current context, unguarded: with a context current
  // the atlas is built on this thread alone.
  if (ImGui::GetCurrentContext() != nullptr) threads = 1;
  return build_atlas(fonts.atlas.get(), fonts.shapes, fonts.fonts, threads);
}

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
  build_atlas(reg.atlas, reg.shapes, reg.fonts, 1);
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
