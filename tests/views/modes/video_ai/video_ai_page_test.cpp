// The Video AI settings page: what it shows without an active Event, the source buttons with and
// without a source, the speech count and the save button that only valid settings enable, and the
// voice shown for a value the list does not know.
#include <gtest/gtest.h>

#include "support/probe_log.h"
#include "ui_harness.h"
#include "views/modes/video_ai/video_ai_page.h"

namespace {

using settings_ui::VideoAiPageAction;
using Kind = ui::probe::Item::Kind;

struct VideoAiPageRun {
  ui_test::Harness h{ImVec2(1024, 1400)};
  video_ai::VideoAiSettings settings;
  bool has_event = true;
  VideoAiPageAction last = VideoAiPageAction::None;
  std::function<void()> draw = [this] {
    ui_test::in_window([this] {
      auto a = settings_ui::draw_video_ai_page(settings, has_event, false, "");
      if (a != VideoAiPageAction::None) last = a;
    });
  };
  void frame() {
    h.frame(draw);
    h.frame(draw);
  }
  const probe_log::Item* item(Kind kind, std::string_view text) { return probe_log::find(kind, text); }
};

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(VideoAiPage, WithoutAnActiveEventOnlyTheCard) {
  VideoAiPageRun p;
  p.has_event = false;
  p.frame();
  EXPECT_TRUE(p.item(Kind::Label, "Select an active Event before configuring Video AI."));
  EXPECT_FALSE(p.item(Kind::Button, "Import MP4"));
  EXPECT_FALSE(p.item(Kind::Button, "Save Video AI settings"));
}

TEST(VideoAiPage, SourceButtonsFollowTheSource) {
  VideoAiPageRun p;
  p.frame();
  ASSERT_TRUE(p.item(Kind::Button, "Import MP4"));
  EXPECT_FALSE(p.item(Kind::Button, "Remove video")->enabled);
  EXPECT_TRUE(p.item(Kind::Label, "No video selected"));
  p.settings.video_ai_source = "/data/video-ai/acct/event-1/source.mp4";
  p.frame();
  EXPECT_TRUE(p.item(Kind::Button, "Replace MP4"));
  EXPECT_TRUE(p.item(Kind::Button, "Remove video")->enabled);
  EXPECT_TRUE(p.item(Kind::Label, "Source video selected"));
  ASSERT_TRUE(p.h.click(Kind::Button, "Remove video", p.draw));
  EXPECT_EQ(p.last, VideoAiPageAction::Remove);
}

TEST(VideoAiPage, SpeechCountAndTheSaveButton) {
  VideoAiPageRun p;
  p.settings.video_ai_audio_mode = "speech";
  p.frame();
  EXPECT_TRUE(p.item(Kind::Label, "0 / 160 characters"));
  EXPECT_FALSE(p.item(Kind::Button, "Save Video AI settings")->enabled);  // blank speech
  const std::string thai = "\xE0\xB8\x81";
  p.settings.video_ai_speech = repeat(thai, 161);
  p.frame();
  EXPECT_TRUE(p.item(Kind::Label, "161 / 160 characters"));
  EXPECT_FALSE(p.item(Kind::Button, "Save Video AI settings")->enabled);
  p.settings.video_ai_speech = repeat(thai, 160);
  p.frame();
  EXPECT_TRUE(p.item(Kind::Label, "160 / 160 characters"));
  EXPECT_TRUE(p.item(Kind::Button, "Save Video AI settings")->enabled);
  ASSERT_TRUE(p.h.click(Kind::Button, "Save Video AI settings", p.draw));
  EXPECT_EQ(p.last, VideoAiPageAction::Save);

  p.settings.video_ai_voice = "robot";
  p.frame();
  EXPECT_TRUE(p.item(Kind::Text, "Voice: Thai \u00b7 Male"));
  // Back to the original audio: the speech fields go, their values stay.
  p.settings.video_ai_audio_mode = "original";
  p.frame();
  EXPECT_FALSE(p.item(Kind::Label, "160 / 160 characters"));
  EXPECT_EQ(p.settings.video_ai_speech, repeat(thai, 160));
}

}  // namespace
