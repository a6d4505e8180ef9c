#pragma once
// The timing settings turned into deadlines on the monotonic clock: how long the guest gets
// before each photo and whether the next countdown starts by itself.
#include <chrono>
#include <cstdint>
#include <string>

namespace capture_pacing {

using Clock = std::chrono::steady_clock;

// The timing preferences fields read here (defaults as the settings page has them).
struct TimingPreferences {
  std::uint32_t getReadyDelaySec = 5;
  std::uint32_t betweenPhotosSec = 5;
  std::uint32_t afterLastPhotoSec = 5;
  std::uint32_t retakeDelaySec = 5;
  std::string nextPhotoMode = "auto";
};

struct CaptureTimer {
  Clock::time_point deadline;
  bool starts_by_itself = false;
  bool fired = false;
};

CaptureTimer get_ready_timer(const TimingPreferences& timing, Clock::time_point now);
CaptureTimer between_photos_timer(const TimingPreferences& timing, Clock::time_point now);
CaptureTimer retake_delay_timer(const TimingPreferences& timing, Clock::time_point now);
Clock::time_point after_last_photo_deadline(const TimingPreferences& timing, Clock::time_point now);

// 0 when the deadline is not after now, else the time left rounded up to whole seconds.
std::uint64_t whole_seconds_left(Clock::time_point deadline, Clock::time_point now);

}  // namespace capture_pacing
