#pragma once
// The bytes of Little CMS's built-in sRGB profile, a valid ICC profile for import tests.
#include <lcms2.h>

#include <string>

namespace test_support {

inline std::string srgb_profile_bytes() {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(p, nullptr, &n);
  std::string bytes(n, '\0');
  cmsSaveProfileToMem(p, bytes.data(), &n);
  cmsCloseProfile(p);
  return bytes;
}

}  // namespace test_support
