/*
 * Turns a video file into a forward-only run of RGBA pictures. open_video_reader loads FFmpeg,
 * picks one video stream and fills a State with demuxer, decoder, packet and frame.
 * read_video_frame then goes back and forth between decoder and demuxer until a picture comes out;
 * convert scales it to BGRX at the size found on opening, and bgrx_to_rgba reorders the bytes. A
 * reader that did not come from open_video_reader has no State: it reports size 0 by 0 and reads
 * as ended.
 */
#include "results/video_preview.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/ffmpeg.h"

namespace video_preview {

namespace {
// FFmpeg's entry points: every path here starts in open_video_reader, which has loaded them.
const platform::Ffmpeg& ff() { return **platform::ffmpeg(); }
}  // namespace

// The pointers start null so that open_video_reader can return early at any step: the destructor's
// FFmpeg calls accept null and release whatever was already made. Copying is off because two
// copies would free the same pointers.
struct VideoReader::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  std::uint32_t width = 0, height = 0;
  bool draining = false;           // the demuxer ended; the decoder hands out what it still holds
  bool ended = false;              // no frame, now and on every later read
  std::vector<std::uint8_t> bgrx;  // the converted picture, reused from frame to frame

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    ff().sws_freeContext(scaler);
    ff().av_frame_free(&frame);
    ff().av_packet_free(&packet);
    ff().avcodec_free_context(&decoder);
    ff().avformat_close_input(&format);
  }
};

// These are defaulted here and not in the header because unique_ptr needs the complete State to
// destroy it, and the header only declares it.
VideoReader::VideoReader() = default;
VideoReader::VideoReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoReader::VideoReader(VideoReader&&) noexcept = default;
VideoReader& VideoReader::operator=(VideoReader&&) noexcept = default;
VideoReader::~VideoReader() = default;
// A moved-from reader holds no State either, so both sizes fall back to 0.
std::uint32_t VideoReader::width() const { return state_ ? state_->width : 0; }
std::uint32_t VideoReader::height() const { return state_ ? state_->height : 0; }

namespace {

constexpr const char* kBadSize = "Video dimensions are not supported";

std::string av_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  // A negative result means FFmpeg has no description for the code, so the number itself is
  // reported.
  if (ff().av_strerror(code, buf, sizeof buf) < 0) return "Video error " + std::to_string(code);
  return buf;
}

core::Error av_failure(const char* what, int code) {
  return core::Error{core::ErrorKind::Other, std::string(what) + ": " + av_text(code)};
}

bool side_ok(long long v) { return v >= 1 && v <= static_cast<long long>(kMaxVideoSide); }

// The decoded picture as B, G, R, X rows of a padded pitch, then the RGBA copy.
core::Result<RgbaFrame> convert(VideoReader::State& s, const AVFrame& f) {
  // The frame may differ in size or pixel format from what the file announced; the output always
  // has the State's width and height, so the pictures of one reader share one size.
  if (f.data[0] == nullptr) return core::fail_other("Video frame is empty");
  if (!side_ok(f.width) || !side_ok(f.height)) return core::fail_other(kBadSize);
  // Returns the same context while the parameters stay the same, otherwise frees it and makes
  // another. The result must go back into s.scaler even when null, or the destructor would free a
  // dead pointer.
  s.scaler = ff().sws_getCachedContext(s.scaler, f.width, f.height, static_cast<AVPixelFormat>(f.format),
                                       static_cast<int>(s.width), static_cast<int>(s.height), AV_PIX_FMT_BGR0,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (s.scaler == nullptr) return core::fail_other("Video frame format is not supported");
  // Rounds the row up to a multiple of 64 bytes: width 100 gives 400, and (400 + 63) & ~63 = 448.
  const std::size_t pitch = (static_cast<std::size_t>(s.width) * 4 + 63) & ~std::size_t{63};
  s.bgrx.resize(pitch * s.height);
  std::uint8_t* dst[4] = {s.bgrx.data(), nullptr, nullptr, nullptr};
  int dst_stride[4] = {static_cast<int>(pitch), 0, 0, 0};
  int rows = ff().sws_scale(s.scaler, f.data, f.linesize, 0, f.height, dst, dst_stride);
  if (rows <= 0) return core::fail_other("Video frame could not be converted");
  return bgrx_to_rgba(s.bgrx, s.width, s.height, static_cast<std::int64_t>(pitch));
}

}  // namespace

core::Result<RgbaFrame> bgrx_to_rgba(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                                     std::int64_t stride) {
  if (bytes.empty()) return core::fail_other("Video frame is empty");
  if (width == 0 || height == 0) return core::fail_other(kBadSize);
  const std::uint64_t row = static_cast<std::uint64_t>(width) * 4;
  // Negating the smallest int64 would overflow, so 1 is added before the negation and again after
  // the cast: -8 becomes 7, then 8.
  const std::uint64_t magnitude =
      stride < 0 ? static_cast<std::uint64_t>(-(stride + 1)) + 1 : static_cast<std::uint64_t>(stride);
  // A stride shorter than a row, 0 included, means tightly packed rows: width 2 with stride 0
  // gives a pitch of 8.
  const std::uint64_t pitch = std::max(magnitude, row);
  // The division comes first so that the product cannot wrap. The last row must have its padding
  // too: 2 by 2 pixels with stride 12 need 24 bytes.
  if (pitch > std::numeric_limits<std::uint64_t>::max() / height || pitch * height > bytes.size()) {
    return core::fail_other("Video frame is shorter than its reported size");
  }
  RgbaFrame out;
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<std::size_t>(row) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // For a bottom-up picture of height 3, output row 0 is read from source row 2.
    const std::uint32_t source_row = stride < 0 ? height - 1 - y : y;
    const std::uint8_t* src = bytes.data() + static_cast<std::size_t>(source_row * pitch);
    std::uint8_t* dst = out.rgba.data() + static_cast<std::size_t>(y) * row;
    for (std::uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
      // Red and blue change places; the X byte is not read, and alpha is fixed at opaque.
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = 255;
    }
  }
  return out;
}

core::Result<VideoReader> open_video_reader(const std::filesystem::path& path) {
  // Must come before State is created, because its destructor already calls through ff().
  if (auto loaded = platform::ffmpeg(); !loaded) return std::unexpected(loaded.error());
  auto s = std::make_unique<VideoReader::State>();
  // Always the file protocol, and nothing else: a file name that looks like a URL stays a file name,
  // and a playlist inside the file cannot reach further than local files.
  AVDictionary* options = nullptr;
  ff().av_dict_set(&options, "protocol_whitelist", "file", 0);
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  const std::string url = "file:" + full.string();
  int r = ff().avformat_open_input(&s->format, url.c_str(), nullptr, &options);
  // The open call leaves the options it did not use in the dictionary, so it is freed before the
  // result is checked, on success and failure alike.
  ff().av_dict_free(&options);
  if (r < 0) return std::unexpected(av_failure("Could not open video", r));
  r = ff().avformat_find_stream_info(s->format, nullptr);
  if (r < 0) return std::unexpected(av_failure("Could not read video", r));
  const AVCodec* codec = nullptr;
  r = ff().av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  // Tested before the null codec, since codec is null here too and the message would otherwise
  // blame the format.
  if (r == AVERROR_STREAM_NOT_FOUND) return core::fail_other("Video file has no video stream");
  if (r == AVERROR_DECODER_NOT_FOUND || codec == nullptr) return core::fail_other("Video format is not supported");
  if (r < 0) return std::unexpected(av_failure("Could not read video", r));
  s->stream = r;
  for (unsigned i = 0; i < s->format->nb_streams; ++i) {
    // Lets the demuxer skip the other streams' packets; read_video_frame still checks the index of
    // each packet it gets.
    if (static_cast<int>(i) != s->stream) s->format->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodecParameters* par = s->format->streams[s->stream]->codecpar;
  if (!side_ok(par->width) || !side_ok(par->height)) return core::fail_other(kBadSize);
  s->width = static_cast<std::uint32_t>(par->width);
  s->height = static_cast<std::uint32_t>(par->height);
  s->decoder = ff().avcodec_alloc_context3(codec);
  if (s->decoder == nullptr) return core::fail_other("Video decoder unavailable");
  r = ff().avcodec_parameters_to_context(s->decoder, par);
  if (r < 0) return std::unexpected(av_failure("Could not set up video decoder", r));
  // One picture at a time: slice threads only, so the decoder keeps no queue of frames.
  s->decoder->thread_type = FF_THREAD_SLICE;
  // The thread type takes effect when the codec opens, so it has to be set before this call.
  r = ff().avcodec_open2(s->decoder, codec, nullptr);
  if (r < 0) return std::unexpected(av_failure("Could not open video decoder", r));
  s->packet = ff().av_packet_alloc();
  s->frame = ff().av_frame_alloc();
  if (s->packet == nullptr || s->frame == nullptr) return core::fail_other("Video decoder unavailable");
  return VideoReader(std::move(s));
}

// Asks the decoder first and feeds it only when it wants more input, as one packet may yield no
// picture or several. An error does not set ended, so a later call tries to go on from there.
core::Result<std::optional<RgbaFrame>> read_video_frame(VideoReader& reader) {
  VideoReader::State* s = reader.state();
  if (s == nullptr || s->ended) return std::optional<RgbaFrame>{};
  for (;;) {
    int r = ff().avcodec_receive_frame(s->decoder, s->frame);
    if (r == 0) {
      auto picture = convert(*s, *s->frame);
      // The picture is already a copy, so the frame is released before the error check and both
      // outcomes leave it empty.
      ff().av_frame_unref(s->frame);
      if (!picture) return std::unexpected(picture.error());
      return std::optional<RgbaFrame>(std::move(*picture));
    }
    // While draining there is no more input to give, so a request for more also counts as the end.
    if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && s->draining)) {
      s->ended = true;
      return std::optional<RgbaFrame>{};
    }
    if (r != AVERROR(EAGAIN)) return std::unexpected(av_failure("Could not decode video", r));
    r = ff().av_read_frame(s->format, s->packet);
    if (r == AVERROR_EOF) {
      s->draining = true;
      // A null packet tells the decoder to hand out the pictures it still holds; AVERROR_EOF only
      // means that it was told before.
      r = ff().avcodec_send_packet(s->decoder, nullptr);
      if (r < 0 && r != AVERROR_EOF) return std::unexpected(av_failure("Could not decode video", r));
      continue;
    }
    if (r < 0) return std::unexpected(av_failure("Could not read video", r));
    if (s->packet->stream_index != s->stream) {
      ff().av_packet_unref(s->packet);
      continue;
    }
    r = ff().avcodec_send_packet(s->decoder, s->packet);
    ff().av_packet_unref(s->packet);
    if (r < 0 && r != AVERROR(EAGAIN)) return std::unexpected(av_failure("Could not decode video", r));
  }
}

}  // namespace video_preview
