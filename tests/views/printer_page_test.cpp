// The Printer page over a view record in a headless GUI: what it shows for settings that could not be
// read, and the actions its clicks return (it reads and stores nothing itself).
#include <gtest/gtest.h>

#include <imgui.h>

#include <optional>
#include <string>
#include <variant>

#include "headless.h"
#include "support/probe_log.h"
#include "ui/widgets.h"
#include "views/printer_page.h"

namespace {

namespace sui = settings_ui;
using print::PrintPaper;

// The selected printer of the fixture. The returned actions must carry this same name, so it is
// kept in one place.
constexpr const char* kDnp = "DNP DS-RX1";

// Error to put into the std::expected fields of the view. The page shows its text after a prefix
// of its own, for example "Could not read paper size: " followed by "bad paper".
core::Error failure(const char* text) { return core::Error::other(text); }

// The page draws from view, edits form and returns an action; the tests change view or form, draw
// frames and look at the probe log. Recording must be on before the first frame, which SetUp takes
// care of.
class PrinterPageOverAView : public ::testing::Test {
 protected:
  headless::Gui gui{ImVec2(1440, 2400)};
  sui::PrinterPageView view;
  sui::PrinterPageForm form;
  std::optional<sui::PrinterPageAction> action;

  std::function<void()> draw = [this] {
    // Both logs are emptied at the start of each frame, so they describe the last frame only.
    // Without this, a control drawn earlier would still be found and the checks for missing
    // controls would fail.
    probe_log::clear();
    probe_log::clear_controls();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    // Stores an action only when the page returns one. A click may take several frames, and a
    // later frame without a result must not wipe what an earlier one returned.
    if (auto a = sui::draw_printer_page(view, form)) action = std::move(a);
    ImGui::End();
  };

  // Starts from a view where everything could be read and the DNP printer is selected, with its
  // adjustment cards and paper choice. Each test then changes just the part it is about.
  void SetUp() override {
    probe_log::set_recording(true);
    view.printers = {{"Office Laser", false}, {kDnp, false}};
    view.selected_printer = kDnp;
    sui::SelectedPrinterView selected;
    selected.adjustment_cards = true;
    selected.default_calibration = print::default_calibration_for(kDnp);
    selected.paper = sui::PrinterPaperView{PrintPaper::Photo4x6, false, true, print::DnpCutMode::Auto};
    view.selected = selected;
  }
  // Recording is switched through a free function, not a fixture member, so it has to be turned
  // off again for the tests that follow.
  void TearDown() override { probe_log::set_recording(false); }

  // Compares the start only, so a label may carry more text after the expected sentence.
  bool shown_starting(const std::string& prefix) {
    for (const auto& item : probe_log::items())
      if (item.text.starts_with(prefix)) return true;
    return false;
  }
  // fx is the fraction of the control's width to click at, always at half its height: 0.5 is the
  // middle, while values near 0 and 1 reach the ends of a slider.
  void click(const probe_log::Control& c, float fx = 0.5f) {
    gui.click(ImVec2(c.x0 + (c.x1 - c.x0) * fx, (c.y0 + c.y1) / 2), draw);
  }
  // Draws first, so the log matches the current view and form. The ASSERT leaves only this helper,
  // not the calling test, which is why callers assert on action afterwards.
  void click_button(std::string_view text) {
    gui.frames(2, draw);
    const auto* b = probe_log::find(ui::probe::Item::Kind::Button, text);
    ASSERT_TRUE(b) << text;
    gui.click(ImVec2((b->min.x + b->max.x) / 2, (b->min.y + b->max.y) / 2), draw);
  }
  // Opens a drop-down and picks its option row `row`.
  void choose(std::string_view id, int row) {
    gui.frames(2, draw);
    ASSERT_TRUE(probe_log::control(id)) << id;
    click(*probe_log::control(id));
    gui.frame(draw);
    // A copy, not a pointer: the click below draws again, and each draw empties the log.
    const auto open = *probe_log::control(id);
    ASSERT_GT(open.options, row) << id;
    // The rows share the height of the open list equally, and the click goes to the middle of one.
    // With 3 options over 90 pixels a row is 30 high, so row 1 is clicked 45 pixels below the top.
    const float h = (open.rows_y1 - open.rows_y0) / static_cast<float>(open.options);
    gui.click(ImVec2(open.x0 + 20, open.rows_y0 + h * (static_cast<float>(row) + 0.5f)), draw);
  }
};

// Each case breaks one value of a good view and expects the error sentence. A null control_gone
// means that no control id is checked in the loop; the ICC and IPP cases are followed up by their
// buttons at the end.
TEST_F(PrinterPageOverAView, SettingsThatCouldNotBeReadShowTheirSentenceInPlaceOfTheirControls) {
  struct Case {
    const char* what;
    std::function<void(sui::PrinterPageView&)> spoil;
    std::string sentence;
    const char* control_gone;  // the control the sentence stands in for
  };
  const std::vector<Case> cases = {
      {"colour management", [](auto& v) { v.color_management = std::unexpected(failure("bad flag")); },
       "Could not read color preference: bad flag", "color-management"},
      {"ICC choice", [](auto& v) { v.custom_icc_profile = std::unexpected(failure("bad choice")); },
       "Could not read ICC preference: bad choice", nullptr},
      {"IPP address", [](auto& v) { v.selected->ipp_endpoint = std::unexpected(failure("bad address")); },
       "Could not read IPP settings: bad address", nullptr},
      {"paper", [](auto& v) { v.selected->paper = std::unexpected(failure("bad paper")); },
       "Could not read paper size: bad paper", "printer-paper"},
      {"cut mode", [](auto& v) { v.selected->paper->cut_mode = std::unexpected(failure("bad cut")); },
       "Could not load DNP cut mode: bad cut", "dnp-cut"},
  };
  const sui::PrinterPageView good = view;
  gui.frames(2, draw);
  // Baseline: the controls must be there for the good view, or their absence later would prove
  // nothing.
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Button, "Import ICC profile"));
  EXPECT_TRUE(shown_starting("DNP connection: print system queue"));
  for (const char* id : {"color-management", "printer-paper", "dnp-cut"}) EXPECT_TRUE(probe_log::control(id)) << id;
  for (const auto& c : cases) {
    // Starts each case from the good view. The cut mode case reaches through paper, which the case
    // before it has replaced by an error, so the order matters without this reset.
    view = good;
    c.spoil(view);
    gui.frames(2, draw);
    EXPECT_TRUE(shown_starting(c.sentence)) << c.what;
    if (c.control_gone) {
      EXPECT_FALSE(probe_log::control(c.control_gone)) << c.what;
    }
  }
  // The ICC buttons need the choice; the connection card needs the address.
  view = good;
  view.custom_icc_profile = std::unexpected(failure("bad choice"));
  gui.frames(2, draw);
  EXPECT_FALSE(probe_log::find(ui::probe::Item::Kind::Button, "Import ICC profile"));
  view = good;
  view.selected->ipp_endpoint = std::unexpected(failure("bad address"));
  gui.frames(2, draw);
  EXPECT_FALSE(probe_log::find(ui::probe::Item::Kind::Button, "Save IPP connection"));
  // Nothing was clicked in this test, so drawing alone must not return an action, even for broken
  // settings.
  EXPECT_FALSE(action);
}

TEST_F(PrinterPageOverAView, SlidersAndAddressEditTheFormAndButtonsReturnItsValues) {
  // The calibration sliders work on the form, so it is first filled with the printer's defaults.
  form.calibration = view.selected->default_calibration;
  gui.frames(2, draw);
  ASSERT_TRUE(probe_log::control("Red"));
  // Clicks just inside the right end of Red and the left end of Bleed px, which must set 128 and 0
  // in the form.
  click(*probe_log::control("Red"), 0.999f);
  click(*probe_log::control("Bleed px"), 0.001f);
  EXPECT_EQ(form.color_adjustments.red, 128);
  EXPECT_EQ(form.calibration.bleed, 0);
  EXPECT_FALSE(action) << "moving a slider saves nothing";

  click_button("Save color adjustments");
  ASSERT_TRUE(action && std::holds_alternative<sui::SaveColorAdjustments>(*action));
  EXPECT_EQ(std::get<sui::SaveColorAdjustments>(*action).printer, kDnp);
  EXPECT_EQ(std::get<sui::SaveColorAdjustments>(*action).adjustments, form.color_adjustments);
  // Emptied before each click, so an action left over from the previous button cannot satisfy the
  // next assertion.
  action.reset();
  click_button("Save calibration");
  ASSERT_TRUE(action && std::holds_alternative<sui::SaveCalibration>(*action));
  EXPECT_EQ(std::get<sui::SaveCalibration>(*action).calibration.bleed, 0);
  action.reset();
  // Sets the form text directly instead of typing; the save button must return exactly what the
  // form holds.
  form.ipp_endpoint_text = "ipp://10.0.0.9:631/printers/DNP";
  click_button("Save IPP connection");
  ASSERT_TRUE(action && std::holds_alternative<sui::SaveIppConnection>(*action));
  EXPECT_EQ(std::get<sui::SaveIppConnection>(*action).address, form.ipp_endpoint_text);
}

// The old combined paper holds the cut inside the paper value. Picking row 1 on Photo4x6DnpCut
// saves Photo5x7, which no longer says anything about cutting, so the action also carries Always
// in cut_first. From a plain paper cut_first stays empty.
TEST_F(PrinterPageOverAView, ANewPaperOnTheOldCombinedPaperCarriesItsCutFirst) {
  struct Case {
    PrintPaper stored;
    int row;  // 4 × 6, 5 × 7, 6 × 8
    PrintPaper saved;
    std::optional<print::DnpCutMode> cut_first;
  };
  const std::vector<Case> cases = {
      {PrintPaper::Photo4x6DnpCut, 1, PrintPaper::Photo5x7, print::DnpCutMode::Always},
      {PrintPaper::Photo4x6, 2, PrintPaper::Photo6x8, std::nullopt},
      {PrintPaper::Photo5x7, 0, PrintPaper::Photo4x6, std::nullopt},
  };
  for (const auto& c : cases) {
    view.selected->paper->stored = c.stored;
    // Keeps the view consistent: the combined paper goes with Always, the plain papers with Auto.
    view.selected->paper->cut_mode =
        c.stored == PrintPaper::Photo4x6DnpCut ? print::DnpCutMode::Always : print::DnpCutMode::Auto;
    action.reset();
    choose("printer-paper", c.row);
    ASSERT_TRUE(action && std::holds_alternative<sui::SavePrinterPaper>(*action)) << c.row;
    const auto& saved = std::get<sui::SavePrinterPaper>(*action);
    EXPECT_EQ(saved.printer, kDnp);
    EXPECT_EQ(saved.paper, c.saved);
    EXPECT_EQ(saved.cut_first, c.cut_first) << c.row;
  }
  // The check asks about the paper shown, and only while no check runs.
  view.selected->paper->stored = PrintPaper::Photo4x6;
  action.reset();
  click_button("Check paper support");
  ASSERT_TRUE(action && std::holds_alternative<sui::CheckPaperSupport>(*action));
  EXPECT_EQ(std::get<sui::CheckPaperSupport>(*action).paper, PrintPaper::Photo4x6);
  // The running flag comes from the view, and the button stays drawn but disabled while it is set.
  view.paper_check_running = true;
  gui.frames(2, draw);
  EXPECT_FALSE(probe_log::find(ui::probe::Item::Kind::Button, "Check paper support")->enabled);
}

}  // namespace
