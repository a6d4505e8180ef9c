/*
 * Prints a Result through CUPS by drawing the whole page as one picture. Preparation loads and
 * calibrates the Result, adjusts its colours, matches the paper to the driver's media list, works
 * out the printable area in pixels, draws the page and packs it as a PNG with the job options.
 * Sending is a separate step, so a prepared document can be dropped without anything reaching the
 * printer. The paper check runs the same media lookup without a picture. Lengths are hundredths of
 * a millimetre in the driver's list and tenths in the paper table.
 */
#include "print/print_gdi.h"

#include <fmt/format.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/fsutil.h"
#include "image/codec.h"
#include "image/resample.h"
#include "platform/cups_printing.h"
#include "print/print.h"
#include "print/print_dnp.h"

namespace print {

namespace {

// Rounds to the nearest tenth of a millimetre, halves up, for lengths of 0 or more: 10155 gives
// 1016 and 10154 gives 1015.
int tenths(int hundredths) { return (hundredths + 5) / 10; }

int64_t round_half_away(double v) { return static_cast<int64_t>(std::llround(v)); }

// Pages are drawn at the printer's resolution, but never finer than this, so that a large paper
// at a very high resolution cannot ask for gigabytes of pixels.
constexpr int kMaxDpi = 600;
// A second limit, for paper that is too large even at kMaxDpi; build_devmode lowers the resolution
// to meet it.
constexpr uint64_t kMaxPagePixels = 100'000'000;

}  // namespace

// Yields three bytes a pixel in the order blue, green, red. Alpha is left out without blending, so
// a transparent pixel prints in its stored colour.
core::Result<DibImage> load_result_dib(const std::filesystem::path& result_path, const PrintCalibration& calibration) {
  auto file = fsutil::read_file(result_path, kMaxResultFileBytes, "Result image too large");
  if (!file) return std::unexpected(file.error());
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file->data()), file->size());
  // The dimensions are checked from the header before any pixel is allocated.
  auto info = image::probe(bytes);
  if (!info) return core::fail_other(info.error());
  auto dims_ok = [](uint32_t w, uint32_t h) {
    return w >= 1 && h >= 1 && w <= kMaxDibSide && h <= kMaxDibSide && uint64_t(w) * h <= kMaxDibPixels;
  };
  if (!dims_ok(info->width, info->height)) return core::fail_other("Invalid Result dimensions");
  auto img = image::decode(bytes);
  if (!img) return core::fail_other(img.error());
  if (!print_calibration::is_neutral(calibration)) *img = print_calibration::apply_calibration(calibration, *img);
  // Checked again because the buffer below is sized from the decoded picture, not from the header.
  if (!dims_ok(img->width, img->height)) return core::fail_other("Invalid Result dimensions");
  DibImage dib;
  dib.width = img->width;
  dib.height = img->height;
  const size_t stride = dib.stride();
  // Rows start stride() bytes apart; bytes past a row's last pixel, if there are any, keep the
  // value 255.
  dib.pixels.assign(stride * dib.height, 255);
  for (uint32_t y = 0; y < dib.height; ++y) {
    const uint8_t* s = img->row(y);
    uint8_t* d = dib.pixels.data() + size_t(y) * stride;
    for (uint32_t x = 0; x < dib.width; ++x, s += 4, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return dib;
}

// The short side comes first, in tenths of a millimetre: 4 × 6 inches is 101.6 × 152.4 mm, so 1016
// and 1524. best_media relies on that order. DriverDefault has no size, so a caller must rule it
// out before dereferencing the result.
std::optional<std::pair<int, int>> paper_size_tenths(PrintPaper paper) {
  switch (paper) {
    case PrintPaper::Letter:
      return std::pair{2159, 2794};
    case PrintPaper::A4:
      return std::pair{2100, 2970};
    case PrintPaper::A5:
      return std::pair{1480, 2100};
    case PrintPaper::Photo2x6:
      return std::pair{508, 1524};
    case PrintPaper::Photo4x6:
    case PrintPaper::Photo4x6DnpCut:
      return std::pair{1016, 1524};
    case PrintPaper::Photo5x7:
      return std::pair{1270, 1778};
    case PrintPaper::Photo6x8:
      return std::pair{1524, 2032};
    case PrintPaper::DriverDefault:
      return std::nullopt;
  }
  return std::nullopt;
}

namespace {
// The best media within 1 mm, or nothing; errors only when the list cannot be read.
core::Result<std::optional<std::string>> best_media(std::string_view printer, int s, int l) {
  auto media = platform::print_system().media(std::string(printer));
  // An empty list counts as unreadable. That differs from a list without a match, which is a
  // success holding no name.
  if (!media || media->empty() || media->size() > 4096)
    return core::fail_other("Could not read the photo paper sizes from the printer driver");
  std::optional<std::string> best;
  int best_dev = std::numeric_limits<int>::max();
  for (const auto& m : *media) {
    if (m.name.empty()) continue;
    const int a = tenths(m.width), b = tenths(m.length);
    // The sides are sorted so that a media listed as 6 × 4 also matches 4 × 6. The caller's s and
    // l must already be in that order.
    const int ms = std::min(a, b), ml = std::max(a, b);
    const int dev = std::max(std::abs(s - ms), std::abs(l - ml));
    // The worse side counts, in tenths of a millimetre, so 10 is 1 mm. For 1016 × 1524 a media of
    // 1020 × 1530 is off by 4 and 6, hence 6, and is accepted. On a tie the earlier entry stays.
    if (dev > 10 || dev >= best_dev) continue;
    best_dev = dev;
    best = m.name;
  }
  return best;
}
}  // namespace

// Keeps an unreadable list and a paper that is not listed apart by their messages, whereas
// find_fixed_paper_code answers both with one text.
core::Result<std::string> find_photo_paper_code(std::string_view printer, int short_side, int long_side) {
  auto best = best_media(printer, short_side, long_side);
  if (!best) return std::unexpected(best.error());
  if (!*best) return core::fail_other("The printer driver does not list the selected photo paper size");
  return **best;
}

core::Result<std::string> find_fixed_paper_code(std::string_view printer, PrintPaper paper) {
  const auto size = paper_size_tenths(paper);
  if (!size) return core::fail_other("The printer driver rejected the selected paper size");
  auto best = best_media(printer, size->first, size->second);
  if (!best || !*best) return core::fail_other("The printer driver rejected the selected paper size");
  return **best;
}

// Works out the printable area in pixels for a media name taken from the driver's list. An empty
// name means the printer's default: its size is used, landscape is switched off, and the name
// stays empty so that no media option is sent with the job.
core::Result<PageSetup> build_devmode(std::string_view printer, const std::string& media, bool landscape) {
  const std::string name(printer);
  auto& ps = platform::print_system();
  platform::CupsMediaSize size;
  if (media.empty()) {
    auto d = ps.default_media(name);
    if (!d) return std::unexpected(d.error());
    size = *d;
    landscape = false;
  } else {
    auto list = ps.media(name);
    if (!list) return std::unexpected(list.error());
    bool found = false;
    for (const auto& m : *list) {
      if (m.name != media) continue;
      size = m;
      found = true;
      break;
    }
    if (!found) return core::fail_other("The printer driver rejected the selected paper size");
  }
  auto dpi = ps.resolution_dpi(name);
  if (!dpi) return std::unexpected(dpi.error());
  PageSetup page;
  page.media = media;
  page.landscape = landscape;
  page.dpi = std::clamp(*dpi, 1, kMaxDpi);
  // Margins wider than the paper give 0 here; a negative length would wrap to a huge number in the
  // unsigned conversion below.
  const int64_t w = std::max(0, size.width - size.left - size.right);
  const int64_t h = std::max(0, size.length - size.top - size.bottom);
  // An inch is 2540 hundredths of a millimetre: 10160 at 300 dpi gives 1200 pixels, and fractions
  // are cut off. page.dpi is read at each call, so the loop below gets new sizes after lowering
  // it.
  auto px = [&](int64_t hundredths_mm) { return uint32_t(hundredths_mm * page.dpi / 2540); };
  uint32_t pw = px(w), ph = px(h);
  // Each halving leaves about a quarter of the pixels. A sheet of 1 m by 1 m at 600 dpi would be
  // 23622 × 23622; at 300 it is still over the limit, and at 150 it is 5905 × 5905 and passes. At
  // 72 dpi or less the loop stops whatever the size.
  while (uint64_t(pw) * ph > kMaxPagePixels && page.dpi > 72) {
    page.dpi /= 2;
    pw = px(w);
    ph = px(h);
  }
  // The driver describes the sheet upright, so a landscape page swaps the two sides and is drawn
  // the way the picture is viewed.
  page.width_px = landscape ? ph : pw;
  page.height_px = landscape ? pw : ph;
  return page;
}

// Fit takes the smaller ratio and shows the whole picture; otherwise the larger one covers the
// page and the overhang is lost. A 1000 × 1000 picture on a 1200 × 1800 page becomes 1200 × 1200
// at y 300 with Fit, and 1800 × 1800 at x -300 without. Both picture sides must be above 0, since
// they are divisors.
PagePlacement place_on_page(uint32_t page_w, uint32_t page_h, uint32_t img_w, uint32_t img_h, PrintFit fit) {
  const double sx = double(page_w) / double(img_w);
  const double sy = double(page_h) / double(img_h);
  const double scale = fit == PrintFit::Fit ? std::min(sx, sy) : std::max(sx, sy);
  auto dim = [&](uint32_t v) {
    // A very thin picture could round to 0 pixels; the lower bound keeps at least one.
    return std::clamp<int64_t>(round_half_away(scale * double(v)), 1, std::numeric_limits<int32_t>::max());
  };
  PagePlacement p;
  p.width = dim(img_w);
  p.height = dim(img_h);
  p.x = (int64_t(page_w) - p.width) / 2;  // C++ division truncates toward zero
  p.y = (int64_t(page_h) - p.height) / 2;
  return p;
}

image::RgbaImage rasterise_page(const DibImage& dib, uint32_t page_w, uint32_t page_h, PrintFit fit) {
  image::RgbaImage page(page_w, page_h, 255, 255, 255, 255);
  if (dib.width == 0 || dib.height == 0 || page_w == 0 || page_h == 0) return page;
  // The resampler takes RGBA, so the loop turns the blue, green, red order back; alpha stays at
  // the 255 set here.
  image::RgbaImage src(dib.width, dib.height, 0, 0, 0, 255);
  const size_t stride = dib.stride();
  for (uint32_t y = 0; y < dib.height; ++y) {
    const uint8_t* s = dib.pixels.data() + size_t(y) * stride;
    uint8_t* d = src.row(y);
    for (uint32_t x = 0; x < dib.width; ++x, s += 3, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  const PagePlacement p = place_on_page(page_w, page_h, dib.width, dib.height, fit);
  // Only the part of the scaled picture that lands on the page is computed.
  const int64_t vx0 = std::max<int64_t>(0, -p.x), vy0 = std::max<int64_t>(0, -p.y);
  // These bounds are in the scaled picture's own coordinates. With width 1800 at x -300 on a page
  // 1200 wide, columns 300 to 1499 are computed and the other 600 are not.
  const int64_t vx1 = std::min<int64_t>(p.width, int64_t(page_w) - p.x);
  const int64_t vy1 = std::min<int64_t>(p.height, int64_t(page_h) - p.y);
  // An empty range must end here, since the differences below are converted to unsigned.
  if (vx1 <= vx0 || vy1 <= vy0) return page;
  const image::RgbaImage part =
      image::resize_lanczos3_region(image::RgbaView(src), uint32_t(p.width), uint32_t(p.height), uint32_t(vx0),
                                    uint32_t(vy0), uint32_t(vx1 - vx0), uint32_t(vy1 - vy0));
  // An overhanging side lands at 0 and a side with white beside it at its own offset, so neither
  // value is negative.
  const int64_t dx = p.x + vx0, dy = p.y + vy0;
  for (uint32_t y = 0; y < part.height; ++y)
    std::memcpy(page.at(uint32_t(dx), uint32_t(dy + y)), part.row(y), part.stride());
  return page;
}

// Converts the page in place from sRGB to the profile's colours. Each failure gives the same
// message and comes before the first row is converted, so a failed call leaves the page unchanged.
core::Status color_manage_page(image::RgbaImage& page, const std::filesystem::path& icc_profile) {
  const auto rejected = [] { return core::fail_other("Little CMS rejected the selected ICC profile"); };
  auto bytes = fsutil::read_file(icc_profile, 16 * 1024 * 1024 + 1, "Invalid ICC profile");
  if (!bytes) return rejected();
  cmsHPROFILE out = cmsOpenProfileFromMem(bytes->data(), static_cast<cmsUInt32Number>(bytes->size()));
  if (!out) return rejected();
  // The output is written as RGBA, so a profile for another colour space, such as CMYK, cannot be
  // used.
  if (cmsGetColorSpace(out) != cmsSigRgbData) {
    cmsCloseProfile(out);
    return rejected();
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // Colour transforms leave alpha out unless this flag is set. Input and output share one pixel
  // layout, which lets each row be its own destination below.
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGBA_8, out, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
  // A finished transform no longer needs its profiles. Closing them before t is tested covers the
  // failure path as well.
  cmsCloseProfile(srgb);
  cmsCloseProfile(out);
  if (!t) return rejected();
  for (uint32_t y = 0; y < page.height; ++y) cmsDoTransform(t, page.row(y), page.row(y), page.width);
  cmsDeleteTransform(t);
  return {};
}

// Builds the complete job without submitting it. The arguments are checked before the file is
// opened or the printer is asked.
core::Result<WindowsPrintDocument> prepare_windows_print(const std::filesystem::path& result_path,
                                                         std::string_view printer, int copies, PrintFit fit,
                                                         PrintPaper paper, bool color_management,
                                                         const std::optional<std::filesystem::path>& icc_profile,
                                                         const ColorAdjustments& color,
                                                         const PrintCalibration& calibration, std::string_view job_id) {
  if (printer.empty() || printer.size() > 250 || print_queue::has_control_char(printer))
    return core::fail_other("Select a valid print system printer");
  if (copies < 1 || copies > 10) return core::fail_other("Invalid print copies");
  auto dib = load_result_dib(result_path, calibration);
  if (!dib) return std::unexpected(dib.error());
  // Applied before the picture is drawn, so the white page around it is not adjusted. The ICC
  // conversion further down runs over the whole page, white included.
  printer_color::apply_to_dib_rows(color, *dib);
  const bool landscape = dib->width > dib->height;
  std::string media;
  if (paper == PrintPaper::Letter || paper == PrintPaper::A4 || paper == PrintPaper::A5) {
    auto m = find_fixed_paper_code(printer, paper);
    if (!m) return std::unexpected(m.error());
    media = *m;
  } else if (paper != PrintPaper::DriverDefault) {
    // Dereferenced without a test because DriverDefault, the one paper without a size, is excluded
    // by the branch condition.
    const auto size = *paper_size_tenths(paper);
    auto m = find_photo_paper_code(printer, size.first, size.second);
    if (!m) return std::unexpected(m.error());
    media = *m;
  }
  auto page = build_devmode(printer, media, landscape);
  if (!page) return std::unexpected(page.error());
  // Margins that use up the whole sheet end here, before a page is drawn.
  if (page->width_px < 1 || page->height_px < 1) return core::fail_other("Printer has no printable page");
  image::RgbaImage raster = rasterise_page(*dib, page->width_px, page->height_px, fit);
  dib->pixels = {};
  if (color_management && icc_profile) {
    if (auto s = color_manage_page(raster, *icc_profile); !s) return std::unexpected(s.error());
  }
  auto png = encode_print_png(raster);
  if (!png) return std::unexpected(png.error());
  raster = {};
  WindowsPrintDocument doc;
  doc.printer = std::string(printer);
  doc.title = print_queue::print_document_name(job_id);
  doc.png = std::move(*png);
  doc.options.emplace_back("copies", std::to_string(copies));
  // Left out for the default paper, so the printer's own setting decides.
  if (!page->media.empty()) doc.options.emplace_back("media", page->media);
  // In IPP the value 4 means landscape; it goes with the swapped sides from build_devmode.
  if (page->landscape) doc.options.emplace_back("orientation-requested", "4");
  return doc;
}

// Submits the document as it stands and leaves it unchanged. Every call is a submission of its
// own, so calling again after an unclear error can print twice.
core::Result<int32_t> send_windows_print(const WindowsPrintDocument& prepared) {
  platform::CupsDocument doc;
  doc.title = prepared.title;
  doc.format = "image/png";
  doc.bytes = prepared.png;
  doc.options = prepared.options;
  return platform::print_system().submit(prepared.printer, doc);
}

core::Result<int32_t> print_windows_gdi(const std::filesystem::path& result_path, std::string_view printer, int copies,
                                        PrintFit fit, PrintPaper paper, bool color_management,
                                        const std::optional<std::filesystem::path>& icc_profile,
                                        const ColorAdjustments& color, const PrintCalibration& calibration,
                                        std::string_view job_id) {
  auto prepared = prepare_windows_print(result_path, printer, copies, fit, paper, color_management, icc_profile, color,
                                        calibration, job_id);
  if (!prepared) return std::unexpected(prepared.error());
  return send_windows_print(*prepared);
}

core::Status check_printer_paper(std::string_view printer, PrintPaper paper) {
  // There is nothing to match for the printer's own paper, so the printer is not even asked.
  if (paper == PrintPaper::DriverDefault) return {};
  std::string media;
  // Strip papers on such a printer go through the helper on 4 × 6 media. The lookup therefore asks
  // for 1016 × 1524 even for Photo2x6, whose table entry is 508 × 1524, and the helper's files
  // must be present too.
  if (print_queue::is_strip_paper(paper) && is_dnp_strip_printer(printer)) {
    if (auto h = locate_dnp_helper(); !h) return std::unexpected(h.error());
    auto m = find_photo_paper_code(printer, 1016, 1524);
    if (!m) return std::unexpected(m.error());
    media = *m;
  } else if (paper == PrintPaper::Letter || paper == PrintPaper::A4 || paper == PrintPaper::A5) {
    auto m = find_fixed_paper_code(printer, paper);
    if (!m) return std::unexpected(m.error());
    media = *m;
  } else {
    const auto size = *paper_size_tenths(paper);
    auto m = find_photo_paper_code(printer, size.first, size.second);
    if (!m) return std::unexpected(m.error());
    media = *m;
  }
  // Only success or failure counts here. Landscape would merely swap the sides of a page that is
  // thrown away, so false serves every paper.
  auto page = build_devmode(printer, media, false);
  if (!page) return std::unexpected(page.error());
  return {};
}

}  // namespace print
