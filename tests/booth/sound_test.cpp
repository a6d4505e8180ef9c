/*
 * Checks the countdown voice from its stored settings to the clip that is played. The settings
 * name a preset, which resolves to a built-in clip written to disk when first needed or to a clip
 * the user imported. Playback then goes through the platform's audio, and a countdown run without
 * voice skips it. The file dialog and the import, which supply custom clips, are tested for their
 * failures as well as their results.
 */
#include "booth/sound.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/assets.h"
#include "booth/timing.h"
#include "platform/audio.h"
#include "platform/desktop.h"
#include "store/store.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(SoundSettings, ReadForms) {
  // Three forms are read: a bare preset name, an object, and a list in the order preset, enabled.
  // What is left out defaults to "female-thai" and true.
  EXPECT_EQ(sound::decode("male-thai\n").value(), (sound::SoundSettings{"male-thai", true}));
  EXPECT_EQ(sound::decode(R"({"enabled":false})").value(), (sound::SoundSettings{"female-thai", false}));
  EXPECT_EQ(sound::decode(R"(["male-eng",false])").value(), (sound::SoundSettings{"male-eng", false}));
  EXPECT_FALSE(sound::decode(R"({"preset":"male-eng","preset":"custom"})"));
  // Text after a complete object is refused, not ignored.
  EXPECT_FALSE(sound::decode(R"({"preset":"custom"} x)"));
  EXPECT_EQ(sound::decode(R"({"preset":"Male-Thai"})").error().text, "invalid sound preset");
  EXPECT_EQ(sound::encode({"custom", true}), R"({"preset":"custom","enabled":true})");
}

// An empty data folder loads as the defaults. An unknown preset is refused on saving, with the
// same text that decoding gives.
TEST(SoundSettings, StoreFallsBackToDefaults) {
  test_support::TempDataDir data;
  auto dir = data.data_dir();
  EXPECT_EQ(sound::load_sound_settings(dir).value(), sound::default_sound_settings());
  ASSERT_TRUE(sound::save_sound_settings({"male-eng", false}, dir));
  EXPECT_EQ(sound::load_sound_settings(dir).value(), (sound::SoundSettings{"male-eng", false}));
  EXPECT_EQ(sound::save_sound_settings({"robot", true}, dir).error().text, "invalid sound preset");
}

TEST(SoundClips, BuiltInClipsAreWrittenOnFirstUse) {
  test_support::TempDir dir;
  for (const char* preset : {"female-thai", "female-eng", "male-thai", "male-eng"}) {
    for (int n = 1; n <= 7; ++n) {
      // All 28 clips, four presets with the numbers 1 to 7, must be built into the program, each
      // starting with an ID3 tag.
      auto bytes = assets::find(std::string("sounds/") + preset + "/" + std::to_string(n) + ".mp3");
      ASSERT_TRUE(bytes) << preset << n;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), 3), "ID3");
    }
  }
  sound::SoundSettings eng{"female-eng", true};
  // The outer value is the result of the call, the inner one an optional path: a clip can be
  // absent without that being an error.
  auto clip = sound::resolve_countdown_clip(dir.path(), eng, 6).value().value();
  EXPECT_EQ(clip, dir.path() / "Preset Sounds/female-eng/6.mp3");
  EXPECT_GT(fs::file_size(clip), 0u);
  // The four bytes of "mine" make the file size show whether the second call wrote the built-in
  // clip over it.
  std::ofstream(clip, std::ios::trunc) << "mine";  // a file put there by hand stays as it is
  sound::resolve_countdown_clip(dir.path(), eng, 6).value();
  EXPECT_EQ(fs::file_size(clip), 4u);
  EXPECT_EQ(sound::resolve_countdown_clip(dir.path(), eng, 8).error().text, "invalid countdown number");
  sound::SoundSettings custom{"custom", true};
  // Resolving a custom clip that was never imported succeeds with no path. Playing it is what
  // turns the absence into a not-found error.
  EXPECT_FALSE(sound::resolve_countdown_clip(dir.path(), custom, 4).value());
  auto missing = sound::play_countdown_clip(dir.path(), custom, 4);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is_not_found());
  EXPECT_EQ(missing.error().text, "countdown MP3 unavailable");
  // A silent run plays nothing, even a missing clip.
  settings_ui::CountdownRun quiet;
  quiet.voice = false;
  EXPECT_TRUE(sound::play_countdown_voice(quiet, dir.path(), custom, 4));
}

// The SDL dummy driver needs no sound hardware. The final 0 passed to setenv keeps a driver that
// the environment already names.
TEST(SoundClips, PlaysThroughTheAudioDevice) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  test_support::TempDir dir;
  EXPECT_TRUE(sound::play_countdown_clip(dir.path(), {"male-thai", true}, 3));
}

TEST(SoundClips, PlaybackFailuresCarryTheMixersOwnText) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  test_support::TempDir dir;
  auto missing = platform::play_sound_file(dir.path() / "missing-clip.mp3");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text.find("missing-clip.mp3"), std::string::npos) << missing.error().text;
  // The file exists, but its 64 equal bytes hold neither a tag nor an MP3 frame, so the failure
  // comes from reading the content.
  std::ofstream(dir.path() / "noise.mp3", std::ios::binary) << std::string(64, '\x01');
  auto noise = platform::play_sound_file(dir.path() / "noise.mp3");
  ASSERT_FALSE(noise);
  EXPECT_FALSE(noise.error().text.empty());
  EXPECT_EQ(noise.error().text.find("Windows"), std::string::npos) << noise.error().text;
}

TEST(SoundChoice, TheFileDialogsFailureReachesTheCallerAndACancelDoesNot) {
  // A stand-in zenity on PATH for each way the dialog can end.
  test_support::TempDir dir;
  // PATH holds only this folder, so an installed zenity cannot be found and the "missing" case
  // really has none. The scripts still run, since /bin/sh is named in full and echo and exit are
  // built into the shell.
  test_support::ScopedEnv path("PATH", dir.path().string());
  struct Case {
    const char* what;
    std::optional<std::string> script;  // none: no zenity at all
    std::optional<std::string> chosen;  // the path chosen, or "" for a cancel
    std::string error;                  // a part of the failure's text
  };
  const auto mp3 = (dir.path() / "voice.mp3").string();
  const std::vector<Case> cases = {
      {"chosen", "echo '" + mp3 + "'; exit 0", mp3, ""},
      {"cancelled", "exit 1", "", ""},
      {"failed", "echo 'cannot open display' >&2; exit 255", std::nullopt, "cannot open display"},
      {"missing", std::nullopt, std::nullopt, "zenity"},
  };
  // The system desktop is put in place so that the real dialog code runs; the previous one is kept
  // and put back at the end.
  auto old = platform::set_desktop(platform::make_system_desktop());
  for (const auto& c : cases) {
    // Clears the script of the round before. Removing a file that is not there is no error, so the
    // first round passes too.
    fs::remove(dir.path() / "zenity");
    if (c.script) {
      std::ofstream(dir.path() / "zenity") << "#!/bin/sh\n" << *c.script << "\n";
      fs::permissions(dir.path() / "zenity", fs::perms::owner_all);
    }
    auto got = sound::choose_mp3_file();
    if (!c.chosen) {
      ASSERT_FALSE(got) << c.what;
      EXPECT_NE(got.error().text.find(c.error), std::string::npos) << c.what << ": " << got.error().text;
    } else {
      ASSERT_TRUE(got) << c.what << ": " << got.error().text;
      // A cancel is a success without a path, which becomes "" here. For a chosen file the
      // comparison also shows that the newline printed by echo was removed.
      EXPECT_EQ(got->value_or(fs::path()).string(), *c.chosen) << c.what;
    }
  }
  platform::set_desktop(std::move(old));
}

TEST(SoundClips, ImportChecksNameSizeAndContent) {
  test_support::TempDir dir;
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    return dir.path() / name;
  };
  // The test never creates this folder; the first import that succeeds has to do so.
  auto data = dir.path() / "data";
  EXPECT_EQ(sound::import_custom_clip(data, 1, write("x.mp3", "")).error().text, "MP3 must be 1 byte to 20 MB");
  // Name and content must both fit: here the content would pass but the extension does not, and on
  // the next line it is the other way round.
  EXPECT_EQ(sound::import_custom_clip(data, 1, write("voice.mp4", "ID3")).error().text, "choose an MP3 file");
  EXPECT_EQ(sound::import_custom_clip(data, 1, write("notes.mp3", "hello")).error().text, "file is not MP3 audio");
  // The literal ends at its zero byte, so three bytes are written. They begin with an MPEG frame
  // sync instead of an ID3 tag, which is also accepted, and the extension may be in capitals.
  EXPECT_TRUE(sound::import_custom_clip(data, 2, write("voice.MP3", "\xFF\xF3\x10\x00")));
  EXPECT_TRUE(sound::custom_clip_exists(data, 2));
  // 20971520 is 20 * 1024 * 1024, less the three bytes of the tag, so the file is exactly at the
  // inclusive limit.
  std::string big = "ID3" + std::string(20971520 - 3, '\0');
  EXPECT_TRUE(sound::import_custom_clip(data, 3, write("big.mp3", big)));
  EXPECT_EQ(sound::import_custom_clip(data, 3, write("bigger.mp3", big + "x")).error().text,
            "MP3 must be 1 byte to 20 MB");
  // The refused file was one byte larger, so this size shows that the earlier clip 3 was left in
  // place.
  EXPECT_EQ(fs::file_size(data / "Custom Sounds/3.mp3"), 20971520u);
  EXPECT_EQ(sound::import_custom_clip(data, 0, write("a.mp3", "ID3")).error().text, "invalid countdown number");
}

}  // namespace
