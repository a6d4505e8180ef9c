#include "studio/previews.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "base/fsutil.h"
#include "image/codec.h"
#include "image/resample.h"
#include "platform/large_blocks.h"
#include "platform/libraw.h"
#include "studio/originals.h"
#include "studio/tone_render.h"

namespace studio_store {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRawDims = "Unsupported RAW preview dimensions";
constexpr std::uint64_t kJpegPreviewMemory = 402'653'184;  // 384 MiB
constexpr std::uint32_t kJpegPreviewSide = 16'384;
constexpr std::size_t kScanBytes = 16'777'216;
constexpr std::uint64_t kCandidateMaxPixels = 16'000'000;
constexpr std::uint64_t kCandidateDecodeMemory = 134'217'728;  // 128 MiB
constexpr std::uint64_t kExportDecodeMemory = 536'870'912;     // 512 MiB
constexpr std::size_t kMaxCandidates = 32;
constexpr std::size_t kDecodedCandidates = 4;

bool is_jpeg_path(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext == ".jpg" || ext == ".jpeg";
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Components a JPEG decodes to as its colour space says (grey 1, colour 3, CMYK 4), from the frame header.
unsigned jpeg_components(std::span<const std::uint8_t> b) {
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xFF) return 3;
    while (i < b.size() && b[i] == 0xFF) ++i;
    if (i >= b.size()) return 3;
    const std::uint8_t m = b[i++];
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
    if (m == 0xD9 || m == 0xDA || i + 2 > b.size()) return 3;
    const std::size_t len = std::size_t(b[i]) << 8 | b[i + 1];
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      if (i + 7 < b.size()) return b[i + 7] == 1 ? 1 : (b[i + 7] == 4 ? 4 : 3);
      return 3;
    }
    if (len < 2) return 3;
    i += len;
  }
  return 3;
}

core::Result<std::string> read_source(const fs::path& path) {
  return fsutil::read_file(path, std::size_t(kMaxOriginalBytes), "Studio original too large");
}

struct RawDataError {
  bool failed = false;
};
void on_data_error(void* data, const char*, const int) { static_cast<RawDataError*>(data)->failed = true; }

// One decoder of LibRaw's, closed when it goes.
struct RawDecoder {
  const platform::LibRawApi* api = nullptr;
  libraw_data_t* data = nullptr;
  RawDecoder(const platform::LibRawApi* a, libraw_data_t* d) : api(a), data(d) {}
  RawDecoder(const RawDecoder&) = delete;
  RawDecoder& operator=(const RawDecoder&) = delete;
  ~RawDecoder() { api->libraw_close(data); }
  std::string text(int rc) const { return api->libraw_strerror(rc); }
};

// A fresh decoder, or why LibRaw cannot give one.
core::Result<std::unique_ptr<RawDecoder>> new_decoder() {
  auto api = platform::libraw();
  if (!api) return core::fail(api.error());
  libraw_data_t* data = (*api)->libraw_init(0);
  if (!data) return core::fail_other("Out of memory");
  return std::make_unique<RawDecoder>(*api, data);
}

// Bytes in a block of their own (a large one on huge pages): a file's head, a decoded picture.
class BlockBytes {
 public:
  BlockBytes() = default;
  explicit BlockBytes(std::size_t capacity)
      : data_(static_cast<std::uint8_t*>(platform::large_blocks::allocate(capacity))) {
    if (!data_) throw std::bad_alloc();
  }
  std::uint8_t* data() { return data_.get(); }
  std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }
  void set_size(std::size_t n) { size_ = n; }

 private:
  struct Release {
    void operator()(std::uint8_t* p) const { platform::large_blocks::release(p); }
  };
  std::unique_ptr<std::uint8_t, Release> data_;
  std::size_t size_ = 0;
};

// At most the first `limit` bytes of a file (the embedded previews sit near its start). The block
// is fresh memory the reads fill: on huge pages its first touch costs a few faults, not one for
// every 4 KiB of 16 MiB, and the pages past the end of a smaller file are never touched.
core::Result<BlockBytes> read_head(const fs::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return core::fail(core::Error::from_errno(errno, path.string()));
  std::optional<BlockBytes> out;
  try {
    out.emplace(limit);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    throw;
  }
  int err = 0;
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t r = ::read(fd, out->data() + got, limit - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) err = errno;
    if (r <= 0) break;
    got += std::size_t(r);
  }
  ::close(fd);
  if (err != 0) return core::fail(core::Error::from_errno(err, path.string()));
  out->set_size(got);
  return std::move(*out);
}

}  // namespace

std::optional<EmbeddedPreviewCandidate> embedded_jpeg_candidate(std::span<const std::uint8_t> bytes,
                                                                std::size_t offset) {
  if (offset + 3 > bytes.size() || bytes[offset] != 0xFF || bytes[offset + 1] != 0xD8 || bytes[offset + 2] != 0xFF)
    return std::nullopt;
  auto info = image::probe(bytes.subspan(offset));
  if (!info) return std::nullopt;
  const std::uint64_t px = std::uint64_t(info->width) * info->height;
  if (px < 1 || px > kCandidateMaxPixels) return std::nullopt;
  return EmbeddedPreviewCandidate{offset, px};
}

std::vector<EmbeddedPreviewCandidate> find_embedded_jpegs(std::span<const std::uint8_t> bytes) {
  std::vector<EmbeddedPreviewCandidate> out;
  if (bytes.size() < 3) return out;
  const std::uint8_t* base = bytes.data();
  const std::uint8_t* end = base + bytes.size() - 2;
  for (const std::uint8_t* p = base; p < end && out.size() < kMaxCandidates;) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, std::size_t(end - p)));
    if (!p) break;
    if (p[1] == 0xD8 && p[2] == 0xFF)
      if (auto c = embedded_jpeg_candidate(bytes, std::size_t(p - base))) out.push_back(*c);
    ++p;
  }
  return out;
}

namespace {

// A RAW file opened by LibRaw with the preview's and the export's settings, its size checked against
// the limits from the header alone (before any pixel is unpacked).
struct OpenedRaw {
  std::unique_ptr<RawDecoder> decoder;
  std::unique_ptr<RawDataError> data_error = std::make_unique<RawDataError>();
  std::uint32_t width = 0, height = 0;
};

core::Result<OpenedRaw> open_raw(const fs::path& path) {
  auto decoder = new_decoder();
  if (!decoder) return core::fail(decoder.error());
  OpenedRaw raw;
  raw.decoder = std::move(*decoder);
  const platform::LibRawApi& api = *raw.decoder->api;
  libraw_data_t* lr = raw.decoder->data;
  api.libraw_set_dataerror_handler(lr, on_data_error, raw.data_error.get());
  libraw_output_params_t& prm = lr->params;
  prm.use_camera_wb = 1;
  prm.output_color = 1;  // sRGB
  prm.output_bps = 8;
  prm.user_flip = 0;  // the stored orientation
  if (int rc = api.libraw_open_file(lr, path.c_str()); rc != LIBRAW_SUCCESS)
    return core::fail_other(raw.decoder->text(rc));
  const std::uint32_t w = lr->sizes.width, h = lr->sizes.height;
  const std::uint64_t raw_px = std::uint64_t(lr->sizes.raw_width) * lr->sizes.raw_height;
  if (w == 0 || h == 0 || std::uint64_t(w) * h > kMaxSourcePixels || raw_px > kMaxSourcePixels * 5 / 4)
    return core::fail_other(kRawDims);
  raw.width = w;
  raw.height = h;
  return raw;
}

// The preview's size for a source of w × h: the longer side brought down to the preview's.
std::pair<std::uint32_t, std::uint32_t> preview_size(std::uint32_t w, std::uint32_t h) {
  const std::uint32_t longer = std::max(w, h);
  if (longer <= kPreviewLongSide) return {w, h};
  return {std::max<std::uint32_t>(1, std::uint32_t(std::uint64_t(w) * kPreviewLongSide / longer)),
          std::max<std::uint32_t>(1, std::uint32_t(std::uint64_t(h) * kPreviewLongSide / longer))};
}

// The camera's JPEG when it already holds the whole preview of a w × h picture: at least the
// preview's size on both sides and the picture's shape (within 1 %). Decoding it costs a fraction
// of decoding the sensor data.
std::optional<image::RgbaImage> whole_preview_jpeg(std::span<const std::uint8_t> bytes, std::uint32_t w,
                                                   std::uint32_t h) {
  const auto [tw, th] = preview_size(w, h);
  auto info = image::probe(bytes);
  if (!info || info->format != image::Format::Jpeg || info->width < tw || info->height < th) return std::nullopt;
  const std::uint64_t cross = std::uint64_t(info->width) * h, other = std::uint64_t(info->height) * w;
  if ((cross > other ? cross - other : other - cross) * 100 > cross) return std::nullopt;
  image::DecodeOptions opts;
  opts.max_bytes = kCandidateDecodeMemory;
  opts.size_pixels = &platform::large_blocks::resize_on_huge_pages;
  auto img = image::decode(bytes, opts);
  if (!img) return std::nullopt;
  if (img->width != tw || img->height != th) *img = image::resize_lanczos3(*img, tw, th);
  return std::move(*img);
}

// The camera's largest JPEG as LibRaw finds it in the file's structure: only its own bytes are read.
// LibRaw takes no further calls after a thumbnail it could not read: the decoder is then dropped,
// for the caller to open the file again.
std::optional<image::RgbaImage> camera_preview(OpenedRaw& raw) {
  const platform::LibRawApi& api = *raw.decoder->api;
  libraw_data_t* lr = raw.decoder->data;
  // No larger than the head the embedded search reads.
  if (lr->thumbnail.tlength == 0 || lr->thumbnail.tlength > kScanBytes) return std::nullopt;
  if (api.libraw_unpack_thumb(lr) != LIBRAW_SUCCESS || raw.data_error->failed) {
    raw.decoder.reset();
    return std::nullopt;
  }
  const libraw_thumbnail_t& thumb = lr->thumbnail;
  if (thumb.tformat != LIBRAW_THUMBNAIL_JPEG || !thumb.thumb || thumb.tlength == 0) return std::nullopt;
  return whole_preview_jpeg({reinterpret_cast<const std::uint8_t*>(thumb.thumb), thumb.tlength}, raw.width, raw.height);
}

// The sensor data of an opened file decoded to RGBA; with `preview` the longer side is brought to
// 1600 pixels at most.
core::Result<image::RgbaImage> decode_opened(OpenedRaw raw, bool preview) {
  const platform::LibRawApi& api = *raw.decoder->api;
  libraw_data_t* lr = raw.decoder->data;
  const std::uint32_t w = raw.width, h = raw.height;
  const auto [tw, th] = preview ? preview_size(w, h) : std::pair{w, h};
  // Half size (one pixel per colour quad, no interpolation) while the half still reaches the target.
  const bool half = preview && std::max(w, h) / 2 >= kPreviewLongSide;
  lr->params.half_size = half ? 1 : 0;
  if (int rc = api.libraw_unpack(lr); rc != LIBRAW_SUCCESS) return core::fail_other(raw.decoder->text(rc));
  if (raw.data_error->failed) return core::fail_other("RAW data ends early or is damaged");
  if (int rc = api.libraw_dcraw_process(lr); rc != LIBRAW_SUCCESS) return core::fail_other(raw.decoder->text(rc));
  if (raw.data_error->failed) return core::fail_other("RAW data ends early or is damaged");
  // The decoded picture to the wanted size. Reduced by 1.5 × or more, each pixel is the average of
  // the area it covers, which looks as Lanczos does there for a few taps instead of a dozen; less,
  // Lanczos keeps it as sharp as it is.
  const auto reduce = [&](const std::uint8_t* px, std::uint32_t pw, std::uint32_t ph, unsigned colors) {
    const bool area = std::uint64_t(std::max(pw, ph)) * 2 >= std::uint64_t(std::max(tw, th)) * 3;
    image::ResampleOptions ro;
    ro.size_pixels = &platform::large_blocks::resize_on_huge_pages;
    return area ? image::reduce_area_opaque(px, pw, ph, colors, tw, th, ro)
                : image::resize_lanczos3_opaque(px, pw, ph, colors, tw, th, ro);
  };
  if (void* self = lr->parent_class; self && api.get_mem_image_format && api.copy_mem_image) {
    // The 8-bit picture as libraw_dcraw_make_mem_image writes it, into a block of our own: on huge
    // pages its first touch costs a few faults instead of one for every 4 KiB.
    int pw = 0, ph = 0, colors = 0, bps = 0;
    api.get_mem_image_format(self, &pw, &ph, &colors, &bps);
    if (bps != 8 || (colors != 3 && colors != 1) || pw <= 0 || ph <= 0 ||
        std::uint64_t(pw) * std::uint64_t(ph) > kMaxSourcePixels)
      return core::fail_other(kRawDims);
    const std::size_t stride = std::size_t(pw) * std::size_t(colors);
    BlockBytes rows(stride * std::size_t(ph));
    if (int rc = api.copy_mem_image(self, rows.data(), int(stride), 0); rc != LIBRAW_SUCCESS)
      return core::fail_other(raw.decoder->text(rc));
    // The decoder's own buffers go before the picture is made.
    raw.decoder.reset();
    return reduce(rows.data(), std::uint32_t(pw), std::uint32_t(ph), unsigned(colors));
  }
  int rc = 0;
  libraw_processed_image_t* out = api.libraw_dcraw_make_mem_image(lr, &rc);
  if (!out) return core::fail_other(raw.decoder->text(rc));
  std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> guard(out, api.libraw_dcraw_clear_mem);
  if (out->type != LIBRAW_IMAGE_BITMAP || out->bits != 8 || (out->colors != 3 && out->colors != 1) || out->width == 0 ||
      out->height == 0 || std::uint64_t(out->data_size) < std::uint64_t(out->width) * out->height * out->colors)
    return core::fail_other(kRawDims);
  // The decoder's own buffers go before the picture is made: the 8-bit image is a block of its own.
  raw.decoder.reset();
  // Straight from the decoder's rows (RGB or grey) to the RGBA preview, resampled on the way.
  image::RgbaImage img = reduce(out->data, out->width, out->height, out->colors);
  guard.reset();
  return img;
}

std::vector<EmbeddedPreviewCandidate> largest_first(std::span<const std::uint8_t> head) {
  auto candidates = find_embedded_jpegs(head);
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const EmbeddedPreviewCandidate& a, const EmbeddedPreviewCandidate& b) { return a.pixels > b.pixels; });
  return candidates;
}

}  // namespace

core::Result<image::RgbaImage> decode_raw(const fs::path& path, bool preview) try {
  auto raw = open_raw(path);
  if (!raw) return core::fail(raw.error());
  return decode_opened(std::move(*raw), preview);
} catch (const std::bad_alloc&) {
  return core::fail_other("Out of memory");
}

core::Result<PreviewImage> load_preview_image(const fs::path& path) {
  if (is_jpeg_path(path)) {
    auto bytes = read_source(path);
    if (!bytes) return core::fail(bytes.error());
    const auto span = bytes_of(*bytes);
    auto info = image::probe(span);
    if (!info) return core::fail_other(info.error());
    if (info->format != image::Format::Jpeg) return core::fail_other("Not a JPEG file");
    if (info->width > kJpegPreviewSide || info->height > kJpegPreviewSide ||
        std::uint64_t(info->width) * info->height * jpeg_components(span) > kJpegPreviewMemory)
      return core::fail_other("Image dimensions exceed the decoding limit");
    auto img = image::decode(span);
    if (!img) return core::fail_other(img.error());
    return PreviewImage{std::move(*img), false};
  }
  // A file the RAW decoder reads: the camera's own preview when it is large enough, else the sensor
  // data at the preview's size. Either way the RAW decoder can export it, so it is not "embedded".
  try {
    if (auto raw = open_raw(path)) {
      if (auto quick = camera_preview(*raw)) return PreviewImage{std::move(*quick), false};
      if (!raw->decoder) raw = open_raw(path);  // a damaged thumbnail says nothing of the sensor data
      if (raw)
        if (auto decoded = decode_opened(std::move(*raw), true)) return PreviewImage{std::move(*decoded), false};
    }
  } catch (const std::bad_alloc&) {  // NOLINT(bugprone-empty-catch)
    // No memory for the sensor data: the camera's smaller JPEGs below may still fit, so the search goes on.
  }

  // The RAW decoder could not read it: the camera's own embedded JPEGs in the first 16 MiB, where
  // cameras put their previews.
  auto head = read_head(path, kScanBytes);
  if (!head) return core::fail(head.error());
  const auto span = head->bytes();
  auto candidates = largest_first(span);
  if (candidates.size() > kDecodedCandidates) candidates.resize(kDecodedCandidates);
  image::DecodeOptions opts;
  opts.max_bytes = kCandidateDecodeMemory;
  for (const auto& c : candidates) {
    auto img = image::decode(span.subspan(c.offset), opts);
    if (img) return PreviewImage{std::move(*img), true};
  }
  return core::fail_other("No supported embedded JPEG preview found. Import a JPEG companion.");
}

core::Result<ExportImage> render_export_jpeg(image::RgbaImage decoded, const ToneRecipe& recipe,
                                             const ExportOptions& options) {
  const std::uint32_t w = decoded.width, h = decoded.height;
  RenderOptions ro;
  ro.threads = options.threads;
  image::RgbaImage done = render_tone_recipe(recipe, std::move(decoded), ro);
  auto jpeg = image::encode_jpeg(done, 88);
  if (!jpeg) return core::fail_other(jpeg.error());
  return ExportImage{w, h, std::move(*jpeg)};
}

core::Result<ExportImage> export_original(const fs::path& root, const std::string& account_id,
                                          const std::string& event_id, const std::string& image_id,
                                          const ToneRecipe& recipe, const ExportOptions& options) {
  if (auto v = validate_recipe(recipe); !v) return core::fail(v.error());
  auto source = load_original(root, account_id, event_id, image_id);
  if (!source) return core::fail(source.error());
  image::RgbaImage decoded;
  if (is_jpeg_path(*source)) {
    auto bytes = read_source(*source);
    if (!bytes) return core::fail(bytes.error());
    const auto span = bytes_of(*bytes);
    auto info = image::probe(span);
    if (!info) return core::fail_other(info.error());
    if (std::uint64_t(info->width) * info->height > kMaxSourcePixels)
      return core::fail_other("Studio export supports images up to 64 megapixels");
    image::DecodeOptions opts;
    opts.max_bytes = kExportDecodeMemory;
    auto img = image::decode(span, opts);
    if (!img) return core::fail_other(img.error());
    decoded = std::move(*img);
  } else {
    auto img = decode_raw(*source, false);
    if (!img) return core::fail_other("Could not decode this RAW file: " + img.error().text);
    decoded = std::move(*img);
  }
  return render_export_jpeg(std::move(decoded), recipe, options);
}

}  // namespace studio_store
