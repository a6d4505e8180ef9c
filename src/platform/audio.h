#pragma once
// Playing one short sound file at a time (the countdown voice). A new sound cuts off the one
// still playing. Playback is asynchronous.
#include <filesystem>
#include <vector>

#include "base/error.h"

namespace platform {

// Starts playing the MP3 file; a failure (the file cannot be opened or decoded, the audio device
// cannot be opened or refuses it) carries the mixer's own text.
core::Status play_sound_file(const std::filesystem::path& path);

// The files started by play_sound_file, oldest first (the last 64), and emptying that record.
std::vector<std::filesystem::path> played_sounds();
void clear_played_sounds();

}  // namespace platform
