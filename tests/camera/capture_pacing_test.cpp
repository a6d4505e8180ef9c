// Capture pacing on an injected clock.
#include <gtest/gtest.h>

#include "camera/capture_pacing.h"

using namespace capture_pacing;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Checks the timer functions by handing them a fixed start time, so the expected values need no
// waiting. Each timer is built from TimingPreferences and that start; its deadline is then
// compared directly or turned into a countdown by whole_seconds_left.
TEST(CapturePacing, CountdownOfTheDefaultGetReadyTimer) {
  const Clock::time_point t0{seconds(1000)};
  TimingPreferences defaults;
  auto timer = get_ready_timer(defaults, t0);
  EXPECT_TRUE(timer.starts_by_itself);
  EXPECT_FALSE(timer.fired);
  struct Case {
    milliseconds at;
    std::uint64_t left;
  } cases[] = {{milliseconds(0), 5},    {milliseconds(800), 5},  {milliseconds(1000), 4},
               {milliseconds(1001), 4}, {milliseconds(2500), 3}, {milliseconds(3999), 2},
               {milliseconds(4999), 1}, {milliseconds(5000), 0}, {seconds(3600), 0}};
  // Part seconds round up: at 1001 ms there are 3999 ms left, shown as 4, and at 4999 ms the last
  // millisecond still shows 1. Past the deadline the count stays at 0 and must not wrap, as it is
  // unsigned.
  for (const auto& c : cases) EXPECT_EQ(whole_seconds_left(timer.deadline, t0 + c.at), c.left) << c.at.count();
  EXPECT_EQ(whole_seconds_left(t0 + milliseconds(4200), t0), 5u);
  EXPECT_EQ(after_last_photo_deadline(defaults, t0), t0 + seconds(5));
}

TEST(CapturePacing, ModesDecideWhichTimersStartByThemselves) {
  struct Case {
    const char* mode;
    bool get_ready, between, retake;
  } cases[] = {
      {"auto", true, true, true},   {"next", true, false, false}, {"shutter", false, false, false},
      {"Auto", true, false, false}, {"", true, false, false},
  };
  const Clock::time_point t0{seconds(50)};
  for (const auto& c : cases) {
    TimingPreferences t;
    // The mode is matched in exact case: Auto gives the same timers as next, not as auto.
    t.nextPhotoMode = c.mode;
    t.getReadyDelaySec = 1;
    t.betweenPhotosSec = 2;
    t.retakeDelaySec = 3;
    t.afterLastPhotoSec = 4;
    auto g = get_ready_timer(t, t0), b = between_photos_timer(t, t0), r = retake_delay_timer(t, t0);
    EXPECT_EQ(g.starts_by_itself, c.get_ready) << c.mode;
    EXPECT_EQ(b.starts_by_itself, c.between) << c.mode;
    EXPECT_EQ(r.starts_by_itself, c.retake) << c.mode;
    // Deadlines are filled in even for timers that do not start by themselves. The four different
    // delays would reveal a timer that reads the wrong field.
    EXPECT_EQ(g.deadline, t0 + seconds(1));
    EXPECT_EQ(b.deadline, t0 + seconds(2));
    EXPECT_EQ(r.deadline, t0 + seconds(3));
    EXPECT_EQ(after_last_photo_deadline(t, t0), t0 + seconds(4));
  }
}

TEST(CapturePacing, ZeroDelayIsDueAtOnce) {
  TimingPreferences t;
  t.getReadyDelaySec = 0;
  const Clock::time_point t0{seconds(7)};
  EXPECT_EQ(whole_seconds_left(get_ready_timer(t, t0).deadline, t0), 0u);
  t.retakeDelaySec = 4294967295u;
  // The largest 32-bit delay must come back unchanged, which fails if any step goes through a
  // signed 32-bit count.
  EXPECT_EQ(whole_seconds_left(retake_delay_timer(t, t0).deadline, t0), 4294967295u);
}
