#pragma once
// The error record of the core, store and file operations: a kind and an English sentence
// that is shown and logged unchanged.
#include <expected>
#include <string>
#include <system_error>

namespace core {

enum class ErrorKind {
  NotFound,  // something missing: a file, a stored document, an environment variable
  Other,
};

struct Error {
  ErrorKind kind = ErrorKind::Other;
  std::string text;

  static Error not_found(std::string t) { return {ErrorKind::NotFound, std::move(t)}; }
  static Error other(std::string t) { return {ErrorKind::Other, std::move(t)}; }
  // From an OS error: ENOENT becomes not-found.
  static Error from_errno(int err, std::string context = {});
  static Error from_error_code(const std::error_code& ec, std::string context = {});

  bool is_not_found() const { return kind == ErrorKind::NotFound; }
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail_other(std::string text) {
  return std::unexpected<Error>(Error::other(std::move(text)));
}
inline std::unexpected<Error> fail_not_found(std::string text) {
  return std::unexpected<Error>(Error::not_found(std::move(text)));
}

}  // namespace core
