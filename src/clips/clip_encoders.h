#pragma once
// The two clip encoders of the animated clips: MP4 (H.264 through libx264 in an MP4 file, NV12
// frames in, no audio) and a GIF89a writer of our own with a fixed 256-colour palette and
// uncompressed 9-bit LZW codes, which writes a GIF frame by frame while a clip is still being made.
// Also the RGBA → NV12 conversion of the MP4 path. Everything here runs on the caller's worker
// thread; nothing keeps state between calls.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "image/image.h"

namespace animated {

// One input frame of the MP4 encoder: its time since the start of the clip and its NV12 bytes
// (exactly W × H × 3 / 2 for the clip's width W and height H).
struct Mp4Frame {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;
  std::vector<std::uint8_t> nv12;
};

// The time of a frame i / fps seconds into the clip.
Mp4Frame frame_at(std::uint64_t index, std::uint32_t fps, std::vector<std::uint8_t> nv12);

// NV12 bytes of width × height (both even): the luma rows, then height / 2 rows of width / 2 U, V
// pairs. Colours are multiplied by their alpha first (a transparent pixel is black); a source of
// another size is cropped or edge-extended (position (x, y) reads the clamped source pixel).
std::vector<std::uint8_t> rgba_to_yuv420(const image::RgbaImage& source, std::uint32_t width, std::uint32_t height);

// clamp(width × height × fps / 4, 250,000, 4,000,000) bits per second, the product in unsigned
// 32-bit arithmetic.
std::uint32_t mp4_bitrate(std::uint32_t width, std::uint32_t height, std::uint32_t fps);
// N × 10,000,000 / fps, in 100-nanosecond units.
std::uint64_t mp4_duration_100ns(std::uint64_t samples, std::uint32_t fps);

// What sample i of the clip shows: its time and duration in 100-nanosecond units and the index of
// the frame on show (the last frame whose time is not later than the sample's; never backwards).
struct Mp4Sample {
  std::uint64_t time = 0;
  std::uint64_t duration = 0;
  std::size_t frame = 0;
};
// The samples of a clip of `samples` samples at `fps` over frames at the given times (100 ns).
std::vector<Mp4Sample> mp4_samples(std::span<const std::uint64_t> frame_times, std::uint64_t samples,
                                   std::uint32_t fps);

// The libx264 speed preset of every clip (the bench's peer uses the same).
inline constexpr const char* kX264Preset = "veryfast";

// An MP4 file encoded while its frames arrive: each sample goes to the encoder as soon as the frame it
// shows is known (a later frame has arrived, or the clip is finished), so only the frame on show is
// kept. The samples are those of mp4_samples(). Move-only; a writer dropped before finish() leaves a
// partial file, which the caller removes.
class Mp4Writer {
 public:
  // Creates the output new (a name already taken fails with the file system's error) and opens the
  // encoder for width × height (both even) at `fps`; the texts are those of encode_mp4.
  static core::Result<Mp4Writer> create(const std::filesystem::path& output, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t fps);
  Mp4Writer(Mp4Writer&&) noexcept;
  Mp4Writer& operator=(Mp4Writer&&) noexcept;
  ~Mp4Writer();

  // The next frame, on show from `time` (100-nanosecond units since the start) on, as NV12 bytes of
  // the clip's size. Every sample before that time still waiting is encoded with the frame before,
  // but no sample at or past `sample_limit`: the clip will have at least that many.
  core::Status add_frame(std::uint64_t time, std::span<const std::uint8_t> nv12, std::uint64_t sample_limit);
  // Encodes the samples still missing up to `samples` with the last frame and closes the file.
  // Fails when more samples were encoded already, or when no frame was given.
  core::Status finish(std::uint64_t samples);
  // The samples encoded so far.
  std::uint64_t samples_written() const;

 private:
  struct Session;
  explicit Mp4Writer(std::unique_ptr<Session> s);
  std::unique_ptr<Session> s_;
};

// Encodes `samples` samples at `fps` frames per second from `frames` (in time order) into a new MP4
// file of width × height (both even). The output must not exist yet: it is created here, and a
// name already taken fails with the file system's error before anything is encoded. A failure
// leaves whatever was written; the caller removes its temporary file. Texts: the file system's or
// the encoder library's text, "FFmpeg cannot encode this MP4 canvas" when the encoder refuses the
// size, "FFmpeg returned an empty MP4 recording" when the finished file is empty.
core::Status encode_mp4(const std::filesystem::path& output, std::uint32_t width, std::uint32_t height,
                        std::uint32_t fps, std::uint64_t samples, std::vector<Mp4Frame> frames);

// A file created new (failing when the name is taken, links included) and written through an
// 8 KiB buffer. Move-only; closing without flush() drops what is still buffered.
class BufferedWriter {
 public:
  static core::Result<BufferedWriter> create_new(const std::filesystem::path& path);
  BufferedWriter(BufferedWriter&& other) noexcept;
  BufferedWriter& operator=(BufferedWriter&& other) noexcept;
  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;
  ~BufferedWriter();

  core::Status write(std::span<const std::uint8_t> bytes);
  core::Status write_byte(std::uint8_t byte);
  // Writes out the buffer and flushes the file to disk.
  core::Status flush();

 private:
  BufferedWriter(int fd, std::filesystem::path path);
  core::Status drain();
  int fd_ = -1;
  std::filesystem::path path_;
  std::vector<std::uint8_t> buffer_;
};

inline constexpr std::uint8_t kGifTrailer = 0x3B;

// Palette entry i: red ((i >> 5) × 2387565) >> 16, green (((i >> 2) & 7) × 2387565) >> 16, blue
// (i & 3) × 85.
struct PaletteColour {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const PaletteColour&) const = default;
};
PaletteColour gif_palette_colour(std::uint8_t index);
// (R & E0) | ((G >> 3) & 1C) | (B >> 6).
constexpr std::uint8_t gif_palette_index(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((r & 0xE0) | ((g >> 3) & 0x1C) | (b >> 6));
}

// "GIF89a", the logical screen, the global palette and the endless-loop extension. Sides above
// 65,535 are refused ("GIF frame is too large").
core::Status write_gif_header(BufferedWriter& writer, std::uint32_t width, std::uint32_t height);
// One frame at (0, 0) of the image's own size with its delay in hundredths of a second; alpha is
// ignored. The caller writes the trailer byte and flushes when the last frame is done.
core::Status write_gif_frame(BufferedWriter& writer, const image::RgbaImage& frame, std::uint16_t delay);
// The frame's image data alone (minimum code size, sub-blocks, terminator), as write_gif_frame
// writes it after the image descriptor.
std::vector<std::uint8_t> gif_image_data(const image::RgbaImage& frame);

// `source` cropped or edge-extended to width × height by the clamped-position rule of the NV12
// conversion (no scaling); a picture of that size already is returned as it is.
image::RgbaImage fit_by_edges(const image::RgbaImage& source, std::uint32_t width, std::uint32_t height);

}  // namespace animated
