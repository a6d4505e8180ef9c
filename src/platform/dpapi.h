#pragma once
// Data protection for the current user, in place of the Windows data-protection API: AES-256-GCM
// with a random 256-bit key kept in a file only this user can read (mode 0600), beside the data
// folder: "<data folder>.key". A protected blob is
//   "BDP1" | 12-byte random nonce | ciphertext | 16-byte tag
// with the four marker bytes as additional authenticated data; nothing in it is secret. A blob made
// with another user's key (or damaged in any way) fails to unprotect.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace platform {

// The key file of the current user; "LOCALAPPDATA unavailable" when there is no data folder.
core::Result<std::filesystem::path> dpapi_key_path();

// Creates the key file on first use.
core::Result<std::string> dpapi_protect(std::string_view plain);
core::Result<std::string> dpapi_unprotect(std::string_view sealed);

}  // namespace platform
