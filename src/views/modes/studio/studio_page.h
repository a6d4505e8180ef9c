#pragma once
// The Tethered Studio page: the Studio settings cards, the active Event's originals, the working
// preview with brush painting, and the adjustment editor. The Studio settings and the editor's
// working state are edited in place (StudioForm, held by app); every other effect goes out as an
// action, and a recipe change asks for one preview render through `StudioForm::render_wanted`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "studio/studio_settings.h"
#include "studio/tone_recipe.h"
#include "ui/cards.h"

namespace views::studio_page {

inline constexpr std::string_view kSampleId = "studio-preview-sample";

// The brush stroke in progress: its last point as fractions of the picture.
struct BrushStroke {
  bool active = false;
  float x = 0, y = 0;
  bool operator==(const BrushStroke&) const = default;
};

// The page's working state, kept by app between frames.
struct StudioForm {
  studio_store::StudioSettings settings;
  studio_store::ToneRecipe recipe;
  bool show_original = false;
  bool paint_brush = false;
  BrushStroke stroke;
  int mixer_band = 0;          // 0 "Red" … 7 "Magenta"
  bool render_wanted = false;  // the preview must be rendered again (set by the page, cleared by app)
};

struct OriginalRow {
  std::string id;
  std::string filename;
  std::uint64_t bytes = 0;
};

struct StudioPageView {
  StudioForm& form;
  const std::string& status;
  const std::vector<OriginalRow>& originals;
  const std::string& selected_id;
  bool preview_mode = false;
  bool signed_in = false;
  bool has_account_id = false;
  bool has_active_event = false;
  bool originals_job_running = false;  // a capture or an import
  bool camera_busy = false;            // another camera job holds the camera
  bool dslr_selected = false;          // the selected camera is a Canon or Nikon camera
  bool has_preview = false;            // the working preview exists
  std::optional<ui::TextureRef> preview_texture;
  bool selected_raw_without_companion = false;  // listed, no companion, stored file not a JPEG
  bool export_job_running = false;
  bool session_present = false;  // an account session for the approval
  bool upload_worker_running = false;
  float available_width = -1;  // < 0: the window's own
};

struct BrowseExportFolder {};
struct SaveStudioSettings {};
struct OpenNewest {};  // "Show the latest photo automatically" turned on
struct CaptureOriginal {};
struct ImportOriginal {};
struct RefreshOriginals {};
struct SelectOriginal {
  std::string id;
};
struct SaveAdjustments {};
struct CheckExport {};
struct ApproveExport {
  bool approve = true;  // false: "Save approved JPEG…" (confirm an earlier approval)
};
using StudioAction = std::variant<BrowseExportFolder, SaveStudioSettings, OpenNewest, CaptureOriginal, ImportOriginal,
                                  RefreshOriginals, SelectOriginal, SaveAdjustments, CheckExport, ApproveExport>;

// ---- rules the page applies (headless-testable) ----
// "file.jpg · 3 MB": the size in whole MiB, rounded down.
std::string original_row_text(const OriginalRow& row);
ui::Tone studio_status_tone(std::string_view status);
// The slider value after a drag: inside [min, max], in multiples of `step` (0: continuous).
float snap_slider(float value, float min, float max, float step);
// Whether the recipe differs from the snapshot (a NaN on either side counts as a difference).
bool recipe_changed(const studio_store::ToneRecipe& before, const studio_store::ToneRecipe& after);
// The mask a press on "Add …" appends: enabled, centred, size 0.5, feather 0.5, no adjustment.
studio_store::ExposureMask new_mask();
// One frame of brush painting at the pointer `p` (fractions of a w × h picture; none: no pointer),
// with `pressed` the primary button clicking or dragging on the picture. True when points were added.
bool paint_brush_frame(studio_store::BrushMask& brush, BrushStroke& stroke, bool pressed,
                       std::optional<std::pair<float, float>> p, float w, float h);
bool capture_enabled(const StudioPageView& view);
bool check_export_enabled(const StudioPageView& view);
bool approve_enabled(const StudioPageView& view);
bool save_approved_enabled(const StudioPageView& view);

// ---- drawing ----
// The page for the page id "tethered".
std::optional<StudioAction> draw_studio_page(const StudioPageView& view);
// The "Adjustments" card body.
void draw_studio_adjustment_editor(const StudioPageView& view, std::optional<StudioAction>& action);
// The "Photo preview" card body (painting goes into the form's brush).
void draw_studio_preview_panel(const StudioPageView& view);
// The editor's sections, each on the values it edits.
void draw_tone_curve_section(std::array<std::uint8_t, 3>& curve);
void draw_studio_color_band_chooser(int& band);
void draw_color_mixer_section(std::array<studio_store::MixerBand, 8>& mixer, int& band);
void draw_detail_section(std::uint8_t& sharpening, std::uint8_t& noise_reduction);
void draw_masks_section(std::vector<studio_store::ExposureMask>& linear,
                        std::vector<studio_store::ExposureMask>& radial);
void draw_brush_mask_section(studio_store::BrushMask& brush, bool& paint_brush);

}  // namespace views::studio_page
