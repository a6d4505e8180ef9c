/*
 * Finds faces in an encoded picture and cuts out a JPEG around the one or two that are wanted.
 * Detection works on a grey copy; when it finds too few faces, a second pass runs on an enlarged
 * copy and its new boxes are merged into the first result. The crop step scales that detection to
 * the picture being cut, which may differ in size from the one searched. Failures carry a
 * category: Input for unusable arguments, Operation for codec or detector errors, Retake for
 * photos that do not suit a swap.
 */
#include "faces/face_detect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "faces/face_hog.h"
#include "faces/face_hog_avx2.h"
#include "image/codec.h"
#include "image/resample.h"

namespace face_swap {

namespace {

using Category = FaceError::Category;

std::unexpected<FaceError> fail(Category c, std::string message) {
  return std::unexpected<FaceError>(FaceError{c, std::move(message)});
}

std::vector<FaceRect> detect_in(const hog::Grey& grey) {
  const std::uint32_t w = grey.width();
  const std::uint32_t h = grey.height();
  std::vector<FaceRect> out;
  if (w == 0 || h == 0) return out;
  for (const hog::Box& b : hog::detect(grey)) {
    // Boxes past the limit are dropped in the detector's order.
    if (out.size() == kMaxFacesPerPass) break;
    out.push_back(clip_face_box(b.left, b.top, b.right, b.bottom, w, h));
  }
  return out;
}

bool has_size(std::span<const std::uint8_t> image) { return !image.empty() && image.size() <= kMaxFaceImageBytes; }

}  // namespace

std::uint32_t round_u32(double v) {
  // Written as a negation so that NaN gives 0 too, like zero and negative values.
  if (!(v > 0)) return 0;
  double r = std::round(v);
  // Casting a double beyond the 32-bit range is undefined, so large values stop at the maximum.
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

bool is_png_or_jpeg(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), b.begin())) return true;
  return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// 10000 → "10,000" (fmt's own grouping trips a false overflow warning of this compiler at -O3).
std::string digit_groups(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three; i > 0 keeps "100000" from
    // starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::expected<image::RgbaImage, std::string> decode_bounded(std::span<const std::uint8_t> bytes, std::uint32_t max_side,
                                                            std::uint64_t max_bytes) {
  // The dimensions are probed first, so an oversized picture is refused before its pixels are
  // decoded.
  auto info = image::probe(bytes);
  if (!info) return std::unexpected(info.error());
  if (info->width > max_side || info->height > max_side)
    return std::unexpected(fmt::format("Image is larger than {0} \u00d7 {0} pixels", digit_groups(max_side)));
  image::DecodeOptions options;
  options.max_bytes = max_bytes;
  return image::decode(bytes, options);
}

FaceRect clip_face_box(long left, long top, long right, long bottom, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {};
  long l = std::max(left, 0L), t = std::max(top, 0L);
  // Right and bottom are inclusive, hence the limit of width - 1 and the + 1 below. A box from -5
  // to 20 in a picture 100 wide becomes x 0, width 21.
  long r = std::min(right, static_cast<long>(width) - 1), b = std::min(bottom, static_cast<long>(height) - 1);
  // A box wholly outside the picture gives an empty rectangle.
  if (r < l || b < t) return {};
  return {static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(r - l + 1),
          static_cast<std::uint32_t>(b - t + 1)};
}

std::vector<FaceRect> detect_faces_in_grey(const std::uint8_t* grey, std::uint32_t width, std::uint32_t height,
                                           std::size_t stride) {
  return detect_in(hog::copy_of(grey, width, height, stride));
}
std::vector<FaceRect> detect_faces_in_grey_portable(const std::uint8_t* grey, std::uint32_t width, std::uint32_t height,
                                                    std::size_t stride) {
  const hog::Grey copy = hog::copy_of(grey, width, height, stride);
  std::vector<FaceRect> out;
  for (const hog::Box& b : hog::detect_portable(copy)) {
    if (out.size() == kMaxFacesPerPass) break;
    out.push_back(clip_face_box(b.left, b.top, b.right, b.bottom, width, height));
  }
  return out;
}

FaceResult<FaceDetection> detect_faces(std::span<const std::uint8_t> image) {
  if (!has_size(image)) return fail(Category::Input, "Face image must be 1 byte to 25 MB");
  auto info = image::probe(image);
  if (!info) return fail(Category::Operation, info.error());
  // Multiplied in 64 bits: 70,000 × 70,000 would wrap in 32 bits and could slip under the limit.
  if (std::uint64_t(info->width) * info->height > kMaxDetectPixels)
    return fail(Category::Input, "Face image exceeds 60,000,000 pixels");
  hog::Grey grey;
  {
    // The RGBA picture lives only until its grey copy is made.
    image::DecodeOptions options;
    options.max_bytes = kMaxDetectPixels * 8;  // RGBA plus a progressive JPEG's coefficients
    auto rgba = image::decode(image, options);
    if (!rgba) return fail(Category::Operation, rgba.error());
    grey = hog::luma_of(*rgba);
  }
  FaceDetection out;
  out.width = grey.width();
  out.height = grey.height();
  // An exception from the detector becomes an Operation failure here and does not reach the
  // caller.
  try {
    out.faces = detect_in(grey);
  } catch (const std::exception& e) {
    return fail(Category::Operation, std::string("Face detector: ") + e.what());
  }
  return out;
}

FaceResult<std::size_t> count_faces(std::span<const std::uint8_t> image) {
  auto d = detect_faces(image);
  if (!d) return std::unexpected(d.error());
  return d->faces.size();
}

float upscale_factor(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return 0;
  const float m = static_cast<float>(std::max(width, height));
  // Doubles the picture but keeps its longer side within 3000: 1000 gives 2, 2000 gives 1.5. A
  // gain of 5% or less is not worth a pass, so 2900 (1.03) gives 0, meaning no upscale.
  const float factor = 2.0f * m > 3000.0f ? 3000.0f / m : 2.0f;
  return factor > 1.05f ? factor : 0.0f;
}

// Only a failed first pass is an error. The second is an extra: whatever goes wrong in it, the
// first detection is returned as it is.
FaceResult<FaceDetection> detect_faces_with_upscale(std::span<const std::uint8_t> image, std::size_t wanted) {
  auto first = detect_faces(image);
  if (!first) return first;
  if (first->faces.size() >= wanted || first->width == 0 || first->height == 0) return first;
  image::DecodeOptions options;
  options.max_bytes = kMaxUpscaleDecodeBytes;
  auto decoded = image::decode(image, options);
  if (!decoded) return first;
  const float factor = upscale_factor(decoded->width, decoded->height);
  if (factor == 0) return first;
  const std::uint32_t w = std::max<std::uint32_t>(1, round_u32(decoded->width * factor));
  const std::uint32_t h = std::max<std::uint32_t>(1, round_u32(decoded->height * factor));
  image::RgbaImage larger = image::resize_bilinear(*decoded, w, h);
  *decoded = {};
  // detect_faces takes encoded bytes, so the enlarged picture goes through JPEG.
  auto jpeg = image::encode_jpeg(larger, 90);
  if (!jpeg) return first;
  // Dropped before the second pass, which decodes a picture of its own from the JPEG.
  larger = {};
  auto second = detect_faces(*jpeg);
  if (!second || second->width == 0) return first;
  // The true ratio of the widths, because the enlarged size was rounded to whole pixels.
  return merge_upscaled_faces(*first, *second, static_cast<float>(second->width) / static_cast<float>(first->width));
}

FaceDetection merge_upscaled_faces(const FaceDetection& first, const FaceDetection& second, float scale) {
  if (!std::isfinite(scale) || !(scale > 0)) return first;
  FaceDetection out = first;
  // Shared area divided by the area covered by both, from 0 to 1; in double, so that x + width
  // cannot wrap.
  auto iou = [](const FaceRect& a, const FaceRect& b) {
    double ox =
        std::max(0.0, std::min(double(a.x) + a.width, double(b.x) + b.width) - std::max(double(a.x), double(b.x)));
    double oy =
        std::max(0.0, std::min(double(a.y) + a.height, double(b.y) + b.height) - std::max(double(a.y), double(b.y)));
    double inter = ox * oy;
    double uni = double(a.width) * a.height + double(b.width) * b.height - inter;
    return uni > 0 ? inter / uni : 0.0;
  };
  for (const FaceRect& f : second.faces) {
    // Back to the first picture's pixels: at scale 1.5 an x of 300 becomes 200.
    FaceRect m{round_u32(f.x / scale), round_u32(f.y / scale), round_u32(f.width / scale), round_u32(f.height / scale)};
    if (m.width == 0 || m.height == 0) continue;
    // Rounding can push a box past the edge; it is left out, not clipped.
    if (std::uint64_t(m.x) + m.width > out.width || std::uint64_t(m.y) + m.height > out.height) continue;
    // The list already includes boxes added in this loop, so two hits on one face do not both
    // enter, and a first-pass box wins. Two 100 × 100 boxes shifted by 40 share 6000 of 14,000
    // (0.43) and count as one face; shifted by 50 they share 0.33 and both stay.
    if (std::any_of(out.faces.begin(), out.faces.end(), [&](const FaceRect& k) { return iou(k, m) > 0.35; })) continue;
    out.faces.push_back(m);
  }
  return out;
}

// 0 at the picture's centre and 1 on an ellipse reaching 30% of the width and 40% of the height
// from it. A face centred at 80% of the width and half the height gives 1. Width and height must
// not be 0.
float face_centre_distance(const FaceRect& face, std::uint32_t width, std::uint32_t height) {
  const float cx = static_cast<float>(face.x) + static_cast<float>(face.width) * 0.5f;
  const float cy = static_cast<float>(face.y) + static_cast<float>(face.height) * 0.5f;
  const float dx = (cx / static_cast<float>(width) - 0.5f) / 0.30f;
  const float dy = (cy / static_cast<float>(height) - 0.5f) / 0.40f;
  return std::sqrt(dx * dx + dy * dy);
}

FaceResult<CropWindow> face_crop_window(const FaceDetection& d, std::size_t wanted, std::uint32_t wd,
                                        std::uint32_t hd) {
  if ((wanted != 1 && wanted != 2) || d.width == 0 || d.height == 0 || wd == 0 || hd == 0)
    return fail(Category::Input, "Invalid Face Swap crop input");
  std::vector<FaceRect> candidates;
  // Empty rectangles and those reaching outside the picture do not count towards the faces wanted.
  for (const FaceRect& f : d.faces)
    if (f.width > 0 && f.height > 0 && std::uint64_t(f.x) + f.width <= d.width &&
        std::uint64_t(f.y) + f.height <= d.height)
      candidates.push_back(f);
  if (candidates.size() < wanted) return fail(Category::Retake, "Not enough visible faces for Face Swap");
  std::vector<FaceRect> chosen;
  if (wanted == 1) {
    std::vector<std::pair<float, FaceRect>> ranked;
    ranked.reserve(candidates.size());
    for (const FaceRect& f : candidates) ranked.emplace_back(face_centre_distance(f, d.width, d.height), f);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A lone face is accepted wherever it is. With more, the nearest must lie within 1.5 and lead
    // the next by 0.35: distances 0.2 and 0.6 pass, 0.2 and 0.5 ask for a retake. The negated
    // comparisons refuse NaN too.
    if (ranked.size() >= 2 && (!(ranked[0].first <= 1.5f) || !(ranked[1].first - ranked[0].first >= 0.35f)))
      return fail(Category::Retake, "Captured face is ambiguous; retake with one person near the center");
    chosen.push_back(ranked[0].second);
  } else {
    // For two people the largest faces count, not the central ones; further faces are ignored,
    // also by the overlap check below.
    std::vector<FaceRect> by_area = candidates;
    std::stable_sort(by_area.begin(), by_area.end(), [](const FaceRect& a, const FaceRect& b) {
      return std::uint64_t(a.width) * a.height > std::uint64_t(b.width) * b.height;
    });
    chosen.assign(by_area.begin(), by_area.begin() + 2);
  }
  // The detection may come from a picture of another size, so boxes are scaled to wd × hd.
  const double sx = double(wd) / d.width, sy = double(hd) / d.height;
  double left = std::numeric_limits<double>::max(), top = left, right = 0, bottom = 0;
  for (const FaceRect& f : chosen) {
    left = std::min(left, f.x * sx);
    top = std::min(top, f.y * sy);
    right = std::max(right, (double(f.x) + f.width) * sx);
    bottom = std::max(bottom, (double(f.y) + f.height) * sy);
  }
  // A square around the chosen faces with room to spare: one face of 100 × 100 gives a side of
  // 240, a pair spanning 300 gives 450.
  const double side = std::max(right - left, bottom - top) * (wanted == 1 ? 2.4 : 1.5);
  // Each side is limited on its own, so a large window stops being square: side 1200 in a 1000 ×
  // 1500 picture gives 1000 × 1200.
  const double cw = std::max(1.0, std::min(side, double(wd)));
  const double ch = std::max(1.0, std::min(side, double(hd)));
  // A window over the edge is shifted, not shrunk: centre 50 and width 240 would start at -70 and
  // start at 0 instead. As cw is at most wd, the clamp's bounds are in order.
  const std::uint32_t cl = round_u32(std::clamp((left + right) / 2 - cw / 2, 0.0, wd - cw));
  const std::uint32_t ct = round_u32(std::clamp((top + bottom) / 2 - ch / 2, 0.0, hd - ch));
  // Start and size are rounded apart and could pass the edge by a pixel: with wd 101 and cw 50.5
  // at the right edge both round to 51, so the width is cut to 50.
  CropWindow win{cl, ct, std::max<std::uint32_t>(1, std::min(wd - std::min(cl, wd), round_u32(cw))),
                 std::max<std::uint32_t>(1, std::min(hd - std::min(ct, hd), round_u32(ch)))};
  if (wanted == 1) {
    // The final window is taken back to detection pixels, where the candidates are measured.
    const double rl = win.left / sx, rt = win.top / sy;
    const double rr = (double(win.left) + win.width) / sx, rb = (double(win.top) + win.height) / sy;
    for (const FaceRect& f : candidates) {
      if (f == chosen[0]) continue;
      // Strict comparisons: a face that merely touches the window's edge does not overlap it.
      if (double(f.x) < rr && double(f.x) + f.width > rl && double(f.y) < rb && double(f.y) + f.height > rt)
        return fail(Category::Retake, "Another face overlaps the selected crop; retake the photo");
    }
  }
  return win;
}

FaceResult<std::vector<std::uint8_t>> crop_face_for_swap(std::span<const std::uint8_t> image,
                                                         const FaceDetection& detection, std::size_t wanted) {
  if ((wanted != 1 && wanted != 2) || detection.width == 0 || detection.height == 0 || !has_size(image))
    return fail(Category::Input, "Invalid Face Swap crop input");
  auto decoded = decode_bounded(image, kMaxCropSide, kMaxCropDecodeBytes);
  if (!decoded) return fail(Category::Operation, decoded.error());
  auto win = face_crop_window(detection, wanted, decoded->width, decoded->height);
  if (!win) return std::unexpected(win.error());
  // Never enlarged: a window within the limit keeps its width, and one twice as wide is halved in
  // both directions.
  const std::uint32_t out_w = std::min(win->width, kMaxCropOutputWidth);
  const std::uint32_t out_h =
      std::max<std::uint32_t>(1, round_u32(double(out_w) * win->height / static_cast<double>(win->width)));
  image::RgbaView view(*decoded);
  image::RgbaImage crop = image::resize_lanczos3(view.sub(win->left, win->top, win->width, win->height), out_w, out_h);
  auto jpeg = image::encode_jpeg(crop, 95);
  if (!jpeg) return fail(Category::Operation, jpeg.error());
  // The JPEG's size is known only after encoding, so the limit is tested last.
  if (jpeg->size() > kMaxFaceImageBytes) return fail(Category::Retake, "Face Swap crop exceeds upload limit");
  return std::move(*jpeg);
}

}  // namespace face_swap
