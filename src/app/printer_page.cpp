// The Printer page frame: heading, the toolbar with printer discovery and the selection, the status
// line, then the two columns of printer settings.
#include <imgui.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/jobs_print.h"
#include "app/printer_page.h"
#include "core/core.h"
#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace settings_ui {

namespace {

// Keeps the next item of `width` on the current line when it fits, else starts a new line.
void same_line_if_fits(float width) {
  ImGui::SameLine();
  if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

float button_width(std::string_view text) { return ui::text_size(text, ui::kButtonSize).x + 28; }

}  // namespace

void clear_printer_selection(PrinterPageFields& f) {
  auto data = core::app_data_dir();
  core::Status saved =
      data ? print::save_selected_printer(*data, "", f.printers) : core::Status(std::unexpected(data.error()));
  if (!saved) {
    f.status = "Could not save printer: " + saved.error().text;
    return;
  }
  f.selected_printer.clear();
  f.status = "Printer selection cleared";
}

bool draw_printer_toolbar_row(PrinterPageFields& f, bool discovery_busy) {
  const bool refresh = ui::add(ui::button("Refresh printers"), !discovery_busy && !f.preview).clicked;
  const bool selected = !f.selected_printer.empty();
  const std::string pill = "SELECTED \u00b7 " + (selected ? f.selected_printer : std::string("None"));
  same_line_if_fits(ui::text_size(pill, 11).x + 16);
  // The pill (20 high) sits on the middle of the buttons' row (34 high).
  ImGui::BeginGroup();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 7);
  ui::status_pill(pill, selected ? ui::Tone::Info : ui::Tone::Warning);
  ImGui::EndGroup();
  same_line_if_fits(button_width("Clear selection"));
  if (ui::add(ui::button("Clear selection"), !f.preview && selected).clicked) clear_printer_selection(f);
  return refresh;
}

bool draw_printer_page_body(PrinterPageFields& f, bool discovery_busy) {
  ui::settings_page_heading("printer");
  const bool refresh = draw_printer_toolbar_row(f, discovery_busy);
  ui::notice_line(f.status, starts_with_could_not(f.status) ? ui::Tone::Danger : ui::Tone::Accent);
  ui::space(10);
  draw_printer_page_columns(f);
  return refresh;
}

}  // namespace settings_ui

namespace app {

settings_ui::PrinterPageFields printer_page_fields(App& app) {
  PrintingArea& p = app.printing;
  settings_ui::PrinterPageFields f{
      app.shell.preview_mode,
      p.printer_list,
      p.printers_status,
      app.settings.selected_printer,
      app.settings.print_fit,
      app.settings.print_copies,
      p.color_adjustments,
      p.color_adjustments_printer,
      p.calibration,
      p.calibration_printer,
      p.ipp_endpoint_text,
      p.ipp_endpoint_printer,
      p.paper_check_rx,
      [&app](const std::string& printer, print::PrintPaper paper) { start_paper_check(app, printer, paper); },
      &p.readiness};
  return f;
}

void draw_printer_page(App& app, Frame& frame) {
  settings_ui::PrinterPageFields f = printer_page_fields(app);
  if (!f.preview) {
    // The first time the page is shown the printers are listed without waiting for a click.
    if (!app.printing.printers_requested && !app.printing.printers_rx) {
      app.printing.printers_requested = true;
      start_printer_list(app);
    }
    settings_ui::refresh_printer_readiness(app.printing.readiness, f.selected_printer,
                                           std::chrono::steady_clock::now());
    if (!f.selected_printer.empty())
      frame.request_repaint_after(
          std::chrono::duration_cast<std::chrono::milliseconds>(settings_ui::kReadinessRefresh));
  }
  // "Refresh printers" does not wait for any other job.
  if (settings_ui::draw_printer_page_body(f, app.printing.printers_rx.has_value())) start_printer_list(app);
}

}  // namespace app
