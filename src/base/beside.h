#pragma once
// Work started beside the calling thread, for a result the caller waits for later.
#include <future>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>

namespace beside {

// Runs `fn` on a thread of its own; when no thread can start, it runs on the thread that first asks
// the future for its result.
template <class F>
std::future<std::invoke_result_t<std::decay_t<F>&>> start(F&& fn) {
  auto work = std::make_shared<std::decay_t<F>>(std::forward<F>(fn));
  auto run = [work] { return (*work)(); };
  try {
    return std::async(std::launch::async, run);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, run);
  }
}

}  // namespace beside
