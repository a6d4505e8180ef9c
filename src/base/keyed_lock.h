#pragma once
// One mutex per key for the life of the process: the lock of a stored job that several workers
// read, change and save (a few bytes per key ever locked).
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace keyed_lock {

std::mutex& mutex_for(std::string_view key);

// The held lock of one key.
class Held {
 public:
  Held() = default;
  Held(std::unique_lock<std::mutex> lock, std::string key) : lock_(std::move(lock)), key_(std::move(key)) {}
  bool holds(std::string_view key) const { return lock_.owns_lock() && key_ == key; }

 private:
  std::unique_lock<std::mutex> lock_;
  std::string key_;
};

// Waits for the key's lock (worker threads).
Held acquire(std::string key);
// The key's lock when no one holds it, else nothing (the GUI thread never waits).
std::optional<Held> try_acquire(std::string key);

}  // namespace keyed_lock
