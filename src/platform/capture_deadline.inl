// Template part of platform/capture.h.
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

template <class T, class F>
core::Result<T> run_with_deadline(F body, std::chrono::milliseconds timeout, const std::string& timeout_text) {
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<core::Result<T>> result;
  };
  auto state = std::make_shared<State>();
  std::thread([state, body = std::move(body)]() mutable {
    core::Result<T> r = [&]() -> core::Result<T> {
      try {
        return body();
      } catch (const std::exception& e) {
        return core::fail_other(e.what());
      }
    }();
    {
      std::lock_guard lock(state->mutex);
      state->result.emplace(std::move(r));
    }
    state->cv.notify_all();
  }).detach();
  std::unique_lock lock(state->mutex);
  if (!state->cv.wait_for(lock, timeout, [&] { return state->result.has_value(); })) {
    return core::fail_other(timeout_text);
  }
  return std::move(*state->result);
}

}  // namespace platform
