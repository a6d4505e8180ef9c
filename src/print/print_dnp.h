#pragma once
// DNP strip printers of the RX1 family: the name rule, the choice of the strip helper, the 4 × 6
// print image (a 2 × 6 strip drawn twice when the sheet is cut in two), and the helper `rxprint`
// started from the folder `dnp-print` beside the program, once per job.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "print/print_queue.h"

namespace image {
enum class Format;
}

namespace print {

using print_queue::DnpCutMode;
using print_queue::PrintPaper;

bool is_dnp_strip_printer(std::string_view printer);
// A DNP media paper (photo2x6, photo4x6, photo4x6_dnp_cut) on a printer that passes the name rule.
bool uses_dnp_strip_helper(std::string_view printer, PrintPaper paper);

struct DnpPrintImage {
  std::vector<uint8_t> png;
  bool landscape = false;
  bool cut = false;
};

// The helper canvas (with margins) or the exact 1200 × 1800 canvas (IPP).
core::Result<DnpPrintImage> prepare_dnp_image(std::span<const uint8_t> bytes, image::Format format, uint32_t width,
                                              uint32_t height, bool exact_canvas, DnpCutMode mode,
                                              const ColorAdjustments& color, const PrintCalibration& calibration);

struct DnpHelperFiles {
  std::filesystem::path executable;
  std::filesystem::path profile;
};

inline constexpr std::string_view kDnpHelperName = "rxprint";
inline constexpr std::string_view kDnpProfileName = "dnp-rx1-default-profile.json";
inline constexpr std::chrono::milliseconds kDnpHelperTimeout{120000};

// The folder the helper is looked for in: `dnp-print` beside the running program, unless a test
// set another (an empty path restores the default).
void set_dnp_helper_dir_for_testing(const std::filesystem::path& dir);
core::Result<DnpHelperFiles> locate_dnp_helper();

struct PreparedDnpJob {
  DnpHelperFiles helper;
  std::filesystem::path image_path;  // temporary PNG, removed by run_dnp_helper
  std::string orientation;           // "portrait" or "landscape" (for the 6 × 4 media)
  bool cut = false;
};

core::Result<PreparedDnpJob> print_dnp_job(const std::filesystem::path& result_path, DnpCutMode mode,
                                           const ColorAdjustments& color, const PrintCalibration& calibration);
// The helper's argument vector.
std::vector<std::string> dnp_helper_command(const PreparedDnpJob& job, std::string_view printer, int copies);
// How one helper run ended. `started` false: the helper could not be started at all, so nothing
// reached the printer.
struct DnpHelperOutcome {
  bool started = false;
  core::Status status;
};
DnpHelperOutcome run_dnp_helper_outcome(const PreparedDnpJob& job, std::string_view printer, int copies,
                                        std::chrono::milliseconds timeout = kDnpHelperTimeout);
// Runs the helper and waits for it (at most `timeout`); always removes the temporary PNG.
core::Status run_dnp_helper(const PreparedDnpJob& job, std::string_view printer, int copies,
                            std::chrono::milliseconds timeout = kDnpHelperTimeout);

}  // namespace print
