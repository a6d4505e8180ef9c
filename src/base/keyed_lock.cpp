#include "base/keyed_lock.h"

#include <map>

namespace keyed_lock {

namespace {

struct Registry {
  std::mutex guard;
  std::map<std::string, std::shared_ptr<std::mutex>, std::less<>> locks;
};

// The key's mutex; entries stay for the process (one per record ever locked, a few bytes each).
std::mutex& mutex_of(const std::string& key) {
  static Registry r;
  std::lock_guard guard(r.guard);
  auto& slot = r.locks[key];
  if (!slot) slot = std::make_shared<std::mutex>();
  return *slot;
}

}  // namespace

Held lock(std::string key) {
  std::unique_lock held(mutex_of(key));
  return Held(std::move(held), std::move(key));
}

std::optional<Held> try_lock(std::string key) {
  std::unique_lock held(mutex_of(key), std::try_to_lock);
  if (!held.owns_lock()) return std::nullopt;
  return Held(std::move(held), std::move(key));
}

}  // namespace keyed_lock
