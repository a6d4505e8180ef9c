// A guest visit in the real program, as a person makes it: the built boothdesk on an X display of
// its own, signed in to the stand-in back end program (boothdesk-standin, the one scripts/run
// starts), driven only by pointer and key events. Every button is found by the words on it in a
// screenshot, so the test follows the screens as they are drawn.
//
// The whole visit: sign in, choose the Event, launch the booth, START, Photo, a Template, live view
// (two screenshots differ in the camera area), the countdown, three photos with one RETAKE, the
// composed Result with a gallery QR code whose link the stand-in answers, PRINT reaching the
// private printer and NEW SESSION back to the welcome screen. Then the same road with no camera
// and with a Template gone from the store: the message, no loop, and the booth usable again.
#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

#include "e2e/program_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using program_run::read_text;
using screen_driver::Found;
using screen_driver::Screen;
using screen_driver::wait_until;

constexpr const char* kEmail = "booth@standin.local";
constexpr const char* kPassword = "standin-booth";

// The HTTP status a GET of `link` gets (0 when nothing answers).
int http_status(const std::string& link) {
  std::smatch m;
  if (!std::regex_match(link, m, std::regex("http://127\\.0\\.0\\.1:([0-9]+)(/.*)"))) return 0;
  httplib::Client client("127.0.0.1", std::stoi(m[1]));
  client.set_connection_timeout(5);
  auto res = client.Get(m[2].str());
  return res ? res->status : 0;
}

// Signed in through the booth's own form: the stand-in starts in each test, the booth unsigned.
class BoothVisit : public program_run::ProgramRun {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(prepare({"zbarimg"})); }

  // The booth as the operator left this machine: short pauses (the get-ready pause long enough for
  // the live-view check to end before the countdown starts on a loaded machine, and the countdown
  // long enough to be seen there, where one screenshot and its reading take up to 3 s), each further photo
  // on the guest's NEXT, a Result that stays until NEW SESSION (so a slow machine cannot outrun the
  // test), and the private queue as its printer.
  void start_booth(bool synthetic_camera) {
    // Settings live in the booth's database: write them there, through the data folder it will use.
    fs::create_directories(data_);
    {
      test_support::ScopedEnv local("LOCALAPPDATA", (work_ / "local").string());
      store::put_setting(data_ / "timing.conf",
                         "getReadyDelaySec=5\ncountdownTimerSec=5\nbetweenPhotosSec=1\nafterLastPhotoSec=1\n"
                         "videoRecordDurationSec=5\nvideoRecordFps=60\nnextPhotoMode=next\nretakeDelaySec=1\n"
                         "resultIdleTimeoutSec=0\n")
          .value();
    }
    // The visits run in the booth's window, not in the kiosk's full screen (BoothWindow follows the
    // kiosk's road).
    ASSERT_NO_FATAL_FAILURE(booth_in_its_window());
    for (const char* d : {"xdg-data", "xdg-config"}) fs::create_directories(work_ / d);
    extra_env_ = {{"XDG_DATA_HOME", (work_ / "xdg-data").string()},
                  {"XDG_CONFIG_HOME", (work_ / "xdg-config").string()}};
    if (!cups_server_.empty()) {
      extra_env_.emplace_back("CUPS_SERVER", cups_server_);
      fsutil::write_file_atomic(data_ / "printer.conf", "booth\n").value();
    }
    synthetic_camera_ = synthetic_camera;
    start_program("operator@example.com");
  }

  // Taps the phrase and waits for what it leads to.
  void tap_then_see(std::string_view phrase, std::string_view next, const screen_driver::Look& look = {},
                    bool last = false, std::chrono::milliseconds next_limit = 20s) {
    Found at = see(phrase, 20s, last, look);
    if (::testing::Test::HasFailure()) return;
    screen_->tap(at.centre());
    see(next, next_limit);
  }

  // The operator's part: sign in with the stand-in's account, choose its Event, launch the booth.
  void sign_in_and_launch() {
    Found email = see("operator@example.com", 60s);
    Found email_label = see("EMAIL");
    Found password_label = see("PASSWORD");
    if (HasFailure()) return;
    screen_->tap(email.centre());
    screen_->type(kEmail);
    // The password field sits under its label as the e-mail field under its own.
    screen_->tap({email.centre().x, password_label.centre().y + (email.centre().y - email_label.centre().y)});
    screen_->type(kPassword);
    // The button is the "Sign in" between the password field and "Sign in with Google" (the card's
    // title reads "Sign in" too).
    Found google = see("Sign in with Google");
    ASSERT_FALSE(HasFailure());
    const int top = password_label.bottom() + 40;
    auto buttons = screen_->wait_for("Sign in", 10s, {.part = Found{google.x - 40, top, 400, google.y - 5 - top}});
    ASSERT_FALSE(buttons.empty()) << screen_->seen();
    const Found* button = &buttons.front();
    screen_->tap(button->centre());
    Found event = see("Stand-in Party", 30s);
    ASSERT_FALSE(HasFailure());
    screen_->tap(event.centre());
    // The launch prepares the Event's Templates first (downloads and previews), which takes longer
    // on a busy machine than a screen change.
    tap_then_see("Launch booth", "START", {}, /*last=*/true, 60s);
  }

  // The guest's part up to the capture screen: START, Photo, the Template. The mode cards are
  // known by the screen's title: their labels stand white on the cards' colours, which the reading
  // does not always make out.
  void start_visit(std::string_view template_name, std::string_view capture_title) {
    tap_then_see("START", "SELECT MODE");
    tap_then_see("Photo", "CHOOSE A TEMPLATE");
    // The Template cards carry their names in small pale type.
    tap_then_see(template_name, capture_title, {.thorough = true});
  }

  // ← BACK from the Template choice: the mode cards, or the welcome screen before them (then START
  // leads to the cards again).
  void back_to_the_start() {
    screen_->tap(see("BACK", 20s, false, {.thorough = true}).centre());
    bool welcome = false;
    ASSERT_TRUE(wait_until(
        [&] {
          const fs::path png = screen_->shot();
          welcome = !screen_->locate(png, "START").empty();
          return welcome || !screen_->locate(png, "SELECT MODE").empty();
        },
        20s, 250ms))
        << screen_->seen();
    if (welcome) tap_then_see("START", "SELECT MODE");
  }

  // Watches the screen for `span`: true when the phrase showed up on any screenshot.
  bool shows_within(std::string_view phrase, std::chrono::milliseconds span) {
    return !screen_->wait_for(phrase, span).empty();
  }
};

TEST_F(BoothVisit, WholeVisitFromSignInToNewSession) {
  ASSERT_NO_FATAL_FAILURE(start_standin(/*print=*/true));
  ASSERT_NO_FATAL_FAILURE(start_booth(/*synthetic_camera=*/true));
  ASSERT_NO_FATAL_FAILURE(sign_in_and_launch());
  ASSERT_NO_FATAL_FAILURE(start_visit("Stand-in Column", "PHOTO 1"));
  ASSERT_FALSE(HasFailure());

  // Live view: the camera area between the title and the bottom of the window changes; then the
  // countdown's disc, and the first photo, which is taken back.
  Found title = see("PHOTO 1");
  auto img = Screen::pixels(screen_->shot());
  ASSERT_TRUE(img);
  const Found area{int(img->width) / 4, title.bottom() + 40, int(img->width) / 2,
                   int(img->height) - 120 - title.bottom() - 40};
  const screen_driver::CaptureStart start = screen_driver::watch_capture_start(*screen_, area, 30s);
  EXPECT_TRUE(start.moved) << "the live picture did not move; last " << screen_->last_shot();
  EXPECT_TRUE(start.countdown) << "no countdown seen; last " << screen_->last_shot();
  tap_then_see("RETAKE", "Latest photo removed");
  // Three photos, each further one on NEXT, then the Result. NEXT stands in the middle of the live
  // picture, where a read of the whole window misses it among the picture's colours.
  // Some frames of the moving picture hide it from every reading but the thresholded one.
  const Found middle{int(img->width) / 3, int(img->height) / 3, int(img->width) / 3, int(img->height) / 3};
  bool third = false, result = false;
  for (int taps = 0; taps < 6 && !result; ++taps) {
    std::vector<Found> next;
    ASSERT_TRUE(wait_until(
        [&] {
          const fs::path png = screen_->shot();
          third = third || !screen_->locate(png, "PHOTO 3").empty();
          result = !screen_->locate(png, "YOUR RESULT").empty();
          if (!result) next = screen_->locate(png, "NEXT", {.part = middle, .thorough = true});
          return result || !next.empty();
        },
        60s, 250ms))
        << screen_->seen();
    if (!result) screen_->tap(next.front().centre());
  }
  ASSERT_TRUE(result) << screen_->seen();
  EXPECT_TRUE(third) << "the title never counted the third photo";

  // The gallery QR code names the stand-in's page of this Result.
  std::string link;
  ASSERT_TRUE(wait_until(
      [&] {
        for (const auto& code : screen_->qr_codes(screen_->shot()))
          if (code.starts_with(origin_ + "s/")) link = code;
        return !link.empty();
      },
      15s, 300ms))
      << "no gallery QR code for " << origin_ << " on " << screen_->last_shot();
  tap_then_see("Finish editing and upload", "PRINT");

  // PRINT sits below, in the actions column: the guest scrolls to it.
  Found saved = see("Saved Result");
  ASSERT_FALSE(HasFailure());
  std::vector<Found> print;
  for (int i = 0; i < 6 && print.empty(); ++i) {
    print = screen_->locate(screen_->shot(), "PRINT");
    if (print.empty()) screen_->scroll_down({saved.centre().x, saved.centre().y + 200}, 3);
  }
  ASSERT_FALSE(print.empty()) << screen_->seen();
  screen_->tap(print.front().centre());
  if (cups_server_.empty()) {
    std::printf("no private print queue on this machine: PRINT was tapped but not followed to a printer\n");
  }

  // NEW SESSION ends the visit: back to the welcome screen.
  std::vector<Found> again;
  for (int i = 0; i < 6 && again.empty(); ++i) {
    again = screen_->locate(screen_->shot(), "NEW SESSION");
    if (again.empty()) screen_->scroll_down({saved.centre().x, saved.centre().y + 200}, 3);
  }
  ASSERT_FALSE(again.empty()) << screen_->seen();
  screen_->tap(again.front().centre());
  see("START");

  // What the guest took home: the page behind the QR code, and the print.
  EXPECT_TRUE(wait_until([&] { return http_status(link) == 200; }, 30s, 500ms)) << link << " does not answer";
  if (!cups_server_.empty()) {
    EXPECT_TRUE(wait_until(
        [&] {
          std::error_code ec;
          return fs::exists(prints_, ec) && !fs::is_empty(prints_, ec);
        },
        60s, 500ms))
        << "nothing reached the printer; stand-in log:\n"
        << read_text(work_ / "standin.log");
  }
}

TEST_F(BoothVisit, WithoutCameraTheFailureShowsOnceAndBackLeaves) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/dev", ec))
    if (e.path().filename().string().starts_with("video")) GTEST_SKIP() << "this machine has a webcam";
  test_support::ScopedEnv no_synthetic("BOOTHDESK_SYNTHETIC_CAMERA", std::nullopt);
  ASSERT_NO_FATAL_FAILURE(start_standin(/*print=*/false));
  ASSERT_NO_FATAL_FAILURE(start_booth(/*synthetic_camera=*/false));
  ASSERT_NO_FATAL_FAILURE(sign_in_and_launch());
  ASSERT_NO_FATAL_FAILURE(start_visit("Stand-in Column", "PHOTO 1"));
  // The live view says why it shows nothing; the shot, once its pause and countdown are over, fails.
  see("No camera found", 30s);
  see("Capture failed", 30s);
  ASSERT_FALSE(HasFailure());
  // Not tried again by itself: no new pause and no new countdown follow the failure.
  EXPECT_FALSE(shows_within("Get ready", 8s)) << "the capture started again: " << screen_->seen();
  // ← BACK leaves the capture screen; the booth takes the guest again.
  tap_then_see("BACK", "CHOOSE A TEMPLATE");
  back_to_the_start();
}

TEST_F(BoothVisit, TemplateGoneFromTheStoreIsRefusedAndTheBoothGoesOn) {
  ASSERT_NO_FATAL_FAILURE(start_standin(/*print=*/false));
  ASSERT_NO_FATAL_FAILURE(start_booth(/*synthetic_camera=*/true));
  ASSERT_NO_FATAL_FAILURE(sign_in_and_launch());
  // The launch downloaded both Templates; one of them goes missing while the booth runs.
  const fs::path store = data_ / "templates" / "standin-user";
  ASSERT_TRUE(fs::remove(store / "standin-strip-0001.divuvaruve-template")) << store;
  tap_then_see("START", "SELECT MODE");
  tap_then_see("Photo", "CHOOSE A TEMPLATE");
  tap_then_see("Stand-in Column", "Template is not downloaded", {.thorough = true});
  // It stays refused: the choice screen waits for the guest.
  EXPECT_FALSE(shows_within("PHOTO 1", 4s)) << screen_->seen();
  // ← BACK leaves the choice (for the mode cards, or the welcome screen before them), and the other
  // Template takes the guest to the camera.
  back_to_the_start();
  tap_then_see("Photo", "CHOOSE A TEMPLATE");
  tap_then_see("Stand-in Pair", "PHOTO 1", {.thorough = true});
}

}  // namespace
