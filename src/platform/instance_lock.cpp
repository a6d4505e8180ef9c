#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

namespace platform {

namespace {
std::mutex g_mutex;
int g_lock_fd = -1;  // the held lock, never closed
}  // namespace

InstanceLock lock_instance(const std::filesystem::path& lock_file) {
  std::lock_guard lock(g_mutex);
  if (g_lock_fd >= 0) return InstanceLock::Acquired;
  std::error_code ec;
  if (lock_file.has_parent_path()) std::filesystem::create_directories(lock_file.parent_path(), ec);
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return InstanceLock::Failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? InstanceLock::Held : InstanceLock::Failed;
  }
  g_lock_fd = fd;
  return InstanceLock::Acquired;
}

std::filesystem::path executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

}  // namespace platform
