// The studio preview of a RAW file as a whole program, for bench/compare beside its peers
// (dcraw_emu, build/bench/raw_thumb_peer). It links the booth's own preview code from its library
// and nothing the preview does not use (no window layer, no libtiff), as a peer program does.
//
//   raw_preview IN.dng     the preview written as PAM (RGBA) to standard output
//   raw_preview start      nothing: the program's own start and exit, for telling a whole-process
//                          pair's start from its work
#include <cstdio>
#include <string>

#include "base/memtune.h"
#include "studio/previews.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: raw_preview IN.dng | start\n", stderr);
    return 2;
  }
  if (std::string(argv[1]) == "start") return 0;
  memtune::keep_large_buffers();  // as the booth's main does
  auto p = studio_store::load_preview_image(argv[1]);
  if (!p) return std::fprintf(stderr, "%s\n", p.error().text.c_str()), 1;
  // The picture as it is held (RGBA), as PAM: each side writes the picture it made in its own layout
  // (the peers' is RGB, as PPM) without reading it again.
  const image::RgbaImage& img = p->image;
  if (std::printf("P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", img.width, img.height) <
      0)
    return 1;
  if (std::fwrite(img.pixels.data(), 1, img.pixels.size(), stdout) != img.pixels.size()) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
