#pragma once
// The Sound page's "Test countdown" rehearsal: the active Event's countdown run through in the frame loop,
// one number a second from the highest down, with its voice when the Event allows it.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <vector>

namespace settings_ui {

struct CountdownTestRun {
  std::chrono::steady_clock::time_point next_tick;
  bool voice = true;            // the Event's countdownVoiceEnabled (true unless it says false)
  std::uint32_t remaining = 0;  // numbers still to come (at most 7)
  std::uint32_t shown = 0;      // the number on screen, 0 before the first
};

// A run of min(seconds, 7) numbers for `event`, the first due at `now`.
CountdownTestRun new_countdown_test_run(const nlohmann::json& event, std::uint32_t seconds,
                                        std::chrono::steady_clock::time_point now);
// The numbers that became due by `now`, highest first; the run moves on past them.
std::vector<std::uint32_t> tick_countdown_test_run(CountdownTestRun& run, std::chrono::steady_clock::time_point now);
// True once every number was due and the last one's second has passed.
bool countdown_test_complete(const CountdownTestRun& run, std::chrono::steady_clock::time_point now);

}  // namespace settings_ui
