#pragma once
// The files of a saved video (a recording or a mode's Result video) on the operator's computer:
// "Save … as" through the clip dialog, and opening the video or its folder with the shell.
#include <filesystem>
#include <optional>
#include <string>

namespace app {

// The clip dialog for the video's extension, then the copy: `saved_prefix` and the chosen path, a
// refusal of an existing file, or `failed_prefix` and the failure. Nothing when the video has no
// extension or the dialog is cancelled.
std::optional<std::string> save_video_as(const std::filesystem::path& video, const std::string& saved_prefix,
                                         const std::string& failed_prefix);
// Opens the path with the shell: nothing on success, else `failed_prefix` and the failure.
std::optional<std::string> open_video_path(const std::filesystem::path& path, const std::string& failed_prefix);

}  // namespace app
