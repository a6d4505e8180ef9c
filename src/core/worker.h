#pragma once
// Starting background workers: a plain detached thread per job.
//
// Every worker body runs inside a catch-all: an exception writes a "panic" entry to the crash log
// and ends only that worker. Whatever the body owns (its sending end above all) is dropped when it
// ends, normally or not, so the job's slot then reports "disconnected" and the per-frame update
// frees it. After the body the GUI is woken, so the result is seen on the next frame.
#include <exception>
#include <source_location>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/channel.h"
#include "platform/gui_wake.h"
#include "store/crash_log.h"

namespace app {

// Ends the program with "failed to spawn thread: <system error>" (recorded as a panic).
[[noreturn]] void fail_spawn(const std::system_error& error);

// Starts a thread running `fn`; a refused thread start ends the program (fail_spawn).
template <class F>
std::thread expect_spawned(F&& fn) {
  try {
    return std::thread(std::forward<F>(fn));
  } catch (const std::system_error& error) {
    fail_spawn(error);
  }
}

// Runs `body` on a new detached thread inside the catch-all, then wakes the GUI.
template <class F>
void start_worker(F&& body, std::source_location where = std::source_location::current()) {
  std::thread thread = expect_spawned([fn = std::forward<F>(body), where]() mutable {
    {
      auto owned = std::move(fn);  // dropped at the end of this scope, with its sending end
      try {
        owned();
      } catch (...) {
        crash_log::report_exception(std::current_exception(), where);
      }
    }
    platform::wake_gui();
  });
  thread.detach();
}

// The usual starter tail: a fresh channel whose receiving end replaces the one in `slot`, then
// `work()` on a worker thread; what it returns is the job's one message. `work` must own its inputs
// (copies), never references into App.
template <class T, class Work>
void start_job(channel::Slot<T>& slot, Work&& work, std::source_location where = std::source_location::current()) {
  channel::Sender<T> tx = channel::refill(slot);
  start_worker([tx = std::move(tx), work = std::forward<Work>(work)]() mutable { tx.send(work()); }, where);
}

}  // namespace app
