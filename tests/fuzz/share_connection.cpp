// The local share as a guest's phone reaches it: the input is sent over loopback to the running
// server (its real connection loop and the listing it keeps between requests), in one or two
// pieces split at the first byte 00, and the answer read back. "TOKEN" in the input stands for the
// server's token, so that the paths behind it are reached.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "uploads/local_share.h"

namespace {

namespace fs = std::filesystem;

struct Share {
  std::unique_ptr<local_share::LocalShareServer> server;
  std::string token;
};

const Share& share() {
  static const Share made = [] {
    const fs::path event = fuzz::scratch_dir() / "event";
    const std::string id = "2f1e6a52-3c4b-4d9e-8f70-1a2b3c4d5e6f";
    fs::create_directories(event / id);
    std::ofstream(event / id / "result.png", std::ios::binary) << std::string(300, 'x');
    std::ofstream(event / id / "original-1.jpg", std::ios::binary) << std::string(300, 'y');
    fs::create_directories(event / "Animated");
    std::ofstream(event / "Animated" / "clip-1.mp4", std::ios::binary) << std::string(300, 'z');
    local_share::Timeouts t;
    t.read = std::chrono::milliseconds(100);
    t.head = std::chrono::milliseconds(300);
    t.write = std::chrono::milliseconds(300);
    auto s = local_share::start_server(event, "acct", "evt", "Gala <&>", std::string("127.0.0.1"), t);
    if (!s) std::abort();
    Share out;
    const std::string url = (*s)->urls.at(0);  // http://127.0.0.1:<port>/<token>/
    out.token = url.substr(url.rfind('/', url.size() - 2) + 1);
    out.token.pop_back();
    out.server = std::move(*s);
    return out;
  }();
  return made;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Share& s = share();
  std::string input(fuzz::text_of(data, size));
  for (std::size_t at = input.find("TOKEN"); at != std::string::npos; at = input.find("TOKEN", at + s.token.size()))
    input.replace(at, 5, s.token);
  const std::size_t cut = input.find('\0');
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(s.server->port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Closed with a reset: thousands of connections a second would otherwise use up the loopback's
  // ports in TIME_WAIT.
  const linger reset{1, 0};
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)) != 0) std::abort();
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  if (rc != 0 && errno == EINTR) {
    // libFuzzer's timer interrupted the call; the connection goes on being made.
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof(err);
    rc = ::poll(&p, 1, 2000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 0 : -1;
  }
  if (rc != 0) {
    std::fprintf(stderr, "share_connection: no connection: %s\n", std::strerror(errno));
    std::abort();
  }
  send_all(fd, std::string_view(input).substr(0, cut));
  if (cut != std::string::npos) send_all(fd, std::string_view(input).substr(cut + 1));
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buf[16384];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 2000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (answer.size() < 65536) answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Whatever the server says begins as an HTTP/1.1 answer (cut short where the server dropped an
  // answer its peer was too slow to take).
  const std::string_view start = "HTTP/1.1 ";
  if (!answer.empty() && start.substr(0, std::min(answer.size(), start.size())) !=
                             std::string_view(answer).substr(0, std::min(answer.size(), start.size())))
    std::abort();
  return 0;
}
