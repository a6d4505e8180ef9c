#pragma once
// Printing a queued Result on an installed printer (a destination of the print system): the Result
// is read, calibrated and colour-adjusted, rasterised onto the printable area of the chosen paper at
// the printer's resolution with the job's fit rule, colour-managed from sRGB into the imported ICC
// profile, and submitted as one job named after the print job. The job id it gets back is the
// print queue's spool job id.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "image/image.h"
#include "print/print_queue.h"

namespace print {

using print_queue::PrintFit;
using print_queue::PrintPaper;

inline constexpr uint32_t kMaxDibSide = 20'000;
inline constexpr uint64_t kMaxDibPixels = 100'000'000;
inline constexpr size_t kMaxResultFileBytes = 104'857'600;

core::Result<DibImage> load_result_dib(const std::filesystem::path& result_path, const PrintCalibration& calibration);

// The paper and page a print is drawn on: our stand-in for the driver settings.
struct PageSetup {
  std::string media;       // the print system's media name; empty: the printer's default paper
  bool landscape = false;  // the page is turned (the printable area's width and height swapped)
  int dpi = 300;
  uint32_t width_px = 0;  // printable area in device pixels
  uint32_t height_px = 0;
};

// Paper size in tenths of a millimetre (short side, long side) for the papers that name one.
std::optional<std::pair<int, int>> paper_size_tenths(PrintPaper paper);

// The printer's media within 1 mm of the size (smallest deviation, first on ties).
core::Result<std::string> find_photo_paper_code(std::string_view printer, int short_side, int long_side);
// The media of a fixed paper (letter, a4, a5) as the printer names it.
core::Result<std::string> find_fixed_paper_code(std::string_view printer, PrintPaper paper);
// The page for the media (empty: the printer's default paper, never turned).
core::Result<PageSetup> build_devmode(std::string_view printer, const std::string& media, bool landscape);

struct PagePlacement {
  int64_t x = 0, y = 0;
  int64_t width = 0, height = 0;
};
// Where the picture lands on the printable area: fit uses the smaller scale, fill the larger
// (centred, the overflow cropped).
PagePlacement place_on_page(uint32_t page_w, uint32_t page_h, uint32_t img_w, uint32_t img_h, PrintFit fit);
// The printable area as RGBA (white outside the picture).
image::RgbaImage rasterise_page(const DibImage& dib, uint32_t page_w, uint32_t page_h, PrintFit fit);
// sRGB into the profile, in place. Errors: "Little CMS rejected the selected ICC profile".
core::Status color_manage_page(image::RgbaImage& page, const std::filesystem::path& icc_profile);

// The printed page ready for the print system, and its job's settings. Every failure of preparing
// it (unreadable or oversized Result, paper the printer lacks, no printable page, the ICC profile)
// happens before anything reaches the printer.
struct WindowsPrintDocument {
  std::string printer;
  std::string title;
  std::vector<uint8_t> png;
  std::vector<std::pair<std::string, std::string>> options;
};
core::Result<WindowsPrintDocument> prepare_windows_print(const std::filesystem::path& result_path,
                                                         std::string_view printer, int copies, PrintFit fit,
                                                         PrintPaper paper, bool color_management,
                                                         const std::optional<std::filesystem::path>& icc_profile,
                                                         const ColorAdjustments& color,
                                                         const PrintCalibration& calibration, std::string_view job_id);
// Hands the page to the print system: the spool job id.
core::Result<int32_t> send_windows_print(const WindowsPrintDocument& prepared);
// Both steps at once.
core::Result<int32_t> print_windows_gdi(const std::filesystem::path& result_path, std::string_view printer, int copies,
                                        PrintFit fit, PrintPaper paper, bool color_management,
                                        const std::optional<std::filesystem::path>& icc_profile,
                                        const ColorAdjustments& color, const PrintCalibration& calibration,
                                        std::string_view job_id);

core::Status check_printer_paper(std::string_view printer, PrintPaper paper);

}  // namespace print
