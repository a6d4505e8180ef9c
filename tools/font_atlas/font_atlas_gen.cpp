// Bakes the fonts of the program's first frame (the kit's and the start buttons' families) and writes
// the atlas as bytes for the program to carry: at start it reads them back in place of rasterising
// every font again, which took the better part of the first frame's wait.
//
//   font_atlas_gen OUT
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/fsutil.h"
#include "ui/theme.h"
#include "views/welcome.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: font_atlas_gen OUT\n", stderr);
    return 2;
  }
  ui::BakedFonts fonts = views::welcome::start_fonts_unbaked();
  ui::bake_fonts(fonts);
  const std::vector<unsigned char> bytes = ui::save_baked_fonts(fonts);
  if (bytes.empty()) {
    std::fputs("font_atlas_gen: the fonts did not bake into one alpha texture\n", stderr);
    return 1;
  }
  if (auto written = fsutil::write_file_atomic(
          argv[1], std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      !written) {
    std::fprintf(stderr, "font_atlas_gen: %s\n", written.error().text.c_str());
    return 1;
  }
  return 0;
}
