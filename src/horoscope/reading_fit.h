#pragma once
// The reading's room on the card: the budget the back end may write into the reading layers
// (characters and lines, from each box's size, font and spacing and a sample of the language), the
// fit that keeps the longest start of a reading that every reading layer holds (ending at a
// sentence end, else a word end, where it can), and the wrapping of a reading into one box. Widths
// are measured with the layer's own font.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "horoscope/card_layers.h"

namespace horoscope_card {

struct ReadingBudget {
  std::uint32_t maxCharacters = 0;  // 1..500
  std::uint32_t maxLines = 0;       // 1..20
  bool operator==(const ReadingBudget&) const = default;
};

// The sample sentence of a language ("th", "zh", "ja", "ko"; any other takes the English one).
std::u32string_view language_sample(std::string_view language);

// Splits at runs of white space and joins the pieces with single spaces.
std::u32string normalise_reading(std::u32string_view text);
std::u32string to_utf32(std::string_view text);
std::string to_utf8(std::u32string_view text);

horoscope::Result<ReadingBudget> reading_character_limit(const std::vector<CardLayer>& layers,
                                                         std::string_view language);
horoscope::Result<std::string> wrap_reading_in_box(std::string_view text, const CardLayer& layer);
bool reading_prefix_fits(std::u32string_view chars, const std::vector<CardLayer>& layers, std::size_t n);
horoscope::Result<std::string> fit_reading(std::string_view reading, const std::vector<CardLayer>& layers,
                                           std::size_t limit);

}  // namespace horoscope_card
