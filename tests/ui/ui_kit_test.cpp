// The UI kit: theme values, baked fonts and Thai, and the geometry of the widgets.
#include <gtest/gtest.h>

#include "imgui_internal.h"
#include "ui/cards.h"
#include "ui/colour_text.h"
#include "ui/persist.h"
#include "ui/thai.h"
#include "ui_harness.h"

namespace {

using ui_test::Harness;
using ui_test::Kind;

TEST(UiTheme, StyleValues) {
  ImGuiStyle s = ui::theme_style();
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Text]), ui::colour::kText);
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Button]), ui::colour::rgb(226, 232, 240));
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_ButtonHovered]), ui::colour::rgb(239, 246, 255));
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_ButtonActive]), ui::colour::rgb(37, 99, 235));
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Border]), ui::colour::rgb(203, 213, 225));
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_WindowBg]), ui::colour::kWhite);
  EXPECT_EQ(s.ItemSpacing.x, 10);
  EXPECT_EQ(s.ItemSpacing.y, 8);
  EXPECT_EQ(s.IndentSpacing, 18);
  EXPECT_EQ(s.FrameRounding, 6);
  EXPECT_EQ(s.WindowPadding.x, 16);
}

// A context made after a themed one was destroyed (its atlas may even reuse the old address) is
// never handed the destroyed context's fonts.
TEST(UiFonts, AContextWithoutTheThemeGetsItsOwnFont) {
  { Harness themed; }
  for (int i = 0; i < 4; ++i) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    ImGui::GetIO().Fonts->Build();
    EXPECT_EQ(ui::font(24, true), ImGui::GetFont());
    ImGui::DestroyContext(ctx);
  }
}

TEST(UiFonts, AnuphanFirstWithThaiAndTheToolkitFontAsFallback) {
  Harness h;
  ImFont* body = ui::font(ui::kBodySize);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(ImGui::GetIO().FontDefault, body);
  EXPECT_FLOAT_EQ(body->FontSize, 15.0f);
  // Every size and weight the kit draws has its own baked font.
  EXPECT_NE(ui::font(24, true), ui::font(24, false));
  EXPECT_FLOAT_EQ(ui::font(12.5f)->FontSize, 12.5f);
  EXPECT_FLOAT_EQ(ui::font(32, true)->FontSize, 32.0f);
  EXPECT_EQ(ui::family_font(ui::kMonospace, 13)->FontSize, 13.0f);
  for (ImFont* f : {body, ui::font(24, true), ui::family_font(ui::kMonospace, 13)}) {
    for (ImWchar c : {0x0E01, 0x0E48, 0x0E33, 0x2192, 0x2014, 0x2022, 0x00B7, 0x2026, 0x25B6})
      EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << std::hex << c;
    // Marks take no width: they sit over the consonant before them.
    for (ImWchar mark : {0x0E31, 0x0E34, 0x0E38, 0x0E48, 0x0E49})
      EXPECT_EQ(f->FindGlyphNoFallback(mark)->AdvanceX, 0.0f) << std::hex << mark;
  }
  // The glyph of Anuphan, not the toolkit's, serves Latin letters: the toolkit's is 7 wide at 13 px.
  EXPECT_NE(body->FindGlyphNoFallback('m')->AdvanceX, 7.0f);
  // ▶ (drawn into the atlas) is a visible glyph with width.
  EXPECT_GT(body->FindGlyphNoFallback(0x25B6)->AdvanceX, 0.0f);
}

TEST(UiThai, MarksStackAndMoveOffTallConsonants) {
  struct Case {
    const char* text;
    std::u32string expect;
  } cases[] = {
      {"abc", U"abc"},
      {"ก่", U"ก\u0E48"},                                                 // tone alone: unchanged
      {"กี่", U"กี" + std::u32string(1, ui::kThaiRaisedBase)},              // tone over an upper vowel rises
      {"น้ำ", U"น" + std::u32string(1, ui::kThaiRaisedBase + 1) + U"ำ"},  // before SARA AM rises
      {"ป่", U"ป" + std::u32string(1, ui::kThaiLeftBase + 6)},            // tall consonant: moved left
      {"ปี่", U"ป" + std::u32string(1, ui::kThaiLeftBase + 2) + std::u32string(1, ui::kThaiRaisedLeftBase)},
      {"กุ", U"กุ"},  // below marks keep their glyph
  };
  for (const auto& c : cases) {
    std::string out = ui::thai_display(c.text);
    // Compare as UTF-32.
    std::u32string got;
    for (std::size_t i = 0; i < out.size();) {
      unsigned char b = static_cast<unsigned char>(out[i]);
      int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
      for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(out[i + k]) & 0x3F);
      got += cp;
      i += n;
    }
    EXPECT_EQ(got, c.expect) << c.text;
  }
  Harness h;
  ImFont* f = ui::font(ui::kBodySize);
  const ImFontGlyph* tone = f->FindGlyphNoFallback(0x0E48);
  const ImFontGlyph* raised = f->FindGlyphNoFallback(static_cast<ImWchar>(ui::kThaiRaisedBase));
  const ImFontGlyph* vowel = f->FindGlyphNoFallback(0x0E35);
  ASSERT_TRUE(tone && raised && vowel);
  EXPECT_LT(raised->Y1, vowel->Y0 + 0.01f);  // the raised tone clears the tallest upper vowel
  EXPECT_EQ(raised->U0, tone->U0);           // same atlas pixels
  const ImFontGlyph* left = f->FindGlyphNoFallback(static_cast<ImWchar>(ui::kThaiLeftBase + 6));
  ASSERT_TRUE(left);
  EXPECT_LT(left->X1, tone->X1);
}

TEST(UiKit, ParseHexColour) {
  const ImU32 fallback = IM_COL32(1, 2, 3, 255);
  EXPECT_EQ(app::parse_hex_color("#7C3AED", fallback), IM_COL32(124, 58, 237, 255));
  EXPECT_EQ(app::parse_hex_color("#7c3aed", fallback), IM_COL32(124, 58, 237, 255));
  for (const char* bad : {"#7c3aeg", "7c3aed", "#7c3aed ", "#fff", "#7c3aedff", "", " #7c3aed"})
    EXPECT_EQ(app::parse_hex_color(bad, fallback), fallback) << bad;
}

void in_window(const std::function<void()>& body) { ui_test::in_window(body, ImVec2(800, 600)); }

TEST(UiKit, WidgetGeometry) {
  Harness h;
  ui::Response empty_pill, pill, empty_button, card_a, card_b;
  float notice_before = 0, notice_after = 0, heading_end = 0, heading_sub_end = 0;
  h.frame([&] {
    in_window([&] {
      empty_pill = ui::status_pill("", ui::Tone::Info);
      pill = ui::status_pill("Online", ui::Tone::Success);
      empty_button = ui::add(ui::button(""), true);
      notice_before = ImGui::GetCursorPosY();
      EXPECT_FALSE(ui::notice_line("", ui::Tone::Danger));
      notice_after = ImGui::GetCursorPosY();
      card_a = ui::section_card("Title", std::nullopt, [] { ui::label("x"); });
      card_b = ui::plain_card([] { return 5; }).frame;
      float y0 = ImGui::GetCursorPosY();
      ui::page_heading("Heading", "");
      heading_end = ImGui::GetCursorPosY() - y0;
      y0 = ImGui::GetCursorPosY();
      ui::page_heading("Heading", "Sub");
      heading_sub_end = ImGui::GetCursorPosY() - y0;
      ui::section_label("Email");
    });
  });
  EXPECT_EQ(empty_pill.max.x - empty_pill.min.x, 16);
  EXPECT_EQ(empty_pill.max.y - empty_pill.min.y, 20);
  EXPECT_EQ(pill.max.y - pill.min.y, 20);
  EXPECT_GE(empty_button.max.y - empty_button.min.y, 34);
  EXPECT_EQ(notice_before, notice_after);     // an empty notice takes no space
  EXPECT_EQ(card_b.min.y - card_a.max.y, 8);  // cards are apart by the item gap only
  EXPECT_EQ(card_a.max.x - card_a.min.x, 800 - 32);
  EXPECT_GT(heading_sub_end, heading_end);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "EMAIL"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Title") || ui_test::drawn(Kind::Text, "Title"));
}

TEST(UiKit, DisabledButtonNeverClicksAndFitRectLetterboxes) {
  Harness h;
  int clicks = 0;
  auto draw = [&] {
    in_window([&] {
      if (ui::add_primary_button_enabled(false, "Go").clicked) ++clicks;
    });
  };
  h.click(Kind::Button, "Go", draw);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(ui_test::find(Kind::Button, "Go")->enabled);

  auto [a, b] = ui::fit_rect(ImVec2(0, 0), ImVec2(400, 320), ImVec2(300, 600));
  EXPECT_FLOAT_EQ(b.y - a.y, 320);
  EXPECT_FLOAT_EQ(b.x - a.x, 160);
  EXPECT_FLOAT_EQ(a.x, 120);
}

TEST(UiKit, ModalClosesOnEscapeAndOutsideClick) {
  Harness h;
  bool open = true, closed_by_toolkit = false;
  auto draw = [&] {
    in_window([] {});
    if (!open) return;
    bool close = false;
    if (ui::begin_modal("m", 300, close)) {
      ui::label("inside");
      ui::end_modal(close);
    }
    if (close) {
      open = false;
      closed_by_toolkit = true;
    }
  };
  h.frame(draw);
  h.frame(draw);
  h.click_at(ImVec2(512, 340), draw);  // inside the centred modal
  EXPECT_TRUE(open);
  h.click_at(ImVec2(5, 5), draw);
  EXPECT_FALSE(open);
  EXPECT_TRUE(closed_by_toolkit);
  open = true;
  h.frame(draw);
  h.frame(draw);
  h.key(ImGuiKey_Escape, draw);
  EXPECT_FALSE(open);
}

// A header's label is drawn in the theme's button text, like the rows under it: in a smaller face
// the sidebar's group names were a few pixels high.
TEST(UiKit, CollapsingHeaderLabelIsTheButtonText) {
  Harness h;
  auto draw = [&] { in_window([&] { ui::collapsing_header("MODES", "Mode", false); }); };
  h.frame(draw);
  h.frame(draw);
  const auto* header = ui_test::find(Kind::Header, "MODES");
  ASSERT_TRUE(header);
  // The frame is the label's line and the header's padding of 6 above and below.
  EXPECT_GE(header->max.y - header->min.y, ui::kButtonSize + 12 - 0.5f);
}

TEST(UiKit, CollapsingHeaderStateIsRememberedAcrossRuns) {
  std::string ini;
  {
    Harness h;
    bool open = false;
    auto draw = [&] { in_window([&] { open = ui::collapsing_header("MODES", "Mode", false); }); };
    h.frame(draw);
    EXPECT_FALSE(open);
    h.click(Kind::Header, "MODES", draw);
    h.frame(draw);
    EXPECT_TRUE(open);
    ini = ImGui::SaveIniSettingsToMemory();
  }
  EXPECT_NE(ini.find("[OpenState][Mode]"), std::string::npos);
  Harness h2;  // a new run: nothing remembered until the settings file is read
  EXPECT_FALSE(ui::remembered_open_state("Mode"));
  ImGui::LoadIniSettingsFromMemory(ini.c_str());
  EXPECT_EQ(ui::remembered_open_state("Mode"), true);
}

}  // namespace

namespace {

TEST(UiKit, SliderIsTheThemeWidthAndDragsItsValue) {
  Harness h;
  float v = 0.0f;
  ImVec2 min, max;
  auto draw = [&] {
    in_window([&] {
      ui::slider_float("Level", v, 0.0f, 1.0f);
      min = ImGui::GetItemRectMin();
      max = ImGui::GetItemRectMax();
    });
  };
  h.frame(draw);
  h.frame(draw);
  EXPECT_GT(max.x - min.x, 220);  // the frame is 220, the label follows it
  h.click_at(ImVec2(min.x + 217, (min.y + max.y) / 2), draw);
  EXPECT_GT(v, 0.9f);
}

// Wherever the handle stands, the slider's number is drawn whole on the rail and clear of the
// handle (which follows the pointer held on it), and it is the value's own text in the format.
TEST(UiKit, SliderNumberIsNeverUnderItsHandle) {
  Harness h;
  float f = 0.0f;
  int i = 0;
  struct Case {
    const char* label;
    std::function<bool()> slider;
    std::function<std::string()> text;
  } cases[] = {
      {"Level", [&] { return ui::slider_float("Level", f, -100, 100, "%.0f"); },
       [&] { return std::to_string(static_cast<int>(std::lround(f))); }},
      {"People", [&] { return ui::slider_int("People", i, 1, 5); }, [&] { return std::to_string(i); }},
      {"Position", [&] { return ui::slider_int("Position", i, 0, 100, "%d%%"); },
       [&] { return std::to_string(i) + "%"; }},
  };
  for (const Case& c : cases) {
    ImVec2 min, max;
    auto draw = [&] {
      in_window([&] {
        c.slider();
        min = ImGui::GetItemRectMin();
        max = ImGui::GetItemRectMax();
      });
    };
    h.pointer(ImVec2(-1000, -1000), false);
    h.frame(draw);
    h.frame(draw);
    const float y = (min.y + max.y) / 2, grab = ImGui::GetStyle().GrabMinSize;
    for (float at = 0.0f; at <= 1.0f; at += 0.05f) {
      const float x = min.x + 4 + at * (220 - 8);
      h.pointer(ImVec2(x, y), true);
      h.frame(draw);
      h.frame(draw);
      const std::string number = c.text();
      const probe_log::Item* shown = ui_test::find(Kind::Label, number);
      ASSERT_TRUE(shown) << c.label << " at " << at << ": no " << number;
      EXPECT_GE(shown->min.x, min.x) << c.label << " at " << at;
      EXPECT_LE(shown->max.x, min.x + 220) << c.label << " at " << at;
      EXPECT_TRUE(shown->max.x < x - grab / 2 || shown->min.x > x + grab / 2)
          << c.label << " at " << at << ": " << number << " from " << shown->min.x << " to " << shown->max.x
          << ", the handle at " << x;
    }
    h.pointer(ImVec2(-1000, -1000), false);
    h.frame(draw);
  }
}

}  // namespace
