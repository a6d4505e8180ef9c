#pragma once
// Running the real per-frame update in the booth tests: frames 50 ms of booth time apart with real
// time between them for the camera and the workers, and the camera preview stopped at the end.
#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/apply_camera.h"

namespace booth_run {

// Draws frames (advancing `now` by 50 ms each, `pause` of real time after each) until `done` holds
// or `limit` of real time passed.
template <class Draw, class Done>
bool run_until(app::Instant& now, Draw draw, Done done, std::chrono::seconds limit,
               std::chrono::milliseconds pause = std::chrono::milliseconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    now += std::chrono::milliseconds(50);
    draw();
    std::this_thread::sleep_for(pause);
  }
  return done();
}

// Stops the camera preview and waits (at most a second) for its thread to let go of the camera.
inline void stop_preview(app::App& app) {
  app::stop_camera_preview(app.camera.camera_preview);
  for (int i = 0; i < 200 && app.camera.camera_preview.running(); ++i) {
    app::update_camera_preview(app.camera.camera_preview, false, "", app::Clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace booth_run
