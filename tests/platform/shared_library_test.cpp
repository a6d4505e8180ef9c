// Libraries opened on first use: the first name that opens wins, and what is missing is named in
// the error the work that needed it reports.
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ffmpeg.h"

namespace {

TEST(SharedLibrary, OpensTheFirstNameThatLoadsAndNamesWhatIsMissing) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> names;
    const char* opened;  // null: the open fails
  };
  const Case cases[] = {
      {"an installed library", {"libz.so.1"}, "libz.so.1"},
      {"a missing name before an installed one", {"libboothdesk-missing.so.9", "libz.so.1"}, "libz.so.1"},
      {"only missing names", {"libboothdesk-missing.so.9", "libboothdesk-gone.so.1"}, nullptr},
  };
  for (const auto& c : cases) {
    auto library = platform::open_shared_library(c.names, "The test codec");
    if (c.opened) {
      ASSERT_TRUE(library) << c.what << ": " << library.error().text;
      EXPECT_EQ(library->name, c.opened) << c.what;
    } else {
      ASSERT_FALSE(library) << c.what;
      EXPECT_TRUE(library.error().is_not_found()) << c.what;
      EXPECT_TRUE(library.error().text.starts_with("The test codec is not available: ")) << library.error().text;
      // Every name tried, with the loader's reason.
      EXPECT_NE(library.error().text.find("libboothdesk-missing.so.9"), std::string::npos) << library.error().text;
      EXPECT_NE(library.error().text.find("libboothdesk-gone.so.1"), std::string::npos) << library.error().text;
    }
  }
}

TEST(SharedLibrary, TakesEntryPointsByNameAndNamesAMissingOne) {
  auto zlib = platform::open_shared_library({"libz.so.1"}, "zlib");
  ASSERT_TRUE(zlib) << zlib.error().text;
  using Version = const char* (*)();
  Version version = nullptr;
  ASSERT_TRUE(platform::take_symbol(*zlib, version, "zlibVersion", "zlib"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version()[0], '1');  // the library's own answer, through the pointer

  Version missing = nullptr;
  auto taken = platform::take_symbol(*zlib, missing, "zlibNoSuchEntry", "zlib");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().text, "zlib is not available: libz.so.1 lacks zlibNoSuchEntry");
  EXPECT_EQ(missing, nullptr);
}

// FFmpeg is installed where the program runs (scripts/setup): its table loads whole, once.
TEST(SharedLibrary, FfmpegLoadsEveryEntryPointOnce) {
  auto first = platform::ffmpeg();
  ASSERT_TRUE(first) << first.error().text;
  auto again = platform::ffmpeg();
  ASSERT_TRUE(again);
  EXPECT_EQ(*first, *again);
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ASSERT_EQ((*first)->av_strerror(AVERROR(ENOMEM), text, sizeof text), 0);
  EXPECT_GT(std::strlen(text), 0u);
  EXPECT_NE((*first)->avcodec_find_encoder_by_name("libx264"), nullptr);
}

}  // namespace
