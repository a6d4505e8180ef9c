/*
 * Replaces Thai marks above a consonant with shifted variants, so that they clear tall consonants
 * and stack over vowels without a shaping engine. thai_display chooses a variant code point for
 * each mark, and add_thai_mark_variants puts the matching glyphs into a font. The two agree
 * through positions in kUpperMarks and kToneMarks added to the kThai bases, so text from the first
 * needs a font prepared by the second.
 */
#include "ui/thai.h"

#include <algorithm>
#include <array>
#include <vector>

#include "imgui.h"

namespace ui {

namespace {

// The order matters: a mark's index is its offset from kThaiLeftBase, both in the text and in the
// font.
constexpr std::array<char32_t, 13> kUpperMarks = {0x0E31, 0x0E34, 0x0E35, 0x0E36, 0x0E37, 0x0E47, 0x0E48,
                                                  0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E4D, 0x0E4E};
constexpr std::array<char32_t, 5> kToneMarks = {0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C};

bool is_upper_vowel(char32_t c) { return c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E37) || c == 0x0E47; }
bool is_tall(char32_t c) { return c == 0x0E1B || c == 0x0E1D || c == 0x0E1F || c == 0x0E2C; }
bool is_below_mark(char32_t c) { return c >= 0x0E38 && c <= 0x0E3A; }

int index_of(const auto& list, char32_t c) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == c) return static_cast<int>(i);
  return -1;
}

// Decodes UTF-8 leniently (a bad byte becomes U+FFFD), keeping each code point's byte span.
struct Cp {
  char32_t c;
  std::size_t pos, len;
};

std::vector<Cp> decode(std::string_view s) {
  std::vector<Cp> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, and 0 marks a byte that cannot lead. E0 B8 81 has length 3
    // and gathers 0, then 0x38, then 0x0E01.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      out.push_back({0xFFFD, i, 1});
      ++i;
      continue;
    }
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (std::size_t k = 1; k < n; ++k) {
      auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      // Only one byte is consumed, so decoding picks up again at the next byte and a valid
      // character right after the bad one survives.
      out.push_back({0xFFFD, i, 1});
      ++i;
      continue;
    }
    out.push_back({c, i, n});
    i += n;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool has_thai(std::string_view text) {
  // U+0E00..U+0E7F is E0 B8 80 .. E0 B9 BF in UTF-8.
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) == 0xE0) {
      auto n = static_cast<unsigned char>(text[i + 1]);
      if (n == 0xB8 || n == 0xB9) return true;
    }
  return false;
}

std::string thai_display(std::string_view text) {
  auto cps = decode(text);
  std::string out;
  out.reserve(text.size());
  // The state of the current cluster: its base character, and whether a vowel or U+0E4D already
  // sits above it. A mark at the very start sees base 0, which is not tall.
  char32_t base = 0;
  bool upper_seen = false;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i].c;
    int upper = index_of(kUpperMarks, c);
    if (upper < 0 && !is_below_mark(c)) {
      // A base character (or anything that is not a mark) starts a new cluster.
      append_utf8(out, c);
      base = c;
      upper_seen = false;
      continue;
    }
    if (upper < 0) {  // below marks keep their glyph
      // base and upper_seen stay as they are, so a tone mark after a below mark is still placed
      // against the same consonant.
      append_utf8(out, c);
      continue;
    }
    bool tall = is_tall(base);
    int tone = index_of(kToneMarks, c);
    // U+0E33 carries a ring above the consonant, so a tone mark before it has to rise although no
    // upper vowel has been seen yet.
    bool before_am = i + 1 < cps.size() && cps[i + 1].c == 0x0E33;
    char32_t shown = c;
    // Raising is tested first because its variants cover the tall case too. After U+0E1B, U+0E35
    // becomes kThaiLeftBase + 2 and a following U+0E48 becomes kThaiRaisedLeftBase + 0; without
    // the vowel, U+0E48 would be kThaiLeftBase + 6.
    if (tone >= 0 && (upper_seen || before_am))
      shown = (tall ? kThaiRaisedLeftBase : kThaiRaisedBase) + static_cast<char32_t>(tone);
    else if (tall)
      shown = kThaiLeftBase + static_cast<char32_t>(upper);
    if (is_upper_vowel(c) || c == 0x0E4D) upper_seen = true;
    append_utf8(out, shown);
  }
  return out;
}

// The font's own glyphs must be loaded already, since the variants are copies of them. A font
// without U+0E1B is left unchanged.
void add_thai_mark_variants(ImFont* font) {
  if (!font) return;
  const ImFontGlyph* tall = font->FindGlyphNoFallback(0x0E1B);  // ป
  if (!tall) return;
  // How far a tone mark rises: from its own bottom to just above the tallest upper vowel.
  float vowel_top = 0;
  bool have_vowel = false;
  for (char32_t v : {0x0E31, 0x0E34, 0x0E35, 0x0E36, 0x0E37}) {
    if (const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(v))) {
      // Y grows downwards, so the smallest Y0 is the highest top.
      vowel_top = have_vowel ? std::min(vowel_top, g->Y0) : g->Y0;
      have_vowel = true;
    }
  }
  const float gap = std::max(1.0f, font->FontSize * 0.04f);
  // The ascender of the tall consonants is about a fifth of their width.
  const float left = -std::max(1.0f, (tall->X1 - tall->X0) * 0.22f);

  // Copy the glyph data first: AddGlyph may reallocate the glyph table.
  struct Add {
    char32_t cp;
    ImFontGlyph g;
    float dx, dy;
  };
  std::vector<Add> adds;
  for (std::size_t i = 0; i < kUpperMarks.size(); ++i)
    if (const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(kUpperMarks[i])))
      adds.push_back({kThaiLeftBase + static_cast<char32_t>(i), *g, left, 0});
  for (std::size_t i = 0; i < kToneMarks.size(); ++i) {
    const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(kToneMarks[i]));
    if (!g) continue;
    // With a vowel top at 4, a gap of 1 and a mark bottom at 6, the rise is -3. The cap at 0 keeps
    // a mark that is already high enough from moving down.
    float rise = have_vowel ? std::min(0.0f, (vowel_top - gap) - g->Y1) : -font->FontSize * 0.12f;
    adds.push_back({kThaiRaisedBase + static_cast<char32_t>(i), *g, 0, rise});
    adds.push_back({kThaiRaisedLeftBase + static_cast<char32_t>(i), *g, left, rise});
  }
  // Only the rectangle moves; the texture coordinates and the advance stay those of the source
  // glyph, so no new atlas space is needed.
  for (const auto& a : adds)
    font->AddGlyph(nullptr, static_cast<ImWchar>(a.cp), a.g.X0 + a.dx, a.g.Y0 + a.dy, a.g.X1 + a.dx, a.g.Y1 + a.dy,
                   a.g.U0, a.g.V0, a.g.U1, a.g.V1, a.g.AdvanceX);
  // Rebuilt so that lookups by code point find the added glyphs.
  font->BuildLookupTable();
}

}  // namespace ui
