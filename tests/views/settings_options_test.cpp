// The option lists of the settings pages: their stored values and labels, and what a click on a row
// stores, drawn in a headless GUI.
#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "headless.h"
#include "support/probe_log.h"
#include "views/modes/horoscope/horoscope_options.h"
#include "views/modes/video_ai/video_ai_options.h"
#include "views/settings_options.h"

namespace {

namespace so = settings_ui;
using event_settings::AutoPrint;
using print_queue::PrintPaper;

// V is deduced from the span's element type, so a table function has to return a span itself; an
// array or vector would not match. The labels are copied to strings to compare with plain
// literals.
template <class V>
std::vector<std::string> labels(std::span<const so::Option<V>> options) {
  std::vector<std::string> out;
  for (const auto& o : options) out.emplace_back(o.label);
  return out;
}
template <class V>
std::vector<V> values(std::span<const so::Option<V>> options) {
  std::vector<V> out;
  for (const auto& o : options) out.push_back(o.value);
  return out;
}
std::vector<std::string> texts(std::span<const std::string_view> list) { return {list.begin(), list.end()}; }

// Tests call draw with a lambda over their own locals, then click rows by label. Both run the same
// frame_fn, so a click acts on the variables the test checks afterwards.
class OptionLists : public ::testing::Test {
 protected:
  headless::Gui gui;
  void SetUp() override { probe_log::set_recording(true); }
  // The log lives outside the fixture, so recording has to be ended here or it would go on in
  // later tests.
  void TearDown() override { probe_log::set_recording(false); }

  // Draws `rows` in a plain window; returns the rows drawn in the last frame.
  std::vector<probe_log::Row> draw(const std::function<void()>& rows) {
    // Captures rows by copy, because click runs the function again after draw has returned and its
    // argument is gone. The test's own lambda still refers to its locals, which have to outlive
    // the clicks.
    frame_fn = [rows] {
      // Without this the log would hold the rows of both frames, and the row counts in the tests
      // would double.
      probe_log::clear_rows();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("lists", nullptr, ImGuiWindowFlags_NoDecoration);
      rows();
      ImGui::End();
    };
    // Dear ImGui lays out partly from sizes measured in the frame before, so the positions are
    // taken from the second frame.
    gui.frames(2, frame_fn);
    return probe_log::rows();
  }
  // Clicks the row labelled `label` (drawn by the last `draw`).
  void click(const std::string& label) {
    for (const auto& r : probe_log::rows())
      if (r.label == label) {
        // The middle of the row is worked out before the click runs frame_fn, which clears the
        // log. The return right after it also means that the first of two equal labels is the one
        // clicked.
        gui.click(ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2), frame_fn);
        return;
      }
    // Not fatal: the test goes on without a click, so the checks after it may fail as well.
    ADD_FAILURE() << "no row " << label;
  }
  // Returns a list and not one label, so that a test can tell no selected row from one or several.
  static std::vector<std::string> selected(const std::vector<probe_log::Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
      if (r.selected) out.push_back(r.label);
    return out;
  }
  std::function<void()> frame_fn;
};

// Whole lists are compared where they are short, so an added, missing or moved row fails. For the
// longer lists only the size or one entry is checked.
TEST(OptionTables, StoredValuesAndLabelsInOrder) {
  using SV = std::vector<std::string>;
  EXPECT_EQ(labels(so::auto_print_option_table()), (SV{"Default", "On", "Off"}));
  EXPECT_EQ(values(so::auto_print_option_table()), (std::vector{AutoPrint::Unset, AutoPrint::Yes, AutoPrint::No}));
  EXPECT_EQ(labels(so::print_fit_option_table()), (SV{"Fit whole image", "Fill page (crop edges)"}));
  EXPECT_EQ(labels(so::dnp_cut_mode_option_table()),
            (SV{"Auto by Template", "Always cut 4 × 6 into 2 × 6", "Never cut"}));
  EXPECT_EQ(labels(so::print_paper_option_table()), (SV{"Driver default", "Letter", "A4", "A5", "Photo strip 2 × 6 in",
                                                        "Photo 4 × 6 in", "Photo 5 × 7 in", "Photo 6 × 8 in"}));
  // The stored texts of the paper list are the printer documents' own.
  SV paper_texts;
  // Turns each enum value into its stored text, so the list below pairs by position with the
  // labels above: Photo strip 2 × 6 in is stored as photo2x6.
  for (auto p : values(so::print_paper_option_table())) paper_texts.emplace_back(print_queue::paper_text(p));
  EXPECT_EQ(paper_texts, (SV{"driver_default", "letter", "a4", "a5", "photo2x6", "photo4x6", "photo5x7", "photo6x8"}));
  EXPECT_EQ(values(so::live_view_timing_option_table()), (std::vector<std::string_view>{"session", "always"}));
  EXPECT_EQ(labels(so::webcam_resolution_option_table()), (SV{"4K", "1080p", "720p"}));
  EXPECT_EQ(values(so::video_fps_option_table()), (std::vector<std::uint32_t>{24, 30, 60}));
  EXPECT_EQ(labels(so::video_fps_option_table()), (SV{"24", "30", "60"}));
  EXPECT_EQ(texts(so::start_button_style_choices()).size(), 14u);
  EXPECT_EQ(texts(so::start_button_shape_choices()).front(), "pill");
  EXPECT_EQ(texts(so::start_button_lettering_choices()).size(), 11u);
  EXPECT_EQ(texts(so::start_button_font_choices()).back(), "editorial");
  EXPECT_EQ(texts(so::start_button_text_style_choices()).front(), "theme");
  EXPECT_EQ(texts(so::stroke_style_choices()), (SV{"solid", "dashed", "dotted", "fine-dotted"}));
  EXPECT_EQ(texts(so::template_code_field_choices()),
            (SV{"%Text%", "%Card%", "%Date%", "%MediumDate%", "%Time24%", "%File%", "%Filenameshort%"}));
  // The two font lists differ in where Anuphan sits.
  EXPECT_EQ(texts(so::canvas_font_choices())[1], "Anuphan");
  EXPECT_EQ(texts(so::card_font_choices()).back(), "Anuphan");
  EXPECT_EQ(labels(so::video_ai_voice_option_table()),
            (SV{"Thai · Male", "Thai · Female", "English · Male", "English · Female"}));
  EXPECT_EQ(values(so::reading_language_option_table()), (std::vector<std::string_view>{"th", "en", "zh", "ja", "ko"}));
  EXPECT_EQ(labels(so::aspect_orientation_options()), (SV{"Horizontal", "Vertical"}));
  EXPECT_EQ(values(so::aspect_orientation_options()), (std::vector<std::string_view>{"landscape", "portrait"}));
}

TEST(OptionTables, PaperListNeverOffersTheDnpCutPaper) {
  // The enum has this value although no row offers it, so a setting can hold a paper that the list
  // does not show.
  for (const auto& o : so::print_paper_option_table()) EXPECT_NE(o.value, PrintPaper::Photo4x6DnpCut);
}

TEST(OptionTables, ResultFilterRowsFollowTheEnabledIds) {
  const std::vector<so::CustomFilterChoice> custom = {{"c1", "Sunset"}, {"c2", "Hidden"}};
  // With no enabled ids there are no rows at all, not even Original.
  EXPECT_TRUE(so::result_filter_rows({}, custom).empty());
  // Lists c1 first and none third, so that rows in this order would fail the check below. c2 is
  // left out and must not appear.
  const std::vector<std::string> enabled = {"c1", "mono", "none", "soft"};
  const auto rows = so::result_filter_rows(enabled, custom);
  std::vector<std::string> got;
  for (const auto& r : rows) got.push_back(r.value + "=" + std::string(r.label));
  // Built-ins in their fixed order whatever the enabled ids' order, then enabled custom filters only.
  EXPECT_EQ(got, (std::vector<std::string>{"none=Original", "mono=B&W", "soft=Soft", "c1=Sunset"}));
}

TEST(OptionTables, DeckRowsStartWithRandomAndSkipDisabledDecks) {
  const std::vector<so::DeckChoice> catalog = {
      {"tarot", "Tarot", true}, {"off", "Off deck", false}, {"zodiac", "Zodiac", true}};
  const auto rows = so::horoscope_deck_rows(catalog);
  std::vector<std::string> got;
  for (const auto& r : rows) got.push_back(r.value);
  // The random row comes from the function, not from the catalog; the deck whose last field is
  // false is dropped.
  EXPECT_EQ(got, (std::vector<std::string>{"random", "tarot", "zodiac"}));
  EXPECT_EQ(rows[0].label, "Random — all enabled decks");
}

TEST(OptionTables, ValueLabelClosedTextFallsBackToTheRawValue) {
  EXPECT_EQ(so::value_label_closed_text(so::take_photo_button_position_options(), "top-right"), "Top right");
  // A stored value that no option has is shown as it is instead of as an empty text.
  EXPECT_EQ(so::value_label_closed_text(so::take_photo_button_position_options(), "left-ish"), "left-ish");
}

TEST(CardCodeLayers, TwentyLayerLimitAndTheNewLayer) {
  // One below the limit, so the first add fills the list and the next one is refused.
  std::vector<so::CardLayer> layers(19);
  std::string selected = "old";
  ASSERT_TRUE(so::add_card_code_layer(layers, selected, "%Text%"));
  ASSERT_EQ(layers.size(), 20u);
  // Refers into the vector and is read again after the second add. It stays valid only because a
  // refused add leaves the vector as it is.
  const auto& l = layers.back();
  EXPECT_EQ(selected, l.id);
  EXPECT_TRUE(uuid::looks_like_uuid(l.id));
  EXPECT_EQ(l.name, "AI reading");
  EXPECT_EQ(l.kind, "code");
  EXPECT_EQ(l.code, "%Text%");
  EXPECT_EQ((std::tuple{l.x, l.y, l.width, l.height}), (std::tuple{80.0f, 1390.0f, 1040.0f, 380.0f}));
  EXPECT_EQ(l.fontFamily, "Noto Sans Thai");
  EXPECT_EQ(l.fontColor, "#f6ddb0");
  EXPECT_EQ(l.lineSpacing, 12);
  EXPECT_FALSE(l.maxCharacters);

  // Full: nothing added, selection kept.
  EXPECT_FALSE(so::add_card_code_layer(layers, selected, "%Date%"));
  EXPECT_EQ(layers.size(), 20u);
  EXPECT_EQ(selected, l.id);

  std::vector<so::CardLayer> few;
  ASSERT_TRUE(so::add_card_code_layer(few, selected, "%Date%"));
  // The height depends on the field: 90 for %Date% against 380 for %Text%. The name follows the
  // field too.
  EXPECT_EQ(few[0].height, 90.0f);
  EXPECT_EQ(few[0].name, "Date");
}

TEST_F(OptionLists, AutoPrintUnsetShowsDefaultAndOffStoresOff) {
  AutoPrint field = AutoPrint::Unset;
  auto rows = draw([&] { so::auto_print_options(field); });
  EXPECT_EQ(selected(rows), std::vector<std::string>{"Default"});
  click("Off");
  EXPECT_EQ(field, AutoPrint::No);
  EXPECT_EQ(so::auto_print_label(field), "Off");
}

TEST_F(OptionLists, PaperOfADnpCutPrinterShowsNoRowSelected) {
  // A value without a row: all eight rows are drawn, none is selected, and a click replaces the
  // value.
  PrintPaper paper = PrintPaper::Photo4x6DnpCut;
  auto rows = draw([&] { so::print_paper_options(paper); });
  EXPECT_EQ(rows.size(), 8u);
  EXPECT_TRUE(selected(rows).empty());
  click("Photo 4 × 6 in");
  EXPECT_EQ(paper, PrintPaper::Photo4x6);
}

TEST_F(OptionLists, ChangedFlagOnlyWhenTheValueDiffers) {
  std::uint32_t fps = 60;
  bool changed = false;
  draw([&] { so::video_fps_options(fps, changed); });
  // Has to come before the click on 30: after that the flag is already true and could not show
  // that choosing the current value leaves it alone.
  click("60");
  EXPECT_FALSE(changed);
  click("30");
  EXPECT_EQ(fps, 30u);
  EXPECT_TRUE(changed);
}

TEST_F(OptionLists, LiveViewAlwaysShowsOn) {
  std::string timing = "always";
  auto rows = draw([&] { so::live_view_timing_options(timing); });
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(selected(rows), std::vector<std::string>{"On"});
}

TEST_F(OptionLists, ResultFilterChoiceClearsTheScreenFlag) {
  const std::vector<std::string> enabled = {"none", "warm"};
  std::string current = "none";
  // Starts true so that the clearing by the click can be seen.
  bool flag = true;
  draw([&] { so::result_filter_options(enabled, {}, current, flag); });
  click("Warm");
  EXPECT_EQ(current, "warm");
  EXPECT_FALSE(flag);
}

TEST_F(OptionLists, FaceTypesLeaveOutTheCurrentOneAndRespectTheGates) {
  std::optional<so::FaceTypeChange> pending;
  // The lambda reads both flags anew in each frame, so the assignments below take effect at the
  // next click without another draw.
  bool allowed = false, busy = false;
  auto rows = draw([&] { so::face_type_choices("s1", "couple", allowed, busy, pending); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "male");
  EXPECT_EQ(rows[1].label, "female");
  EXPECT_TRUE(selected(rows).empty());
  click("female");
  EXPECT_FALSE(pending);  // not allowed
  // Allowed is now true as well, so only busy can be what holds the click back.
  allowed = busy = true;
  click("female");
  EXPECT_FALSE(pending);  // busy
  busy = false;
  click("female");
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->style_id, "s1");
  EXPECT_EQ(pending->face_type, "female");
}

TEST_F(OptionLists, PhotoNumbersOverTheHostRange) {
  std::uint64_t current = 2;
  bool changed = false;
  // The first two arguments are the first and last number, both included. With 3 to 2 the range is
  // empty and no row is drawn; 1 to 3 gives three.
  EXPECT_TRUE(draw([&] { so::photo_number_options(3, 2, current, changed); }).empty());
  auto rows = draw([&] { so::photo_number_options(1, 3, current, changed); });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].label, "Photo 3");
  EXPECT_EQ(selected(rows), std::vector<std::string>{"Photo 2"});
  click("Photo 3");
  EXPECT_EQ(current, 3u);
  EXPECT_TRUE(changed);
}

TEST_F(OptionLists, CardCodeMenuAddsAndSelects) {
  std::vector<so::CardLayer> layers;
  std::string selected_id;
  draw([&] { so::card_code_field_menu(layers, selected_id); });
  click("Time");
  // The menu is drawn again while the click is played, yet one click may add only one layer.
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].code, "%Time24%");
  EXPECT_EQ(selected_id, layers[0].id);
}

}  // namespace

namespace {

TEST_F(OptionLists, CardBackRowsAnswerClicksOnlyWhileResponsive) {
  std::vector<std::string> clicked;
  bool responsive = true;
  auto rows = draw([&] {
    for (const char* id : {"b1", "b2"}) {
      const bool selected = std::string_view(id) == "b1";
      // The frame function draws the row, calls the lambda for its label, and returns true when
      // the row is clicked.
      if (so::card_back_row_frame(id, selected, responsive, [&] { so::card_back_row_label(id, selected, responsive); }))
        clicked.emplace_back(id);
    }
  });
  EXPECT_EQ(selected(rows), std::vector<std::string>{"card-back:b1"});
  click("card-back:b2");
  EXPECT_EQ(clicked, std::vector<std::string>{"b2"});
  responsive = false;  // offline or busy: drawn, but no answer
  clicked.clear();
  draw([&] {
    for (const char* id : {"b1", "b2"})
      if (so::card_back_row_frame(id, false, responsive, [&] { so::card_back_row_label(id, false, responsive); }))
        clicked.emplace_back(id);
  });
  // The row is still found by its label, or click would report a failure; only the answer to the
  // click is missing.
  click("card-back:b2");
  EXPECT_TRUE(clicked.empty());
}

TEST_F(OptionLists, HoroscopeViewSwitchAndItsRefreshControl) {
  std::uint8_t view = 0;
  int refresh_drawn = 0;
  auto rows = draw([&] { so::horoscope_view_switch(view, [&] { ++refresh_drawn; }); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].label, "Card backs");
  EXPECT_EQ(selected(rows), std::vector<std::string>{"Cards"});
  // Not an exact count, because draw runs two frames and the control may be drawn in each.
  EXPECT_GT(refresh_drawn, 0);
  click("Card backs");
  EXPECT_EQ(view, 1);
  click("Cards");
  EXPECT_EQ(view, 0);
}

}  // namespace
