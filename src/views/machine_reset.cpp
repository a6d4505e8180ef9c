#include "views/machine_reset.h"

#include <system_error>

#include "base/ids.h"
#include "core/core.h"
#include "store/store.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace app {

std::vector<MachineDocument> machine_settings_documents(const std::optional<std::string>& account_id,
                                                        std::string_view active_event_id) {
  std::vector<MachineDocument> out;
  auto data = core::app_data_dir();
  if (!data) return out;
  const std::filesystem::path& d = *data;
  auto file = [&](std::filesystem::path p) { out.push_back({std::move(p), false}); };
  for (const char* name :
       {"timing.conf", "welcome.json", "live-view.json", "sound.conf", "camera.conf", "webcam-settings.json",
        "printer.conf", "print-copies.conf", "print-fit.json", "print-paper.json", "print-color-adjustments.json",
        "print-calibration.json", "print-color-management.conf", "print-icc.conf", "print-ipp.json",
        "dnp-cut-mode.json", "face-guide.json", "kiosk.json"})
    file(d / name);
  const bool account = account_id && ids::is_safe_id(*account_id, 128);
  if (account && ids::is_safe_id(*account_id, 100)) file(d / "kiosk" / (*account_id + ".json"));
  if (account) {
    file(d / *account_id / "effects" / "settings.json");
    file(d / "ai" / *account_id / "settings.json");
    file(d / *account_id / "horoscope-settings.json");
    file(d / "selection-cache" / *account_id / "horoscope-settings.json");
  }
  file(d / "studio" / "settings.json");
  out.push_back({d / "insta360", true});
  if (account && !active_event_id.empty() && ids::is_safe_id(active_event_id, 128))
    file(d / "video-ai" / *account_id / std::string(active_event_id) / "settings.json");
  return out;
}

core::Status remove_machine_document(const MachineDocument& doc) {
  std::error_code ec;
  if (doc.folder) {
    if (auto st = store::delete_settings_with_prefix(doc.path); !st) return st;
    std::filesystem::remove_all(doc.path, ec);
  } else {
    if (auto st = store::delete_setting(doc.path); !st) return st;
    std::filesystem::remove(doc.path, ec);
  }
  if (ec && ec != std::errc::no_such_file_or_directory) return core::fail(core::Error::from_error_code(ec));
  return {};
}

core::Status remove_machine_documents(const std::vector<MachineDocument>& documents) {
  for (const auto& doc : documents) {
    if (auto st = remove_machine_document(doc); !st)
      return core::fail_other("Could not reset settings: " + doc.path.string() + ": " + st.error().text);
  }
  return {};
}

}  // namespace app

namespace settings_ui {

void draw_reset_settings_buttons(bool& confirmed, bool& close) {
  if (ui::add(ui::danger_button("Reset settings")).clicked) {
    confirmed = true;
    close = true;
  }
  ImGui::SameLine();
  if (ui::add_button("Cancel").clicked) close = true;
}

void draw_reset_settings_dialog(bool& confirmed, bool& close) {
  ui::label("Reset all machine settings?", {.size = 18, .bold = true, .colour = ui::colour::kText});
  ui::space(4);
  ui::caption(
      "Timing, Screen, Live View, Sound, Kiosk, Camera, Printer, Studio, AI, Filters, Stickers, Face Guide and the "
      "active Video AI settings return to their defaults. Events, Templates, local Results and queued uploads are "
      "kept.");
  ui::space(10);
  draw_reset_settings_buttons(confirmed, close);
}

}  // namespace settings_ui
