#include "image/turbojpeg_decode.h"

namespace image {

std::string turbojpeg_error_text(tjhandle handle) {
  const char* s = tjGetErrorStr2(handle);
  return s && *s ? std::string(s) : std::string("JPEG decoding failed");
}

}  // namespace image
