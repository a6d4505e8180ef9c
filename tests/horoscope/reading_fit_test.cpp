// The reading budget, the wrapping into one box and the fit of a reading (sentence end, word
// end, Thai without spaces), measured with the layer's own font; Chinese through the fallback face.
#include <gtest/gtest.h>

#include "horoscope/reading_fit.h"
#include "templates/template_media.h"

namespace {

namespace hc = horoscope_card;

// Makes a layer that counts as a reading layer through its code, "%Text%". A layer with another
// code, such as "%Date%", is passed over by the budget and the fit.
hc::CardLayer box(float width, float height, float font_size = 40, float line_spacing = 0) {
  hc::CardLayer l;
  l.id = "reading";
  l.code = "%Text%";
  l.width = width;
  l.height = height;
  l.fontSize = font_size;
  l.lineSpacing = line_spacing;
  return l;
}
// Measures with the layer's own font, size and letter spacing. The tests derive their box widths
// from this, so they do not depend on the exact shapes of the font.
float width_of(const std::string& text, const hc::CardLayer& l) {
  return template_media::measure_text(text, l.fontFamily, l.fontSize, l.letterSpacing).value();
}

TEST(ReadingBudget, FromTheBoxesAndTheLanguage) {
  // 808 × 200, font 40, line spacing 10: four lines; with the English sample measuring just under
  // 700 px (one character ≈ 20 px) a line holds 40 characters, and 40 × 4 × 0.8 = 128.
  hc::CardLayer l = box(808, 200, 40, 10);
  const std::string sample = hc::to_utf8(hc::language_sample("en"));
  // Letter spacing stretches the sample to 699.9 px: the missing width is spread over 34 gaps.
  // Staying just below 700 keeps rounding from costing a character per line.
  l.letterSpacing = (699.9f - width_of(sample, box(1, 1))) / 34.0f;
  EXPECT_EQ(hc::reading_character_limit({l}, "en").value(), (hc::ReadingBudget{128, 4}));
  EXPECT_EQ(hc::reading_character_limit({l}, "en-US").value(), hc::reading_character_limit({l}, "en").value());
  EXPECT_EQ(hc::reading_character_limit({l}, "TH").value(), hc::reading_character_limit({l}, "en").value());

  EXPECT_EQ(hc::reading_character_limit({box(1000, 40)}, "th")->maxLines, 1u);
  // Font 40 with spacing -45 would give a line pitch below zero, so the height sets no limit and
  // the count is held at 20.
  EXPECT_EQ(hc::reading_character_limit({box(1000, 100, 40, -45)}, "th")->maxLines, 20u);
  auto capped = box(1000, 600);
  capped.maxCharacters = 60;
  auto small = box(300, 90);
  EXPECT_EQ(hc::reading_character_limit({capped}, "th")->maxCharacters, 60u);
  // The small box holds two lines, as 90 px has room for two of 40, and fewer characters than the
  // cap of 60. The reading must fit all boxes, so the tightest one decides.
  const auto both = hc::reading_character_limit({capped, small}, "th").value();
  EXPECT_LT(both.maxCharacters, 60u);
  EXPECT_EQ(both.maxLines, 2u) << "the smallest over the reading layers";

  hc::CardLayer date = box(500, 80);
  date.code = "%Date%";
  EXPECT_EQ(hc::reading_character_limit({date}, "th").error(), "Horoscope reading layer missing");
  EXPECT_EQ(hc::reading_character_limit({box(500, 30)}, "th").error(),
            "Horoscope reading box is shorter than its font");
}

TEST(ReadingWrap, BreaksAndLimits) {
  // Any run of spaces and line breaks becomes one space, and the ends are trimmed.
  EXPECT_EQ(hc::wrap_reading_in_box("  A\n\n   b  ", box(1000, 200)).value(), "A b");
  const auto two = box(width_of("A ", box(1, 1)) + 8 + 1, 200);  // "A " fits, "A B" does not
  EXPECT_EQ(hc::wrap_reading_in_box("A B", two).value(), "A\nB");
  // The box is large, but 501 characters exceed the fixed limit of 500, which has its own message.
  EXPECT_EQ(hc::wrap_reading_in_box(std::string(501, 'a'), box(1200, 1800)).error(),
            "Horoscope reading exceeds card character limit");
  // The width forces two lines and the height of 40 px allows one.
  EXPECT_EQ(hc::wrap_reading_in_box("A B", box(two.width, 40)).error(),
            "Horoscope reading does not fit the saved card layout");
  // Line pitch of 1 px: a 100 px box allows 61 lines when wrapping.
  std::string letters;
  for (int i = 0; i < 61; ++i) letters += "W ";
  const auto narrow = box(width_of("W ", box(1, 1, 40)) + 9, 100, 40, -39);
  // The first line takes 40 px and each further one 1 px, so 61 lines fill exactly 100 px. The
  // extra W would need 101. The cap of 20 lines belongs to the budget and does not apply here.
  EXPECT_TRUE(hc::wrap_reading_in_box(letters, narrow));
  EXPECT_FALSE(hc::wrap_reading_in_box(letters + "W", narrow));
}

TEST(ReadingFit, SentenceEndWordEndAndThai) {
  // The box is as wide as the given text plus the 8 px that wrapping keeps free, and one line
  // high. The text passed in is thus the longest start that fits.
  const auto one_line = [](const std::string& fits) { return box(width_of(fits, box(1, 1)) + 8, 40); };
  const auto line = one_line("Sun rises. Moon se");
  // The cut would fall inside "sets". The last sentence end is preferred to the last word end, so
  // "Moon" is dropped as well.
  EXPECT_EQ(hc::fit_reading("Sun rises. Moon sets slowly tonight", {line}, 500).value(), "Sun rises.");
  // There is no sentence end in the part that fits, so the cut goes back to the end of the last
  // whole word.
  EXPECT_EQ(hc::fit_reading("Sun rises over the hills", {one_line("Sun rises over th")}, 500).value(),
            "Sun rises over");
  EXPECT_EQ(hc::fit_reading("  Short\n\n  one ", {box(1000, 200)}, 500).value(), "Short one");
  EXPECT_EQ(hc::fit_reading("Sun rises over the hills", {box(1000, 200)}, 9).value(), "Sun rises")
      << "cut at the limit when all of it fits";

  const std::string thai = "วันนี้มีโอกาสดีเข้ามาจงเชื่อมั่นในตัวเองและเปิดใจรับสิ่งใหม่ความสุขเล็กๆกำลังรอคุณอยู่";
  const std::vector<hc::CardLayer> thai_box{box(420, 40)};
  const std::string fitted = hc::fit_reading(thai, thai_box, 500).value();
  ASSERT_FALSE(fitted.empty());
  EXPECT_EQ(thai.rfind(fitted, 0), 0u) << "a start of the reading";
  // The prefix check counts characters, and a Thai one takes three bytes in UTF-8, so byte lengths
  // would not serve as positions.
  const std::u32string chars = hc::to_utf32(thai);
  const std::size_t n = hc::to_utf32(fitted).size();
  EXPECT_LT(n, chars.size());
  EXPECT_TRUE(hc::reading_prefix_fits(chars, thai_box, n));
  EXPECT_FALSE(hc::reading_prefix_fits(chars, thai_box, n + 1)) << "the longest run that fits";

  EXPECT_EQ(hc::fit_reading(" \n\t ", {box(1000, 200)}, 500).error(), "Horoscope reading is empty");
  // Of the 9 px only 1 is left after the free 8, too little for a single character.
  EXPECT_EQ(hc::fit_reading("Wide", {box(9, 40)}, 500).error(), "Horoscope reading box cannot hold the selected font");
  hc::CardLayer date = box(500, 80);
  date.code = "%Date%";
  EXPECT_EQ(hc::fit_reading("Hi", {date}, 500).error(), "Horoscope reading layer missing");
}

TEST(ReadingFit, ChineseMeasuresWithTheFallbackFaceAndFitsItsBudget) {
  // Chinese characters are one em wide in the fallback face; the Thai family has none of them.
  const auto l = box(600, 300, 40, 8);
  // Four characters of one em at size 40 make 160 px.
  EXPECT_NEAR(width_of("新的机会", l), 160.0f, 1.0f);
  EXPECT_NEAR(width_of("A新", l), width_of("A", l) + 40.0f, 1.0f) << "runs of both faces add up";

  const std::string reading =
      "新的机会正在向你走来。相信自己，勇敢迎接眼前的小惊喜。新的一天会带来好运，保持微笑，幸福就在身边。";
  const std::vector<hc::CardLayer> layers{l};
  const auto budget = hc::reading_character_limit(layers, "zh").value();
  // Six lines of 40 px with five gaps of 8 need 280 px, and a seventh would pass the height of
  // 300.
  EXPECT_EQ(budget.maxLines, 6u);
  const std::string fitted = hc::fit_reading(reading, layers, budget.maxCharacters).value();
  EXPECT_LE(hc::to_utf32(fitted).size(), budget.maxCharacters);
  // The first sentence has 11 characters, so more than that one must have been kept.
  EXPECT_GT(hc::to_utf32(fitted).size(), 20u);
  auto wrapped = hc::wrap_reading_in_box(fitted, l);
  ASSERT_TRUE(wrapped) << wrapped.error();
  // A line has 592 px, room for 14 characters of 40 px, so a text of more than 20 has to break.
  EXPECT_NE(wrapped->find('\n'), std::string::npos);
}

}  // namespace
