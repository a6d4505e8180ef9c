// The studio preview of a RAW file as a whole program, for bench/compare beside its peers
// (dcraw_emu, build/bench/raw_thumb_peer). It links the booth's own preview code from its library
// and nothing the preview does not use (no window layer, no libtiff), as a peer program does.
//
//   raw_preview IN.dng     the preview written as PPM to standard output
//   raw_preview start      nothing: the program's own start and exit, for telling a whole-process
//                          pair's start from its work
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
  // Row by row into the stream's buffer, which goes out in large writes as the peers' do.
  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  const image::RgbaImage& img = p->image;
  if (std::printf("P6\n%u %u\n255\n", img.width, img.height) < 0) return 1;
  std::vector<unsigned char> row(std::size_t(img.width) * 3);
  for (std::uint32_t y = 0; y < img.height; ++y) {
    const std::uint8_t* s = img.row(y);
    unsigned char* d = row.data();
    // Four bytes a pixel, each write's fourth byte overwritten by the next pixel's; the last pixel
    // takes its three.
    for (std::uint32_t x = 0; x + 1 < img.width; ++x, s += 4, d += 3) std::memcpy(d, s, 4);
    std::memcpy(d, s, 3);
    if (std::fwrite(row.data(), 1, row.size(), stdout) != row.size()) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
