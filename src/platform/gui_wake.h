#pragma once
// Waking the GUI loop from any thread, apart from the window layer, so that code which only reports
// to the GUI (workers, watches) links without SDL. The window layer installs how it is woken while a
// window loop runs; with none installed a wake does nothing.
//
//   platform::wake_gui();  // after a worker's message: the next frame sees it soon

namespace platform {

// Wakes the GUI loop so it draws a frame soon. Safe from any thread, and a no-op when no window
// loop runs (tests, programs without a window, workers that outlive the window).
void wake_gui();

// Sets the wake the window layer gives (platform/window.cpp, when its loop starts); nullptr takes it away.
void set_gui_waker(void (*wake)());

}  // namespace platform
