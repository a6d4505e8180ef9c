/*
 * Draws the Studio page in immediate mode: settings, the Event's originals, the photo preview and
 * the adjustment editor. Widgets edit the form behind the page view in place, while work for the
 * caller leaves as one optional action that a later click in the same frame overwrites. The
 * preview and the editor share the form's recipe, brush stroke and render_wanted flag: either one
 * sets the flag when the picture must be rendered again. Without an active Event, drawing stops
 * after the settings and the status line. The small wrappers around the widgets also report what
 * they drew to the kit's probe.
 */
#include "views/modes/studio/studio_page.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/draw_slot.h"
#include "ui/pages.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/two_columns.h"

namespace views::studio_page {

using studio_store::ExposureMask;
using studio_store::ToneRecipe;

namespace {

constexpr std::size_t kMaxPoints = studio_store::kMaxBrushPoints;
constexpr std::size_t kMaxMasks = studio_store::kMaxMasks;
// The position of a name is also the index of its band in the recipe's mixer, so the order here
// must match the stored bands.
constexpr const char* kBandNames[8] = {"Red", "Orange", "Yellow", "Green", "Aqua", "Blue", "Purple", "Magenta"};

// A NaN on either side counts as a difference, even against another NaN, so a recipe holding one
// compares as changed against its own copy.
bool differs(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

// The nine adjustments shared by the brush and the masks, in their slider order.
template <class M>
bool block_differs(const M& a, const M& b) {
  return differs(a.exposure, b.exposure) || differs(a.contrast, b.contrast) || differs(a.highlights, b.highlights) ||
         differs(a.shadows, b.shadows) || differs(a.whites, b.whites) || differs(a.blacks, b.blacks) ||
         differs(a.temperature, b.temperature) || differs(a.tint, b.tint) || differs(a.saturation, b.saturation);
}

bool mask_differs(const ExposureMask& a, const ExposureMask& b) {
  return a.enabled != b.enabled || a.invert != b.invert || differs(a.x, b.x) || differs(a.y, b.y) ||
         differs(a.size, b.size) || differs(a.angle, b.angle) || differs(a.feather, b.feather) || block_differs(a, b);
}

bool masks_differ(const std::vector<ExposureMask>& a, const std::vector<ExposureMask>& b) {
  // The size test comes first so that the loop may index both lists with one counter.
  if (a.size() != b.size()) return true;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (mask_differs(a[i], b[i])) return true;
  return false;
}

// What the page's own toolkit widgets drew, reported to the kit's probe (the kit reports its own).
void record_last(ui::probe::Item::Kind kind, std::string_view text, bool enabled = true) {
  // Reads the state of the item drawn last, so it must be called straight after that widget. The
  // flag picks up an enclosing BeginDisabled, which reports a widget as greyed even when the
  // caller passes enabled as true.
  const bool greyed = (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  ui::probe::record(kind, text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), enabled && !greyed);
}

bool std_button(std::string_view text, bool enabled) {
  const bool clicked = ui::stock_button(text, enabled).clicked;
  record_last(ui::probe::Item::Kind::Button, text, enabled);
  return clicked && enabled;
}

// A collapsible section or entry, closed at first.
bool section(const std::string& title, bool tree) {
  // An open tree node pushes an id and an indent, so a caller passing tree as true must call
  // TreePop when this returns true. A collapsing header pushes neither and needs no pop. The
  // probe's enabled argument carries the open state here.
  const bool open =
      tree ? ImGui::TreeNodeEx(title.c_str(), ImGuiTreeNodeFlags_None) : ImGui::CollapsingHeader(title.c_str());
  record_last(ui::probe::Item::Kind::Header, title, open);
  return open;
}

bool checkbox(const char* label, bool& value) {
  const bool changed = ImGui::Checkbox(label, &value);
  record_last(ui::probe::Item::Kind::Text, label);
  return changed;
}

bool float_slider(const char* label, float& value, float min, float max, const char* format = "%.2f") {
  const bool changed = ui::slider_float(label, value, min, max, format);
  record_last(ui::probe::Item::Kind::Text, label);
  return changed;
}

// A stepped float slider (the step's multiples, inside the range).
bool step_slider(const char* label, float& value, float min, float max, float step, const char* format) {
  // The slider moves a copy, so the unsnapped position does not reach the record. With step 0.05,
  // a drag to 0.13 stores 0.15; a further drag to 0.16 snaps to 0.15 again and reports no change.
  float v = value;
  if (!float_slider(label, v, min, max, format)) return false;
  v = snap_slider(v, min, max, step);
  if (v == value) return false;
  value = v;
  return true;
}

bool byte_slider(const char* label, std::uint8_t& value, int min, int max) {
  // The slider needs an int, so the byte is widened for the call and narrowed after it.
  int v = value;
  const bool changed = ui::slider_int(label, v, min, max);
  record_last(ui::probe::Item::Kind::Text, label);
  if (!changed) return false;
  // Clamping before the cast keeps the value from wrapping: 300 would become 44 in eight bits, but
  // is stored as max instead.
  value = static_cast<std::uint8_t>(std::clamp(v, min, max));
  return true;
}

bool signed_byte_slider(const char* label, std::int8_t& value) {
  int v = value;
  const bool changed = ui::slider_int(label, v, -100, 100);
  record_last(ui::probe::Item::Kind::Text, label);
  if (!changed) return false;
  // The range of -100 to 100 fits a signed byte, so the cast after the clamp loses nothing.
  value = static_cast<std::int8_t>(std::clamp(v, -100, 100));
  return true;
}

// The eight sliders "Contrast" … "Saturation" on a record with those fields.
template <class M>
void eight_sliders(M& m) {
  // ImGui derives ids from these labels, and some of them return in the tone curve, mixer and mask
  // sections. Each caller therefore draws this inside an id scope of its own. Exposure has another
  // range and step and is drawn by the callers.
  step_slider("Contrast", m.contrast, -100, 100, 1, "%.0f");
  step_slider("Highlights", m.highlights, -100, 100, 1, "%.0f");
  step_slider("Shadows", m.shadows, -100, 100, 1, "%.0f");
  step_slider("Whites", m.whites, -100, 100, 1, "%.0f");
  step_slider("Blacks", m.blacks, -100, 100, 1, "%.0f");
  step_slider("Temperature", m.temperature, -100, 100, 1, "%.0f");
  step_slider("Tint", m.tint, -100, 100, 1, "%.0f");
  step_slider("Saturation", m.saturation, -100, 100, 1, "%.0f");
}

// A mask's place, shape and adjustment sliders (the angle only on a linear gradient).
void draw_mask_sliders(ExposureMask& m, bool linear) {
  float_slider("Center X", m.x, 0, 1);
  float_slider("Center Y", m.y, 0, 1);
  float_slider("Size", m.size, 0.05f, 1);
  if (linear) float_slider("Angle", m.angle, -180, 180, "%.1f");
  float_slider("Feather", m.feather, 0, 1);
  step_slider("Exposure", m.exposure, -5, 5, 0.05f, "%.2f");
  eight_sliders(m);
}

// One mask's body; true when it asks to be removed.
bool draw_mask_entry(ExposureMask& m, bool linear) {
  // Drawn before the disabled block, so a mask that is switched off can still be removed.
  const bool remove = ui::add(ui::button("Remove mask")).clicked;
  checkbox("Enable mask", m.enabled);
  // Tested after the checkbox has run, so the sliders grey out in the same frame as the click.
  ImGui::BeginDisabled(!m.enabled);
  draw_mask_sliders(m, linear);
  checkbox("Invert", m.invert);
  ImGui::EndDisabled();
  return remove;
}

void draw_mask_list(std::vector<ExposureMask>& masks, const char* title, bool linear) {
  // Removal waits until the loop is over, because erasing inside it would shift the masks still to
  // be drawn. Ids and titles come from the position, so after the first mask goes, the former
  // second one becomes number 1 and takes over its open or closed state.
  std::optional<std::size_t> remove;
  for (std::size_t i = 0; i < masks.size(); ++i) {
    const std::string label = fmt::format("{} {}", title, i + 1);
    ImGui::PushID(static_cast<int>(i));
    if (section(label, true)) {
      if (draw_mask_entry(masks[i], linear)) remove = i;
      ImGui::TreePop();
    }
    ImGui::PopID();
  }
  if (remove) masks.erase(masks.begin() + static_cast<std::ptrdiff_t>(*remove));
}

void draw_original_row(const OriginalRow& row, bool selected, std::optional<std::string>& clicked) {
  const std::string text = original_row_text(row);
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 size = ui::text_size(text, 13);
  const float height = std::max(32.0f, size.y + 12);
  // The id comes from the original and not from its text, so two files with equal names and sizes
  // remain separate rows.
  ImGui::PushID(row.id.c_str());
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // ImGui rejects an invisible button of zero width, hence the minimum of 1 in a collapsed layout.
  // The button supplies the click, and the visible row is painted over its rectangle afterwards.
  if (ImGui::InvisibleButton("row", ImVec2(std::max(width, 1.0f), height))) clicked = row.id;
  ImGui::PopID();
  const ImVec2 max(min.x + width, min.y + height);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 fill = selected ? ui::colour::rgb(239, 246, 255) : ui::colour::rgb(248, 250, 252);
  const ImU32 stroke = selected ? ui::colour::rgb(37, 99, 235) : ui::colour::rgb(226, 232, 240);
  const ImU32 ink = selected ? ui::colour::rgb(23, 32, 51) : ui::colour::rgb(100, 116, 139);
  dl->AddRectFilled(min, max, fill, 6);
  dl->AddRect(min, max, stroke, 6, 0, 1);
  ImGui::SetCursorScreenPos(ImVec2(min.x + 10, min.y + (height - size.y) / 2));
  ui::label(text, ui::TextLook{13, false, ink, false});
  // Placing the text moved the cursor into the row. This puts it back at the row's lower edge, and
  // the empty item makes ImGui count that position in the window's extent.
  ImGui::SetCursorScreenPos(ImVec2(min.x, max.y));
  ImGui::Dummy(ImVec2(0, 0));
}

// The "Export folder" card: the folder of the extra copy of each export.
void draw_studio_export_copy_folder(const StudioPageView& v, std::optional<StudioAction>& action) {
  studio_store::StudioSettings& s = v.form.settings;
  ui::section_card("Export folder", "extra local copy", [&] {
    ui::caption("Choose a folder for an extra copy of Studio exports.");
    // The field leaves room for its two buttons on the row.
    const float buttons = ui::text_size("Browse Folder", ui::kButtonSize).x +
                          ui::text_size("Clear", ui::kButtonSize).x + 4 * ImGui::GetStyle().ItemSpacing.x + 48;
    const float avail = ImGui::GetContentRegionAvail().x;
    // The field wants the row less 80 points, between 180 and 560, but gives way to the buttons
    // and stops shrinking at 120. With buttons taking 220, a 600-point row gives 380; a 300-point
    // row would leave 80 and gets 120.
    const float field = std::max(std::min(std::clamp(avail - 80, 180.0f, 560.0f), avail - buttons), 120.0f);
    ui::text_field("##studio-export-folder", s.export_folder, "No extra copy", field);
    ImGui::SameLine();
    if (ui::add(ui::button("Browse Folder"), !v.preview_mode).clicked) action = BrowseExportFolder{};
    ImGui::SameLine();
    // Clearing edits the settings at once and needs no action, unlike browsing, which the caller
    // has to carry out.
    if (ui::add(ui::button("Clear"), !s.export_folder.empty()).clicked) s.export_folder.clear();
  });
}

// The "Review after capture" card.
void draw_studio_follow_latest_toggle(const StudioPageView& v, std::optional<StudioAction>& action) {
  studio_store::StudioSettings& s = v.form.settings;
  ui::section_card("Review after capture", std::nullopt, [&] {
    // The earlier value is kept so that the newest original is opened at the moment the option is
    // switched on, not in each frame while it stays on.
    const bool before = s.follow_latest;
    ui::checkbox("Show the latest photo automatically", s.follow_latest);
    record_last(ui::probe::Item::Kind::Text, "Show the latest photo automatically");
    if (!before && s.follow_latest && !v.originals.empty()) action = OpenNewest{};
  });
}

// The "Capture format" card.
void draw_studio_capture_format_chooser(studio_store::StudioSettings& s) {
  ui::section_card("Capture format", std::nullopt, [&] {
    using studio_store::CaptureFormat;
    for (CaptureFormat f : {CaptureFormat::Jpeg, CaptureFormat::Raw, CaptureFormat::JpegRaw}) {
      if (f != CaptureFormat::Jpeg) ImGui::SameLine();
      const std::string label(studio_store::capture_format_label(f));
      if (ImGui::Selectable(label.c_str(), s.capture_format == f, 0, ImVec2(ui::text_size(label, 14).x + 16, 28)))
        s.capture_format = f;
    }
    ui::caption("RAW and JPEG + RAW require a Canon or Nikon USB camera.");
  });
}

// "Review after capture" and "Capture format" side by side.
void draw_studio_settings_columns(const StudioPageView& v, std::optional<StudioAction>& action) {
  two_columns([&] { draw_studio_follow_latest_toggle(v, action); },
              [&] { draw_studio_capture_format_chooser(v.form.settings); });
}

void draw_settings_cards(const StudioPageView& v, std::optional<StudioAction>& action) {
  draw_studio_export_copy_folder(v, action);
  ui::space(16);
  draw_studio_settings_columns(v, action);
}

void draw_studio_originals_list(const StudioPageView& v, std::optional<StudioAction>& action) {
  // Preview mode counts the one sample original, whatever the list holds.
  const std::size_t count = v.preview_mode ? 1 : v.originals.size();
  const std::string caption = fmt::format("active Event \u00b7 {} file(s)", count);
  ui::section_card("Originals", caption, [&] {
    if (ui::add(ui::primary_button("Capture original"), capture_enabled(v)).clicked) action = CaptureOriginal{};
    // A disabled item does not count as hovered by default. The flag lets the tooltip appear on
    // the greyed button too, where the format requirement may be the reason it is greyed.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("RAW and JPEG + RAW require Canon or Nikon USB.");
    ImGui::SameLine();
    if (ui::add(ui::button("Import JPEG or RAW original"), !v.preview_mode && !v.originals_job_running).clicked)
      action = ImportOriginal{};
    ImGui::SameLine();
    if (ui::add(ui::button("Refresh originals"), !v.preview_mode).clicked) action = RefreshOriginals{};
    if (v.originals_job_running) {
      ImGui::SameLine();
      ImGui::TextUnformatted("\u2026");
    }
    std::optional<std::string> clicked;
    // The list is as high as its rows up to 180 points, then scrolls. With a spacing of 8, four
    // rows take 164 points and five would take 204, so they are cut to 180.
    const float list_height =
        std::min(180.0f, static_cast<float>(v.originals.size()) * (32 + ImGui::GetStyle().ItemSpacing.y) + 4);
    if (!v.originals.empty()) {
      ImGui::BeginChild("studio-originals-list", ImVec2(0, list_height), false);
      for (const OriginalRow& row : v.originals) draw_original_row(row, row.id == v.selected_id, clicked);
      ImGui::EndChild();
    }
    if (v.preview_mode) {
      ui::status_pill("Sample original", ui::Tone::Neutral);
      ui::caption("Try adjustments on the sample photo.");
    } else if (v.originals.empty()) {
      ui::caption("No originals saved for this Event yet.");
    }
    // The clicked row is turned into an action after the list is closed, replacing one set by the
    // buttons above.
    if (clicked) action = SelectOriginal{*clicked};
  });
}

// The "Photo preview" and "Adjustments" cards side by side, or one above the other.
void draw_studio_photo_columns(ui::DrawSlot<void()> preview, ui::DrawSlot<void()> editor) {
  two_columns(preview, editor);
}

void draw_studio_photo_stack(ui::DrawSlot<void()> preview, ui::DrawSlot<void()> editor) {
  preview();
  ui::space(ImGui::GetStyle().ItemSpacing.y);
  editor();
}

void draw_photo_cards(const StudioPageView& v, std::optional<StudioAction>& action) {
  // The bodies draw their own card headers.
  auto preview = [&] { ui::plain_card([&] { draw_studio_preview_panel(v); }); };
  auto editor = [&] { ui::plain_card([&] { draw_studio_adjustment_editor(v, action); }); };
  // A negative available_width means the caller gave none, and the width is measured here. From
  // 720 points on the cards stand side by side.
  const float available = v.available_width >= 0 ? v.available_width : ImGui::GetContentRegionAvail().x;
  if (available >= 720) {
    draw_studio_photo_columns(preview, editor);
  } else {
    draw_studio_photo_stack(preview, editor);
  }
}

}  // namespace

std::string original_row_text(const OriginalRow& row) {
  // A MB here is 1024 × 1024 bytes.
  return fmt::format("{} \u00b7 {} MB", row.filename, row.bytes / 1'048'576);
}

ui::Tone studio_status_tone(std::string_view status) {
  // The tone depends on the wording: a failure text must begin with exactly "Could not" to be
  // drawn as danger. Any other text, an empty one included, counts as success.
  return status.starts_with("Could not") ? ui::Tone::Danger : ui::Tone::Success;
}

float snap_slider(float value, float min, float max, float step) {
  // NaN has to be replaced first, because clamp would pass it through.
  if (std::isnan(value)) value = min;
  value = std::clamp(value, min, max);
  // A zero or negative step means no snapping, and avoids a division by zero below.
  if (step <= 0) return value;
  // Multiples are counted from zero, not from min. The rounding to three decimals that follows
  // suits steps down to 0.001; a finer step would be lost in it.
  const float snapped = std::round(value / step) * step;
  // Keep the text of a multiple exact (0.05 × 3 is 0.15, not 0.150000006).
  const float tidy = std::round(snapped * 1000.0f) / 1000.0f;
  // Snapping can leave the range again: with range 0 to 1 and step 0.6, the value 1 snaps to 1.2
  // and is brought back to 1.
  return std::clamp(tidy, min, max);
}

bool recipe_changed(const ToneRecipe& a, const ToneRecipe& b) {
  if (differs(a.exposure, b.exposure) || differs(a.contrast, b.contrast) || differs(a.saturation, b.saturation) ||
      differs(a.highlights, b.highlights) || differs(a.shadows, b.shadows) || differs(a.whites, b.whites) ||
      differs(a.blacks, b.blacks) || differs(a.temperature, b.temperature) || differs(a.tint, b.tint))
    return true;
  if (a.tone_curve != b.tone_curve || a.color_mixer != b.color_mixer || a.sharpening != b.sharpening ||
      a.noise_reduction != b.noise_reduction)
    return true;
  if (masks_differ(a.linear_masks, b.linear_masks) || masks_differ(a.radial_masks, b.radial_masks)) return true;
  // Unequal point counts return here, which lets the loop below index both brushes with one
  // counter.
  if (a.brush.points.size() != b.brush.points.size() || differs(a.brush.radius, b.brush.radius) ||
      block_differs(a.brush, b.brush))
    return true;
  for (std::size_t i = 0; i < a.brush.points.size(); ++i)
    if (differs(a.brush.points[i].first, b.brush.points[i].first) ||
        differs(a.brush.points[i].second, b.brush.points[i].second))
      return true;
  return false;
}

ExposureMask new_mask() {
  // The place, shape and adjustments keep the record's own defaults; just the switch is set, so a
  // new mask takes part at once.
  ExposureMask m;
  m.enabled = true;
  return m;
}

bool paint_brush_frame(studio_store::BrushMask& brush, BrushStroke& stroke, bool pressed,
                       std::optional<std::pair<float, float>> pointer, float w, float h) {
  // Releasing the button forgets the stroke, so the next press starts at its own point and is not
  // joined to the last one by a line.
  if (!pressed) {
    stroke = {};
    return false;
  }
  // A missing pointer or an empty picture keeps the stroke as it is, so painting goes on from the
  // last position when the pointer returns.
  if (!pointer || w <= 0 || h <= 0) return false;
  const float px = std::clamp(pointer->first, 0.0f, 1.0f);
  const float py = std::clamp(pointer->second, 0.0f, 1.0f);
  // The first sample of a stroke has no predecessor and starts from itself, which makes the
  // distance 0.
  const float qx = stroke.active ? stroke.x : px;
  const float qy = stroke.active ? stroke.y : py;
  const float dx = px - qx, dy = py - qy;
  const float dist = std::sqrt(dx * dx + dy * dy);
  // Points lie half a brush radius apart, scaled by the short side over the long side. Radius 0.1
  // on a 600 × 400 picture gives 0.1 × 0.5 × 400 / 600, about 0.033.
  const float spacing = brush.radius * 0.5f * std::min(w, h) / std::max(w, h);
  // The stroke position stays where it was, so slow movements add up until they reach the spacing
  // instead of being dropped one by one.
  if (stroke.active && dist < spacing) return false;
  // At the limit the stroke still follows the pointer, but false is returned because no point was
  // added and nothing needs rendering.
  if (brush.points.size() >= kMaxPoints) {
    stroke = {true, px, py};
    return false;
  }
  // A fast movement is filled with evenly spaced points: a distance of 0.08 at spacing 0.033 is
  // 2.4 steps, rounded up to 3. A first press has distance 0 and a zero radius has no spacing;
  // both give one point.
  std::size_t k = spacing > 0 ? static_cast<std::size_t>(std::ceil(dist / spacing)) : 1;
  k = std::max<std::size_t>(k, 1);
  // Counting starts at 1 because the start of the line was handled by the previous sample. At j
  // equal to k the point falls on the pointer itself. The limit is tested per point, so a long
  // line may end early.
  for (std::size_t j = 1; j <= k && brush.points.size() < kMaxPoints; ++j) {
    const float t = static_cast<float>(j) / static_cast<float>(k);
    brush.points.emplace_back(qx + dx * t, qy + dy * t);
  }
  stroke = {true, px, py};
  return true;
}

bool capture_enabled(const StudioPageView& v) {
  // JPEG works with any selected camera as far as this test goes; the two RAW formats need
  // dslr_selected.
  const bool format_ok = v.form.settings.capture_format == studio_store::CaptureFormat::Jpeg || v.dslr_selected;
  return !v.preview_mode && v.signed_in && !v.originals_job_running && !v.camera_busy && format_ok;
}

bool check_export_enabled(const StudioPageView& v) {
  // Checking asks for an account id rather than a signed-in session, unlike saving and approving.
  return !v.preview_mode && !v.export_job_running && v.has_account_id;
}

bool save_approved_enabled(const StudioPageView& v) {
  return v.signed_in && !v.preview_mode && v.session_present && !v.export_job_running;
}

// Approving adds the upload worker to the conditions for saving, so it is blocked while that
// worker runs.
bool approve_enabled(const StudioPageView& v) { return save_approved_enabled(v) && !v.upload_worker_running; }

void draw_studio_select_event_notice() {
  ui::info_card("Select an active Event first", "Studio originals are stored per Event.");
}

std::optional<StudioAction> draw_studio_page(const StudioPageView& v) {
  std::optional<StudioAction> action;
  if (const ui::SettingsPageRow* row = ui::settings_page_row("tethered"))
    ui::page_heading(row->title, row->description);
  draw_settings_cards(v, action);
  if (ui::add(ui::primary_button("Save Studio settings"), !v.preview_mode).clicked) action = SaveStudioSettings{};
  ui::notice_line(v.status, studio_status_tone(v.status));
  ui::space(10);
  // The settings cards and their save button are drawn above this test, so they work without an
  // active Event.
  if (!v.has_active_event) {
    draw_studio_select_event_notice();
    return action;
  }
  draw_studio_originals_list(v, action);
  ui::space(16);
  draw_photo_cards(v, action);
  return action;
}

void draw_studio_preview_panel(const StudioPageView& v) {
  StudioForm& f = v.form;
  ui::card_header("Photo preview", std::nullopt);
  ui::space(8);
  if (!v.has_preview || !v.preview_texture) {
    const bool no_originals = v.originals.empty() && !v.preview_mode;
    if (v.selected_raw_without_companion && !no_originals)
      ui::caption("This RAW file requires a JPEG companion for preview.");
    else
      ui::info_card("No photo selected", "Capture or import an original to preview it here.");
    // A stroke must not outlive its picture, or the next photo would get a line from the old
    // position.
    f.stroke = {};
    return;
  }
  const ui::TextureRef& t = *v.preview_texture;
  const float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The picture takes the full width and keeps its proportions, then shrinks if it is higher than
  // 500. A 1500 × 1000 texture in 900 points would be 600 high and becomes 750 × 500. A texture
  // without a size is treated as square.
  float w = avail, h = t.height > 0 && t.width > 0 ? avail * t.height / t.width : avail;
  if (h > 500) {
    w = w * 500 / h;
    h = 500;
  }
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const bool painting = f.paint_brush && !f.show_original;
  if (painting) {
    // The button takes the mouse press, which a dummy item cannot do, and so gives the active
    // state that painting reads below. Both variants reserve the same area, so the layout does not
    // jump.
    ImGui::InvisibleButton("studio-preview-paint", ImVec2(w, h));
  } else {
    ImGui::Dummy(ImVec2(w, h));
  }
  record_last(ui::probe::Item::Kind::Text, "studio-original");
  ImGui::GetWindowDrawList()->AddImage(t.id, min, ImVec2(min.x + w, min.y + h));
  if (!painting) {
    f.stroke = {};
    return;
  }
  // An item stays active while the button is held, even outside its rectangle. The stroke
  // therefore continues past the edge, and paint_brush_frame clamps the position to the picture.
  const bool pressed = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
  std::optional<std::pair<float, float>> p;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (ImGui::IsMousePosValid(&mouse)) p = std::make_pair((mouse.x - min.x) / w, (mouse.y - min.y) / h);
  if (paint_brush_frame(f.recipe.brush, f.stroke, pressed, p, w, h)) f.render_wanted = true;
}

void draw_tone_curve_section(std::array<std::uint8_t, 3>& curve) {
  const float w = std::min(ImGui::GetContentRegionAvail().x, 240.0f);
  const float h = 96;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, ImVec2(min.x + w, min.y + h), ui::colour::kSurface, 4);
  dl->AddLine(ImVec2(min.x, min.y + h), ImVec2(min.x + w, min.y), ui::colour::kBorder, 1);
  ImVec2 pts[5];
  const float values[5] = {0, float(curve[0]), float(curve[1]), float(curve[2]), 100};
  // The three stored values sit at a quarter, half and three quarters of the width, between fixed
  // ends at 0 and 100. Screen y grows downwards, hence the 1 minus. The reset values 25, 50 and 75
  // fall on the diagonal guide: 25 gives 96 × 0.75 = 72 points from the top.
  for (int i = 0; i < 5; ++i) pts[i] = ImVec2(min.x + w * i / 4, min.y + h * (1 - values[i] / 100));
  dl->AddPolyline(pts, 5, ui::colour::rgb(37, 99, 235), ImDrawFlags_None, 2);
  byte_slider("Shadows", curve[0], 0, 100);
  byte_slider("Midtones", curve[1], 0, 100);
  byte_slider("Highlights", curve[2], 0, 100);
  if (ui::add(ui::button("Reset curve")).clicked) curve = {25, 50, 75};
}

void draw_studio_color_band_chooser(int& band) {
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  for (int b = 0; b < 8; ++b) {
    const float chip = ui::text_size(kBandNames[b], 14).x + 16;
    if (b > 0) {
      ImGui::SameLine();
      // The chip is first placed on the current row and moved to a new one if its right edge would
      // cross the limit.
      if (ImGui::GetCursorScreenPos().x + chip > right) ImGui::NewLine();
    }
    if (ImGui::Selectable(kBandNames[b], band == b, 0, ImVec2(chip, 26))) band = b;
    record_last(ui::probe::Item::Kind::Button, kBandNames[b]);
  }
}

void draw_color_mixer_section(std::array<studio_store::MixerBand, 8>& mixer, int& band) {
  draw_studio_color_band_chooser(band);
  // The band index comes from the form, so it is brought into range before it selects an element
  // of the eight-band array.
  band = std::clamp(band, 0, 7);
  studio_store::MixerBand& m = mixer[static_cast<std::size_t>(band)];
  signed_byte_slider("Hue", m[0]);
  signed_byte_slider("Saturation", m[1]);
  signed_byte_slider("Luminance", m[2]);
  if (ui::add(ui::button("Reset band")).clicked) m = {0, 0, 0};
}

void draw_detail_section(std::uint8_t& sharpening, std::uint8_t& noise_reduction) {
  byte_slider("Sharpening", sharpening, 0, 100);
  byte_slider("Noise Reduction", noise_reduction, 0, 100);
}

void draw_masks_section(std::vector<ExposureMask>& linear, std::vector<ExposureMask>& radial) {
  // The two lists number their masks from 0, so each kind needs its own id scope to keep equal
  // positions apart.
  ImGui::PushID("linear");
  // The limit covers linear and radial masks together. The second button counts again after this
  // one may have added a mask, so one frame cannot exceed the limit.
  if (std_button("Add Linear gradient", linear.size() + radial.size() < kMaxMasks)) linear.push_back(new_mask());
  draw_mask_list(linear, "Linear gradient", true);
  ImGui::PopID();
  ImGui::PushID("radial");
  if (std_button("Add Radial gradient", linear.size() + radial.size() < kMaxMasks)) radial.push_back(new_mask());
  draw_mask_list(radial, "Radial gradient", false);
  ImGui::PopID();
}

void draw_brush_mask_section(studio_store::BrushMask& brush, bool& paint_brush) {
  checkbox("Paint on preview", paint_brush);
  float_slider("Brush radius", brush.radius, 0.01f, 0.15f, "%.3f");
  step_slider("Brush exposure", brush.exposure, -5, 5, 0.05f, "%.2f");
  eight_sliders(brush);
  const bool cleared = ui::add(ui::button("Clear brush")).clicked;
  if (cleared) brush.points.clear();
  // Shown at the count where paint_brush_frame stops adding points, which would otherwise look
  // like a brush that no longer responds.
  if (!cleared && brush.points.size() == kMaxPoints) ui::label("Brush limit reached. Clear the brush to redraw.");
}

void draw_studio_adjustment_editor(const StudioPageView& v, std::optional<StudioAction>& action) {
  StudioForm& f = v.form;
  ui::card_header("Adjustments", std::nullopt);
  ui::space(8);
  if (!v.has_preview) {
    ui::caption("Select an original to edit tone, color and masks.");
    return;
  }
  // This switch is not part of the recipe, so the comparison below would miss it and it asks for a
  // render itself.
  if (checkbox("Show original", f.show_original)) f.render_wanted = true;
  // A full copy, taken before the widgets run, lets one comparison at the end notice sliders,
  // curve and band resets, added or removed masks and a cleared brush. New edits to the recipe
  // belong between this line and that comparison.
  const ToneRecipe snapshot = f.recipe;
  ToneRecipe& r = f.recipe;
  ImGui::PushID("top");
  step_slider("Exposure", r.exposure, -5, 5, 0.05f, "%.2f");
  eight_sliders(r);
  ImGui::PopID();
  if (section("Tone Curve", false)) {
    ImGui::PushID("curve");
    draw_tone_curve_section(r.tone_curve);
    ImGui::PopID();
  }
  if (section("Color Mixer", false)) {
    ImGui::PushID("mixer");
    draw_color_mixer_section(r.color_mixer, f.mixer_band);
    ImGui::PopID();
  }
  if (section("Detail", false)) {
    ImGui::PushID("detail");
    draw_detail_section(r.sharpening, r.noise_reduction);
    ImGui::PopID();
  }
  if (section("Masks", false)) {
    ImGui::PushID("masks");
    draw_masks_section(r.linear_masks, r.radial_masks);
    ImGui::PopID();
  }
  if (section("Brush mask", false)) {
    ImGui::PushID("brush");
    draw_brush_mask_section(r.brush, f.paint_brush);
    ImGui::PopID();
  }
  // Resets the whole recipe, masks and brush points included, but not the form's view state such
  // as the chosen band or the paint switch. It stands before the comparison so that the reset
  // triggers a render.
  if (ui::add(ui::button("Reset adjustments")).clicked) r = ToneRecipe{};
  if (recipe_changed(snapshot, r)) f.render_wanted = true;

  if (std_button("Check export JPEG", check_export_enabled(v))) action = CheckExport{};
  // Hovering refers to the item drawn last, so the test must directly follow its button.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Render the full JPEG and check its size without using credits.");
  if (std_button("Approve, save and queue for Gallery\u2026 \u00b7 may use credits", approve_enabled(v)))
    action = ApproveExport{true};
  // Both approval buttons return the same action type; the flag is true for the one that also
  // queues for the Gallery and false here.
  if (std_button("Save approved JPEG\u2026", save_approved_enabled(v))) action = ApproveExport{false};
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Save an export already approved by the Backend. This action does not purchase approval.");
  if (ui::add(ui::button("Save adjustments"), !v.preview_mode).clicked) action = SaveAdjustments{};
}

}  // namespace views::studio_page
