// Request lines as eosbridge and zbridge read them, answered by the helpers' own code against the
// simulated camera of tests/fakes/programs/ptpip_camera (a Canon EOS and a Nikon body, started once
// and kept, with the session the helper opened). The first byte picks the make; the rest is up to
// six lines. Every line but shutdown gets one reply by its deadline (a capture's is 4 s here):
// a JSON object with "ok", no longer than the booth reads.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge.h"
#include "fuzz_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Starts a simulated camera and returns its PTP/IP address; it ends when this process does (its
// input closes).
std::string start_camera(const char* make) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string program = std::string(FAKES_DIR) + "/ptpip_camera";
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--make"), const_cast<char*>(make), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  if (line.rfind("port ", 0) != 0) std::abort();
  return "127.0.0.1:" + line.substr(5);
}

dslr::Bridge& bridge(bool canon) {
  static dslr::Bridge* made[2] = {};
  static const bool ready = [] {
    const fs::path home = fuzz::scratch_dir() / "home";
    fs::create_directories(home / "canon");
    fs::create_directories(home / "nikon");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("BOOTHDESK_DSLR_CAPTURE_DEADLINE_S", "4", 1);
    ::setenv("EOSBRIDGE_PTPIP_CAMERAS", start_camera("canon").c_str(), 1);
    ::setenv("ZBRIDGE_PTPIP_CAMERAS", start_camera("nikon").c_str(), 1);
    ::setenv("BRIVANTIS_CANON_MEDIA_ROOT", (home / "canon").c_str(), 1);
    ::setenv("BRIVANTIS_NIKON_MEDIA_ROOT", (home / "nikon").c_str(), 1);
    made[0] = new dslr::Bridge(dslr::kCanon);
    made[1] = new dslr::Bridge(dslr::kNikon);
    return true;
  }();
  (void)ready;
  return *made[canon ? 0 : 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  dslr::Bridge& b = bridge(data[0] % 2 == 0);
  const std::string_view rest = fuzz::text_of(data + 1, size - 1);
  std::size_t at = 0;
  for (int n = 0; n < 6 && at < rest.size(); ++n) {
    std::size_t end = rest.find('\n', at);
    if (end == std::string_view::npos) end = rest.size();
    const std::string line(rest.substr(at, end - at));
    at = end + 1;
    if (line.empty()) continue;
    const auto due = std::chrono::steady_clock::now() + dslr::deadline_of(line).limit;
    auto reply = b.answer(line);
    // A moment over the deadline for the answer's own work on a loaded machine.
    if (std::chrono::steady_clock::now() > due + std::chrono::seconds(1)) std::abort();
    if (!reply) continue;  // shutdown
    if (reply->size() > dslr::kMaxReply) std::abort();
    const nlohmann::json r = nlohmann::json::parse(*reply, nullptr, false);
    if (!r.is_object() || !r.contains("ok") || !r["ok"].is_boolean()) std::abort();
  }
  return 0;
}
