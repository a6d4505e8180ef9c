/*
 * Does file work through POSIX calls and hands failures back as a core::Error. Both writers go the
 * same way: create_temp_beside makes a fresh file in the target's folder, fill_temp writes,
 * flushes and closes it, and then rename() or link() gives it the final name. A failure at any
 * step after the creation unlinks the temporary file. New files come from open_new, which first
 * calls the test hook, a process-wide value guarded by a mutex.
 */
#include "base/fsutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <random>

#include <fmt/format.h>

namespace fsutil {
namespace {

// Names already taken are passed over; this many in a row means something is wrong.
constexpr int kTempAttempts = 8;

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

std::function<void(const std::filesystem::path&)>& before_create_hook() {
  static std::function<void(const std::filesystem::path&)> hook;
  return hook;
}

core::Status create_parent(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return core::fail(core::Error::from_error_code(ec));
  return {};
}

// write() may take fewer bytes than offered, so pointer and count move by what was taken: when 4
// of 10 bytes are accepted, the next call offers the last 6. Empty input succeeds without a call.
core::Status write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::fail(core::Error::from_errno(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

// Writes, flushes and closes the temporary file; removes it on failure.
core::Status fill_temp(TempFile& tmp, std::string_view bytes) {
  auto written = write_all(tmp.fd, bytes);
  int err = 0;
  // The flush must come before the caller's rename or link, or the final name could reach the disk
  // ahead of the contents.
  if (written && ::fsync(tmp.fd) != 0) err = errno;
  // The descriptor is closed even after a failed write, but a close error counts only when nothing
  // failed earlier, so the first cause is reported.
  if (::close(tmp.fd) != 0 && written && err == 0) err = errno;
  tmp.fd = -1;
  if (!written || err != 0) {
    ::unlink(tmp.path.c_str());
    return written ? core::fail(core::Error::from_errno(err)) : core::fail(written.error());
  }
  return {};
}

// The descriptor, or minus the errno.
int open_new(const std::filesystem::path& path, mode_t mode) {
  std::function<void(const std::filesystem::path&)> hook;
  {
    // The hook is copied under the lock and called after its release, so a hook that itself calls
    // set_before_create does not deadlock.
    std::lock_guard lock(hook_mutex());
    hook = before_create_hook();
  }
  if (hook) hook(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  return fd >= 0 ? fd : -errno;
}

}  // namespace

std::filesystem::path temp_path_beside(const std::filesystem::path& target) {
  // Each thread has its own generator, so drawing a name needs no lock. A draw of 255 for
  // data/a.json gives data/.a.json.00000000000000ff.tmp, in the same folder because rename() and
  // link() cannot cross file systems.
  static thread_local std::mt19937_64 rng{[] {
    std::random_device rd;
    return (std::uint64_t{rd()} << 32) ^ rd();
  }()};
  return target.parent_path() / fmt::format(".{}.{:016x}.tmp", target.filename().string(), rng());
}

core::Result<int> create_new_file(const std::filesystem::path& path, mode_t mode) {
  int fd = open_new(path, mode);
  if (fd < 0) return core::fail(core::Error::from_errno(-fd));
  return fd;
}

core::Result<TempFile> create_temp_beside(const std::filesystem::path& target, mode_t mode) {
  // Starting at EEXIST lets the first attempt run; when all eight names are taken, it is also the
  // error returned.
  int err = EEXIST;
  for (int attempt = 0; attempt < kTempAttempts && err == EEXIST; ++attempt) {
    TempFile tmp{-1, temp_path_beside(target)};
    int fd = open_new(tmp.path, mode);
    if (fd >= 0) {
      tmp.fd = fd;
      return tmp;
    }
    err = -fd;  // only a taken name is worth another try
  }
  return core::fail(core::Error::from_errno(err));
}

core::Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  if (auto made = create_parent(path); !made) return made;
  auto tmp = create_temp_beside(path, mode);
  if (!tmp) return core::fail(tmp.error());
  if (auto filled = fill_temp(*tmp, bytes); !filled) return filled;
  // The new file brings its own mode, not that of the file it replaces. Where `path` is a symbolic
  // link, the link itself is replaced and its target stays untouched.
  if (::rename(tmp->path.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp->path.c_str());
    return core::fail(core::Error::from_errno(err));
  }
  return {};
}

core::Result<bool> write_file_if_absent(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  auto tmp = create_temp_beside(path, mode);
  if (!tmp) return core::fail(tmp.error());
  if (auto filled = fill_temp(*tmp, bytes); !filled) return core::fail(filled.error());
  // link() never replaces an existing name, a link included.
  int linked = ::link(tmp->path.c_str(), path.c_str());
  // Saved at once, because the unlink() below may overwrite errno. After a successful link the
  // contents live on under `path` when the temporary name goes.
  int err = errno;
  ::unlink(tmp->path.c_str());
  if (linked == 0) return true;
  if (err == EEXIST) return false;
  return core::fail(core::Error::from_errno(err));
}

core::Status make_private_dir(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return core::fail(core::Error::from_errno(errno, path.string()));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return core::fail(core::Error::from_errno(errno, path.string()));
  if (!S_ISDIR(st.st_mode)) return core::fail(core::Error::from_errno(ENOTDIR, path.string()));
  // The mask only takes rights away: 0755 becomes 0700, and 0550 becomes 0500.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 0700) != 0)
    return core::fail(core::Error::from_errno(errno, path.string()));
  return {};
}

core::Status make_private_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return core::fail(core::Error::from_errno(errno, path.string()));
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  // Works on the open descriptor, so the file checked is the file changed even if the name is
  // moved meanwhile.
  if (err == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0600) != 0) err = errno;
  ::close(fd);
  if (err != 0) return core::fail(core::Error::from_errno(err, path.string()));
  return {};
}

core::Status narrow_to_private(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return core::fail(core::Error::from_errno(errno, path.string()));
  }
  if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 0600) != 0)
    return core::fail(core::Error::from_errno(errno, path.string()));
  return {};
}

core::Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                    std::string_view too_large_text) {
  // O_NONBLOCK: opening a FIFO with no writer returns at once instead of waiting for one.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return core::fail(core::Error::from_errno(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return core::fail(core::Error::from_errno(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return core::fail_other(fmt::format("{} is not a regular file", path.filename().string()));
  }
  // A file of exactly `max_bytes` passes. The size can change after this test, so the loop counts
  // again and overshoots by at most one 65536-byte buffer before it stops.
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

namespace testing {
void set_before_create(std::function<void(const std::filesystem::path&)> hook) {
  std::lock_guard lock(hook_mutex());
  before_create_hook() = std::move(hook);
}
}  // namespace testing

}  // namespace fsutil
