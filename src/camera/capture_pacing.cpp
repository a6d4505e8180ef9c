/*
 * Adds configured seconds to a time given by the caller; nothing here reads the clock itself.
 */
#include "camera/capture_pacing.h"

namespace capture_pacing {
namespace {

CaptureTimer timer(Clock::time_point now, std::uint32_t seconds, bool by_itself) {
  return {now + std::chrono::seconds(seconds), by_itself, false};
}

}  // namespace

CaptureTimer get_ready_timer(const TimingPreferences& t, Clock::time_point now) {
  // Any mode but `shutter` starts this countdown by itself, while the two timers below need
  // exactly `auto`.
  return timer(now, t.getReadyDelaySec, t.nextPhotoMode != "shutter");
}
CaptureTimer between_photos_timer(const TimingPreferences& t, Clock::time_point now) {
  return timer(now, t.betweenPhotosSec, t.nextPhotoMode == "auto");
}
CaptureTimer retake_delay_timer(const TimingPreferences& t, Clock::time_point now) {
  return timer(now, t.retakeDelaySec, t.nextPhotoMode == "auto");
}
Clock::time_point after_last_photo_deadline(const TimingPreferences& t, Clock::time_point now) {
  return now + std::chrono::seconds(t.afterLastPhotoSec);
}

std::uint64_t whole_seconds_left(Clock::time_point deadline, Clock::time_point now) {
  if (deadline <= now) return 0;
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
  // Adding one nanosecond less than a second before dividing rounds up: 4.2 s gives 5, exactly 4 s
  // gives 4.
  return static_cast<std::uint64_t>((left + 999'999'999) / 1'000'000'000);
}

}  // namespace capture_pacing
