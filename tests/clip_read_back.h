#pragma once
// Reading clips back with other programs in the clip tests: ffprobe's report of an MP4, a GIF
// decoded whole by giflib, and the plain file helpers those tests share.
#include <gif_lib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"

namespace clip_read_back {

// ffprobe's streams and format of a file (frames counted), or null when it cannot read it.
inline nlohmann::json ffprobe(const std::filesystem::path& p) {
  auto probe = platform::run_process(
      {"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json", p.string()});
  if (!probe || probe->exit_code != 0) return nlohmann::json();
  return nlohmann::json::parse(probe->stdout_data, nullptr, false);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;
// The whole GIF decoded, or null when giflib refuses it.
inline GifPtr slurp(const std::filesystem::path& p) {
  int err = 0;
  GifPtr g(DGifOpenFileName(p.c_str(), &err));
  if (!g || DGifSlurp(g.get()) != GIF_OK) return nullptr;
  return g;
}

inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file name in a folder, sorted (none when it does not exist).
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace clip_read_back
