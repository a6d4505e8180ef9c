#pragma once
// Libraries that only some work needs (video, RAW files, sound), opened when that work first runs
// instead of by the loader before main: the window comes up without paying for them, and a machine
// that lacks one still runs everything else, the work that needs it failing with a clear error.
//
//   open_shared_library(names, what)   the first of `names` that opens; the error names `what`
//   take_symbol(library, slot, name, what)   sets a function pointer to the entry point `name`
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"

namespace platform {

// An opened library. Never closed: entry points taken from it stay valid for the process's life.
struct SharedLibrary {
  void* handle = nullptr;
  std::string name;  // the file name that opened
};

// Opens the first of `names` (file names the dynamic loader searches for, most wanted first). The
// error reads "<what> is not available: <the loader's reason>".
core::Result<SharedLibrary> open_shared_library(std::initializer_list<const char*> names, std::string_view what);

// The address of `symbol` in `library`, or the error "<what> is not available: <library> lacks <symbol>".
core::Result<void*> shared_library_symbol(const SharedLibrary& library, const char* symbol, std::string_view what);

// Points `slot` (declared with the entry point's own type, decltype(&::name)) at `symbol`.
template <class Function>
core::Status take_symbol(const SharedLibrary& library, Function& slot, const char* symbol, std::string_view what) {
  static_assert(std::is_pointer_v<Function> && std::is_function_v<std::remove_pointer_t<Function>>);
  auto address = shared_library_symbol(library, symbol, what);
  if (!address) return std::unexpected(address.error());
  slot = reinterpret_cast<Function>(*address);
  return {};
}

}  // namespace platform
