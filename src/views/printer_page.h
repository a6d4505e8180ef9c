#pragma once
// The Printer page (page id "printer"): the toolbar (printer discovery, the selection pill, clearing
// the selection), and the two columns of printer settings: on the left the installed printers and
// the page layout card; on the right the settings of the selected printer (Windows colour management
// and ICC profile, colour adjustments, calibration, DNP connection, paper, DNP cut mode, paper
// support check, driver preferences).
//
// Every section draws from the fields it is handed and saves each change through the printing
// modules in its change handler; outcomes go to the one printer status text.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.h"
#include "base/error.h"
#include "print/print_calibration.h"
#include "print/print_settings.h"
#include "print/printer_color.h"

namespace settings_ui {

// The default address of a DNP printer reached over IPP: the printer's name on the local network.
inline constexpr std::string_view kDefaultDnpIppAddress = "ipp://dnp-dsrx1.local:631/printers/DNP_DSRX1";

// The readiness of the selected printer: the problem sentence for `printer`, or none when it is
// ready; refreshed by a small check off the GUI thread while the page is shown (kept in the
// printing area).
struct PrinterReadiness {
  std::optional<std::string> problem;
  std::string printer;
  app::Slot<std::optional<std::string>> check;
  std::optional<std::chrono::steady_clock::time_point> checked_at;
};

// The page's fields, by reference into App (the printing area and the print settings records).
// A per-printer working copy whose printer text differs from the selected printer is reloaded from
// the stored documents before it is shown (an empty text: never loaded).
struct PrinterPageFields {
  bool preview = false;
  const std::vector<print::InstalledPrinter>& printers;
  std::string& status;
  std::string& selected_printer;
  print::PrintFit& fit;
  std::uint8_t& copies;
  print::ColorAdjustments& color;
  std::string& color_printer;
  print::PrintCalibration& calibration;
  std::string& calibration_printer;
  std::string& ipp_text;
  std::string& ipp_text_printer;
  app::Slot<std::string>& paper_check;  // present while a paper support check runs
  // Starts the paper support check of a printer and a paper (sets the status text).
  std::function<void(const std::string& printer, print::PrintPaper paper)> start_paper_check;
  const PrinterReadiness* readiness = nullptr;
};

// ---- layout ----
void draw_printer_page_columns(PrinterPageFields& f);
void draw_printer_left_column(PrinterPageFields& f);
void draw_printer_output_settings(PrinterPageFields& f);

// ---- left column sections ----
void draw_printer_selection_section(PrinterPageFields& f);
void draw_page_layout_section(PrinterPageFields& f);
void draw_print_copies_row(PrinterPageFields& f);
// The page layout drop-down "printer-layout" ("Page layout · <label>"); true when the choice changed `fit`.
bool draw_print_fit_combo(bool enabled, print::PrintFit& fit);
// The "DNP cut" drop-down; true when the choice changed `mode`.
bool draw_dnp_cut_combo(bool enabled, print::DnpCutMode& mode);

// ---- right column cards ----
void draw_print_color_adjustment_sliders(PrinterPageFields& f, const std::filesystem::path& data_dir);
void draw_color_adjustment_buttons(PrinterPageFields& f, const std::filesystem::path& data_dir);
void draw_print_calibration_sliders(PrinterPageFields& f, const std::filesystem::path& data_dir,
                                    const print::PrintCalibration& default_calibration);
void draw_calibration_buttons(PrinterPageFields& f, const std::filesystem::path& data_dir,
                              const print::PrintCalibration& default_calibration);

// ---- actions (the sections' change handlers) ----
// Saves `name` as the selected printer; `saved_text` on success, "Could not save printer: …" on failure.
void select_printer(PrinterPageFields& f, const std::string& name, std::string_view saved_text);
void save_page_fit(PrinterPageFields& f, print::PrintFit fit);
void save_copies(PrinterPageFields& f, int copies);
void save_auto_print_default(PrinterPageFields& f, bool on);
void save_color_edit(PrinterPageFields& f, const std::filesystem::path& data_dir);
void reset_color_edit(PrinterPageFields& f, const std::filesystem::path& data_dir);
void save_calibration_edit(PrinterPageFields& f, const std::filesystem::path& data_dir,
                           const print::PrintCalibration& default_calibration);
void reset_calibration_edit(PrinterPageFields& f, const std::filesystem::path& data_dir,
                            const print::PrintCalibration& default_calibration);
// The ICC profile dialog's answer: a cancel does nothing; a file is imported.
void import_chosen_icc_profile(PrinterPageFields& f, const std::optional<std::filesystem::path>& chosen);

core::Status save_ipp_connection(std::string_view printer, const std::string& address_text,
                                 const std::filesystem::path& data_dir);
core::Status use_windows_queue_connection(std::string_view printer, const std::filesystem::path& data_dir);

// Takes a finished paper support check's text into the status text (or "Paper check stopped").
void poll_paper_support_check(app::Slot<std::string>& check, std::string& status);

// The readiness check of the selected printer: started when the page meets another printer or the
// last answer is older than `kReadinessRefresh`; its answer arrives on a later frame.
inline constexpr std::chrono::seconds kReadinessRefresh{5};
void refresh_printer_readiness(PrinterReadiness& readiness, const std::string& printer,
                               std::chrono::steady_clock::time_point now);

// Tones of the status line: at the top of the page (Danger / Accent), at the foot of the right column
// (Danger / Success, "Could not" compared on the first nine bytes).
bool starts_with_could_not(std::string_view text);

// The page's stock controls (check boxes, drop-downs, sliders, fields) as drawn in the last frame,
// for the headless tests: their frame and whether they were enabled, and for an open drop-down the
// band its option rows were drawn in.
namespace testing {
struct Control {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool enabled = true;
  int options = 0;  // rows of the open drop-down
  float rows_y0 = 0, rows_y1 = 0;
  std::string shown;  // closed text of a drop-down
};
const Control* control(std::string_view id);
void clear_controls();
}  // namespace testing

}  // namespace settings_ui

namespace settings_ui {

// The toolbar row: "Refresh printers" (true when clicked), the selection pill, "Clear selection".
bool draw_printer_toolbar_row(PrinterPageFields& f, bool discovery_busy);
// "Clear selection": the selection file emptied, then the selection in memory.
void clear_printer_selection(PrinterPageFields& f);
// The whole page below the sidebar: heading, toolbar, status line, 10 px, the two columns. True when
// "Refresh printers" was clicked.
bool draw_printer_page_body(PrinterPageFields& f, bool discovery_busy);

}  // namespace settings_ui
