/*
 * Runs a short countdown by polling: the caller passes in the current time, and the run holds the
 * next due time and the numbers left.
 */
#include "booth/countdown_rehearsal.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "booth/timing.h"

namespace settings_ui {

CountdownTestRun new_countdown_test_run(const nlohmann::json& event, std::uint32_t seconds,
                                        std::chrono::steady_clock::time_point now) {
  CountdownTestRun run;
  run.next_tick = now;
  run.voice = countdown_voice_enabled(event);
  run.remaining = std::min<std::uint32_t>(seconds, 7);
  return run;
}

std::vector<std::uint32_t> tick_countdown_test_run(CountdownTestRun& run, std::chrono::steady_clock::time_point now) {
  std::vector<std::uint32_t> due;
  while (run.remaining > 0 && now >= run.next_tick) {
    run.shown = run.remaining;
    due.push_back(run.remaining);
    --run.remaining;
    // Steps from the planned time, not from now, so late frames cause no drift. A first call 2.5
    // seconds late with 3 remaining returns 3, 2, 1.
    run.next_tick += std::chrono::seconds(1);
  }
  return due;
}

bool countdown_test_complete(const CountdownTestRun& run, std::chrono::steady_clock::time_point now) {
  return run.remaining == 0 && now >= run.next_tick;
}

}  // namespace settings_ui
