#pragma once
// The per-machine settings records that construction loads at start (each falls back to its
// defaults) and that the page editing it writes back. The other areas' settings (kiosk, effects,
// the modes', webcam, face guide) are kept in those areas.
#include <cstdint>
#include <optional>
#include <string>

#include "booth/countdown_rehearsal.h"
#include "booth/screen.h"
#include "booth/sound.h"
#include "booth/timing.h"
#include "camera/live_view.h"
#include "print/print_queue.h"

namespace app {

struct SettingsRecords {
  settings_ui::TimingPreferences timing;           // capture pacing and time-outs of the guest flow
  screen::ScreenSettings welcome_screen;           // welcome screen look
  live_view::LiveViewSettings live_view_settings;  // live-view screen look and take-photo button
  print_queue::PrintFit print_fit = print_queue::PrintFit::Fit;
  std::uint8_t print_copies = 1;
  std::string selected_printer;  // printer used for prints ("" for none)
  sound::SoundSettings sound;    // countdown voice preset and on/off
  // The Sound page's test countdown while it runs.
  std::optional<settings_ui::CountdownTestRun> sound_test;
};

}  // namespace app
