#include "base/fsutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

namespace fsutil {
namespace {

core::Status write_through(const std::filesystem::path& tmp, const std::filesystem::path& path,
                           std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return core::fail(core::Error::from_error_code(ec));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return core::fail(core::Error::from_errno(errno));
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return core::fail(core::Error::from_errno(err));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return core::fail(core::Error::from_errno(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return core::fail(core::Error::from_errno(err));
  }
  return {};
}

}  // namespace

core::Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  return write_through(tmp, path, bytes);
}

core::Status write_file_replacing_extension(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path tmp = path;
  tmp.replace_extension("tmp");
  return write_through(tmp, path, bytes);
}

core::Status write_file_unique_tmp(const std::filesystem::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::filesystem::path tmp = path;
  tmp += "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rd()) + ".tmp";
  return write_through(tmp, path, bytes);
}

core::Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                    std::string_view too_large_text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return core::fail(core::Error::from_errno(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return core::fail(core::Error::from_errno(err));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return core::fail(core::Error::from_errno(EISDIR));
  }
  if (static_cast<std::size_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return core::fail_other(std::string(too_large_text));
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return core::fail(core::Error::from_errno(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > max_bytes) {  // grew while being read
      ::close(fd);
      return core::fail_other(std::string(too_large_text));
    }
  }
  ::close(fd);
  return out;
}

}  // namespace fsutil
