// The printer page's right column: the settings of the selected printer, in drawing order: Windows
// colour management and the ICC profile, the colour adjustments and calibration cards, the paper
// support check's answer, the DNP connection, the paper and the DNP cut mode, the paper support check,
// the driver preferences and the status line. Plus the two small checks that run off the GUI thread.
#include <imgui.h>

#include <algorithm>

#include "core/core.h"
#include "core/worker.h"
#include "print/print_dnp.h"
#include "print/print_gdi.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/printer_page.h"
#include "views/printer_page_detail.h"
#include "views/settings_options.h"

namespace settings_ui {

namespace {

using printer_detail::record_last;

template <class T>
core::Result<T> no_data(const core::Result<std::filesystem::path>& data) {
  return std::unexpected(data.error());
}

// Steps 1 and 2: Windows colour management and the ICC profile choice (machine-wide).
void draw_color_management(PrinterPageFields& f) {
  auto data = core::app_data_dir();
  core::Result<bool> flag = data ? print::load_color_management(*data) : no_data<bool>(data);
  if (!flag) {
    ui::label("Could not read color preference: " + flag.error().text);
    return;
  }
  bool on = *flag;
  const bool changed = ui::checkbox("Enable Windows color management", on);
  record_last("color-management", true);
  if (changed) {
    auto saved = print::save_color_management(*data, on);
    f.status = saved ? "Color management preference saved" : "Could not save color preference: " + saved.error().text;
  }

  auto choice = print::load_icc_profile_choice(*data);
  if (!choice) {
    ui::label("Could not read ICC preference: " + choice.error().text);
    return;
  }
  ui::label(choice->has_value() ? "Custom ICC profile selected" : "Use Windows printer profile");
  if (ui::add_button("Import ICC profile").clicked) import_chosen_icc_profile(f, core::pick_icc_profile_file());
  if (choice->has_value()) {
    ImGui::SameLine();
    if (ui::add_button("Use Windows printer profile").clicked) {
      auto d = core::app_data_dir();
      core::Status cleared = d ? print::import_icc_profile(*d, std::nullopt) : no_data<void>(d);
      f.status = cleared ? "Windows printer profile selected" : cleared.error().text;
    }
  }
}

// Steps 3 and 4: the working copies of the printer's colour adjustments and calibration and their cards.
void draw_adjustment_cards(PrinterPageFields& f, const std::string& printer) {
  if (auto data = core::app_data_dir()) {
    if (f.color_printer != printer) {
      f.color = print::color_adjustments_for_printer(*data, printer).value_or(print::ColorAdjustments{});
      f.color_printer = printer;
    }
    ui::space(10);
    ui::section_card("Print color adjustments", std::string_view("GDI jobs"),
                     [&] { draw_print_color_adjustment_sliders(f, *data); });
  }
  if (auto data = core::app_data_dir()) {
    const print::PrintCalibration fallback = print::default_calibration_for(printer);
    if (f.calibration_printer != printer) {
      f.calibration = print::calibration_for_printer(*data, printer, fallback).value_or(fallback);
      f.calibration_printer = printer;
    }
    ui::space(10);
    ui::section_card("Print calibration", std::string_view("bleed & offset"),
                     [&] { draw_print_calibration_sliders(f, *data, fallback); });
  }
}

// Step 6: how a DNP strip printer is reached, the Windows queue or an IPP address.
void draw_dnp_connection(PrinterPageFields& f, const std::string& printer) {
  auto data = core::app_data_dir();
  auto saved = data ? print::ipp_endpoint_for_printer(*data, printer) : no_data<std::optional<std::string>>(data);
  if (!saved) {
    ui::label("Could not read IPP settings: " + saved.error().text);
    return;
  }
  if (f.ipp_text_printer != printer) {
    f.ipp_text_printer = printer;
    f.ipp_text = saved->value_or(std::string(kDefaultDnpIppAddress));
  }
  if (!print::is_dnp_strip_printer(printer) && !saved->has_value()) return;
  ui::space(10);
  ui::plain_card([&] {
    ui::label(saved->has_value() ? "DNP connection: IPP" : "DNP connection: Windows queue", {.bold = true});
    ui::text_field("##ipp-address", f.ipp_text, "", 0);
    if (ui::add_button("Save IPP connection").clicked) {
      auto done = save_ipp_connection(printer, f.ipp_text, *data);
      f.status = done ? "IPP endpoint saved for future jobs. Choose a photo paper size." : done.error().text;
    }
    if (saved->has_value()) {
      ImGui::SameLine();
      if (ui::add_button("Use Windows queue").clicked) {
        auto done = use_windows_queue_connection(printer, *data);
        f.status = done ? "Windows queue selected for future jobs" : done.error().text;
      }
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
void draw_paper_section(PrinterPageFields& f, const std::string& printer) {
  auto data = core::app_data_dir();
  auto stored = data ? print::paper_for_printer(*data, printer) : no_data<print::PrintPaper>(data);
  auto ipp = stored ? print::ipp_endpoint_for_printer(*data, printer) : no_data<std::optional<std::string>>(data);
  if (!stored || !ipp) {
    ui::space(10);
    ui::label("Could not read paper size: " + (!stored ? stored.error().text : ipp.error().text));
    return;
  }
  const bool dnp_mode = ipp->has_value() || print::is_dnp_strip_printer(printer);
  const print::PrintPaper shown =
      dnp_mode && print_queue::is_strip_paper(*stored) ? print::PrintPaper::Photo4x6 : *stored;
  print::PrintPaper selected = shown;

  ui::space(10);
  ui::plain_card([&] {
    const char* id = dnp_mode ? "Media loaded###printer-paper" : "Paper size###printer-paper";
    printer_detail::combo_box(id, "printer-paper", paper_shown_text(shown), true, 240, paper_row_count(dnp_mode),
                              [&] { return paper_rows(selected, dnp_mode); });

    // Step 8: the cut mode, only for DNP media.
    if (dnp_mode) {
      auto mode = print::dnp_cut_mode_for_printer(*data, printer, *stored);
      if (!mode) {
        ui::label("Could not load DNP cut mode: " + mode.error().text);
      } else {
        const bool cut_enabled = selected == print::PrintPaper::Photo4x6;
        print::DnpCutMode edited = cut_enabled ? *mode : print::DnpCutMode::Never;
        const bool changed = draw_dnp_cut_combo(cut_enabled, edited);
        std::optional<print::DnpCutMode> to_save;
        if (cut_enabled && changed && edited != *mode) to_save = edited;
        // The cut that the old combined paper implied becomes a setting of its own before the paper changes.
        else if (*stored == print::PrintPaper::Photo4x6DnpCut && selected != shown)
          to_save = *mode;
        if (to_save) {
          auto saved = print::save_dnp_cut_mode(*data, printer, *to_save);
          f.status =
              saved ? "DNP cut mode saved for future jobs" : "Could not save DNP cut mode: " + saved.error().text;
        }
      }
    }

    // Step 9: the paper support check.
    const bool can_check =
        !ipp->has_value() && shown != print::PrintPaper::DriverDefault && !f.paper_check && selected == shown;
    if (ui::stock_button("Check paper support", can_check).clicked && f.start_paper_check)
      f.start_paper_check(printer, shown);

    // Step 10.
    if (!ipp->has_value() && print::uses_dnp_strip_helper(printer, selected))
      ui::caption("DNP 4 \u00d7 6 media uses the native helper. Fit and ICC settings apply to GDI printing.");
  });

  // Step 11: a paper the operator picked is saved (a DNP strip paper only shown as 4 × 6 stays as stored).
  if (selected != shown) {
    auto saved = print::save_printer_paper(*data, printer, selected);
    f.status = saved ? "Paper size saved for this printer" : "Could not save paper size: " + saved.error().text;
  }
}

}  // namespace

bool draw_dnp_cut_combo(bool enabled, print::DnpCutMode& mode) {
  const std::string shown(print_queue::cut_mode_label(mode));
  return printer_detail::combo_box("DNP cut###dnp-cut", "dnp-cut", shown, enabled, 240, 3,
                                   [&] { return dnp_cut_mode_options(mode); });
}

core::Status save_ipp_connection(std::string_view printer, const std::string& address_text,
                                 const std::filesystem::path& data_dir) {
  return print::save_ipp_endpoint(data_dir, printer, address_text);
}

core::Status use_windows_queue_connection(std::string_view printer, const std::filesystem::path& data_dir) {
  return print::save_ipp_endpoint(data_dir, printer, std::nullopt);
}

void import_chosen_icc_profile(PrinterPageFields& f, const std::optional<std::filesystem::path>& chosen) {
  if (!chosen) return;
  auto data = core::app_data_dir();
  core::Status imported = data ? print::import_icc_profile(*data, *chosen) : no_data<void>(data);
  f.status = imported ? "ICC profile imported. Enable Windows color management to use it."
                      : "Could not import ICC profile: " + imported.error().text;
}

void poll_paper_support_check(app::Slot<std::string>& check, std::string& status) {
  if (!check) return;
  auto polled = check->try_recv();
  if (polled.empty()) return;
  check.reset();
  status = polled.message ? std::move(*polled.message) : std::string("Paper check stopped");
}

void refresh_printer_readiness(PrinterReadiness& r, const std::string& printer,
                               std::chrono::steady_clock::time_point now) {
  if (r.check) {
    auto polled = r.check->try_recv();
    if (!polled.empty()) {
      r.check.reset();
      if (polled.message) r.problem = std::move(*polled.message);
    }
  }
  if (r.printer != printer) {
    // Another printer (or none): what was known is about the previous one, and so is a running check.
    r.problem.reset();
    r.printer = printer;
    r.checked_at.reset();
    r.check.reset();
  }
  if (printer.empty() || r.check || (r.checked_at && now - *r.checked_at < kReadinessRefresh)) return;
  r.checked_at = now;
  app::start_job(r.check, [printer]() -> std::optional<std::string> {
    auto ready = print::check_printer_ready(printer);
    if (ready) return std::nullopt;
    return ready.error().text;
  });
}

void draw_printer_output_settings(PrinterPageFields& f) {
  const std::string printer = f.selected_printer;
  if (!f.preview) ui::plain_card([&] { draw_color_management(f); });
  if (!f.preview && !printer.empty()) draw_adjustment_cards(f, printer);
  poll_paper_support_check(f.paper_check, f.status);
  if (!f.preview && !printer.empty()) {
    draw_dnp_connection(f, printer);
    draw_paper_section(f, printer);
  }
  ui::space(10);
  const bool installed = std::any_of(f.printers.begin(), f.printers.end(),
                                     [&](const print::InstalledPrinter& p) { return p.name == printer; });
  if (ui::add(ui::primary_button("Open driver printing preferences"), !f.preview && installed).clicked) {
    if (auto opened = print::open_printer_preferences(printer); !opened)
      f.status = "Could not open driver preferences: " + opened.error().text;
  }
  ui::notice_line(f.status, starts_with_could_not(f.status) ? ui::Tone::Danger : ui::Tone::Success);
}

}  // namespace settings_ui
