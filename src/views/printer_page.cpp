// The Printer page frame: heading, the toolbar with printer discovery and the selection, the status
// line, then the two columns of printer settings.
#include "views/printer_page.h"

#include <imgui.h>

#include <algorithm>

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

bool starts_with_could_not(std::string_view text) { return text.size() >= 9 && text.substr(0, 9) == "Could not"; }

void draw_printer_toolbar(const PrinterPageView& view, PrinterAction& action) {
  // "Refresh printers" does not wait for any other job.
  if (ui::add(ui::button("Refresh printers"), !view.discovery_busy && !view.preview).clicked)
    action = RefreshPrinters{};
  const bool selected = !view.selected_printer.empty();
  const std::string pill = "SELECTED \u00b7 " + (selected ? view.selected_printer : std::string("None"));
  same_line_if_fits(ui::text_size(pill, 11).x + 16);
  // The pill (20 high) sits on the middle of the buttons' row (34 high).
  ImGui::BeginGroup();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 7);
  ui::status_pill(pill, selected ? ui::Tone::Info : ui::Tone::Warning);
  ImGui::EndGroup();
  same_line_if_fits(button_width("Clear selection"));
  if (ui::add(ui::button("Clear selection"), !view.preview && selected).clicked) action = ClearPrinterSelection{};
}

void draw_printer_left_column(const PrinterPageView& view, PrinterAction& action) {
  ui::push_content_width(330);
  ImGui::BeginGroup();
  ui::section_card("Printers", std::string_view("installed in the print system"),
                   [&] { draw_printer_selection_section(view, action); });
  ui::space(10);
  ui::section_card("Page layout", std::nullopt, [&] { draw_page_layout_section(view, action); });
  ImGui::EndGroup();
  ui::pop_content_width();
}

void draw_printer_page_columns(const PrinterPageView& view, PrinterPageForm& form, PrinterAction& action) {
  const float avail = ImGui::GetContentRegionAvail().x;
  draw_printer_left_column(view, action);
  ImGui::SameLine(0, 14);
  const float right = std::max(200.0f, avail - 330 - 14);
  ui::push_content_width(right);
  ImGui::BeginGroup();
  draw_printer_settings_column(view, form, action);
  ImGui::EndGroup();
  ui::pop_content_width();
}

std::optional<PrinterPageAction> draw_printer_page(const PrinterPageView& view, PrinterPageForm& form) {
  PrinterAction action;
  ui::settings_page_heading("printer");
  draw_printer_toolbar(view, action);
  ui::notice_line(view.status, starts_with_could_not(view.status) ? ui::Tone::Danger : ui::Tone::Accent);
  ui::space(10);
  draw_printer_page_columns(view, form, action);
  return action;
}

}  // namespace settings_ui
