#pragma once
// The Printer page over App's fields.
#include "app/app.h"
#include "views/printer_page.h"

namespace app {

struct Frame;
// The printer page's fields in App.
settings_ui::PrinterPageFields printer_page_fields(App& app);
// The printer branch of the central panel, over App's fields.
void draw_printer_page(App& app, Frame& frame);

}  // namespace app
