#include "faces/face_hog_avx2.h"

// Every standard header dlib uses comes first, so the library's own inline and template functions
// keep the portable instruction set: the linker may pick this file's copy of any of them for the
// whole program. Only what follows the target switch below (dlib, under a name of its own, so
// no other file shares its functions) uses AVX2 and FMA.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <istream>
#include <iterator>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#pragma GCC target("avx2,fma")
#define dlib boothdesk_dlib_avx2
// dlib's own matrix code in place of BLAS and LAPACK, as in face_hog.cpp.
#include <dlib/test_for_odr_violations.h>  // the last of dlib to read its settings
#undef DLIB_USE_BLAS
#undef DLIB_USE_LAPACK
#include <dlib/image_processing/frontal_face_detector.h>
#undef dlib

namespace face_swap::hog_avx2 {

namespace wide = boothdesk_dlib_avx2;

std::vector<hog::Box> detect(const std::string& model, const unsigned char* grey, long width, long height,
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
  std::vector<hog::Box> out;
  for (const wide::rectangle& b : (*detector)(img)) out.push_back({b.left(), b.top(), b.right(), b.bottom()});
  return out;
}

}  // namespace face_swap::hog_avx2
