#pragma once
// Watches one file name in one folder and says when a file of that name appears or is written
// there, without anyone polling for it: an inotify watch on the folder, read by a small thread that
// sleeps in poll() until the kernel reports something. Where inotify cannot be had (no folder yet,
// the watch limit reached, the folder removed), the thread looks for the file by name twice a
// second instead and still signals only when it is there.
//
//   FileWatch watch(folder, "activation-request", [] { wake_gui(); });
//   if (watch.take_signal()) { ... the file arrived since the last take_signal() ... }
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

class FileWatch {
 public:
  // `on_signal` runs on the watch's thread each time the file arrives; it must be cheap and
  // thread-safe (waking the GUI loop is the intended use).
  FileWatch(std::filesystem::path folder, std::string name, std::function<void()> on_signal);
  ~FileWatch();  // stops and joins the thread
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // True when the file arrived since the previous take_signal(), which clears the mark.
  bool take_signal() { return signalled_.exchange(false); }
  bool signalled() const { return signalled_.load(); }
  // True while the kernel watch is in place; false while the fallback looks by name.
  bool kernel_watch() const { return kernel_watch_.load(); }

  // How often the fallback looks for the file.
  static constexpr std::chrono::milliseconds kFallbackInterval{500};

 private:
  void run();
  bool file_present() const;
  void signal();

  std::filesystem::path folder_;
  std::string name_;
  std::function<void()> on_signal_;
  std::atomic<bool> signalled_{false};
  std::atomic<bool> kernel_watch_{false};
  std::atomic<bool> stop_{false};
  int inotify_fd_ = -1;
  int watch_id_ = -1;
  int stop_fd_ = -1;  // an eventfd written to stop the thread
  std::thread thread_;
};

}  // namespace platform
