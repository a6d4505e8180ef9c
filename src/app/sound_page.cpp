#include "app/sound_page.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "app/timing_page.h"
#include "core/core.h"

namespace app {

using namespace std::chrono_literals;
namespace sp = views::sound_page;

namespace {

const nlohmann::json* find_event(const App& app, const std::string& id) {
  if (id.empty()) return nullptr;
  for (const auto& e : app.account.events)
    if (e.is_object())
      if (auto it = e.find("id"); it != e.end() && it->is_string() && it->get<std::string>() == id) return &e;
  return nullptr;
}

// Saves `next` outside preview mode; true when it is now the record in memory.
bool save_sound(App& app, const sound::SoundSettings& next) {
  if (app.shell.preview_mode) {
    app.settings.sound = next;
    return true;
  }
  auto dir = core::app_data_dir();
  core::Status saved = dir ? sound::save_sound_settings(next, *dir) : core::Status(core::fail(dir.error()));
  if (!saved) {
    set_status(app, "Could not save Sound: " + saved.error().text);
    return false;
  }
  app.settings.sound = next;
  return true;
}

}  // namespace

void apply_sound_action(App& app, Frame& frame, const sp::SoundAction& action) {
  frame.request_repaint_after(0ms);
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, sp::SetSoundEnabled>) {
          save_sound(app, sound::SoundSettings{app.settings.sound.preset, a.enabled});
        } else if constexpr (std::is_same_v<A, sp::ChooseSoundPreset>) {
          const sound::SoundSettings next{a.preset, app.settings.sound.enabled};
          if (app.shell.preview_mode) {
            app.settings.sound = next;
            set_status(app, "Preview Sound preset selected");
          } else if (save_sound(app, next)) {
            set_status(app, "Sound preset saved");
          }
        } else if constexpr (std::is_same_v<A, sp::PreviewVoice>) {
          auto dir = core::app_data_dir();
          core::Status played =
              dir ? sound::play_countdown_clip(*dir, app.settings.sound, 3) : core::Status(core::fail(dir.error()));
          set_status(app, played ? "Playing voice preview" : "Could not play sound: " + played.error().text);
        } else if constexpr (std::is_same_v<A, sp::PreviewClip>) {
          preview_custom_clip(app.shell.status, app.settings.sound, core::app_data_dir(), a.n);
        } else if constexpr (std::is_same_v<A, sp::ChooseClip>) {
          import_chosen_clip(app.shell.status, sound::choose_mp3_file(), core::app_data_dir(), a.n);
        } else if constexpr (std::is_same_v<A, sp::TestCountdown>) {
          const nlohmann::json* event = find_event(app, app.account.active_event_id);
          if (!event) {
            set_status(app, "Select an active Event first");
            return;
          }
          app.settings.sound_test =
              countdown_rehearsal::new_countdown_test_run(*event, app.settings.timing.countdownTimerSec, frame.now);
          set_status(app, "Testing active Event countdown");
        }
      },
      action);
}

std::optional<std::uint32_t> step_sound_test(App& app, Frame& frame, bool& complete) {
  complete = false;
  auto& run = app.settings.sound_test;
  if (!run) return std::nullopt;
  for (std::uint32_t n : countdown_rehearsal::tick_countdown_test_run(*run, frame.now)) {
    if (!run->voice || !app.settings.sound.enabled) continue;
    auto dir = core::app_data_dir();
    core::Status played = dir ? sound::play_countdown_clip(*dir, app.settings.sound, static_cast<int>(n))
                              : core::Status(core::fail(dir.error()));
    // A number without a clip stays silent; other failures are told once for that number.
    if (!played && !played.error().is_not_found()) set_status(app, "Countdown sound failed: " + played.error().text);
  }
  if (countdown_rehearsal::countdown_test_complete(*run, frame.now)) {
    run.reset();
    complete = true;
    return std::nullopt;
  }
  frame.request_repaint_after(50ms);
  return run->shown;
}

void draw_sound_page(App& app, Frame& frame) {
  bool complete = false;
  const auto shown = step_sound_test(app, frame, complete);
  sp::SoundPageView view{app.shell.preview_mode, app.shell.status, app.settings.sound};
  if (app.settings.sound.preset == "custom")
    if (auto dir = core::app_data_dir())
      for (int n = 1; n <= 7; ++n)
        view.clip_present[static_cast<std::size_t>(n - 1)] = sound::custom_clip_exists(*dir, n);
  view.has_active_event = !app.account.active_event_id.empty();
  view.countdown_shown = shown;
  view.countdown_complete = complete;
  if (auto action = sp::draw_sound_page(view)) apply_sound_action(app, frame, *action);
}

}  // namespace app
