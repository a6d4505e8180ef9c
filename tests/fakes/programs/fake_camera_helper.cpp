// A stand-in for the Canon and Nikon camera helpers (started as eosbridge or zbridge): reads one
// JSON request a line on standard input, answers one JSON line on standard output, writes the
// JPEG (and fake RAW) files it reports into the media root, logs every line it receives to
// fake-log.txt and follows the fault script fake-script.json, both in its working folder.
//
// Script (every member optional):
//   {"cameras": [...], "settings": {...}, "frame_size": [w, h], "capture_size": [w, h],
//    "ignore_shutdown": bool, "never_exit": bool, "delete_nothing": bool,
//    "raw_file": "path of a file (a generated DNG) whose bytes and extension the RAW captures take",
//    "steps": {"<command>": [step, ...]}}      the n-th request of a command takes step n (the last
//                                              one repeats)
// "cameras" is status's list as given, each {"id", "name", "connection": "usb" | "network",
// "cannotOpen": "permission"} (all but the id optional).
// A step: {"delay_ms": n, "ok": false, "error": "text", "silent_exit": true, "hang": true,
//          "raw": "line", "raw_hex": "hex bytes of a line", "long_line": n, "no_newline": true,
//          "path": "outside" | "link" | "subdir" | "missing" | "number" | "none",
//          "file_bytes": n, "jpeg_size": [w, h], "content": "bytes written in place of the JPEG"}
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json g_script = json::object();
fs::path g_media_root;
std::map<std::string, int> g_counts;
int g_files = 0;

void log_line(const std::string& text) {
  std::ofstream log("fake-log.txt", std::ios::app);
  log << text << "\n";
}

std::vector<unsigned char> make_jpeg(int w, int h, int seed) {
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<unsigned char>((x * 255 / std::max(1, w - 1) + seed * 16) & 255);
      p[1] = static_cast<unsigned char>(y * 255 / std::max(1, h - 1));
      p[2] = static_cast<unsigned char>(128 + (seed * 37 & 127));
    }
  }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0);
  std::vector<unsigned char> bytes(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

void write_file(const fs::path& p, const std::vector<unsigned char>& bytes, size_t pad_to) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Padding after the end-of-image marker: decoders stop before it.
  for (size_t n = bytes.size(); n < pad_to; ++n) f.put('\0');
}

json size_of(const json& step, const char* key, const char* fallback_key, int w, int h) {
  if (step.contains(key)) return step[key];
  if (g_script.contains(fallback_key)) return g_script[fallback_key];
  return json::array({w, h});
}

// Writes a file as the step asks and returns the path value to report (or nothing).
json produce_file(const json& step, const std::string& name, const std::vector<unsigned char>& bytes) {
  std::string how = step.value("path", "");
  size_t pad = step.value("file_bytes", static_cast<size_t>(0));
  if (how == "number") return 42;
  if (how == "none") return nullptr;
  if (how == "missing") return (g_media_root / ("missing-" + name)).string();
  if (how == "outside") {
    fs::path p = g_media_root.parent_path() / ("outside-" + std::to_string(getpid()) + "-" + name);
    write_file(p, bytes, pad);
    return p.string();
  }
  if (how == "link") {
    fs::path target = g_media_root.parent_path() / ("target-" + std::to_string(getpid()) + "-" + name);
    write_file(target, bytes, pad);
    fs::path link = g_media_root / ("link-" + name);
    std::error_code ec;
    fs::remove(link, ec);
    fs::create_symlink(target, link, ec);
    return link.string();
  }
  if (how == "subdir") {
    fs::path p = g_media_root / "sub" / name;
    write_file(p, bytes, pad);
    return p.string();
  }
  fs::path p = g_media_root / name;
  write_file(p, bytes, pad);
  return p.string();
}

json default_settings() {
  auto opts = [](std::initializer_list<std::pair<json, std::string>> items) {
    json a = json::array();
    for (const auto& [v, l] : items) a.push_back({{"value", v}, {"label", l}});
    return a;
  };
  return {{"iso", 100},
          {"isoOptions", opts({{100, "ISO 100"}, {200, "ISO 200"}, {400, "ISO 400"}})},
          {"shutter", "1/125"},
          {"shutterOptions", opts({{"1/60", "1/60"}, {"1/125", "1/125"}})},
          {"aperture", 56},
          {"apertureOptions", opts({{40, "f/4.0"}, {56, "f/5.6"}})},
          {"exposureCompensation", 0},
          {"exposureCompensationOptions", opts({{0, "0"}, {1, "+1/3"}})},
          {"meteringMode", "evaluative"},
          {"meteringModeOptions", opts({{"evaluative", "Evaluative"}})},
          {"whiteBalance", "auto"},
          {"whiteBalanceOptions", opts({{"auto", "Auto"}, {"kelvin", "Kelvin"}})},
          {"imageQuality", "large-fine"},
          {"imageQualityOptions", opts({{"large-fine", "Large fine"}})},
          {"kelvin", 5200},
          {"kelvinSupported", true}};
}

json g_settings;

void emit(const std::string& line, bool newline) {
  std::cout << line;
  if (newline) std::cout << "\n";
  std::cout.flush();
}

[[noreturn]] void hang_forever() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  std::string self = fs::path(argv[0]).filename().string();
  const char* var = self == "zbridge" ? "BRIVANTIS_NIKON_MEDIA_ROOT" : "BRIVANTIS_CANON_MEDIA_ROOT";
  if (const char* root = std::getenv(var)) g_media_root = root;
  {
    std::ifstream in("fake-script.json");
    if (in) g_script = json::parse(in, nullptr, false);
    if (g_script.is_discarded() || !g_script.is_object()) g_script = json::object();
  }
  g_settings = g_script.value("settings", default_settings());
  log_line("pid " + std::to_string(getpid()) + " " + self + " root=" + g_media_root.string());

  std::string line;
  while (std::getline(std::cin, line)) {
    log_line(line);
    json req = json::parse(line, nullptr, false);
    std::string command = req.is_object() ? req.value("command", "") : "";
    if (command == "shutdown") {
      if (g_script.value("ignore_shutdown", false) || g_script.value("never_exit", false)) continue;
      log_line("exit");
      return 0;
    }
    int n = g_counts[command]++;
    json step = json::object();
    if (g_script.contains("steps") && g_script["steps"].contains(command)) {
      const json& list = g_script["steps"][command];
      if (list.is_array() && !list.empty()) step = list[std::min<size_t>(static_cast<size_t>(n), list.size() - 1)];
    }
    if (int d = step.value("delay_ms", 0); d > 0) std::this_thread::sleep_for(std::chrono::milliseconds(d));
    if (step.value("silent_exit", false)) {
      log_line("exit");
      return 0;
    }
    if (step.value("hang", false)) hang_forever();
    bool newline = !step.value("no_newline", false);
    if (step.contains("raw_hex")) {
      // Bytes that JSON cannot carry (invalid UTF-8), given as hexadecimal.
      std::string hex = step["raw_hex"].get<std::string>(), bytes;
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      emit(bytes, newline);
      continue;
    }
    if (step.contains("raw")) {
      emit(step["raw"].get<std::string>(), newline);
      continue;
    }
    if (step.contains("long_line")) {
      // {"ok":true,"pad":"xxx…"} of exactly that many bytes.
      size_t total = step["long_line"].get<size_t>();
      std::string head = "{\"ok\":true,\"pad\":\"";
      std::string tail = "\"}";
      emit(head + std::string(total - head.size() - tail.size(), 'x') + tail, newline);
      continue;
    }
    if (step.contains("ok") && !step["ok"].get<bool>()) {
      json reply = {{"ok", false}};
      if (step.contains("error")) reply["error"] = step["error"];
      emit(reply.dump(), newline);
      continue;
    }
    json reply = {{"ok", true}};
    ++g_files;
    if (command == "status") {
      reply["cameras"] = g_script.value("cameras", json::array({{{"id", "fake-1"}, {"name", "Studio Body"}}}));
    } else if (command == "studio-capture") {
      json size = size_of(step, "jpeg_size", "capture_size", 1600, 1200);
      std::string format = req.value("captureFormat", "jpeg");
      auto jpeg = make_jpeg(size[0].get<int>(), size[1].get<int>(), g_files);
      if (step.contains("content")) {
        const std::string text = step["content"].get<std::string>();
        jpeg.assign(text.begin(), text.end());
      }
      if (format == "jpeg" || format == "jpeg-raw") {
        json p = produce_file(step, "capture-" + std::to_string(g_files) + ".jpg", jpeg);
        if (!p.is_null()) reply["path"] = p;
      }
      if (format == "raw" || format == "jpeg-raw") {
        std::vector<unsigned char> raw = {'F', 'A', 'K', 'E', 'R', 'A', 'W'};
        std::string ext = ".cr3";
        if (g_script.contains("raw_file") && g_script["raw_file"].is_string()) {
          const fs::path given = g_script["raw_file"].get<std::string>();
          std::ifstream in(given, std::ios::binary);
          raw.assign(std::istreambuf_iterator<char>(in), {});
          ext = given.extension().string();
        }
        json rawstep = step;
        if (format == "jpeg-raw") rawstep.erase("path");
        reply["rawPath"] = produce_file(rawstep, "capture-" + std::to_string(g_files) + ext, raw);
      }
    } else if (command == "settings-get") {
      reply.update(g_settings);
    } else if (command == "settings-set") {
      for (auto it = req.begin(); it != req.end(); ++it) {
        if (it.key() != "command" && it.key() != "camera") g_settings[it.key()] = it.value();
      }
      reply.update(g_settings);
    } else if (command == "live-start") {
      // nothing but ok
    } else if (command == "live-frame") {
      json size = size_of(step, "jpeg_size", "frame_size", 1024, 680);
      auto jpeg = make_jpeg(size[0].get<int>(), size[1].get<int>(), g_files);
      json p = produce_file(step, "frame-" + std::to_string(g_files) + ".jpg", jpeg);
      if (!p.is_null()) reply["path"] = p;
    } else {
      reply = {{"ok", false}, {"error", "Unknown command"}};
    }
    emit(reply.dump(), newline);
  }
  if (g_script.value("never_exit", false)) hang_forever();
  log_line("exit");
  return 0;
}
