// Writes dlib's frontal-face detector in dlib's own serialised form, uncompressed, for the program
// to carry as an asset (faces/frontal_face_detector.dat). dlib ships the detector compressed inside
// its headers; unpacking it takes about 0.4 s, which a guest's first Face Swap would otherwise wait
// for. Reading the uncompressed form takes about 2 ms and gives the same detector.
//
//   face_model_gen OUT
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// dlib's own matrix code in place of BLAS and LAPACK, as in src/faces/face_hog.cpp.
#include <dlib/test_for_odr_violations.h>  // the last of dlib to read its settings
#undef DLIB_USE_BLAS
#undef DLIB_USE_LAPACK
#include <dlib/image_processing/frontal_face_detector.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: face_model_gen OUT\n", stderr);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::filesystem::path partial = out.string() + ".partial";
  try {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    dlib::serialize(dlib::get_frontal_face_detector(), file);
    file.close();
    if (!file) throw std::runtime_error("cannot write " + partial.string());
    std::filesystem::rename(partial, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "face_model_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
