#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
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

Directory::~Directory() { close_fd(fd_); }

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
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

}  // namespace platform
