// The Debian package depends on every library the booth loads, those the loader maps before main
// and those the booth opens itself on first use (FFmpeg, LibRaw, the sound mixer, SQLite, libcurl,
// CUPS …), which dpkg-shlibdeps cannot see in the program's own dependencies. One commit makes one
// package, byte for byte, whoever makes it and when, with the project's own maintainer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The Debian package of this build made into `out`, with `env` (a maintainer's own settings, a
// time); empty when that failed.
fs::path package_deb(const fs::path& out, const std::vector<std::pair<std::string, std::string>>& env = {}) {
  platform::RunOptions options;
  options.timeout = 600s;
  options.env = env;
  auto packaged = platform::run_process({(fs::path(SOURCE_DIR) / "scripts" / "package").string(), "--deb", "--no-build",
                                         "--build-dir", BUILD_DIR, "--out", out.string()},
                                        options);
  EXPECT_TRUE(packaged) << packaged.error().text;
  if (!packaged) return {};
  EXPECT_EQ(packaged->exit_code, 0) << packaged->stderr_data;
  return packaged->exit_code == 0 ? out / ("boothdesk_" BOOTHDESK_VERSION "_amd64.deb") : fs::path();
}

std::string run_text(const std::vector<std::string>& argv) {
  auto ran = platform::run_process(argv);
  EXPECT_TRUE(ran) << ran.error().text;
  if (!ran) return {};
  EXPECT_EQ(ran->exit_code, 0) << ran->stderr_data;
  return ran->stdout_data;
}

void require_packaging_tools() {
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "objcopy", "convert"})
    REQUIRE_AVAILABLE(platform::program_available(tool), tool << " is not installed (scripts/setup installs it)");
}

TEST(DebianPackage, DependsOnTheLibrariesTheBoothOpensOnFirstUse) {
  require_packaging_tools();
  test_support::TempDir out;
  const fs::path deb = package_deb(out.path());
  ASSERT_FALSE(deb.empty());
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

// Two packagings of one build, at other times and by packagers with settings of their own, are the
// same bytes (the package and its debug symbols); the maintainer is the project's, and the
// changelog's date is the commit's, or SOURCE_DATE_EPOCH where it is set.
TEST(DebianPackage, OneBuildMakesTheSamePackageByteForByte) {
  require_packaging_tools();
  test_support::TempDir root;
  const fs::path first = package_deb(root.path() / "first");
  ASSERT_FALSE(first.empty());
  std::this_thread::sleep_for(1100ms);  // a packaging time in the package would be another second
  const fs::path second =
      package_deb(root.path() / "second",
                  {{"DEBFULLNAME", "Someone Else"}, {"DEBEMAIL", "someone@example.net"}, {"TZ", "Pacific/Auckland"}});
  ASSERT_FALSE(second.empty());
  EXPECT_TRUE(bytes_of(first) == bytes_of(second)) << first << " and " << second << " differ";
  const std::string dbgsym = "boothdesk-dbgsym_" BOOTHDESK_VERSION "_amd64.deb";
  EXPECT_TRUE(bytes_of(root.path() / "first" / dbgsym) == bytes_of(root.path() / "second" / dbgsym));
  EXPECT_EQ(run_text({"dpkg-deb", "-f", first.string(), "Maintainer"}),
            "boothdesk maintainers <maintainers@boothdesk.example.org>\n");

  // The changelog's date: the commit's time, or the one given.
  auto changelog_date = [&](const fs::path& deb) {
    const fs::path tree = deb.parent_path() / "tree";
    run_text({"dpkg-deb", "-x", deb.string(), tree.string()});
    const std::string text = run_text({"zcat", (tree / "usr/share/doc/boothdesk/changelog.gz").string()});
    const auto at = text.rfind(">  ");
    return at == std::string::npos ? text : text.substr(at + 3);
  };
  const std::string committed = run_text({"git", "-C", SOURCE_DIR, "log", "-1", "--format=%ct"});
  const std::string expected = run_text({"date", "-u", "-R", "-d", "@" + committed.substr(0, committed.find('\n'))});
  EXPECT_EQ(changelog_date(first), expected);
  const fs::path given = package_deb(root.path() / "given", {{"SOURCE_DATE_EPOCH", "1700000000"}});
  ASSERT_FALSE(given.empty());
  EXPECT_EQ(changelog_date(given), "Tue, 14 Nov 2023 22:13:20 +0000\n");
}

// lintian, pedantic, finds nothing in the package or its debug symbols. The tests' build is not made
// with the hardening flags a release is built with (scripts/package builds those), so the hardening
// tags alone are left out here.
TEST(DebianPackage, LintianFindsNothing) {
  require_packaging_tools();
  REQUIRE_AVAILABLE(platform::program_available("lintian"), "lintian is not installed (scripts/setup installs it)");
  test_support::TempDir out;
  const fs::path deb = package_deb(out.path());
  ASSERT_FALSE(deb.empty());
  platform::RunOptions options;
  options.timeout = 600s;
  auto checked = platform::run_process(
      {"lintian", "--pedantic", "--tag-display-limit", "0", "--suppress-tags",
       "hardening-no-pie,hardening-no-relro,hardening-no-bindnow,hardening-no-fortify-functions", deb.string(),
       (out.path() / ("boothdesk-dbgsym_" BOOTHDESK_VERSION "_amd64.deb")).string()},
      options);
  ASSERT_TRUE(checked) << checked.error().text;
  EXPECT_EQ(checked->exit_code, 0) << checked->stdout_data << checked->stderr_data;
  EXPECT_EQ(checked->stdout_data, "");
}

}  // namespace
