#pragma once
// The per-account print queue: its records, the document it is stored in, and the operations that
// create jobs and move them from state to state. A job whose submission outcome is uncertain is never
// sent again on its own: only the operator's retry makes it "queued" again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "print/print_calibration.h"
#include "print/printer_color.h"

namespace print_queue {

enum class PrintPaper { DriverDefault, Letter, A4, A5, Photo2x6, Photo4x6, Photo4x6DnpCut, Photo5x7, Photo6x8 };
enum class PrintFit { Fit, Fill };
enum class DnpCutMode { Auto, Always, Never };

inline constexpr PrintPaper kAllPapers[] = {PrintPaper::DriverDefault,
                                            PrintPaper::Letter,
                                            PrintPaper::A4,
                                            PrintPaper::A5,
                                            PrintPaper::Photo2x6,
                                            PrintPaper::Photo4x6,
                                            PrintPaper::Photo4x6DnpCut,
                                            PrintPaper::Photo5x7,
                                            PrintPaper::Photo6x8};

std::string_view paper_text(PrintPaper p);   // "photo4x6_dnp_cut"
std::string_view paper_label(PrintPaper p);  // "Photo 4 × 6 in with DNP cut"
std::optional<PrintPaper> parse_paper(std::string_view text);
std::string_view fit_text(PrintFit f);
std::string_view fit_label(PrintFit f);
std::optional<PrintFit> parse_fit(std::string_view text);
std::string_view cut_mode_text(DnpCutMode m);
std::string_view cut_mode_label(DnpCutMode m);
std::optional<DnpCutMode> parse_cut_mode(std::string_view text);

// photo2x6, photo4x6, photo4x6_dnp_cut
bool is_strip_paper(PrintPaper p);
// the strip papers plus photo5x7 and photo6x8
bool is_photo_paper(PrintPaper p);

enum class JobStatus { Queued, Submitting, Submitted, Unknown, Failed, Cancelled };
std::string_view status_text(JobStatus s);
std::optional<JobStatus> parse_status(std::string_view text);

struct PrintJob {
  std::string id;
  std::filesystem::path result_path;
  std::string printer;
  uint8_t copies = 1;
  PrintFit fit = PrintFit::Fit;
  PrintPaper paper = PrintPaper::DriverDefault;
  bool color_management = false;
  std::optional<std::filesystem::path> icc_profile;
  print::ColorAdjustments color;
  print::PrintCalibration calibration;
  std::optional<std::string> ipp_endpoint;
  std::optional<DnpCutMode> dnp_cut_mode;
  JobStatus status = JobStatus::Queued;
  uint32_t attempts = 0;
  std::optional<int32_t> spool_job_id;
  std::optional<std::string> error;
  std::string created_at;
  bool operator==(const PrintJob&) const = default;
};

struct QueueState {
  bool paused = false;
  std::vector<PrintJob> jobs;
  bool operator==(const QueueState&) const = default;
};

// What claiming a job hands to the print worker.
struct PrintSubmission {
  std::filesystem::path result_path;
  std::string printer;
  std::optional<std::filesystem::path> icc_profile;
  print::ColorAdjustments color;
  print::PrintCalibration calibration;
  PrintFit fit = PrintFit::Fit;
  bool color_management = false;
  PrintPaper paper = PrintPaper::DriverDefault;
  uint8_t copies = 1;
};

// What a transport reports once it tried to hand a job to a printer.
struct Accepted {
  std::optional<int32_t> spool_job_id;
};
struct Uncertain {
  std::string message;
};
using SubmissionOutcome = std::variant<Accepted, Uncertain>;

inline constexpr size_t kMaxJobs = 1000;
inline constexpr size_t kMaxDocumentBytes = 4'194'304;
inline constexpr std::string_view kInterruptedText =
    "Previous print submission was interrupted; check Print System Queue before retrying";

// Code points below U+0020 or in U+007F..U+009F (the text is UTF-8).
bool has_control_char(std::string_view s);

// A random version-4 UUID, lower-case hexadecimal with hyphens.
std::string new_uuid_v4();

// "Brivantis Booth Result " + job id: the spooler document name and the IPP job name.
std::string print_document_name(std::string_view job_id);

// RFC 3339 in UTC with "+00:00", a 3-digit fraction only when the milliseconds are not zero.
std::string created_at_text(int64_t ms);

// The document: compact JSON, `paused` then `jobs`, every job with all 17 keys.
std::string serialize_queue(const QueueState& q);
core::Result<QueueState> parse_queue(std::string_view text);

core::Result<std::filesystem::path> queue_document_path(const std::filesystem::path& data_dir,
                                                        std::string_view account_id);
core::Result<std::string> queue_document_key(const std::filesystem::path& data_dir, std::string_view account_id);
core::Result<QueueState> load_queue(const std::filesystem::path& data_dir, std::string_view account_id);
core::Status save_queue(const std::filesystem::path& data_dir, std::string_view account_id, const QueueState& q);

// Load, change and save one account's queue while holding that document's lock, so that writers
// on different threads (the GUI and the print worker) never save a stale copy over each other's
// changes. `change` returns false to leave the document unsaved, or an error to abandon.
core::Status modify_queue(const std::filesystem::path& data_dir, std::string_view account_id,
                          const std::function<core::Result<bool>(QueueState&)>& change);

core::Result<std::string> enqueue_job(QueueState& q, const std::filesystem::path& result_path, std::string_view printer,
                                      int copies, PrintFit fit, PrintPaper paper, bool color_management,
                                      const std::optional<std::filesystem::path>& icc_profile,
                                      const print::ColorAdjustments& color, const print::PrintCalibration& calibration);
std::optional<PrintSubmission> claim_next_job(QueueState& q, std::string_view job_id);
void record_submission(QueueState& q, std::string_view job_id, const SubmissionOutcome& outcome);
void mark_job_failed(QueueState& q, std::string_view job_id, std::string_view message);
bool recover_interrupted_jobs(QueueState& q);
bool retry_job(QueueState& q, std::string_view job_id);
bool cancel_job(QueueState& q, std::string_view job_id);
bool remove_job(QueueState& q, std::string_view job_id);
// Removes every job whose result path lies under `folder` (whole path components); returns the count.
size_t remove_jobs_under(QueueState& q, const std::filesystem::path& folder);

}  // namespace print_queue
