#include "camera/camera_helper.h"

#include <algorithm>

#include <openssl/rand.h>
#include <nlohmann/json.hpp>

#include <array>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace camera {
namespace {

std::mutex g_config_mutex;
HelperConfig g_config;

const char* const kShutdownLine = "{\"command\":\"shutdown\"}\n";

}  // namespace

std::string_view helper_prefix(CameraHelperKind kind) { return kind == CameraHelperKind::Nikon ? "nikon" : "canon"; }
std::string_view helper_label(CameraHelperKind kind) { return kind == CameraHelperKind::Nikon ? "Nikon" : "Canon"; }
std::string_view helper_folder(CameraHelperKind kind) {
  return kind == CameraHelperKind::Nikon ? "nikon-camera" : "canon-camera";
}
std::string_view helper_executable(CameraHelperKind kind) {
  return kind == CameraHelperKind::Nikon ? "zbridge" : "eosbridge";
}
std::string_view helper_media_root_var(CameraHelperKind kind) {
  return kind == CameraHelperKind::Nikon ? "BRIVANTIS_NIKON_MEDIA_ROOT" : "BRIVANTIS_CANON_MEDIA_ROOT";
}

HelperConfig helper_config() {
  std::lock_guard lock(g_config_mutex);
  return g_config;
}

void set_helper_config(const HelperConfig& config) {
  std::lock_guard lock(g_config_mutex);
  g_config = config;
}

core::Result<std::filesystem::path> camera_temp_dir() { return platform::private_temp_dir(); }

std::size_t remove_abandoned_media_roots(const std::filesystem::path& temp_dir, std::chrono::nanoseconds min_age) {
  namespace fs = std::filesystem;
  static constexpr std::string_view kPrefixes[] = {"brivantis-canon-", "brivantis-camera-settings-"};
  const auto now = fs::file_time_type::clock::now();
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(temp_dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (std::none_of(std::begin(kPrefixes), std::end(kPrefixes),
                     [&](std::string_view p) { return name.starts_with(p); }))
      continue;
    std::error_code sec;
    if (!fs::is_directory(it->symlink_status(sec)) || sec) continue;
    const auto modified = fs::last_write_time(it->path(), sec);
    if (sec || modified > now || now - modified < min_age) continue;
    if (platform::folder_locked(it->path())) continue;  // a helper still runs with it
    if (fs::remove_all(it->path(), sec) > 0 && !sec) ++removed;
  }
  return removed;
}

std::string random_uuid() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    // The random source failing is not something a camera operation can work around.
    throw std::runtime_error("random source unavailable");
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  std::string out;
  static const char* hex = "0123456789abcdef";
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 15]);
  }
  return out;
}

core::Result<std::filesystem::path> helper_executable_path(CameraHelperKind kind) {
  std::filesystem::path dir;
  if (auto configured = helper_config().program_dir) {
    dir = *configured;
  } else {
    auto self = platform::own_executable_path();
    if (!self) return std::unexpected(self.error());
    dir = self->parent_path();
  }
  return dir / helper_folder(kind) / helper_executable(kind);
}

core::Result<platform::HelperProcess> spawn_camera_helper(const std::filesystem::path& media_root,
                                                          CameraHelperKind kind) {
  auto exe = helper_executable_path(kind);
  if (!exe) return std::unexpected(exe.error());
  if (!exe->has_parent_path()) return core::fail_other("Missing Canon helper directory");
  platform::HelperSpawn spawn;
  spawn.program = *exe;
  spawn.cwd = exe->parent_path();
  spawn.env = {{std::string(helper_media_root_var(kind)), media_root.string()}};
  return platform::HelperProcess::spawn(spawn);
}

core::Result<std::string> request_line(const nlohmann::json& request) {
  try {
    return request.dump() + "\n";
  } catch (const std::exception& e) {
    return core::fail_other(e.what());
  }
}

namespace {

// Waits until the deadline for the process to exit, checking every exit_poll.
core::Status wait_for_exit(platform::HelperProcess& process, std::chrono::steady_clock::time_point deadline,
                           std::chrono::milliseconds poll) {
  for (;;) {
    auto exited = process.has_exited();
    if (!exited) return std::unexpected(exited.error());
    if (*exited) return {};
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace

core::Result<nlohmann::json> parse_reply(std::string_view line) {
  try {
    return nlohmann::json::parse(line);
  } catch (const std::exception& e) {
    return core::fail_other(e.what());
  }
}

core::Result<nlohmann::json> apply_success_rule(nlohmann::json reply, std::string_view fallback) {
  if (reply.is_object()) {
    auto ok = reply.find("ok");
    if (ok != reply.end() && ok->is_boolean() && ok->get<bool>()) return reply;
    auto err = reply.find("error");
    if (err != reply.end() && err->is_string()) return core::fail_other(err->get<std::string>());
  }
  return core::fail_other(std::string(fallback));
}

core::Result<nlohmann::json> run_helper_command(const nlohmann::json& request, const std::filesystem::path& media_root,
                                                std::chrono::milliseconds timeout, CameraHelperKind kind) {
  auto line = request_line(request);
  if (!line) return std::unexpected(line.error());
  auto started = spawn_camera_helper(media_root, kind);
  if (!started) return std::unexpected(started.error());
  platform::HelperProcess process = std::move(*started);
  auto poll = helper_config().exit_poll;
  auto deadline = std::chrono::steady_clock::now() + timeout;

  LineReceiver lines;
  auto result = [&]() -> core::Result<nlohmann::json> {
    if (!process.has_stdin()) return core::fail_other("Canon helper input unavailable");
    if (auto w = process.write_stdin(*line); !w) return std::unexpected(w.error());
    auto out = process.take_stdout();
    if (!out) return core::fail_other("Canon helper output unavailable");
    lines = start_line_reader(std::move(*out));

    std::string first;
    if (lines.recv_until(first, deadline) != chan::RecvStatus::Value) {
      return core::fail_other("Canon helper did not respond");
    }
    if (first.empty() || first.back() != '\n') return core::fail_other("Invalid Canon helper response");
    first.pop_back();
    auto reply = parse_reply(first);
    if (!reply) return reply;
    auto ok = apply_success_rule(std::move(*reply), "Canon request failed");
    if (!ok) return ok;
    (void)process.write_stdin(kShutdownLine, std::chrono::milliseconds(100));
    if (auto w = wait_for_exit(process, deadline, poll); !w) return std::unexpected(w.error());
    return ok;
  }();

  auto exited = process.has_exited();
  if (!exited || !*exited) process.kill_and_wait();
  process.release();
  lines.reset();
  return result;
}

core::Result<nlohmann::json> helper_request(platform::HelperProcess& process, LineReceiver& lines,
                                            const nlohmann::json& request) {
  auto line = request_line(request);
  if (!line) return std::unexpected(line.error());
  auto timeout = helper_config().request_timeout;
  if (auto w = process.write_stdin(*line, timeout); !w) return std::unexpected(w.error());
  std::string reply_line;
  switch (lines.recv_for(reply_line, timeout)) {
    case chan::RecvStatus::Value:
      break;
    case chan::RecvStatus::Disconnected:
      return core::fail_other("channel is empty and sending half is closed");
    default:
      return core::fail_other("timed out waiting on channel");
  }
  if (!reply_line.empty() && reply_line.back() == '\n') reply_line.pop_back();
  auto reply = parse_reply(reply_line);
  if (!reply) return reply;
  return apply_success_rule(std::move(*reply), "Canon preview failed");
}

core::Result<std::filesystem::path> check_helper_file(const nlohmann::json& reply, std::string_view member,
                                                      const std::filesystem::path& canonical_root) {
  const nlohmann::json* value = nullptr;
  if (reply.is_object()) {
    auto it = reply.find(member);
    if (it != reply.end()) value = &*it;
  }
  if (value == nullptr || !value->is_string()) {
    return core::fail_other(fmt::format("Camera helper did not return {}", member));
  }
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(value->get<std::string>(), ec);
  if (ec) return core::fail(core::Error::from_error_code(ec, "Camera helper file"));
  auto parent = canonical.parent_path();
  if (!std::equal(parent.begin(), parent.end(), canonical_root.begin(), canonical_root.end()) ||
      !std::filesystem::is_regular_file(canonical, ec)) {
    return core::fail_other("Invalid file from camera helper");
  }
  return canonical;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      n = 1;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      n = 2;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

void read_helper_lines(platform::PipeReader pipe, LineSender lines) {
  std::array<char, 8192> buf{};
  std::size_t have = 0;  // bytes in buf not yet consumed
  std::size_t start = 0;
  std::string line;
  for (;;) {
    // Take what the buffer holds up to a line feed.
    if (start == have) {
      auto got = pipe.read_some(buf.data(), buf.size());
      if (!got || *got == 0) break;
      start = 0;
      have = *got;
    }
    std::size_t room = kMaxHelperLine - line.size();
    std::size_t avail = std::min(have - start, room);
    std::string_view chunk(buf.data() + start, avail);
    auto lf = chunk.find('\n');
    if (lf == std::string_view::npos) {
      line.append(chunk);
      start += avail;
      if (line.size() >= kMaxHelperLine) break;  // the limit reached without a line feed
      continue;
    }
    line.append(chunk.substr(0, lf + 1));
    start += lf + 1;
    if (!is_valid_utf8(line)) break;
    if (!lines.send(std::move(line))) break;
    line.clear();
  }
  pipe.close();
  lines.reset();
}

LineReceiver start_line_reader(platform::PipeReader pipe) {
  auto [tx, rx] = chan::channel<std::string>();
  std::thread(read_helper_lines, std::move(pipe), std::move(tx)).detach();
  return std::move(rx);
}

void remove_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace camera
