#pragma once
// Reading small sysfs files (attributes and the raw USB descriptors).
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace sysfs {

// The whole file, or nothing when it cannot be read or is longer than `limit` bytes.
std::optional<std::string> read_file(const std::filesystem::path& file, std::size_t limit);

// A text attribute without its trailing line break and blanks; nothing when it cannot be read.
std::optional<std::string> read_attribute(const std::filesystem::path& file);

}  // namespace sysfs
