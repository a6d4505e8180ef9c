/*
 * Checks page placement and rasterising as plain geometry, then drives the print path as far as a
 * fake print system. The fixture registers one printer, writes PNG files into a temporary folder
 * and prints them; the tests then read what the fake recorded in ps.submitted, or compare the
 * exact error text. Several tests swap the printer's media list between calls, so a print or
 * lookup sees whatever list was set last.
 */
#include "print/print_gdi.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <fstream>

#include "fakes/print_harness.h"
#include "image/codec.h"
#include "print/print_dnp.h"
#include "test_support.h"

using namespace print;
namespace fs = std::filesystem;

namespace {

// Both modes keep the aspect ratio and centre the result; Fit takes the smaller scale factor, Fill
// the larger. For 1800 × 1200 on 4800 × 7200 the factors are 2.667 and 6: Fit gives 4800 × 3200
// with (7200 - 3200) / 2 = 2000 above, Fill gives 10800 × 7200 with (4800 - 10800) / 2 = -3000 on
// the left.
TEST(PrintPage, PlacementForFitAndFill) {
  struct Case {
    uint32_t iw, ih;
    PrintFit fit;
    PagePlacement expected;
  };
  const Case cases[] = {
      {1200, 1800, PrintFit::Fit, {0, 0, 4800, 7200}},
      {1800, 1200, PrintFit::Fit, {0, 2000, 4800, 3200}},
      {1800, 1200, PrintFit::Fill, {-3000, 0, 10800, 7200}},
      {1, 1, PrintFit::Fit, {0, 1200, 4800, 4800}},
  };
  for (const auto& c : cases) {
    const auto p = place_on_page(4800, 7200, c.iw, c.ih, c.fit);
    EXPECT_EQ(p.x, c.expected.x) << c.iw << "x" << c.ih;
    EXPECT_EQ(p.y, c.expected.y) << c.iw << "x" << c.ih;
    EXPECT_EQ(p.width, c.expected.width) << c.iw << "x" << c.ih;
    EXPECT_EQ(p.height, c.expected.height) << c.iw << "x" << c.ih;
  }
  // 2.667 × 1800 = 4800.6 rounds to 4801 > page: the centring is truncated toward zero.
  const auto odd = place_on_page(4801, 7200, 1800, 1200, PrintFit::Fit);
  EXPECT_EQ(odd.width, 4801);
}

TEST(PrintPage, RasterisedPageIsWhiteAroundTheFittedPicture) {
  DibImage dib;
  dib.width = 3;
  dib.height = 2;
  dib.pixels.assign(dib.stride() * 2, 0);  // black
  // Scale 10 makes the picture 30 × 20, so it covers rows 10 to 29: row 2 is paper, row 20 is
  // picture.
  const auto page = rasterise_page(dib, 30, 40, PrintFit::Fit);
  ASSERT_EQ(page.width, 30u);
  ASSERT_EQ(page.height, 40u);
  EXPECT_EQ(page.at(15, 2)[0], 255);  // above the picture
  EXPECT_EQ(page.at(15, 20)[0], 0);   // inside it
  // The source buffer holds only zero bytes, so the opaque alpha has to come from the rasteriser.
  EXPECT_EQ(page.at(15, 20)[3], 255);
  // Scale 20 makes it 60 × 40, which reaches past both sides and leaves no white corner.
  const auto filled = rasterise_page(dib, 30, 40, PrintFit::Fill);
  EXPECT_EQ(filled.at(0, 0)[0], 0);
  EXPECT_EQ(filled.at(29, 39)[0], 0);
}

class GdiTest : public ::testing::Test {
 protected:
  print_harness::FakePrintSystem ps;
  test_support::TempDir tmp;
  void SetUp() override {
    auto& p = ps.printers["Photo"];
    p.media = print_harness::photo_media();
  }
  fs::path write_png(const char* name, uint32_t w, uint32_t h) {
    image::RgbaImage img(w, h, 10, 20, 30, 255);
    auto png = image::encode_png(img);
    const auto path = tmp.path() / name;
    // The stream is a temporary: it is closed at the end of the statement, so the file is complete
    // before the path is handed out.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    return path;
  }
  core::Result<int32_t> print(const fs::path& r, PrintPaper paper, int copies = 1, bool cm = false,
                              std::optional<fs::path> icc = std::nullopt, std::string printer = "Photo") {
    return print_windows_gdi(r, printer, copies, PrintFit::Fit, paper, cm, icc, {}, {}, "j1");
  }
  // Looks at the latest submission only, so there must be one. The marker text keeps an option
  // that was not sent apart from one sent empty.
  std::string option(const std::string& key) {
    for (const auto& [k, v] : ps.submitted.back().options)
      if (k == key) return v;
    return "<none>";
  }
};

TEST_F(GdiTest, PaperMatchWithinOneMillimetre) {
  auto& media = ps.printers["Photo"].media;
  // The request is in tenths of a millimetre, the media list in hundredths: 1016 against 10150 is
  // 101.6 against 101.5 mm.
  media = {{"a", 10150, 15250, 0, 0, 0, 0}};
  EXPECT_EQ(find_photo_paper_code("Photo", 1016, 1524).value(), "a");
  // 100.0 mm is 1.6 mm too narrow, although the length matches exactly.
  media = {{"b", 10000, 15240, 0, 0, 0, 0}};
  EXPECT_EQ(find_photo_paper_code("Photo", 1016, 1524).error().text,
            "The printer driver does not list the selected photo paper size");
  // The largest deviations are 0.3, 0.1 and 0.1 mm; the first entry is compared with its sides
  // swapped.
  media = {{"dev3", 15270, 10160, 0, 0, 0, 0}, {"dev1", 10170, 15240, 0, 0, 0, 0}, {"dev1b", 10150, 15240, 0, 0, 0, 0}};
  EXPECT_EQ(find_photo_paper_code("Photo", 1016, 1524).value(),
            "dev1");  // smallest, first of a tie; turned papers count
  media.clear();
  EXPECT_EQ(find_photo_paper_code("Photo", 1016, 1524).error().text,
            "Could not read the photo paper sizes from the printer driver");
  EXPECT_EQ(find_fixed_paper_code("Photo", PrintPaper::Letter).error().text,
            "The printer driver rejected the selected paper size");
}

TEST_F(GdiTest, SubmissionCarriesNameMediaOrientationCopiesAndThePage) {
  const auto wide = write_png("wide.png", 1800, 1200);
  auto id = print(wide, PrintPaper::Photo4x6, 3);
  ASSERT_TRUE(id) << id.error().text;
  EXPECT_EQ(*id, 41);
  ASSERT_EQ(ps.submitted.size(), 1u);
  EXPECT_EQ(ps.submitted[0].title, "Brivantis Booth Result j1");
  EXPECT_EQ(ps.submitted[0].format, "image/png");
  EXPECT_EQ(option("media"), "na_index-4x6_4x6in");
  // 4 is the IPP value for landscape.
  EXPECT_EQ(option("orientation-requested"), "4");
  EXPECT_EQ(option("copies"), "3");
  auto page = image::decode(ps.submitted[0].bytes);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->width, 1800u);  // the turned 4 × 6 in page at 300 dpi
  EXPECT_EQ(page->height, 1200u);

  const auto tall = write_png("tall.png", 1200, 1800);
  ASSERT_TRUE(print(tall, PrintPaper::Photo4x6));
  // An upright page leaves the option out instead of sending portrait explicitly.
  EXPECT_EQ(option("orientation-requested"), "<none>");
  // With the driver's default paper even a wide picture sends neither medium nor orientation.
  ASSERT_TRUE(print(wide, PrintPaper::DriverDefault));
  EXPECT_EQ(option("media"), "<none>");
  EXPECT_EQ(option("orientation-requested"), "<none>");
  ASSERT_TRUE(print(tall, PrintPaper::A4));
  EXPECT_EQ(option("media"), "iso_a4_210x297mm");
  page = image::decode(ps.submitted.back().bytes);
  // Hundredths of a millimetre to pixels: 636 is both side margins together, 2540 is one inch, and
  // integer division gives 2405.
  EXPECT_EQ(page->width, (21000u - 636) * 300 / 2540);  // the printable area inside the margins
}

TEST_F(GdiTest, InputResultAndPrinterErrors) {
  const auto r = write_png("r.png", 12, 18);
  EXPECT_EQ(print(r, PrintPaper::A4, 1, false, std::nullopt, "").error().text, "Select a valid print system printer");
  EXPECT_EQ(print(r, PrintPaper::A4, 1, false, std::nullopt, "a\tb").error().text,
            "Select a valid print system printer");
  EXPECT_EQ(print(r, PrintPaper::A4, 11).error().text, "Invalid print copies");
  EXPECT_EQ(print(write_png("w.png", 20001, 1), PrintPaper::A4).error().text, "Invalid Result dimensions");
  const auto big = tmp.path() / "big.png";
  std::ofstream(big).put('x');
  // One byte over the limit, and not an image at all, so the size message shows that the length is
  // checked before the content is decoded.
  fs::resize_file(big, kMaxResultFileBytes + 1);
  EXPECT_EQ(print(big, PrintPaper::A4).error().text, "Result image too large");
  EXPECT_TRUE(ps.submitted.empty());

  // The two margins of 5080 add up to the full width of 10160.
  ps.printers["Photo"].media = {{"m", 10160, 15240, 5080, 5080, 0, 0}};  // margins leave nothing
  EXPECT_EQ(print(r, PrintPaper::Photo4x6).error().text, "Printer has no printable page");
  ps.printers["Photo"].media = print_harness::photo_media();
  // The print system's own message must reach the caller unchanged.
  ps.submit_error = "Printer not connected";
  EXPECT_EQ(print(r, PrintPaper::Photo4x6).error().text, "Printer not connected");
}

TEST_F(GdiTest, ColourManagementWithTheImportedProfile) {
  const auto r = write_png("r.png", 12, 18);
  const auto icc = tmp.path() / "p.icc";
  {
    // Little CMS builds this profile itself, so the test needs no profile file of its own.
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSaveProfileToFile(p, icc.c_str());
    cmsCloseProfile(p);
  }
  ASSERT_TRUE(print(r, PrintPaper::Photo4x6, 1, true, icc));
  ASSERT_TRUE(print(r, PrintPaper::Photo4x6, 1, true, std::nullopt));  // only "switched on"
  std::ofstream(tmp.path() / "bad.icc") << "not a profile";
  EXPECT_EQ(print(r, PrintPaper::Photo4x6, 1, true, tmp.path() / "bad.icc").error().text,
            "Little CMS rejected the selected ICC profile");
  ASSERT_TRUE(print(r, PrintPaper::Photo4x6, 1, false, tmp.path() / "bad.icc"));  // off: no profile used
}

TEST_F(GdiTest, PaperCheck) {
  EXPECT_TRUE(check_printer_paper("Photo", PrintPaper::DriverDefault));
  EXPECT_TRUE(check_printer_paper("Photo", PrintPaper::Photo4x6));
  EXPECT_EQ(check_printer_paper("Photo", PrintPaper::Photo5x7).error().text,
            "The printer driver does not list the selected photo paper size");
  ps.printers["DS-RX1"].media = print_harness::photo_media();
  // Strip paper on this printer needs a helper program; a folder that does not exist stands for a
  // package without it.
  set_dnp_helper_dir_for_testing(tmp.path() / "nowhere");
  EXPECT_EQ(check_printer_paper("DS-RX1", PrintPaper::Photo2x6).error().text,
            "DNP strip helper is missing from the Linux package");
  // The override is not part of the fixture, so it must be reset here or later tests in the same
  // process would inherit it.
  set_dnp_helper_dir_for_testing({});
}

}  // namespace
