#pragma once
// The Printer page over App: the view record built from the printing area and the stored printer
// settings, the page drawn, and its action applied (saved through the printing modules, the outcome
// in the page's own status text); the selected printer's readiness check and the paper support
// check's answer.
#include <chrono>
#include <string>

#include "app/app.h"
#include "app/printing_area.h"
#include "views/printer_page.h"

namespace app {

struct Frame;

// What the page shows this frame. Loads the selected printer's working copies into
// `printing.printer_form` first when they belong to another printer.
settings_ui::PrinterPageView printer_page_view(App& app);
// Saves, dialogs and job starts of the page; outcomes go to `printing.printers_status`.
void apply_printer_page_action(App& app, const settings_ui::PrinterPageAction& action);

// The readiness check of the selected printer: started when the page meets another printer or the
// last answer is older than `kReadinessRefresh`; its answer arrives on a later frame.
inline constexpr std::chrono::seconds kReadinessRefresh{5};
void refresh_printer_readiness(PrinterReadiness& readiness, const std::string& printer,
                               std::chrono::steady_clock::time_point now);

// The printer branch of the central panel.
void draw_printer_page(App& app, Frame& frame);

}  // namespace app
