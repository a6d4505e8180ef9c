#include "app/print_queue_page.h"

#include <imgui.h>

#include <chrono>
#include <type_traits>
#include <variant>

#include "app/jobs_print.h"
#include "core/core.h"
#include "platform/window.h"

namespace app {

namespace {

namespace vp = views::printing;

// Changes the stored queue with `change` (true when it changed something); the main status text
// reports the save, and the controller looks for the next queued job at once.
void change_stored_queue(App& app, const std::function<bool(print_queue::QueueState&)>& change) {
  if (app.shell.preview_mode || app.printing.print_submit_rx || !app.account.account_id) return;
  auto data = core::app_data_dir();
  if (!data) {
    set_status(app, "Could not save Print Queue: " + data.error().text);
    return;
  }
  bool changed = false;
  auto saved =
      print_queue::modify_queue(*data, *app.account.account_id, [&](print_queue::QueueState& q) -> core::Result<bool> {
        changed = change(q);
        return changed;
      });
  if (!saved) {
    set_status(app, "Could not save Print Queue: " + saved.error().text);
    return;
  }
  if (!changed) return;
  app.frame.print_resume_at.reset();
  set_status(app, "Print Queue updated");
}

void open_windows_queue(App& app) {
  app.shell.page_id = "windowsQueue";
  app.frame.windows_queue_at.reset();  // the spooler list is reloaded at once
}

}  // namespace

void apply_print_queue_action(App& app, const vp::PrintQueueAction& action) {
  std::visit(
      [&](const auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, vp::TogglePrintHistory>) {
          app.printing.print_history = !app.printing.print_history;
        } else if constexpr (std::is_same_v<A, vp::SetPrintQueuePaused>) {
          change_stored_queue(app, [&](print_queue::QueueState& q) {
            if (q.paused == act.paused) return false;
            q.paused = act.paused;
            return true;
          });
        } else if constexpr (std::is_same_v<A, vp::PrintJobAction>) {
          change_stored_queue(app, [&](print_queue::QueueState& q) {
            if (act.action == "cancel") return print_queue::cancel_job(q, act.job_id);
            if (act.action == "retry") return print_queue::retry_job(q, act.job_id);
            if (act.action == "remove") return print_queue::remove_job(q, act.job_id);
            return false;
          });
        } else if constexpr (std::is_same_v<A, vp::CopyPrintJobName>) {
          ImGui::SetClipboardText(act.text.c_str());
          if (act.open_windows_queue) open_windows_queue(app);
        } else {
          static_assert(std::is_same_v<A, vp::OpenWindowsQueue>);
          open_windows_queue(app);
        }
      },
      action);
}

void draw_print_queue_page(App& app, Frame& frame) {
  const auto& account = app.account.account_id;
  vp::PrintQueuePageView view{.status = app.shell.status};
  view.history = app.printing.print_history;
  if (!app.settings.selected_printer.empty()) view.printer = app.settings.selected_printer;
  view.signed_in = account.has_value();
  view.preview_mode = app.shell.preview_mode;
  view.submit_running = app.printing.print_submit_rx.has_value();
  print_queue::QueueState queue;
  if (account) {
    auto data = core::app_data_dir();
    auto loaded = data ? print_queue::load_queue(*data, *account)
                       : core::Result<print_queue::QueueState>(std::unexpected(data.error()));
    if (loaded) {
      queue = std::move(*loaded);
    } else {
      view.read_error = loaded.error().text;
    }
  }
  if (account && !view.read_error) {
    view.paused = queue.paused;
    view.waiting = count_waiting_print_jobs(queue.jobs);
    view.submitted = count_submitted_print_jobs(queue.jobs);
    view.saved = queue.jobs.size();
    for (const auto& job : queue.jobs)
      if (vp::print_job_listed(job, view.history)) view.jobs.push_back(&job);
    frame.request_repaint_after(std::chrono::seconds(2));  // keeps the list in step with the print worker
  }
  const auto action = vp::draw_print_queue_page(view);
  if (!action) return;
  apply_print_queue_action(app, *action);
  platform::wake_gui();  // the next frame shows the outcome
}

}  // namespace app

namespace app {

void apply_windows_queue_action(App& app, const views::printing::WindowsQueueAction& action, Instant now) {
  namespace vp = views::printing;
  PrintingArea& p = app.printing;
  std::visit(
      [&](const auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, vp::RefreshWindowsQueue>) {
          if (!app.shell.preview_mode) start_windows_queue_refresh(app, now);
        } else if constexpr (std::is_same_v<A, vp::RunSpoolerCommand>) {
          if (act.command == vp::SpoolerCommand::Cancel) p.windows_cancel_confirm.reset();
          if (app.shell.preview_mode) return;
          const WindowsJobAction command = act.command == vp::SpoolerCommand::Resume  ? WindowsJobAction::Resume
                                           : act.command == vp::SpoolerCommand::Pause ? WindowsJobAction::Pause
                                                                                      : WindowsJobAction::Cancel;
          start_windows_job_command(app, act.job.printer, act.job.job_id, command);
        } else if constexpr (std::is_same_v<A, vp::AskCancelSpoolerJob>) {
          p.windows_cancel_confirm = act.job;
        } else {
          static_assert(std::is_same_v<A, vp::KeepSpoolerJob>);
          p.windows_cancel_confirm.reset();
        }
      },
      action);
}

void draw_windows_queue_page(App& app) {
  PrintingArea& p = app.printing;
  // The page's copy of the rows: applying an action may replace the listing.
  const std::vector<print::WindowsQueueRow> rows = p.spooler_jobs;
  const views::printing::WindowsQueuePageView view{
      .preview_mode = app.shell.preview_mode,
      .list_running = p.spooler_list_rx.has_value(),
      .command_running = p.spooler_command_rx.has_value(),
      .rows = rows,
      .printer_errors = p.spooler_errors,
      .status = p.spooler_status,
      .cancel_confirm = p.windows_cancel_confirm,
  };
  const auto action = views::printing::draw_windows_queue_page(view);
  if (!action) return;
  apply_windows_queue_action(app, *action, Clock::now());
  platform::wake_gui();
}

}  // namespace app
