#pragma once
// Frames of a video file, one at a time, as upright RGBA pictures (alpha 255), for the in-app
// preview of result videos. No thread and no timing: the caller pulls the next frame when it wants
// one; the stream only goes forward. Decoding runs on FFmpeg (libavformat, libavcodec, libswscale).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "base/error.h"
#include "base/frame.h"

namespace video_preview {

inline constexpr std::uint32_t kMaxVideoSide = 8192;

// An open video: the demuxer, the decoder and the colour converter of its first video stream.
// Move-only; everything is released when it is dropped.
class VideoReader {
 public:
  struct State;
  VideoReader();
  explicit VideoReader(std::unique_ptr<State> state);
  VideoReader(VideoReader&&) noexcept;
  VideoReader& operator=(VideoReader&&) noexcept;
  ~VideoReader();

  std::uint32_t width() const;
  std::uint32_t height() const;
  State* state() const { return state_.get(); }

 private:
  std::unique_ptr<State> state_;
};

// Opens a video file; errors: "Video dimensions are not supported" (a side outside 1..8192), or the
// decoder library's text.
core::Result<VideoReader> open_video_reader(const std::filesystem::path& path);

// The next frame; nothing once the stream has ended (and on every call after that); or an error
// ("Video frame is empty", "Video frame is shorter than its reported size", the decoder's text).
core::Result<std::optional<RgbaFrame>> read_video_frame(VideoReader& reader);

// The RGBA copy of a decoded picture whose pixels are B, G, R, X, rows `stride` bytes apart: a
// negative stride marks a bottom-up picture (delivered upright); rows are max(|stride|, width × 4)
// bytes, so padding at the end of a row is dropped.
core::Result<RgbaFrame> bgrx_to_rgba(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                                     std::int64_t stride);

}  // namespace video_preview
