#pragma once
// The print and Windows Queue jobs of App: printing a Result (with the back end's authorisation of
// a booth Photo that still needs one), saving it as a job of the account's print queue, submitting
// a queued job on a worker, the queue's resume rule, the printer list and paper check of the
// printer page, and the Windows Queue refresh and job commands. Starters run on the GUI thread and
// report through the status texts; workers own copies of their inputs; the apply functions are
// what the per-frame update does with each message.
//
// The print queue document is changed by the GUI thread and the submission worker alike; every
// change is a locked read-modify-write of the stored document (print_queue::modify_queue), a job
// is stored "submitting" before anything is sent, and a job whose outcome is uncertain is never
// sent again on its own.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "app/printing_area.h"
#include "cloud/session.h"
#include "print/print_queue.h"
#include "uploads/upload_queue.h"

namespace app {

inline constexpr std::string_view kWaitingForAuthorizationStatus = "Waiting for print authorization\u2026";
inline constexpr std::string_view kConnectToAuthorizeStatus = "Connect to the internet to authorize this Photo print";
inline constexpr std::string_view kSignInBeforePrintingStatus = "Sign in before printing";
inline constexpr std::string_view kAuthorizingPrintStatus = "Authorizing Photo print\u2026";
inline constexpr std::string_view kSelectPrinterStatus = "Select a printer in Settings > Printer";
inline constexpr std::string_view kPrintJobSavedStatus = "Print job saved to queue";
inline constexpr std::string_view kSubmittingPrintStatus = "Submitting queued print job\u2026";
inline constexpr std::string_view kLoadingPrintJobsStatus = "Loading print jobs\u2026";
inline constexpr std::string_view kFindingPrintersStatus = "Finding print system printers\u2026";
inline constexpr std::string_view kCheckingPaperStatus = "Checking paper support\u2026";
inline constexpr std::string_view kPrintWorkerStoppedStatus =
    "Print worker stopped. Check the printer before retrying.";
inline constexpr std::string_view kPhotoPrintAuthorizedStatus = "Photo print authorized";
inline constexpr std::string_view kPhotoPrintAuthorizedWithoutReceiptStatus =
    "Photo print authorized without a receipt";
inline constexpr std::string_view kQueuePausedOrUnavailable = "Queue paused or job unavailable";

// A command of the Windows Queue page on one spooler job (0 resume, 1 pause, 2 cancel).
enum class WindowsJobAction { Resume, Pause, Cancel };

// ---- starters (GUI thread) ----
// The print action of the guest result screen and of the History page: a booth Photo Result that
// is neither authorised nor uploaded is authorised with the back end first; any other Result (and
// every Result in preview mode) is saved as a print job at once. Reports through `status`.
void authorize_photo_print(App& app, const std::filesystem::path& result_path);
// Saves a print job for the Result with the selected printer's settings and, unless the queue is
// paused, starts its submission. Reports through `status`.
void save_print_job(App& app, const std::filesystem::path& result_path);
// Starts the submission of one queued job; silent while a submission runs or without an account.
void start_print_submit(App& app, std::string job_id);
// The Windows Queue refresh; nothing while one runs. Sets `windows_queue_at` to `now`.
void start_windows_queue_refresh(App& app, Instant now = Clock::now());
// Pause, resume or cancel of one spooler job; nothing while a command runs.
void start_windows_job_command(App& app, std::string printer, std::uint32_t job_id, WindowsJobAction action);
// "Refresh printers" of the printer page: fills `printers_rx` (an older one is dropped),
// `printers_status` = "Finding print system printers…". Not in preview mode.
void start_printer_list(App& app);
// "Check paper support" of the printer page: fills `paper_check_rx`, `printers_status` =
// "Checking paper support…". Nothing while a check runs.
void start_paper_check(App& app, std::string printer, print_queue::PrintPaper paper);

// ---- worker bodies (each owns its inputs; each result is the job's one message) ----
WorkerResult<std::optional<std::int32_t>> print_submit_worker(const std::string& account_id, const std::string& job_id);
WorkerResult<PrintAuthorization> print_authorization_worker(const session::AccountSession& session,
                                                            const std::string& account_id, const std::string& event_id,
                                                            const std::string& share_code,
                                                            const std::filesystem::path& result_path,
                                                            const std::vector<std::filesystem::path>& original_paths);
WorkerResult<print::WindowsQueueListing> windows_queue_worker();
WorkerResult<std::optional<std::string>> windows_job_command_worker(const std::string& printer, std::uint32_t job_id,
                                                                    WindowsJobAction action);
WorkerResult<std::vector<print::InstalledPrinter>> printers_worker();
// "{printer} accepts {paper label}" or "{printer} could not use {paper label}: {error}".
std::string paper_check_worker(const std::string& printer, print_queue::PrintPaper paper);

// ---- applying messages (GUI thread, per-frame update) ----
void apply_printers(App& app, WorkerResult<std::vector<print::InstalledPrinter>> message);
void apply_print_submit(App& app, const WorkerResult<std::optional<std::int32_t>>& message);
void apply_print_submit_closed(App& app);
void apply_print_authorization(App& app, WorkerResult<PrintAuthorization> message);
// The authorization's id kept on the Result's upload job: "Photo print authorized", or "Photo print
// authorized without a receipt" when no id came back or it could not be kept (the print is saved
// all the same).
void record_print_authorization(App& app, const PrintAuthorization& authorization);
void apply_spooler_list(App& app, WorkerResult<print::WindowsQueueListing> message);
void apply_spooler_command(App& app, const WorkerResult<std::optional<std::string>>& message, Instant now);

// ---- the per-frame rules ----
// Takes a print the result screen asked for (`results.print_requested`) and keeps
// `results.print_submit_running` in step with the submission slot.
void take_result_print_request(App& app);
// The print queue resume rule (every 2 s while no submission runs; not in preview mode): drops the
// jobs of Events removed from this desktop, recovers interrupted submissions once per account, and
// starts the first "queued" job unless the queue is paused.
void print_queue_resume(App& app, Frame& frame);
// The Windows Queue page's own refresh, every 5 s while it is shown.
void windows_queue_page_refresh(App& app, Frame& frame);

// The first "photo" upload job whose Result is `result_path` (compared as paths), or null.
const upload_queue::UploadJob* find_photo_upload_job(const upload_queue::UploadQueue& queue,
                                                     const std::filesystem::path& result_path);
upload_queue::UploadJob* find_photo_upload_job(upload_queue::UploadQueue& queue,
                                               const std::filesystem::path& result_path);
// Paths compared component by component ("a//b" and "a/b" are one path).
bool same_result_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace app
