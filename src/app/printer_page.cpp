// The Printer page over App: its view record from the printing area and the stored printer settings,
// the page, and the saves, dialogs and job starts its actions ask for. Every outcome goes to the
// page's own status text (`printing.printers_status`), never to the main status line.
#include "app/printer_page.h"

#include <string_view>
#include <utility>

#include "app/frame.h"
#include "app/jobs_print.h"
#include "core/core.h"
#include "core/worker.h"
#include "print/print_dnp.h"

namespace app {

namespace {

using Data = core::Result<std::filesystem::path>;

template <class T>
core::Result<T> no_data(const Data& data) {
  return std::unexpected(data.error());
}

// The data folder, or the failure as a status.
template <class Save>
core::Status with_data_dir(Save&& save) {
  auto data = core::app_data_dir();
  if (!data) return no_data<void>(data);
  return save(*data);
}

// The sections of the selected printer; its working copies are (re)loaded when they belong to
// another printer.
settings_ui::SelectedPrinterView selected_printer_view(settings_ui::PrinterPageForm& form, const std::string& printer,
                                                       const Data& data) {
  settings_ui::SelectedPrinterView s;
  s.default_calibration = print::default_calibration_for(printer);
  if (data) {
    if (form.color_adjustments_printer != printer) {
      form.color_adjustments = print::color_adjustments_for_printer(*data, printer).value_or(print::ColorAdjustments{});
      form.color_adjustments_printer = printer;
    }
    if (form.calibration_printer != printer) {
      form.calibration =
          print::calibration_for_printer(*data, printer, s.default_calibration).value_or(s.default_calibration);
      form.calibration_printer = printer;
    }
    s.adjustment_cards = true;
  }

  s.ipp_endpoint = data ? print::ipp_endpoint_for_printer(*data, printer) : no_data<std::optional<std::string>>(data);
  if (s.ipp_endpoint && form.ipp_endpoint_printer != printer) {
    form.ipp_endpoint_printer = printer;
    form.ipp_endpoint_text = s.ipp_endpoint->value_or(std::string(settings_ui::kDefaultDnpIppAddress));
  }

  auto stored = data ? print::paper_for_printer(*data, printer) : no_data<print::PrintPaper>(data);
  if (!stored) {
    s.paper = std::unexpected(stored.error());
  } else if (!s.ipp_endpoint) {
    s.paper = std::unexpected(s.ipp_endpoint.error());
  } else {
    settings_ui::PrinterPaperView paper;
    paper.stored = *stored;
    paper.ipp = s.ipp_endpoint->has_value();
    paper.dnp_mode = paper.ipp || print::is_dnp_strip_printer(printer);
    if (paper.dnp_mode) paper.cut_mode = print::dnp_cut_mode_for_printer(*data, printer, *stored);
    s.paper = std::move(paper);
  }
  return s;
}

// Takes a finished paper support check's text into the status text (or "Paper check stopped").
void poll_paper_support_check(App& app) {
  Slot<std::string>& check = app.printing.paper_check_rx;
  if (!check) return;
  auto polled = check->try_recv();
  if (polled.empty()) return;
  check.reset();
  app.printing.printers_status = polled.message ? std::move(*polled.message) : std::string("Paper check stopped");
}

// "Clear selection" and the printer rows: the selection file first, then the selection in memory.
void save_selection(App& app, const std::string& name, std::string_view saved_text) {
  std::string& status = app.printing.printers_status;
  auto saved = with_data_dir(
      [&](const std::filesystem::path& d) { return print::save_selected_printer(d, name, app.printing.printer_list); });
  if (!saved) {
    status = "Could not save printer: " + saved.error().text;
    return;
  }
  app.settings.selected_printer = name;
  status = std::string(saved_text);
}

// The ICC profile dialog's answer: a cancel does nothing; a file is imported.
void import_chosen_icc_profile(App& app, const std::optional<std::filesystem::path>& chosen) {
  if (!chosen) return;
  auto imported = with_data_dir([&](const std::filesystem::path& d) { return print::import_icc_profile(d, chosen); });
  app.printing.printers_status = imported ? "ICC profile imported. Enable Little CMS color management to use it."
                                          : "Could not import ICC profile: " + imported.error().text;
}

struct ApplyAction {
  App& app;
  std::string& status = app.printing.printers_status;
  settings_ui::PrinterPageForm& form = app.printing.printer_form;

  void operator()(const settings_ui::RefreshPrinters&) const { start_printer_list(app); }
  void operator()(const settings_ui::SelectPrinter& a) const { save_selection(app, a.name, "Printer selection saved"); }
  void operator()(const settings_ui::UseDnpPrinter& a) const { save_selection(app, a.name, "DNP printer selected"); }
  void operator()(const settings_ui::ClearPrinterSelection&) const {
    save_selection(app, "", "Printer selection cleared");
  }

  void operator()(const settings_ui::SavePageFit& a) const {
    auto saved = with_data_dir([&](const std::filesystem::path& d) { return print::save_print_fit(d, a.fit); });
    if (!saved) {
      status = "Could not save page layout: " + saved.error().text;
      return;
    }
    app.settings.print_fit = a.fit;
    status = "Page layout saved";
  }
  void operator()(const settings_ui::SaveCopies& a) const {
    auto saved = with_data_dir([&](const std::filesystem::path& d) { return print::save_print_copies(d, a.copies); });
    if (!saved) {
      status = "Could not save print copies: " + saved.error().text;
      return;
    }
    app.settings.print_copies = static_cast<std::uint8_t>(a.copies);
    status = "Print copies saved";
  }
  void operator()(const settings_ui::SaveAutoPrint& a) const {
    auto saved = with_data_dir([&](const std::filesystem::path& d) { return print::save_auto_print(d, a.on); });
    status = saved ? "Auto Print default saved" : "Could not save Auto Print default: " + saved.error().text;
  }

  void operator()(const settings_ui::SaveColorManagement& a) const {
    auto saved = with_data_dir([&](const std::filesystem::path& d) { return print::save_color_management(d, a.on); });
    status = saved ? "Color management preference saved" : "Could not save color preference: " + saved.error().text;
  }
  void operator()(const settings_ui::PickIccProfile&) const {
    import_chosen_icc_profile(app, core::pick_icc_profile_file());
  }
  void operator()(const settings_ui::UseWindowsPrinterProfile&) const {
    auto cleared =
        with_data_dir([&](const std::filesystem::path& d) { return print::import_icc_profile(d, std::nullopt); });
    status = cleared ? "Print system printer profile selected" : cleared.error().text;
  }

  void operator()(const settings_ui::SaveColorAdjustments& a) const {
    auto saved = with_data_dir(
        [&](const std::filesystem::path& d) { return print::save_color_adjustments(d, a.printer, a.adjustments); });
    status = saved ? "Print color adjustments saved" : "Could not save color adjustments: " + saved.error().text;
  }
  void operator()(const settings_ui::ResetColorAdjustments& a) const {
    if (form.color_adjustments_printer == a.printer) form.color_adjustments = print::ColorAdjustments{};
    auto saved = with_data_dir([&](const std::filesystem::path& d) {
      return print::save_color_adjustments(d, a.printer, print::ColorAdjustments{});
    });
    status = saved ? "Print color adjustments reset" : "Could not reset color adjustments: " + saved.error().text;
  }
  void operator()(const settings_ui::SaveCalibration& a) const {
    const print::PrintCalibration fallback = print::default_calibration_for(a.printer);
    auto saved = with_data_dir([&](const std::filesystem::path& d) {
      return print::save_calibration_for_printer(d, a.printer, a.calibration, fallback);
    });
    status = saved ? "Print calibration saved" : "Could not save calibration: " + saved.error().text;
  }
  void operator()(const settings_ui::ResetCalibration& a) const {
    const print::PrintCalibration fallback = print::default_calibration_for(a.printer);
    if (form.calibration_printer == a.printer) form.calibration = fallback;
    auto saved = with_data_dir([&](const std::filesystem::path& d) {
      return print::save_calibration_for_printer(d, a.printer, fallback, fallback);
    });
    status = saved ? "Print calibration reset" : "Could not reset calibration: " + saved.error().text;
  }

  void operator()(const settings_ui::SaveIppConnection& a) const {
    auto done = with_data_dir(
        [&](const std::filesystem::path& d) { return print::save_ipp_endpoint(d, a.printer, a.address); });
    status = done ? "IPP endpoint saved for future jobs. Choose a photo paper size." : done.error().text;
  }
  void operator()(const settings_ui::UseWindowsQueue& a) const {
    auto done = with_data_dir(
        [&](const std::filesystem::path& d) { return print::save_ipp_endpoint(d, a.printer, std::nullopt); });
    status = done ? "Print system queue selected for future jobs" : done.error().text;
  }

  void save_cut_mode(const std::string& printer, print::DnpCutMode mode) const {
    auto saved =
        with_data_dir([&](const std::filesystem::path& d) { return print::save_dnp_cut_mode(d, printer, mode); });
    status = saved ? "DNP cut mode saved for future jobs" : "Could not save DNP cut mode: " + saved.error().text;
  }
  void operator()(const settings_ui::SaveDnpCutMode& a) const { save_cut_mode(a.printer, a.mode); }
  void operator()(const settings_ui::SavePrinterPaper& a) const {
    if (a.cut_first) save_cut_mode(a.printer, *a.cut_first);
    auto saved =
        with_data_dir([&](const std::filesystem::path& d) { return print::save_printer_paper(d, a.printer, a.paper); });
    status = saved ? "Paper size saved for this printer" : "Could not save paper size: " + saved.error().text;
  }
  void operator()(const settings_ui::CheckPaperSupport& a) const { start_paper_check(app, a.printer, a.paper); }

  void operator()(const settings_ui::OpenDriverPreferences& a) const {
    if (auto opened = print::open_printer_preferences(a.printer); !opened)
      status = "Could not open driver preferences: " + opened.error().text;
  }
};

}  // namespace

settings_ui::PrinterPageView printer_page_view(App& app) {
  PrintingArea& p = app.printing;
  settings_ui::PrinterPageView v;
  v.preview = app.shell.preview_mode;
  v.printers = p.printer_list;
  v.status = p.printers_status;
  v.selected_printer = app.settings.selected_printer;
  v.fit = app.settings.print_fit;
  v.copies = app.settings.print_copies;
  v.discovery_busy = p.printers_rx.has_value();
  v.paper_check_running = p.paper_check_rx.has_value();
  const PrinterReadiness& r = p.readiness;
  if (!v.preview && r.problem && !v.selected_printer.empty() && r.printer == v.selected_printer)
    v.readiness_problem = r.problem;

  const Data data = core::app_data_dir();
  // The Auto Print default is not kept in memory: the document is read on every frame.
  if (data)
    if (auto on = print::load_auto_print(*data)) v.auto_print = *on;
  if (v.preview) return v;

  v.color_management = data ? print::load_color_management(*data) : no_data<bool>(data);
  if (v.color_management) {
    auto choice = print::load_icc_profile_choice(*data);
    v.custom_icc_profile = choice ? core::Result<bool>(choice->has_value()) : std::unexpected(choice.error());
  }
  if (!v.selected_printer.empty()) v.selected = selected_printer_view(p.printer_form, v.selected_printer, data);
  return v;
}

void apply_printer_page_action(App& app, const settings_ui::PrinterPageAction& action) {
  std::visit(ApplyAction{app}, action);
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
  start_job(r.check, [printer]() -> std::optional<std::string> {
    auto ready = print::check_printer_ready(printer);
    if (ready) return std::nullopt;
    return ready.error().text;
  });
}

void draw_printer_page(App& app, Frame& frame) {
  if (!app.shell.preview_mode) {
    // The first time the page is shown the printers are listed without waiting for a click.
    if (!app.printing.printers_requested && !app.printing.printers_rx) {
      app.printing.printers_requested = true;
      start_printer_list(app);
    }
    refresh_printer_readiness(app.printing.readiness, app.settings.selected_printer, std::chrono::steady_clock::now());
    if (!app.settings.selected_printer.empty())
      frame.request_repaint_after(std::chrono::duration_cast<std::chrono::milliseconds>(kReadinessRefresh));
  }
  const settings_ui::PrinterPageView view = printer_page_view(app);
  const auto action = settings_ui::draw_printer_page(view, app.printing.printer_form);
  // A finished paper check is taken after the frame that drew it running and before the operator's
  // action, so the action's own status text stands when both come in one frame.
  poll_paper_support_check(app);
  if (action) apply_printer_page_action(app, *action);
}

}  // namespace app
