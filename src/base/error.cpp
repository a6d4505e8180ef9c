/*
 * Builds an Error from an errno or a std::error_code: the system's message, after the caller's
 * context and a colon when one is given, with only a missing file marked NotFound.
 */
#include "base/error.h"

#include <cerrno>
#include <cstring>

namespace core {

Error Error::from_errno(int err, std::string context) {
  std::string msg = std::strerror(err);
  if (!context.empty()) msg = std::move(context) + ": " + msg;
  return {err == ENOENT ? ErrorKind::NotFound : ErrorKind::Other, std::move(msg)};
}

Error Error::from_error_code(const std::error_code& ec, std::string context) {
  std::string msg = ec.message();
  if (!context.empty()) msg = std::move(context) + ": " + msg;
  bool missing = ec == std::errc::no_such_file_or_directory;
  return {missing ? ErrorKind::NotFound : ErrorKind::Other, std::move(msg)};
}

}  // namespace core
