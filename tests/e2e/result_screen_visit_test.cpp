// Two guests in a row on the booth's own screen at the sizes of the kiosks it stands on: the result
// column's take-home buttons are on screen without scrolling, the first guest's local Wi-Fi share
// shows its QR code whole, and the second guest's Result opens with every section closed.
#include <gtest/gtest.h>

#include "booth/timing.h"
#include "e2e/program_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using screen_driver::Found;

class ResultScreenVisit : public program_run::ProgramRun {
 protected:
  void SetUp() override {}

  // The stand-in, the booth full screen on an X screen of `size`, quick countdowns, and a Result that
  // waits for the guest (no idle timeout).
  void start(const char* size) {
    display_size_ = size;
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_NO_FATAL_FAILURE(start_standin());
    ASSERT_NO_FATAL_FAILURE(sign_in_account());
    {
      test_support::ScopedEnv local("LOCALAPPDATA", (work_ / "local").string());
      settings_ui::TimingPreferences quick;
      quick.getReadyDelaySec = 1;
      quick.countdownTimerSec = 1;
      quick.betweenPhotosSec = 1;
      quick.afterLastPhotoSec = 1;
      quick.resultIdleTimeoutSec = 0;
      ASSERT_TRUE(settings_ui::save_timing_preferences(quick, settings_ui::timing_conf_path().value()));
    }
    ASSERT_NO_FATAL_FAILURE(start_program());
    tap("Launch booth", /*last=*/true);
    see("START", 60s);
  }

  // The Photo card, the first of the row of mode cards. Its white label on the card's blue is not
  // always read at a kiosk's size: the card is then known by its colour, left of the Animated card.
  void tap_photo_card() {
    if (auto photo = screen_->wait_for("Photo", 3s, {.thorough = true}); !photo.empty()) {
      screen_->tap(photo.front().centre());
      return;
    }
    const Found animated = see("Animated");
    ASSERT_FALSE(HasFailure());
    auto img = screen_driver::Screen::pixels(screen_->last_shot());
    ASSERT_TRUE(img);
    const int y = animated.centre().y;
    for (int x = 0; x < animated.x; ++x) {
      const std::uint8_t* p = &img->pixels[(std::size_t(y) * img->width + std::size_t(x)) * 4];
      if (p[0] < 60 && p[1] > 60 && p[1] < 120 && p[2] > 200) {
        screen_->tap({x + 40, y});
        return;
      }
    }
    FAIL() << "no Photo card left of Animated on " << screen_->last_shot();
  }

  // START, Photo, the two-photo Template, and the Result's actions.
  void visit() {
    tap("START");
    see("SELECT MODE");
    tap_photo_card();
    see("CHOOSE A TEMPLATE");
    tap("Stand-in Pair", false, {.thorough = true});
    see("YOUR RESULT", 90s);
    see("Saved Result", 30s);  // the preparing time is over: the actions show
  }

  // PRINT and NEW SESSION on the screen as it is, without a scroll.
  void take_home_buttons_on_screen() {
    const fs::path png = screen_->shot();
    EXPECT_FALSE(screen_->locate(png, "PRINT").empty()) << "no PRINT on " << png;
    EXPECT_FALSE(screen_->locate(png, "NEW SESSION").empty()) << "no NEW SESSION on " << png;
  }

  void two_guests() {
    ASSERT_NO_FATAL_FAILURE(visit());
    take_home_buttons_on_screen();
    // The first guest opens a section, then scrolls to the Wi-Fi share and starts it: the share's QR
    // code comes into view whole.
    const Found draw = see("Draw");
    ASSERT_FALSE(HasFailure());
    screen_->tap(draw.centre());
    see("Draw on Result");
    if (screen_->wait_for("Local Wi-Fi share", 2s).empty()) screen_->scroll_down(draw.centre(), 10);
    tap("Local Wi-Fi share");
    tap("Share on this Wi-Fi");
    std::string share;
    ASSERT_TRUE(screen_driver::wait_until(
        [&] {
          for (const auto& code : screen_->qr_codes(screen_->shot()))
            if (!code.starts_with(origin_)) share = code;
          return !share.empty();
        },
        20s, 300ms))
        << "no whole QR code of the local share on " << screen_->last_shot();
    take_home_buttons_on_screen();
    tap("NEW SESSION");
    see("START");

    // The second guest: every section closed, the buttons on screen.
    ASSERT_NO_FATAL_FAILURE(visit());
    const fs::path png = screen_->shot();
    EXPECT_TRUE(screen_->locate(png, "Draw on Result").empty()) << "Draw opened by itself on " << png;
    EXPECT_TRUE(screen_->locate(png, "Open on a phone").empty()) << "the share's section opened by itself on " << png;
    take_home_buttons_on_screen();
  }
};

TEST_F(ResultScreenVisit, TwoGuestsAt1920x1080) {
  ASSERT_NO_FATAL_FAILURE(start("1920x1080"));
  two_guests();
}

TEST_F(ResultScreenVisit, TwoGuestsAt1366x768) {
  ASSERT_NO_FATAL_FAILURE(start("1366x768"));
  two_guests();
}

}  // namespace
