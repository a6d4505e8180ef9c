#pragma once
// Random identifiers for jobs, assets and temporary files.
#include <string>
#include <string_view>

namespace uuid {

// A random version-4 UUID in its 36-character lower-case hyphenated form.
std::string new_v4();

// True for 32 hexadecimal digits, with or without the four hyphens of the 8-4-4-4-12 grouping.
bool looks_like_uuid(std::string_view text);

}  // namespace uuid
