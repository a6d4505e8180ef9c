#include "base/keyed_lock.h"

#include <functional>
#include <map>
#include <memory>

namespace keyed_lock {

std::mutex& mutex_for(std::string_view key) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> locks;
  std::lock_guard hold(guard);
  auto it = locks.find(key);
  if (it == locks.end()) it = locks.emplace(std::string(key), std::make_unique<std::mutex>()).first;
  return *it->second;
}

Held acquire(std::string key) {
  std::unique_lock lock(mutex_for(key));
  return Held(std::move(lock), std::move(key));
}

std::optional<Held> try_acquire(std::string key) {
  std::unique_lock lock(mutex_for(key), std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return Held(std::move(lock), std::move(key));
}

}  // namespace keyed_lock
