#pragma once
// Libraries the program calls by their own C names but opens only on the first call: the program
// does not link them, so the dynamic loader does not map them (and the many libraries they bring)
// before main. A module per library (lazy_curl.cpp, lazy_cups.cpp …) defines each entry point the
// program uses with the library's own signature; the definition opens the library once, takes the
// entry point once and calls through:
//
//   BOOTHDESK_LAZY_ENTRY(curl_library(), CURLE_FAILED_INIT, CURLcode, curl_easy_perform, (CURL* h), (h))
//
// When the library or the entry point is missing, the call returns the given failure value (a
// null pointer, the library's own "failed" code) and the reason is written once to stderr; the
// module's other entry points (the library's error texts) answer with that reason.
#include <atomic>
#include <mutex>
#include <string>

namespace platform {

class LazyLibrary {
 public:
  // `soname`: the file the loader searches for (the versioned name of the headers' ABI); `what`:
  // the library for a person ("The HTTP library (libcurl)").
  constexpr LazyLibrary(const char* soname, const char* what) : soname_(soname), what_(what) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // The address of `name`, opening the library on the first call (from any thread); null when the
  // library or the entry point is missing.
  void* symbol(const char* name) noexcept;
  // "<what> is not available: <reason>" once the library or an entry point was found missing, else
  // null. The text stays valid for the process's life.
  const char* failure() const noexcept;
  // Opens the library if it is not open yet; true when it is.
  bool available() noexcept;

 private:
  void open() noexcept;
  void fail(const std::string& reason) noexcept;

  const char* soname_;
  const char* what_;
  std::once_flag opened_;
  void* handle_ = nullptr;
  std::mutex failure_lock_;
  std::atomic<bool> failed_{false};
  char failure_[512] = {};  // written once, before failed_ is set
};

}  // namespace platform

// Defines the C entry point `name` (declared by the library's header: the definition must match
// it) as a call through the loaded library, or `fallback` when it is missing. `params` is the
// parenthesised parameter list, `args` the parenthesised argument names.
// NOLINTBEGIN(bugprone-macro-parentheses): a type, a name and lists, which parentheses would change.
#define BOOTHDESK_LAZY_ENTRY(library, fallback, ret, name, params, args)                    \
  extern "C" ret(name) params {                                                             \
    static const auto entry = reinterpret_cast<decltype(&::name)>((library).symbol(#name)); \
    if (entry == nullptr) return fallback;                                                  \
    return entry args;                                                                      \
  }
// NOLINTEND(bugprone-macro-parentheses)
