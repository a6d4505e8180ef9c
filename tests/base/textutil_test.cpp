/*
 * Checks case folding, UTF-8 validation and repair, length and trimming on literal byte strings.
 */
#include "base/textutil.h"

#include <gtest/gtest.h>

TEST(TextUtil, LowerCasesWholeUnicodeTexts) {
  EXPECT_EQ(textutil::to_lower("New EVENT"), "new event");
  EXPECT_EQ(textutil::to_lower("\xC3\x84PFEL \xD0\x94"), "\xC3\xA4pfel \xD0\xB4");  // ÄPFEL Д
  EXPECT_EQ(textutil::to_lower("\xE0\xB8\x81"), "\xE0\xB8\x81");                    // Thai has no case
  // The literal is split because a hex escape takes in every hex digit after it, and B is one.
  EXPECT_EQ(textutil::to_lower("a\xFF"
                               "B"),
            "a\xFF"
            "b");
}

TEST(TextUtil, Utf8ChecksAndTrim) {
  EXPECT_TRUE(textutil::valid_utf8("\xE0\xB8\x81 ok"));
  EXPECT_FALSE(textutil::valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(textutil::valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(textutil::valid_utf8("\xE0\xB8"));      // cut short
  EXPECT_EQ(textutil::to_valid_utf8("a\xFF"
                                    "b"),
            "a\xEF\xBF\xBD"
            "b");
  // Three bytes of one Thai letter plus two ASCII letters count as 3, not 5.
  EXPECT_EQ(textutil::utf8_length("\xE0\xB8\x81"
                                  "ab"),
            3u);
  EXPECT_EQ(textutil::trim_ascii(" \t x y \r\n"), "x y");
}
