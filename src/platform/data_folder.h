#pragma once
// Where this user's data folder is, in place of the LOCALAPPDATA folder: the levels above (the
// store, the session key, core::app_data_dir) all find it here.
#include <filesystem>

#include "base/error.h"

namespace platform {

// "<LOCALAPPDATA>/Brivantis Rozod Ozozar" when LOCALAPPDATA is set, else below $XDG_DATA_HOME or
// ~/.local/share; "LOCALAPPDATA unavailable" (not-found) when none is available. Read afresh on every
// call; nothing is created.
core::Result<std::filesystem::path> data_folder();

// The data folder, created when missing and kept private to this user (0700; an older folder with
// wider rights is narrowed). Its failure, or data_folder's.
core::Result<std::filesystem::path> ensure_data_folder();

}  // namespace platform
