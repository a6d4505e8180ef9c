#pragma once
// This installation's permanent identity: a random UUID in the file "installation-id" in the data
// folder, created once and checked on every read.
#include <string>
#include <string_view>

#include "base/error.h"

namespace cloud {

// Reads the id, or creates it on first use. The new file is written under a temporary name and
// linked into place only when complete, so a partial id never stands under the final name; when two
// starts create it at once, one wins and both use its id. Errors: "LOCALAPPDATA unavailable",
// "invalid installation ID", or the file error.
core::Result<std::string> read_or_create_installation_id();

// The trimmed text when it is a UUID in one of the four standard forms (32 hex digits, hyphenated,
// hyphenated in braces, "urn:uuid:" + hyphenated; either case); else "invalid installation ID".
core::Result<std::string> validate_installation_id(std::string_view text);

}  // namespace cloud
