#pragma once
// Small video files made on the spot for the video reader's tests and benchmark: a few MPEG-4 frames
// in an MP4 file, or an AVI file that declares a video stream of some size and holds no frame.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace video_test {

// Paints frame `index` of a YUV 4:2:0 picture.
using Painter = std::function<void(int index, AVFrame& frame)>;

// Fills a rectangle of a YUV 4:2:0 frame with one colour (x, y, w, h even).
inline void fill_yuv(AVFrame& f, int x, int y, int w, int h, std::uint8_t Y, std::uint8_t U, std::uint8_t V) {
  for (int r = y; r < y + h; ++r)
    for (int c = x; c < x + w; ++c) f.data[0][r * f.linesize[0] + c] = Y;
  for (int r = y / 2; r < (y + h) / 2; ++r)
    for (int c = x / 2; c < (x + w) / 2; ++c) {
      f.data[1][r * f.linesize[1] + c] = U;
      f.data[2][r * f.linesize[2] + c] = V;
    }
}

inline void check(int r, const char* what) {
  if (r < 0) throw std::runtime_error(std::string("test video: ") + what + " failed");
}

// `frames` MPEG-4 frames of width × height (both even, at most 8191) at 25 frames a second in an
// MP4 file; every frame is an intra frame so each one stands alone.
inline void write_mp4(const std::filesystem::path& path, int width, int height, int frames, const Painter& paint) {
  AVFormatContext* oc = nullptr;
  check(avformat_alloc_output_context2(&oc, nullptr, "mp4", path.c_str()), "container");
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (codec == nullptr) throw std::runtime_error("test video: no MPEG-4 encoder");
  AVStream* st = avformat_new_stream(oc, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = width;
  enc->height = height;
  enc->time_base = AVRational{1, 25};
  enc->framerate = AVRational{25, 1};
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->gop_size = 1;
  enc->max_b_frames = 0;
  enc->flags |= AV_CODEC_FLAG_QSCALE;
  enc->global_quality = FF_QP2LAMBDA * 2;
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(enc, codec, nullptr), "encoder");
  check(avcodec_parameters_from_context(st->codecpar, enc), "parameters");
  st->time_base = enc->time_base;
  check(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), "file");
  check(avformat_write_header(oc, nullptr), "header");
  AVPacket* pkt = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(enc, pkt) == 0) {
      pkt->duration = 1;  // else the last frame has no length and the MP4 edit list leaves it out
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      check(av_interleaved_write_frame(oc, pkt), "packet");
    }
  };
  for (int i = 0; i < frames; ++i) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    check(av_frame_get_buffer(f, 0), "frame");
    fill_yuv(*f, 0, 0, width, height, 16, 128, 128);
    paint(i, *f);
    f->pts = i;
    check(avcodec_send_frame(enc, f), "encode");
    av_frame_free(&f);
    drain();
  }
  check(avcodec_send_frame(enc, nullptr), "flush");
  drain();
  check(av_write_trailer(oc), "trailer");
  av_packet_free(&pkt);
  avcodec_free_context(&enc);
  avio_closep(&oc->pb);
  avformat_free_context(oc);
}

// An AVI file declaring one MPEG-4 video stream of width × height, with no frame in it.
inline void write_header_only(const std::filesystem::path& path, int width, int height) {
  AVFormatContext* oc = nullptr;
  check(avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str()), "container");
  AVStream* st = avformat_new_stream(oc, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_MPEG4;
  st->codecpar->width = width;
  st->codecpar->height = height;
  st->codecpar->format = AV_PIX_FMT_YUV420P;
  st->time_base = AVRational{1, 25};
  check(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), "file");
  check(avformat_write_header(oc, nullptr), "header");
  check(av_write_trailer(oc), "trailer");
  avio_closep(&oc->pb);
  avformat_free_context(oc);
}

}  // namespace video_test
