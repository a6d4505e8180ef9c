// End to end against a real private print system: cupsd with an IPP Everywhere queue in front of
// ippeveprinter, all on loopback.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "fakes/print_harness.h"
#include "image/codec.h"
#include "platform/process.h"
#include "print/print_gdi.h"
#include "print/print_ipp.h"
#include "print/print_settings.h"
#include "print/print_spooler.h"
#include "print/print_submit.h"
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

// Runs an ipptool test file against `uri`; the report on failure.
std::optional<std::string> ipptool_fails(const std::string& uri, const fs::path& test_file) {
  auto r = platform::run_process({"ipptool", "-tv", uri, test_file.string()});
  if (!r) return r.error().text;
  if (r->exit_code != 0) return r->stdout_data + r->stderr_data;
  return std::nullopt;
}

void run(const std::vector<std::string>& argv) {
  auto r = platform::run_process(argv);
  ASSERT_TRUE(r && r->exit_code == 0) << argv[0] << ": " << (r ? r->stderr_data : r.error().text);
}

TEST(PrintCups, SubmissionQueueViewAndJobControlOnARealPrintSystem) {
  print_harness::PrivateCups cups;
  REQUIRE_PRIVATE_CUPS(cups);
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
  // A queue that refuses new jobs is not ready either.
  run({"cupsreject", cups.queue()});
  auto rejecting = print::check_printer_ready(cups.queue());
  ASSERT_FALSE(rejecting);
  EXPECT_EQ(rejecting.error().text, "Printer booth is unavailable. Fix the printer, then retry this job.");
  run({"cupsaccept", cups.queue()});
  EXPECT_TRUE(print::check_printer_ready(cups.queue()));

  // A Windows-style print: rasterised onto the 4 × 6 page and submitted as one job.
  image::RgbaImage img(1200, 1800, 200, 40, 40, 255);
  const fs::path result = tmp.path() / "result.png";
  {
    auto png = image::encode_png(img);
    std::ofstream(result, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }
  auto id = print::print_windows_gdi(result, cups.queue(), 1, print::PrintFit::Fit, print::PrintPaper::Photo4x6, false,
                                     std::nullopt, {}, {}, "job-e2e");
  ASSERT_TRUE(id) << id.error().text;
  EXPECT_GT(*id, 0);
  ASSERT_TRUE(wait_for([&] { return !cups.kept_documents().empty(); }, std::chrono::seconds(90)))
      << "the printer never received the document\n"
      << cups.diagnostics();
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
  {
    // The job as the print system keeps it: named after the print job, on the printer's 4 × 6 media.
    ASSERT_TRUE(platform::program_available("ipptool")) << "ipptool is not installed";
    auto media = print::find_photo_paper_code(cups.queue(), 1016, 1524);
    ASSERT_TRUE(media) << media.error().text;
    const fs::path file = tmp.path() / "system-job.test";
    // The attributes are named: cupsd reads a completed job's attributes back from its job file
    // only for a request that names them.
    std::ofstream(file) << fmt::format(R"({{
  NAME "system printer job"
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id {}
  ATTR name requesting-user-name $user
  ATTR keyword requested-attributes job-id,job-name,copies,media
  STATUS successful-ok
  EXPECT job-id OF-TYPE integer WITH-VALUE {}
  EXPECT job-name OF-TYPE name WITH-VALUE "Brivantis Booth Result job-e2e"
  EXPECT copies OF-TYPE integer WITH-VALUE 1
  EXPECT media OF-TYPE keyword WITH-VALUE "{}"
}}
)",
                                       *id, *id, *media);
    const std::string queue_uri = "ipp://" + cups.server() + "/printers/" + cups.queue();
    std::optional<std::string> report;
    EXPECT_TRUE(wait_for([&] { return !(report = ipptool_fails(queue_uri, file)); }, std::chrono::seconds(30)))
        << *report;
  }

  // A job of the print queue sent over our own IPP path, posted to the print system's queue address.
  {
    ASSERT_TRUE(platform::program_available("ipptool")) << "ipptool is not installed";
    test_support::TempDataDir data;
    const fs::path dir = data.data_dir();
    const std::string endpoint = "ipp://" + cups.server() + "/printers/" + cups.queue();
    ASSERT_TRUE(print::save_selected_printer(dir, cups.queue(), {{cups.queue(), false}}));
    ASSERT_TRUE(print::save_printer_paper(dir, cups.queue(), print::PrintPaper::Photo4x6));
    ASSERT_TRUE(print::save_ipp_endpoint(dir, cups.queue(), endpoint));
    ASSERT_TRUE(print::save_print_copies(dir, 2));
    auto queued = print::queue_print_job(dir, "u1", result);
    ASSERT_TRUE(queued) << queued.error().text;
    auto sent = print::submit_queued_job(dir, "u1", queued->job_id);
    ASSERT_TRUE(sent) << sent.error().text << "\n" << cups.diagnostics();
    EXPECT_FALSE(*sent);  // an IPP printer gives no spool job id
    const auto job = print_queue::load_queue(dir, "u1").value().jobs.at(0);
    EXPECT_EQ(job.status, print_queue::JobStatus::Submitted);
    EXPECT_EQ(job.attempts, 1u);
    EXPECT_FALSE(job.error);
    EXPECT_FALSE(job.spool_job_id);

    const std::string job_name = "Brivantis Booth Result " + queued->job_id;
    auto kept_of_job = [&] {
      std::vector<fs::path> out;
      for (const auto& k : cups.kept_documents())
        if (k.filename().string().find(queued->job_id) != std::string::npos) out.push_back(k);
      return out;
    };
    ASSERT_TRUE(wait_for([&] { return !kept_of_job().empty(); }, std::chrono::seconds(90)))
        << "the printer never received the IPP job\n"
        << cups.diagnostics();
    // The printer got our document exactly as our request carried it (after the end-of-attributes tag).
    // Its kept file is named by the printer's own job id.
    const fs::path kept = kept_of_job().front();
    const std::string printer_job_id = kept.filename().string().substr(0, kept.filename().string().find('-'));
    {
      std::ifstream in(kept, std::ios::binary);
      const std::string bytes(std::istreambuf_iterator<char>(in), {});
      auto again = print_queue::submit_ipp_print_job(endpoint, result, job.paper, job.dnp_cut_mode, job.copies, job.id,
                                                     job.color, job.calibration);
      ASSERT_TRUE(again) << again.error().text;
      const std::string body(again->body.begin(), again->body.end());
      ASSERT_GT(bytes.size(), 1000u);
      ASSERT_LT(bytes.size(), body.size());
      EXPECT_EQ(body.substr(body.size() - bytes.size()), bytes);
      EXPECT_EQ(body[body.size() - bytes.size() - 1], '\x03');
    }

    // What the print system made of our request: the job's attributes as cupsd keeps them. The
    // printer's 4 × 6 is strip media, uncut here, so the portrait picture asks for landscape.
    auto job_test = [&](const std::string& name, const std::string& select, const std::string& wanted,
                        const std::string& expects) {
      const fs::path file = tmp.path() / (name + ".test");
      std::ofstream(file) << fmt::format(R"({{
  NAME "{}"
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name brivantis
{}  ATTR keyword requested-attributes {}
  STATUS successful-ok
  EXPECT job-id COUNT 1
  EXPECT job-name OF-TYPE name WITH-VALUE "{}"
  EXPECT job-originating-user-name OF-TYPE name WITH-VALUE "brivantis"
{}}}
)",
                                         name, select, wanted, job_name, expects);
      return file;
    };
    // The printer behind the queue printed it to the end. (Asked first: the printer forgets a
    // completed job a minute later.)
    const auto at_printer =
        job_test("printer", fmt::format("  OPERATION Get-Job-Attributes\n  ATTR integer job-id {}\n", printer_job_id),
                 "all", R"(  EXPECT document-format-supplied WITH-VALUE "image/png"
  EXPECT job-state OF-TYPE enum WITH-VALUE 9
)");
    std::optional<std::string> report;
    EXPECT_TRUE(
        wait_for([&] { return !(report = ipptool_fails(cups.printer_uri(), at_printer)); }, std::chrono::seconds(90)))
        << *report;
    const auto at_cupsd = job_test("cupsd", R"(  OPERATION Get-Jobs
  ATTR boolean my-jobs true
  ATTR keyword which-jobs all
)",
                                   "job-id,job-name,job-originating-user-name,printer-uri,document-format,copies,media,"
                                   "orientation-requested,print-color-mode,print-scaling",
                                   fmt::format(R"(  EXPECT printer-uri OF-TYPE uri WITH-VALUE "{}"
  EXPECT document-format OF-TYPE mimeMediaType WITH-VALUE "image/png"
  EXPECT copies OF-TYPE integer WITH-VALUE 2
  EXPECT media OF-TYPE keyword WITH-VALUE "w288h432"
  EXPECT orientation-requested OF-TYPE enum WITH-VALUE 4
  EXPECT print-color-mode OF-TYPE keyword WITH-VALUE "color"
  EXPECT print-scaling OF-TYPE keyword WITH-VALUE "fill"
)",
                                               "ipp://" + cups.server() + "/printers/" + cups.queue()));
    // The attributes are named: cupsd drops a completed job's attributes from memory soon after and
    // reads them back from its job file only for a request that names attributes it does not cache
    // ("all" would list the job without them).
    EXPECT_TRUE(wait_for(
        [&] { return !(report = ipptool_fails("ipp://" + cups.server() + "/printers/" + cups.queue(), at_cupsd)); },
        std::chrono::seconds(60)))
        << *report;
  }

  // With the queue stopped a job stays pending: pause, resume and cancel it through the view.
  run({"cupsdisable", cups.queue()});
  auto ready = print::check_printer_ready(cups.queue());
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().text, "Printer booth is paused. Fix the printer, then retry this job.");
  // Our own IPP Print-Job, posted straight to the queue's address.
  const std::string endpoint = "ipp://" + cups.server() + "/printers/" + cups.queue();
  auto req = print_queue::submit_ipp_print_job(endpoint, result, print::PrintPaper::Photo4x6, std::nullopt, 1,
                                               "job-ipp", {}, {});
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
