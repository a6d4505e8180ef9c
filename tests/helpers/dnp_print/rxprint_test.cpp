// The DNP strip helper rxprint: its command line and profile (through its library), and the real
// program printing the booth's DNP jobs on a private CUPS queue made from Gutenprint's DS-RX1
// driver, as the print worker runs it.
#include <gtest/gtest.h>
#include <zlib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <thread>

#include "fakes/dnp_print_system.h"
#include "image/codec.h"
#include "platform/process.h"
#include "print/print_dnp.h"
#include "rxprint_command.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Taken from the source tree, so the tests below check the very profile that ships and fail when
// an edit to it breaks the sheet names or options.
const fs::path kShippedProfile = fs::path(SOURCE_DIR) / "helpers" / "dnp-print" / "dnp-rx1-default-profile.json";

// The defaults make a valid command, so a test that changes one argument knows what caused a
// refusal. The order of the options matters too, as the swapped case below shows.
std::vector<std::string> command_line(std::string cut = "enable", std::string copies = "1", std::string paper = "(6x4)",
                                      std::string orientation = "landscape") {
  return {"print", "--printer", "DNP_DS-RX1", "--image",       "/tmp/x.png", "--cut",     cut,          "--copies",
          copies,  "--paper",   paper,        "--orientation", orientation,  "--profile", "/tmp/p.json"};
}

TEST(RxprintCommand, ReadsTheBoothsCommandLine) {
  auto c = dnp_print::parse_command(command_line("enable", "3", "(6x4)", "portrait"));
  ASSERT_TRUE(c) << c.error().text;
  EXPECT_EQ(c->printer, "DNP_DS-RX1");
  EXPECT_EQ(c->image, "/tmp/x.png");
  EXPECT_TRUE(c->cut);
  EXPECT_EQ(c->copies, 3);
  // The flag runs opposite to the command's word: on the (6x4) paper "portrait" sets
  // image_landscape, and "landscape" clears it.
  EXPECT_TRUE(c->image_landscape);
  EXPECT_EQ(c->profile, "/tmp/p.json");
  auto d = dnp_print::parse_command(command_line("disable"));
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->cut);
  EXPECT_FALSE(d->image_landscape);
}

// Each line differs from a valid one in a single respect. Copies of 0, 1000 and -1 lie outside the
// accepted range, and "2x" must not be read as 2.
TEST(RxprintCommand, RefusesAnyOtherCommandLine) {
  std::vector<std::vector<std::string>> bad = {
      {},
      command_line("yes"),
      command_line("enable", "0"),
      command_line("enable", "1000"),
      command_line("enable", "2x"),
      command_line("enable", "-1"),
      command_line("enable", "1", "(4x6)"),
      command_line("enable", "1", "(6x4)", "upright"),
  };
  // Exchanges the names --printer and --image but leaves their values in place. Both options are
  // still there, yet the line is refused because the positions are fixed.
  auto swapped = command_line();
  std::swap(swapped[1], swapped[3]);
  bad.push_back(swapped);
  auto longer = command_line();
  longer.push_back("--extra");
  bad.push_back(longer);
  auto other_verb = command_line();
  other_verb[0] = "status";
  bad.push_back(other_verb);
  for (const auto& args : bad) {
    auto c = dnp_print::parse_command(args);
    ASSERT_FALSE(c) << ::testing::PrintToString(args);
    EXPECT_EQ(c.error().status, dnp_print::kUsage);
  }
}

TEST(RxprintProfile, TheShippedProfileNamesTheDriversSheets) {
  auto p = dnp_print::read_profile(kShippedProfile);
  ASSERT_TRUE(p) << p.error().text;
  EXPECT_EQ(p->cut_media, "w288h432-div2");
  EXPECT_EQ(p->uncut_media, "w288h432");
  dnp_print::PrintCommand cut{.printer = "q", .image = "i", .cut = true, .copies = 2, .image_landscape = false};
  auto options = dnp_print::job_options(cut, *p);
  // Captures options by reference, so after the list is rebuilt below the same lambda looks at the
  // new one.
  auto has = [&](const std::string& k, const std::string& v) {
    return std::find(options.begin(), options.end(), std::pair{k, v}) != options.end();
  };
  EXPECT_TRUE(has("PageSize", "w288h432-div2"));
  EXPECT_TRUE(has("copies", "2"));
  EXPECT_TRUE(has("orientation-requested", "3"));
  EXPECT_TRUE(has("StpLaminate", "Glossy"));
  // Turning both flags round shows that each drives its own option: cut picks the PageSize, and
  // image_landscape changes orientation-requested from 3 (portrait in IPP) to 4 (landscape).
  cut.cut = false;
  cut.image_landscape = true;
  options = dnp_print::job_options(cut, *p);
  EXPECT_TRUE(has("PageSize", "w288h432"));
  EXPECT_TRUE(has("orientation-requested", "4"));
}

// A profile must name both sheets. Its extra options may not include copies or PageSize, which
// come from the command and the cut choice. Names and values must be strings without spaces or
// quotes, as the last cases show.
TEST(RxprintProfile, RefusesAProfileThatIsNotOne) {
  const char* bad[] = {
      "",
      "[]",
      R"({"options": {}})",
      R"({"media": {"cut": "w288h432-div2"}})",
      R"({"media": {"cut": "a b", "uncut": "w288h432"}})",
      R"({"media": {"cut": "x", "uncut": "y"}, "options": {"copies": "5"}})",
      R"({"media": {"cut": "x", "uncut": "y"}, "options": {"PageSize": "A4"}})",
      R"({"media": {"cut": "x", "uncut": "y"}, "options": {"StpLaminate": 1}})",
      R"({"media": {"cut": "x", "uncut": "y"}, "options": {"bad name": "x"}})",
      R"({"media": {"cut": "x", "uncut": "y"}, "options": {"a": "x'y"}})",
  };
  for (const char* text : bad) {
    auto p = dnp_print::parse_profile(text);
    ASSERT_FALSE(p) << text;
    EXPECT_EQ(p.error().status, dnp_print::kBadProfile);
  }
  EXPECT_FALSE(dnp_print::parse_profile(std::string(dnp_print::kMaxProfileBytes + 1, ' ')));
}

std::string png_of(uint32_t w, uint32_t h) {
  auto png = image::encode_png(image::RgbaImage(w, h, 40, 120, 200, 255));
  return {png->begin(), png->end()};
}

// The same PNG claiming another size in its header (its checksum mended): a picture that small
// files declare.
std::string with_declared_size(std::string png, uint32_t w, uint32_t h) {
  // A PNG begins with an 8-byte signature, then the IHDR chunk's length and type, so the width
  // lies at byte 16 and the height at byte 20, both big-endian. 60000 is 0xEA60 and is written as
  // 00 00 EA 60.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<char>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(h >> (24 - 8 * i));
  }
  // The checksum covers the chunk's type and its 13 data bytes, 17 bytes from offset 12, and is
  // stored right after them at 29. With a stale one the file could be refused as damaged before
  // its size counted.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

// Only a picture the driver can print passes: a whole PNG that decodes, no larger than the sheet
// can use either way round.
TEST(RxprintImage, PassesOnlyAWholePngTheSheetCanUse) {
  test_support::TempDir dir;
  const std::string sheet = png_of(1240, 1844);
  // Keeps only the 8-byte signature and fills up with a fixed pattern, so the file looks like a
  // PNG at its start and is the same in every run.
  std::string garbage = sheet.substr(0, 8);
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919) % 251));
  struct Case {
    const char* name;
    std::string bytes;
    std::string refusal;  // empty: passes
  };
  // The limit is twice 1844 × 1240 on each side: 3688 × 2480 passes, while 3689 × 100 fails on its
  // width alone, however few pixels it has. The huge case holds the data of a small picture, so it
  // must be refused for its declared size and not as a broken file.
  const Case cases[] = {
      {"sheet", sheet, ""},
      {"turned", png_of(1844, 1240), ""},
      {"largest", png_of(3688, 2480), ""},
      {"garbage", garbage, "is not a whole PNG"},
      {"cut", sheet.substr(0, sheet.size() / 3), "is not a whole PNG"},
      {"wider", png_of(3689, 100), "more than the 6 × 4 in sheet can use"},
      {"huge", with_declared_size(sheet, 60000, 60000), "is 60000 × 60000 pixels, more than the 6 × 4 in sheet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.path() / (std::string(c.name) + ".png");
    std::ofstream(file, std::ios::binary) << c.bytes;
    auto r = dnp_print::read_png(file);
    if (c.refusal.empty()) {
      ASSERT_TRUE(r) << r.error().text;
      // An accepted file comes back byte for byte, not encoded anew.
      EXPECT_EQ(*r, c.bytes);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().status, dnp_print::kBadImage);
      EXPECT_NE(r.error().text.find(c.refusal), std::string::npos) << r.error().text;
    }
  }
}

// A print system that cannot be reached is not a missing queue: exit 1 with its own words.
TEST(RxprintExit, AnUnreachablePrintSystemIsNotAMissingQueue) {
  test_support::TempDir dir;
  // The picture and the command line are valid, so neither can be what ends the run.
  const fs::path png = dir.path() / "print.png";
  std::ofstream(png, std::ios::binary) << png_of(1240, 1844);
  // Two ways to name a server nobody answers: a TCP port and a socket path that doesn't exist in
  // the fresh directory.
  for (const std::string& server : {std::string("127.0.0.1:1"), (dir.path() / "no-cups.sock").string()}) {
    SCOPED_TRACE(server);
    platform::RunOptions env;
    env.env = {{"CUPS_SERVER", server}};
    auto out = platform::run_process(
        {RXPRINT_BIN, "print", "--printer", "DNP_DS-RX1", "--image", png.string(), "--cut", "disable", "--copies", "1",
         "--paper", "(6x4)", "--orientation", "landscape", "--profile", kShippedProfile.string()},
        env);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->exit_code, dnp_print::kFailed);
    EXPECT_NE(out->stderr_data.find("could not be reached"), std::string::npos) << out->stderr_data;
  }
}

// A Result picture of the given size, saved as PNG.
fs::path write_result(const fs::path& dir, uint32_t w, uint32_t h) {
  image::RgbaImage img(w, h, 40, 120, 200, 255);
  auto png = image::encode_png(img);
  const fs::path out = dir / ("result-" + std::to_string(w) + "x" + std::to_string(h) + ".png");
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  return out;
}

// A DNP command of the driver's printer data: its eight-digit field after the name.
long printer_command(const std::string& data, const std::string& name) {
  // The pattern wants the name, spaces, the fixed digits 00000008 and then the value, so a CUTTER
  // value of 00000120 gives 120. Only the first 4096 bytes are searched, which spares the regex a
  // whole print job. A missing command gives -1, which no expected value equals.
  std::smatch m;
  const std::string head = data.substr(0, 4096);
  if (!std::regex_search(head, m, std::regex(name + " +00000008([0-9]{7,8})"))) return -1;
  return std::stol(m[1]);
}

// GoogleTest makes a new fixture for each test, so each gets its own print system and directory.
// Job numbers and delivered jobs therefore start afresh and don't depend on which tests ran
// before.
class RxprintOnCups : public ::testing::Test {
 protected:
  void SetUp() override {
    cups_.emplace();
    REQUIRE_AVAILABLE(cups_->ok(), "private print system unavailable: " << cups_->why());
    // The helper as the booth finds it in the build: dnp-print/ beside the program.
    print::set_dnp_helper_dir_for_testing(fs::path(RXPRINT_BIN).parent_path());
  }
  // The helper directory is set for the whole process, so it is cleared here to keep it from
  // reaching later tests.
  void TearDown() override { print::set_dnp_helper_dir_for_testing({}); }

  test_support::TempDir dir_;
  std::optional<dnp_print_system::DnpPrintSystem> cups_;
};

TEST_F(RxprintOnCups, TheBoothsStripAndPrintReachTheDriverAsChosen) {
  struct Case {
    uint32_t w, h;
    int copies;
    bool cut;
    const char* page_size;
    const char* orientation;
  };
  // A 2 × 6 strip is printed as a cut pair; a 4 × 6 print whole; a landscape print turned.
  const Case cases[] = {{600, 1800, 2, true, "w288h432-div2", "3"},
                        {1200, 1800, 1, false, "w288h432", "3"},
                        {1800, 1200, 3, false, "w288h432", "4"}};
  // The private queue numbers its jobs from 1 without gaps, so the count goes up once per case. A
  // case that sends no job or two would make the later ones look at the wrong delivery.
  int expected_job = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto job = print::print_dnp_job(write_result(dir_.path(), c.w, c.h), print_queue::DnpCutMode::Auto, {}, {});
    ASSERT_TRUE(job) << job.error().text;
    EXPECT_EQ(job->cut, c.cut);
    // The image is read now because run_dnp_helper removes it, as checked below, and the bytes are
    // needed for the comparison with the submitted document.
    std::ifstream in(job->image_path, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(print::run_dnp_helper(*job, cups_->queue(), c.copies)) << cups_->diagnostics();
    EXPECT_FALSE(fs::exists(job->image_path));
    auto delivered = cups_->wait_for_delivery(++expected_job, std::chrono::seconds(60));
    ASSERT_TRUE(delivered) << cups_->diagnostics();
    // The spaces at both ends let each option be found as a whole word. Without them a search for
    // PageSize=w288h432 would also match w288h432-div2.
    const std::string options = " " + delivered->options() + " ";
    EXPECT_NE(options.find(std::string(" PageSize=") + c.page_size + " "), std::string::npos) << options;
    EXPECT_NE(options.find(std::string(" orientation-requested=") + c.orientation + " "), std::string::npos) << options;
    EXPECT_NE(options.find(" StpLaminate=Glossy "), std::string::npos) << options;
    EXPECT_EQ(delivered->copies(), std::to_string(c.copies));
    // The document the queue got is the booth's print image; the driver made DNP printer data of it
    // with the quantity and the cut.
    EXPECT_EQ(cups_->submitted_document(expected_job), png);
    EXPECT_EQ(printer_command(delivered->data, "QTY"), c.copies);
    // The driver's data must say 120 for the cut pair and 0 for a whole sheet, so the choice is
    // checked past the queue's options, in what the printer receives.
    EXPECT_EQ(printer_command(delivered->data, "CUTTER"), c.cut ? 120 : 0);
  }
}

TEST_F(RxprintOnCups, ExitsWithZeroOnlyWhenTheJobWasAccepted) {
  const fs::path png = dir_.path() / "print.png";
  {
    auto bytes = image::encode_png(image::RgbaImage(1240, 1844, 255, 255, 255, 255));
    std::ofstream(png, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  }
  std::ofstream(dir_.path() / "not.png") << "not a picture";
  {
    // A PNG's signature before random bytes: the driver would fail on it after the job was taken.
    std::string garbage = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919) % 251));
    std::ofstream(dir_.path() / "garbage.png", std::ios::binary) << garbage;
  }
  // Only the printer and the image vary between runs, so a different exit code comes from one of
  // them or from the queue's state. -1 marks a run that gave no outcome at all.
  auto run = [&](const std::string& printer, const fs::path& image) {
    auto out = platform::run_process({RXPRINT_BIN, "print", "--printer", printer, "--image", image.string(), "--cut",
                                      "disable", "--copies", "1", "--paper", "(6x4)", "--orientation", "landscape",
                                      "--profile", kShippedProfile.string()});
    return out ? out->exit_code : -1;
  };
  EXPECT_EQ(run("No_Such_Queue", png), dnp_print::kNoPrinter);
  EXPECT_EQ(run(cups_->queue(), dir_.path() / "not.png"), dnp_print::kBadImage);
  // This file is never written: an image that can't be read ends like a broken one.
  EXPECT_EQ(run(cups_->queue(), dir_.path() / "missing.png"), dnp_print::kBadImage);
  EXPECT_EQ(run(cups_->queue(), dir_.path() / "garbage.png"), dnp_print::kBadImage);
  // A queue that takes no jobs.
  platform::RunOptions env;
  env.env = {{"CUPS_SERVER", cups_->server()}};
  // The queue still exists but refuses jobs, so the helper must report kFailed and not kNoPrinter.
  // This is asserted because the next check means nothing if the queue still accepts.
  ASSERT_EQ(platform::run_process({"cupsreject", cups_->queue()}, env).value_or(platform::ProcessOutput{}).exit_code,
            0);
  EXPECT_EQ(run(cups_->queue(), png), dnp_print::kFailed);
  ASSERT_EQ(platform::run_process({"cupsaccept", cups_->queue()}, env).value_or(platform::ProcessOutput{}).exit_code,
            0);
  // The same call as before the queue was opened again, so only the queue's state makes the
  // difference.
  EXPECT_EQ(run(cups_->queue(), png), dnp_print::kAccepted);
  // The exit code says that the queue took the job, not that it was printed. Delivery follows on
  // its own, so it is polled every 100 ms for up to 60 seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (cups_->delivered_jobs().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Exactly one job shows that none of the refused runs above had left one in the queue.
  EXPECT_EQ(cups_->delivered_jobs().size(), 1u) << cups_->diagnostics();
}

}  // namespace
