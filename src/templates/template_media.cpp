/*
 * Draws text and QR codes into RGBA images or PNG bytes, and finds bundled fonts and stickers and
 * an account's effects folder. For text, a family name picks a font that is parsed once and kept;
 * HarfBuzz shapes each line in font units, and FreeType draws the resulting glyph ids at pixel
 * size. Characters the family lacks are split into runs for a shared fallback font. Parsed fonts
 * are shared between threads, while each FreeType face is leased to one render at a time and then
 * returned to a pool. QR values are checked against capacity first, then encoded and scaled to the
 * requested size.
 */
#include "templates/template_media.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>
#include <qrencode.h>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "base/assets.h"
#include "base/ids.h"
#include "core/core.h"
#include "image/codec.h"
#include "templates/template_model.h"

namespace template_media {

// ================================================================ fonts

namespace {

struct FamilyFile {
  std::string_view family;
  std::string_view asset;
};
constexpr std::array<FamilyFile, 10> kFamilies{{
    {"Mitr", "fonts/Mitr_700Bold.ttf"},
    {"Kanit", "fonts/Kanit_700Bold.ttf"},
    {"Prompt", "fonts/Prompt_700Bold.ttf"},
    {"Anuphan", "fonts/Anuphan_400Regular.ttf"},
    {"Bai Jamjuree", "fonts/BaiJamjuree_700Bold.ttf"},
    {"Chakra Petch", "fonts/ChakraPetch_700Bold.ttf"},
    {"Noto Sans Thai", "fonts/NotoSansThai_400Regular.ttf"},
    {"Noto Serif Thai", "fonts/NotoSerifThai-Regular.ttf"},
    {"IBM Plex Sans Thai", "fonts/IBMPlexSansThai_700Bold.ttf"},
    {"Sarabun", "fonts/Sarabun_700Bold.ttf"},
}};
// The position of Sarabun in the table above; it has to follow when entries are moved.
constexpr size_t kDefaultFamily = 9;

// The match is exact, case included. An unknown family is not an error but is drawn with the
// default one.
size_t family_index(std::string_view family) {
  for (size_t i = 0; i < kFamilies.size(); ++i)
    if (kFamilies[i].family == family) return i;
  return kDefaultFamily;
}

// A view of the bundled asset, not a copy, and empty when the asset is missing. Font keeps such a
// view for its whole life.
std::span<const uint8_t> family_bytes(size_t index) {
  auto found = assets::find(kFamilies[index].asset);
  if (!found) return {};
  return {reinterpret_cast<const uint8_t*>(found->data()), found->size()};
}

// A FreeType library with one face: used by one thread at a time.
struct Raster {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // The face goes first: FT_Done_FreeType also frees the library's faces, so the other order would
  // release it twice. The null checks cover a Raster whose setup stopped halfway.
  ~Raster() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

std::string ft_error_text(FT_Error e) {
  // FreeType returns null here when it is built without its error strings.
  const char* s = FT_Error_String(e);
  return s ? std::string(s) : fmt::format("FreeType error {}", int(e));
}

// The parsed font of one family: the shaping font is immutable and shared by all threads; the
// rasteriser faces are pooled.
class Font {
 public:
  // Each early return leaves ok_ false, so callers must test ok() before they shape or measure.
  // The bytes are used in place and have to outlive the Font.
  explicit Font(std::span<const uint8_t> bytes) : bytes_(bytes) {
    if (bytes.empty()) return;
    blob_ = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY,
                           nullptr, nullptr);
    face_ = hb_face_create(blob_, 0);
    // HarfBuzz does not return null for data it cannot parse; it gives an empty face, which shows
    // up as zero glyphs.
    if (hb_face_get_glyph_count(face_) == 0) return;
    upem_ = hb_face_get_upem(face_);
    font_ = hb_font_create(face_);  // scale = units per em, OpenType functions
    hb_position_t asc = 0;
    // The font still has its default scale, so the ascender comes back in font units and is scaled
    // to the text size by the caller.
    has_ascender_ = hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &asc);
    ascender_ = asc;
    // Done last, as an immutable font takes no more settings; from here threads can shape with it
    // without a lock.
    hb_font_make_immutable(font_);
    ok_ = upem_ > 0;
  }
  ~Font() {
    if (font_) hb_font_destroy(font_);
    if (face_) hb_face_destroy(face_);
    if (blob_) hb_blob_destroy(blob_);
  }
  // A copy would destroy the same HarfBuzz handles twice.
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool ok() const { return ok_; }
  hb_font_t* hb() const { return font_; }
  unsigned upem() const { return upem_; }
  bool has_ascender() const { return has_ascender_; }
  int32_t ascender() const { return ascender_; }

  // Hands out an idle raster or opens a new one. A pooled face still has the size from its last
  // use, so the caller must set the size every time.
  std::expected<std::unique_ptr<Raster>, std::string> acquire() {
    {
      std::lock_guard lock(mutex_);
      if (!pool_.empty()) {
        auto r = std::move(pool_.back());
        pool_.pop_back();
        return r;
      }
    }
    // Opened outside the lock, so other threads can use the pool meanwhile. If either call fails,
    // the unique_ptr frees what was already created.
    auto r = std::make_unique<Raster>();
    if (FT_Error e = FT_Init_FreeType(&r->lib)) return std::unexpected(ft_error_text(e));
    if (FT_Error e = FT_New_Memory_Face(r->lib, bytes_.data(), FT_Long(bytes_.size()), 0, &r->face))
      return std::unexpected(ft_error_text(e));
    return r;
  }
  void release(std::unique_ptr<Raster> r) {
    std::lock_guard lock(mutex_);
    // Up to eight idle rasters are kept per font; beyond that the returned one is freed, which
    // bounds memory after a burst of parallel renders.
    if (pool_.size() < 8) pool_.push_back(std::move(r));
  }

 private:
  std::span<const uint8_t> bytes_;
  hb_blob_t* blob_ = nullptr;
  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
  unsigned upem_ = 0;
  bool has_ascender_ = false;
  int32_t ascender_ = 0;
  bool ok_ = false;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Raster>> pool_;
};

Font& font_for(size_t index) {
  // Built on first use, kept for the process's life.
  static std::array<std::once_flag, kFamilies.size()> once;
  static std::array<Font*, kFamilies.size()> fonts{};
  std::call_once(once[index], [index] { fonts[index] = new Font(family_bytes(index)); });
  return *fonts[index];
}

// Returns the raster to its font's pool when it goes out of scope, so each early error return in
// the renderer gives it back too.
struct RasterLease {
  Font& font;
  std::unique_ptr<Raster> raster;
  ~RasterLease() {
    if (raster) font.release(std::move(raster));
  }
};

// The face for characters the chosen family lacks (Chinese, Japanese, Korean and more): drawn and
// measured with the same metrics, so a measured reading fits when drawn.
constexpr std::string_view kFallbackAsset = "fonts/DroidSansFallbackFull.ttf";
Font& fallback_font() {
  static Font* font = [] {
    auto found = assets::find(kFallbackAsset);
    std::span<const uint8_t> bytes;
    if (found) bytes = {reinterpret_cast<const uint8_t*>(found->data()), found->size()};
    return new Font(bytes);
  }();
  return *font;
}

// One stretch of a line drawn with one face: [begin, end) in bytes.
struct Run {
  size_t begin = 0, end = 0;
  bool fallback = false;
};

// Decodes one UTF-8 character at `i` (a bad byte counts as one character of its own).
char32_t next_char(std::string_view t, size_t& i) {
  const auto b = static_cast<unsigned char>(t[i]);
  const size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  // A character cut off by the end of the text is taken as a single byte. The index moves on by at
  // least one in each case, so loops over it end.
  if (len == 1 || i + len > t.size()) {
    ++i;
    return b;
  }
  // Keeps the payload bits of the lead byte, then adds six per following byte. E0 B8 81: the mask
  // 0x0F leaves 0, then 0x38, then 0xE01, which is U+0E01.
  char32_t c = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
  i += len;
  return c;
}

// The text split where it moves between the family's face and the fallback face. A character
// goes to the fallback only when the family lacks it and the fallback has it; white space and
// characters neither face has stay with the run they are in.
std::vector<Run> split_runs(std::string_view text, Font& primary) {
  std::vector<Run> runs;
  Font& fb = fallback_font();
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = next_char(text, i);
    hb_codepoint_t g = 0;
    bool use_fallback = false;
    if (c > 0x20 && !hb_font_get_nominal_glyph(primary.hb(), c, &g) && fb.ok())
      use_fallback = hb_font_get_nominal_glyph(fb.hb(), c, &g);
    // Here g is 0 only when no face has the character. If the family has just "A" and the fallback
    // has the two Chinese characters, " 日本 A" gives [0,1) family, [1,8) fallback with the second
    // space, and [8,9) family.
    const bool neutral = c <= 0x20 || (!use_fallback && g == 0);
    // A neutral character (a space, or one no font has) joins the run before it.
    if (!runs.empty() && (neutral || runs.back().fallback == use_fallback))
      runs.back().end = i;
    else
      runs.push_back({start, i, use_fallback});
  }
  return runs;
}

// A quick test that keeps ordinary lines as one run. It does not ask whether the fallback has the
// character, so a true answer can still end in a single family run.
bool needs_fallback(std::string_view text, Font& primary) {
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_char(text, i);
    hb_codepoint_t g = 0;
    if (c > 0x20 && !hb_font_get_nominal_glyph(primary.hb(), c, &g)) return true;
  }
  return false;
}

// Shaped glyphs of one run.
struct Shaped {
  // Owns its HarfBuzz buffer, so it cannot be copied.
  Shaped() = default;
  Shaped(const Shaped&) = delete;
  Shaped& operator=(const Shaped&) = delete;
  hb_buffer_t* buf = hb_buffer_create();
  ~Shaped() { hb_buffer_destroy(buf); }
  unsigned count = 0;
  hb_glyph_info_t* info = nullptr;
  hb_glyph_position_t* pos = nullptr;
  // `info` and `pos` point into the buffer and hold only until the next call. Cluster values are
  // byte offsets within `text`, so glyphs that share one belong to the same piece of text.
  void shape(hb_font_t* font, std::string_view text) {
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf8(buf, text.data(), int(text.size()), 0, int(text.size()));
    // Clearing the buffer also drops script and direction, so they are worked out afresh from each
    // run's own characters.
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    info = hb_buffer_get_glyph_infos(buf, &count);
    pos = hb_buffer_get_glyph_positions(buf, nullptr);
  }
};

// round() halves away from zero, saturating to 32-bit.
int32_t round_sat(float v) {
  if (std::isnan(v)) return 0;
  const float r = std::round(v);
  // 2147483647 is not a float; the constant becomes 2147483648, which no longer fits. Hence >=
  // rather than >, as converting that value would be undefined.
  if (r >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

constexpr const char* kBounds = "Invalid code text bounds";

}  // namespace

std::span<const uint8_t> font_for_family(std::string_view family) { return family_bytes(family_index(family)); }

// ================================================================ text

std::expected<image::RgbaImage, std::string> render_code_text_image(const TextParams& p) {
  // Both sides may reach 5000, but not together: 5000 x 5000 is 25 million pixels, over the limit
  // of 20 million. The finite checks keep NaN and infinity out of the layout sums below.
  if (p.width < 1 || p.width > 5000 || p.height < 1 || p.height > 5000 || uint64_t(p.width) * p.height > 20'000'000 ||
      !std::isfinite(p.size) || p.size < 1 || p.size > 1000 || templates::utf8_length(p.text) > 2000 ||
      !std::isfinite(p.letter_spacing) || !std::isfinite(p.line_spacing))
    return std::unexpected(std::string(kBounds));
  auto rgb = templates::parse_colour(p.colour);
  if (!rgb) return std::unexpected(std::string("Invalid text color"));
  Font& font = font_for(family_index(p.family));
  if (!font.ok()) return std::unexpected(std::string("Invalid text font"));
  auto acquired = font.acquire();
  if (!acquired) return std::unexpected(acquired.error());
  RasterLease lease{font, std::move(*acquired)};
  FT_Face face = lease.raster->face;

  const float upem = float(font.upem());
  // Turns font units into pixels: size 86 with 1000 units per em gives 0.086.
  const float scale = p.size / upem;
  const float ascent = font.has_ascender() ? float(font.ascender()) * p.size / upem : 0.8f * p.size;
  // Negative spacing may pull lines together, but not below a quarter of the size: at size 86 a
  // spacing of -80 gives 21.5 instead of 6.
  const float line_h = std::max(p.size + p.line_spacing, 0.25f * p.size);

  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t nl = p.text.find('\n', start);
    lines.push_back(p.text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    // Stops after 50 lines and drops the rest. Empty text still gives one empty line, and a
    // newline at the end adds one.
    if (nl == std::string_view::npos || lines.size() == 50) break;
    start = nl + 1;
  }

  image::RgbaImage img(p.width, p.height);
  const uint8_t r = uint8_t(*rgb >> 16), g = uint8_t(*rgb >> 8), b = uint8_t(*rgb);
  // Centres the block of lines: one line of 86 in a height of 180 starts at 47. It goes negative
  // when the lines are taller than the image, and the drawing code clips them.
  const float top = (float(p.height) - float(lines.size()) * line_h) * 0.5f;
  // FreeType takes sizes in 1/64 point, so 86 becomes 5504, and at 72 dpi a point is a pixel.
  if (FT_Error e = FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(p.size * 64.0f)), 72, 72))
    return std::unexpected(ft_error_text(e));

  // The fallback face, leased on the first line that needs it.
  std::optional<RasterLease> fallback_lease;
  auto fallback_face = [&]() -> std::expected<FT_Face, std::string> {
    if (!fallback_lease) {
      Font& fb = fallback_font();
      if (!fb.ok()) return std::unexpected(std::string("Invalid text font"));
      auto r = fb.acquire();
      if (!r) return std::unexpected(r.error());
      fallback_lease.emplace(fb, std::move(*r));
      // Set once per render, because the lease is kept for the lines that follow.
      if (FT_Error e =
              FT_Set_Char_Size(fallback_lease->raster->face, 0, FT_F26Dot6(std::lround(p.size * 64.0f)), 72, 72))
        return std::unexpected(ft_error_text(e));
    }
    return fallback_lease->raster->face;
  };

  // Draws one shaped run from `pen` on, moving the pen past it.
  auto draw_run = [&](FT_Face run_face, const Shaped& run, float run_scale, float baseline,
                      float& pen) -> std::expected<void, std::string> {
    const unsigned n = run.count;
    for (unsigned k = 0; k < n; ++k) {
      // After shaping, HarfBuzz's `codepoint` field holds a glyph id, not a character.
      const uint32_t gid = run.info[k].codepoint;
      if (gid > 65535) return std::unexpected(std::string("Invalid glyph ID"));
      // Unhinted outlines keep the shapes in step with HarfBuzz's advances, which are scaled
      // without hinting.
      if (FT_Error e = FT_Load_Glyph(run_face, gid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER))
        return std::unexpected(ft_error_text(e));
      const FT_Bitmap& bm = run_face->glyph->bitmap;
      const int bw = int(bm.width), bh = int(bm.rows);
      // A space has an empty bitmap: nothing is drawn, but the pen still moves below.
      if (bw > 0 && bh > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        const int xmin = run_face->glyph->bitmap_left;
        const int ymin = run_face->glyph->bitmap_top - bh;  // bottom edge, upwards from the baseline
        const int col = round_sat(float(run.pos[k].x_offset) * run_scale + pen + float(xmin));
        // Image rows grow downwards while font heights grow upwards. With the baseline at 100, a
        // bitmap top of 60 and 70 rows, ymin is -10 and the first row is 100 + 10 - 70 = 40.
        const int row = round_sat(baseline - float(run.pos[k].y_offset) * run_scale - float(ymin) - float(bh));
        for (int yy = 0; yy < bh; ++yy) {
          // Widened because `row` may have been saturated to the 32-bit limit, where adding to it
          // would overflow.
          const int64_t py = int64_t(row) + yy;
          if (py < 0 || py >= int64_t(p.height)) continue;
          const uint8_t* src = bm.buffer + int64_t(yy) * bm.pitch;
          uint8_t* dst = img.row(uint32_t(py));
          for (int xx = 0; xx < bw; ++xx) {
            const uint8_t cov = src[xx];
            const int64_t px = int64_t(col) + xx;
            if (px < 0 || px >= int64_t(p.width)) continue;
            uint8_t* d = dst + px * 4;
            d[0] = r;
            d[1] = g;
            d[2] = b;
            // Coverage goes into alpha, and the larger value wins, so the blank corner of a
            // glyph's box does not erase a neighbour or a mark that overlaps it.
            d[3] = std::max(cov, d[3]);
          }
        }
      }
      pen += float(run.pos[k].x_advance) * run_scale;
      // Spacing goes in only where the cluster changes, so a vowel or tone mark stays on its base
      // letter. The last glyph adds none; the step between runs is added by the loop that draws
      // them.
      if (k + 1 < n && run.info[k + 1].cluster != run.info[k].cluster) pen += p.letter_spacing;
    }
    return {};
  };

  for (size_t li = 0; li < lines.size(); ++li) {
    const float baseline = top + float(li) * line_h + ascent;
    const std::string_view line = lines[li];
    // One run with the family's face, or runs that move between it and the fallback face.
    std::vector<Run> runs =
        needs_fallback(line, font) ? split_runs(line, font) : std::vector<Run>{{0, line.size(), false}};
    // All runs are shaped before any is drawn, since centring and right alignment need the width
    // of the whole line.
    std::vector<Shaped> shaped(runs.size());
    float line_w = 0;
    for (size_t ri = 0; ri < runs.size(); ++ri) {
      Font& f = runs[ri].fallback ? fallback_font() : font;
      shaped[ri].shape(f.hb(), line.substr(runs[ri].begin, runs[ri].end - runs[ri].begin));
      double adv = 0;
      // Counts the gap before each run but the first, matching the pen step in the drawing loop.
      // Runs of 3 and 2 clusters give 2 + 2 = 4 gaps for 5 clusters.
      size_t breaks = ri > 0 ? 1 : 0;
      for (unsigned k = 0; k < shaped[ri].count; ++k) {
        adv += shaped[ri].pos[k].x_advance;
        if (k + 1 < shaped[ri].count && shaped[ri].info[k + 1].cluster != shaped[ri].info[k].cluster) ++breaks;
      }
      line_w += float(adv) * (p.size / float(f.upem())) + p.letter_spacing * float(breaks);
    }
    float pen;
    // "justify" is drawn like "left", both with a margin of 4 pixels, and an unknown value is
    // centred. A centred line wider than the image starts at a negative x and is clipped on both
    // sides.
    if (p.align == "left" || p.align == "justify")
      pen = 4.0f;
    else if (p.align == "right")
      pen = (float(p.width) - 4.0f) - line_w;
    else
      pen = (float(p.width) - line_w) * 0.5f;

    for (size_t ri = 0; ri < runs.size(); ++ri) {
      if (ri > 0) pen += p.letter_spacing;
      FT_Face run_face = face;
      float run_scale = scale;
      if (runs[ri].fallback) {
        auto fb = fallback_face();
        if (!fb) return std::unexpected(fb.error());
        run_face = *fb;
        // The fallback font can have a different number of units per em, so it needs its own scale
        // to come out at the same size.
        run_scale = p.size / float(fallback_font().upem());
      }
      if (auto drawn = draw_run(run_face, shaped[ri], run_scale, baseline, pen); !drawn)
        return std::unexpected(drawn.error());
    }
  }
  return img;
}

std::expected<std::vector<uint8_t>, std::string> render_code_text(const TextParams& params) {
  auto img = render_code_text_image(params);
  if (!img) return std::unexpected(img.error());
  return template_media::encode_png(*img);
}

// Measures the text as a single line: a newline does not start a new one. The family must load
// even for empty text, which then measures 0.
std::expected<float, std::string> measure_text(std::string_view text, std::string_view family, float size,
                                               float letter_spacing) {
  const size_t chars = templates::utf8_length(text);
  if (!std::isfinite(size) || size < 1 || size > 1000 || !std::isfinite(letter_spacing) || chars > 2000)
    return std::unexpected(std::string("Invalid text measure"));
  Font& font = font_for(family_index(family));
  if (!font.ok()) return std::unexpected(std::string("Invalid text font"));
  // Must come before the sums below, where chars - 1 would wrap round for zero characters.
  if (chars == 0) return 0.0f;
  Shaped shaped;
  if (!needs_fallback(text, font)) {
    shaped.shape(font.hb(), text);
    double adv = 0;
    for (unsigned k = 0; k < shaped.count; ++k) adv += shaped.pos[k].x_advance;
    // Spacing counts one gap fewer than there are characters: 5 characters at a spacing of 2 add
    // 8.
    return float(adv) * size / float(font.upem()) + letter_spacing * float(chars - 1);
  }
  double width = 0;
  for (const Run& run : split_runs(text, font)) {
    Font& f = run.fallback ? fallback_font() : font;
    // One buffer serves all the runs, so each run's advances are summed before the next one is
    // shaped.
    shaped.shape(f.hb(), text.substr(run.begin, run.end - run.begin));
    double adv = 0;
    for (unsigned k = 0; k < shaped.count; ++k) adv += shaped.pos[k].x_advance;
    width += adv * double(size) / double(f.upem());
  }
  return float(width) + letter_spacing * float(chars - 1);
}

// Gives positions in font units and uses the chosen family alone, without the fallback, so a
// character the family lacks comes back as glyph 0.
std::expected<std::vector<ShapedGlyph>, std::string> shape_line(std::string_view text, std::string_view family) {
  Font& font = font_for(family_index(family));
  if (!font.ok()) return std::unexpected(std::string("Invalid text font"));
  Shaped shaped;
  shaped.shape(font.hb(), text);
  std::vector<ShapedGlyph> out(shaped.count);
  for (unsigned k = 0; k < shaped.count; ++k)
    out[k] = {shaped.info[k].codepoint, shaped.info[k].cluster, shaped.pos[k].x_advance, shaped.pos[k].x_offset,
              shaped.pos[k].y_offset};
  return out;
}

// Counts neighbours whose cluster differs: clusters 0, 0, 3, 6 give 2. No glyphs or a single one
// give 0.
size_t count_cluster_breaks(std::span<const ShapedGlyph> glyphs) {
  size_t n = 0;
  for (size_t k = 1; k < glyphs.size(); ++k) n += glyphs[k].cluster != glyphs[k - 1].cluster;
  return n;
}

std::expected<std::vector<uint8_t>, std::string> encode_png(const image::RgbaImage& img) {
  return image::encode_png(img);
}

// ================================================================ QR

QrMode qr_segment_mode(std::string_view v) {
  // The empty check is needed because all_of is true for an empty range. An empty value therefore
  // falls through to Alphanumeric.
  const bool numeric = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (numeric) return QrMode::Numeric;
  // The QR alphanumeric set has capitals only, so a single lower-case letter moves the whole value
  // to Byte mode.
  constexpr std::string_view kAlnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
  const bool alnum = std::all_of(v.begin(), v.end(), [&](char c) { return kAlnum.find(c) != std::string_view::npos; });
  return alnum ? QrMode::Alphanumeric : QrMode::Byte;
}

std::expected<QrMatrix, std::string> encode_qr(std::string_view value) {
  const QrMode mode = qr_segment_mode(value);
  // Capacity at version 40, level H: 1,276 data codewords.
  constexpr uint64_t kCapacityBits = 1276 * 8;
  const uint64_t n = value.size();
  unsigned cc_bits = 0;
  uint64_t data_bits = 0;
  switch (mode) {
    case QrMode::Numeric:
      // The count field has its width from versions 27 to 40: 14, 13 or 16 bits by mode. That fits
      // the check, which asks whether the value goes into the largest code.
      cc_bits = 14;
      // Three digits take 10 bits, and a rest of one or two takes 4 or 7: 8 digits need 20 + 7 =
      // 27.
      data_bits = n / 3 * 10 + (n % 3 == 1 ? 4 : n % 3 == 2 ? 7 : 0);
      break;
    case QrMode::Alphanumeric:
      cc_bits = 13;
      // Two characters take 11 bits and a single one 6: 5 characters need 22 + 6 = 28.
      data_bits = n / 2 * 11 + (n % 2) * 6;
      break;
    case QrMode::Byte:
      cc_bits = 16;
      data_bits = n * 8;
      break;
  }
  if (n >= (uint64_t(1) << cc_bits)) return std::unexpected(std::string("SegmentTooLong"));
  // The extra 4 bits are the mode indicator. In Byte mode 1273 bytes make 10204 bits and fit in
  // 10208; one more byte does not.
  const uint64_t total = 4 + cc_bits + data_bits;
  if (total > kCapacityBits) return std::unexpected(fmt::format("DataOverCapacity({}, {})", total, kCapacityBits));

  // Version 0 lets the library choose the smallest version that holds the data at level H.
  QRinput* input = QRinput_new2(0, QR_ECLEVEL_H);
  if (!input) return std::unexpected(std::string("QR encoder unavailable"));
  const QRencodeMode qm = mode == QrMode::Numeric ? QR_MODE_NUM : mode == QrMode::Alphanumeric ? QR_MODE_AN : QR_MODE_8;
  QRcode* code = nullptr;
  if (QRinput_append(input, qm, int(n), reinterpret_cast<const unsigned char*>(value.data())) == 0)
    code = QRcode_encodeInput(input);
  // Freed whether or not encoding worked; a null `code` then stands for a failure in either step.
  QRinput_free(input);
  if (!code) return std::unexpected(std::string("QR encoding failed"));
  QrMatrix m;
  m.version = code->version;
  m.modules = code->width;
  m.dark.resize(size_t(m.modules) * m.modules);
  // libqrencode keeps the colour in the lowest bit of each module and uses the others for its own
  // marks.
  for (size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = code->data[i] & 1;
  QRcode_free(code);
  return m;
}

std::expected<image::RgbaImage, std::string> render_qr_rgba(std::string_view value, uint32_t size) {
  if (value.empty() || size < 64 || size > 4096) return std::unexpected(std::string("Invalid QR value or size"));
  auto qr = encode_qr(value);
  if (!qr) return std::unexpected(qr.error());
  const uint64_t m = uint64_t(qr->modules);
  image::RgbaImage img(size, size, 255, 255, 255, 255);
  std::vector<int64_t> mod(size);  // module column of each pixel column, −1 in the quiet zone
  for (uint32_t i = 0; i < size; ++i) {
    // The image spans the code plus two light modules on each side. With 21 modules at 640 pixels,
    // pixel 51 gives 1 and is quiet, and pixel 52 gives 2 and is module 0. Whole-number mapping
    // keeps the edges sharp, with modules 25 or 26 pixels wide.
    const uint64_t mx = uint64_t(i) * (m + 4) / size;
    mod[i] = (mx >= 2 && mx <= m + 1) ? int64_t(mx - 2) : -1;
  }
  for (uint32_t j = 0; j < size; ++j) {
    // The code is square, so the column map serves for rows as well. Quiet rows keep the white
    // fill.
    if (mod[j] < 0) continue;
    const uint8_t* mrow = &qr->dark[size_t(mod[j]) * m];
    uint8_t* dst = img.row(j);
    for (uint32_t i = 0; i < size; ++i) {
      if (mod[i] >= 0 && mrow[mod[i]]) {
        uint8_t* d = dst + size_t(i) * 4;
        // Alpha is left at 255, so dark modules are opaque black.
        d[0] = d[1] = d[2] = 0;
      }
    }
  }
  return img;
}

std::expected<std::vector<uint8_t>, std::string> render_qr_image(std::string_view value, uint32_t size) {
  auto img = render_qr_rgba(value, size);
  if (!img) return std::unexpected(img.error());
  return template_media::encode_png(*img);
}

// ================================================================ stickers

namespace {
struct StickerEntry {
  std::string_view emoji, name, asset;
};
constexpr std::array<StickerEntry, 6> kStickers{{
    {"\u2764\uFE0F", "Heart", "stickers/heart.png"},
    {"\U0001F389", "Party Popper", "stickers/party-popper.png"},
    {"\U0001F60E", "Sunglasses", "stickers/sunglasses.png"},
    {"\u2728", "Sparkles", "stickers/sparkles.png"},
    {"\U0001F451", "Crown", "stickers/crown.png"},
    {"\U0001F973", "Party Face", "stickers/party-face.png"},
}};
// Repeats the emoji of the table above as a plain array, so that a span can be returned without
// building a list. A new sticker has to be added here too.
constexpr std::array<std::string_view, 6> kStickerEmoji{kStickers[0].emoji, kStickers[1].emoji, kStickers[2].emoji,
                                                        kStickers[3].emoji, kStickers[4].emoji, kStickers[5].emoji};
}  // namespace

// The whole sequence must match: the heart includes its variation selector, so U+2764 alone is not
// found. An unknown emoji and a missing asset both give nothing, and the returned bytes are a view
// of the bundled asset.
std::optional<Sticker> builtin_sticker(std::string_view emoji) {
  for (const auto& s : kStickers) {
    if (s.emoji != emoji) continue;
    auto bytes = assets::find(s.asset);
    if (!bytes) return std::nullopt;
    return Sticker{s.name, {reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}};
  }
  return std::nullopt;
}

std::span<const std::string_view> builtin_sticker_emoji() { return kStickerEmoji; }

}  // namespace template_media

// ================================================================ effects folder

namespace template_media {

// The account ID becomes a folder name, so it is checked before the path is built. Nothing here
// creates the effects folder, which may not exist yet.
core::Result<std::filesystem::path> effects_folder(std::string_view account_id) {
  if (!ids::is_safe_id(account_id, 100)) return core::fail_other("Invalid account ID");
  auto data = core::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / "effects" / std::string(account_id);
}

}  // namespace template_media
