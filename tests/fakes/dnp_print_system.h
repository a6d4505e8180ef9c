#pragma once
// A private print system with a DNP RX1 queue: a cupsd of its own on loopback whose queue is made
// from Gutenprint's DS-RX1 driver (the PPD that driver generates), in front of a "keep" backend
// that writes what the driver would send to the printer, and the job's options, to files. The
// documents as submitted stay in the spool (PreserveJobFiles). Needs root (cupsd runs its filters
// and backends as lp); `ok()` is false with `why()` when it could not start.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace dnp_print_system {

// What the backend got for one job: its command line (job id, user, title, copies, options) and
// the printer data the driver made.
struct Delivery {
  std::vector<std::string> args;
  std::string data;
  std::string options() const { return args.size() > 4 ? args[4] : std::string(); }
  std::string copies() const { return args.size() > 3 ? args[3] : std::string(); }
};

class DnpPrintSystem {
 public:
  explicit DnpPrintSystem(std::string queue = "DNP_DS-RX1");
  ~DnpPrintSystem();
  DnpPrintSystem(const DnpPrintSystem&) = delete;
  DnpPrintSystem& operator=(const DnpPrintSystem&) = delete;

  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  // "127.0.0.1:PORT": put it in CUPS_SERVER (the object does so for its own process while it runs).
  std::string server() const;
  const std::string& queue() const { return queue_; }
  // The job's delivery once the backend has finished it.
  std::optional<Delivery> wait_for_delivery(int job_id, std::chrono::milliseconds limit) const;
  // Every job the backend finished, by job id.
  std::vector<int> delivered_jobs() const;
  // The document of a job as it was submitted, from the spool.
  std::string submitted_document(int job_id) const;
  // The tail of the scheduler's log, for a failure message.
  std::string diagnostics() const;

 private:
  bool start();
  void stop();
  bool ok_ = false;
  std::string why_;
  std::string queue_;
  std::filesystem::path dir_;
  int port_ = 0;
  int pid_ = -1;
  std::optional<test_support::ScopedEnv> cups_server_;
};

}  // namespace dnp_print_system
