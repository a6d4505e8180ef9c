/*
 * Wraps dlopen and dlsym so that a library that won't load, or one lacking an entry point, yields
 * an error naming what it was needed for.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

core::Result<SharedLibrary> open_shared_library(std::initializer_list<const char*> names, std::string_view what) {
  std::string reasons;
  for (const char* name : names) {
    // Local: its names serve only the table made from it, never another library's look-ups.
    if (void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) return SharedLibrary{handle, name};
    // Fetched before the next dlopen can replace it. If two names fail, the error carries both
    // reasons, joined by "; ".
    const char* reason = ::dlerror();
    if (!reasons.empty()) reasons += "; ";
    reasons += reason ? reason : name;
  }
  return core::fail_not_found(std::string(what) + " is not available: " + reasons);
}

core::Result<void*> shared_library_symbol(const SharedLibrary& library, const char* symbol, std::string_view what) {
  ::dlerror();
  void* address = library.handle ? ::dlsym(library.handle, symbol) : nullptr;
  if (address == nullptr)
    return core::fail_other(std::string(what) + " is not available: " + library.name + " lacks " + symbol);
  return address;
}

}  // namespace platform
