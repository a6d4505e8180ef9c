#include "platform/gui_wake.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<void (*)()> g_gui_waker{nullptr};
}  // namespace

void wake_gui() {
  if (void (*wake)() = g_gui_waker.load(std::memory_order_acquire)) wake();
}

void set_gui_waker(void (*wake)()) { g_gui_waker.store(wake, std::memory_order_release); }

}  // namespace platform
