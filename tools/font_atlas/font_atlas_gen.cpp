// Bakes the fonts of the program's first frame (the kit's and the start buttons' families) and writes
// the atlas as bytes for the program to carry: at start it reads them back in place of rasterising
// every font again, which took the better part of the first frame's wait.
//
//   font_atlas_gen OUT
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/theme.h"
#include "views/welcome.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: font_atlas_gen OUT\n", stderr);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::filesystem::path partial = out.string() + ".partial";
  ui::BakedFonts fonts = views::welcome::start_fonts_unbaked();
  ui::bake_fonts(fonts);
  const std::vector<unsigned char> bytes = ui::save_baked_fonts(fonts);
  if (bytes.empty()) {
    std::fputs("font_atlas_gen: the fonts did not bake into one alpha texture\n", stderr);
    return 1;
  }
  std::ofstream file(partial, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  std::error_code error;
  if (!file || (std::filesystem::rename(partial, out, error), error)) {
    std::fprintf(stderr, "font_atlas_gen: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
