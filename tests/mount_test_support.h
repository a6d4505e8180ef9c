#pragma once
// Real full and read-only folders for the tests of what the program does when its disk fails: a
// small tmpfs over a folder, or a folder made read-only by a bind mount. The mounts live in a mount
// namespace of the calling thread's own (unshared on first use), so that the rest of the machine
// never sees them; threads the calling thread starts afterwards (the workers) see them too. They
// need the right to mount: without it `PrivateMount::make` returns nothing and the test skips, except
// in CI (CI set), which runs as root and must run them: there `MOUNT_OR_SKIP` fails the test.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

// The mount a test needs, or the test ends: skipped where the right to mount is missing, failed in CI.
#define MOUNT_OR_SKIP(mount, what)                                                                  \
  do {                                                                                              \
    if (!(mount)) {                                                                                 \
      if (std::getenv("CI")) FAIL() << "CI has the right to mount, yet could not mount " << (what); \
      GTEST_SKIP() << "no right to mount " << (what) << " here";                                    \
    }                                                                                               \
  } while (false)

namespace mount_test {

class PrivateMount {
 public:
  enum class Kind { Tmpfs, ReadOnly };

  // A tmpfs of `bytes` over `folder` (created when missing), or `folder` itself read-only.
  static std::optional<PrivateMount> make(Kind kind, const std::filesystem::path& folder, std::size_t bytes = 0) {
    if (!own_namespace()) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string at = folder.string();
    if (kind == Kind::Tmpfs) {
      const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
      if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) return std::nullopt;
    } else {
      if (::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return std::nullopt;
      if (::mount(nullptr, at.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        ::umount2(at.c_str(), MNT_DETACH);
        return std::nullopt;
      }
    }
    return PrivateMount(folder);
  }

  PrivateMount(PrivateMount&& other) noexcept : folder_(std::exchange(other.folder_, {})) {}
  PrivateMount& operator=(PrivateMount&&) = delete;
  ~PrivateMount() { release(); }

  // Takes the mount away again (the folder's own content shows once more).
  void release() {
    if (!folder_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
    folder_.clear();
  }

 private:
  explicit PrivateMount(std::filesystem::path folder) : folder_(std::move(folder)) {}

  static bool own_namespace() {
    thread_local const bool done =
        ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return done;
  }

  std::filesystem::path folder_;
};

}  // namespace mount_test
