#pragma once
// The Windows Queue page ("windowsQueue"): the print system's jobs on every installed printer, each
// on a card with Pause or Resume and a confirmed Cancel. The page reads a view record and returns
// what the operator asked for; the application starts the spooler commands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "print/print_spooler.h"
#include "ui/cards.h"

namespace views::printing {

// A spooler job named by its printer and id.
struct SpoolerJobRef {
  std::string printer;
  std::uint32_t job_id = 0;
  bool operator==(const SpoolerJobRef&) const = default;
};

// Paused Neutral, Printing Warning, anything else Accent (letter case ignored).
ui::Tone spooler_status_tone(std::string_view status);

struct WindowsQueuePageView {
  bool preview_mode = false;
  bool list_running = false;     // a listing is under way
  bool command_running = false;  // a pause, resume or cancel is under way
  const std::vector<print::WindowsQueueRow>& rows;
  const std::vector<std::string>& printer_errors;
  const std::string& status;  // the Windows Queue status text
  std::optional<SpoolerJobRef> cancel_confirm;
};

struct RefreshWindowsQueue {};
enum class SpoolerCommand { Resume = 0, Pause = 1, Cancel = 2 };
struct RunSpoolerCommand {
  SpoolerJobRef job;
  SpoolerCommand command = SpoolerCommand::Pause;
};
struct AskCancelSpoolerJob {
  SpoolerJobRef job;
};
struct KeepSpoolerJob {};
using WindowsQueueAction = std::variant<RefreshWindowsQueue, RunSpoolerCommand, AskCancelSpoolerJob, KeepSpoolerJob>;

std::optional<WindowsQueueAction> draw_windows_queue_page(const WindowsQueuePageView& view);
// The page's toolbar row: "Refresh jobs" and the count of spooler jobs.
void draw_windows_queue_toolbar(const WindowsQueuePageView& view, std::optional<WindowsQueueAction>& action);
// The body of one spooler job's card, and its first row (the document and its status).
void draw_windows_queue_jobs_section(const print::WindowsQueueRow& row, const WindowsQueuePageView& view,
                                     std::optional<WindowsQueueAction>& action);
void draw_windows_job_header(std::string_view document, std::string_view status);

}  // namespace views::printing
