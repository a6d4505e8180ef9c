// The camera helpers' output (the line reader, then each reply line, its success rule and the
// files it names, which must lie directly in the media root) and ptzbridge's output (its reply
// line among whatever else it prints, and the camera list items).
// The first byte picks the reader; for ptzbridge it also gives the exit code.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "camera/camera_helper.h"
#include "camera/camera_insta360.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// At a fixed place, so that the kept inputs can name its files.
const fs::path& media_root() {
  static const fs::path root = [] {
    fs::path dir = fs::temp_directory_path() / "boothdesk-fuzz-media";
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "IMG_0001.JPG") << "jpeg";
    std::ofstream(dir / "sub" / "deeper.jpg") << "jpeg";
    return fs::canonical(dir);
  }();
  return root;
}

void camera_helper_output(std::string_view output) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  // Room for the whole input, so that the writer never waits for the reader.
  if (::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20) < static_cast<int>(output.size())) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  for (std::size_t done = 0; done < output.size();) {
    ssize_t n = ::write(fds[1], output.data() + done, output.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fds[1]);
  auto [tx, rx] = camera::chan::channel<std::string>();
  camera::read_helper_lines(platform::PipeReader(fds[0]), std::move(tx));
  std::string line;
  while (rx.try_recv(line) == camera::chan::RecvStatus::Value) {
    if (line.empty() || line.back() != '\n' || line.size() > camera::kMaxHelperLine) std::abort();
    line.pop_back();
    auto reply = camera::parse_reply(line);
    if (!reply) continue;
    auto ok = camera::apply_success_rule(std::move(*reply), "Canon request failed");
    if (!ok) continue;
    for (const char* member : {"path", "rawPath"}) {
      auto file = camera::check_helper_file(*ok, member, media_root());
      if (file && file->parent_path() != media_root()) std::abort();
    }
  }
}

void ptzbridge_output(std::string_view output, int exit_code) {
  auto reply = camera::read_ptzbridge_reply(output, exit_code);
  if (!reply) return;
  // The "list" command's reply: the cameras, each matched against the booth's USB key.
  auto cameras = reply->find("cameras");
  if (cameras == reply->end() || !cameras->is_array()) return;
  for (const auto& item : *cameras) (void)camera::match_insta360_camera("usb\\vid_2e1a&pid_4c01&mi_00", item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view rest = fuzz::text_of(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    camera_helper_output(rest);
  } else {
    ptzbridge_output(rest, (data[0] >> 1) & 3);
  }
  return 0;
}
