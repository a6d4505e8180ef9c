#pragma once
// Directories read through their descriptors (entry types from the listing itself, links never
// followed below the folder opened) and files opened for reading without following a link.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace platform {

enum class EntryType : std::uint8_t { Regular, Directory, Link, Other };

struct FileInfo {
  EntryType type = EntryType::Other;
  std::uint64_t size = 0;
  std::optional<std::int64_t> mtime_seconds;  // nothing when the system gives no time
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // When the entry or its metadata last changed, in nanoseconds since 1970 (a folder's changes with
  // every entry made, removed or renamed in it); 0 when the system gives none.
  std::int64_t change_ns = 0;
  bool same_file(const FileInfo& other) const { return device == other.device && inode == other.inode; }
};

struct DirEntry {
  std::string name;
  EntryType type = EntryType::Other;
};

// A file open for reading.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  ~ReadOnlyFile();
  ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // What the open descriptor itself is (not what its name points to now).
  std::optional<FileInfo> info() const;
  // Up to `size` bytes from `offset` into `out` (fewer at the end); nothing on a read error.
  std::optional<std::size_t> read_at(std::uint64_t offset, void* out, std::size_t size) const;
  int native_handle() const { return fd_; }

 private:
  int fd_;
};

enum class OpenRefusal : std::uint8_t {
  Link,     // the name is a symbolic link
  Missing,  // nothing by that name (any more)
  Other,    // any other error
};

// What a path names now, links followed as `Directory::open` follows them; nothing when it names nothing.
std::optional<FileInfo> path_info(const std::filesystem::path& path);

class Directory {
 public:
  // Opens a folder by its path (links in the path are followed, as for any path the program is given).
  static std::optional<Directory> open(const std::filesystem::path& path);
  // As `open`, but refuses a path whose last part is a link.
  static std::optional<Directory> open_no_link(const std::filesystem::path& path);
  ~Directory();
  Directory(Directory&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // A folder inside this one; a link by that name is refused.
  std::optional<Directory> open_child(const std::string& name) const;
  // Every entry but "." and "..", in the order the system lists them, each with its own type (a link
  // is a Link, whatever it points to). False when the folder cannot be read. Lists once: a second
  // call on the same Directory finds nothing more.
  bool list(std::vector<DirEntry>& out) const;
  // The entry's own metadata (a link is not followed).
  std::optional<FileInfo> info(const std::string& name) const;
  // Opens a file inside this folder for reading; never follows a link and never blocks on a FIFO.
  std::optional<ReadOnlyFile> open_file(const std::string& name, OpenRefusal* refusal = nullptr) const;
  // What the open folder itself is.
  std::optional<FileInfo> self_info() const;
  int native_handle() const { return fd_; }

 private:
  explicit Directory(int fd) : fd_(fd) {}
  int fd_;
};

// Tells what changed in a set of folders since it was last asked, without a thread and without
// waiting: one inotify instance, read when asked. A watch is put on an open folder through its
// descriptor, so it is always on exactly the folder that was opened, whatever its name points to
// meanwhile.
class DirectoryWatch {
 public:
  // Nothing when the system gives no such watch.
  static std::unique_ptr<DirectoryWatch> create();
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Watches entries coming, going and being renamed in `folder`, the metadata of the folder and of
  // its entries, and with `writes` also its files being written. The watch's id, or nothing (the
  // watch limit reached, say). A folder watched twice keeps its first id.
  std::optional<int> watch(const Directory& folder, bool writes);
  void unwatch(int id);

  struct Change {
    int watch = -1;
    std::string name;    // the entry concerned; empty for the folder itself
    bool ended = false;  // the folder itself was moved or removed, or its watch ended
  };
  // Appends every change reported since the last call. False when changes were lost (the system's
  // queue overflowed) or could not be read: then anything may have changed.
  bool take_changes(std::vector<Change>& out);

 private:
  explicit DirectoryWatch(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
