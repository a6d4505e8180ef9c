#pragma once
// The Timing settings page over App (the page itself is views::timing's) and the two actions of a
// custom countdown clip row on the Sound page.
#include <filesystem>
#include <string>

#include "app/app.h"
#include "base/error.h"
#include "booth/sound.h"
#include "booth/timing.h"
#include "views/timing_page.h"

namespace app {

// After a change on the Timing page: saved (or not in preview mode), with the outcome in the status line.
void save_timing_change(App& app);
// The page body for the page id "timing": the page edits the timing record in place; a change is saved.
void draw_timing_page(App& app);

// "▶ Preview" of a custom clip row.
void preview_custom_clip(std::string& status, const sound::SoundSettings& settings,
                         const core::Result<std::filesystem::path>& data_dir, int n);
// "Choose MP3" of a custom clip row, after the dialog: its answer (a path, none when cancelled, or a failure).
void import_chosen_clip(std::string& status, const core::Result<std::optional<std::filesystem::path>>& chosen,
                        const core::Result<std::filesystem::path>& data_dir, int n);
// The two buttons of one custom clip row, and what they ask for carried out (the preview, or the
// file dialog and the import), with the outcome in `status`.
void draw_custom_clip_row_actions(bool clip_exists, bool preview_mode, std::string& status,
                                  const sound::SoundSettings& settings,
                                  const core::Result<std::filesystem::path>& data_dir, int n);

}  // namespace app
