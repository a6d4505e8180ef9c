#pragma once
// FFmpeg's entry points, taken from its libraries when video work first needs them (the libraries
// and the codec libraries they bring would otherwise be loaded at every start, before main).
//
//   const platform::Ffmpeg* ff = platform::ffmpeg().value();  ff->av_frame_alloc() …
//
// The headers are FFmpeg's own, for its types and macros; the table holds the functions the program
// calls, each with FFmpeg's own signature and name. Loaded once, from any thread; the first failure
// is kept and answered to every later call.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "base/error.h"

// The functions of each library, X(name).
// clang-format off
#define BOOTHDESK_FFMPEG_AVUTIL(X) \
  X(av_strerror) X(av_log_get_level) X(av_log_set_level) X(av_dict_set) X(av_dict_free) X(av_opt_set) \
  X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_frame_make_writable) X(av_frame_get_buffer)
#define BOOTHDESK_FFMPEG_AVCODEC(X) \
  X(avcodec_find_encoder_by_name) X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_open2) \
  X(avcodec_parameters_from_context) X(avcodec_parameters_to_context) X(avcodec_send_frame) \
  X(avcodec_receive_packet) X(avcodec_send_packet) X(avcodec_receive_frame) X(av_packet_alloc) \
  X(av_packet_free) X(av_packet_unref) X(av_packet_rescale_ts)
#define BOOTHDESK_FFMPEG_AVFORMAT(X) \
  X(avformat_alloc_output_context2) X(avformat_new_stream) X(avformat_write_header) X(avformat_free_context) \
  X(av_interleaved_write_frame) X(av_write_trailer) X(avio_open) X(avio_closep) X(avformat_open_input) \
  X(avformat_find_stream_info) X(av_find_best_stream) X(av_read_frame) X(avformat_close_input)
#define BOOTHDESK_FFMPEG_SWSCALE(X) X(sws_getCachedContext) X(sws_scale) X(sws_freeContext)
// clang-format on

namespace platform {

struct Ffmpeg {
// The entry's name is a declarator here, which no parentheses may enclose.
#define BOOTHDESK_FFMPEG_ENTRY(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  BOOTHDESK_FFMPEG_AVUTIL(BOOTHDESK_FFMPEG_ENTRY)
  BOOTHDESK_FFMPEG_AVCODEC(BOOTHDESK_FFMPEG_ENTRY)
  BOOTHDESK_FFMPEG_AVFORMAT(BOOTHDESK_FFMPEG_ENTRY)
  BOOTHDESK_FFMPEG_SWSCALE(BOOTHDESK_FFMPEG_ENTRY)
#undef BOOTHDESK_FFMPEG_ENTRY
};

// The loaded table, or "FFmpeg is not available: …" with the library or entry point that is missing.
core::Result<const Ffmpeg*> ffmpeg();

}  // namespace platform
