#include "print_dnp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "test_support.h"

using namespace print;
namespace fs = std::filesystem;

namespace {

// A `dnp-print` folder holding the fake helper under the helper's name and a profile.
class DnpHelperTest : public ::testing::Test {
 protected:
  test_support::TempDir tmp;
  fs::path dir;
  void SetUp() override {
    dir = tmp.path() / "dnp-print";
    fs::create_directories(dir);
    fs::copy_file(fs::path(FAKES_DIR) / "fake_rxprint", dir / "rxprint");
    std::ofstream(dir / "dnp-rx1-default-profile.json") << "{}";
    set_dnp_helper_dir_for_testing(dir);
  }
  void TearDown() override { set_dnp_helper_dir_for_testing({}); }
  void script(const std::string& s) { std::ofstream(dir / "fault-script") << s; }
  std::vector<nlohmann::json> log() {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir / "rxprint-log.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  PreparedDnpJob job(bool cut, const std::string& orientation) {
    PreparedDnpJob j;
    j.helper = locate_dnp_helper().value();
    j.image_path = tmp.path() / "brivantis-dnp-test.png";
    std::ofstream(j.image_path) << "\x89PNG";
    j.orientation = orientation;
    j.cut = cut;
    return j;
  }
};

TEST_F(DnpHelperTest, RunsTheHelperWithItsCommandLineAndRemovesTheImage) {
  auto j = job(true, "landscape");
  ASSERT_TRUE(run_dnp_helper(j, "DNP DS-RX1HS", 2));
  EXPECT_FALSE(fs::exists(j.image_path));
  auto entries = log();
  ASSERT_EQ(entries.size(), 1u);
  const std::vector<std::string> expected = {"print",         "--printer",    "DNP DS-RX1HS",
                                             "--image",       j.image_path.string(), "--cut",
                                             "enable",        "--copies",     "2",
                                             "--paper",       "(6x4)",        "--orientation",
                                             "landscape",     "--profile",    (dir / "dnp-rx1-default-profile.json").string()};
  EXPECT_EQ(entries[0]["args"].get<std::vector<std::string>>(), expected);
  EXPECT_TRUE(entries[0]["image_existed"].get<bool>());

  auto k = job(false, "portrait");
  ASSERT_TRUE(run_dnp_helper(k, "Printer \"; rm -rf / #", 1));  // passed as one argument, never through a shell
  EXPECT_EQ(log().back()["args"][2], "Printer \"; rm -rf / #");
  EXPECT_EQ(log().back()["args"][6], "disable");
}

TEST_F(DnpHelperTest, FaultsOfTheHelper) {
  script("exit 3");
  auto j = job(true, "portrait");
  EXPECT_EQ(run_dnp_helper(j, "rx1", 1).error().text, "DNP helper returned 3");
  EXPECT_FALSE(fs::exists(j.image_path));

  script("hang");
  auto h = job(true, "portrait");
  EXPECT_EQ(run_dnp_helper(h, "rx1", 1, std::chrono::milliseconds(300)).error().text,
            "DNP helper did not report completion");
  EXPECT_FALSE(fs::exists(h.image_path));

  fs::remove(dir / "dnp-rx1-default-profile.json");
  EXPECT_EQ(locate_dnp_helper().error().text, "DNP strip helper is missing from the Windows package");
  fs::remove_all(dir);
  EXPECT_EQ(locate_dnp_helper().error().text, "DNP strip helper is missing from the Windows package");
}

}  // namespace
