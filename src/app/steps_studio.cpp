// Construction and per-frame steps of the tethered studio.
#include <nlohmann/json.hpp>

#include "app/jobs_capture.h"
#include "app/steps.h"
#include "studio/originals.h"
#include "studio/studio_settings.h"

namespace app {

namespace {

core::Result<nlohmann::json> record_json(core::Result<studio_store::Original> r) {
  if (!r) return core::fail(r.error());
  return nlohmann::json::parse(studio_store::original_to_json(*r));
}

}  // namespace

void construct_studio(App& app) {
  StudioCapture& st = app.results.studio;
  st.studio_recipe = {};
  // Any failure (no data folder, a damaged or too large document, a removed export folder) leaves
  // all three settings at their defaults.
  st.studio_settings = {};
  if (auto dir = studio_store::studio_dir())
    if (auto loaded = studio_store::load_studio_settings(*dir)) st.studio_settings = *loaded;
  st.capture_format = std::string(studio_store::capture_format_text(st.studio_settings.capture_format));
  st.originals_root = [] { return studio_store::originals_root(); };
  st.capture_original = [](const std::filesystem::path& root, const std::string& account_id,
                           const std::string& event_id, const std::vector<std::uint8_t>& jpeg) {
    return record_json(studio_store::capture_original(root, account_id, event_id, jpeg));
  };
  st.import_original = [](const std::filesystem::path& root, const std::string& account_id, const std::string& event_id,
                          const std::filesystem::path& capture, const std::optional<std::filesystem::path>& companion) {
    return record_json(studio_store::import_original(root, account_id, event_id, capture, companion));
  };
}

void poll_studio_export_rx(App&, Frame&) {}
void poll_studio_originals_rx(App& app, Frame& frame) { poll_studio_capture(app, frame); }

}  // namespace app
