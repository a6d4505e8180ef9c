// The Printer page in a headless GUI: the operator's clicks and what they store.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <imgui.h>
#include <lcms2.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/jobs_print.h"
#include "app/printer_page.h"
#include "app/steps.h"
#include "base/fsutil.h"
#include "core/core.h"
#include "fakes/print_harness.h"
#include "headless.h"
#include "icc_test_support.h"
#include "platform/desktop.h"
#include "print/print_settings.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui/widgets.h"

namespace {

using namespace std::chrono_literals;
using print::InstalledPrinter;
using print::PrintPaper;
namespace sui = settings_ui;

// The page tells the two kinds of printer apart by name: InstalledPrinter carries a name and a
// network flag and nothing about DNP. This name brings a bleed default of 8, three media and a cut
// mode; kOffice brings the plain paper list.
constexpr const char* kDnp = "DNP DS-RX1";
constexpr const char* kOffice = "Office Laser";

// Looked up on each call and not kept in a static, so a test gets the folder that is in force at
// that moment.
std::filesystem::path data_dir() { return core::app_data_dir().value(); }

// A missing file reads as an empty string, so a comparison with the expected text fails instead of
// stopping the test.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the stored text as it stands, so a JSON string keeps its quotes; nullopt when there is
// nothing to read.
std::optional<std::string> document(const char* name) {
  auto v = store::get_setting(data_dir() / name);
  if (!v) return std::nullopt;
  return *v;
}

// Writes next to the data folder, not inside it, so a file offered to the dialog does not mix with
// the stored settings. The stream is a temporary, so it is flushed and closed before the path is
// returned.
std::filesystem::path temp_file(const char* name, const std::string& bytes) {
  auto p = data_dir().parent_path() / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// Replaces the desktop during a test: file dialogs are answered from a field, and open requests
// are recorded instead of carried out.
class DialogDesktop : public platform::Desktop {
 public:
  // Handed out unchanged for each dialog until a test sets another one; nullopt stands for a
  // cancelled dialog.
  std::optional<std::vector<std::filesystem::path>> answer;
  std::vector<std::string> opened;
  std::optional<std::vector<std::filesystem::path>> show_dialog(const platform::DialogRequest&) override {
    return answer;
  }
  core::Status open(const std::string& target) override {
    opened.push_back(target);
    return {};
  }
};

// Waits (bounded) until the job in `slot` has sent its message or ended; the message is dropped.
template <class T>
void wait_for(app::Slot<T>& slot) {
  // The bound is 5000 rounds of at least 2 ms, so a stuck job holds the test for about 10 s
  // instead of forever. The slot itself is not reset here.
  for (int i = 0; i < 5000 && slot && slot->try_recv().empty(); ++i) std::this_thread::sleep_for(2ms);
}

// Draws the real page over fake printers and a fake desktop. Tests change app state through the
// references below, click at the positions the probe log recorded, then compare the state, the
// status text and the stored files.
class PrinterPage : public ::testing::Test {
 protected:
  // Declared before app, as is the fake print system, so both are destroyed after it.
  test_support::TempDataDir temp;
  print_harness::FakePrintSystem print_system;
  headless::Gui gui{ImVec2(1440, 2400)};
  app::App app;
  // This and the next references point into app, so app has to be declared before them. Assigning
  // through them changes state directly, without running the page's save handlers.
  std::vector<InstalledPrinter>& printers = app.printing.printer_list;
  std::string& status = app.printing.printers_status;
  std::string& selected = app.settings.selected_printer;
  print::PrintFit& fit = app.settings.print_fit;
  std::uint8_t& copies = app.settings.print_copies;
  bool& preview = app.shell.preview_mode;
  sui::PrinterPageForm& form = app.printing.printer_form;
  app::PrinterReadiness& readiness = app.printing.readiness;
  app::Frame frame;
  // Not owned: it points at the object handed to the platform in SetUp and is valid until TearDown
  // puts the previous desktop back.
  DialogDesktop* desktop = nullptr;
  std::unique_ptr<platform::Desktop> previous_desktop;

  // Draws one frame. The probe log is emptied first, so lookups describe the latest frame; a
  // hidden control is then really absent, and a pointer taken from the log must not be used after
  // another frame.
  std::function<void()> draw = [this] {
    probe_log::clear();
    probe_log::clear_controls();
    // The window starts at the origin and fills the display, so the page has the full area for the
    // controls that clicks must reach.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 8));
    app::draw_printer_page(app, frame);
    ImGui::PopStyleVar();
    ImGui::End();
  };

  void SetUp() override {
    probe_log::set_recording(true);
    printers = {{kOffice, false}, {kDnp, false}, {"Shared Photo", true}};
    // The fake system gets the same three printers as the page's list, so a real discovery finds 3
    // as well.
    for (const auto& p : printers) print_system.printers[p.name].network = p.network;
    // The page's own first listing would replace the printers above (the whole-page test has it).
    app_builder::given(app).printers_requested().fresh(app_builder::Fresh::PrinterReadiness);
    auto d = std::make_unique<DialogDesktop>();
    // The raw pointer has to be taken before the move, which leaves d empty.
    desktop = d.get();
    previous_desktop = platform::set_desktop(std::move(d));
  }
  void TearDown() override {
    // No worker may outlive the fake print system.
    wait_for(app.printing.paper_check_rx);
    wait_for(app.printing.printers_rx);
    wait_for(app.printing.readiness.check);
    // Comes after the waits, so the readiness state is not replaced while its check is still
    // running.
    app_builder::given(app).fresh(app_builder::Fresh::PrinterReadiness);
    probe_log::set_recording(false);
    platform::set_desktop(std::move(previous_desktop));
  }

  // Two frames, because a state change made while drawing the first may show only in the second,
  // and the log holds just the last one.
  void settle() { gui.frames(2, draw); }
  // Null means the button was not drawn; a drawn but disabled one is found with enabled false.
  // Tests use the difference to tell hidden from disabled.
  const probe_log::Item* button(std::string_view text) { return probe_log::find(ui::probe::Item::Kind::Button, text); }
  bool shown(std::string_view text) {
    using K = ui::probe::Item::Kind;
    return probe_log::find(K::Label, text) || probe_log::find(K::Text, text) || button(text);
  }
  // Clicks the centre of the button. A failed ASSERT leaves this helper only, so the calling test
  // carries on with its own checks.
  void click_button(std::string_view text) {
    settle();
    const auto* b = button(text);
    ASSERT_TRUE(b) << text;
    ASSERT_TRUE(b->enabled) << text;
    gui.click(ImVec2((b->min.x + b->max.x) / 2, (b->min.y + b->max.y) / 2), draw);
    settle();
  }
  const probe_log::Control& control(std::string_view id) {
    const auto* c = probe_log::control(id);
    EXPECT_TRUE(c) << id;
    static probe_log::Control none;
    return c ? *c : none;
  }
  // fx is the click's place along the width: for a control from x 100 to 300, 0.02 gives 104, near
  // the left edge where a tick box is hit, and 0.999 gives almost 300, the far end of a slider.
  void click_control(std::string_view id, float fx = 0.5f) {
    settle();
    const auto& c = control(id);
    gui.click(ImVec2(c.x0 + (c.x1 - c.x0) * fx, (c.y0 + c.y1) / 2), draw);
    settle();
  }
  // Opens a drop-down and picks its option row `row`.
  void choose(std::string_view id, int row) {
    settle();
    const auto c = control(id);
    gui.click(ImVec2((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2), draw);
    // The click opens the list; one more frame lets its rows be recorded before they are looked up
    // again.
    gui.frame(draw);
    const auto open = control(id);
    ASSERT_GT(open.options, row) << id;
    // Rows share the height equally. With 5 options between y 100 and 200, h is 20, and row 1 is
    // clicked at 100 + 20 × 1.5 = 130, its middle.
    const float h = (open.rows_y1 - open.rows_y0) / static_cast<float>(open.options);
    gui.click(ImVec2(open.x0 + 20, open.rows_y0 + h * (static_cast<float>(row) + 0.5f)), draw);
    settle();
  }
  // Types `typed` into the copies field (ctrl+click turns it into a text field) and presses Enter.
  void type_copies(const char* typed) {
    settle();
    const auto c = control("print-copies");
    // Ctrl is held for the click alone; left down, it would turn the typed digits into shortcuts.
    gui.modifiers(true, false, false);
    gui.click(ImVec2((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2), draw);
    gui.modifiers(false, false, false);
    // Ctrl+A selects what the field holds, so the typed digits replace the old number instead of
    // joining it.
    gui.key(ImGuiKey_A, true);
    gui.modifiers(true, false, false);
    gui.frame(draw);
    gui.modifiers(false, false, false);
    gui.key(ImGuiKey_A, false);
    gui.type(typed);
    gui.frame(draw);
    // Enter commits the text; the handler that saves the copies runs from this, not from the
    // single digits.
    gui.key(ImGuiKey_Enter, true);
    gui.frame(draw);
    gui.key(ImGuiKey_Enter, false);
    settle();
  }
  // Sets the selection without saving it to disk. The frames drawn afterwards let the page notice
  // the new name and load that printer's values into the form.
  void choose_printer(const std::string& name) {
    selected = name;
    settle();
  }
};

TEST_F(PrinterPage, RowsSaveTheSelectionAndTheToolbarClearsIt) {
  settle();
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Pill, "SELECTED \u00b7 None"));
  EXPECT_FALSE(button("Clear selection")->enabled);
  EXPECT_TRUE(button("Shared Photo (network)"));
  click_button(kOffice);
  EXPECT_EQ(selected, kOffice);
  EXPECT_EQ(status, "Printer selection saved");
  // Read back through the loader, so the check covers what a later start would find and not just
  // the value in memory.
  EXPECT_EQ(print::load_selected_printer(data_dir()).value(), std::optional<std::string>(kOffice));
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Pill, std::string("SELECTED \u00b7 ") + kOffice));
  // The selected row is marked, and clicking it again saves again.
  status.clear();
  // Once selected, the row's text starts with a dot, so the plain name would no longer be its
  // button text.
  click_button(std::string("\u25cf ") + kOffice);
  EXPECT_EQ(status, "Printer selection saved");

  click_button("Clear selection");
  EXPECT_EQ(selected, "");
  EXPECT_EQ(status, "Printer selection cleared");
  EXPECT_EQ(print::load_selected_printer(data_dir()).value(), std::nullopt);

  click_button("Refresh printers");
  EXPECT_TRUE(app.printing.printers_rx);  // the discovery runs
  // This test does not call poll_printers_rx, the step that takes the discovery's answer, so the
  // slot stays filled and the button disabled.
  settle();
  EXPECT_FALSE(button("Refresh printers")->enabled);
}

TEST_F(PrinterPage, AFailedSaveKeepsTheSelectionAndSaysWhy) {
  selected = kOffice;
  settle();
  // The data folder is a file: printer.conf cannot be written.
  std::filesystem::create_directories(data_dir().parent_path());
  // With the folder replaced by a plain file, no path below it can be created, so the saves fail
  // whatever rights the test runs with.
  std::filesystem::remove_all(data_dir());
  { std::ofstream(data_dir()) << "x"; }
  click_button(kDnp);
  // The selection in memory moves only after a successful save, so page and disk keep agreeing
  // when the write fails.
  EXPECT_EQ(selected, kOffice);
  EXPECT_TRUE(status.starts_with("Could not save printer: ")) << status;
  click_button("Clear selection");
  EXPECT_EQ(selected, kOffice);
  EXPECT_TRUE(status.starts_with("Could not save printer: ")) << status;
  EXPECT_TRUE(sui::starts_with_could_not(status));
  // The copies keep their value when print-copies.conf cannot be written either.
  type_copies("5");
  EXPECT_EQ(copies, 1);
  EXPECT_TRUE(status.starts_with("Could not save print copies: ")) << status;
  std::filesystem::remove(data_dir());
}

TEST_F(PrinterPage, DnpSuggestionOnlyForOneDnpPrinterAndNoSelection) {
  struct Case {
    std::vector<InstalledPrinter> list;
    std::string selected;
    bool preview;
    bool suggested;
  };
  // The third row also covers letter case: if the lower-case name did not count as DNP, kDnp would
  // be the single match and the suggestion would appear.
  const std::vector<Case> cases = {
      {{{kOffice}, {kDnp}}, "", false, true},
      {{{kOffice}, {kDnp}, {"dnp1rxhs back"}}, "", false, false},  // two DNP printers
      {{{kOffice}, {kDnp}}, kOffice, false, false},                // a printer is selected
      {{{kOffice}, {kDnp}}, "", true, false},                      // preview mode
      {{{kOffice}}, "", false, false},
  };
  for (const auto& c : cases) {
    printers = c.list;
    selected = c.selected;
    preview = c.preview;
    settle();
    EXPECT_EQ(shown(std::string("DNP strip printer detected: ") + kDnp), c.suggested) << c.list.size() << c.selected;
    EXPECT_EQ(button("Use DNP printer") != nullptr, c.suggested);
  }
  // The last case left one printer in the list, so the single-DNP situation is set up again before
  // the click.
  printers = {{kOffice}, {kDnp}};
  selected.clear();
  preview = false;
  click_button("Use DNP printer");
  EXPECT_EQ(selected, kDnp);
  EXPECT_EQ(status, "DNP printer selected");
  EXPECT_EQ(print::load_selected_printer(data_dir()).value(), std::optional<std::string>(kDnp));
}

TEST_F(PrinterPage, EmptyListAndPreviewMode) {
  printers.clear();
  settle();
  EXPECT_TRUE(shown("No printers found"));
  EXPECT_TRUE(probe_log::control("printer-layout"));  // "Page layout" is still there
  // Preview mode: every editing control is disabled or hidden; only the driver button and status remain.
  printers = {{kOffice}};
  selected = kOffice;
  preview = true;
  status = "Printer 1 printer(s) found";
  settle();
  EXPECT_FALSE(button(std::string("\u25cf ") + kOffice)->enabled);
  EXPECT_FALSE(button("Refresh printers")->enabled);
  EXPECT_FALSE(button("Clear selection")->enabled);
  // control() requires the item to be drawn, so these three are visible but disabled, while the
  // ones checked next are not drawn at all.
  EXPECT_FALSE(control("printer-layout").enabled);
  EXPECT_FALSE(control("print-copies").enabled);
  EXPECT_FALSE(control("auto-print").enabled);
  EXPECT_FALSE(probe_log::control("color-management"));
  EXPECT_FALSE(probe_log::control("Red"));
  EXPECT_FALSE(probe_log::control("printer-paper"));
  EXPECT_FALSE(button("Import ICC profile"));
  ASSERT_TRUE(button("Open driver printing preferences"));
  EXPECT_FALSE(button("Open driver printing preferences")->enabled);
  // A paper check's answer still arrives.
  auto [tx, rx] = app::channel<std::string>();
  // The receiving end goes into the page's slot and the test keeps the sender, so it plays the
  // worker. The page takes the message while drawing and then empties the slot.
  app_builder::given(app).paper_check(std::move(rx));
  tx.send("Office Laser accepts A4");
  settle();
  EXPECT_EQ(status, "Office Laser accepts A4");
  EXPECT_FALSE(app.printing.paper_check_rx);
}

TEST_F(PrinterPage, PageLayoutCopiesAndAutoPrintAreSavedInTheirHandlers) {
  settle();
  EXPECT_EQ(control("printer-layout").shown, "Page layout \u00b7 Fit whole image");
  // Rows count from 0: row 0 is "Fit whole image", row 1 is "Fill page (crop edges)".
  choose("printer-layout", 1);
  EXPECT_EQ(fit, print::PrintFit::Fill);
  EXPECT_EQ(status, "Page layout saved");
  EXPECT_EQ(document("print-fit.json"), "\"fill\"");
  EXPECT_EQ(control("printer-layout").shown, "Page layout \u00b7 Fill page (crop edges)");

  // Copies: typed into the field (ctrl+click turns it into a text field); the field cannot leave 1..10.
  for (auto [typed, expected] : {std::pair{"4", 4}, {"25", 10}}) {
    type_copies(typed);
    EXPECT_EQ(copies, expected) << typed;
    EXPECT_EQ(read_file(data_dir() / "print-copies.conf"), std::to_string(expected));
    EXPECT_EQ(status, "Print copies saved");
  }

  // Auto Print: ticked when the document is missing; unticking stores "false".
  settle();
  click_control("auto-print", 0.02f);
  EXPECT_EQ(status, "Auto Print default saved");
  EXPECT_EQ(document("print-auto.json"), "false");
  click_control("auto-print", 0.02f);
  EXPECT_EQ(document("print-auto.json"), "true");
  // Leaves "false" stored, which gives the deletion its meaning: a page holding on to the old
  // value would be unticked, and the last click would store "true".
  click_control("auto-print", 0.02f);
  ASSERT_TRUE(store::delete_setting(data_dir() / "print-auto.json"));
  // Deleted document: ticked again, so a click unticks it.
  click_control("auto-print", 0.02f);
  EXPECT_EQ(document("print-auto.json"), "false");
}

TEST_F(PrinterPage, ColorSlidersEditACopyThatSaveAndResetStore) {
  choose_printer(kOffice);
  ASSERT_TRUE(probe_log::control("Red"));
  click_control("Red", 0.999f);  // the right end: +128
  EXPECT_EQ(form.color_adjustments.red, 128);
  EXPECT_EQ(document("print-color-adjustments.json"), std::nullopt);  // nothing saved yet
  // Leaving and coming back with the same printer keeps the unsaved edit.
  form.color_adjustments_printer = kOffice;
  settle();
  EXPECT_EQ(form.color_adjustments.red, 128);

  click_button("Save color adjustments");
  EXPECT_EQ(status, "Print color adjustments saved");
  auto saved = print::color_adjustments_for_printer(data_dir(), kOffice).value();
  EXPECT_EQ(saved.red, 128);
  // Contrast was not touched; its neutral value is 100, while the colour sliders rest at 0.
  EXPECT_EQ(saved.contrast, 100);

  // Another printer and back: reloaded from the document, unsaved moves dropped.
  click_control("Blue", 0.001f);
  EXPECT_EQ(form.color_adjustments.blue, -128);
  choose_printer(kDnp);
  // Nothing is stored for this printer, so the form falls back to the defaults and does not carry
  // over the other printer's values.
  EXPECT_EQ(form.color_adjustments, print::ColorAdjustments{});
  choose_printer(kOffice);
  EXPECT_EQ(form.color_adjustments.red, 128);
  EXPECT_EQ(form.color_adjustments.blue, 0);

  click_button("Reset color adjustments");
  EXPECT_EQ(status, "Print color adjustments reset");
  EXPECT_EQ(form.color_adjustments, print::ColorAdjustments{});
  auto doc = document("print-color-adjustments.json");
  // Reset removes the printer's entry instead of storing neutral values, so either the document is
  // gone or the name is. The message dereferences doc only on failure, when doc is set.
  EXPECT_TRUE(!doc || doc->find(kOffice) == std::string::npos) << *doc;
}

TEST_F(PrinterPage, CalibrationResetOnADnpPrinterGoesBackToBleedEight) {
  choose_printer(kDnp);
  EXPECT_EQ(form.calibration.bleed, 8);
  click_control("Bleed px", 0.999f);
  click_control("Fine vertical", 0.001f);
  EXPECT_EQ(form.calibration.bleed, 100);
  EXPECT_EQ(form.calibration.fine_vertical, -100);
  click_button("Save calibration");
  EXPECT_EQ(status, "Print calibration saved");
  // The last argument is what comes back when nothing is stored. It has bleed 8, so reading 100
  // proves that the value came from the document.
  auto saved = print::calibration_for_printer(data_dir(), kDnp, print::default_calibration_for(kDnp)).value();
  EXPECT_EQ(saved.bleed, 100);
  EXPECT_EQ(saved.fine_vertical, -100);

  click_button("Reset calibration");
  EXPECT_EQ(status, "Print calibration reset");
  EXPECT_EQ(form.calibration.bleed, 8);
  auto doc = document("print-calibration.json");
  EXPECT_TRUE(!doc || doc->find(kDnp) == std::string::npos) << *doc;
}

TEST_F(PrinterPage, NoPrinterShowsColourManagementButNoPrinterSections) {
  settle();
  // Colour management does not depend on a selected printer, unlike the sliders, calibration and
  // paper below.
  EXPECT_TRUE(probe_log::control("color-management"));
  EXPECT_TRUE(shown("Use print system printer profile"));
  EXPECT_FALSE(probe_log::control("Red"));
  EXPECT_FALSE(probe_log::control("Bleed px"));
  EXPECT_FALSE(probe_log::control("printer-paper"));
  EXPECT_FALSE(button("Open driver printing preferences")->enabled);
  // A selected printer that is no longer installed keeps its sections but not the driver button.
  choose_printer("Gone Printer");
  EXPECT_TRUE(probe_log::control("Red"));
  EXPECT_TRUE(probe_log::control("printer-paper"));
  EXPECT_FALSE(button("Open driver printing preferences")->enabled);
  choose_printer(kOffice);
  click_button("Open driver printing preferences");
  ASSERT_EQ(desktop->opened.size(), 1u);
  // Only the first word of the name is looked for, so the check does not depend on how the target
  // writes the space.
  EXPECT_NE(desktop->opened[0].find("Office"), std::string::npos) << desktop->opened[0];
}

TEST_F(PrinterPage, ColourManagementAndIccProfile) {
  click_control("color-management", 0.02f);
  EXPECT_EQ(status, "Color management preference saved");
  EXPECT_EQ(read_file(data_dir() / "print-color-management.conf"), "true");

  // A cancelled dialog changes nothing; a file that is no profile is refused.
  desktop->answer.reset();
  // A marker text: if a cancelled dialog wrote any status, the comparison after the click would
  // fail.
  status = "before";
  click_button("Import ICC profile");
  EXPECT_EQ(status, "before");
  // 200 bytes is longer than the 128-byte ICC header, so the file is refused for its contents and
  // not for being too short.
  auto junk = temp_file("junk.icc", std::string(200, 'x'));
  desktop->answer = std::vector<std::filesystem::path>{junk};
  click_button("Import ICC profile");
  EXPECT_EQ(status, "Could not import ICC profile: Invalid ICC profile");

  const std::string bytes = test_support::srgb_profile_bytes();
  desktop->answer = std::vector<std::filesystem::path>{temp_file("srgb.icc", bytes)};
  click_button("Import ICC profile");
  EXPECT_EQ(status, "ICC profile imported. Enable Little CMS color management to use it.");
  EXPECT_TRUE(shown("Custom ICC profile selected"));
  EXPECT_TRUE(print::load_icc_profile_choice(data_dir()).value().has_value());
  click_button("Use print system printer profile");
  EXPECT_EQ(status, "Print system printer profile selected");
  EXPECT_FALSE(print::load_icc_profile_choice(data_dir()).value().has_value());
  // Without a custom profile the same words stay on the page as plain text, so button() is asked
  // here and not shown().
  EXPECT_FALSE(button("Use print system printer profile"));

  // An unreadable preference shows in place of its section.
  { std::ofstream(data_dir() / "print-color-management.conf") << "maybe"; }
  settle();
  EXPECT_FALSE(probe_log::control("color-management"));
  bool found = false;
  // The text goes on with a reason the test does not fix, so the items are searched by prefix.
  for (const auto& item : probe_log::items())
    if (item.text.starts_with("Could not read color preference: ")) found = true;
  EXPECT_TRUE(found);
}

TEST_F(PrinterPage, DnpPrinterPaperAndCutMode) {
  // A stored strip paper on a DNP printer shows as 4 × 6 media and is not rewritten by showing it.
  ASSERT_TRUE(print::save_printer_paper(data_dir(), kDnp, PrintPaper::Photo2x6));
  choose_printer(kDnp);
  EXPECT_EQ(control("printer-paper").shown, "Photo 4 \u00d7 6 in");
  // Showing 4 × 6 is a matter of display: the stored value stays 2 × 6 until the operator picks a
  // paper.
  EXPECT_EQ(print::paper_for_printer(data_dir(), kDnp).value(), PrintPaper::Photo2x6);
  EXPECT_TRUE(control("dnp-cut").enabled);
  EXPECT_TRUE(shown("DNP 4 \u00d7 6 media uses the native helper. Fit and ICC settings apply to GDI printing."));
  // Only three media are offered; picking 5 × 7 saves it and disables the cut (shown as "Never cut").
  choose("printer-paper", 1);
  EXPECT_EQ(status, "Paper size saved for this printer");
  EXPECT_EQ(print::paper_for_printer(data_dir(), kDnp).value(), PrintPaper::Photo5x7);
  EXPECT_FALSE(control("dnp-cut").enabled);
  EXPECT_EQ(control("dnp-cut").shown, "Never cut");

  // The old combined paper: the cut reads as always, and changing the paper records it first.
  ASSERT_TRUE(print::save_printer_paper(data_dir(), kDnp, PrintPaper::Photo4x6DnpCut));
  // The selection did not change, so the new paper can show only because the page reads the store
  // again while drawing.
  settle();
  EXPECT_EQ(control("dnp-cut").shown, "Always cut 4 \u00d7 6 into 2 \u00d7 6");
  choose("printer-paper", 1);
  EXPECT_EQ(print::paper_for_printer(data_dir(), kDnp).value(), PrintPaper::Photo5x7);
  // Asked with 5 × 7, which has no cut of its own, so Always must come from the record made when
  // the paper was changed.
  EXPECT_EQ(print::dnp_cut_mode_for_printer(data_dir(), kDnp, PrintPaper::Photo5x7).value(), print::DnpCutMode::Always);

  // On 4 × 6 media the operator's cut choice is saved.
  choose("printer-paper", 0);
  EXPECT_EQ(print::paper_for_printer(data_dir(), kDnp).value(), PrintPaper::Photo4x6);
  choose("dnp-cut", 2);
  EXPECT_EQ(status, "DNP cut mode saved for future jobs");
  EXPECT_EQ(print::dnp_cut_mode_for_printer(data_dir(), kDnp, PrintPaper::Photo4x6).value(), print::DnpCutMode::Never);
}

TEST_F(PrinterPage, OfficePrinterPaperListAndCheck) {
  // The media size uses 2540 units to the inch: 4 × 2540 = 10160 and 6 × 2540 = 15240.
  print_system.printers[kOffice].media = {{"na_index-4x6_4x6in", 10160, 15240}};
  choose_printer(kOffice);
  EXPECT_EQ(control("printer-paper").shown, "Driver default");
  EXPECT_FALSE(probe_log::control("dnp-cut"));
  EXPECT_FALSE(button("Check paper support")->enabled);  // nothing to check for the driver's default
  choose("printer-paper", 5);                            // Driver default, Letter, A4, A5, strip, 4 × 6, …
  EXPECT_EQ(print::paper_for_printer(data_dir(), kOffice).value(), PrintPaper::Photo4x6);
  // The click starts the check (its answer is taken on a later frame than the one that started it).
  settle();
  // click_button is not used here: it draws more frames after the click, and one of them could
  // already take the answer before the running state is checked.
  const auto* check = button("Check paper support");
  ASSERT_TRUE(check && check->enabled);
  gui.click(ImVec2((check->min.x + check->max.x) / 2, (check->min.y + check->max.y) / 2), draw);
  EXPECT_TRUE(app.printing.paper_check_rx);
  EXPECT_EQ(status, "Checking paper support\u2026");
  gui.frame(draw);
  EXPECT_FALSE(button("Check paper support")->enabled);  // one check at a time
  for (int i = 0; i < 5000 && app.printing.paper_check_rx; ++i) {
    std::this_thread::sleep_for(2ms);
    // The page takes the worker's answer while it is drawn, so waiting without drawing would never
    // empty the slot.
    gui.frame(draw);
  }
  EXPECT_FALSE(app.printing.paper_check_rx);
  // The printer and paper the check was started for, in the worker's answer.
  EXPECT_EQ(status, std::string(kOffice) + " accepts Photo 4 \u00d7 6 in");
  settle();
  EXPECT_TRUE(button("Check paper support")->enabled);
}

TEST_F(PrinterPage, PaperCheckThatEndsWithoutAnswerStops) {
  auto [tx, rx] = app::channel<std::string>();
  app_builder::given(app).paper_check(std::move(rx));
  { auto dropped = std::move(tx); }
  // The sender is gone without a message. The page has to notice this and empty the slot, or the
  // check button would stay disabled.
  settle();
  EXPECT_EQ(status, "Paper check stopped");
  EXPECT_FALSE(app.printing.paper_check_rx);
}

TEST_F(PrinterPage, IppConnectionOfADnpPrinter) {
  choose_printer(kDnp);
  EXPECT_TRUE(shown("DNP connection: print system queue"));
  EXPECT_EQ(form.ipp_endpoint_text, sui::kDefaultDnpIppAddress);
  // The way back to the queue is offered only once an address is stored; the default in the text
  // field does not count as one.
  EXPECT_FALSE(button("Use print system queue"));
  // Typing, switching away and back restores the default.
  form.ipp_endpoint_text = "ipp://typed";
  choose_printer(kOffice);
  EXPECT_FALSE(shown("DNP connection: print system queue"));  // a plain printer without an address
  choose_printer(kDnp);
  EXPECT_EQ(form.ipp_endpoint_text, sui::kDefaultDnpIppAddress);

  // An address with credentials is refused with the check's own text (not a "Could not" text).
  form.ipp_endpoint_text = "ipp://user:pw@10.0.0.9:631/printers/DNP";
  click_button("Save IPP connection");
  EXPECT_EQ(status, "Use an IPP printer URL with a /printers/queue path and no credentials");
  // Callers tell failed operations from other texts by this prefix, so a refused address does not
  // count as a failed save.
  EXPECT_FALSE(sui::starts_with_could_not(status));

  form.ipp_endpoint_text = "ipp://10.0.0.9:631/printers/DNP";
  click_button("Save IPP connection");
  EXPECT_EQ(status, "IPP endpoint saved for future jobs. Choose a photo paper size.");
  settle();
  EXPECT_TRUE(shown("DNP connection: IPP"));
  EXPECT_FALSE(button("Check paper support")->enabled);  // IPP: no driver to ask
  EXPECT_FALSE(shown("DNP 4 \u00d7 6 media uses the native helper. Fit and ICC settings apply to GDI printing."));
  click_button("Use print system queue");
  EXPECT_EQ(status, "Print system queue selected for future jobs");
  // Going back to the queue removes the stored address instead of saving an empty one.
  EXPECT_EQ(print::ipp_endpoint_for_printer(data_dir(), kDnp).value(), std::nullopt);
}

TEST_F(PrinterPage, IppAddressOnAnOfficePrinterMakesItDnpMedia) {
  // Stored before the printer is selected, so the page finds the address on its first load of this
  // printer.
  ASSERT_TRUE(print::save_ipp_endpoint(data_dir(), kOffice, std::string("ipps://host:631/printers/q")));
  choose_printer(kOffice);
  EXPECT_TRUE(shown("DNP connection: IPP"));
  EXPECT_EQ(form.ipp_endpoint_text, "ipps://host:631/printers/q");
  gui.frame(draw);
  ASSERT_TRUE(probe_log::control("printer-paper"));
  EXPECT_TRUE(probe_log::control("dnp-cut"));
  choose("printer-paper", 2);  // 4 × 6, 5 × 7, 6 × 8
  EXPECT_EQ(print::paper_for_printer(data_dir(), kOffice).value(), PrintPaper::Photo6x8);
}

TEST_F(PrinterPage, ReadinessSentenceForAPrinterThatCannotPrint) {
  struct Case {
    int state;
    std::vector<std::string> reasons;
    bool accepting;
    std::optional<std::string> sentence;
  };
  // Rows one and three differ only in accepting, so that flag alone makes the printer unavailable.
  // The last row gets its sentence from the reason.
  const std::vector<Case> cases = {
      {3, {"none"}, true, std::nullopt},
      {5, {"paused"}, true, "Printer Office Laser is paused. Fix the printer, then retry this job."},
      {3, {"none"}, false, "Printer Office Laser is unavailable. Fix the printer, then retry this job."},
      {4, {"media-empty-error"}, true, "Printer Office Laser is out of paper. Fix the printer, then retry this job."},
  };
  auto t0 = std::chrono::steady_clock::now();
  int round = 0;
  for (const auto& c : cases) {
    print_system.printers[kOffice].status = platform::CupsPrinterStatus{c.state, c.reasons, c.accepting, ""};
    // Each round moves the clock on by a full refresh interval (t0 + 1×, 2×, 3×, 4×), so the
    // changed status is asked for again without really waiting.
    const auto now = t0 + app::kReadinessRefresh * (++round);
    app::refresh_printer_readiness(readiness, kOffice, now);
    for (int i = 0; i < 5000 && readiness.check; ++i) {
      std::this_thread::sleep_for(5ms);
      // Repeats the same time, so these calls collect the running check's answer without another
      // interval passing.
      app::refresh_printer_readiness(readiness, kOffice, now);
    }
    selected = kOffice;
    settle();
    EXPECT_EQ(readiness.problem, c.sentence);
    if (c.sentence) {
      EXPECT_TRUE(shown(*c.sentence)) << *c.sentence;
    }
  }
  // Another printer: the old sentence goes at once.
  app::refresh_printer_readiness(readiness, kDnp, t0);
  EXPECT_FALSE(readiness.problem);
}

TEST_F(PrinterPage, WholePageRefreshesPrintersAndShowsTheSelectedPrintersState) {
  // Undoes the mark set in SetUp, so the page's first drawing starts the listing itself.
  app_builder::given(app).printers_requested(false);
  printers.clear();
  print_system.printers[kOffice].status = platform::CupsPrinterStatus{5, {"paused"}, true, ""};
  // The first showing lists the printers without a click; one discovery at a time.
  settle();
  EXPECT_EQ(status, "Finding print system printers\u2026");
  EXPECT_FALSE(button("Refresh printers")->enabled);
  // Drawing the page does not take the discovery's answer, so the app's poll step is called here
  // in place of the main loop.
  const auto finish_discovery = [&] {
    for (int i = 0; i < 5000 && app.printing.printers_rx; ++i) {
      std::this_thread::sleep_for(2ms);
      app::poll_printers_rx(app, frame);
    }
  };
  finish_discovery();
  EXPECT_EQ(printers.size(), 3u);
  EXPECT_EQ(status, "3 printer(s) found");
  // Later showings wait for "Refresh printers".
  settle();
  EXPECT_FALSE(app.printing.printers_rx);
  click_button("Refresh printers");
  EXPECT_EQ(status, "Finding print system printers\u2026");
  finish_discovery();
  EXPECT_EQ(status, "3 printer(s) found");
  click_button(kOffice);
  EXPECT_EQ(selected, kOffice);
  const std::string sentence = "Printer Office Laser is paused. Fix the printer, then retry this job.";
  // Selecting the printer starts a readiness check in the background; drawing on lets the page
  // collect its result and show the sentence.
  for (int i = 0; i < 5000 && !shown(sentence); ++i) {
    std::this_thread::sleep_for(2ms);
    gui.frame(draw);
  }
  EXPECT_TRUE(shown(sentence));
  EXPECT_TRUE(frame.repaint_after);  // the state is looked at again while the page is shown
}

}  // namespace
