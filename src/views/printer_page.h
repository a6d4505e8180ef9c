#pragma once
// The Printer page (page id "printer"): the toolbar (printer discovery, the selection pill, clearing
// the selection), and the two columns of printer settings: on the left the installed printers and
// the page layout card; on the right the settings of the selected printer (Windows colour management
// and ICC profile, colour adjustments, calibration, DNP connection, paper, DNP cut mode, paper
// support check, driver preferences).
//
// The page draws a view record (what app read of the printing settings for this frame) and the
// selected printer's working copies (its form state, edited in place by the sliders and the address
// field), and returns the action the operator took; app saves it through the printing modules and
// puts the outcome in the page's status text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "print/print_calibration.h"
#include "print/print_settings.h"
#include "print/printer_color.h"

namespace settings_ui {

// The default address of a DNP printer reached over IPP: the printer's name on the local network.
inline constexpr std::string_view kDefaultDnpIppAddress = "ipp://dnp-dsrx1.local:631/printers/DNP_DSRX1";

// The page's form state: the selected printer's working copies, each loaded for one printer (the
// `…_printer` text) and kept until the page meets another. An empty printer text: never loaded.
struct PrinterPageForm {
  print::ColorAdjustments color_adjustments;
  std::string color_adjustments_printer;
  print::PrintCalibration calibration;
  std::string calibration_printer;
  std::string ipp_endpoint_text;
  std::string ipp_endpoint_printer;
};

// The stored paper settings of the selected printer.
struct PrinterPaperView {
  print::PrintPaper stored = print::PrintPaper::DriverDefault;
  bool ipp = false;  // the printer is reached over IPP
  // DNP mode (an IPP address or a DNP strip printer): only the media a DNP printer takes.
  bool dnp_mode = false;
  // The printer's DNP cut mode for `stored`; read in DNP mode only.
  core::Result<print::DnpCutMode> cut_mode = print::DnpCutMode::Never;
};

// The sections of the selected printer (shown outside preview mode while a printer is selected).
struct SelectedPrinterView {
  bool adjustment_cards = false;  // the data folder is there: the colour and calibration cards
  print::PrintCalibration default_calibration;
  core::Result<std::optional<std::string>> ipp_endpoint;  // the stored IPP address
  core::Result<PrinterPaperView> paper;                   // a failure reads "Could not read paper size: …"
};

// What the page shows in a frame.
struct PrinterPageView {
  bool preview = false;
  std::vector<print::InstalledPrinter> printers;
  std::string status;  // the page's status line
  std::string selected_printer;
  print::PrintFit fit = print::PrintFit::Fit;
  std::uint8_t copies = 1;
  bool auto_print = true;  // the Auto Print default as stored (ticked when it cannot be read)
  bool discovery_busy = false;
  bool paper_check_running = false;
  // The selected printer's problem sentence while it cannot print.
  std::optional<std::string> readiness_problem;
  // Windows colour management and whether a custom ICC profile is chosen (not read in preview mode;
  // the profile choice only when the flag was read).
  core::Result<bool> color_management = false;
  core::Result<bool> custom_icc_profile = false;
  std::optional<SelectedPrinterView> selected;
};

// What the operator asked for in a frame.
struct RefreshPrinters {};
struct SelectPrinter {
  std::string name;
};
struct UseDnpPrinter {  // the suggestion of the only DNP printer
  std::string name;
};
struct ClearPrinterSelection {};
struct SavePageFit {
  print::PrintFit fit;
};
struct SaveCopies {
  int copies = 1;  // 1..10
};
struct SaveAutoPrint {
  bool on = true;
};
struct SaveColorManagement {
  bool on = false;
};
struct PickIccProfile {};  // "Import ICC profile": the file dialog, then the import
struct UseWindowsPrinterProfile {};
struct SaveColorAdjustments {
  std::string printer;
  print::ColorAdjustments adjustments;
};
struct ResetColorAdjustments {
  std::string printer;
};
struct SaveCalibration {
  std::string printer;
  print::PrintCalibration calibration;
};
struct ResetCalibration {
  std::string printer;
};
struct SaveIppConnection {
  std::string printer, address;
};
struct UseWindowsQueue {
  std::string printer;
};
struct SavePrinterPaper {
  std::string printer;
  print::PrintPaper paper;
  // Saved before the paper: the cut that the old combined paper implied.
  std::optional<print::DnpCutMode> cut_first;
};
struct SaveDnpCutMode {
  std::string printer;
  print::DnpCutMode mode;
};
struct CheckPaperSupport {
  std::string printer;
  print::PrintPaper paper;
};
struct OpenDriverPreferences {
  std::string printer;
};
using PrinterPageAction =
    std::variant<RefreshPrinters, SelectPrinter, UseDnpPrinter, ClearPrinterSelection, SavePageFit, SaveCopies,
                 SaveAutoPrint, SaveColorManagement, PickIccProfile, UseWindowsPrinterProfile, SaveColorAdjustments,
                 ResetColorAdjustments, SaveCalibration, ResetCalibration, SaveIppConnection, UseWindowsQueue,
                 SavePrinterPaper, SaveDnpCutMode, CheckPaperSupport, OpenDriverPreferences>;
using PrinterAction = std::optional<PrinterPageAction>;

// The whole page below the sidebar: heading, toolbar, status line, 10 px, the two columns.
std::optional<PrinterPageAction> draw_printer_page(const PrinterPageView& view, PrinterPageForm& form);

// ---- layout ----
// The toolbar row: "Refresh printers", the selection pill, "Clear selection".
void draw_printer_toolbar(const PrinterPageView& view, PrinterAction& action);
void draw_printer_page_columns(const PrinterPageView& view, PrinterPageForm& form, PrinterAction& action);
void draw_printer_left_column(const PrinterPageView& view, PrinterAction& action);
void draw_printer_settings_column(const PrinterPageView& view, PrinterPageForm& form, PrinterAction& action);

// ---- left column sections ----
void draw_printer_selection_section(const PrinterPageView& view, PrinterAction& action);
void draw_page_layout_section(const PrinterPageView& view, PrinterAction& action);
void draw_print_copies_row(const PrinterPageView& view, PrinterAction& action);
// The page layout drop-down "printer-layout" ("Page layout · <label>"); true when the choice changed `fit`.
bool draw_page_layout_combo(bool enabled, print::PrintFit& fit);
// The "DNP cut" drop-down; true when the choice changed `mode`.
bool draw_dnp_cut_combo(bool enabled, print::DnpCutMode& mode);

// ---- right column cards (the working copies of `printer`) ----
void draw_print_color_adjustment_sliders(const std::string& printer, PrinterPageForm& form, PrinterAction& action);
void draw_color_adjustment_buttons(const std::string& printer, const PrinterPageForm& form, PrinterAction& action);
void draw_print_calibration_sliders(const std::string& printer, PrinterPageForm& form, PrinterAction& action);
void draw_calibration_buttons(const std::string& printer, const PrinterPageForm& form, PrinterAction& action);

// Tones of the status line: at the top of the page (Danger / Accent), at the foot of the right column
// (Danger / Success, "Could not" compared on the first nine bytes).
bool starts_with_could_not(std::string_view text);

}  // namespace settings_ui
