#pragma once
// The Print Queue page ("printQueue"): the account's print jobs with their counters and the pause
// switch, in a queue view (every job not yet handed to a printer) and a history view (the jobs that
// were). Each job's card shows what the job is and offers the actions its state allows. The page
// reads a view record and returns what the operator asked for; the application changes the stored
// queue.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "print/print_queue.h"
#include "ui/cards.h"

namespace views::printing {

// Counters over the loaded jobs.
std::size_t count_waiting_print_jobs(const std::vector<print_queue::PrintJob>& jobs);
std::size_t count_submitted_print_jobs(const std::vector<print_queue::PrintJob>& jobs);
// Whether the job is listed: the history view lists the submitted jobs, the queue view the others.
bool print_job_listed(const print_queue::PrintJob& job, bool history);
bool has_visible_print_jobs(const std::vector<print_queue::PrintJob>& jobs, bool history);
ui::Tone print_job_status_tone(print_queue::JobStatus status);

// The card's second caption: the fit and colour management, or the IPP submission.
std::string print_job_method_caption(const print_queue::PrintJob& job);

// One button of a job's action row.
struct PrintJobButton {
  std::string_view text;
  std::string_view action;  // "cancel", "retry" or "remove"
  bool danger = false;
  std::string_view hover;  // empty: none
};
// The action row of a job by its state (empty for "submitting" and "submitted").
std::vector<PrintJobButton> print_job_buttons(const print_queue::PrintJob& job);

// What the card offers for a job whose outcome is unknown.
enum class UnknownJobHelp { None, CopyIppJobName, DnpHelperNoSpoolId, CopyDocumentNameAndOpen };
UnknownJobHelp unknown_job_help(const print_queue::PrintJob& job);

struct PrintQueuePageView {
  bool history = false;                   // the history view
  std::optional<std::string> printer;     // the selected printer's name
  bool signed_in = false;                 // an account id exists
  std::optional<std::string> read_error;  // the data folder or the queue could not be read
  bool looking = false;                   // the queue's first look is under way: no counters or list yet
  bool preview_mode = false;
  bool submit_running = false;  // a print submission is in flight
  bool paused = false;
  std::size_t waiting = 0, submitted = 0, saved = 0;
  // The listed jobs, in stored order: their positions in `all_jobs`.
  std::span<const print_queue::PrintJob> all_jobs;
  std::span<const std::uint32_t> listed;
  const std::string& status;  // the main status text
};

struct TogglePrintHistory {};
struct SetPrintQueuePaused {
  bool paused = false;
};
// "cancel", "retry" or "remove" on one job.
struct PrintJobAction {
  std::string action;
  std::string job_id;
};
// Puts `text` on the clipboard; switches to the Windows Queue (reloading it at once) when asked.
struct CopyPrintJobName {
  std::string text;
  bool open_windows_queue = false;
};
struct OpenWindowsQueue {};
using PrintQueueAction =
    std::variant<TogglePrintHistory, SetPrintQueuePaused, PrintJobAction, CopyPrintJobName, OpenWindowsQueue>;

std::optional<PrintQueueAction> draw_print_queue_page(const PrintQueuePageView& view);
// The page's rows: the toolbar (history toggle, printer) and the counters with the pause button.
void draw_print_queue_toolbar(const PrintQueuePageView& view, std::optional<PrintQueueAction>& action);
void draw_print_queue_summary(const PrintQueuePageView& view, std::optional<PrintQueueAction>& action);
// Jobs and the queue are changed only outside preview mode and while no submission runs.
bool print_queue_actions_allowed(const PrintQueuePageView& view);
// The body of one job's card.
void draw_print_queue_jobs_section(const print_queue::PrintJob& job, bool actions_allowed,
                                   std::optional<PrintQueueAction>& action);
// "Pause Queue" / "Resume Queue".
void draw_print_queue_pause_button(bool enabled, bool paused, std::optional<PrintQueueAction>& action);

}  // namespace views::printing
