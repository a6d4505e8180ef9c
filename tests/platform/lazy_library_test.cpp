// Libraries called by their own names but opened on the first call: a missing library or entry
// point makes the call return its failure value with the reason kept, never a crash, and the
// program itself names none of them for the loader.
#include "platform/lazy_library.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/lazy_cups.h"
#include "platform/window_library.h"

namespace {

constinit platform::LazyLibrary g_absent_library("libboothdesk-missing.so.9", "The test codec");
constinit platform::LazyLibrary g_zlib_library("libz.so.1", "The test zlib");

}  // namespace

extern "C" int boothdesk_test_absent_library_entry(int value);
extern "C" int boothdesk_test_absent_zlib_entry(int value);
BOOTHDESK_LAZY_ENTRY(g_absent_library, -7, int, boothdesk_test_absent_library_entry, (int value), (value))
BOOTHDESK_LAZY_ENTRY(g_zlib_library, -8, int, boothdesk_test_absent_zlib_entry, (int value), (value))

namespace {

TEST(LazyLibrary, AMissingLibraryOrEntryPointReturnsTheFailureValueAndKeepsTheReason) {
  struct Case {
    const char* what;
    int (*call)(int);
    platform::LazyLibrary& library;
    int expected;
    const char* reason;  // the start of failure()
  };
  const Case cases[] = {
      {"a library that is not installed", boothdesk_test_absent_library_entry, g_absent_library, -7,
       "The test codec is not available: libboothdesk-missing.so.9"},
      {"an installed library without the entry point", boothdesk_test_absent_zlib_entry, g_zlib_library, -8,
       "The test zlib is not available: libz.so.1 lacks boothdesk_test_absent_zlib_entry"},
  };
  for (const auto& c : cases) {
    // Every call, the first and the later ones, from several threads at once.
    std::vector<int> answers(8, 0);
    std::vector<std::thread> threads;
    for (auto& answer : answers) threads.emplace_back([&c, &answer] { answer = c.call(3); });
    for (auto& t : threads) t.join();
    for (int answer : answers) EXPECT_EQ(answer, c.expected) << c.what;
    EXPECT_EQ(c.call(4), c.expected) << c.what;
    ASSERT_NE(c.library.failure(), nullptr) << c.what;
    EXPECT_TRUE(std::string(c.library.failure()).starts_with(c.reason)) << c.library.failure();
  }
  EXPECT_FALSE(g_absent_library.available());
  // The library itself opened; its other entry points stay usable.
  EXPECT_TRUE(g_zlib_library.available());
  EXPECT_NE(g_zlib_library.symbol("zlibVersion"), nullptr);
}

TEST(LazyLibrary, TheInstalledPrintingLibraryOpens) { EXPECT_EQ(platform::cups_unavailable(), nullptr); }
TEST(LazyLibrary, TheInstalledWindowLibraryOpens) { EXPECT_TRUE(platform::open_window_library()); }

// The DT_NEEDED names of an ELF program: what the dynamic loader maps before main. Reads only the
// headers, the dynamic section and its string table (the sanitized program is large).
std::set<std::string> needed_libraries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  auto read_at = [&in](std::uint64_t offset, void* to, std::size_t size) {
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(static_cast<char*>(to), static_cast<std::streamsize>(size)));
  };
  std::set<std::string> names;
  Elf64_Ehdr header{};
  if (!read_at(0, &header, sizeof header)) return names;
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  if (!read_at(header.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr))) return names;
  // A virtual address to its offset in the file.
  auto offset_of = [&](Elf64_Addr address) -> std::uint64_t {
    for (const auto& s : segments)
      if (s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz)
        return address - s.p_vaddr + s.p_offset;
    return 0;
  };
  for (const auto& s : segments) {
    if (s.p_type != PT_DYNAMIC) continue;
    std::vector<Elf64_Dyn> entries(s.p_filesz / sizeof(Elf64_Dyn));
    if (!read_at(s.p_offset, entries.data(), entries.size() * sizeof(Elf64_Dyn))) return names;
    std::uint64_t strings = 0, strings_size = 0;
    for (const auto& e : entries) {
      if (e.d_tag == DT_STRTAB) strings = offset_of(e.d_un.d_ptr);
      if (e.d_tag == DT_STRSZ) strings_size = e.d_un.d_val;
    }
    std::string table(strings_size, '\0');
    if (strings == 0 || !read_at(strings, table.data(), table.size())) return names;
    for (const auto& e : entries)
      if (e.d_tag == DT_NEEDED && e.d_un.d_val < table.size()) names.insert(table.c_str() + e.d_un.d_val);
  }
  return names;
}

TEST(LazyLibrary, TheProgramLeavesTheDeferredLibrariesToItsFirstCalls) {
  const auto needed = needed_libraries(BOOTHDESK_BIN);
  ASSERT_FALSE(needed.empty()) << BOOTHDESK_BIN;
  EXPECT_TRUE(needed.contains("libX11.so.6"));  // the pointer's, read beside the window's
  for (const char* deferred :
       {"libSDL2-2.0.so.0", "libsqlite3.so.0", "libcrypto.so.3", "libssl.so.3", "libfreetype.so.6", "libharfbuzz.so.0",
        "libturbojpeg.so.0", "libwebp.so.7", "libqrencode.so.4", "libzip.so.4", "liblcms2.so.2", "libcurl.so.4",
        "libcups.so.2", "libraw_r.so.20", "libavcodec.so.59", "libSDL2_mixer-2.0.so.0"})
    EXPECT_FALSE(needed.contains(deferred)) << deferred;
}

}  // namespace
