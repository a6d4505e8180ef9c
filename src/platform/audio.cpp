#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <mutex>

namespace platform {
namespace {

std::mutex g_audio_mutex;
bool g_open = false;
Mix_Music* g_music = nullptr;
std::vector<std::filesystem::path> g_played;

bool ensure_open() {
  if (g_open) return true;
  if ((SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  Mix_Init(MIX_INIT_MP3);
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 2048) != 0) return false;
  g_open = true;
  return true;
}

void release_music() {
  if (g_music != nullptr) {
    Mix_HaltMusic();
    Mix_FreeMusic(g_music);
    g_music = nullptr;
  }
}

// The mixer's (or SDL's, they share it) text of its last failure.
core::Status mixer_failure(const char* fallback) {
  const char* text = Mix_GetError();
  return core::fail_other(text != nullptr && *text != '\0' ? std::string(text) : std::string(fallback));
}

}  // namespace

core::Status play_sound_file(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> g(g_audio_mutex);
  if (g_open) release_music();
  SDL_ClearError();
  if (!ensure_open()) return mixer_failure("The audio device could not be opened");
  g_music = Mix_LoadMUS(path.c_str());
  if (g_music == nullptr) return mixer_failure("The sound file could not be read");
  if (Mix_PlayMusic(g_music, 1) != 0) {
    auto failed = mixer_failure("The audio device refused the sound");
    release_music();
    return failed;
  }
  if (g_played.size() >= 64) g_played.erase(g_played.begin());
  g_played.push_back(path);
  return {};
}

std::vector<std::filesystem::path> played_sounds() {
  std::lock_guard<std::mutex> g(g_audio_mutex);
  return g_played;
}

void clear_played_sounds() {
  std::lock_guard<std::mutex> g(g_audio_mutex);
  g_played.clear();
}

}  // namespace platform
