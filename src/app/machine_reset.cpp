#include "app/machine_reset.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "app/modes/registry.h"
#include "base/ids.h"
#include "core/core.h"
#include "store/store.h"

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
  const std::string_view safe_account = account ? std::string_view(*account_id) : std::string_view();
  const std::string_view safe_event = ids::is_safe_id(active_event_id, 128) ? active_event_id : std::string_view();
  if (account && ids::is_safe_id(*account_id, 100)) file(d / "kiosk" / (*account_id + ".json"));
  if (account) file(d / *account_id / "effects" / "settings.json");
  modes_reset_documents(d, safe_account, safe_event, ResetPlace::AccountSettings, out);
  modes_reset_documents(d, safe_account, safe_event, ResetPlace::MachineSettings, out);
  out.push_back({d / "insta360", true});
  modes_reset_documents(d, safe_account, safe_event, ResetPlace::EventSettings, out);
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

core::Status remove_machine_settings(const std::optional<std::string>& account_id, std::string_view active_event_id) {
  return remove_machine_documents(machine_settings_documents(account_id, active_event_id));
}

}  // namespace app
