// Large blocks: what the window layer hands SDL in place of malloc and friends. A block keeps its
// bytes through every move between the C library and a mapping of its own, and the C library's
// pointers are released by the same function.
#include "platform/large_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

namespace lb = platform::large_blocks;

void fill(void* p, std::size_t n, std::uint8_t seed) {
  auto* b = static_cast<std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
}

bool holds(const void* p, std::size_t n, std::uint8_t seed) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != static_cast<std::uint8_t>(seed + i * 7)) return false;
  return true;
}

TEST(LargeBlocks, KeepTheirBytesAcrossEveryMove) {
  constexpr std::size_t kSmall = 4000, kLarge = 6u << 20;

  void* small = lb::allocate(kSmall);
  ASSERT_NE(small, nullptr);
  EXPECT_FALSE(lb::is_large(small));
  fill(small, kSmall, 1);

  // Grown past the threshold: a mapping of its own on a 2 MiB boundary, the bytes carried over.
  void* large = lb::resize(small, kLarge);
  ASSERT_NE(large, nullptr);
  EXPECT_TRUE(lb::is_large(large));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % (2u << 20), 0u);
  EXPECT_TRUE(holds(large, kSmall, 1));
  fill(large, kLarge, 2);  // every byte of it is writable

  // Shrunk or grown within its mapping it stays where it is; grown past it, it moves whole.
  EXPECT_EQ(lb::resize(large, kLarge / 2), large);
  void* larger = lb::resize(large, 3 * kLarge);
  ASSERT_NE(larger, nullptr);
  EXPECT_TRUE(lb::is_large(larger));
  EXPECT_TRUE(holds(larger, kLarge, 2));
  lb::release(larger);
  EXPECT_FALSE(lb::is_large(larger));

  // A zeroed one reads as zeros, both sides of the threshold; an overflowing count is refused.
  for (const std::size_t n : {std::size_t{64}, kLarge}) {
    auto* z = static_cast<unsigned char*>(lb::zeroed(n, 1));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z[0] | z[n / 2] | z[n - 1], 0);
    lb::release(z);
  }
  EXPECT_EQ(lb::zeroed(SIZE_MAX / 2, 4), nullptr);

  // Pointers of the C library's own, and null, are released and resized as the C library would.
  void* theirs = std::malloc(100);
  ASSERT_NE(theirs, nullptr);
  fill(theirs, 100, 3);
  theirs = lb::resize(theirs, 200);
  ASSERT_NE(theirs, nullptr);
  EXPECT_TRUE(holds(theirs, 100, 3));
  lb::release(theirs);
  lb::release(nullptr);
}

}  // namespace
