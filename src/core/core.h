#pragma once
// The data folder, the results folder, the standard file dialogs and the shell "open".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace core {

// "<LOCALAPPDATA>/Brivantis Rozod Ozozar" when LOCALAPPDATA is set, else below $XDG_DATA_HOME or
// ~/.local/share; "LOCALAPPDATA unavailable" (not-found) when none is available. Read afresh on every
// call; nothing is created.
Result<std::filesystem::path> app_data_dir();

// "<Documents>/Brivantis Rozod Ozozar/Results"; "USERPROFILE unavailable" (not-found).
Result<std::filesystem::path> results_dir();

// The folder named by USERPROFILE, else $HOME; "USERPROFILE unavailable" (not-found).
Result<std::filesystem::path> user_profile_dir();

// "<USERPROFILE>/Documents" when USERPROFILE is set, else the desktop's Documents folder
// (xdg-user-dir) or ~/Documents.
Result<std::filesystem::path> documents_dir();

// COMPUTERNAME when set, otherwise the host name; nothing when neither is available.
std::optional<std::string> computer_name();

// ---- dialogs: the chosen path, or nothing when the operator cancels ----
std::optional<std::filesystem::path> pick_image_file();
std::optional<std::filesystem::path> save_result_png_dialog();
std::optional<std::filesystem::path> pick_icc_profile_file();
std::optional<std::filesystem::path> save_studio_jpeg_dialog();
std::optional<std::filesystem::path> pick_sticker_image_file();
std::optional<std::filesystem::path> pick_studio_original_file();
std::optional<std::filesystem::path> pick_video_ai_source_file();
// Only "mp4" and "gif" (exact case) show a dialog; any other extension returns nothing at once.
std::optional<std::filesystem::path> save_animated_clip_dialog(std::string_view extension);
std::optional<std::filesystem::path> save_template_sample_dialog();
std::optional<std::vector<std::filesystem::path>> pick_face_swap_image_files();
std::optional<std::filesystem::path> pick_studio_jpeg_companion_file();
std::optional<std::filesystem::path> pick_template_package_file();
std::optional<std::filesystem::path> save_template_package_dialog();
std::optional<std::filesystem::path> pick_folder();

// Opens a file, a folder or a web link with its default handler; "ShellExecuteW failed: <n>" on failure.
Status open_with_shell(const std::string& target);

}  // namespace core
