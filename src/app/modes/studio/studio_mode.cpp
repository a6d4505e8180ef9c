// The tethered studio's hooks: its construction, its export and originals jobs in the per-frame
// update, the camera it holds while an original is saved, the Tethered choice of the mode screen
// (the operator's Tethered page, out of the kiosk window), and the page itself.
#include "app/modes/studio/studio_mode.h"

#include <nlohmann/json.hpp>

#include "app/booth_page.h"
#include "app/jobs_capture.h"
#include "app/modes/studio/jobs_studio.h"
#include "app/modes/studio/studio_page.h"
#include "studio/originals.h"
#include "studio/studio_settings.h"

namespace app {

void construct_studio(ModeContextOf<StudioArea> ctx) {
  StudioArea& st = ctx.area;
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

namespace {

void studio_frame_step(App& app, Frame& frame, FramePlace place) {
  if (place == FramePlace::Exports) poll_studio_export_rx(app, frame);
  if (place == FramePlace::Jobs) poll_studio_originals_rx(app, frame);
}

bool studio_holds_camera(ModeReadingOf<StudioArea> ctx) { return ctx.area.originals_rx.has_value(); }

bool studio_capture_blocked(ModeContext ctx) {
  if (!studio_holds_camera(ctx)) return false;
  set_status(ctx, "Wait for Studio to finish saving the original");
  return true;
}

bool studio_chosen(App& app, Frame& frame, bool operator_lock) {
  app.shell.page_id = "tethered";
  set_status(app, "");
  if (app.workspace.kiosk.window_flag && !operator_lock && !app.shell.preview_mode) leave_kiosk_window(app, frame);
  return true;
}

// The studio's settings of this computer.
void studio_reset_documents(const std::filesystem::path& data, std::string_view, std::string_view, ResetPlace place,
                            std::vector<MachineDocument>& out) {
  if (place == ResetPlace::MachineSettings) out.push_back({data / "studio" / "settings.json"});
}

}  // namespace

const ModeHooks kStudioMode{
    .name = "studio",
    .mode = guest::BoothMode::Tethered,
    .construct = own_area<construct_studio>,
    .settings_reset = own_area<+[](ModeContextOf<StudioArea> ctx) { ctx.area.form.settings = {}; }>,
    .reset_documents = studio_reset_documents,
    .guest_live_view = false,
    .holds_camera = own_area<studio_holds_camera>,
    .capture_blocked = studio_capture_blocked,
    .chosen = studio_chosen,
    .frame_step = studio_frame_step,
    .writes_upload_queue = own_area<+[](ModeReadingOf<StudioArea> ctx) { return ctx.area.export_rx.has_value(); }>,
    .settings_page = draw_tethered_page,
};

}  // namespace app
