/*
 * Stands in for a camera without hardware: it draws numbered frames against a clock and can read
 * the number back from the pixels. parse_synthetic_config turns text into a SyntheticConfig,
 * make_synthetic_camera wraps that in a CaptureDevice, and newest_frame maps elapsed time to an
 * index that synthetic_frame renders in the configured format. A still picture, if set, is scaled
 * once in start and replaces the pattern below the counter band. start must succeed before
 * newest_frame delivers anything, and synthetic_frame and synthetic_frame_counter must keep to the
 * same block layout.
 */
#include "platform/synthetic_camera.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

#include "base/fsutil.h"
#include "image/codec.h"
#include "image/resample.h"
#include "platform/env.h"
#include "usb_device_id.h"

namespace platform {
namespace {

// Shared by the writer and the reader of the counter. The blocks wrap after 2^20 = 1,048,576
// frames, about 9.7 hours at 30 fps, while CaptureFrame::sequence carries the full index.
constexpr int kCounterBits = 20;

// Empty pieces are kept, so "a,,b" gives three and an empty string gives one. The pieces are views
// into `s` and must not outlive its characters.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + 1);
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The whole string must be a number: "30x" fails because parsing stops at the x, and empty or
// overflowing input fails through the error code.
template <class T>
bool parse_num(std::string_view s, T& out, int base = 10) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A 3 × 5 digit font, one row of three bits per entry.
constexpr std::uint8_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                         {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                         {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

struct Canvas {
  FrameSize size;
  std::vector<std::uint8_t> luma;  // one byte a pixel; colour comes from the position
};

// The scene in front of every synthetic camera of this process: frame n of the pattern is shown n
// periods after the first start, whenever a camera is started or opened again, as a real camera
// opened for each photo shows the scene as it is then (not its first frame again).
std::chrono::steady_clock::time_point scene_epoch() {
  // Set by the first call and shared from then on; initialisation of a local static is
  // thread-safe, so concurrent first calls get the same value.
  static const auto epoch = std::chrono::steady_clock::now();
  return epoch;
}

class SyntheticCamera final : public CaptureDevice {
 public:
  explicit SyntheticCamera(SyntheticConfig c) : config_(std::move(c)) {
    // The first listed size is the default. With an empty list the initial 1280 × 720 stays.
    if (!config_.sizes.empty()) size_ = config_.sizes.front();
  }
  std::vector<FrameSize> sizes() override { return config_.sizes; }
  core::Status start(std::optional<FrameSize> size) override {
    if (config_.fail_start) return core::fail_other("Synthetic camera failed to start");
    if (size) {
      if (std::find(config_.sizes.begin(), config_.sizes.end(), *size) == config_.sizes.end()) {
        return core::fail_other("Synthetic camera does not offer that size");
      }
      // Settled before the picture is loaded, because the still is scaled to size_. Without a
      // requested size the current one is kept.
      size_ = *size;
    }
    still_.reset();
    if (config_.picture) {
      auto still = synthetic_still(*config_.picture, size_);
      if (!still) return core::fail_other("Synthetic camera picture: " + still.error().text);
      still_ = std::move(*still);
    }
    started_ = scene_epoch();
    running_ = true;
    delivered_ = 0;
    // The index continues from the shared epoch, so it may equal one delivered before a restart.
    // Clearing this lets the first newest_frame return a frame without waiting for the next
    // period.
    last_index_.reset();
    return {};
  }
  core::Result<std::optional<CaptureFrame>> newest_frame(std::chrono::milliseconds wait) override {
    if (!running_) return core::fail_other("Synthetic camera is not started");
    auto deadline = std::chrono::steady_clock::now() + wait;
    auto period = std::chrono::nanoseconds(1'000'000'000LL / std::max<std::uint32_t>(1, config_.fps));
    for (;;) {
      bool stalled = config_.stall_after && delivered_ >= *config_.stall_after;
      auto now = std::chrono::steady_clock::now();
      // Dividing by the period skips frames a slow caller missed instead of queueing them. At 30
      // fps the period is 33,333,333 ns, so 100 ms after the epoch the index is 3; if 3 was
      // already delivered, the loop sleeps until 4 periods have passed or the deadline comes.
      auto index = static_cast<std::uint64_t>((now - started_) / period);
      if (!stalled && (!last_index_ || index > *last_index_)) {
        last_index_ = index;
        ++delivered_;
        return std::optional<CaptureFrame>(synthetic_frame(size_, config_.format, index, still_ ? &*still_ : nullptr));
      }
      // Tested after the delivery, so a zero wait still returns a frame that is due. A stalled
      // camera ends here too, with an empty result and not an error.
      if (now >= deadline) return std::optional<CaptureFrame>{};
      auto next = started_ + period * static_cast<std::int64_t>(index + 1);
      std::this_thread::sleep_until(std::min(next, deadline));
    }
  }
  void stop() override { running_ = false; }

 private:
  SyntheticConfig config_;
  FrameSize size_{1280, 720};
  bool running_ = false;
  std::chrono::steady_clock::time_point started_{};
  std::optional<std::uint64_t> last_index_;
  std::uint64_t delivered_ = 0;
  std::optional<image::RgbaImage> still_;
};

}  // namespace

// Reads "key=value" settings separated by semicolons, such as
// "sizes=640x480,1280x720;fps=15;format=mjpeg". Empty text or "1" gives the defaults, empty items
// are skipped, and an unknown key is an error so that a typing mistake doesn't go unnoticed.
core::Result<SyntheticConfig> parse_synthetic_config(std::string_view text) {
  SyntheticConfig c;
  text = trim(text);
  if (text.empty() || text == "1") return c;
  for (auto token : split(text, ';')) {
    token = trim(token);
    if (token.empty()) continue;
    auto eq = token.find('=');
    if (eq == std::string_view::npos)
      return core::fail_other("Synthetic camera setting without a value: " + std::string(token));
    auto key = trim(token.substr(0, eq));
    auto value = trim(token.substr(eq + 1));
    auto bad = [&] { return core::fail_other("Invalid synthetic camera setting: " + std::string(token)); };
    if (key == "name") {
      c.name = std::string(value);
    } else if (key == "sizes") {
      c.sizes.clear();
      for (auto item : split(value, ',')) {
        item = trim(item);
        auto x = item.find('x');
        // The width must be even because YUYV stores pixels in pairs that share one U and one V.
        FrameSize s;
        if (x == std::string_view::npos || !parse_num(item.substr(0, x), s.width) ||
            !parse_num(item.substr(x + 1), s.height) || s.width < 2 || s.height < 1 || s.width > 8192 ||
            s.height > 8192 || s.width % 2 != 0) {
          return bad();
        }
        c.sizes.push_back(s);
      }
      if (c.sizes.empty()) return bad();
    } else if (key == "fps") {
      if (!parse_num(value, c.fps) || c.fps == 0 || c.fps > 240) return bad();
    } else if (key == "format") {
      if (value == "yuyv")
        c.format = PixelFormat::Yuyv;
      else if (value == "rgba")
        c.format = PixelFormat::Rgba;
      else if (value == "mjpeg")
        c.format = PixelFormat::Mjpeg;
      else
        return bad();
    } else if (key == "fail") {
      if (value != "start") return bad();
      c.fail_start = true;
    } else if (key == "stall_after") {
      std::uint64_t n = 0;
      if (!parse_num(value, n)) return bad();
      c.stall_after = n;
    } else if (key == "usb") {
      // Vendor, product and an optional interface, all hexadecimal: "1a:2b:3" gives 26, 43 and 3.
      // Without a third part the interface is 0.
      auto parts = split(value, ':');
      unsigned v = 0, p = 0, i = 0;
      if (parts.size() < 2 || parts.size() > 3 || !parse_num(parts[0], v, 16) || !parse_num(parts[1], p, 16) ||
          (parts.size() == 3 && !parse_num(parts[2], i, 16))) {
        return bad();
      }
      c.usb_vendor = v;
      c.usb_product = p;
      c.usb_interface = i;
    } else if (key == "picture") {
      if (value.empty()) return bad();
      c.picture = std::filesystem::path(std::string(value));
    } else {
      return bad();
    }
  }
  return c;
}

// Nothing means that the variable gave no value; a value that doesn't parse comes back as an error
// inside the optional, so the caller can tell the two apart.
std::optional<core::Result<SyntheticConfig>> synthetic_config_from_env() {
  auto v = env(kSyntheticCameraVar);
  if (!v) return std::nullopt;
  return parse_synthetic_config(*v);
}

std::string synthetic_device_id(const SyntheticConfig& config) {
  if (config.usb_vendor) {
    usb_device_id::UsbIdentity id;
    id.vendor = *config.usb_vendor;
    id.product = config.usb_product.value_or(0);
    id.interface = config.usb_interface.value_or(0);
    id.instance = "synthetic";
    return usb_device_id::format(id);
  }
  return "synthetic:0";
}

std::unique_ptr<CaptureDevice> make_synthetic_camera(SyntheticConfig config) {
  return std::make_unique<SyntheticCamera>(std::move(config));
}

core::Result<image::RgbaImage> synthetic_still(const std::filesystem::path& picture, FrameSize size) {
  auto bytes = fsutil::read_file(picture, 64u << 20);
  if (!bytes) return std::unexpected(bytes.error());
  auto decoded =
      image::decode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!decoded) return core::fail_other(decoded.error());
  // The smaller ratio fits the whole picture inside the frame and the rest stays grey. A 4000 ×
  // 3000 picture in 1280 × 720 has ratios 0.32 and 0.24, so it becomes 960 × 720 with 160 columns
  // of grey on each side.
  const double fit = std::min(double(size.width) / decoded->width, double(size.height) / decoded->height);
  // A very narrow picture could round to 0, hence the lower bound of 1. The upper bound keeps the
  // copy below inside `out`.
  const auto w =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(decoded->width * fit)), 1, size.width);
  const auto h =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(decoded->height * fit)), 1, size.height);
  image::RgbaImage scaled = image::resize_lanczos3(*decoded, w, h);
  image::RgbaImage out(size.width, size.height, 128, 128, 128, 255);
  const std::uint32_t left = (size.width - w) / 2, top = (size.height - h) / 2;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* s = scaled.at(x, y);
      std::uint8_t* d = out.at(left + x, top + y);
      d[0] = s[0], d[1] = s[1], d[2] = s[2];  // opaque
    }
  return out;
}

CaptureFrame synthetic_frame(FrameSize size, PixelFormat format, std::uint64_t index, const image::RgbaImage* still) {
  // Later code reads the still at frame coordinates, so one of another size is ignored and the
  // pattern drawn instead.
  if (still && (still->width != size.width || still->height != size.height)) still = nullptr;
  const std::uint32_t w = size.width, h = size.height;
  // Luma: a diagonal ramp moving with the frame index and a bright bar sweeping across.
  std::vector<std::uint8_t> y(static_cast<std::size_t>(w) * h);
  // At width 1280 the bar is 40 pixels wide and moves 21 per frame. It is cut off at the right
  // edge, not wrapped.
  const std::uint32_t bar_x = static_cast<std::uint32_t>((index * (w / 64 + 1)) % w);
  const std::uint32_t bar_w = std::max<std::uint32_t>(2, w / 32);
  for (std::uint32_t row = 0; row < h; ++row) {
    std::uint8_t* line = y.data() + static_cast<std::size_t>(row) * w;
    // The ramp advances 4 steps per frame modulo 256, so it repeats every 64 frames; the counter
    // is what tells frames apart beyond that.
    std::uint32_t base = (row * 256 / std::max<std::uint32_t>(1, h) + static_cast<std::uint32_t>(index * 4)) & 255;
    for (std::uint32_t col = 0; col < w; ++col) {
      std::uint32_t v = (base + col * 128 / w) & 255;
      // Maps 0..255 to 48..208, which keeps the ramp darker than the bar at 235 and within the
      // 16..235 video range.
      line[col] = static_cast<std::uint8_t>(48 + v * 160 / 255);
    }
    for (std::uint32_t col = bar_x; col < std::min(w, bar_x + bar_w); ++col) line[col] = 235;
  }
  // The counter: kCounterBits square blocks along the top edge, most significant first,
  // then the decimal digits below them.
  const std::uint32_t block = std::max<std::uint32_t>(1, w / 40);
  // At width 1280 a block is 32 pixels and the counter fills the left 640. Index 5 (binary 101)
  // lights bits 17 and 19, columns 544 to 575 and 608 to 639.
  for (int bit = 0; bit < kCounterBits; ++bit) {
    bool on = (index >> (kCounterBits - 1 - bit)) & 1;
    for (std::uint32_t row = 0; row < std::min(h, block); ++row) {
      for (std::uint32_t col = bit * block; col < std::min(w, (bit + 1) * block); ++col) {
        y[static_cast<std::size_t>(row) * w + col] = on ? 235 : 16;
      }
    }
  }
  std::string digits = std::to_string(index);
  const std::uint32_t cell = std::max<std::uint32_t>(1, block / 3);
  // Digits sit 4 cells apart: 3 for the glyph and 1 as a gap. At width 1280 a cell is 10 pixels,
  // so they start at x = 10, 50, 90 and cover rows 42 to 91. Anything beyond the frame is clipped.
  for (std::size_t d = 0; d < digits.size(); ++d) {
    const auto& glyph = kDigits[digits[d] - '0'];
    for (std::uint32_t gy = 0; gy < 5; ++gy) {
      for (std::uint32_t gx = 0; gx < 3; ++gx) {
        bool on = (glyph[gy] >> (2 - gx)) & 1;
        std::uint32_t x0 = static_cast<std::uint32_t>(d) * 4 * cell + gx * cell + cell;
        std::uint32_t y0 = block + cell + gy * cell;
        for (std::uint32_t yy = y0; yy < std::min(h, y0 + cell); ++yy) {
          for (std::uint32_t xx = x0; xx < std::min(w, x0 + cell); ++xx) {
            y[static_cast<std::size_t>(yy) * w + xx] = on ? 235 : 16;
          }
        }
      }
    }
  }

  CaptureFrame f;
  f.width = w;
  f.height = h;
  f.format = format;
  f.sequence = index;
  if (format == PixelFormat::Yuyv) {
    f.data.resize(static_cast<std::size_t>(w) * h * 2);
    for (std::uint32_t row = 0; row < h; ++row) {
      const std::uint8_t* src = y.data() + static_cast<std::size_t>(row) * w;
      std::uint8_t* dst = f.data.data() + static_cast<std::size_t>(row) * w * 2;
      // The band reaches past the digits (124 rows at width 1280) and stays free of picture and
      // colour, so the counter remains readable in every format.
      bool counter_row = row < block * 2 + 6 * cell;
      if (still && !counter_row) {
        for (std::uint32_t col = 0; col + 1 < w; col += 2) {
          const std::uint8_t* a = still->at(col, row);
          const std::uint8_t* b = still->at(col + 1, row);
          // Integer RGB to limited-range luma: black gives 16 and white 16 + 56228 / 256 = 235,
          // the same levels the counter blocks use.
          auto luma = [](const std::uint8_t* p) {
            return static_cast<std::uint8_t>(16 + (66 * p[0] + 129 * p[1] + 25 * p[2] + 128) / 256);
          };
          // One U and one V serve both pixels, so they come from the pair's average colour, while
          // each pixel keeps its own luma.
          const int r = (a[0] + b[0]) / 2, g = (a[1] + b[1]) / 2, bl = (a[2] + b[2]) / 2;
          dst[col * 2 + 0] = luma(a);
          dst[col * 2 + 1] = static_cast<std::uint8_t>(128 + (-38 * r - 74 * g + 112 * bl + 128) / 256);
          dst[col * 2 + 2] = luma(b);
          dst[col * 2 + 3] = static_cast<std::uint8_t>(128 + (112 * r - 94 * g - 18 * bl + 128) / 256);
        }
        continue;
      }
      for (std::uint32_t col = 0; col + 1 < w; col += 2) {
        std::uint8_t u = counter_row ? 128 : static_cast<std::uint8_t>(64 + col * 128 / w);
        std::uint8_t v = counter_row ? 128 : static_cast<std::uint8_t>(192 - row * 128 / std::max<std::uint32_t>(1, h));
        dst[col * 2 + 0] = src[col];
        dst[col * 2 + 1] = u;
        dst[col * 2 + 2] = src[col + 1];
        dst[col * 2 + 3] = v;
      }
    }
  } else {
    // Rgba and Mjpeg share this path; for Mjpeg the finished pixels are compressed at the end.
    f.data.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t row = 0; row < h; ++row) {
      bool counter_row = row < block * 2 + 6 * cell;
      for (std::uint32_t col = 0; col < w; ++col) {
        std::size_t i = static_cast<std::size_t>(row) * w + col;
        // Stretches video-range luma to full range, 16 to 0 and 235 to 255, so the counter blocks
        // come out pure black and white.
        int l = (y[i] - 16) * 255 / 219;
        l = std::clamp(l, 0, 255);
        std::uint8_t* px = f.data.data() + i * 4;
        if (counter_row) {
          px[0] = px[1] = px[2] = static_cast<std::uint8_t>(l);
        } else if (still) {
          std::copy_n(still->at(col, row), 3, px);
        } else {
          px[0] = static_cast<std::uint8_t>(l);
          px[1] = static_cast<std::uint8_t>(l * 3 / 4 + static_cast<int>(col * 64 / w));
          px[2] = static_cast<std::uint8_t>(255 - l / 2);
        }
        px[3] = 255;
      }
    }
    if (format == PixelFormat::Mjpeg) {
      image::RgbaImage img;
      img.width = w;
      img.height = h;
      // The raw pixels are moved out and f.data is then replaced by the JPEG bytes. If encoding
      // fails, the frame has empty data.
      img.pixels = std::move(f.data);
      f.data = image::encode_jpeg(img, 80, image::Chroma::Half422).value_or(std::vector<std::uint8_t>{});
    }
  }
  return f;
}

// Recovers the low kCounterBits bits of the index by sampling the middle of each block. A
// 1280-wide frame reduced to 320 has blocks of 8 pixels, read in row 4 at columns 4, 12 and so on
// up to 156. Below width 40 a block would be narrower than a pixel, so there is no result.
std::optional<std::uint64_t> synthetic_frame_counter(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                                     std::uint32_t height) {
  if (width < 40 || height < 1 || rgba.size() < static_cast<std::size_t>(width) * height * 4) return std::nullopt;
  // The blocks scale with the frame, so a reduced frame still carries them.
  double block = static_cast<double>(width) / 40.0;
  std::uint32_t row = std::min<std::uint32_t>(height - 1, static_cast<std::uint32_t>(block / 2));
  std::uint64_t value = 0;
  for (int bit = 0; bit < kCounterBits; ++bit) {
    auto col = static_cast<std::uint32_t>(block * bit + block / 2);
    const std::uint8_t* px = rgba.data() + (static_cast<std::size_t>(row) * width + col) * 4;
    // The blocks are grey, so red alone is enough, and the threshold halfway between black and
    // white tolerates blur from scaling or JPEG. The first block ends up as the highest bit.
    value = (value << 1) | (px[0] > 127 ? 1u : 0u);
  }
  return value;
}

}  // namespace platform
