// The printer page's left column (the installed printers and the page layout card) and the two cards
// of the selected printer's colour adjustments and calibration.
#include <imgui.h>

#include <algorithm>
#include <map>
#include <string>

#include "print/print_dnp.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/printer_page.h"
#include "views/printer_page_detail.h"
#include "views/settings_options.h"

namespace settings_ui {

namespace printer_detail {

void record_frame(std::string_view id, ImVec2 min, ImVec2 max, bool enabled, std::string_view shown) {
  ui::probe::record(
      {.kind = ui::probe::Item::Kind::Control, .text = id, .min = min, .max = max, .enabled = enabled, .shown = shown});
}

void record_last(std::string_view id, bool enabled) {
  // ImGui's last-item rectangle changes with each widget, so call this straight after the control,
  // before another item is drawn.
  record_frame(id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), enabled);
}

void record_rows(std::string_view id, float y0, float y1, int rows) {
  // Both x values are zero because the report carries just a vertical band and its row count.
  ui::probe::record({.kind = ui::probe::Item::Kind::OptionRows,
                     .text = id,
                     .min = ImVec2(0, y0),
                     .max = ImVec2(0, y1),
                     .rows = rows});
}

bool combo_box(const char* id, std::string_view probe_id, const std::string& shown, bool enabled, float width,
               int rows_count, ui::DrawSlot<bool()> rows) {
  // Read before the combo is submitted, since drawing it moves the cursor away from the box's
  // top-left corner.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = width > 0 ? width : ImGui::GetContentRegionAvail().x;
  ImGui::BeginDisabled(!enabled);
  ImGui::SetNextItemWidth(w);
  bool changed = false;
  const bool open = ImGui::BeginCombo(id, shown.c_str());
  // The box's frame, whether or not its popup is open (inside the popup the last item is another).
  record_frame(probe_id, at, ImVec2(at.x + w, at.y + ImGui::GetFrameHeight()), enabled, shown);
  if (open) {
    const float y0 = ImGui::GetCursorScreenPos().y;
    changed = rows();
    // The band runs from the cursor before the rows to the cursor after them. `rows_count` is
    // passed through uncounted, so a caller whose list grows must raise its number too.
    record_rows(probe_id, y0, ImGui::GetCursorScreenPos().y, rows_count);
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  // The rows write to the caller's field themselves. This result only tells whether to treat that
  // as an edit, and a disabled box answers false.
  return changed && enabled;
}

}  // namespace printer_detail

namespace {
using printer_detail::record_last;
}  // namespace

// ---- "Printers" ----

void draw_printer_selection_section(const PrinterPageView& view, PrinterAction& action) {
  // The detected printer is offered only while nothing is selected, so it does not compete with a
  // choice already made.
  if (!view.preview && view.selected_printer.empty()) {
    if (auto dnp = print::find_only_dnp_printer(view.printers)) {
      ui::label("DNP strip printer detected: " + dnp->name, {.colour = ui::colour::kWarning});
      if (ui::add(ui::primary_button("Use DNP printer")).clicked) action = UseDnpPrinter{dnp->name};
    }
  }
  // Leaves before the style push below, which keeps push and pop balanced. The readiness notice is
  // skipped as well.
  if (view.printers.empty()) {
    ui::info_card("No printers found", "Refresh after installing the printer driver.");
    return;
  }
  const float width = ImGui::GetContentRegionAvail().x;
  // Tightens the vertical gap to 3 pixels and keeps the horizontal spacing. It must be popped once
  // after the loop.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3));
  for (std::size_t i = 0; i < view.printers.size(); ++i) {
    const auto& p = view.printers[i];
    const bool selected = p.name == view.selected_printer;
    // A selected network printer named Lab reads "● Lab (network)", an unselected local one just
    // "Lab".
    ui::Button b = ui::button_owned((selected ? "\u25cf " : "") + p.name + (p.network ? " (network)" : ""));
    b.text_size = 13;
    b.min_size = ImVec2(width, 34);
    b.fill = selected ? ui::colour::kAccentWash : ui::colour::kSurface;
    b.stroke = selected ? ui::colour::kAccent : ui::colour::kBorder;
    b.text_colour = selected ? ui::colour::kText : ui::colour::kSecondary;
    // The row index scopes the ImGui ids, so two rows with the same text do not share one.
    ImGui::PushID(static_cast<int>(i));
    if (ui::add(b, !view.preview).clicked) action = SelectPrinter{p.name};
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  // The selected printer's own state, when it cannot print.
  if (!view.preview && view.readiness_problem && !view.selected_printer.empty()) {
    ui::space(6);
    ui::notice_line(*view.readiness_problem, ui::Tone::Warning);
  }
}

// ---- "Page layout" ----

bool draw_page_layout_combo(bool enabled, print::PrintFit& fit) {
  // The closed text carries its own caption, because the box spans the full available width (width
  // 0) with no label beside it. The 2 must match the number of rows that `print_fit_options` adds.
  const std::string shown = "Page layout \u00b7 " + std::string(print_queue::fit_label(fit));
  return printer_detail::combo_box("##printer-layout", "printer-layout", shown, enabled, 0, 2,
                                   [&] { return print_fit_options(fit); });
}

void draw_print_copies_row(const PrinterPageView& view, PrinterAction& action) {
  ImGui::AlignTextToFramePadding();
  ui::label("Copies per Result");
  ImGui::SameLine();
  // A local copy is edited and rebuilt from the view each frame, so a dragged number lasts only
  // once the view carries it. A stored 0 is shown as 1.
  int copies = std::clamp<int>(view.copies, 1, 10);
  ImGui::BeginDisabled(view.preview);
  ImGui::SetNextItemWidth(120);
  const bool changed = ImGui::DragInt("##print-copies", &copies, 0.1f, 1, 10, "%d", ImGuiSliderFlags_AlwaysClamp);
  ImGui::EndDisabled();
  record_last("print-copies", !view.preview);
  // Compares with the stored number, not the clamped one: with 15 stored the field starts at 10,
  // and dragging to 9 saves 9. The action is set on each frame in which the drag changes the
  // number, not once on release.
  if (changed && !view.preview && copies != view.copies) action = SaveCopies{std::clamp(copies, 1, 10)};
}

void draw_page_layout_section(const PrinterPageView& view, PrinterAction& action) {
  // The combo edits this copy, and comparing it with the view decides whether to save. `action`
  // holds one value, so a later control that sets it in the same frame replaces an earlier one.
  print::PrintFit fit = view.fit;
  draw_page_layout_combo(!view.preview, fit);
  if (fit != view.fit) action = SavePageFit{fit};
  draw_print_copies_row(view, action);
  bool ticked = view.auto_print;
  ImGui::BeginDisabled(view.preview);
  const bool changed = ui::checkbox("Auto Print when an Event uses Default", ticked);
  ImGui::EndDisabled();
  record_last("auto-print", !view.preview);
  if (changed && !view.preview) action = SaveAutoPrint{ticked};
}

// ---- "Print color adjustments" ----

namespace {

// Draws one integer slider, reports it to the probe under its own label and forces the value into
// lo..hi, even on frames without a change. Callers rely on that range when they narrow the result
// to 16 bits.
bool whole_slider(const char* label, int& value, int lo, int hi) {
  const bool changed = ui::slider_int(label, value, lo, hi);
  // The slider's rail (the kit's sliders are 220 wide), without its label.
  const ImVec2 min = ImGui::GetItemRectMin();
  printer_detail::record_frame(label, min, ImVec2(min.x + 220, ImGui::GetItemRectMax().y), true);
  value = std::clamp(value, lo, hi);
  return changed;
}

}  // namespace

// The sliders change only the working copy in `form`; nothing is stored until the save button sets
// an action.
void draw_print_color_adjustment_sliders(const std::string& printer, PrinterPageForm& form, PrinterAction& action) {
  ui::caption("Applied to GDI jobs on this printer, including queued retries.");
  // Clamps a copy, so an out-of-range value in the form stays there until a slider moves. Then all
  // five fields are written back together.
  const print::ColorAdjustments working = print::clamp_color_adjustments(form.color_adjustments);
  int red = working.red, green = working.green, blue = working.blue, contrast = working.contrast, gamma = working.gamma;
  bool changed = whole_slider("Red", red, -128, 128);
  // `|=` evaluates its right side every time. With `||`, the sliders after a changed one would not
  // be drawn in that frame.
  changed |= whole_slider("Green", green, -128, 128);
  changed |= whole_slider("Blue", blue, -128, 128);
  changed |= whole_slider("Contrast", contrast, 0, 200);
  changed |= whole_slider("Gamma", gamma, 0, 200);
  if (changed) {
    // The slider ranges fit the 16-bit fields: -128..128 in the signed ones, 0..200 in the
    // unsigned ones.
    form.color_adjustments =
        print::ColorAdjustments{static_cast<int16_t>(red), static_cast<int16_t>(green), static_cast<int16_t>(blue),
                                static_cast<uint16_t>(contrast), static_cast<uint16_t>(gamma)};
  }
  // Comes after the write-back, so a save click sends the values shown in this frame.
  draw_color_adjustment_buttons(printer, form, action);
}

// Saving sends the whole working copy, moved or not. Resetting sends just the printer name and
// leaves the form alone; whoever handles the action has to refresh it.
void draw_color_adjustment_buttons(const std::string& printer, const PrinterPageForm& form, PrinterAction& action) {
  if (ui::add(ui::primary_button("Save color adjustments")).clicked)
    action = SaveColorAdjustments{printer, form.color_adjustments};
  ImGui::SameLine();
  if (ui::add(ui::button("Reset color adjustments")).clicked) action = ResetColorAdjustments{printer};
}

// ---- "Print calibration" ----

void draw_print_calibration_sliders(const std::string& printer, PrinterPageForm& form, PrinterAction& action) {
  ui::caption("Bleed zooms the print; fine adjustment nudges it before the GDI job.");
  // Same scheme as the colour sliders: edit clamped copies, then write all three back when one
  // changes.
  const print::PrintCalibration working = print_calibration::clamp_calibration(form.calibration);
  int bleed = working.bleed, h = working.fine_horizontal, v = working.fine_vertical;
  // Bleed starts at 0, while the two fine offsets run both ways from -100 to 100.
  bool changed = whole_slider("Bleed px", bleed, 0, 100);
  changed |= whole_slider("Fine horizontal", h, -100, 100);
  changed |= whole_slider("Fine vertical", v, -100, 100);
  if (changed) {
    form.calibration =
        print::PrintCalibration{static_cast<int16_t>(bleed), static_cast<int16_t>(h), static_cast<int16_t>(v)};
  }
  draw_calibration_buttons(printer, form, action);
  ui::caption("Color adjustments apply to print system, DNP cut and IPP jobs.");
}

// Reads the form after the sliders have updated it. As with the colours, reset carries no values,
// only the printer whose calibration is meant.
void draw_calibration_buttons(const std::string& printer, const PrinterPageForm& form, PrinterAction& action) {
  if (ui::add(ui::primary_button("Save calibration")).clicked) action = SaveCalibration{printer, form.calibration};
  ImGui::SameLine();
  if (ui::add(ui::button("Reset calibration")).clicked) action = ResetCalibration{printer};
}

}  // namespace settings_ui
