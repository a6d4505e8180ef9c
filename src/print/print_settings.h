#pragma once
// The machine's print settings: four small files in the data folder (selected printer, default
// copies, colour management, imported ICC profile) and the per-printer and machine-wide documents
// in the document store. Installed printers, the printer readiness check and the printer page.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "print/print_queue.h"

namespace print {

using print_queue::DnpCutMode;
using print_queue::PrintFit;
using print_queue::PrintPaper;

struct InstalledPrinter {
  std::string name;
  bool network = false;
  bool operator==(const InstalledPrinter&) const = default;
};

using print_queue::has_control_char;

// ---- disk files ----
core::Result<std::optional<std::string>> load_selected_printer(const std::filesystem::path& data_dir);
core::Status save_selected_printer(const std::filesystem::path& data_dir, std::string_view name,
                                   const std::vector<InstalledPrinter>& installed);
core::Result<int> load_print_copies(const std::filesystem::path& data_dir);
core::Status save_print_copies(const std::filesystem::path& data_dir, int copies);
core::Result<bool> load_color_management(const std::filesystem::path& data_dir);
core::Status save_color_management(const std::filesystem::path& data_dir, bool on);
core::Result<std::optional<std::filesystem::path>> load_icc_profile_choice(const std::filesystem::path& data_dir);
// With a source: validates (size, "acsp" signature, header length, and that the colour engine can
// read it as an RGB output profile) and imports it under a new id. Without: clears the choice.
core::Status import_icc_profile(const std::filesystem::path& data_dir,
                                const std::optional<std::filesystem::path>& source);
// The header checks on profile bytes ("Invalid ICC profile").
core::Status validate_icc_profile(std::string_view bytes);

// ---- per-printer documents ----
core::Result<PrintPaper> paper_for_printer(const std::filesystem::path& data_dir, std::string_view printer);
core::Status save_printer_paper(const std::filesystem::path& data_dir, std::string_view printer, PrintPaper paper);
core::Result<std::optional<std::string>> ipp_endpoint_for_printer(const std::filesystem::path& data_dir,
                                                                  std::string_view printer);
core::Status save_ipp_endpoint(const std::filesystem::path& data_dir, std::string_view printer,
                               const std::optional<std::string>& endpoint);
// bleed 8 on a DNP strip printer, else 0; fine offsets 0.
PrintCalibration default_calibration_for(std::string_view printer);
core::Result<PrintCalibration> calibration_for_printer(const std::filesystem::path& data_dir, std::string_view printer,
                                                       const PrintCalibration& default_calibration);
core::Status save_calibration_for_printer(const std::filesystem::path& data_dir, std::string_view printer,
                                          const PrintCalibration& calibration,
                                          const PrintCalibration& default_calibration);
core::Result<ColorAdjustments> color_adjustments_for_printer(const std::filesystem::path& data_dir,
                                                             std::string_view printer);
core::Status save_color_adjustments(const std::filesystem::path& data_dir, std::string_view printer,
                                    const ColorAdjustments& adjustments);
core::Result<DnpCutMode> dnp_cut_mode_for_printer(const std::filesystem::path& data_dir, std::string_view printer,
                                                  PrintPaper paper);
core::Status save_dnp_cut_mode(const std::filesystem::path& data_dir, std::string_view printer, DnpCutMode mode);

// ---- machine-wide documents ----
core::Result<PrintFit> load_print_fit(const std::filesystem::path& data_dir);
core::Status save_print_fit(const std::filesystem::path& data_dir, PrintFit fit);
core::Result<bool> load_auto_print(const std::filesystem::path& data_dir);
core::Status save_auto_print(const std::filesystem::path& data_dir, bool on);

// ---- printers ----
// Sorted by lower-cased name, stable among equal keys.
core::Result<std::vector<InstalledPrinter>> list_installed_printers();
void sort_installed_printers(std::vector<InstalledPrinter>& printers);
std::optional<InstalledPrinter> find_only_dnp_printer(const std::vector<InstalledPrinter>& printers);

// A problem of the printer, as the fixed sentence; nothing when it is ready.
// From the print system's printer-state and printer-state-reasons.
std::optional<std::string> printer_problem(std::string_view printer, int state, const std::vector<std::string>& reasons,
                                           bool accepting_jobs);
core::Status check_printer_ready(std::string_view printer);
// Opens the printer's own page of the print system in the browser.
core::Status open_printer_preferences(std::string_view printer);

}  // namespace print
