#include "face_swap/face_hog_avx2.h"

#include <algorithm>
#include <optional>
#include <sstream>

// This file alone is built with AVX2 and FMA. dlib's functions are inline and template code, so
// they would share their symbols with the portable build's copies in face_detect.cpp, and the
// linker would keep one of the two for both callers (AVX2 code on a processor without it, or
// the portable code here). Under a name of its own the copy in this file stays apart.
#define dlib boothdesk_dlib_avx2
#include <dlib/image_processing/frontal_face_detector.h>
#undef dlib

namespace face_swap::hog_avx2 {

namespace wide = boothdesk_dlib_avx2;

std::vector<Box> detect(const std::string& model, const unsigned char* grey, long width, long height,
                        std::size_t stride) {
  thread_local std::optional<wide::frontal_face_detector> detector;
  if (!detector) {
    std::istringstream in(model);
    wide::frontal_face_detector d;
    wide::deserialize(d, in);
    detector = std::move(d);
  }
  wide::array2d<unsigned char> img(height, width);
  for (long y = 0; y < height; ++y) std::copy_n(grey + static_cast<std::size_t>(y) * stride, width, &img[y][0]);
  std::vector<Box> out;
  for (const wide::rectangle& b : (*detector)(img)) out.push_back({b.left(), b.top(), b.right(), b.bottom()});
  return out;
}

}  // namespace face_swap::hog_avx2
