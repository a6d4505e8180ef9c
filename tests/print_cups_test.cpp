// End to end against a real private print system: cupsd with an IPP Everywhere queue in front of
// ippeveprinter, all on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "fakes/print_harness.h"
#include "image/codec.h"
#include "platform/process.h"
#include "print_gdi.h"
#include "print_ipp.h"
#include "print_settings.h"
#include "print_spooler.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

bool wait_for(const std::function<bool()>& cond, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return cond();
}

void run(const std::vector<std::string>& argv) {
  auto r = platform::run_process(argv);
  ASSERT_TRUE(r && r->exit_code == 0) << argv[0] << ": " << (r ? r->stderr_data : r.error().text);
}

TEST(PrintCups, SubmissionQueueViewAndJobControlOnARealPrintSystem) {
  print_harness::PrivateCups cups;
  if (!cups.ok()) GTEST_SKIP() << "private print system unavailable: " << cups.why();
  test_support::TempDir tmp;

  auto printers = print::list_installed_printers();
  ASSERT_TRUE(printers) << printers.error().text;
  ASSERT_EQ(printers->size(), 1u);
  EXPECT_EQ((*printers)[0].name, cups.queue());
  EXPECT_TRUE(print::check_printer_ready(cups.queue())) << print::check_printer_ready(cups.queue()).error().text;
  auto missing = print::check_printer_ready("nope");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text.starts_with("Cannot open printer nope: ")) << missing.error().text;
  EXPECT_TRUE(print::check_printer_paper(cups.queue(), print::PrintPaper::Photo4x6))
      << print::check_printer_paper(cups.queue(), print::PrintPaper::Photo4x6).error().text;

  // A Windows-style print: rasterised onto the 4 × 6 page and submitted as one job.
  image::RgbaImage img(1200, 1800, 200, 40, 40, 255);
  const fs::path result = tmp.path() / "result.png";
  {
    auto png = image::encode_png(img);
    std::ofstream(result, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }
  auto id = print::print_windows_gdi(result, cups.queue(), 1, print::PrintFit::Fit, print::PrintPaper::Photo4x6, false,
                                     std::nullopt, {}, {}, "job-e2e");
  ASSERT_TRUE(id) << id.error().text;
  EXPECT_GT(*id, 0);
  ASSERT_TRUE(wait_for([&] { return !cups.kept_documents().empty(); }, std::chrono::seconds(90)))
      << "the printer never received the document\n" << cups.diagnostics();
  {
    // The page as the printer got it: 4 × 6 in at 300 dpi, the picture filling it.
    const auto kept = cups.kept_documents();
    std::ifstream in(kept[0], std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    auto page = image::decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->width, 1200u);
    EXPECT_EQ(page->height, 1800u);
    EXPECT_NEAR(page->at(600, 900)[0], 200, 2);
    EXPECT_NEAR(page->at(600, 900)[1], 40, 2);
  }

  // With the queue stopped a job stays pending: pause, resume and cancel it through the view.
  run({"cupsdisable", cups.queue()});
  auto ready = print::check_printer_ready(cups.queue());
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().text, "Printer booth is paused. Fix the printer, then retry this job.");
  // Our own IPP Print-Job, posted straight to the queue's address.
  const std::string endpoint = "ipp://" + cups.server() + "/printers/" + cups.queue();
  auto req = print_queue::submit_ipp_print_job(endpoint, result, print::PrintPaper::Photo4x6, std::nullopt, 1, "job-ipp",
                                               {}, {});
  ASSERT_TRUE(req) << req.error().text;
  auto reply = print_queue::send_ipp_request(*req);
  ASSERT_TRUE(std::holds_alternative<print_queue::IppAccepted>(reply))
      << (std::holds_alternative<print_queue::IppFailure>(reply) ? std::get<print_queue::IppFailure>(reply).message
                                                                   : "rejected");
  // The print system read our request: the job is there under its name (the stopped queue keeps it).
  auto ipp_listing = print::list_windows_print_jobs();
  ASSERT_TRUE(ipp_listing) << ipp_listing.error().text;
  bool found = false;
  for (const auto& r : ipp_listing->rows) found = found || r.document == "Brivantis Booth Result job-ipp";
  EXPECT_TRUE(found);

  auto held = print::print_windows_gdi(result, cups.queue(), 2, print::PrintFit::Fill, print::PrintPaper::DriverDefault,
                                       false, std::nullopt, {}, {}, "job-held");
  ASSERT_TRUE(held) << held.error().text;
  // Earlier jobs may still be finishing: look at this one by its id.
  auto row_of = [&]() -> std::optional<print::WindowsQueueRow> {
    auto listing = print::list_windows_print_jobs();
    EXPECT_TRUE(listing) << listing.error().text;
    if (!listing) return std::nullopt;
    EXPECT_TRUE(listing->messages.empty());
    for (const auto& r : listing->rows)
      if (r.job_id == uint32_t(*held)) return r;
    return std::nullopt;
  };
  auto row = row_of();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->printer, cups.queue());
  EXPECT_EQ(row->document, "Brivantis Booth Result job-held");
  EXPECT_FALSE(row->paused);
  EXPECT_EQ(row->status, "Queued");

  auto paused = print::resume_or_pause_windows_job(cups.queue(), uint32_t(*held), true);
  ASSERT_TRUE(paused) << paused.error().text;
  EXPECT_TRUE(*paused);
  row = row_of();
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->paused);
  EXPECT_EQ(row->status, "Paused");
  auto resumed = print::resume_or_pause_windows_job(cups.queue(), uint32_t(*held), false);
  ASSERT_TRUE(resumed) << resumed.error().text;
  ASSERT_TRUE(row_of());
  EXPECT_FALSE(row_of()->paused);
  auto cancelled = print::delete_windows_job(cups.queue(), uint32_t(*held));
  ASSERT_TRUE(cancelled) << cancelled.error().text;
  EXPECT_TRUE(*cancelled);
  EXPECT_FALSE(row_of());
  auto gone = print::delete_windows_job(cups.queue(), uint32_t(*held));
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
}

}  // namespace
