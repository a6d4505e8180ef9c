#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

EntryType type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::Regular;
  if (S_ISDIR(mode)) return EntryType::Directory;
  if (S_ISLNK(mode)) return EntryType::Link;
  return EntryType::Other;
}

FileInfo info_of(const struct stat& st) {
  FileInfo info;
  info.type = type_of_mode(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.mtime_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.change_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return info;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() { close_fd(fd_); }

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::optional<FileInfo> ReadOnlyFile::info() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return info_of(st);
}

std::optional<std::size_t> ReadOnlyFile::read_at(std::uint64_t offset, void* out, std::size_t size) const {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd_, static_cast<char*>(out) + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

Directory::~Directory() { close_fd(fd_); }

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::optional<FileInfo> path_info(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return info_of(st);
}

std::optional<Directory> Directory::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Directory(fd);
}

std::optional<Directory> Directory::open_no_link(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Directory(fd);
}

std::optional<Directory> Directory::open_child(const std::string& name) const {
  int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Directory(fd);
}

bool Directory::list(std::vector<DirEntry>& out) const {
  alignas(8) char buf[32768];
  for (;;) {
    ssize_t n = ::getdents64(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    for (ssize_t pos = 0; pos < n;) {
      dirent64 d{};
      std::memcpy(&d, buf + pos, offsetof(dirent64, d_name));
      const char* name = buf + pos + offsetof(dirent64, d_name);
      pos += d.d_reclen;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      DirEntry e;
      e.name = name;
      switch (d.d_type) {
        case DT_REG:
          e.type = EntryType::Regular;
          break;
        case DT_DIR:
          e.type = EntryType::Directory;
          break;
        case DT_LNK:
          e.type = EntryType::Link;
          break;
        case DT_UNKNOWN: {  // some file systems leave the type to a stat
          auto i = info(e.name);
          if (!i) continue;  // gone already
          e.type = i->type;
          break;
        }
        default:
          e.type = EntryType::Other;
      }
      out.push_back(std::move(e));
    }
  }
}

std::optional<FileInfo> Directory::info(const std::string& name) const {
  struct stat st {};
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return info_of(st);
}

std::optional<FileInfo> Directory::self_info() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return info_of(st);
}

std::optional<ReadOnlyFile> Directory::open_file(const std::string& name, OpenRefusal* refusal) const {
  int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) return ReadOnlyFile(fd);
  if (refusal) {
    if (errno == ELOOP)
      *refusal = OpenRefusal::Link;
    else if (errno == ENOENT || errno == ENOTDIR)
      *refusal = OpenRefusal::Missing;
    else
      *refusal = OpenRefusal::Other;
  }
  return std::nullopt;
}

std::unique_ptr<DirectoryWatch> DirectoryWatch::create() {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<DirectoryWatch>(new DirectoryWatch(fd));
}

DirectoryWatch::~DirectoryWatch() { ::close(fd_); }

std::optional<int> DirectoryWatch::watch(const Directory& folder, bool writes) {
  std::uint32_t mask =
      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (writes) mask |= IN_MODIFY | IN_CLOSE_WRITE;
  // The descriptor's own entry in /proc names exactly the open folder.
  std::string self = "/proc/self/fd/" + std::to_string(folder.native_handle());
  int id = ::inotify_add_watch(fd_, self.c_str(), mask);
  if (id < 0) return std::nullopt;
  return id;
}

void DirectoryWatch::unwatch(int id) { ::inotify_rm_watch(fd_, id); }

bool DirectoryWatch::take_changes(std::vector<Change>& out) {
  alignas(inotify_event) char buf[65536];
  bool whole = true;
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return whole && errno == EAGAIN;
    }
    if (n == 0) return false;
    for (ssize_t pos = 0; pos < n;) {
      inotify_event e{};
      std::memcpy(&e, buf + pos, sizeof e);
      const char* name = buf + pos + sizeof e;
      pos += static_cast<ssize_t>(sizeof e + e.len);
      if (e.mask & IN_Q_OVERFLOW) {
        whole = false;
        continue;
      }
      Change c;
      c.watch = e.wd;
      if (e.len > 0) c.name = std::string(name, ::strnlen(name, e.len));
      c.ended = (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0;
      out.push_back(std::move(c));
    }
  }
}

}  // namespace platform
