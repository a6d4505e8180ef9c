#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <mutex>

#include "platform/shared_library.h"

namespace platform {
namespace {

// The mixer library, opened with the first sound (it brings its codec libraries with it).
struct Mixer {
  decltype(&::Mix_Init) init = nullptr;
  decltype(&::Mix_OpenAudio) open_audio = nullptr;
  decltype(&::Mix_LoadMUS) load_music = nullptr;
  decltype(&::Mix_PlayMusic) play_music = nullptr;
  decltype(&::Mix_HaltMusic) halt_music = nullptr;
  decltype(&::Mix_FreeMusic) free_music = nullptr;
};

constexpr const char* kMixer = "The sound mixer (SDL2_mixer)";

core::Result<Mixer> load_mixer() {
  auto library = open_shared_library({"libSDL2_mixer-2.0.so.0"}, kMixer);
  if (!library) return std::unexpected(library.error());
  Mixer m;
  const SharedLibrary& lib = *library;
  for (auto taken :
       {take_symbol(lib, m.init, "Mix_Init", kMixer), take_symbol(lib, m.open_audio, "Mix_OpenAudio", kMixer),
        take_symbol(lib, m.load_music, "Mix_LoadMUS", kMixer), take_symbol(lib, m.play_music, "Mix_PlayMusic", kMixer),
        take_symbol(lib, m.halt_music, "Mix_HaltMusic", kMixer),
        take_symbol(lib, m.free_music, "Mix_FreeMusic", kMixer)})
    if (!taken) return std::unexpected(taken.error());
  return m;
}

const core::Result<Mixer>& mixer() {
  static const core::Result<Mixer> loaded = load_mixer();
  return loaded;
}

std::mutex g_audio_mutex;
bool g_open = false;
Mix_Music* g_music = nullptr;
std::vector<std::filesystem::path> g_played;

bool ensure_open(const Mixer& mix) {
  if (g_open) return true;
  if ((SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  mix.init(MIX_INIT_MP3);
  if (mix.open_audio(44100, AUDIO_S16SYS, 2, 2048) != 0) return false;
  g_open = true;
  return true;
}

void release_music(const Mixer& mix) {
  if (g_music != nullptr) {
    mix.halt_music();
    mix.free_music(g_music);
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
  const core::Result<Mixer>& loaded = mixer();
  if (!loaded) return std::unexpected(loaded.error());
  const Mixer& mix = *loaded;
  if (g_open) release_music(mix);
  SDL_ClearError();
  if (!ensure_open(mix)) return mixer_failure("The audio device could not be opened");
  g_music = mix.load_music(path.c_str());
  if (g_music == nullptr) return mixer_failure("The sound file could not be read");
  if (mix.play_music(g_music, 1) != 0) {
    auto failed = mixer_failure("The audio device refused the sound");
    release_music(mix);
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
