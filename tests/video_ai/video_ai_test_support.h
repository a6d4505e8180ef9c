#pragma once
// Hand-made MP4 box structures for the Video AI source check: an "ftyp" box, then boxes of choice,
// among them a "moov" box holding a movie header of a given version, timescale and duration.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace video_ai_test {

inline std::string be32(std::uint64_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
  return out;
}
inline std::string be64(std::uint64_t v) { return be32(v >> 32) + be32(v & 0xFFFFFFFFu); }

inline std::string box(const std::string& type, const std::string& payload) {
  return be32(8 + payload.size()) + type + payload;
}

inline std::string ftyp() { return box("ftyp", "isom" + be32(512) + "isomiso2mp41"); }

// A movie header payload: version 0 (32-bit fields) or 1 (64-bit times and duration).
inline std::string mvhd(int version, std::uint32_t timescale, std::uint64_t duration) {
  std::string p(1, static_cast<char>(version));
  p += std::string(3, '\0');  // flags
  if (version == 1) {
    p += be64(0) + be64(0) + be32(timescale) + be64(duration);
  } else {
    p += be32(0) + be32(0) + be32(timescale) + be32(static_cast<std::uint32_t>(duration));
  }
  p += std::string(80, '\0');  // rate, volume, matrix … as a real header has them
  return box("mvhd", p);
}

// ftyp, a free box, then moov with the movie header.
inline std::string mp4_of(int version, std::uint32_t timescale, std::uint64_t duration) {
  return ftyp() + box("free", "xx") + box("moov", mvhd(version, timescale, duration) + box("trak", ""));
}

inline void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace video_ai_test
