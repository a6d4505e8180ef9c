// The printer page's right column: the settings of the selected printer, in drawing order: Windows
// colour management and the ICC profile, the colour adjustments and calibration cards, the DNP
// connection, the paper and the DNP cut mode, the paper support check, the driver preferences and
// the status line.
#include <imgui.h>

#include <algorithm>

#include "print/print_dnp.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/printer_page.h"
#include "views/printer_page_detail.h"
#include "views/settings_options.h"

namespace settings_ui {

namespace {

using printer_detail::record_last;

// Steps 1 and 2: Windows colour management and the ICC profile choice (machine-wide).
void draw_color_management(const PrinterPageView& view, PrinterAction& action) {
  if (!view.color_management) {
    ui::label("Could not read color preference: " + view.color_management.error().text);
    return;
  }
  bool on = *view.color_management;
  const bool changed = ui::checkbox("Enable Little CMS color management", on);
  record_last("color-management", true);
  if (changed) action = SaveColorManagement{on};

  if (!view.custom_icc_profile) {
    ui::label("Could not read ICC preference: " + view.custom_icc_profile.error().text);
    return;
  }
  const bool custom = *view.custom_icc_profile;
  ui::label(custom ? "Custom ICC profile selected" : "Use print system printer profile");
  if (ui::add_button("Import ICC profile").clicked) action = PickIccProfile{};
  if (custom) {
    ImGui::SameLine();
    if (ui::add_button("Use print system printer profile").clicked) action = UseWindowsPrinterProfile{};
  }
}

// Steps 3 and 4: the working copies of the printer's colour adjustments and calibration and their cards.
void draw_adjustment_cards(const std::string& printer, PrinterPageForm& form, PrinterAction& action) {
  ui::space(10);
  ui::section_card("Print color adjustments", std::string_view("GDI jobs"),
                   [&] { draw_print_color_adjustment_sliders(printer, form, action); });
  ui::space(10);
  ui::section_card("Print calibration", std::string_view("bleed & offset"),
                   [&] { draw_print_calibration_sliders(printer, form, action); });
}

// Step 6: how a DNP strip printer is reached, the Windows queue or an IPP address.
void draw_dnp_connection(const std::string& printer, const SelectedPrinterView& sel, PrinterPageForm& form,
                         PrinterAction& action) {
  const auto& saved = sel.ipp_endpoint;
  if (!saved) {
    ui::label("Could not read IPP settings: " + saved.error().text);
    return;
  }
  if (!print::is_dnp_strip_printer(printer) && !saved->has_value()) return;
  ui::space(10);
  ui::plain_card([&] {
    ui::label(saved->has_value() ? "DNP connection: IPP" : "DNP connection: print system queue", {.bold = true});
    ui::text_field("##ipp-address", form.ipp_endpoint_text, "", 0);
    if (ui::add_button("Save IPP connection").clicked) action = SaveIppConnection{printer, form.ipp_endpoint_text};
    if (saved->has_value()) {
      ImGui::SameLine();
      if (ui::add_button("Use print system queue").clicked) action = UseWindowsQueue{printer};
      ui::caption("IPP uses the printer's Fill and color settings. Changes apply to newly queued jobs.");
    }
  });
}

std::string paper_shown_text(print::PrintPaper p) { return std::string(print_queue::paper_label(p)); }

bool is_dnp_media(print::PrintPaper p) {
  return p == print::PrintPaper::Photo4x6 || p == print::PrintPaper::Photo5x7 || p == print::PrintPaper::Photo6x8;
}

// The paper rows: the whole paper list, or in DNP mode only the media a DNP printer takes (the
// paper list's own rows and labels, filtered).
bool paper_rows(print::PrintPaper& field, bool dnp_mode) {
  if (!dnp_mode) return print_paper_options(field);
  bool changed = false;
  int i = 0;
  for (const auto& o : print_paper_option_table()) {
    if (!is_dnp_media(o.value)) continue;
    const bool current = field == o.value;
    ImGui::PushID(i++);
    if (ImGui::Selectable(std::string(o.label).c_str(), current) && !current) {
      field = o.value;
      changed = true;
    }
    ImGui::PopID();
  }
  return changed;
}

int paper_row_count(bool dnp_mode) {
  int n = 0;
  for (const auto& o : print_paper_option_table())
    if (!dnp_mode || is_dnp_media(o.value)) ++n;
  return n;
}

// Steps 7 to 11: the paper, the DNP cut mode, the paper support check and saving a new paper.
void draw_paper_section(const PrinterPageView& view, const std::string& printer, const SelectedPrinterView& sel,
                        PrinterAction& action) {
  if (!sel.paper) {
    ui::space(10);
    ui::label("Could not read paper size: " + sel.paper.error().text);
    return;
  }
  const PrinterPaperView& paper = *sel.paper;
  const bool dnp_mode = paper.dnp_mode;
  const print::PrintPaper shown =
      dnp_mode && print_queue::is_strip_paper(paper.stored) ? print::PrintPaper::Photo4x6 : paper.stored;
  print::PrintPaper selected = shown;
  std::optional<print::DnpCutMode> cut_first;

  ui::space(10);
  ui::plain_card([&] {
    const char* id = dnp_mode ? "Media loaded###printer-paper" : "Paper size###printer-paper";
    printer_detail::combo_box(id, "printer-paper", paper_shown_text(shown), true, 240, paper_row_count(dnp_mode),
                              [&] { return paper_rows(selected, dnp_mode); });

    // Step 8: the cut mode, only for DNP media.
    if (dnp_mode) {
      const auto& mode = paper.cut_mode;
      if (!mode) {
        ui::label("Could not load DNP cut mode: " + mode.error().text);
      } else {
        const bool cut_enabled = selected == print::PrintPaper::Photo4x6;
        print::DnpCutMode edited = cut_enabled ? *mode : print::DnpCutMode::Never;
        const bool changed = draw_dnp_cut_combo(cut_enabled, edited);
        if (cut_enabled && changed && edited != *mode) action = SaveDnpCutMode{printer, edited};
        // The cut that the old combined paper implied becomes a setting of its own before the paper changes.
        else if (paper.stored == print::PrintPaper::Photo4x6DnpCut && selected != shown)
          cut_first = *mode;
      }
    }

    // Step 9: the paper support check.
    const bool can_check =
        !paper.ipp && shown != print::PrintPaper::DriverDefault && !view.paper_check_running && selected == shown;
    if (ui::stock_button("Check paper support", can_check).clicked) action = CheckPaperSupport{printer, shown};

    // Step 10.
    if (!paper.ipp && print::uses_dnp_strip_helper(printer, selected))
      ui::caption("DNP 4 \u00d7 6 media uses the native helper. Fit and ICC settings apply to GDI printing.");
  });

  // Step 11: a paper the operator picked is saved (a DNP strip paper only shown as 4 × 6 stays as stored).
  if (selected != shown) action = SavePrinterPaper{printer, selected, cut_first};
}

}  // namespace

bool draw_dnp_cut_combo(bool enabled, print::DnpCutMode& mode) {
  const std::string shown(print_queue::cut_mode_label(mode));
  return printer_detail::combo_box("DNP cut###dnp-cut", "dnp-cut", shown, enabled, 240, 3,
                                   [&] { return dnp_cut_mode_options(mode); });
}

void draw_printer_settings_column(const PrinterPageView& view, PrinterPageForm& form, PrinterAction& action) {
  const std::string& printer = view.selected_printer;
  if (!view.preview) ui::plain_card([&] { draw_color_management(view, action); });
  if (view.selected) {
    const SelectedPrinterView& sel = *view.selected;
    if (sel.adjustment_cards) draw_adjustment_cards(printer, form, action);
    draw_dnp_connection(printer, sel, form, action);
    draw_paper_section(view, printer, sel, action);
  }
  ui::space(10);
  const bool installed = std::any_of(view.printers.begin(), view.printers.end(),
                                     [&](const print::InstalledPrinter& p) { return p.name == printer; });
  if (ui::add(ui::primary_button("Open driver printing preferences"), !view.preview && installed).clicked)
    action = OpenDriverPreferences{printer};
  ui::notice_line(view.status, starts_with_could_not(view.status) ? ui::Tone::Danger : ui::Tone::Success);
}

}  // namespace settings_ui
