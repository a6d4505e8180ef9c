// The DNP print image and the preparation of a helper job (the picture side of print_dnp.h).
#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/fsutil.h"
#include "image/codec.h"
#include "print/print.h"
#include "print/print_dnp.h"

namespace print {

namespace {

// A drawing surface in pixels: ox and oy place the picture's top left corner, and margin is how
// much is cut from the inner edge of a strip's second copy.
struct Canvas {
  uint32_t width, height;
  uint32_t ox, oy;
  uint32_t margin;
};

// Without `exact` there is white all round: a 1200 × 1800 picture covers columns 20 to 1219 and
// rows 18 to 1817 of 1240 × 1844.
Canvas canvas_for(bool exact, bool landscape) {
  if (exact) return landscape ? Canvas{1800, 1200, 0, 0, 0} : Canvas{1200, 1800, 0, 0, 0};
  return landscape ? Canvas{1844, 1240, 18, 20, 12} : Canvas{1240, 1844, 20, 18, 12};
}

// These are 2 × 6 and 4 × 6 inches at 300 DPI, upright or lying. Other sizes are refused because
// the picture is drawn pixel for pixel, never scaled to fit.
bool accepted_result(uint32_t w, uint32_t h) {
  return (w == 600 && h == 1800) || (w == 1800 && h == 600) || (w == 1200 && h == 1800) || (w == 1800 && h == 1200);
}

// src's columns [sx0, sx0+w) and rows [sy0, sy0+h) blended by alpha over the canvas at (dx, dy).
void blend(image::RgbaImage& dst, const image::RgbaImage& src, uint32_t sx0, uint32_t sy0, uint32_t w, uint32_t h,
           uint32_t dx, uint32_t dy) {
  // Drawing stops at the canvas's lower and right edges. The source rectangle is not clipped, so
  // the caller must keep it inside src.
  for (uint32_t y = 0; y < h; ++y) {
    if (dy + y >= dst.height) break;
    for (uint32_t x = 0; x < w; ++x) {
      if (dx + x >= dst.width) break;
      const uint8_t* s = src.at(sx0 + x, sy0 + y);
      uint8_t* d = dst.at(dx + x, dy + y);
      const unsigned a = s[3];
      // Adding 127 rounds to the nearest value: black at alpha 128 over white gives (0 + 255 * 127
      // + 127) / 255 = 127. Alpha 0 leaves the canvas colour as it was.
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
      d[3] = 255;
    }
  }
}

}  // namespace

core::Result<DnpPrintImage> prepare_dnp_image(std::span<const uint8_t> bytes, image::Format /*format*/, uint32_t width,
                                              uint32_t height, bool exact_canvas, DnpCutMode mode,
                                              const ColorAdjustments& color, const PrintCalibration& calibration) {
  if (!accepted_result(width, height))
    return core::fail_other("DNP 4 × 6 media requires a 2 × 6 or 4 × 6 Result at 300 DPI");
  auto img = image::decode(bytes);
  if (!img) return core::fail_other(img.error());
  // The drawing below reads the picture by width and height, so a decoded size that differs from
  // the stated one would lead outside its pixels.
  if (img->width != width || img->height != height)
    return core::fail_other("DNP 4 × 6 media requires a 2 × 6 or 4 × 6 Result at 300 DPI");
  const bool landscape = width > height;
  // Of the four accepted sizes only the two strips have a side of 600.
  const bool strip = width == 600 || height == 600;
  const Canvas cv = canvas_for(exact_canvas, landscape);
  image::RgbaImage canvas(cv.width, cv.height, 255, 255, 255, 255);
  blend(canvas, *img, 0, 0, width, height, cv.ox, cv.oy);
  // On the 1240 × 1844 canvas the first strip fills columns 20 to 619. The second starts at column
  // 620 with the strip's column 12 and ends at 1207. On the exact canvas the margin is 0 and both
  // copies are whole.
  if (strip) {
    if (!landscape)
      blend(canvas, *img, cv.margin, 0, 600 - cv.margin, height, cv.ox + 600, cv.oy);
    else
      blend(canvas, *img, 0, cv.margin, width, 600 - cv.margin, cv.ox, cv.oy + 600);
  }
  // Calibration runs on the finished canvas, so both strips move together and the canvas keeps its
  // size.
  if (!print_calibration::is_neutral(calibration)) canvas = print_calibration::apply_calibration(calibration, canvas);
  drop_alpha(canvas);
  printer_color::apply_to_rgba_pixels(color, canvas.pixels);
  auto png = encode_print_png(canvas);
  if (!png) return std::unexpected(png.error());
  DnpPrintImage out;
  out.png = std::move(*png);
  out.landscape = landscape;
  // Auto cuts only a doubled strip; a 4 × 6 picture is cut only under Always.
  out.cut = mode == DnpCutMode::Always || (mode == DnpCutMode::Auto && strip);
  return out;
}

core::Result<PreparedDnpJob> print_dnp_job(const std::filesystem::path& result_path, DnpCutMode mode,
                                           const ColorAdjustments& color, const PrintCalibration& calibration) {
  // Looked for first, so that a missing helper is reported before the picture is read and drawn.
  auto helper = locate_dnp_helper();
  if (!helper) return std::unexpected(helper.error());
  auto bytes = fsutil::read_file(result_path, 134'217'728, "DNP print image exceeds 128 MiB");
  if (!bytes) return std::unexpected(bytes.error());
  const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  auto info = image::probe(data);
  if (!info) return core::fail_other(info.error());
  auto prepared = prepare_dnp_image(data, info->format, info->width, info->height, false, mode, color, calibration);
  if (!prepared) return std::unexpected(prepared.error());

  std::error_code ec;
  const auto tmp_dir = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec));
  const auto path = tmp_dir / fmt::format("brivantis-dnp-{}.png", print_queue::new_uuid_v4());
  {
    // "x": created new, an existing file is an error.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wbx"), std::fclose);
    if (!f) return std::unexpected(core::Error::from_errno(errno, path.string()));
    // The flush is part of the test: fwrite may only have filled the buffer, so a full disk can
    // show up here, and the result of the closing fclose is not read.
    const bool ok = std::fwrite(prepared->png.data(), 1, prepared->png.size(), f.get()) == prepared->png.size() &&
                    std::fflush(f.get()) == 0;
    if (!ok) {
      // Kept before the close and the removal, either of which can overwrite errno.
      const int err = errno;
      f.reset();
      std::filesystem::remove(path, ec);
      return std::unexpected(core::Error::from_errno(err, path.string()));
    }
  }
  PreparedDnpJob job;
  job.helper = *helper;
  // From here the file belongs to the job and stays on disk until the helper run removes it.
  job.image_path = path;
  // The word is relative to the 6 × 4 media, hence the seeming reversal: 1800 × 1200 is "portrait"
  // and 600 × 1800 is "landscape".
  job.orientation = info->width > info->height ? "portrait" : "landscape";
  job.cut = prepared->cut;
  return job;
}

}  // namespace print
