// The Video AI settings of an Event and its source video: the rules, the stored form, the load and
// save checks, clearing and importing the source, and the MP4 check on real and hand-made files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "base/fsutil.h"
#include "store/store.h"
#include "test_support.h"
#include "video_ai/video_ai_settings.h"
#include "video_ai/video_ai_test_support.h"
#include "video_test_support.h"

namespace {

namespace fs = std::filesystem;
using video_ai::VideoAiSettings;
using namespace video_ai_test;

// Drives the settings and source-video functions through their results and error texts, against a
// temporary data directory. Settings go from the struct through the validation rules into a JSON
// document stored beside the Event's source.mp4, and come back through a load with checks of its
// own. An import puts a chosen file's bytes into that folder under one fixed name, and a clear
// takes away the file and its path together. The MP4 check is also called directly on bytes, first
// on built box structures and then on encoded videos.
VideoAiSettings settings(std::string mode, std::string speech, std::string voice = "thai-male") {
  VideoAiSettings s;
  s.video_ai_audio_mode = std::move(mode);
  s.video_ai_speech = std::move(speech);
  s.video_ai_voice = std::move(voice);
  return s;
}

std::string repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The members are built in the order they stand: the temporary data directory, then the root, then
// the folder of event-1 under it. With data further down, the root would be asked for before that
// directory exists.
struct EventFolder {
  test_support::TempDataDir data;
  fs::path root = video_ai::video_ai_settings_root().value();
  fs::path folder = video_ai::video_ai_event_folder(root, "acct", "event-1").value();
  fs::path chosen(const std::string& name, const std::string& bytes) const {
    const fs::path p = data.root() / name;
    write(p, bytes);
    return p;
  }
};

TEST(VideoAiSettings, ValidationRulesInOrder) {
  const std::string thai = "\xE0\xB8\x81";  // one Thai letter, three bytes
  // Rows with two faults fix the order of the rules: a bad mode with a bad voice reports the mode,
  // and a bad voice with empty speech reports the voice. The length limit holds in original mode
  // too, where empty speech is allowed.
  struct Case {
    VideoAiSettings s;
    std::optional<std::string> error;
  } cases[] = {
      {settings("original", ""), std::nullopt},
      {settings("speech", repeat(thai, 160)), std::nullopt},
      {settings("speech", repeat(thai, 161)), "Video AI speech is too long"},
      {settings("original", repeat(thai, 161)), "Video AI speech is too long"},
      {settings("speech", " \t\r\n"), "Add Video AI speech before starting"},
      {settings("speech", "\xE3\x80\x80\xC2\xA0"),
       "Add Video AI speech before starting"},  // ideographic, no-break space
      {settings("speech", " hi "), std::nullopt},
      {settings("Speech", "hi"), "Invalid Video AI audio mode"},
      {settings("original", "", "Thai-Male"), "Invalid Video AI voice"},
      {settings("bad", "", "bad"), "Invalid Video AI audio mode"},
      {settings("speech", "", "nope"), "Invalid Video AI voice"},
  };
  for (const auto& c : cases) EXPECT_EQ(video_ai::validate_video_ai_settings(c.s), c.error) << c.s.video_ai_speech;
  // 160 letters are 480 bytes, so the accepted row shows that the limit counts characters; a limit
  // of 160 bytes would stop at 53 letters.
  EXPECT_EQ(repeat(thai, 160).size(), 480u);
}

TEST(VideoAiSettings, StoredFormAndItsReading) {
  EXPECT_EQ(video_ai::settings_document_text(video_ai::default_video_ai_settings()),
            R"({"videoAiSource":"","videoAiAudioMode":"original","videoAiSpeech":"","videoAiVoice":"thai-male"})");
  EXPECT_EQ(video_ai::parse_settings_document("{}").value(), video_ai::default_video_ai_settings());
  // Missing keys take their defaults and the unknown key is passed over, so one known key is
  // enough.
  auto partial = video_ai::parse_settings_document(R"({"videoAiVoice":"english-female","mine":1})").value();
  EXPECT_EQ(partial, settings("original", "", "english-female"));
  // A repeated key is refused even when both values agree.
  EXPECT_FALSE(video_ai::parse_settings_document(R"({"videoAiVoice":"thai-male","videoAiVoice":"thai-male"})"));
  EXPECT_FALSE(video_ai::parse_settings_document(R"({"videoAiSpeech":5})"));
}

TEST(VideoAiSettings, LoadAndSaveKeepTheEventsOwnSource) {
  EventFolder e;
  EXPECT_EQ(video_ai::load_video_ai_settings(e.root, "acct", "event-1").value(), video_ai::default_video_ai_settings());
  EXPECT_EQ(video_ai::load_video_ai_settings(e.root, "acct", "bad/id").error().text,
            "Invalid Video AI account or Event");
  EXPECT_EQ(video_ai::load_video_ai_settings(e.root, std::string(129, 'a'), "event-1").error().text,
            "Invalid Video AI account or Event");

  VideoAiSettings s = settings("speech", "Hello");
  // No file is put at this path, and the save and load still succeed: they check where the path
  // points, not whether the file is there.
  s.video_ai_source = (e.folder / "source.mp4").string();
  ASSERT_TRUE(video_ai::save_video_ai_settings(s, e.root, "acct", "event-1"));
  EXPECT_EQ(video_ai::load_video_ai_settings(e.root, "acct", "event-1").value(), s);
  // Another Event's file is refused on save and on load.
  EXPECT_EQ(video_ai::save_video_ai_settings(s, e.root, "acct", "event-2").error().text, "Invalid Video AI source");
  const fs::path other = video_ai::video_ai_event_folder(e.root, "acct", "event-2").value() / "settings.json";
  // Goes around save_video_ai_settings, which has just refused this source, so that the load's own
  // path check has something to catch.
  ASSERT_TRUE(store::put_setting(other, video_ai::settings_document_text(s)));
  EXPECT_EQ(video_ai::load_video_ai_settings(e.root, "acct", "event-2").error().text,
            "Video AI source path is invalid");
  // A broken rule is refused on save and leaves the earlier document.
  EXPECT_EQ(video_ai::save_video_ai_settings(settings("speech", " "), e.root, "acct", "event-1").error().text,
            "Add Video AI speech before starting");
  EXPECT_EQ(video_ai::load_video_ai_settings(e.root, "acct", "event-1").value(), s);

  // The size limit of the stored document: 4096 bytes are read, 4097 refused.
  const fs::path key = e.folder / "settings.json";
  // The head is 35 bytes and the closing quote and brace are 2, so the filler is 4059 letters for
  // 4096 bytes and 4060 for 4097. The pad key is unknown and ignored, which leaves size as the one
  // difference.
  const std::string head = R"({"videoAiVoice":"thai-male","pad":")";
  for (std::size_t size : {4096u, 4097u}) {
    ASSERT_TRUE(store::put_setting(key, head + std::string(size - head.size() - 2, 'x') + "\"}"));
    auto loaded = video_ai::load_video_ai_settings(e.root, "acct", "event-1");
    if (size == 4096) {
      EXPECT_TRUE(loaded) << loaded.error().text;
    } else {
      EXPECT_EQ(loaded.error().text, "Video AI settings too large");
    }
  }
}

TEST(VideoAiSettings, ImportChecksTheFileThenClearingRemovesIt) {
  EventFolder e;
  const std::string mp4 = mp4_of(0, 1000, 5000);
  // The good file has to come first, as it sets the source that the refused imports must leave
  // alone. The wrong endings come with the same valid bytes, so the name alone decides there.
  // 12000 units at 1000 a second are 12 s, too long.
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::string> error;
  } cases[] = {
      {"clip.MP4", mp4, std::nullopt},
      {"clip.mp4v", mp4, video_ai::kChooseMp4},
      {"clip", mp4, video_ai::kChooseMp4},
      {"clip.mpeg4", mp4, video_ai::kChooseMp4},
      {"short.mp4", mp4.substr(0, 11), video_ai::kChooseMp4},
      {"long.mp4", mp4_of(0, 1000, 12000), video_ai::kSourceDuration},
      {"nobox.mp4", std::string(64, 'x'), video_ai::kChooseMp4},
  };
  for (const auto& c : cases) {
    auto imported = video_ai::import_video_ai_source(e.root, "acct", "event-1", e.chosen(c.name, c.bytes));
    if (!c.error) {
      ASSERT_TRUE(imported) << c.name << ": " << imported.error().text;
      EXPECT_EQ(*imported, e.folder / "source.mp4");
    } else {
      ASSERT_FALSE(imported) << c.name;
      EXPECT_EQ(imported.error().text, *c.error) << c.name;
    }
  }
  // A refused import leaves the earlier source and no temporary file.
  EXPECT_EQ(fsutil::read_file(e.folder / "source.mp4").value(), mp4);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(e.folder)) ++entries;
  EXPECT_EQ(entries, 1u);

  // A link and a folder are refused without being followed.
  fs::create_symlink(e.chosen("real.mp4", mp4), e.data.root() / "link.mp4");
  // The link has a good name and leads to a valid MP4, so the refusal can only come from its being
  // a link.
  EXPECT_EQ(video_ai::import_video_ai_source(e.root, "acct", "event-1", e.data.root() / "link.mp4").error().text,
            video_ai::kChooseMp4);
  fs::create_directory(e.data.root() / "dir.mp4");
  EXPECT_EQ(video_ai::import_video_ai_source(e.root, "acct", "event-1", e.data.root() / "dir.mp4").error().text,
            video_ai::kChooseMp4);

  VideoAiSettings s;
  s.video_ai_source = (e.folder / "source.mp4").string();
  ASSERT_TRUE(video_ai::save_video_ai_settings(s, e.root, "acct", "event-1"));
  // Clearing reaches three places, checked in turn below: the caller's record, the file and the
  // stored document. Without the last, the next load would bring back a path to a missing file.
  ASSERT_TRUE(video_ai::clear_video_ai_source(s, e.root, "acct", "event-1"));
  EXPECT_EQ(s.video_ai_source, "");
  EXPECT_FALSE(fs::exists(e.folder / "source.mp4"));
  EXPECT_EQ(video_ai::load_video_ai_settings(e.root, "acct", "event-1")->video_ai_source, "");
  // Already gone: still a success.
  EXPECT_TRUE(video_ai::clear_video_ai_source(s, e.root, "acct", "event-1"));
}

TEST(VideoAiSettings, ImportTakesAFileOfTheLargestSize) {
  EventFolder e;
  std::string big = mp4_of(0, 1000, 5000);
  // Zero bytes behind the moov box fill the file up to the limit, and the 5 s header in front
  // stays readable. The limit itself is allowed, one byte more is not.
  big.resize(video_ai::kMaxMp4Bytes, '\0');
  ASSERT_TRUE(video_ai::import_video_ai_source(e.root, "acct", "event-1", e.chosen("big.mp4", big)));
  big.push_back('\0');
  EXPECT_EQ(video_ai::import_video_ai_source(e.root, "acct", "event-1", e.chosen("bigger.mp4", big)).error().text,
            video_ai::kChooseMp4);
}

TEST(VideoAiMp4Check, DurationsAndBoxStructures) {
  const std::optional<std::string> ok;
  const std::optional<std::string> duration = video_ai::kSourceDuration;
  std::string sized = mp4_of(0, 1000, 5000);
  sized.resize(video_ai::kMaxMp4Bytes, '\0');
  // Length is duration over timescale: 10100 / 1000 is 10.1 s and passes, 10110 / 1000 does not;
  // 600 / 600 is exactly 1 s and passes, 999 / 1000 does not. A length that cannot be read, as
  // with timescale 0 or no header, passes. Where a 60 s header is accepted, the walk stopped
  // before it.
  struct Case {
    const char* what;
    std::string bytes;
    // The low 32 bits of the too-long 64-bit duration alone would read as 5 s and pass, so its
    // refusal shows that the whole field is read. The box of size 1 carries its real size in the
    // next eight bytes: 4 + 4 + 8 + 4 data bytes are 20, which leads the walk to the moov behind
    // it.
    std::optional<std::string> error;
  } cases[] = {
      {"10.1 s", mp4_of(0, 1000, 10100), ok},
      {"10.11 s", mp4_of(0, 1000, 10110), duration},
      {"1 s", mp4_of(0, 600, 600), ok},
      {"0.999 s", mp4_of(0, 1000, 999), duration},
      {"0 s", mp4_of(0, 1000, 0), duration},
      {"timescale 0", mp4_of(0, 0, 999999), ok},
      {"version 1, 64-bit duration", mp4_of(1, 1000, 5000), ok},
      {"version 1, 64-bit duration too long", mp4_of(1, 1000, (1ull << 32) + 5000), duration},
      {"moov after a box of size 0", ftyp() + be32(0) + "mdat" + "data" + box("moov", mvhd(0, 1000, 60000)), ok},
      {"moov behind a box running past the end", ftyp() + be32(4096) + "mdat" + box("moov", mvhd(0, 1, 60)), ok},
      {"a 64-bit box size", ftyp() + be32(1) + "free" + be64(20) + "four" + box("moov", mvhd(0, 1000, 60000)),
       duration},
      {"no moov", ftyp() + box("mdat", "xxxx"), ok},
      {"moov without mvhd", ftyp() + box("moov", box("trak", "")), ok},
      {"empty mvhd", ftyp() + box("moov", box("mvhd", "")), ok},
      {"52,428,800 bytes", sized, ok},
      {"52,428,801 bytes", sized + '\0', video_ai::kChooseMp4},
      {"11 bytes", ftyp().substr(0, 11), video_ai::kChooseMp4},
      {"no ftyp at offset 4", "xxxxmoov" + std::string(16, '\0'), video_ai::kChooseMp4},
  };
  for (const auto& c : cases) EXPECT_EQ(video_ai::check_video_ai_mp4(c.bytes), c.error) << c.what;
}

TEST(VideoAiMp4Check, RealVideosOfChosenLengths) {
  test_support::TempDir dir;
  // 25 and 250 frames last 1 s and 10 s and are kept; 20 and 260 last 0.8 s and 10.4 s and are
  // refused.
  struct Case {
    int frames;  // at 25 frames a second
    bool kept;
  } cases[] = {{25, true}, {250, true}, {20, false}, {260, false}};
  for (const auto& c : cases) {
    const fs::path file = dir.path() / ("clip-" + std::to_string(c.frames) + ".mp4");
    video_test::write_mp4(file, 32, 32, c.frames, [](int, AVFrame&) {});
    auto bytes = fsutil::read_file(file).value();
    EXPECT_EQ(!video_ai::check_video_ai_mp4(bytes).has_value(), c.kept) << c.frames << " frames";
  }
}

}  // namespace
