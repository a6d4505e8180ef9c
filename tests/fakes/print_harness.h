#pragma once
// Test doubles of the print system: a scripted stand-in for the print modules' unit tests, and a
// real private print system (dbus, avahi, ippeveprinter, cupsd) for end-to-end submissions.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/cups_printing.h"
#include "test_support.h"

namespace print_harness {

// Installs itself as the print system for its life.
class FakePrintSystem : public platform::PrintSystem {
 public:
  FakePrintSystem();
  ~FakePrintSystem() override;

  struct Printer {
    bool network = false;
    platform::CupsPrinterStatus status;
    std::optional<std::string> status_error;  // printer_status fails with this
    std::vector<platform::CupsMediaSize> media;
    platform::CupsMediaSize default_media{"na_letter_8.5x11in", 21590, 27940, 0, 0, 0, 0};
    int dpi = 300;
    std::vector<platform::CupsJob> jobs;
    std::optional<std::string> jobs_error;
  };
  struct Submitted {
    std::string printer;
    std::string title;
    std::string format;
    std::vector<uint8_t> bytes;
    std::vector<std::pair<std::string, std::string>> options;
  };
  struct Command {
    std::string printer;
    int32_t job_id;
    platform::CupsJobCommand command;
  };

  std::map<std::string, Printer> printers;
  std::optional<std::string> list_error;
  std::optional<std::string> submit_error;
  int32_t next_job_id = 41;
  std::vector<Submitted> submitted;
  std::vector<Command> commands;

  core::Result<std::vector<platform::CupsDestination>> list_destinations() override;
  core::Result<platform::CupsPrinterStatus> printer_status(const std::string& name) override;
  core::Result<std::vector<platform::CupsMediaSize>> media(const std::string& name) override;
  core::Result<platform::CupsMediaSize> default_media(const std::string& name) override;
  core::Result<int> resolution_dpi(const std::string& name) override;
  core::Result<int32_t> submit(const std::string& name, const platform::CupsDocument& doc) override;
  core::Result<std::vector<platform::CupsJob>> jobs(const std::string& name) override;
  core::Status job_command(const std::string& name, int32_t job_id, platform::CupsJobCommand command) override;
  std::string printer_page_url(const std::string& name) override;

 private:
  platform::PrintSystem* previous_;
  std::mutex lock_;
};

// 4 × 6 in, 2 × 6 in and A4 media as a photo printer lists them (hundredths of a millimetre).
std::vector<platform::CupsMediaSize> photo_media();

// An IPP printer on loopback at /printers/booth that answers with a scripted HTTP status and body
// and keeps the last request.
class FakeIppPrinter {
 public:
  FakeIppPrinter();
  ~FakeIppPrinter();
  FakeIppPrinter(const FakeIppPrinter&) = delete;
  FakeIppPrinter& operator=(const FakeIppPrinter&) = delete;
  std::string endpoint() const;
  std::string last_body, last_type;
  int requests = 0;
  int http_status = 200;
  std::string answer = std::string("\x02\x00\x00\x00\x00\x00\x00\x01\x03", 9);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A printer on loopback that accepts each connection, reads the first bytes of the request and
// hangs up without answering: the request may or may not have been printed.
class DroppingIppPrinter {
 public:
  explicit DroppingIppPrinter(size_t read_bytes = 512);
  ~DroppingIppPrinter();
  DroppingIppPrinter(const DroppingIppPrinter&) = delete;
  DroppingIppPrinter& operator=(const DroppingIppPrinter&) = delete;
  std::string endpoint() const;
  int connections() const;
  // The bytes it read, over all connections.
  std::string received() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Ends the running test when the private print system `cups` could not start: a failure under CI,
// a skip elsewhere.
#define REQUIRE_PRIVATE_CUPS(cups) REQUIRE_AVAILABLE((cups).ok(), "private print system unavailable: " << (cups).why())

// A private print system on loopback: its own ippeveprinter and cupsd (own ports and folders), on the
// machine's system bus and avahi, which it starts when they are missing; each process is stopped by
// its id. Any number run at once. `ok()` is false (with `why()`) when it could not start, or when
// the bus and avahi stayed busy being started or stopped by another for 180 s.
class PrivateCups {
 public:
  PrivateCups();
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  // "127.0.0.1:PORT": put it in CUPS_SERVER.
  std::string server() const;
  int cups_port() const { return cups_port_; }
  const std::string& queue() const { return queue_; }
  // The printer behind the queue, for asking it about the jobs it got.
  std::string printer_uri() const;
  // The tails of the print system's logs, for a failure message.
  std::string diagnostics() const;
  // The documents the printer kept, one file per job.
  std::vector<std::filesystem::path> kept_documents() const;

 private:
  bool start();
  bool use_shared();
  bool start_shared();
  void stop();
  bool ok_ = false;
  std::string why_;
  std::filesystem::path dir_;
  int cups_port_ = 0;
  int eve_port_ = 0;
  std::string queue_ = "booth";
  std::vector<int> pids_;  // its own, in start order, stopped in reverse
  // CUPS_SERVER names this print system while it runs.
  std::optional<test_support::ScopedEnv> cups_server_;
  int lock_fd_ = -1;
};

}  // namespace print_harness
