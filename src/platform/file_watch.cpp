#include "platform/file_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

namespace platform {

namespace {
constexpr std::uint32_t kFileEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr std::uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}  // namespace

FileWatch::FileWatch(std::filesystem::path folder, std::string name, std::function<void()> on_signal)
    : folder_(std::move(folder)), name_(std::move(name)), on_signal_(std::move(on_signal)) {
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd_ >= 0) {
    watch_id_ = inotify_add_watch(inotify_fd_, folder_.c_str(), kFileEvents | kFolderEvents);
    kernel_watch_ = watch_id_ >= 0;
  }
  // A file that is already there (left over, or written while the watch was being set up) counts.
  if (file_present()) signalled_ = true;
  thread_ = std::thread([this] { run(); });
}

FileWatch::~FileWatch() {
  stop_ = true;
  if (stop_fd_ >= 0) {
    std::uint64_t one = 1;
    (void)!write(stop_fd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (inotify_fd_ >= 0) close(inotify_fd_);
  if (stop_fd_ >= 0) close(stop_fd_);
}

bool FileWatch::file_present() const {
  std::error_code ec;
  return std::filesystem::exists(folder_ / name_, ec);
}

void FileWatch::signal() {
  signalled_ = true;
  if (on_signal_) on_signal_();
}

void FileWatch::run() {
  // Room for a burst of events; names in the data folder are short.
  alignas(inotify_event) std::array<char, 4096> buffer{};
  while (true) {
    std::array<pollfd, 2> fds{};
    fds[0] = {stop_fd_, POLLIN, 0};
    fds[1] = {kernel_watch_ ? inotify_fd_ : -1, POLLIN, 0};
    // Without a stop descriptor the thread wakes twice a second to see the stop flag.
    const bool sleep_long = kernel_watch_ && stop_fd_ >= 0;
    const int ready = poll(fds.data(), fds.size(), sleep_long ? -1 : static_cast<int>(kFallbackInterval.count()));
    if (stop_ || (fds[0].revents & POLLIN)) return;
    if (ready < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) {
      bool arrived = false;
      ssize_t n = 0;
      while ((n = read(inotify_fd_, buffer.data(), buffer.size())) > 0) {
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
          inotify_event event{};
          std::memcpy(&event, buffer.data() + at, sizeof event);
          const char* event_name = buffer.data() + at + sizeof(inotify_event);
          if (event.mask & IN_Q_OVERFLOW) {
            arrived = arrived || file_present();  // events were dropped: look for the file itself
          } else if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
            // The folder went away or moved: the watch no longer names the path we look after.
            if (!(event.mask & IN_IGNORED)) inotify_rm_watch(inotify_fd_, watch_id_);
            watch_id_ = -1;
            kernel_watch_ = false;
          } else if ((event.mask & kFileEvents) && event.len > 0 && name_ == event_name) {
            arrived = true;
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
      }
      if (arrived) signal();
    }
    if (!kernel_watch_) {
      // Try to watch again (the folder may exist now); meanwhile look for the file by name.
      if (inotify_fd_ >= 0) {
        watch_id_ = inotify_add_watch(inotify_fd_, folder_.c_str(), kFileEvents | kFolderEvents);
        kernel_watch_ = watch_id_ >= 0;
      }
      if (file_present()) signal();
    }
  }
}

}  // namespace platform
