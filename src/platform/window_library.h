#pragma once
// The window library (SDL) is opened on its first call rather than by the loader
// (platform/lazy_sdl.cpp).
namespace platform {

// Opens it now, if it is not open yet (any thread; a second caller waits for the first): true when
// it is open.
bool open_window_library();

// Opens it on a thread of its own and returns at once, so that it is mapped while the start goes on
// rather than when the window is made. Only the first call starts the thread.
void open_window_library_ahead();

}  // namespace platform
