// The guest screen samples: the operator preview's samples ignore their presses, the
// demonstration's report them, and the demonstration's mode choice offers all seven modes.
#include "views/guest_samples.h"
#include "support/probe_log.h"

#include <gtest/gtest.h>

#include "booth/guest_session.h"
#include "headless.h"
#include "ui/widgets.h"

namespace {

using Kind = ui::probe::Item::Kind;

// Like the choice pages' fixture, but click() takes the sample itself as a body and gives back
// what that body reported. The log still holds the last frame after the click, so tests go on to
// look up other widgets in it.
struct Samples : ::testing::Test {
  headless::Gui gui;
  Samples() { probe_log::set_recording(true); }
  ~Samples() override { probe_log::set_recording(false); }
  // Draws `body` in a full window, then clicks the button `text`; what the body reported then.
  template <class Body>
  auto click(std::string_view text, Body body) {
    // The value-initialised result, false or 0, stands for no report. A body must therefore never
    // use that value for a real press.
    decltype(body()) out{};
    auto draw = [&] {
      probe_log::clear();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1440, 880));
      ImGui::Begin("sample", nullptr, ImGuiWindowFlags_NoDecoration);
      auto r = body();
      if (r != decltype(r){}) out = r;
      ImGui::End();
    };
    gui.frames(2, draw);
    const auto* item = probe_log::find(Kind::Button, text);
    EXPECT_TRUE(item) << text;
    // A missing button is recorded as a failure without a click, and the empty result is returned,
    // so the test goes on without a null access.
    if (item) gui.click(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2), draw);
    return out;
  }
};

}  // namespace

TEST_F(Samples, PreviewSamplesDrawTheirButtonsAndIgnoreThem) {
  EXPECT_FALSE(click("Skip \u00b7 Continue in background", [] {
    guest::draw_processing_sample(nullptr, false);
    return false;
  }));
  const auto* skip = probe_log::find(Kind::Button, "Skip \u00b7 Continue in background");
  ASSERT_TRUE(skip);
  EXPECT_FLOAT_EQ(skip->max.x - skip->min.x, 240);
  EXPECT_FLOAT_EQ(skip->max.y - skip->min.y, 48);
  EXPECT_TRUE(probe_log::find(Kind::Label, "Creating your new look"));

  // The texts are the caller's, and each must come back as a button of its own.
  const std::vector<std::string> texts = {"DOWNLOAD", "PRINT", "NEW SESSION"};
  click("PRINT", [&] {
    guest::draw_result_sample(nullptr, nullptr, texts, true);
    return false;
  });
  for (const auto& t : texts) EXPECT_TRUE(probe_log::find(Kind::Button, t)) << t;
}

TEST_F(Samples, DemonstrationSamplesReportTheirPresses) {
  EXPECT_TRUE(click("Skip \u00b7 Continue in background",
                    [] { return guest::draw_demo_processing_sample(nullptr, 0.4f, false); }));
  EXPECT_TRUE(click("NEW SESSION", [] { return guest::draw_demo_result_sample(nullptr, false); }));
  // One is added so that a mode numbered 0 would still differ from the 0 that click() ignores. The
  // expected value is shifted in the same way.
  const std::uint8_t tapped = click(
      "AI Booth", [] { return static_cast<std::uint8_t>(guest::draw_demo_mode_cards(ImVec2(1400, 800), 50) + 1); });
  EXPECT_EQ(tapped, static_cast<std::uint8_t>(static_cast<int>(guest::BoothMode::Ai) + 1));
  std::size_t cards = 0;
  // Adds 1 for each button that is both drawn and enabled in the last frame.
  for (const auto& it : probe_log::items()) cards += it.kind == Kind::Button && it.enabled;
  EXPECT_EQ(cards, 7u) << "every mode, the AI card enabled without any AI style";
}
