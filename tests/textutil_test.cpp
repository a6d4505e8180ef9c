/*
 * Checks lower-casing of UTF-8 text past ASCII: caseless letters stay as they are and an invalid
 * byte passes through unchanged.
 */
#include "textutil.h"

#include <gtest/gtest.h>

TEST(TextUtil, LowerCasesWholeUnicodeTexts) {
  EXPECT_EQ(textutil::to_lower("New EVENT"), "new event");
  EXPECT_EQ(textutil::to_lower("\xC3\x84PFEL \xD0\x94"), "\xC3\xA4pfel \xD0\xB4");  // ÄPFEL Д
  EXPECT_EQ(textutil::to_lower("\xE0\xB8\x81"), "\xE0\xB8\x81");                 // Thai has no case
  EXPECT_EQ(textutil::to_lower("a\xFF" "B"), "a\xFF" "b");
}
