/*
 * Decodes PNG, JPEG and WebP bytes into 8-bit RGBA pictures and encodes such pictures as PNG or
 * JPEG. The format is told from the leading bytes, and each decoder then reads the header,
 * compares the memory it expects to need with the caller's byte limit and only then allocates
 * pixels. Failures come back as text in std::expected; libpng's longjmp errors end in small
 * helpers that turn them into a plain false. PNG output takes one of two ways, libpng with
 * adaptive filters or strips compressed on several threads.
 */
#include "image/codec.h"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <zlib.h>

#include <fmt/format.h>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "image/turbojpeg_decode.h"

namespace image {

RgbaImage::RgbaImage(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) : width(w), height(h) {
  pixels.resize(size_t(w) * h * 4);
  if (r == 0 && g == 0 && b == 0 && a == 0) return;  // already zero
  uint8_t* p = pixels.data();
  const size_t n = size_t(w) * h;
  if (r == g && g == b && b == a) {
    std::memset(p, r, n * 4);
    return;
  }
  // The low byte of `v` holds r, which comes first in memory on a little-endian machine. Copying
  // with memcpy keeps the store clear of alignment and aliasing rules.
  const uint32_t v = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
  for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &v, 4);
}

bool RgbaImage::has_transparency() const {
  const uint8_t* p = pixels.data();
  const size_t n = size_t(width) * height;
  // ANDs the alpha bytes together: the result stays 255 only if each one is 255, so a single 254
  // shows. An empty picture counts as opaque.
  uint8_t acc = 255;
  for (size_t i = 0; i < n; ++i) acc &= p[i * 4 + 3];
  return acc != 255;
}

namespace {

constexpr const char* kTooLarge = "Image dimensions exceed the decoding limit";
constexpr const char* kUnsupported = "Unsupported image format";

void note_alloc(const DecodeOptions& o, uint64_t n) {
  if (o.largest_allocation && n > *o.largest_allocation) *o.largest_allocation = n;
}

bool within(uint64_t need, const DecodeOptions& o) { return need <= o.max_bytes; }

// ---------------------------------------------------------------- JPEG

struct JpegFrame {
  bool found = false;
  bool progressive = false;
  int components = 0;
};

// Walks the markers up to the first start-of-frame; tells a multi-scan (progressive) file,
// whose decoder keeps the whole picture's coefficients in memory.
JpegFrame scan_jpeg_frame(std::span<const uint8_t> b) {
  JpegFrame f;
  size_t i = 2;
  while (i + 4 <= b.size()) {
    // Bytes before a marker are skipped, as the decoder skips them ("extraneous bytes"): stopping
    // there would miss a progressive frame the decoder then finds and allocates for.
    while (i < b.size() && b[i] != 0xFF) ++i;
    while (i < b.size() && b[i] == 0xFF) ++i;
    if (i >= b.size()) return f;
    const uint8_t m = b[i++];
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // a stuffed byte, or no length
    if (m == 0xD9 || m == 0xDA) return f;                              // end / start of scan
    if (i + 2 > b.size()) return f;
    const size_t len = size_t(b[i]) << 8 | b[i + 1];
    if (len < 2) return f;
    // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // conditioning). `i` points at the length field here, so the component count lies at i + 7,
    // behind length (2 bytes), precision (1), height (2) and width (2).
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      f.found = true;
      f.progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
      if (i + 7 < b.size()) f.components = b[i + 7];
      return f;
    }
    i += len;
  }
  return f;
}

struct TjHandle {
  tjhandle h = nullptr;
  ~TjHandle() {
    if (h) tjDestroy(h);
  }
};

// The scale is chosen before the memory check, so a picture too big at full size can still be
// decoded when a small result is wanted. For progressive files the coefficient buffers count at
// full size, whatever the scale.
std::expected<RgbaImage, std::string> decode_jpeg(std::span<const uint8_t> bytes, const DecodeOptions& o) {
  TjHandle tj;
  tj.h = tjInitDecompress();
  if (!tj.h) return std::unexpected(std::string("JPEG decoder unavailable"));
  int w = 0, h = 0, subsamp = 0, cs = 0;
  if (tjDecompressHeader3(tj.h, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h, &subsamp, &cs) != 0)
    return std::unexpected(turbojpeg_error_text(tj.h));
  if (w <= 0 || h <= 0) return std::unexpected(std::string("Invalid JPEG dimensions"));

  // Pick the smallest DCT scale that still leaves the picture reduce_gap × the wanted size.
  int sw = w, sh = h;
  if (o.min_width > 0 && o.min_height > 0 && o.reduce_gap >= 1.0) {
    int n = 0;
    tjscalingfactor* sf = tjGetScalingFactors(&n);
    const double need_w = o.min_width * o.reduce_gap, need_h = o.min_height * o.reduce_gap;
    for (int k = 0; sf && k < n; ++k) {
      if (sf[k].num > sf[k].denom) continue;  // never enlarge here
      const int cw = TJSCALED(w, sf[k]), ch = TJSCALED(h, sf[k]);
      // Keeps the smallest candidate that covers both sides. For 4000 x 3000 with a minimum of 500
      // x 375 and a gap of 2 the need is 1000 x 750: 1/4 meets it exactly, while 1/8 gives 500 x
      // 375 and is passed over. If no factor qualifies, the full size stays.
      if (cw >= need_w && ch >= need_h && int64_t(cw) * ch < int64_t(sw) * sh) {
        sw = cw;
        sh = ch;
      }
    }
  }

  // The decoder read a frame header, so one is there; when the walk does not reach it, it is
  // counted as the costliest kind (progressive, four components).
  JpegFrame frame = scan_jpeg_frame(bytes);
  if (!frame.found) frame = {true, true, 4};
  if (frame.components <= 0) frame.components = 4;
  const bool cmyk = cs == TJCS_CMYK || cs == TJCS_YCCK;
  const uint64_t out_bytes = uint64_t(sw) * uint64_t(sh) * 4;
  uint64_t need = out_bytes;
  if (frame.progressive) {
    // Whole-picture coefficient buffers: 2 bytes per sample per component, padded to MCUs.
    const uint64_t pw = (uint64_t(w) + 15) / 16 * 16, ph = (uint64_t(h) + 15) / 16 * 16;
    // A 4000 x 3000 progressive file with three components pads to 4000 x 3008 and adds 4000 *
    // 3008 * 3 * 2 = 72,192,000 bytes to the output's own share. Counting each component at full
    // resolution overstates subsampled chroma, so the estimate errs on the high side.
    need += pw * ph * uint64_t(std::max(frame.components, 1)) * 2;
  }
  if (!within(need, o)) return std::unexpected(std::string(kTooLarge));

  RgbaImage img;
  img.width = uint32_t(sw);
  img.height = uint32_t(sh);
  size_pixels(o.size_pixels, img.pixels, out_bytes);
  note_alloc(o, out_bytes);
  const int pf = cmyk ? TJPF_CMYK : TJPF_RGBA;
  auto decoded = turbojpeg_decode(tj.h, [&](int flags) {
    return tjDecompress2(tj.h, bytes.data(), static_cast<unsigned long>(bytes.size()), img.pixels.data(), sw, sw * 4,
                         sh, pf, flags);
  });
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  if (cmyk) {
    // Adobe-style (inverted) CMYK, as cameras and editing programs write it.
    uint8_t* p = img.pixels.data();
    const size_t n = size_t(sw) * sh;
    for (size_t i = 0; i < n; ++i, p += 4) {
      // Inverted values hold 255 for no ink, so colour times black over 255 is the RGB value, and
      // +127 rounds to the nearest: c = 200 with k = 128 gives 25727 / 255 = 100. Writing in place
      // works since all four bytes are read first.
      const unsigned c = p[0], m = p[1], y = p[2], k = p[3];
      p[0] = uint8_t((c * k + 127) / 255);
      p[1] = uint8_t((m * k + 127) / 255);
      p[2] = uint8_t((y * k + 127) / 255);
      p[3] = 255;
    }
  }
  return img;
}

// ---------------------------------------------------------------- PNG
// libpng reports errors by longjmp; the functions that call it hold no C++ objects that need
// destructors, and their context is plain data.

struct PngCtx {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  // A fixed array, since the longjmp would skip the destructor of a string held by the functions
  // it leaves.
  char error[200] = {};
  const DecodeOptions* opts = nullptr;
  // Zero until the header has been read; png_alloc uses that to tell the two phases apart.
  uint32_t width = 0, height = 0;
  size_t rowbytes = 0;
};

// libpng requires this handler not to return. The jump goes to the setjmp of the helper now
// running, and the message waits in the context for decode_png to copy.
void png_err(png_structp png, png_const_charp msg) {
  auto* c = static_cast<PngCtx*>(png_get_error_ptr(png));
  std::snprintf(c->error, sizeof c->error, "%s", msg ? msg : "PNG error");
  png_longjmp(png, 1);
}
void png_warn(png_structp, png_const_charp) {}

constexpr png_alloc_size_t kPngChunkLimit = 16u << 20;

png_voidp png_alloc(png_structp png, png_alloc_size_t n) {
  auto* c = static_cast<PngCtx*>(png_get_mem_ptr(png));
  // libpng sizes the buffer of a text, sPLT, pCAL, sCAL or eXIf chunk by the length the chunk
  // declares, before it reads any of it (its chunk limit does not apply there): a file of a few
  // bytes had it allocate up to 2 GiB. Until the header is read (the chunks ahead of the pixels),
  // no allocation passes the chunk limit; libpng takes the refusal as a chunk it cannot read.
  if (c && c->width == 0 && n > kPngChunkLimit) return nullptr;
  if (c && c->opts) note_alloc(*c->opts, n);
  return std::malloc(n);
}
void png_release(png_structp, png_voidp p) { std::free(p); }

void png_read_cb(png_structp png, png_bytep out, png_size_t n) {
  auto* c = static_cast<PngCtx*>(png_get_io_ptr(png));
  // `pos` never passes `size`, so the subtraction cannot wrap, whereas pos + n could. png_error
  // does not return, so no partial copy is made.
  if (n > c->size - c->pos) png_error(png, "Truncated PNG data");
  std::memcpy(out, c->data + c->pos, n);
  c->pos += n;
}

// Reads the header and sets up the conversion to 8-bit RGBA. Returns false on error.
bool png_read_header(PngCtx* c) {
  // Each helper sets the jump again, because a jump into a function that has already returned is
  // undefined.
  if (setjmp(png_jmpbuf(c->png))) return false;
  png_set_read_fn(c->png, c, png_read_cb);
  // Raises libpng's usual limit of 1,000,000 pixels a side to the format's maximum and leaves the
  // decision to the byte check in decode_png.
  png_set_user_limits(c->png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(c->png, kPngChunkLimit);
  png_set_chunk_cache_max(c->png, 1000);
  png_read_info(c->png, c->info);
  c->width = png_get_image_width(c->png, c->info);
  c->height = png_get_image_height(c->png, c->info);
  return true;
}

bool png_setup_transforms(PngCtx* c) {
  if (setjmp(png_jmpbuf(c->png))) return false;
  const int ct = png_get_color_type(c->png, c->info);
  const int depth = png_get_bit_depth(c->png, c->info);
  // These steps bring each colour type to 8-bit RGBA: palette and low-depth grey are widened, a
  // tRNS chunk becomes alpha, 16-bit samples keep their high byte, and a picture without alpha
  // gets 255. They must be set before png_read_update_info, which works out the row size that
  // decode_png compares with width * 4.
  if (ct == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(c->png);
  if ((ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_GRAY_ALPHA) && depth < 8)
    png_set_expand_gray_1_2_4_to_8(c->png);
  if (png_get_valid(c->png, c->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(c->png);
  if (depth == 16) png_set_strip_16(c->png);
  if (ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(c->png);
  png_set_filler(c->png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(c->png);
  png_read_update_info(c->png, c->info);
  c->rowbytes = png_get_rowbytes(c->png, c->info);
  return true;
}

bool png_read_pixels(PngCtx* c, png_bytepp rows) {
  if (setjmp(png_jmpbuf(c->png))) return false;
  png_read_image(c->png, rows);
  return true;
}

std::expected<RgbaImage, std::string> decode_png(std::span<const uint8_t> bytes, const DecodeOptions& o) {
  PngCtx c;
  c.data = bytes.data();
  c.size = bytes.size();
  c.opts = &o;
  // The same context serves as error, memory and, later, read pointer, so it must stay in place
  // until the guard has run.
  c.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &c, png_err, png_warn, &c, png_alloc, png_release);
  if (!c.png) return std::unexpected(std::string("PNG decoder unavailable"));
  c.info = png_create_info_struct(c.png);
  // Frees libpng's structures on each return from here on. The helpers come back by a plain return
  // even after a longjmp, so this destructor is not jumped over.
  struct Guard {
    PngCtx* c;
    ~Guard() { png_destroy_read_struct(&c->png, c->info ? &c->info : nullptr, nullptr); }
  } guard{&c};
  if (!c.info) return std::unexpected(std::string("PNG decoder unavailable"));
  if (!png_read_header(&c)) return std::unexpected(std::string(c.error));
  if (c.width == 0 || c.height == 0) return std::unexpected(std::string("Invalid PNG dimensions"));
  // The size check comes before every allocation that grows with the picture.
  if (!within(uint64_t(c.width) * c.height * 4, o)) return std::unexpected(std::string(kTooLarge));
  if (!png_setup_transforms(&c)) return std::unexpected(std::string(c.error));
  if (c.rowbytes != size_t(c.width) * 4) return std::unexpected(std::string("Unsupported PNG layout"));
  RgbaImage img;
  img.width = c.width;
  img.height = c.height;
  img.pixels.resize(img.byte_size());
  note_alloc(o, img.byte_size());
  std::vector<png_bytep> rows(c.height);
  for (uint32_t y = 0; y < c.height; ++y) rows[y] = img.row(y);
  if (!png_read_pixels(&c, rows.data())) return std::unexpected(std::string(c.error));
  return img;
}

// ---------------------------------------------------------------- WebP

std::expected<RgbaImage, std::string> decode_webp(std::span<const uint8_t> bytes, const DecodeOptions& o) {
  // Only the bitstream header is read here, so size, animation and format are known before memory
  // is spent on pixels.
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &f) != VP8_STATUS_OK || f.width <= 0 || f.height <= 0)
    return std::unexpected(std::string("Invalid WebP data"));
  if (f.has_animation) return std::unexpected(std::string("Animated WebP is not supported"));
  const uint64_t out = uint64_t(f.width) * uint64_t(f.height) * 4;
  // The lossless decoder keeps a second whole-picture ARGB buffer.
  const uint64_t need = f.format == 2 ? out * 2 : out;
  if (!within(need, o)) return std::unexpected(std::string(kTooLarge));
  RgbaImage img;
  img.width = uint32_t(f.width);
  img.height = uint32_t(f.height);
  img.pixels.resize(out);
  note_alloc(o, out);
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), img.pixels.data(), img.pixels.size(), int(img.stride())))
    return std::unexpected(std::string("WebP decoding failed"));
  return img;
}

// ---------------------------------------------------------------- PNG encoding

struct PngWriteCtx {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t>* out = nullptr;
  char error[200] = {};
  bool oom = false;
};

// Appends to the output vector. An exception from growing it has to be caught here, as it must not
// pass through libpng's C frames.
void png_write_cb(png_structp png, png_bytep data, png_size_t n) {
  auto* c = static_cast<PngWriteCtx*>(png_get_io_ptr(png));
  try {
    c->out->insert(c->out->end(), data, data + n);
  } catch (...) {
    c->oom = true;
    png_error(png, "Out of memory");
  }
}
void png_flush_cb(png_structp) {}

void png_werr(png_structp png, png_const_charp msg) {
  auto* c = static_cast<PngWriteCtx*>(png_get_error_ptr(png));
  std::snprintf(c->error, sizeof c->error, "%s", msg ? msg : "PNG error");
  png_longjmp(png, 1);
}

bool png_write_all(PngWriteCtx* c, const RgbaImage* img, const PngOptions* opt, png_bytepp rows) {
  if (setjmp(png_jmpbuf(c->png))) return false;
  png_set_write_fn(c->png, c, png_write_cb, png_flush_cb);
  png_set_IHDR(c->png, c->info, img->width, img->height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(c->png, std::clamp(opt->compression_level, 0, 9));
  if (!opt->adaptive_filters) png_set_filter(c->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(c->png, c->info);
  png_write_image(c->png, rows);
  png_write_end(c->png, nullptr);
  return true;
}

// ---------------------------------------------------------------- parallel PNG writer
// Rows are filtered with Sub (which needs nothing of the row above), cut into strips, and each
// strip is deflated on its own thread as raw deflate data ending on a byte boundary (sync flush);
// the strips joined after one zlib header, with the combined Adler-32 at the end, are one valid
// zlib stream.

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out.insert(out.end(), b, b + 4);
}

// The length field counts the data only, while the CRC covers type and data. The CRC is taken from
// `out` by offset, since the inserts may move the vector's storage.
void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t n) {
  put_be32(out, uint32_t(n));
  const size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  if (n) out.insert(out.end(), data, data + n);
  put_be32(out, uint32_t(crc32(0L, out.data() + at, uInt(n + 4))));
}

struct Strip {
  uint32_t y0 = 0, y1 = 0;
  std::vector<uint8_t> deflated;
  uLong adler = 1;
  size_t raw_len = 0;
  bool ok = false;
};

void deflate_strip(const RgbaImage& img, Strip& s, int level, bool last) {
  z_stream z{};
  // Negative window bits give raw deflate with no header or checksum, as the joined stream carries
  // just one of each.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  const size_t row_len = img.stride() + 1;
  std::vector<uint8_t> row(row_len);
  s.raw_len = row_len * (s.y1 - s.y0);
  s.deflated.resize(deflateBound(&z, uLong(s.raw_len)) + 64);
  z.next_out = s.deflated.data();
  z.avail_out = uInt(s.deflated.size());
  bool ok = true;
  for (uint32_t y = s.y0; y < s.y1 && ok; ++y) {
    const uint8_t* src = img.row(y);
    row[0] = 1;  // Sub
    std::memcpy(row.data() + 1, src, 4);
    // Differences wrap modulo 256: 10 after 250 is stored as 16, and the reader's 250 + 16 wraps
    // back to 10. The first pixel has no left neighbour and is stored as it is.
    for (size_t i = 4; i < img.stride(); ++i) row[1 + i] = uint8_t(src[i] - src[i - 4]);
    // The checksum covers the uncompressed rows with their filter bytes, which is what the zlib
    // trailer is defined over.
    s.adler = adler32(s.adler, row.data(), uInt(row_len));
    z.next_in = row.data();
    z.avail_in = uInt(row_len);
    // Only the last strip may set the final-block bit; Z_FINISH in an earlier strip would end the
    // stream there and lose the rows after it.
    const int flush = y + 1 < s.y1 ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
    const int rc = deflate(&z, flush);
    ok = (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) && z.avail_in == 0;
    if (flush == Z_FINISH) ok = ok && rc == Z_STREAM_END;
  }
  s.deflated.resize(s.deflated.size() - z.avail_out);
  deflateEnd(&z);
  s.ok = ok;
}

std::expected<std::vector<uint8_t>, std::string> write_png_parallel(const RgbaImage& img, const PngOptions& o) {
  const int level = std::clamp(o.compression_level, 0, 9);
  const uint64_t bytes = img.byte_size();
  unsigned hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  unsigned n = o.threads ? o.threads : hw;
  // Aims at 256 KiB of pixels or more per strip and never makes more strips than rows. 1920 x 1080
  // has 8,294,400 bytes, room for 31 strips, so 8 threads give 8 strips of 135 rows; a 100 x 100
  // picture gets 1.
  n = unsigned(std::clamp<uint64_t>(std::min<uint64_t>(n, bytes / (256 * 1024)), 1, img.height));
  std::vector<Strip> strips(n);
  for (unsigned i = 0; i < n; ++i) {
    // Multiplying before dividing, in 64 bits, spreads the remainder and makes each y1 equal the
    // next y0: 10 rows in 3 strips start at 0, 3 and 6, and the last one ends at 10.
    strips[i].y0 = uint32_t(uint64_t(img.height) * i / n);
    strips[i].y1 = uint32_t(uint64_t(img.height) * (i + 1) / n);
  }
  std::vector<std::thread> pool;
  // Each thread writes only its own strip, so no lock is needed, but the joins below must come
  // before the results are read. Where a thread cannot be started, its strip is done on the spot.
  for (unsigned i = 1; i < n; ++i) {
    try {
      pool.emplace_back([&, i] { deflate_strip(img, strips[i], level, i + 1 == n); });
    } catch (...) {
      deflate_strip(img, strips[i], level, i + 1 == n);
    }
  }
  deflate_strip(img, strips[0], level, n == 1);
  for (auto& t : pool) t.join();

  std::vector<uint8_t> out;
  // 64 covers the 51 fixed bytes: signature 8, IHDR 25, IEND 12, zlib header 2 and checksum 4. The
  // 12 per strip are a chunk's length, type and CRC.
  size_t total = 64;
  for (const auto& s : strips) {
    if (!s.ok) return std::unexpected(std::string("PNG compression failed"));
    total += s.deflated.size() + 12;
  }
  out.reserve(total);
  static constexpr uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  out.insert(out.end(), kSig, kSig + 8);
  uint8_t ihdr[13];
  for (int k = 0; k < 4; ++k) {
    ihdr[k] = uint8_t(img.width >> (24 - 8 * k));
    ihdr[4 + k] = uint8_t(img.height >> (24 - 8 * k));
  }
  ihdr[8] = 8;   // bits per channel
  ihdr[9] = 6;   // RGBA
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering (per-row filter bytes)
  ihdr[12] = 0;  // not interlaced
  put_chunk(out, "IHDR", ihdr, sizeof ihdr);
  uLong adler = 1;
  for (unsigned i = 0; i < n; ++i) {
    std::vector<uint8_t>& d = strips[i].deflated;
    if (i == 0) d.insert(d.begin(), {0x78, 0x01});  // zlib header: deflate, 32 KiB window
    // Combines the checksums of neighbouring pieces from their values and the second piece's
    // uncompressed length, so the strips must be taken in order and the rows need not be read
    // again.
    adler = i == 0 ? strips[0].adler : adler32_combine(adler, strips[i].adler, z_off_t(strips[i].raw_len));
    if (i + 1 == n) {
      const uint8_t a[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
      d.insert(d.end(), a, a + 4);
    }
    // Consecutive IDAT chunks form one zlib stream, so each strip can be a chunk of its own and no
    // joined copy is built first.
    put_chunk(out, "IDAT", d.data(), d.size());
  }
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace

Format sniff_format(std::span<const uint8_t> b) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return Format::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Format::Jpeg;
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
    return Format::Webp;
  return Format::Unknown;
}

// Takes the size from the header without decoding pixels, so a picture that probes well can still
// fail in decode.
std::expected<ImageInfo, std::string> probe(std::span<const uint8_t> bytes) {
  ImageInfo info;
  info.format = sniff_format(bytes);
  switch (info.format) {
    case Format::Png: {
      // IHDR is always the first chunk: length, "IHDR", width, height.
      if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return std::unexpected(std::string("Invalid PNG data"));
      auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
      };
      info.width = be32(16);
      info.height = be32(20);
      if (info.width == 0 || info.height == 0 || info.width > 0x7fffffffu || info.height > 0x7fffffffu)
        return std::unexpected(std::string("Invalid PNG dimensions"));
      return info;
    }
    case Format::Jpeg: {
      TjHandle tj;
      tj.h = tjInitDecompress();
      if (!tj.h) return std::unexpected(std::string("JPEG decoder unavailable"));
      int w = 0, h = 0, ss = 0, cs = 0;
      if (tjDecompressHeader3(tj.h, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h, &ss, &cs) != 0)
        return std::unexpected(turbojpeg_error_text(tj.h));
      info.width = uint32_t(w);
      info.height = uint32_t(h);
      return info;
    }
    case Format::Webp: {
      int w = 0, h = 0;
      if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) return std::unexpected(std::string("Invalid WebP data"));
      info.width = uint32_t(w);
      info.height = uint32_t(h);
      return info;
    }
    case Format::Unknown:
      break;
  }
  return std::unexpected(std::string(kUnsupported));
}

// The function-level try turns a failed allocation in the decoders into error text; other
// exceptions pass through to the caller.
std::expected<RgbaImage, std::string> decode(std::span<const uint8_t> bytes, const DecodeOptions& options) try {
  switch (sniff_format(bytes)) {
    case Format::Png:
      return decode_png(bytes, options);
    case Format::Jpeg:
      return decode_jpeg(bytes, options);
    case Format::Webp:
      return decode_webp(bytes, options);
    case Format::Unknown:
      break;
  }
  return std::unexpected(std::string(kUnsupported));
} catch (const std::bad_alloc&) {
  return std::unexpected(std::string("Out of memory"));
}

std::expected<std::vector<uint8_t>, std::string> encode_png(const RgbaImage& img, const PngOptions& options) {
  // Both PNG writers walk the rows by width and height, so a pixel vector shorter than that would
  // be read past its end.
  if (img.empty() || img.pixels.size() != img.byte_size())
    return std::unexpected(std::string("Invalid image dimensions for PNG"));
  if (!options.adaptive_filters) return write_png_parallel(img, options);
  std::vector<uint8_t> out;
  out.reserve(img.byte_size() / 3 + 1024);
  PngWriteCtx c;
  c.out = &out;
  c.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c, png_werr, png_warn);
  if (!c.png) return std::unexpected(std::string("PNG encoder unavailable"));
  c.info = png_create_info_struct(c.png);
  struct Guard {
    PngWriteCtx* c;
    ~Guard() { png_destroy_write_struct(&c->png, c->info ? &c->info : nullptr); }
  } guard{&c};
  if (!c.info) return std::unexpected(std::string("PNG encoder unavailable"));
  std::vector<png_bytep> rows(img.height);
  for (uint32_t y = 0; y < img.height; ++y) rows[y] = const_cast<png_bytep>(img.row(y));
  if (!png_write_all(&c, &img, &options, rows.data())) return std::unexpected(std::string(c.error));
  return out;
}

std::expected<std::vector<uint8_t>, std::string> encode_jpeg(const RgbaImage& img, int quality, Chroma chroma) {
  // JPEG stores each side in 16 bits, hence 65535.
  if (img.empty() || img.pixels.size() != img.byte_size() || img.width > 65535 || img.height > 65535)
    return std::unexpected(std::string("Invalid image dimensions for JPEG"));
  const int subsampling = chroma == Chroma::Half422 ? TJSAMP_422 : chroma == Chroma::Full444 ? TJSAMP_444 : TJSAMP_420;
  tjhandle h = tjInitCompress();
  if (!h) return std::unexpected(std::string("JPEG encoder unavailable"));
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With `buf` null TurboJPEG allocates the output itself, so the buffer has to go back through
  // tjFree. JPEG has no alpha, so a transparent pixel is written with its plain colour.
  const int rc = tjCompress2(h, img.pixels.data(), int(img.width), int(img.stride()), int(img.height), TJPF_RGBA, &buf,
                             &size, subsampling, std::clamp(quality, 1, 100), 0);
  std::expected<std::vector<uint8_t>, std::string> result;
  if (rc != 0) {
    // The text belongs to the library, so it is copied before tjDestroy.
    const char* s = tjGetErrorStr2(h);
    result = std::unexpected(std::string(s && *s ? s : "JPEG encoding failed"));
  } else {
    result = std::vector<uint8_t>(buf, buf + size);
  }
  if (buf) tjFree(buf);
  tjDestroy(h);
  return result;
}

}  // namespace image
