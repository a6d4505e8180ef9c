#include "faces/face_hog.h"

#include <algorithm>
#include <spanstream>
#include <sstream>
#include <string>

// dlib's own matrix code in place of BLAS and LAPACK (its SVD splits the detector's filters): the
// program then links neither, nor Fortran's runtime they bring, and the start does not load them.
#include <dlib/test_for_odr_violations.h>  // the last of dlib to read its settings
#undef DLIB_USE_BLAS
#undef DLIB_USE_LAPACK
#include <dlib/image_processing/frontal_face_detector.h>

#include "base/assets.h"
#include "faces/face_hog_avx2.h"

namespace face_swap {

bool processor_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

}  // namespace face_swap

namespace face_swap::hog {

struct Grey::Pixels {
  dlib::array2d<unsigned char> image;
};

Grey::Grey() : pixels_(std::make_unique<Pixels>()) {}
Grey::Grey(Grey&&) noexcept = default;
Grey& Grey::operator=(Grey&&) noexcept = default;
Grey::~Grey() = default;

std::uint32_t Grey::width() const { return pixels_ ? static_cast<std::uint32_t>(pixels_->image.nc()) : 0; }
std::uint32_t Grey::height() const { return pixels_ ? static_cast<std::uint32_t>(pixels_->image.nr()) : 0; }

Grey luma_of(const image::RgbaImage& rgba) {
  Grey out;
  dlib::array2d<unsigned char>& grey = out.pixels_->image;
  grey.set_size(rgba.height, rgba.width);
  for (std::uint32_t y = 0; y < rgba.height; ++y) {
    const std::uint8_t* s = rgba.row(y);
    unsigned char* d = &grey[y][0];
    for (std::uint32_t x = 0; x < rgba.width; ++x, s += 4)
      d[x] = static_cast<unsigned char>((77u * s[0] + 150u * s[1] + 29u * s[2] + 128u) >> 8);
  }
  return out;
}

Grey copy_of(const std::uint8_t* grey, std::uint32_t width, std::uint32_t height, std::size_t stride) {
  Grey out;
  dlib::array2d<unsigned char>& img = out.pixels_->image;
  img.set_size(height, width);
  for (std::uint32_t y = 0; y < height; ++y) std::copy_n(grey + y * stride, width, &img[y][0]);
  return out;
}

std::span<const unsigned char> detector_model() {
  static const std::span<const unsigned char> model = [] {
    if (auto carried = assets::find("faces/frontal_face_detector.dat")) return *carried;
    // A build without the asset still detects, at the cost of unpacking dlib's copy once.
    static const std::string unpacked = builtin_detector_model();
    return std::span(reinterpret_cast<const unsigned char*>(unpacked.data()), unpacked.size());
  }();
  return model;
}

std::string builtin_detector_model() {
  std::ostringstream out;
  dlib::serialize(dlib::get_frontal_face_detector(), out);
  return out.str();
}

namespace {

// dlib's detector holds scratch state while it runs: each thread keeps its own, read from the
// carried model.
dlib::frontal_face_detector& thread_detector() {
  thread_local dlib::frontal_face_detector detector = [] {
    const std::span<const unsigned char> model = detector_model();
    std::ispanstream in(std::span(reinterpret_cast<const char*>(model.data()), model.size()));
    dlib::frontal_face_detector d;
    dlib::deserialize(d, in);
    return d;
  }();
  return detector;
}

}  // namespace

std::vector<Box> detect_portable(const Grey& grey) {
  std::vector<Box> out;
  if (!grey.pixels_) return out;
  for (const dlib::rectangle& b : thread_detector()(grey.pixels_->image))
    out.push_back({b.left(), b.top(), b.right(), b.bottom()});
  return out;
}

std::vector<Box> detect(const Grey& grey) {
  if (!grey.pixels_ || !processor_has_avx2()) return detect_portable(grey);
  const auto& img = grey.pixels_->image;
  if (img.size() == 0) return {};
  return hog_avx2::detect(detector_model(), &img[0][0], img.nc(), img.nr(), static_cast<std::size_t>(img.width_step()));
}

}  // namespace face_swap::hog
