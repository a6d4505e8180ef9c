// The printer page's left column (the installed printers and the page layout card) and the two cards
// of the selected printer's colour adjustments and calibration, with their change handlers.
#include <imgui.h>

#include <algorithm>
#include <map>
#include <string>

#include "core/core.h"
#include "print/print_dnp.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/printer_page.h"
#include "views/printer_page_detail.h"
#include "views/settings_options.h"

namespace settings_ui {

// ---- the tests' record of stock controls ----
namespace testing {
namespace {
std::map<std::string, Control, std::less<>>& controls() {
  static std::map<std::string, Control, std::less<>> map;
  return map;
}
}  // namespace

const Control* control(std::string_view id) {
  auto it = controls().find(id);
  return it == controls().end() ? nullptr : &it->second;
}
void clear_controls() { controls().clear(); }
}  // namespace testing

namespace printer_detail {

void record_frame(std::string_view id, ImVec2 min, ImVec2 max, bool enabled, std::string_view shown) {
  auto& c = testing::controls()[std::string(id)];
  c.x0 = min.x;
  c.y0 = min.y;
  c.x1 = max.x;
  c.y1 = max.y;
  c.enabled = enabled;
  c.options = 0;
  c.shown = std::string(shown);
}

void record_last(std::string_view id, bool enabled) {
  record_frame(id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), enabled);
}

void record_rows(std::string_view id, float y0, float y1, int rows) {
  auto& c = testing::controls()[std::string(id)];
  c.rows_y0 = y0;
  c.rows_y1 = y1;
  c.options = rows;
}

bool combo_box(const char* id, std::string_view test_id, const std::string& shown, bool enabled, float width,
               int rows_count, const std::function<bool()>& rows) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = width > 0 ? width : ImGui::GetContentRegionAvail().x;
  ImGui::BeginDisabled(!enabled);
  ImGui::SetNextItemWidth(w);
  bool changed = false;
  const bool open = ImGui::BeginCombo(id, shown.c_str());
  // The box's frame, whether or not its popup is open (inside the popup the last item is another).
  record_frame(test_id, at, ImVec2(at.x + w, at.y + ImGui::GetFrameHeight()), enabled, shown);
  if (open) {
    const float y0 = ImGui::GetCursorScreenPos().y;
    changed = rows();
    record_rows(test_id, y0, ImGui::GetCursorScreenPos().y, rows_count);
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  return changed && enabled;
}

}  // namespace printer_detail

namespace {

using printer_detail::record_last;

core::Status data_failure(const core::Result<std::filesystem::path>& data) { return std::unexpected(data.error()); }

// The data folder, or the failure as a status.
template <class Save>
core::Status with_data_dir(Save&& save) {
  auto data = core::app_data_dir();
  if (!data) return data_failure(data);
  return save(*data);
}

}  // namespace

bool starts_with_could_not(std::string_view text) { return text.size() >= 9 && text.substr(0, 9) == "Could not"; }

// ---- actions ----

void select_printer(PrinterPageFields& f, const std::string& name, std::string_view saved_text) {
  auto saved =
      with_data_dir([&](const std::filesystem::path& d) { return print::save_selected_printer(d, name, f.printers); });
  if (!saved) {
    f.status = "Could not save printer: " + saved.error().text;
    return;
  }
  f.selected_printer = name;
  f.status = std::string(saved_text);
}

void save_page_fit(PrinterPageFields& f, print::PrintFit fit) {
  auto saved = with_data_dir([&](const std::filesystem::path& d) { return print::save_print_fit(d, fit); });
  if (!saved) {
    f.status = "Could not save page layout: " + saved.error().text;
    return;
  }
  f.fit = fit;
  f.status = "Page layout saved";
}

void save_copies(PrinterPageFields& f, int copies) {
  auto saved = with_data_dir([&](const std::filesystem::path& d) { return print::save_print_copies(d, copies); });
  if (!saved) {
    f.status = "Could not save print copies: " + saved.error().text;
    return;
  }
  f.copies = static_cast<std::uint8_t>(copies);
  f.status = "Print copies saved";
}

void save_auto_print_default(PrinterPageFields& f, bool on) {
  auto saved = with_data_dir([&](const std::filesystem::path& d) { return print::save_auto_print(d, on); });
  f.status = saved ? "Auto Print default saved" : "Could not save Auto Print default: " + saved.error().text;
}

void save_color_edit(PrinterPageFields& f, const std::filesystem::path& data_dir) {
  auto saved = print::save_color_adjustments(data_dir, f.selected_printer, f.color);
  f.status = saved ? "Print color adjustments saved" : "Could not save color adjustments: " + saved.error().text;
}

void reset_color_edit(PrinterPageFields& f, const std::filesystem::path& data_dir) {
  f.color = print::ColorAdjustments{};
  auto saved = print::save_color_adjustments(data_dir, f.selected_printer, f.color);
  f.status = saved ? "Print color adjustments reset" : "Could not reset color adjustments: " + saved.error().text;
}

void save_calibration_edit(PrinterPageFields& f, const std::filesystem::path& data_dir,
                           const print::PrintCalibration& default_calibration) {
  auto saved = print::save_calibration_for_printer(data_dir, f.selected_printer, f.calibration, default_calibration);
  f.status = saved ? "Print calibration saved" : "Could not save calibration: " + saved.error().text;
}

void reset_calibration_edit(PrinterPageFields& f, const std::filesystem::path& data_dir,
                            const print::PrintCalibration& default_calibration) {
  f.calibration = default_calibration;
  auto saved = print::save_calibration_for_printer(data_dir, f.selected_printer, f.calibration, default_calibration);
  f.status = saved ? "Print calibration reset" : "Could not reset calibration: " + saved.error().text;
}

// ---- layout ----

void draw_printer_left_column(PrinterPageFields& f) {
  ui::push_content_width(330);
  ImGui::BeginGroup();
  ui::section_card("Printers", std::string_view("installed in Windows"), [&] { draw_printer_selection_section(f); });
  ui::space(10);
  ui::section_card("Page layout", std::nullopt, [&] { draw_page_layout_section(f); });
  ImGui::EndGroup();
  ui::pop_content_width();
}

void draw_printer_page_columns(PrinterPageFields& f) {
  const float avail = ImGui::GetContentRegionAvail().x;
  draw_printer_left_column(f);
  ImGui::SameLine(0, 14);
  const float right = std::max(200.0f, avail - 330 - 14);
  ui::push_content_width(right);
  ImGui::BeginGroup();
  draw_printer_output_settings(f);
  ImGui::EndGroup();
  ui::pop_content_width();
}

// ---- "Printers" ----

void draw_printer_selection_section(PrinterPageFields& f) {
  if (!f.preview && f.selected_printer.empty()) {
    if (auto dnp = print::find_only_dnp_printer(f.printers)) {
      ui::label("DNP strip printer detected: " + dnp->name, {.colour = ui::colour::kWarning});
      if (ui::add(ui::primary_button("Use DNP printer")).clicked) select_printer(f, dnp->name, "DNP printer selected");
    }
  }
  if (f.printers.empty()) {
    ui::info_card("No printers found", "Refresh after installing the printer driver.");
    return;
  }
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3));
  std::optional<std::string> clicked;
  for (std::size_t i = 0; i < f.printers.size(); ++i) {
    const auto& p = f.printers[i];
    const bool selected = p.name == f.selected_printer;
    ui::Button b = ui::button_owned((selected ? "\u25cf " : "") + p.name + (p.network ? " (network)" : ""));
    b.text_size = 13;
    b.min_size = ImVec2(width, 34);
    b.fill = selected ? ui::colour::kAccentWash : ui::colour::kSurface;
    b.stroke = selected ? ui::colour::kAccent : ui::colour::kBorder;
    b.text_colour = selected ? ui::colour::kText : ui::colour::kSecondary;
    ImGui::PushID(static_cast<int>(i));
    if (ui::add(b, !f.preview).clicked) clicked = p.name;
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  if (clicked) select_printer(f, *clicked, "Printer selection saved");
  // The selected printer's own state, when it cannot print.
  const PrinterReadiness* r = f.readiness;
  if (!f.preview && r && r->problem && !f.selected_printer.empty() && r->printer == f.selected_printer) {
    ui::space(6);
    ui::notice_line(*r->problem, ui::Tone::Warning);
  }
}

// ---- "Page layout" ----

bool draw_print_fit_combo(bool enabled, print::PrintFit& fit) {
  const std::string shown = "Page layout \u00b7 " + std::string(print_queue::fit_label(fit));
  return printer_detail::combo_box("##printer-layout", "printer-layout", shown, enabled, 0, 2,
                                   [&] { return print_fit_options(fit); });
}

void draw_print_copies_row(PrinterPageFields& f) {
  ImGui::AlignTextToFramePadding();
  ui::label("Copies per Result");
  ImGui::SameLine();
  int copies = std::clamp<int>(f.copies, 1, 10);
  ImGui::BeginDisabled(f.preview);
  ImGui::SetNextItemWidth(120);
  const bool changed = ImGui::DragInt("##print-copies", &copies, 0.1f, 1, 10, "%d", ImGuiSliderFlags_AlwaysClamp);
  ImGui::EndDisabled();
  record_last("print-copies", !f.preview);
  if (changed && !f.preview && copies != f.copies) save_copies(f, std::clamp(copies, 1, 10));
}

void draw_page_layout_section(PrinterPageFields& f) {
  print::PrintFit fit = f.fit;
  draw_print_fit_combo(!f.preview, fit);
  if (fit != f.fit) save_page_fit(f, fit);
  draw_print_copies_row(f);
  // The Auto Print default is not kept in memory: the document is read on every frame.
  bool on = true;
  if (auto data = core::app_data_dir())
    if (auto v = print::load_auto_print(*data)) on = *v;
  bool ticked = on;
  ImGui::BeginDisabled(f.preview);
  const bool changed = ui::checkbox("Auto Print when an Event uses Default", ticked);
  ImGui::EndDisabled();
  record_last("auto-print", !f.preview);
  if (changed && !f.preview) save_auto_print_default(f, ticked);
}

// ---- "Print color adjustments" ----

namespace {

bool whole_slider(const char* label, int& value, int lo, int hi) {
  const bool changed = ui::slider_int(label, value, lo, hi);
  // The slider's rail (the kit's sliders are 220 wide), without its label.
  const ImVec2 min = ImGui::GetItemRectMin();
  printer_detail::record_frame(label, min, ImVec2(min.x + 220, ImGui::GetItemRectMax().y), true);
  value = std::clamp(value, lo, hi);
  return changed;
}

}  // namespace

void draw_print_color_adjustment_sliders(PrinterPageFields& f, const std::filesystem::path& data_dir) {
  ui::caption("Applied to GDI jobs on this printer, including queued retries.");
  const print::ColorAdjustments working = print::clamp_color_adjustments(f.color);
  int red = working.red, green = working.green, blue = working.blue, contrast = working.contrast, gamma = working.gamma;
  bool changed = whole_slider("Red", red, -128, 128);
  changed |= whole_slider("Green", green, -128, 128);
  changed |= whole_slider("Blue", blue, -128, 128);
  changed |= whole_slider("Contrast", contrast, 0, 200);
  changed |= whole_slider("Gamma", gamma, 0, 200);
  if (changed) {
    f.color =
        print::ColorAdjustments{static_cast<int16_t>(red), static_cast<int16_t>(green), static_cast<int16_t>(blue),
                                static_cast<uint16_t>(contrast), static_cast<uint16_t>(gamma)};
  }
  draw_color_adjustment_buttons(f, data_dir);
}

void draw_color_adjustment_buttons(PrinterPageFields& f, const std::filesystem::path& data_dir) {
  if (ui::add(ui::primary_button("Save color adjustments")).clicked) save_color_edit(f, data_dir);
  ImGui::SameLine();
  if (ui::add(ui::button("Reset color adjustments")).clicked) reset_color_edit(f, data_dir);
}

// ---- "Print calibration" ----

void draw_print_calibration_sliders(PrinterPageFields& f, const std::filesystem::path& data_dir,
                                    const print::PrintCalibration& default_calibration) {
  ui::caption("Bleed zooms the print; fine adjustment nudges it before the GDI job.");
  const print::PrintCalibration working = print_calibration::clamp_calibration(f.calibration);
  int bleed = working.bleed, h = working.fine_horizontal, v = working.fine_vertical;
  bool changed = whole_slider("Bleed px", bleed, 0, 100);
  changed |= whole_slider("Fine horizontal", h, -100, 100);
  changed |= whole_slider("Fine vertical", v, -100, 100);
  if (changed) {
    f.calibration =
        print::PrintCalibration{static_cast<int16_t>(bleed), static_cast<int16_t>(h), static_cast<int16_t>(v)};
  }
  draw_calibration_buttons(f, data_dir, default_calibration);
  ui::caption("Color adjustments apply to Windows, DNP cut and IPP jobs.");
}

void draw_calibration_buttons(PrinterPageFields& f, const std::filesystem::path& data_dir,
                              const print::PrintCalibration& default_calibration) {
  if (ui::add(ui::primary_button("Save calibration")).clicked) save_calibration_edit(f, data_dir, default_calibration);
  ImGui::SameLine();
  if (ui::add(ui::button("Reset calibration")).clicked) reset_calibration_edit(f, data_dir, default_calibration);
}

}  // namespace settings_ui
