// The Debian package depends on every library the booth loads, those the loader maps before main
// and those the booth opens itself on first use (FFmpeg, LibRaw, the sound mixer, SQLite, libcurl,
// CUPS …), which dpkg-shlibdeps cannot see in the program's own dependencies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(DebianPackage, DependsOnTheLibrariesTheBoothOpensOnFirstUse) {
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "objcopy", "convert"})
    REQUIRE_AVAILABLE(platform::program_available(tool), tool << " is not installed (scripts/setup installs it)");
  test_support::TempDir out;
  platform::RunOptions options;
  options.timeout = 600s;
  auto packaged = platform::run_process(
      {(fs::path(SOURCE_DIR) / "scripts" / "package").string(), "--deb", "--no-build", "--build-dir", BUILD_DIR,
       "--out", out.path().string(), "--maintainer", "Booth Tests <tests@example.org>"},
      options);
  ASSERT_TRUE(packaged) << packaged.error().text;
  ASSERT_EQ(packaged->exit_code, 0) << packaged->stderr_data;
  const fs::path deb = out.path() / ("boothdesk_" BOOTHDESK_VERSION "_amd64.deb");
  auto field = platform::run_process({"dpkg-deb", "-f", deb.string(), "Depends"});
  ASSERT_TRUE(field) << field.error().text;
  ASSERT_EQ(field->exit_code, 0) << field->stderr_data;
  const std::string depends = ", " + field->stdout_data;
  // Debian 12's packages of those libraries, each with the versions its entry points need.
  for (const char* package :
       {"libsdl2-2.0-0", "libsqlite3-0", "libssl3", "libfreetype6", "libharfbuzz0b", "libturbojpeg0", "libwebp7",
        "libqrencode4", "libzip4", "liblcms2-2", "libcurl4", "libcups2", "libavcodec59", "libavformat59", "libavutil57",
        "libswscale6", "libraw20", "libsdl2-mixer-2.0-0"})
    EXPECT_NE(depends.find(std::string(", ") + package + " ("), std::string::npos) << package << " in " << depends;
}

}  // namespace
