// Preparing an IPP Print-Job request from a queued job (the picture side of print_ipp.h).
#include "base/fsutil.h"
#include "image/codec.h"
#include "print/print.h"
#include "print/print_dnp.h"
#include "print/print_ipp.h"

namespace print_queue {

namespace {
// 128 × 1024 × 1024 bytes; it bounds both the file read and the adjusted PNG made from it.
constexpr size_t kMaxIppDocument = 134'217'728;
}

core::Result<IppRequest> submit_ipp_print_job(std::string_view endpoint, const std::filesystem::path& result_path,
                                              PrintPaper paper, std::optional<DnpCutMode> cut_mode, int copies,
                                              std::string_view job_id, const print::ColorAdjustments& color,
                                              const print::PrintCalibration& calibration) {
  // The address, paper and copies are checked before the file is read, so a bad job fails without
  // loading a large picture.
  auto url = parse_ipp_printer_url(endpoint);
  if (!url) return std::unexpected(url.error());
  if (!is_photo_paper(paper)) return core::fail_other("DNP IPP requires 2 × 6, 4 × 6, 5 × 7 or 6 × 8 photo paper");
  if (copies < 1 || copies > 10) return core::fail_other("Invalid number of copies");
  auto file = fsutil::read_file(result_path, kMaxIppDocument, "IPP print file exceeds 128 MiB");
  if (!file) return std::unexpected(file.error());
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file->data()), file->size());
  auto info = image::probe(bytes);
  if (!info) return core::fail_other(info.error());
  if (info->format != image::Format::Png && info->format != image::Format::Jpeg)
    return core::fail_other("DNP IPP requires PNG or JPEG");
  // A square picture counts as portrait.
  bool landscape = info->width > info->height;

  const bool strip = is_strip_paper(paper);
  // A cut mode given by the caller wins over these defaults. A strip paper still without a mode
  // takes the plain branch below.
  std::optional<DnpCutMode> mode = cut_mode;
  if (!mode && paper == PrintPaper::Photo2x6) mode = DnpCutMode::Auto;
  if (!mode && paper == PrintPaper::Photo4x6DnpCut) mode = DnpCutMode::Always;

  IppJobAttributes attrs;
  attrs.printer_uri = url->printer_uri;
  attrs.job_name = print_document_name(job_id);
  attrs.copies = copies;
  std::vector<uint8_t> produced;
  bool use_produced = false;
  // The composed sheet replaces the picture, so its own orientation replaces the one probed from
  // the file. The colour and calibration settings are handed over here, so they are not applied a
  // second time.
  if (strip && mode) {
    auto img =
        print::prepare_dnp_image(bytes, info->format, info->width, info->height, true, *mode, color, calibration);
    if (!img) return std::unexpected(img.error());
    produced = std::move(img->png);
    use_produced = true;
    landscape = img->landscape;
    attrs.media = img->cut ? "w288h432-div2" : "w288h432";
  } else {
    // The names give width and height in points, 72 to the inch: w360h504 is 5 × 7 inches,
    // w432h576 is 6 × 8.
    attrs.media = paper == PrintPaper::Photo5x7 ? "w360h504" : paper == PrintPaper::Photo6x8 ? "w432h576" : "w288h432";
    // With neutral settings the file's bytes are sent as they are, so a JPEG is not decoded and
    // encoded again.
    if (!print::is_neutral(color) || !print_calibration::is_neutral(calibration)) {
      auto png = print::prepare_adjusted_png(bytes, info->format, info->width, info->height, color, calibration);
      if (!png) return std::unexpected(png.error());
      if (png->size() > kMaxIppDocument) return core::fail_other("Calibrated IPP print file exceeds 128 MiB");
      produced = std::move(*png);
      use_produced = true;
    }
  }
  // Strips turn the rule round: a landscape strip sheet gives 3 and a portrait one 4, while other
  // papers give 4 for landscape.
  attrs.orientation = (strip != landscape) ? 4 : 3;
  // Must describe the same bytes that are encoded below: produced pictures are PNG, an untouched
  // file keeps its own format.
  attrs.document_format = use_produced || info->format == image::Format::Png ? "image/png" : "image/jpeg";
  IppRequest req;
  req.url = url->post_url;
  req.body = use_produced ? encode_print_job(attrs, produced) : encode_print_job(attrs, bytes);
  return req;
}

}  // namespace print_queue
