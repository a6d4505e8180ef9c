/*
 * Works out how much text the reading layers of a card can take, and cuts or wraps a reading to
 * match. Text is decoded to code points first, so that limits, cuts and line breaks do not fall
 * inside a UTF-8 sequence. The budget estimates from a sample's average width, while fitting wraps
 * the real text and measures its lines. Fitting tries prefixes through the same wrapping routine,
 * so a prefix it accepts also wraps in each reading layer.
 */
#include "horoscope/reading_fit.h"

#include <algorithm>
#include <cmath>

#include "templates/template_media.h"

namespace horoscope_card {

namespace {

using horoscope::fail;

constexpr std::uint32_t kMaxBudgetCharacters = 500;
constexpr std::uint32_t kMaxBudgetLines = 20;
// Taken off the layer's width by both the budget and the wrapping; a smaller value in the budget
// alone would make it promise lines that the wrapping refuses.
constexpr float kInnerMargin = 8;

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_sentence_end(char32_t c) {
  return c == U'!' || c == U'.' || c == U'?' || c == 0x3002 || c == 0xFF01 || c == 0xFF1F;
}

std::u32string_view trim(std::u32string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

horoscope::Result<float> measure(std::u32string_view text, const CardLayer& l) {
  return template_media::measure_text(to_utf8(text), l.fontFamily, l.fontSize, l.letterSpacing);
}

}  // namespace

std::u32string to_utf32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, and `0x7F >> len` masks its marker bits away. E0 B8 81 has
    // length 3: E0 leaves 0, B8 adds 0x38, 81 adds 1, giving U+0E01. A bad lead, a sequence cut
    // off by the end or a bad continuation byte yields one U+FFFD and moves on by one byte only,
    // so a good character right after it is still read.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    bool ok = true;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      ok = ok && (cb & 0xC0) == 0x80;
      c = (c << 6) | (cb & 0x3F);
    }
    out.push_back(ok ? c : char32_t(0xFFFD));
    i += ok ? len : 1;
  }
  return out;
}

std::string to_utf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u32string_view language_sample(std::string_view language) {
  if (language == "th") return U"คำทำนายที่ดีจะมาถึงคุณในวันนี้";
  if (language == "zh") return U"新的机会正在向你走来";
  if (language == "ja") return U"新しい幸運があなたに訪れます";
  if (language == "ko") return U"새로운 행운이 당신에게 찾아옵니다";
  return U"A hopeful change is coming your way";
}

std::u32string normalise_reading(std::u32string_view text) {
  std::u32string out;
  bool pending_space = false;
  for (char32_t c : text) {
    if (is_space(c)) {
      // A space is written only when a later character follows, so leading and trailing white
      // space vanish: two spaces, a, newline, space, b becomes `a b`.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(U' ');
    pending_space = false;
    out.push_back(c);
  }
  return out;
}

horoscope::Result<ReadingBudget> reading_character_limit(const std::vector<CardLayer>& layers,
                                                         std::string_view language) {
  const auto reading = horoscope::find_text_placeholder_layers(layers);
  if (reading.empty()) return fail("Horoscope reading layer missing");
  const std::u32string_view sample = language_sample(language);
  std::uint32_t characters = kMaxBudgetCharacters, lines = kMaxBudgetLines;
  // Each layer has to show the same reading, so the smallest value over the layers wins. A box 308
  // wide and 100 high with font 20 and line spacing 5 has floor(80 / 25) + 1 = 4 lines; at 10 per
  // character a line takes 30, and 30 * 4 * 0.8 gives 96 characters.
  for (const CardLayer& l : reading) {
    if (l.height < l.fontSize) return fail("Horoscope reading box is shorter than its font");
    const float pitch = std::max(l.fontSize + l.lineSpacing, 1.0f);
    const float layer_lines_f = std::floor((l.height - l.fontSize) / pitch) + 1;
    const auto layer_lines = static_cast<std::uint32_t>(std::clamp(layer_lines_f, 1.0f, float(kMaxBudgetLines)));
    auto width = measure(sample, l);
    if (!width) return fail(width.error());
    const float char_width = std::max(*width / float(sample.size()), 1.0f);
    const float per_line = std::floor((l.width - kInnerMargin) / char_width);
    const float layer_chars_f = std::floor(std::max(per_line, 1.0f) * float(layer_lines) * 0.8f);
    const auto layer_chars = static_cast<std::uint32_t>(std::clamp(layer_chars_f, 1.0f, float(kMaxBudgetCharacters)));
    characters = std::min({characters, layer_chars, l.maxCharacters.value_or(kMaxBudgetCharacters)});
    lines = std::min(lines, layer_lines);
  }
  return ReadingBudget{characters, lines};
}

horoscope::Result<std::string> wrap_reading_in_box(std::string_view text, const CardLayer& l) {
  const std::u32string norm = normalise_reading(to_utf32(text));
  if (norm.size() > l.maxCharacters.value_or(kMaxBudgetCharacters))
    return fail("Horoscope reading exceeds card character limit");
  const float inner = l.width - kInnerMargin;
  std::vector<std::u32string> finished;
  std::u32string line;
  for (char32_t c : norm) {
    if (line.empty()) {
      line.push_back(c);
      continue;
    }
    std::u32string candidate = line;
    candidate.push_back(c);
    auto w = measure(candidate, l);
    if (!w) return fail(w.error());
    if (*w <= inner) {
      line = std::move(candidate);
      continue;
    }
    const auto space = line.rfind(U' ');
    // Breaks at the last space and carries the rest down: if `good luck` has no room for y, `good`
    // is finished and `lucky` goes on. A line without spaces, as is common in Thai or Chinese,
    // breaks right before the character that did not fit.
    if (space != std::u32string::npos && space != 0) {
      finished.emplace_back(line.substr(0, space));
      std::u32string rest(trim(std::u32string_view(line).substr(space + 1)));
      rest.push_back(c);
      line = std::move(rest);
    } else {
      finished.emplace_back(trim(line));
      line = std::u32string(1, c);
    }
  }
  if (auto rest = trim(line); !rest.empty()) finished.emplace_back(rest);
  // Needed on its own, because the formula below grants one line even to a box with no room.
  if (l.height < l.fontSize) return fail("Horoscope reading box is shorter than its font");
  const float allowed =
      std::floor(std::max(l.height - l.fontSize, 0.0f) / std::max(l.lineSpacing + l.fontSize, 1.0f)) + 1;
  if (float(finished.size()) > allowed) return fail("Horoscope reading does not fit the saved card layout");
  std::string out;
  for (std::size_t i = 0; i < finished.size(); ++i) {
    // The first character of a line was taken without measuring, so a glyph wider than the box is
    // caught here.
    auto w = measure(finished[i], l);
    if (!w || *w > inner) return fail("Horoscope reading does not fit the saved card layout");
    if (i) out.push_back('\n');
    out += to_utf8(finished[i]);
  }
  return out;
}

bool reading_prefix_fits(std::u32string_view chars, const std::vector<CardLayer>& layers, std::size_t n) {
  const auto prefix = trim(chars.substr(0, std::min(n, chars.size())));
  if (prefix.empty()) return false;
  const std::string text = to_utf8(prefix);
  // A failed measurement counts as not fitting too. Without reading layers the loop has nothing to
  // refuse, which is why fit_reading rules that case out first.
  for (const CardLayer& l : horoscope::find_text_placeholder_layers(layers))
    if (!wrap_reading_in_box(text, l)) return false;
  return true;
}

horoscope::Result<std::string> fit_reading(std::string_view reading, const std::vector<CardLayer>& layers,
                                           std::size_t limit) {
  if (horoscope::find_text_placeholder_layers(layers).empty()) return fail("Horoscope reading layer missing");
  std::u32string kept = normalise_reading(to_utf32(reading));
  kept.resize(std::min({kept.size(), limit, std::size_t(kMaxBudgetCharacters)}));
  if (kept.empty()) return fail("Horoscope reading is empty");
  if (reading_prefix_fits(kept, layers, kept.size())) return to_utf8(kept);
  std::size_t low = 0, high = kept.size();
  while (low < high) {
    // Rounds up so that the range always shrinks: with low 3 and high 4 the middle is 4, while
    // rounding down would give 3 and repeat forever.
    const std::size_t middle = (low + high + 1) / 2;
    if (reading_prefix_fits(kept, layers, middle))
      low = middle;
    else
      high = middle - 1;
  }
  const std::size_t best = low;
  if (best == 0) return fail("Horoscope reading box cannot hold the selected font");
  const std::u32string_view view(kept);
  // Steps back from the longest fit to a sentence end or, failing that, to white space in the loop
  // below. With 19 characters of `Luck grows. Love waits` fitting, the result is `Luck grows.` at
  // k = 11. Each cut is tested again, since the search tried only some of the lengths.
  for (std::size_t k = best; k >= 1; --k)
    if (is_sentence_end(view[k - 1]) && reading_prefix_fits(view, layers, k)) return to_utf8(trim(view.substr(0, k)));
  for (std::size_t k = best; k >= 1; --k)
    if (is_space(view[k - 1]) && reading_prefix_fits(view, layers, k)) return to_utf8(trim(view.substr(0, k)));
  return to_utf8(trim(view.substr(0, best)));
}

}  // namespace horoscope_card
