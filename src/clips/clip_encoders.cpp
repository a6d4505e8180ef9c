/*
 * Encodes composed frames as MP4 through FFmpeg or as GIF by writing the format's bytes directly.
 * Mp4Writer turns frames that arrive at uneven times into a constant rate: each add_frame first
 * repeats the previous picture up to the new frame's time, and finish repeats the last one to the
 * clip's end. Its calls must run create, add_frame with rising times, then finish. A GIF goes
 * through BufferedWriter: write_gif_header once, write_gif_frame for each frame, then the caller
 * adds the trailer byte and flushes. One fixed palette serves the whole GIF, so a frame can be
 * written without knowing later ones.
 */
#include "clips/clip_encoders.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/fsutil.h"

#include "platform/ffmpeg.h"

namespace animated {

namespace {

// FFmpeg's entry points: every path here starts in Mp4Writer::create, which has loaded them.
const platform::Ffmpeg& ff() { return **platform::ffmpeg(); }

constexpr std::uint64_t kTicksPerSecond = 10'000'000;  // 100-nanosecond units
constexpr std::size_t kWriteBuffer = 8192;

// Whole ticks, the rest dropped: 1 s and 33,333,333 ns gives 10,333,333.
std::uint64_t ticks_of(const Mp4Frame& f) { return f.seconds * kTicksPerSecond + f.nanos / 100; }

std::string av_text(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> buf{};
  ff().av_strerror(code, buf.data(), buf.size());
  return buf.data();
}

}  // namespace

Mp4Frame frame_at(std::uint64_t index, std::uint32_t fps, std::vector<std::uint8_t> nv12) {
  // A rate of 0 counts as 1, which keeps the divisions below defined.
  const std::uint32_t rate = std::max<std::uint32_t>(fps, 1);
  Mp4Frame f;
  f.seconds = index / rate;
  // Worked out from the index instead of adding up frame lengths, so rounding does not build up:
  // index 31 at 30 fps is 1 s and 33,333,333 ns.
  f.nanos = static_cast<std::uint32_t>((index % rate) * 1'000'000'000ull / rate);
  f.nv12 = std::move(nv12);
  return f;
}

// ---- RGBA to NV12 ----

std::vector<std::uint8_t> rgba_to_yuv420(const image::RgbaImage& source, std::uint32_t width, std::uint32_t height) {
  const std::size_t luma = std::size_t(width) * height;
  // NV12 is a full-size brightness plane followed by U and V pairs, one pair for each 2 × 2 block:
  // a 4 × 2 picture takes 8 + 4 = 12 bytes.
  std::vector<std::uint8_t> out(luma + luma / 2);
  if (width == 0 || height == 0) return out;
  if (source.empty()) {  // nothing to show: black
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(luma), 16);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(luma), out.end(), 128);
    return out;
  }
  const std::uint32_t sw = source.width, sh = source.height;
  // The premultiplied colour of the clamped source pixel for target (x, y).
  auto pixel = [&](std::uint32_t x, std::uint32_t y, int& r, int& g, int& b) {
    // Coordinates past the source repeat its last column or row, which fills the pixel added by
    // even_up. A larger source is cut at the right and bottom, not scaled.
    const std::uint8_t* p = source.at(std::min(x, sw - 1), std::min(y, sh - 1));
    const int a = p[3];
    // Video has no alpha, so the colour is laid over black: 200 at alpha 128 becomes 200 × 128 /
    // 255 = 100.
    r = p[0] * a / 255;
    g = p[1] * a / 255;
    b = p[2] * a / 255;
  };
  std::uint8_t* yp = out.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      int r, g, b;
      // Brightness uses the limited video range: white gives (220 × 255 + 128) >> 8 = 219, plus 16
      // = 235, and black gives 16.
      pixel(x, y, r, g, b);
      *yp++ = static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    }
  }
  std::uint8_t* uv = out.data() + luma;
  for (std::uint32_t j = 0; j < height / 2; ++j) {
    for (std::uint32_t i = 0; i < width / 2; ++i) {
      int rs = 0, gs = 0, bs = 0;
      for (std::uint32_t dy = 0; dy < 2; ++dy)
        for (std::uint32_t dx = 0; dx < 2; ++dx) {
          int r, g, b;
          pixel(2 * i + dx, 2 * j + dy, r, g, b);
          rs += r;
          gs += g;
          bs += b;
        }
      // The sums of four pixels become averages before conversion. For a pure red block (255, 0,
      // 0) U is -38 + 128 = 90 and V is 112 + 128 = 240; the right shift rounds negative values
      // down.
      rs >>= 2;
      gs >>= 2;
      bs >>= 2;
      *uv++ = static_cast<std::uint8_t>(((-38 * rs - 74 * gs + 112 * bs + 128) >> 8) + 128);
      *uv++ = static_cast<std::uint8_t>(((112 * rs - 94 * gs - 18 * bs + 128) >> 8) + 128);
    }
  }
  return out;
}

// ---- MP4 ----

std::uint32_t mp4_bitrate(std::uint32_t width, std::uint32_t height, std::uint32_t fps) {
  const std::uint32_t product = width * height * fps;  // unsigned 32-bit, as the rule says
  // A quarter bit per pixel within fixed bounds: 640 × 480 at 30 fps gives 2,304,000, while 640 ×
  // 640 at 60 fps would give 6,144,000 and is held at 4,000,000.
  return std::clamp<std::uint32_t>(product / 4, 250'000, 4'000'000);
}

std::uint64_t mp4_duration_100ns(std::uint64_t samples, std::uint32_t fps) {
  // 45 samples at 30 fps last 15,000,000 units, or 1.5 s.
  return fps == 0 ? 0 : samples * kTicksPerSecond / fps;
}

std::vector<Mp4Sample> mp4_samples(std::span<const std::uint64_t> frame_times, std::uint64_t samples,
                                   std::uint32_t fps) {
  std::vector<Mp4Sample> out;
  if (fps == 0 || frame_times.empty()) return out;
  // The reservation is capped, so a huge sample count does not claim all its memory at once; the
  // vector still grows if needed.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(samples, 1u << 20)));
  // Moves forward only, so the frame times must be in rising order.
  std::size_t current = 0;
  for (std::uint64_t i = 0; i < samples; ++i) {
    // A sample shows the latest frame not later than itself. With frames at 0 and 500,000 and 30
    // fps, samples at 0 and 333,333 show the first and the one at 666,666 shows the second.
    const std::uint64_t t = i * kTicksPerSecond / fps;
    while (current + 1 < frame_times.size() && frame_times[current + 1] <= t) ++current;
    // The length is the gap to the next sample's time, so no tick is lost: at 30 fps the lengths
    // run 333,333, 333,333, 333,334 and three samples fill exactly 1,000,000.
    const std::uint64_t next = (i + 1) * kTicksPerSecond / fps;
    out.push_back({t, next - t, current});
  }
  return out;
}

// The libav objects of one encoding, released together, and where the clip has got to.
struct Mp4Writer::Session {
  std::filesystem::path output;
  AVFormatContext* format = nullptr;
  AVCodecContext* encoder = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  AVStream* stream = nullptr;
  // Tells the destructor whether format->pb is still open and has to be closed.
  bool file_open = false;
  std::uint32_t width = 0, height = 0, fps = 1;
  bool have_frame = false;  // the AVFrame holds the frame on show
  // Also serves as the picture's timestamp and as the count given by samples_written.
  std::uint64_t next = 0;   // the next sample to encode

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Works on a half-built session too, since these FFmpeg calls accept null pointers; create
  // relies on this for its early returns. The file is closed while `format` still exists, and the
  // stream belongs to `format`, so it is not freed separately.
  ~Session() {
    ff().av_packet_free(&packet);
    ff().av_frame_free(&frame);
    ff().avcodec_free_context(&encoder);
    if (format != nullptr && file_open) ff().avio_closep(&format->pb);
    ff().avformat_free_context(format);
  }

  std::uint64_t sample_time(std::uint64_t i) const { return i * kTicksPerSecond / fps; }

  // Hands every packet the encoder has ready to the muxer.
  core::Status drain() {
    for (;;) {
      int r = ff().avcodec_receive_packet(encoder, packet);
      // Both codes are normal ends: the encoder wants more input, or it has handed out everything
      // after the final flush.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
      if (r < 0) return core::fail_other(av_text(r));
      // The encoder counts in samples, but writing the header may have changed the stream's time
      // base, so the packet's times are converted.
      ff().av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The muxer takes over the packet's data and leaves the packet blank, ready for the next
      // round.
      r = ff().av_interleaved_write_frame(format, packet);
      if (r < 0) return core::fail_other(av_text(r));
    }
  }

  // Samples from `next` while their time is before `until` and their index below `limit`.
  core::Status encode_until(std::uint64_t until, std::uint64_t limit) {
    // The comparison is strict, so a sample exactly at a new frame's time shows the new frame. At
    // 30 fps with `until` at 1,000,000, samples 0, 1 and 2 are encoded and sample 3 waits.
    while (next < limit && sample_time(next) < until) {
      // The time base is 1/fps, so the sample index is the timestamp. Repeating a picture means
      // sending the same frame with the next index.
      frame->pts = static_cast<std::int64_t>(next);
      int r = ff().avcodec_send_frame(encoder, frame);
      if (r < 0) return core::fail_other(av_text(r));
      if (auto drained = drain(); !drained) return drained;
      ++next;
    }
    return {};
  }

  core::Status show(std::span<const std::uint8_t> nv12) {
    // The encoder may still hold a reference to the last picture: a fresh buffer then.
    int r = ff().av_frame_make_writable(frame);
    if (r < 0) return core::fail_other(av_text(r));
    const std::uint8_t* src = nv12.data();
    // Rows are copied one by one because FFmpeg may pad each row, making linesize larger than the
    // width.
    for (std::uint32_t y = 0; y < height; ++y)
      std::copy_n(src + std::size_t(y) * width, width, frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0]);
    const std::uint8_t* chroma = src + std::size_t(width) * height;
    // Half as many rows as the brightness plane but equally wide, since each of the width / 2
    // pairs takes two bytes.
    for (std::uint32_t y = 0; y < height / 2; ++y)
      std::copy_n(chroma + std::size_t(y) * width, width, frame->data[1] + std::ptrdiff_t(y) * frame->linesize[1]);
    have_frame = true;
    return {};
  }
};

Mp4Writer::Mp4Writer(std::unique_ptr<Session> s) : s_(std::move(s)) {}
// The moves and the destructor are defaulted here because they need the complete Session type,
// which is defined in this source file.
Mp4Writer::Mp4Writer(Mp4Writer&&) noexcept = default;
Mp4Writer& Mp4Writer::operator=(Mp4Writer&&) noexcept = default;
Mp4Writer::~Mp4Writer() = default;

// A moved-from writer has no session and reports 0.
std::uint64_t Mp4Writer::samples_written() const { return s_ ? s_->next : 0; }

core::Result<Mp4Writer> Mp4Writer::create(const std::filesystem::path& output, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t fps) {
  // The output is created new first: an existing file fails before any encoder work.
  auto fd = fsutil::create_new_file(output);
  if (!fd) return std::unexpected(fd.error());
  ::close(*fd);

  // Even sizes are required because the colour plane halves both sides. A failure from here on
  // leaves the newly created file behind for the caller to remove.
  if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0 || width > 8192 || height > 8192 || fps == 0 ||
      fps > 1000)
    return core::fail_other("FFmpeg cannot encode this MP4 canvas");
  // Must succeed before a Session exists, because even its destructor calls into the library.
  if (auto loaded = platform::ffmpeg(); !loaded) return std::unexpected(loaded.error());

  // The encoder library's progress notes stay out of the program's standard error.
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    // Only lowers the level: a quieter setting made elsewhere is kept.
    if (ff().av_log_get_level() > AV_LOG_ERROR) ff().av_log_set_level(AV_LOG_ERROR);
  });
  auto session = std::make_unique<Session>();
  Session& s = *session;
  s.output = output;
  s.width = width;
  s.height = height;
  s.fps = fps;
  const std::string name = output.string();
  // The container is given by name, so it does not depend on the output's extension.
  int r = ff().avformat_alloc_output_context2(&s.format, nullptr, "mp4", name.c_str());
  if (r < 0 || s.format == nullptr) return core::fail_other(av_text(r));
  const AVCodec* codec = ff().avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) return core::fail_other("The H.264 encoder libx264 is not available");
  s.stream = ff().avformat_new_stream(s.format, nullptr);
  s.encoder = ff().avcodec_alloc_context3(codec);
  s.frame = ff().av_frame_alloc();
  s.packet = ff().av_packet_alloc();
  if (s.stream == nullptr || s.encoder == nullptr || s.frame == nullptr || s.packet == nullptr)
    return core::fail_other(av_text(AVERROR(ENOMEM)));

  AVCodecContext* enc = s.encoder;
  enc->width = static_cast<int>(width);
  enc->height = static_cast<int>(height);
  enc->time_base = AVRational{1, static_cast<int>(fps)};
  enc->framerate = AVRational{static_cast<int>(fps), 1};
  enc->pix_fmt = AV_PIX_FMT_NV12;
  enc->bit_rate = mp4_bitrate(width, height, fps);
  // This container stores the codec's headers once in the file header. The encoder has to know
  // that before it is opened, as it does the preset below.
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ff().av_opt_set(enc->priv_data, "preset", kX264Preset, 0);
  if (ff().avcodec_open2(enc, codec, nullptr) < 0) return core::fail_other("FFmpeg cannot encode this MP4 canvas");
  // Copied after opening, since the codec headers exist only then.
  r = ff().avcodec_parameters_from_context(s.stream->codecpar, enc);
  if (r < 0) return core::fail_other(av_text(r));
  s.stream->time_base = enc->time_base;
  s.stream->avg_frame_rate = enc->framerate;

  // Reopens by name the empty file created above.
  r = ff().avio_open(&s.format->pb, name.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return core::fail_other(av_text(r));
  s.file_open = true;
  AVDictionary* options = nullptr;
  ff().av_dict_set(&options, "movflags", "+faststart", 0);  // the index first: a web page can play it at once
  r = ff().avformat_write_header(s.format, &options);
  // Frees whatever entries the muxer did not take, on success and failure alike.
  ff().av_dict_free(&options);
  if (r < 0) return core::fail_other(av_text(r));

  s.frame->format = AV_PIX_FMT_NV12;
  s.frame->width = enc->width;
  s.frame->height = enc->height;
  // The format and size set above tell FFmpeg how large a picture buffer to allocate; show refills
  // that buffer for each frame.
  r = ff().av_frame_get_buffer(s.frame, 0);
  if (r < 0) return core::fail_other(av_text(r));
  return Mp4Writer(std::move(session));
}

core::Status Mp4Writer::add_frame(std::uint64_t time, std::span<const std::uint8_t> nv12, std::uint64_t sample_limit) {
  Session& s = *s_;
  // show copies by the clip's size without further checks, so a shorter buffer would be read past
  // its end.
  if (nv12.size() != std::size_t(s.width) * s.height * 3 / 2)
    return core::fail_other("MP4 frame does not match the clip size");
  // The first frame is on show from the first sample, whatever its time.
  if (s.have_frame)
    if (auto ok = s.encode_until(time, sample_limit); !ok) return ok;
  // Comes after encoding, because it overwrites the previous picture. A picture replaced before
  // its next sample is due is never encoded: at 30 fps, a frame at 340,000 followed by one at
  // 600,000 is dropped, as the next sample falls at 666,666.
  return s.show(nv12);
}

core::Status Mp4Writer::finish(std::uint64_t samples) {
  Session& s = *s_;
  if (!s.have_frame || samples == 0) return core::fail_other("MP4 clip has no frames");
  // Samples already encoded cannot be taken back, so a shorter length is an error.
  if (s.next > samples) return core::fail_other("MP4 clip has more samples than its length");
  // With no time bound, the last picture is repeated until exactly `samples` are encoded.
  if (auto ok = s.encode_until(std::numeric_limits<std::uint64_t>::max(), samples); !ok) return ok;
  // A null frame marks the end of input and makes the encoder release the pictures it held back,
  // which drain then writes before the trailer.
  int r = ff().avcodec_send_frame(s.encoder, nullptr);
  if (r < 0) return core::fail_other(av_text(r));
  if (auto drained = s.drain(); !drained) return drained;
  r = ff().av_write_trailer(s.format);
  if (r < 0) return core::fail_other(av_text(r));
  // Closed here and not left to the destructor, so an error while writing the last bytes is
  // reported.
  r = ff().avio_closep(&s.format->pb);
  s.file_open = false;
  if (r < 0) return core::fail_other(av_text(r));

  std::error_code ec;
  auto size = std::filesystem::file_size(s.output, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec, s.output.string()));
  if (size == 0) return core::fail_other("FFmpeg returned an empty MP4 recording");
  return {};
}

core::Status encode_mp4(const std::filesystem::path& output, std::uint32_t width, std::uint32_t height,
                        std::uint32_t fps, std::uint64_t samples, std::vector<Mp4Frame> frames) {
  // Runs before the frames are checked, so an existing output file is the first error reported.
  auto writer = Mp4Writer::create(output, width, height, fps);
  if (!writer) return std::unexpected(writer.error());
  if (frames.empty() || samples == 0) return core::fail_other("MP4 clip has no frames");
  const std::size_t frame_bytes = std::size_t(width) * height * 3 / 2;
  // All sizes are checked before the first frame is encoded.
  for (const auto& f : frames)
    if (f.nv12.size() != frame_bytes) return core::fail_other("MP4 frame does not match the clip size");
  for (auto& f : frames) {
    if (auto ok = writer->add_frame(ticks_of(f), f.nv12, samples); !ok) return ok;
    // Memory is released frame by frame while the clip is encoded.
    f.nv12 = {};  // given to the encoder: not kept
  }
  return writer->finish(samples);
}

// ---- buffered writer ----

core::Result<BufferedWriter> BufferedWriter::create_new(const std::filesystem::path& path) {
  auto fd = fsutil::create_new_file(path);
  if (!fd) return std::unexpected(fd.error());
  return BufferedWriter(*fd, path);
}

BufferedWriter::BufferedWriter(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {
  buffer_.reserve(kWriteBuffer);
}
// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
BufferedWriter::BufferedWriter(BufferedWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), buffer_(std::move(other.buffer_)) {}
BufferedWriter& BufferedWriter::operator=(BufferedWriter&& other) noexcept {
  if (this != &other) {
    // The old file is closed without writing its buffered bytes; call flush first if they matter.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}
BufferedWriter::~BufferedWriter() {
  // Buffered bytes are not written here, because a destructor could not report a failure. A writer
  // must be flushed before it goes away.
  if (fd_ >= 0) ::close(fd_);
}

core::Status BufferedWriter::drain() {
  if (fd_ < 0) return core::fail_other("The file is closed");
  std::size_t done = 0;
  // write may accept fewer bytes than offered, so the rest is offered again; a call interrupted by
  // a signal is simply repeated.
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because later calls may change errno.
      int err = errno;
      buffer_.clear();
      return std::unexpected(core::Error::from_errno(err, path_.string()));
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return {};
}

core::Status BufferedWriter::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // The buffer is filled to exactly 8192 bytes and then written. With 8000 bytes held and 500
    // arriving, 192 complete the block and 308 stay for later.
    const std::size_t room = kWriteBuffer - buffer_.size();
    const std::size_t n = std::min(room, bytes.size());
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
    if (buffer_.size() == kWriteBuffer)
      if (auto ok = drain(); !ok) return ok;
  }
  return {};
}

core::Status BufferedWriter::write_byte(std::uint8_t byte) { return write(std::span(&byte, 1)); }

core::Status BufferedWriter::flush() {
  if (auto ok = drain(); !ok) return ok;
  // Waits until the data is on the disk, so a rename that follows does not give the final name to
  // a file whose contents could still be lost.
  if (::fsync(fd_) != 0) return std::unexpected(core::Error::from_errno(errno, path_.string()));
  return {};
}

// ---- GIF ----

PaletteColour gif_palette_colour(std::uint8_t i) {
  // The index is split into three bits of red, three of green and two of blue. The factor is about
  // 255/7 in 1/65536 steps: level 3 gives 109 and level 7 gives 255. Index 227 has levels 7, 0 and
  // 3, which is (255, 0, 255).
  return {static_cast<std::uint8_t>(((i >> 5) * 2387565u) >> 16),
          static_cast<std::uint8_t>((((i >> 2) & 7u) * 2387565u) >> 16), static_cast<std::uint8_t>((i & 3u) * 85u)};
}

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // GIF stores numbers low byte first: 640 is written as 0x80, 0x02.
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// The LZW code stream of a frame, cut into sub-blocks as it is made: `sink` takes each finished
// piece of bytes (length bytes, block contents, terminator) in order.
template <class Sink>
core::Status emit_image_data(const image::RgbaImage& frame, Sink&& sink) {
  std::array<std::uint8_t, 256> block{};  // length byte + up to 255 data bytes
  std::size_t used = 0;
  std::uint64_t bits = 0;
  unsigned count = 0;
  core::Status status;
  auto push_byte = [&](std::uint8_t b) {
    block[1 + used++] = b;
    if (used == 255) {
      block[0] = 255;
      // After a failed write the sink is not called again; the pixel loop sees the status and
      // stops.
      if (status) status = sink(std::span<const std::uint8_t>(block.data(), 256));
      used = 0;
    }
  };
  auto code = [&](std::uint32_t c) {
    // Codes are packed from the lowest bit up. At most 7 bits wait from before, so 16 are held at
    // once. A first code of 256 gives the byte 0x00 and leaves a single 1 bit.
    bits |= std::uint64_t(c) << count;
    count += 9;
    while (count >= 8) {
      push_byte(static_cast<std::uint8_t>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  // For 8-bit colours the format fixes 256 as the clear code, 257 as the end code and 9 bits as
  // the starting code width.
  const std::uint8_t min_code_size = 8;
  if (auto ok = sink(std::span<const std::uint8_t>(&min_code_size, 1)); !ok) return ok;
  const std::size_t n = std::size_t(frame.width) * frame.height;
  const std::uint8_t* p = frame.pixels.data();
  std::size_t until_clear = 0;
  for (std::size_t i = 0; i < n && status; ++i, p += 4) {
    // Each pixel is sent as its own code, without compression. The decoder still adds a table
    // entry per code and would switch to 10 bits at 512 entries. Clearing after 240 codes keeps it
    // at 497 at most (258 + 239), so 9 bits stay right.
    if (until_clear == 0) {
      code(256);
      until_clear = 240;
    }
    --until_clear;
    code(gif_palette_index(p[0], p[1], p[2]));
  }
  code(257);
  // The bits left over are padded with zeros to a full byte. If that byte fills the block,
  // push_byte sends it and nothing remains for the step below.
  if (count > 0) push_byte(static_cast<std::uint8_t>(bits & 0xFF));
  if (!status) return status;
  if (used > 0) {
    block[0] = static_cast<std::uint8_t>(used);
    if (auto ok = sink(std::span<const std::uint8_t>(block.data(), used + 1)); !ok) return ok;
  }
  // A block of length zero ends the frame's data.
  const std::uint8_t terminator = 0;
  return sink(std::span<const std::uint8_t>(&terminator, 1));
}

}  // namespace

core::Status write_gif_header(BufferedWriter& writer, std::uint32_t width, std::uint32_t height) {
  // GIF stores sizes in 16 bits, so a larger value would be cut short.
  if (width > 0xFFFF || height > 0xFFFF) return core::fail_other("GIF frame is too large");
  std::vector<std::uint8_t> out;
  // 13 bytes of signature and screen description, 256 × 3 of palette and 19 of loop extension: 800
  // in all.
  out.reserve(13 + 768 + 19);
  for (char c : std::string_view("GIF89a")) out.push_back(static_cast<std::uint8_t>(c));
  put16(out, width);
  put16(out, height);
  // Announces a global palette of 256 colours, which the loop below writes.
  out.push_back(0xF7);
  out.push_back(0);
  out.push_back(0);
  for (unsigned i = 0; i < 256; ++i) {
    PaletteColour c = gif_palette_colour(static_cast<std::uint8_t>(i));
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  out.insert(out.end(), {0x21, 0xFF, 0x0B});
  for (char c : std::string_view("NETSCAPE2.0")) out.push_back(static_cast<std::uint8_t>(c));
  // The loop count of 0 makes the animation repeat without end.
  out.insert(out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});
  return writer.write(out);
}

core::Status write_gif_frame(BufferedWriter& writer, const image::RgbaImage& frame, std::uint16_t delay) {
  if (frame.width > 0xFFFF || frame.height > 0xFFFF) return core::fail_other("GIF frame is too large");
  // The frame's control block carries its delay in hundredths of a second; the zero flags mean no
  // transparency.
  std::vector<std::uint8_t> head{0x21, 0xF9, 0x04, 0x00};
  put16(head, delay);
  head.insert(head.end(), {0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00});
  // The size is not compared with the header's, so the caller must pass frames of the clip size,
  // as take_gif_frame does.
  put16(head, frame.width);
  put16(head, frame.height);
  head.push_back(0x00);
  if (auto ok = writer.write(head); !ok) return ok;
  return emit_image_data(frame, [&](std::span<const std::uint8_t> bytes) { return writer.write(bytes); });
}

std::vector<std::uint8_t> gif_image_data(const image::RgbaImage& frame) {
  // Collects the same bytes that write_gif_frame sends to the file; this sink cannot fail, so the
  // status is dropped.
  std::vector<std::uint8_t> out;
  (void)emit_image_data(frame, [&](std::span<const std::uint8_t> bytes) -> core::Status {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return {};
  });
  return out;
}

image::RgbaImage fit_by_edges(const image::RgbaImage& source, std::uint32_t width, std::uint32_t height) {
  if (source.width == width && source.height == height) return source;
  image::RgbaImage out(width, height);
  if (source.empty()) return out;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows below the source repeat its last row.
    const std::uint8_t* row = source.row(std::min(y, source.height - 1));
    std::uint8_t* dst = out.row(y);
    const std::uint32_t inside = std::min(width, source.width);
    std::copy_n(row, std::size_t(inside) * 4, dst);
    // Columns to the right repeat the last pixel: going from 3 to 4 wide, column 3 copies column
    // 2. The empty check above keeps width - 1 from wrapping round.
    const std::uint8_t* last = row + std::size_t(source.width - 1) * 4;
    for (std::uint32_t x = inside; x < width; ++x) std::copy_n(last, 4, dst + std::size_t(x) * 4);
  }
  return out;
}

}  // namespace animated
