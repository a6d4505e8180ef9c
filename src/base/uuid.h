#pragma once
// Random identifiers for jobs, assets and temporary files, and UUIDs as 16 bytes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace uuid {

// A UUID as 16 bytes in the standard (big-endian) byte order.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // A random version-4 UUID (RFC 4122 layout) from the operating system's random source.
  static Uuid new_v4();
  // Accepts the hyphenated form (36 characters), the simple form (32 hex digits), and both wrapped
  // in braces or prefixed with "urn:uuid:"; hex digits in either case.
  static std::optional<Uuid> parse(std::string_view text);

  std::string hyphenated() const;  // lower case, 8-4-4-4-12
  std::string simple() const;      // 32 lower-case hex digits

  bool operator==(const Uuid&) const = default;
};

// A random version-4 UUID in its 36-character lower-case hyphenated form.
std::string new_v4();

// True for 32 hexadecimal digits, with or without the four hyphens of the 8-4-4-4-12 grouping.
bool looks_like_uuid(std::string_view text);

}  // namespace uuid
