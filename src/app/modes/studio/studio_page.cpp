#include "app/modes/studio/studio_page.h"

#include <nlohmann/json.hpp>
#include <type_traits>

#include "app/jobs_capture.h"
#include "app/modes/studio/jobs_studio.h"
#include "base/assets.h"
#include "camera/camera.h"
#include "cloud/api.h"
#include "core/core.h"
#include "image/codec.h"
#include "studio/studio_settings.h"

namespace app {

namespace sp = views::studio_page;
namespace fs = std::filesystem;

namespace {

bool raw_without_companion(const StudioArea& st) {
  for (const auto& o : st.originals) {
    if (o.id != st.selected_id) continue;
    if (o.companion_file) return false;
    std::string ext = fs::path(o.original_file).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext != ".jpg" && ext != ".jpeg";
  }
  return false;
}

void select_sample(App& app) {
  StudioArea& st = app.studio;
  st.selected_id = std::string(sp::kSampleId);
  st.form.recipe = {};
  st.form.show_original = false;
  st.preview.reset();
  st.texture.reset();
  if (auto bytes = assets::find("studio/sample.png")) {
    if (auto decoded = image::decode(*bytes)) st.preview = studio_preview_image(std::move(*decoded));
  }
  load_studio_original_texture(app);
}

void import_original(App& app) {
  auto original = core::pick_studio_original_file();
  if (!original) return;
  std::optional<fs::path> companion;
  const std::string ext = original->extension().string();
  if (!ext.empty()) {
    std::string lower = ext.substr(1);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "jpg" && lower != "jpeg") companion = core::pick_studio_jpeg_companion_file();
  }
  start_studio_originals_import(app, *original, companion);
}

void save_adjustments(App& app) {
  StudioArea& st = app.studio;
  if (!app.account.account_id) return;
  auto root = st.originals_root ? st.originals_root() : studio_store::originals_root();
  core::Status saved = root ? studio_store::save_recipe(st.form.recipe, *root, *app.account.account_id,
                                                        app.account.active_event_id, st.selected_id)
                            : core::Status(core::fail(root.error()));
  st.studio_status = saved ? "Studio adjustments saved" : "Could not save Studio adjustments: " + saved.error().text;
}

}  // namespace

core::Status save_studio_settings_at(const studio_store::StudioSettings& settings,
                                     const core::Result<fs::path>& folder) {
  if (!folder) return core::fail(folder.error());
  return studio_store::save_studio_settings(settings, *folder);
}

void prepare_studio_originals(App& app) {
  if (app.shell.preview_mode) {
    if (app.studio.selected_id != sp::kSampleId) select_sample(app);
    return;
  }
  load_studio_originals(app);
}

namespace {

// What else holds the camera or the upload worker: the guest's capture, the operator's camera jobs,
// a running upload.
void studio_busy_flags(const App& app, sp::StudioPageView& v) {
  const CameraArea& c = app.camera;
  v.camera_busy = guest_capture_running(app) || operator_camera_job_running(c);
  v.dslr_selected = camera::is_dslr_camera_id(c.selected_camera_id);
  v.upload_worker_running = app.uploads.upload_run_rx.has_value();
}

}  // namespace

sp::StudioPageView studio_page_view(App& app, std::vector<sp::OriginalRow>& rows) {
  StudioArea& st = app.studio;
  rows.clear();
  if (!app.shell.preview_mode)
    for (const auto& o : st.originals) rows.push_back({o.id, o.filename, o.bytes});
  sp::StudioPageView v{st.form, st.studio_status, rows, st.selected_id};
  v.preview_mode = app.shell.preview_mode;
  v.signed_in = signed_in(app.account);
  v.has_account_id = app.account.account_id.has_value();
  v.has_active_event = !app.account.active_event_id.empty();
  v.originals_job_running = st.originals_rx.has_value();
  studio_busy_flags(app, v);
  v.has_preview = st.preview.has_value();
  if (st.texture && *st.texture)
    v.preview_texture = ui::TextureRef{st.texture->id(), static_cast<float>(st.texture->width()),
                                       static_cast<float>(st.texture->height())};
  v.selected_raw_without_companion = !st.preview && raw_without_companion(st);
  v.export_job_running = st.export_rx.has_value();
  const AccountArea& a = app.account;
  v.session_present =
      a.client && a.account_id && a.account_name && api::session_from_client(*a.client, *a.account_id, *a.account_name);
  return v;
}

void apply_studio_action(App& app, Frame&, const sp::StudioAction& action) {
  StudioArea& st = app.studio;
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, sp::BrowseExportFolder>) {
          if (auto folder = core::pick_folder()) st.form.settings.export_folder = folder->string();
        } else if constexpr (std::is_same_v<A, sp::SaveStudioSettings>) {
          auto saved = save_studio_settings_at(st.form.settings, studio_store::studio_dir());
          st.studio_status = saved ? "Studio settings saved" : "Could not save Studio settings: " + saved.error().text;
        } else if constexpr (std::is_same_v<A, sp::OpenNewest>) {
          if (!st.originals.empty()) select_studio_original(app, st.originals.front().id);
        } else if constexpr (std::is_same_v<A, sp::CaptureOriginal>) {
          start_studio_capture(app);
        } else if constexpr (std::is_same_v<A, sp::ImportOriginal>) {
          import_original(app);
        } else if constexpr (std::is_same_v<A, sp::RefreshOriginals>) {
          st.originals_event.clear();
          load_studio_originals(app);
        } else if constexpr (std::is_same_v<A, sp::SelectOriginal>) {
          select_studio_original(app, a.id);
        } else if constexpr (std::is_same_v<A, sp::SaveAdjustments>) {
          save_adjustments(app);
        } else if constexpr (std::is_same_v<A, sp::CheckExport>) {
          start_studio_export_check(app);
        } else if constexpr (std::is_same_v<A, sp::ApproveExport>) {
          if (auto chosen = core::save_studio_jpeg_dialog()) start_studio_export_approval(app, *chosen, a.approve);
        }
      },
      action);
}

void draw_tethered_page(App& app, Frame& frame) {
  prepare_studio_originals(app);
  std::vector<sp::OriginalRow> rows;
  sp::StudioPageView view = studio_page_view(app, rows);
  std::optional<sp::StudioAction> action = sp::draw_studio_page(view);
  if (app.studio.form.render_wanted) {
    app.studio.form.render_wanted = false;
    load_studio_original_texture(app);
  }
  if (action) apply_studio_action(app, frame, *action);
}

}  // namespace app
