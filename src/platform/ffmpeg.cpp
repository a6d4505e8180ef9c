#include "platform/ffmpeg.h"

#include "platform/shared_library.h"

// The file name of a library these headers describe (its major version is its ABI).
#define BOOTHDESK_FFMPEG_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)

namespace platform {

namespace {

constexpr const char* kFfmpeg = "FFmpeg";

core::Result<Ffmpeg> load() {
  // Each library after those it depends on.
  auto avutil = open_shared_library({BOOTHDESK_FFMPEG_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR)}, kFfmpeg);
  if (!avutil) return std::unexpected(avutil.error());
  auto swscale = open_shared_library({BOOTHDESK_FFMPEG_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR)}, kFfmpeg);
  if (!swscale) return std::unexpected(swscale.error());
  auto avcodec = open_shared_library({BOOTHDESK_FFMPEG_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR)}, kFfmpeg);
  if (!avcodec) return std::unexpected(avcodec.error());
  auto avformat = open_shared_library({BOOTHDESK_FFMPEG_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)}, kFfmpeg);
  if (!avformat) return std::unexpected(avformat.error());

  Ffmpeg api;
  const SharedLibrary* library = nullptr;
#define BOOTHDESK_FFMPEG_TAKE(name) \
  if (auto taken = take_symbol(*library, api.name, #name, kFfmpeg); !taken) return std::unexpected(taken.error());
  library = &*avutil;
  BOOTHDESK_FFMPEG_AVUTIL(BOOTHDESK_FFMPEG_TAKE)
  library = &*avcodec;
  BOOTHDESK_FFMPEG_AVCODEC(BOOTHDESK_FFMPEG_TAKE)
  library = &*avformat;
  BOOTHDESK_FFMPEG_AVFORMAT(BOOTHDESK_FFMPEG_TAKE)
  library = &*swscale;
  BOOTHDESK_FFMPEG_SWSCALE(BOOTHDESK_FFMPEG_TAKE)
#undef BOOTHDESK_FFMPEG_TAKE
  return api;
}

}  // namespace

core::Result<const Ffmpeg*> ffmpeg() {
  // Loaded by the first caller; a concurrent first caller waits for it.
  static const core::Result<Ffmpeg> loaded = load();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace platform
