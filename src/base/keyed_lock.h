#pragma once
// Locks named by a text key ("<account>/<job id>"), one mutex per key for the life of the process:
// the threads that read, change and save one stored record hold its key's lock, so no one saves a
// stale copy over a newer one. Worker threads wait for a lock; the GUI thread only tries it.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace keyed_lock {

class Held {
 public:
  Held() = default;
  Held(std::unique_lock<std::mutex> lock, std::string key) : lock_(std::move(lock)), key_(std::move(key)) {}
  bool holds(std::string_view key) const { return lock_.owns_lock() && key_ == key; }

 private:
  std::unique_lock<std::mutex> lock_;
  std::string key_;
};

// Waits for the key's lock.
Held lock(std::string key);
// The key's lock when no one holds it, else nothing.
std::optional<Held> try_lock(std::string key);

}  // namespace keyed_lock
