#include "app/print_queue_page.h"

#include <imgui.h>

#include <chrono>
#include <type_traits>
#include <variant>

#include "app/jobs_print.h"
#include "app/queue_look.h"
#include "core/core.h"
#include "platform/window.h"

namespace app {

namespace {

namespace vp = views::printing;

// The look of a queue as read: its counters and the positions each view lists.
PrintQueueLook print_queue_look_of(print_queue::QueueState queue) {
  PrintQueueLook look;
  look.waiting = count_waiting_print_jobs(queue.jobs);
  look.submitted = count_submitted_print_jobs(queue.jobs);
  for (std::size_t i = 0; i < queue.jobs.size(); ++i)
    (vp::print_job_listed(queue.jobs[i], true) ? look.history : look.listed).push_back(static_cast<std::uint32_t>(i));
  look.queue = std::move(queue);
  return look;
}

// Changes the stored queue with `change` (true when it changed something); the main status text
// reports the save, the controller looks for the next queued job at once, and the page shows the
// queue as saved at once.
void change_stored_queue(App& app, const std::function<bool(print_queue::QueueState&)>& change) {
  if (app.shell.preview_mode || app.printing.print_submit_rx || !app.account.account_id) return;
  auto data = core::app_data_dir();
  if (!data) {
    set_status(app, "Could not save Print Queue: " + data.error().text);
    return;
  }
  bool changed = false;
  std::shared_ptr<const PrintQueueLook> saved;
  auto stored =
      print_queue::modify_queue(*data, *app.account.account_id, [&](print_queue::QueueState& q) -> core::Result<bool> {
        changed = change(q);
        if (changed) saved = std::make_shared<const PrintQueueLook>(print_queue_look_of(q));
        return changed;
      });
  if (!stored) {
    set_status(app, "Could not save Print Queue: " + stored.error().text);
    free_beside(std::move(saved));  // not stored: the next look shows the stored queue
    return;
  }
  if (!changed) return;
  app.frame.print_resume_at.reset();
  set_status(app, "Print Queue updated");
  PrintingArea& p = app.printing;
  if (p.queue_look.shown_for == queue_look_key(*data, *app.account.account_id))
    show_now(p.queue_look, std::move(saved), Clock::now());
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

std::optional<std::string> refresh_print_queue_look(App& app, Instant now) {
  return look_at_account_queue(
      app.printing.queue_look, now, app.account.account_id,
      [](const std::filesystem::path& dir, const std::string& account) {
        return print_queue::load_queue(dir, account);
      },
      print_queue_look_of,
      [](const std::filesystem::path& dir, const std::string& account) {
        return print_queue::queue_document_path(dir, account);
      });
}

void draw_print_queue_page(App& app, Frame& frame) {
  const auto& account = app.account.account_id;
  vp::PrintQueuePageView view{.status = app.shell.status};
  view.history = app.printing.print_history;
  if (!app.settings.selected_printer.empty()) view.printer = app.settings.selected_printer;
  view.signed_in = account.has_value();
  view.preview_mode = app.shell.preview_mode;
  view.submit_running = app.printing.print_submit_rx.has_value();
  view.read_error = refresh_print_queue_look(app, frame.now);
  // The queue as the last look found it (read on a worker; a page action shows its save at once).
  std::shared_ptr<const PrintQueueLook> look = app.printing.queue_look.shown;
  if (account && !view.read_error) {
    if (!look) {
      view.looking = true;  // the first look is under way: it wakes the window when it ends
    } else if (look->read_error) {
      view.read_error = look->read_error;
    }
  }
  if (account && look && !view.read_error) {
    view.paused = look->queue.paused;
    view.waiting = look->waiting;
    view.submitted = look->submitted;
    view.saved = look->queue.jobs.size();
    view.all_jobs = look->queue.jobs;
    view.listed = view.history ? look->history : look->listed;
    frame.request_repaint_after(kQueueLookEvery);  // keeps the list in step with the print worker
  }
  const auto action = vp::draw_print_queue_page(view);
  if (!action) return;
  apply_print_queue_action(app, *action);
  platform::wake_gui();          // the next frame shows the outcome
  free_beside(std::move(look));  // the action may have replaced it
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
