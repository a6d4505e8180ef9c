#pragma once
// Files the program ships inside its binary (fonts, sounds, sample images).
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace assets {

namespace detail {
struct Entry {
  const char* name;
  const unsigned char* begin;
  const unsigned char* end;
};
extern const Entry kEntries[];
}  // namespace detail

// The bytes of the asset with this name ("fonts/Sarabun-Regular.ttf"), or nothing.
std::optional<std::span<const unsigned char>> find(std::string_view name);

// Every asset name, for listings and tests.
std::vector<std::string> names();

}  // namespace assets
