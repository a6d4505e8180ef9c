/*
 * Opens a library once, finds functions in it and keeps the first failure as text. symbol() goes
 * through available() to open(), where the once_flag makes a failed attempt final. A failed open
 * and a missing function both end in fail().
 */
#include "platform/lazy_library.h"

#include <cstdio>

#include "platform/shared_library.h"

namespace platform {

void LazyLibrary::fail(const std::string& reason) noexcept {
  std::lock_guard lock(failure_lock_);
  // The first reason stays: the text never changes once failure() may have handed it out.
  if (failed_.load(std::memory_order_acquire)) return;
  // Kept for the process's life: callers hold the text as a library's own error text.
  std::snprintf(failure_, sizeof failure_, "%s", reason.c_str());
  // Set after the text and with release, so a thread that sees true in failure() also sees the
  // whole text without taking the lock.
  failed_.store(true, std::memory_order_release);
  std::fprintf(stderr, "boothdesk: %s\n", failure_);
}

void LazyLibrary::open() noexcept {
  std::call_once(opened_, [this] {
    auto library = open_shared_library({soname_}, what_);
    if (!library) {
      fail(library.error().text);
      return;
    }
    handle_ = library->handle;
  });
}

bool LazyLibrary::available() noexcept {
  open();
  return handle_ != nullptr;
}

void* LazyLibrary::symbol(const char* name) noexcept {
  if (!available()) return nullptr;
  auto address = shared_library_symbol(SharedLibrary{handle_, soname_}, name, what_);
  if (!address) {
    // handle_ stays set, so available() remains true and other functions can still be found.
    fail(address.error().text);
    return nullptr;
  }
  return *address;
}

const char* LazyLibrary::failure() const noexcept {
  return failed_.load(std::memory_order_acquire) ? failure_ : nullptr;
}

}  // namespace platform
