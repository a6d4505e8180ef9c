/*
 * Moves a print job from the saved settings into an account's queue and on to a printer.
 * queue_print_job freezes the current settings into the job, pump_queue tidies the queue and names
 * the next job to send, and submit_queued_job claims that job, sends it and records the outcome.
 * The queue is changed only inside modify_queue callbacks, while the sending happens between two
 * of them. What separates the outcomes is whether anything may have reached the printer: Failed
 * means nothing was printed, Uncertain means it might have been.
 */
#include "print/print_submit.h"

#include <fmt/format.h>

#include "base/ids.h"
#include "print/print_dnp.h"
#include "print/print_gdi.h"
#include "print/print_ipp.h"
#include "print/print_settings.h"

namespace print {

namespace {

using print_queue::DnpCutMode;
using print_queue::PrintPaper;
using print_queue::QueueState;

// The settings one job is printed with, read together when it is queued, so later changes in
// Settings do not alter a waiting job. An empty cut means no cut mode was looked up for this paper
// and printer.
struct Snapshot {
  PrintPaper paper = PrintPaper::DriverDefault;
  std::optional<std::string> ipp;
  ColorAdjustments color;
  PrintCalibration calibration;
  std::optional<DnpCutMode> cut;
  int copies = 1;
  print_queue::PrintFit fit = print_queue::PrintFit::Fit;
  bool color_management = false;
  std::optional<std::filesystem::path> icc;
};

core::Result<Snapshot> read_snapshot(const std::filesystem::path& dir, const std::string& printer) {
// NOLINTBEGIN(bugprone-macro-parentheses): `var` is the name the macro declares, it cannot be parenthesised.
#define TAKE(var, expr) \
  auto var = (expr);    \
  if (!var) return std::unexpected(var.error());
  // NOLINTEND(bugprone-macro-parentheses)
  Snapshot s;
  // Paper comes first because the IPP check and the cut mode lookup below depend on it. Each TAKE
  // returns from the function on the first read error, so a partly filled Snapshot never gets out.
  TAKE(paper, paper_for_printer(dir, printer));
  s.paper = *paper;
  TAKE(ipp, ipp_endpoint_for_printer(dir, printer));
  s.ipp = *ipp;
  if (s.ipp && !print_queue::is_photo_paper(s.paper))
    return core::fail_other("Choose a photo paper size in Settings > Printer for DNP IPP");
  TAKE(color, color_adjustments_for_printer(dir, printer));
  s.color = *color;
  TAKE(cal, calibration_for_printer(dir, printer, default_calibration_for(printer)));
  s.calibration = *cal;
  // The cut mode matters for strip paper alone, and there only when the job goes over IPP or to a
  // recognized DNP strip printer; otherwise cut stays empty.
  if (print_queue::is_strip_paper(s.paper) && (s.ipp || is_dnp_strip_printer(printer))) {
    TAKE(cut, dnp_cut_mode_for_printer(dir, printer, s.paper));
    s.cut = *cut;
  }
  TAKE(copies, load_print_copies(dir));
  s.copies = *copies;
  TAKE(fit, load_print_fit(dir));
  s.fit = *fit;
  TAKE(cm, load_color_management(dir));
  s.color_management = *cm;
  TAKE(icc, load_icc_profile_choice(dir));
  s.icc = *icc;
#undef TAKE
  return s;
}

core::Error status_error(std::string prefix, const core::Error& e) {
  return core::Error::other(std::move(prefix) + e.text);
}

}  // namespace

core::Result<QueuedPrintJob> queue_print_job(const std::filesystem::path& data_dir, std::string_view account_id,
                                             const std::filesystem::path& result_path) {
  auto printer = load_selected_printer(data_dir);
  if (!printer) return std::unexpected(status_error("Could not read printer: ", printer.error()));
  // The outer result reports a read failure, the inner optional a missing choice; this is why the
  // name is reached with two dereferences below.
  if (!*printer) return core::fail_other("Select a printer in Settings > Printer");
  QueuedPrintJob out;
  auto saved = print_queue::modify_queue(data_dir, account_id, [&](QueueState& q) -> core::Result<bool> {
    auto snap = read_snapshot(data_dir, **printer);
    if (!snap) return std::unexpected(snap.error());
    auto id = print_queue::enqueue_job(q, result_path, **printer, snap->copies, snap->fit, snap->paper,
                                       snap->color_management, snap->icc, snap->color, snap->calibration);
    if (!id) return std::unexpected(id.error());
    // Relies on enqueue_job appending the new job at the end. The error check above has to stay
    // first, or back() could be some other job.
    q.jobs.back().ipp_endpoint = snap->ipp;
    q.jobs.back().dnp_cut_mode = snap->cut;
    out.job_id = *id;
    out.queue_paused = q.paused;
    return true;
  });
  if (!saved) return std::unexpected(status_error("Could not queue print job: ", saved.error()));
  return out;
}

core::Result<std::optional<int32_t>> submit_queued_job(const std::filesystem::path& data_dir,
                                                       std::string_view account_id, std::string_view job_id) {
  // Filled inside the callback and used after it, so both are copies: a pointer into q.jobs would
  // not be valid once the callback's queue is gone.
  std::optional<print_queue::PrintSubmission> sub;
  std::optional<print_queue::PrintJob> job;
  // Claim and store "submitting" before anything is sent.
  auto claimed = print_queue::modify_queue(data_dir, account_id, [&](QueueState& q) -> core::Result<bool> {
    sub = print_queue::claim_next_job(q, job_id);
    if (!sub) return false;
    for (const auto& j : q.jobs)
      if (j.id == job_id) job = j;
    return true;
  });
  if (!claimed) return std::unexpected(claimed.error());
  if (!sub) return core::fail_other("Queue paused or job unavailable");
  if (!job) return core::fail_other("Print job unavailable");

  // Has no initial value, so every route below must set kind before the outcome is recorded. A new
  // branch has to call fail or uncertain, or assign Accepted.
  enum class Kind { Accepted, Uncertain, Failed } kind;
  std::optional<int32_t> spool_id;
  std::string message;
  auto fail = [&](std::string m) {
    kind = Kind::Failed;
    message = std::move(m);
  };
  auto uncertain = [&](std::string m) {
    kind = Kind::Uncertain;
    message = std::move(m);
  };

  const std::string& printer = sub->printer;
  const PrintPaper paper = sub->paper;
  // The endpoint stored with the job decides the route, not the current setting. This route skips
  // check_printer_ready, which the routes below depend on.
  if (job->ipp_endpoint) {
    auto req = print_queue::submit_ipp_print_job(*job->ipp_endpoint, sub->result_path, paper, job->dnp_cut_mode,
                                                 sub->copies, job_id, sub->color, sub->calibration);
    if (!req) {
      fail(req.error().text);
    } else {
      // A rejection is a definite answer, so it counts as failed. A transport failure does so only
      // when nothing was sent; after that the printer may already hold the job.
      auto reply = print_queue::send_ipp_request(*req);
      if (auto* r = std::get_if<print_queue::IppRejected>(&reply))
        fail(fmt::format("Printer rejected the IPP job (0x{:04x})", r->status));
      else if (auto* e = std::get_if<print_queue::IppFailure>(&reply); e && e->nothing_sent)
        fail(e->message);
      else if (e)
        uncertain(e->message);
      else
        kind = Kind::Accepted;
    }
  } else if (auto ready = check_printer_ready(printer); !ready) {
    fail(ready.error().text);
  } else if (paper == PrintPaper::Photo4x6DnpCut && !is_dnp_strip_printer(printer)) {
    fail("Forced cut requires a recognized DNP RX1/RX1HS printer queue");
  } else if (uses_dnp_strip_helper(printer, paper) && (job->dnp_cut_mode || paper != PrintPaper::Photo4x6)) {
    // A stored cut mode wins. Without one, Photo4x6DnpCut means Always and other papers mean Auto;
    // plain Photo4x6 without a stored mode does not get here and takes the general route below.
    const DnpCutMode mode = job->dnp_cut_mode                     ? *job->dnp_cut_mode
                            : paper == PrintPaper::Photo4x6DnpCut ? DnpCutMode::Always
                                                                  : DnpCutMode::Auto;
    auto prepared = print_dnp_job(sub->result_path, mode, sub->color, sub->calibration);
    if (!prepared) {
      fail(prepared.error().text);
    } else if (auto ran = run_dnp_helper_outcome(*prepared, printer, sub->copies); !ran.status) {
      // A helper that never started printed nothing.
      if (ran.started)
        uncertain(ran.status.error().text);
      else
        fail(ran.status.error().text);
    } else {
      kind = Kind::Accepted;
    }
  } else {
    // Preparing the page sends nothing: its failures leave nothing printed.
    auto doc = prepare_windows_print(sub->result_path, printer, sub->copies, sub->fit, paper, sub->color_management,
                                     sub->icc_profile, sub->color, sub->calibration, job_id);
    if (!doc) {
      fail(doc.error().text);
    } else if (auto id = send_windows_print(*doc); !id) {
      // Once sending has begun, an error no longer proves that nothing was printed, unlike the
      // preparation error above.
      uncertain(id.error().text);
    } else {
      kind = Kind::Accepted;
      // Only this route yields a spool id; after IPP or the DNP helper an accepted job returns an
      // empty optional.
      spool_id = *id;
    }
  }

  // Settles the claim made at the start, and must run for failures too, or the job would stay
  // marked as submitting.
  auto recorded = print_queue::modify_queue(data_dir, account_id, [&](QueueState& q) -> core::Result<bool> {
    if (kind == Kind::Failed)
      print_queue::mark_job_failed(q, job_id, message);
    else if (kind == Kind::Uncertain)
      print_queue::record_submission(q, job_id, print_queue::Uncertain{message});
    else
      print_queue::record_submission(q, job_id, print_queue::Accepted{spool_id});
    return true;
  });
  if (!recorded) return std::unexpected(recorded.error());
  // An uncertain job is also returned as an error, so the caller must look in the queue to tell it
  // from a failed one.
  if (kind != Kind::Accepted) return core::fail_other(message);
  return spool_id;
}

// Sends nothing itself: it reports the first queued job for the caller to submit. Removal runs
// before that search, so a job just removed cannot be chosen.
core::Result<QueuePumpResult> pump_queue(const std::filesystem::path& data_dir, std::string_view account_id,
                                         const std::filesystem::path& results_root,
                                         const std::vector<std::string>& removed_event_ids, bool recover) {
  QueuePumpResult out;
  auto s = print_queue::modify_queue(data_dir, account_id, [&](QueueState& q) -> core::Result<bool> {
    for (const auto& ev : removed_event_ids) {
      if (!ids::is_safe_id(ev, 128)) continue;  // an id that is not a plain folder name names no folder of ours
      out.removed += print_queue::remove_jobs_under(q, results_root / std::string(account_id) / ev);
    }
    if (recover) out.recovered = print_queue::recover_interrupted_jobs(q);
    // A paused queue is still tidied and recovered, but no next job is named.
    if (!q.paused) {
      for (const auto& j : q.jobs) {
        if (j.status != print_queue::JobStatus::Queued) continue;
        out.next_job = j.id;
        break;
      }
    }
    // Choosing the next job leaves the queue as it was, so true is returned only after a removal
    // or a recovery.
    return out.removed > 0 || out.recovered;
  });
  if (!s) return std::unexpected(s.error());
  return out;
}

}  // namespace print
