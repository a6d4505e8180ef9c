#pragma once
// Thai text without a shaper. ImGui places every code point on its own, and the font's marks carry
// zero advance, so a mark already lands over the consonant before it. What a shaper would add is the
// stacking: a tone mark over an upper vowel (or before SARA AM) must rise above it, and upper marks on
// the tall consonants ป ฝ ฟ ฬ must move left of the ascender. The baked fonts carry those variants
// as private-use glyphs (shifted copies of the mark glyphs, same atlas pixels), and `thai_display`
// rewrites a label's marks to them. Only labels are rewritten; edited text stays as typed.
#include <cstdint>
#include <string>
#include <string_view>

struct ImFont;

namespace ui {

// Private-use code points of the variants.
inline constexpr char32_t kThaiLeftBase = 0xF700;        // upper marks, moved left (13 marks)
inline constexpr char32_t kThaiRaisedBase = 0xF710;      // tone marks, raised (5 marks)
inline constexpr char32_t kThaiRaisedLeftBase = 0xF718;  // tone marks, raised and moved left (5 marks)

// True when `text` holds a Thai character (U+0E00..U+0E7F).
bool has_thai(std::string_view text);

// The label as drawn: tone marks that follow an upper vowel or precede SARA AM, and upper marks on a
// tall consonant, replaced by their variants. Text without Thai comes back unchanged.
std::string thai_display(std::string_view text);

// Adds the variant glyphs to a baked font (call after the atlas is built; rebuilds the lookup table).
void add_thai_mark_variants(ImFont* font);

// Holds a label ready for drawing: the original text when it needs no rewriting (no allocation),
// otherwise the rewritten copy.
class DisplayText {
 public:
  explicit DisplayText(std::string_view text) {
    if (has_thai(text)) {
      owned_ = thai_display(text);
      view_ = owned_;
    } else {
      view_ = text;
    }
  }
  const char* begin() const { return view_.data(); }
  const char* end() const { return view_.data() + view_.size(); }
  std::string_view view() const { return view_; }

 private:
  std::string owned_;
  std::string_view view_;
};

}  // namespace ui
