// Construction and per-frame steps of the tethered studio.
#include "app/jobs_capture.h"
#include "app/modes/studio/jobs_studio.h"
#include "app/steps.h"
#include "studio/originals.h"
#include "studio/studio_settings.h"

namespace app {

void construct_studio(App& app) {
  StudioArea& st = app.studio;
  st.form.recipe = {};
  // Any failure (no data folder, a damaged or too large document, a removed export folder) leaves
  // all three settings at their defaults.
  st.form.settings = {};
  if (auto dir = studio_store::studio_dir())
    if (auto loaded = studio_store::load_studio_settings(*dir)) st.form.settings = *loaded;
  st.originals_root = [] { return studio_store::originals_root(); };
  st.capture_original = [](const std::filesystem::path& root, const std::string& account_id,
                           const std::string& event_id, std::span<const std::uint8_t> jpeg) {
    return studio_store::capture_original(root, account_id, event_id, jpeg);
  };
  st.import_original = [](const std::filesystem::path& root, const std::string& account_id, const std::string& event_id,
                          const std::filesystem::path& capture, const std::optional<std::filesystem::path>& companion) {
    return studio_store::import_original(root, account_id, event_id, capture, companion);
  };
}

void poll_studio_export_rx(App& app, Frame& frame) { poll_studio_export(app, frame); }
void poll_studio_originals_rx(App& app, Frame& frame) { poll_studio_capture(app, frame); }

}  // namespace app
