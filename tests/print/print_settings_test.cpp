/*
 * Checks the stored print settings by planting, saving and loading files in a temporary data
 * directory, along with the printer rules that need no files. The fixture tests mostly read the
 * default first, then write raw text or call a save function, and compare either the loaded value
 * or the exact stored text. Steps inside a test build on what earlier steps left on disk, so their
 * order matters, while a new test starts from a fresh directory.
 */
#include "print/print_settings.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "icc_test_support.h"
#include "print/print_dnp.h"
#include "store/store.h"
#include "test_support.h"

using namespace print;
namespace fs = std::filesystem;

namespace {

class PrintSettingsTest : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fs::path dir() const { return data.data_dir(); }
  // The directory is made first because an output stream does not create missing parents. Binary
  // mode keeps the bytes as given, so a "\r\n" reaches the loader unchanged.
  void write(const std::string& name, const std::string& text) {
    fs::create_directories(dir());
    std::ofstream(dir() / name, std::ios::binary) << text;
  }
  // Returns the raw stored text, so a test can see key order and left-out entries, which the load
  // functions hide. When there is no value, the marker appears in the failure message instead.
  std::string doc(const char* name) { return store::get_setting(dir() / name).value_or("<missing>"); }
};

TEST_F(PrintSettingsTest, SelectedPrinterFile) {
  EXPECT_EQ(load_selected_printer(dir()).value(), std::nullopt);
  // The line ending, carriage return included, is not part of the name. A file with only a line
  // break counts as no choice, the same as no file.
  write("printer.conf", "DNP DS-RX1HS\r\n");
  EXPECT_EQ(load_selected_printer(dir()).value(), "DNP DS-RX1HS");
  write("printer.conf", "\n");
  EXPECT_EQ(load_selected_printer(dir()).value(), std::nullopt);
  // An overlong name is reported as an error and not as "no printer", so a damaged file is not
  // mistaken for an empty choice.
  write("printer.conf", std::string(251, 'p') + "\n");
  EXPECT_EQ(load_selected_printer(dir()).error().text, "invalid printer name");

  const std::vector<InstalledPrinter> installed = {{"Alpha", false}, {"Beta", true}};
  // The name is looked up in the list passed in, so even Alpha fails when that list is empty.
  // "Al\tpha" is not installed either, yet it gets the other message: the text of the name is
  // checked before the lookup.
  EXPECT_EQ(save_selected_printer(dir(), "Gamma", installed).error().text, "printer is not installed");
  EXPECT_EQ(save_selected_printer(dir(), "Alpha", {}).error().text, "printer is not installed");
  EXPECT_EQ(save_selected_printer(dir(), "Al\tpha", installed).error().text, "invalid printer name");
  ASSERT_TRUE(save_selected_printer(dir(), "Beta", installed));
  EXPECT_EQ(load_selected_printer(dir()).value(), "Beta");
  // An empty name clears the choice without needing a match in the list. The file stays and holds
  // one line break, which loads as no choice.
  ASSERT_TRUE(save_selected_printer(dir(), "", installed));
  std::ifstream in(dir() / "printer.conf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\n");
  EXPECT_EQ(load_selected_printer(dir()).value(), std::nullopt);
  EXPECT_FALSE(fs::exists(dir() / "printer.tmp"));
}

TEST_F(PrintSettingsTest, CopiesAndColourManagementFiles) {
  EXPECT_EQ(load_print_copies(dir()).value(), 1);
  // White space around the number and a single plus sign are accepted, and 1 and 10 are the two
  // ends of the range.
  const std::pair<const char*, int> good[] = {{"+3", 3}, {" 10\n", 10}, {"1", 1}};
  for (auto [text, v] : good) {
    write("print-copies.conf", text);
    EXPECT_EQ(load_print_copies(dir()).value(), v) << text;
  }
  // An empty file is an error, whereas a missing file gives 1.
  for (const char* text : {"11", "0", "three", "", "-1", "++2"}) {
    write("print-copies.conf", text);
    EXPECT_EQ(load_print_copies(dir()).error().text, "Invalid print copies") << text;
  }
  EXPECT_EQ(save_print_copies(dir(), 11).error().text, "Invalid print copies");
  ASSERT_TRUE(save_print_copies(dir(), 4));
  EXPECT_EQ(load_print_copies(dir()).value(), 4);

  EXPECT_EQ(load_color_management(dir()).value(), false);
  write("print-color-management.conf", " true\n");
  EXPECT_EQ(load_color_management(dir()).value(), true);
  // Only the two words count; other text is an error and does not fall back to false as a missing
  // file does.
  write("print-color-management.conf", "yes");
  EXPECT_EQ(load_color_management(dir()).error().text, "provided string was not `true` or `false`");
}

using test_support::srgb_profile_bytes;

TEST_F(PrintSettingsTest, IccImportValidatesAndStoresUnderANewId) {
  const fs::path src = data.root() / "printer.icm";
  std::string good = srgb_profile_bytes();
  // An ICC profile starts with a 128-byte header and a 4-byte tag count, 132 bytes together, so
  // 131 is one byte too few.
  std::string short_one = good.substr(0, 131);
  std::string wrong_len = good;
  // The first four bytes hold the profile size, most significant byte first. Changing the last of
  // them makes the stated size differ from the real one.
  wrong_len[3] = static_cast<char>(wrong_len[3] + 1);
  std::string no_sig = good;
  // The signature "acsp" starts at byte 36. The length stays right here, so only the signature
  // check can refuse this copy.
  no_sig[36] = 'x';
  for (const std::string* bad : {&short_one, &wrong_len, &no_sig}) {
    std::ofstream(src, std::ios::binary | std::ios::trunc) << *bad;
    EXPECT_EQ(import_icc_profile(dir(), src).error().text, "Invalid ICC profile");
  }
  // None of the three refused imports may leave a choice behind.
  EXPECT_EQ(load_icc_profile_choice(dir()).value(), std::nullopt);

  std::ofstream(src, std::ios::binary | std::ios::trunc) << good;
  ASSERT_TRUE(import_icc_profile(dir(), src));
  auto chosen = load_icc_profile_choice(dir()).value();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->parent_path(), dir() / "print-profiles");
  EXPECT_EQ(chosen->extension(), ".icc");
  // The stem has 36 characters, the length of a hyphenated UUID, so the stored name does not come
  // from the source name "printer".
  EXPECT_EQ(chosen->stem().string().size(), 36u);
  std::ifstream in(*chosen, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), good);

  ASSERT_TRUE(import_icc_profile(dir(), std::nullopt));
  EXPECT_EQ(load_icc_profile_choice(dir()).value(), std::nullopt);
  EXPECT_TRUE(fs::exists(*chosen));                      // imported files stay
  ASSERT_TRUE(import_icc_profile(dir(), std::nullopt));  // nothing to clear is fine

  write("print-icc.conf", "../../etc/passwd");
  // The choice must not lead out of the profile folder, so a value that climbs with ".." gives an
  // error and no path.
  EXPECT_FALSE(load_icc_profile_choice(dir()));
}

TEST_F(PrintSettingsTest, PerPrinterDocumentsKeepOnlyNonDefaultsInSortedOrder) {
  // The entry for b is saved first, yet a comes first in the document, because the keys are
  // written in sorted order.
  ASSERT_TRUE(save_printer_paper(dir(), "b", PrintPaper::Photo4x6));
  ASSERT_TRUE(save_printer_paper(dir(), "a", PrintPaper::A4));
  EXPECT_EQ(doc("print-paper.json"), R"({"a":"a4","b":"photo4x6"})");
  ASSERT_TRUE(save_printer_paper(dir(), "b", PrintPaper::DriverDefault));
  EXPECT_EQ(doc("print-paper.json"), R"({"a":"a4"})");
  EXPECT_EQ(paper_for_printer(dir(), "b").value(), PrintPaper::DriverDefault);
  EXPECT_EQ(paper_for_printer(dir(), "A").value(), PrintPaper::DriverDefault);  // names are case-sensitive
  EXPECT_EQ(save_printer_paper(dir(), "", PrintPaper::A4).error().text, "Select a printer first");

  const PrintCalibration dnp_default = default_calibration_for("DNP DS-RX1HS");
  EXPECT_EQ(dnp_default, (PrintCalibration{8, 0, 0}));
  EXPECT_EQ(default_calibration_for("Office"), PrintCalibration{});
  // An entry is left out when it equals the default handed in. The same {8, 0, 0} is dropped for
  // the DNP queue, whose default it is, and kept for Office, whose default differs.
  ASSERT_TRUE(save_calibration_for_printer(dir(), "DNP DS-RX1HS", {8, 0, 0}, dnp_default));
  ASSERT_TRUE(save_calibration_for_printer(dir(), "Office", {8, 0, 0}, {}));
  EXPECT_EQ(doc("print-calibration.json"), R"({"Office":{"bleed":8,"fine_horizontal":0,"fine_vertical":0}})");
  EXPECT_EQ(calibration_for_printer(dir(), "DNP DS-RX1HS", dnp_default).value(), dnp_default);
  // Values out of range are not refused: 500 comes back as 100 and -500 as -100.
  ASSERT_TRUE(save_calibration_for_printer(dir(), "Office", {500, 0, -500}, {}));
  EXPECT_EQ(calibration_for_printer(dir(), "Office", {}).value(), (PrintCalibration{100, 0, -100}));
  EXPECT_EQ(save_calibration_for_printer(dir(), "", {1, 0, 0}, {}).error().text, "Select a printer first");

  // Contrast and gamma are neutral at 100, not 0. A gamma of 101 is therefore enough to store the
  // entry, and setting it back to 100 leaves an empty object.
  ASSERT_TRUE(save_color_adjustments(dir(), "P", {0, 0, 0, 100, 101}));
  EXPECT_EQ(doc("print-color-adjustments.json"), R"({"P":{"blue":0,"contrast":100,"gamma":101,"green":0,"red":0}})");
  ASSERT_TRUE(save_color_adjustments(dir(), "P", {0, 0, 0, 100, 100}));
  EXPECT_EQ(doc("print-color-adjustments.json"), "{}");
  // Stored values are used as stored and clamped at use.
  ASSERT_TRUE(store::put_setting(dir() / "print-color-adjustments.json", R"({"P":{"red":300,"contrast":250}})"));
  EXPECT_EQ(color_adjustments_for_printer(dir(), "P").value(), (ColorAdjustments{300, 0, 0, 250, 100}));
  ASSERT_TRUE(store::put_setting(dir() / "print-color-adjustments.json", R"({"P":{}})"));
  EXPECT_EQ(color_adjustments_for_printer(dir(), "P").value(), ColorAdjustments{});
  ASSERT_TRUE(store::put_setting(dir() / "print-color-adjustments.json", "{broken"));
  EXPECT_FALSE(color_adjustments_for_printer(dir(), "P"));
  EXPECT_FALSE(save_color_adjustments(dir(), "P", {1, 0, 0, 100, 100}));  // an unreadable document is not replaced
  EXPECT_EQ(doc("print-color-adjustments.json"), "{broken");

  // With nothing saved, the mode follows from the paper: the cut paper gives Always and the strip
  // paper gives Auto.
  EXPECT_EQ(dnp_cut_mode_for_printer(dir(), "D", PrintPaper::Photo4x6DnpCut).value(), DnpCutMode::Always);
  EXPECT_EQ(dnp_cut_mode_for_printer(dir(), "D", PrintPaper::Photo2x6).value(), DnpCutMode::Auto);
  // Auto is written out and not dropped as a default, because a saved mode overrides the paper:
  // the cut paper now gives Auto where it gave Always before.
  ASSERT_TRUE(save_dnp_cut_mode(dir(), "D", DnpCutMode::Auto));
  EXPECT_EQ(doc("dnp-cut-mode.json"), R"({"D":"auto"})");
  EXPECT_EQ(dnp_cut_mode_for_printer(dir(), "D", PrintPaper::Photo4x6DnpCut).value(), DnpCutMode::Auto);

  EXPECT_EQ(save_ipp_endpoint(dir(), "P", "lpd://h/printers/q").error().text,
            "Use an IPP printer URL with a /printers/queue path and no credentials");
  ASSERT_TRUE(save_ipp_endpoint(dir(), "P", "  ipp://h/printers/q  "));
  EXPECT_EQ(ipp_endpoint_for_printer(dir(), "P").value(), "ipp://h/printers/q");
  ASSERT_TRUE(save_ipp_endpoint(dir(), "P", std::nullopt));
  EXPECT_EQ(ipp_endpoint_for_printer(dir(), "P").value(), std::nullopt);
}

TEST_F(PrintSettingsTest, MachineWideDocuments) {
  EXPECT_EQ(load_print_fit(dir()).value(), PrintFit::Fit);
  ASSERT_TRUE(save_print_fit(dir(), PrintFit::Fill));
  EXPECT_EQ(doc("print-fit.json"), R"("fill")");
  EXPECT_EQ(load_print_fit(dir()).value(), PrintFit::Fill);
  ASSERT_TRUE(store::put_setting(dir() / "print-fit.json", R"("stretch")"));
  EXPECT_FALSE(load_print_fit(dir()));

  EXPECT_EQ(load_auto_print(dir()).value(), true);
  ASSERT_TRUE(store::put_setting(dir() / "print-auto.json", " false "));
  EXPECT_EQ(load_auto_print(dir()).value(), false);
  // Unreadable text falls back to the default, true, whereas an unknown fit is an error.
  ASSERT_TRUE(store::put_setting(dir() / "print-auto.json", "no"));
  EXPECT_EQ(load_auto_print(dir()).value(), true);
  ASSERT_TRUE(save_auto_print(dir(), false));
  EXPECT_EQ(doc("print-auto.json"), "false");
}

TEST(PrintPrinters, SortingAndTheOnlyDnpPrinter) {
  std::vector<InstalledPrinter> list = {{"beta", false}, {"Alpha", false}, {"alpha 2", true}};
  // The flag set on "alpha 2" does not move it ahead of "Alpha"; the order comes from the names.
  sort_installed_printers(list);
  EXPECT_EQ(list[0].name, "Alpha");
  EXPECT_EQ(list[1].name, "alpha 2");
  EXPECT_EQ(list[2].name, "beta");

  EXPECT_EQ(find_only_dnp_printer(list), std::nullopt);
  list.push_back({"DNP DS-RX1HS", false});
  EXPECT_EQ(find_only_dnp_printer(list)->name, "DNP DS-RX1HS");
  // With two matching queues there is no single answer, so the result is empty rather than the
  // first match.
  list.push_back({"dsrx1", false});
  EXPECT_EQ(find_only_dnp_printer(list), std::nullopt);
}

TEST(PrintPrinters, DnpNameRule) {
  for (const char* yes : {"DNP DS-RX1HS", "dsrx1", "Printer_RX1", "DS RX1 (Copy 1)", "rx1", "My dnp1rx-hs"})
    EXPECT_TRUE(is_dnp_strip_printer(yes)) << yes;
  // The brand alone is not enough, and neither is "RX1" inside a longer word: a digit after it, as
  // in "RX10", or a letter such as the p in "prx1" spoils the match.
  for (const char* no : {"RX10 Office", "DNP DS620", "", "prx1", "RX 1"}) EXPECT_FALSE(is_dnp_strip_printer(no)) << no;
  EXPECT_TRUE(uses_dnp_strip_helper("DS-RX1", PrintPaper::Photo2x6));
  // Both the name and the paper must fit: a matching queue with 5x7 paper does not use the helper,
  // nor does Office with 4x6.
  EXPECT_FALSE(uses_dnp_strip_helper("DS-RX1", PrintPaper::Photo5x7));
  EXPECT_FALSE(uses_dnp_strip_helper("Office", PrintPaper::Photo4x6));
}

// The print system's state and reasons, mapped onto the readiness sentences; first row wins.
TEST(PrintPrinters, ReadinessFromPrinterStateAndReasons) {
  struct Case {
    int state;
    std::vector<std::string> reasons;
    bool accepting;
    const char* expected;  // nullptr: ready
  };
  // The rows fix precedence as well as wording. A jam listed before an open door still reports the
  // cover, and an empty tray outranks being offline. State 5 without a reason means paused, while
  // low paper or toner leaves the printer ready. A missing filter counts as a driver error
  // although its suffix is only "warning".
  const Case cases[] = {
      {3, {"none"}, true, nullptr},
      {4, {}, true, nullptr},
      {3, {"media-low-warning", "toner-low-report", "cups-waiting-for-job-completed"}, true, nullptr},
      {5, {"media-empty-error", "offline-report"}, true, "out of paper"},
      {3, {"cover-open"}, true, "reporting an open cover"},
      {3, {"media-jam-error", "door-open-error"}, true, "reporting an open cover"},
      {3, {"media-jam-error"}, true, "jammed"},
      {3, {"media-needed"}, true, "out of paper"},
      {3, {"input-tray-missing-error"}, true, "reporting a paper or media error"},
      {3, {"output-area-full-error"}, true, "reporting a full output tray"},
      {3, {"offline-report"}, true, "offline"},
      {5, {"paused"}, true, "paused"},
      {5, {}, true, "paused"},
      {3, {"spool-area-full"}, true, "out of memory"},
      {3, {"shutdown"}, true, "unavailable"},
      {3, {}, false, "unavailable"},
      {3, {"marker-supply-empty-error"}, true, "waiting for operator intervention"},
      {3, {"other-error"}, true, "reporting a driver error"},
      {3, {"cups-missing-filter-warning"}, true, "reporting a driver error"},
  };
  for (const auto& c : cases) {
    auto p = printer_problem("Booth", c.state, c.reasons, c.accepting);
    std::string label = std::to_string(c.state);
    for (auto& r : c.reasons) label += " " + r;
    if (!c.expected) {
      EXPECT_EQ(p, std::nullopt) << label;
      continue;
    }
    EXPECT_EQ(p, std::string("Printer Booth is ") + c.expected + ". Fix the printer, then retry this job.") << label;
  }
}

TEST(PrintPrinters, PreferencesRefuseNamesThatCouldBeOptions) {
  // A leading slash or dash could be read as an option, and a quote or line break could break up a
  // command line, so such names get the same answer as an empty one.
  for (const char* bad : {"", "/x", "-x", "a\"b", "a\nb"})
    EXPECT_EQ(open_printer_preferences(bad).error().text, "Select an installed printer first") << bad;
}

}  // namespace
