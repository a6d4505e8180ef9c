// The local share's request head as the server hands it over (the bytes before the first blank
// line, refused past 8192 bytes): request line, path with the share's token, file name, query and
// Range header, answered from a small Event folder.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "uploads/local_share.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr std::string_view kResultId = "2f1e6a52-3c4b-4d9e-8f70-1a2b3c4d5e6f";
constexpr std::uint64_t kFileSize = 300;

void put(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(kFileSize, 'x');
}

const local_share::LocalShareContext& context() {
  static const local_share::LocalShareContext made = [] {
    fs::path event = fuzz::scratch_dir() / "event";
    put(event / kResultId / "result.png");
    put(event / kResultId / "original-1.jpg");
    put(event / kResultId / "original-2.png");
    put(event / "0b6c1d7e2f3a4b5c6d7e8f9a0b1c2d3e" / "result.jpg");
    put(event / "Animated" / "clip-1.mp4");
    put(event / "Animated" / "loop.gif");
    return local_share::LocalShareContext{std::string(kToken), "Gala <&> \"night\"", event};
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view received = fuzz::text_of(data, size);
  std::size_t end = received.find("\r\n\r\n");
  if (end == std::string_view::npos && size > 8192) return 0;  // the server answers 400 unread
  local_share::Reply reply = local_share::handle_connection(received.substr(0, end), context());
  if (reply.silent) return 0;
  if (reply.head.rfind("HTTP/1.1 ", 0) != 0 || !reply.head.ends_with("\r\n\r\n")) std::abort();
  // A span of a file never reaches past its end.
  if (reply.file && (reply.file_offset > kFileSize || reply.file_length > kFileSize - reply.file_offset)) std::abort();
  return 0;
}
