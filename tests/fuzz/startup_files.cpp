// The files the booth reads as it starts, as they may lie on the disk after a crash, a full disk
// or another program's hand: the session file, camera.conf, installation-id, the print settings
// files and kiosk.json (the window-state file has a target of its own, gui_state, at the level of
// the toolkit that reads it). The first byte picks the file; the rest is its content, read by the loader
// the booth calls.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "camera/camera.h"
#include "cloud/installation_id.h"
#include "cloud/session.h"
#include "core/kiosk.h"
#include "fuzz_support.h"
#include "print/print_settings.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct StartupFile {
  const char* name;
  void (*load)(const fs::path& data_dir, const fs::path& file);
};

const StartupFile kFiles[] = {
    // The session file's text once unprotected (unprotecting needs this machine's key).
    {"session.dpapi", [](const fs::path&, const fs::path& f) { (void)session::parse_session(read_text(f)); }},
    {"camera.conf", [](const fs::path& d, const fs::path&) { (void)camera::load_selected_camera(d); }},
    {"installation-id",
     [](const fs::path&, const fs::path& f) { (void)cloud::validate_installation_id(read_text(f)); }},
    {"printer.conf", [](const fs::path& d, const fs::path&) { (void)print::load_selected_printer(d); }},
    {"print-copies.conf", [](const fs::path& d, const fs::path&) { (void)print::load_print_copies(d); }},
    {"print-color-management.conf", [](const fs::path& d, const fs::path&) { (void)print::load_color_management(d); }},
    {"print-icc.conf", [](const fs::path& d, const fs::path&) { (void)print::load_icc_profile_choice(d); }},
    {"print-paper.json", [](const fs::path& d, const fs::path&) { (void)print::paper_for_printer(d, "DNP_DS-RX1"); }},
    {"kiosk.json", [](const fs::path&, const fs::path& f) { (void)settings_ui::parse_kiosk_settings_file(f); }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const fs::path dir = [] {
    fs::path d = fuzz::scratch_dir() / "data";
    fs::create_directories(d);
    return d;
  }();
  const StartupFile& file = kFiles[data[0] % std::size(kFiles)];
  const fs::path path = dir / file.name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  file.load(dir, path);
  std::error_code ec;
  fs::remove(path, ec);
  return 0;
}
