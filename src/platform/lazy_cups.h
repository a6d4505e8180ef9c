#pragma once
// The printing library (libcups), opened on the first call into it (platform/lazy_library.h).

namespace platform {

// Opens the library if it is not open yet: null when it is there, else "The printing library
// (libcups) is not available: …".
const char* cups_unavailable() noexcept;

}  // namespace platform
