// Construction and per-frame steps of printing (order and meaning: app/steps.h; the rules and apply
// functions: app/jobs_print.h).
#include "app/jobs_print.h"
#include "app/steps.h"

namespace app {

void poll_printers_rx(App& app, Frame&) {
  poll_slot(app.printing.printers_rx,
            [&](WorkerResult<std::vector<print::InstalledPrinter>> m) { apply_printers(app, std::move(m)); });
}

void poll_print_submit_rx(App& app, Frame&) {
  poll_slot(
      app.printing.print_submit_rx, [&](WorkerResult<std::optional<std::int32_t>> m) { apply_print_submit(app, m); },
      [&] { apply_print_submit_closed(app); });
}

void poll_print_authorization_rx(App& app, Frame&) {
  poll_slot(app.printing.print_authorization_rx,
            [&](WorkerResult<PrintAuthorization> m) { apply_print_authorization(app, std::move(m)); });
  // A PRINT tap or automatic print of the result screen since the last frame.
  take_result_print_request(app);
}

void frame_print_queue_resume(App& app, Frame& frame) { print_queue_resume(app, frame); }

void poll_spooler_list_rx(App& app, Frame&) {
  poll_slot(app.printing.spooler_list_rx,
            [&](WorkerResult<print::WindowsQueueListing> m) { apply_spooler_list(app, std::move(m)); });
}

void poll_spooler_command_rx(App& app, Frame& frame) {
  poll_slot(app.printing.spooler_command_rx,
            [&](WorkerResult<std::optional<std::string>> m) { apply_spooler_command(app, m, frame.now); });
}

void frame_windows_queue_refresh(App& app, Frame& frame) { windows_queue_page_refresh(app, frame); }

}  // namespace app
