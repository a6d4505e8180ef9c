/*
 * Checks how the installation ID is created, stored, and read back from a file in the data folder.
 * Most tests get a temporary data folder, call the function, and compare its result with the bytes
 * on disk. The file is the shared state: whatever it holds first decides the result of later
 * calls, even across threads, and unusable content gives an error instead of a new ID.
 */
#include "cloud/installation_id.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "test_support.h"

namespace {

// Binary mode keeps line ends as they are, so a stray one would show up in the comparisons.
std::string read_back(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(InstallationId, CreatedOnceAndThenRead) {
  test_support::TempDataDir data;
  auto first = cloud::read_or_create_installation_id();
  ASSERT_TRUE(first) << first.error().text;
  // 32 hex digits and 4 hyphens.
  EXPECT_EQ(first->size(), 36u);
  EXPECT_EQ(read_back(data.data_dir() / "installation-id"), *first);  // no line end
  EXPECT_EQ(*first, [&] {
    std::string lower = *first;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
  }());
  // Index 14 is the first digit of the third group (8 + 1 + 4 + 1 characters precede it), where a
  // UUID states its version.
  EXPECT_EQ(first->at(14), '4');
  EXPECT_EQ(cloud::read_or_create_installation_id().value(), *first);
  // Only the file itself is left: the temporary name is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.data_dir()), {}), 1);
}

TEST(InstallationId, AcceptsTheFourFormsAsStored) {
  test_support::TempDataDir data;
  // ofstream does not create folders, so the folder must exist before the cases are written.
  std::filesystem::create_directories(data.data_dir());
  auto file = data.data_dir() / "installation-id";
  // Surrounding white space is dropped, the no-break space included, but letter case, braces and
  // the urn prefix are kept. One digit too few, a missing closing brace, or an empty file is
  // invalid.
  struct Case {
    std::string content;
    std::string id;  // empty: invalid
  };
  const Case cases[] = {
      {"0E5A1B2C-3D4E-4F50-8A6B-7C8D9E0F1A2B\n", "0E5A1B2C-3D4E-4F50-8A6B-7C8D9E0F1A2B"},
      {"{0e5a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b}", "{0e5a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b}"},
      {"urn:uuid:0e5a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b", "urn:uuid:0e5a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b"},
      {"\u00a0 0e5a1b2c3d4e4f508a6b7c8d9e0f1a2b\t", "0e5a1b2c3d4e4f508a6b7c8d9e0f1a2b"},
      {"hello", ""},
      {"0e5a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2", ""},
      {"{0e5a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the read.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
    auto r = cloud::read_or_create_installation_id();
    if (c.id.empty()) {
      ASSERT_FALSE(r) << c.content;
      EXPECT_EQ(r.error().text, "invalid installation ID");
      EXPECT_EQ(read_back(file), c.content);  // never repaired or replaced
    } else {
      EXPECT_EQ(r.value(), c.id);
    }
  }
  // These bytes are not valid UTF-8, which must also give an error.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "\xff\xfe";
  EXPECT_FALSE(cloud::read_or_create_installation_id());
}

TEST(InstallationId, ConcurrentFirstUseAgreesOnOneId) {
  test_support::TempDataDir data;
  // Sized up front so the references held by the threads stay valid, with one slot for each
  // thread.
  std::vector<std::string> ids(8);
  std::vector<std::thread> threads;
  for (auto& slot : ids)
    threads.emplace_back([&slot] { slot = cloud::read_or_create_installation_id().value_or("err"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
  // If every thread had failed, the set would also hold one value, "err"; comparing with the file
  // rules that out.
  EXPECT_EQ(read_back(data.data_dir() / "installation-id"), ids[0]);
}

TEST(InstallationId, NeedsADataFolder) {
  test_support::TempDataDir data;
  ::unsetenv("LOCALAPPDATA");
  auto xdg = std::getenv("XDG_DATA_HOME");
  // Copied before unsetenv, after which the pointer may no longer be valid.
  std::string old_xdg = xdg ? xdg : "";
  auto home = std::getenv("HOME");
  std::string old_home = home ? home : "";
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  auto r = cloud::read_or_create_installation_id();
  // The environment is put back before the assertions, so a failure here does not affect later
  // tests.
  if (!old_home.empty()) ::setenv("HOME", old_home.c_str(), 1);
  if (!old_xdg.empty()) ::setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "LOCALAPPDATA unavailable");
}

}  // namespace
