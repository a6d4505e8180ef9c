#include "app/timing_page.h"

#include <type_traits>
#include <variant>

#include "platform/window.h"

namespace app {

void save_timing_change(App& app) {
  if (app.shell.preview_mode) {
    set_status(app, "Preview only \u2014 Timing was not saved");
    return;
  }
  auto path = settings_ui::timing_conf_path();
  if (!path) {
    set_status(app, "Could not save timing: " + path.error().text);
    return;
  }
  auto saved = settings_ui::save_timing_preferences(app.settings.timing, *path);
  set_status(app, saved ? "Timing saved on this computer" : "Could not save timing: " + saved.error().text);
}

void draw_timing_page(App& app) {
  const views::timing::TimingPageView view{app.shell.status};
  if (!views::timing::draw_timing_page(view, app.settings.timing)) return;
  save_timing_change(app);
  platform::wake_gui();  // the status line shows the outcome in the next frame
}

void preview_custom_clip(std::string& status, const sound::SoundSettings& settings,
                         const core::Result<std::filesystem::path>& data_dir, int n) {
  if (!data_dir) {
    status = "Sound storage is unavailable";
    return;
  }
  auto played = sound::play_countdown_clip(*data_dir, settings, n);
  status = played ? "Playing countdown " + std::to_string(n) : "Could not play sound: " + played.error().text;
}

void import_chosen_clip(std::string& status, const core::Result<std::optional<std::filesystem::path>>& chosen,
                        const core::Result<std::filesystem::path>& data_dir, int n) {
  if (!chosen) {
    status = "Could not select MP3: " + chosen.error().text;
    return;
  }
  if (!*chosen) {
    status.clear();
    return;
  }
  if (!data_dir) {
    status = "Sound storage is unavailable";
    return;
  }
  auto imported = sound::import_custom_clip(*data_dir, n, **chosen);
  status =
      imported ? "Countdown " + std::to_string(n) + " MP3 imported" : "Could not import MP3: " + imported.error().text;
}

void draw_custom_clip_row_actions(bool clip_exists, bool preview_mode, std::string& status,
                                  const sound::SoundSettings& settings,
                                  const core::Result<std::filesystem::path>& data_dir, int n) {
  namespace tv = views::timing;
  const auto action = tv::draw_custom_clip_row_actions(tv::CustomClipRowView{n, clip_exists, preview_mode});
  if (!action) return;
  std::visit(
      [&](const auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, tv::PreviewCustomClip>) {
          preview_custom_clip(status, settings, data_dir, act.n);
        } else if constexpr (std::is_same_v<A, tv::ChooseCustomClip>) {
          import_chosen_clip(status, sound::choose_mp3_file(), data_dir, act.n);
        }
      },
      *action);
  platform::wake_gui();
}

}  // namespace app
