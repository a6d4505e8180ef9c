#pragma once
// Writes small camera-like DNG files for the Studio tests and benchmarks: a baseline JPEG preview in
// IFD0 and a 16-bit RGGB mosaic in a SubIFD, as cameras that write DNG lay them out.
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/codec.h"

namespace studio_test {

struct DngSpec {
  std::uint32_t width = 600, height = 400;  // the mosaic's size as declared
  std::uint32_t preview_width = 160, preview_height = 120;
  // Bytes of mosaic actually written (0: all of it); fewer make a file that declares more than it holds.
  std::size_t mosaic_bytes = 0;
};

// A smooth colour scene sampled through an RGGB filter, 12-bit values.
inline std::vector<std::uint16_t> mosaic(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint16_t> px(std::size_t(w) * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool even_row = (y & 1) == 0, even_col = (x & 1) == 0;
      const double fx = double(x) / w, fy = double(y) / h;
      double v;
      if (even_row && even_col)
        v = 0.2 + 0.7 * fx;  // red
      else if (!even_row && !even_col)
        v = 0.9 - 0.7 * fy;  // blue
      else
        v = 0.3 + 0.4 * fx * fy;  // green
      px[std::size_t(y) * w + x] = std::uint16_t(v * 4095);
    }
  return px;
}

inline std::vector<std::uint8_t> preview_jpeg(std::uint32_t w, std::uint32_t h) {
  image::RgbaImage img(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      p[0] = std::uint8_t(x * 255 / w);
      p[1] = std::uint8_t(y * 255 / h);
      p[2] = 128;
      p[3] = 255;
    }
  return image::encode_jpeg(img, 85).value_or(std::vector<std::uint8_t>{});
}

// True when written.
inline bool write_dng(const std::filesystem::path& path, const DngSpec& spec) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  const std::vector<std::uint8_t> jpeg = preview_jpeg(spec.preview_width, spec.preview_height);
  // IFD0: the camera's preview as one baseline JPEG strip.
  const std::uint8_t dng_version[4] = {1, 4, 0, 0};
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.preview_width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.preview_height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.preview_height);
  TIFFSetField(tif, TIFFTAG_MAKE, "Boothdesk");
  TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
  TIFFSetField(tif, TIFFTAG_DNGVERSION, dng_version);
  TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, dng_version);
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Boothdesk Test Camera");
  const float color_matrix[9] = {0.8f, -0.2f, -0.1f, -0.3f, 1.2f, 0.1f, -0.05f, 0.2f, 0.6f};
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, color_matrix);
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
  const float neutral[3] = {0.5f, 1.0f, 0.7f};
  TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  toff_t sub_offsets[1] = {0};
  TIFFSetField(tif, TIFFTAG_SUBIFD, 1, sub_offsets);
  if (TIFFWriteRawStrip(tif, 0, const_cast<std::uint8_t*>(jpeg.data()), tmsize_t(jpeg.size())) < 0 ||
      !TIFFWriteDirectory(tif)) {
    TIFFClose(tif);
    return false;
  }
  // SubIFD: the mosaic, uncompressed.
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.height);
  const std::uint16_t repeat[2] = {2, 2};
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
  const std::uint8_t pattern[4] = {0, 1, 1, 2};
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
  const std::uint32_t white = 4095;
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
  bool ok;
  if (spec.mosaic_bytes != 0) {
    std::vector<std::uint8_t> some(spec.mosaic_bytes, 0x40);
    ok = TIFFWriteRawStrip(tif, 0, some.data(), tmsize_t(some.size())) >= 0;
  } else {
    std::vector<std::uint16_t> px = mosaic(spec.width, spec.height);
    ok = TIFFWriteRawStrip(tif, 0, px.data(), tmsize_t(px.size() * 2)) >= 0;
  }
  ok = ok && TIFFWriteDirectory(tif);
  TIFFClose(tif);
  return ok;
}

}  // namespace studio_test
