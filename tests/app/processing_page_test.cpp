// The Processing page over App: "Refresh jobs" reads every mode's saved jobs
// again in its own frame, the modes' status lines come in the order of the job
// kinds, and a Face Swap job whose error text is present, even empty, is listed
// as a problem.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/modes/ai/ai_mode.h"
#include "app/modes/face_swap/face_swap_mode.h"
#include "app/processing_page.h"
#include "face_swap/face_fixtures.h"
#include "face_swap/face_swap_job.h"
#include "headless.h"
#include "horoscope/horoscope_job.h"
#include "horoscope/horoscope_session.h"
#include "results/result_identity.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "video_ai/video_ai_job.h"
#include "video_ai/video_ai_test_support.h"
#include "views/processing_page.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = ui::probe::Item::Kind;
using test_support::kData;

// Draws the page in a headless window and checks it by the widgets that the probe log recorded and
// by the job lists held in App. The three job makers write to the processing folders on disk and
// leave App as it is, so a test decides itself when the page gets to see their jobs. Recording is
// switched on in SetUp and off again in TearDown. The last test draws nothing and takes its row
// straight from the Face Swap mode.
class ProcessingPage : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  app::App app;
  headless::Gui gui{ImVec2(1400, 1400)};

  void SetUp() override {
    app_builder::given(app).signed_in("acct", "Studio One").on_page("processing");
    probe_log::set_recording(true);
  }
  void TearDown() override {
    probe_log::set_recording(false);
    // A refresh started the AI job list's reading: its message is taken before
    // the App goes.
    for (int i = 0; i < 4000 && app.ai.ai_processing_rx; ++i) {
      app::Frame f;
      app::poll_ai_processing_rx(app, f);
      // The wait is bounded: 4000 turns of 5 ms, about 20 seconds, after which a message that does
      // not come no longer holds the test up.
      if (app.ai.ai_processing_rx) std::this_thread::sleep_for(5ms);
    }
  }
  // Clears the log first, so that a search afterwards finds the widgets of the latest frame and
  // not those of an earlier one.
  void page() {
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1400, 1400));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    app::show_processing_page(app);
    ImGui::End();
  }

  // Returns the job as well as saving it, for the test that changes it and saves it again.
  // GoogleTest's ASSERT macros need a function returning void, so this one takes value() instead.
  face_swap_job::FaceSwapJob face_swap_job() {
    face_swap::FaceSwapStyle style;
    style.id = "style-1";
    style.owner_user_id = "owner";
    style.name = "Solo";
    style.type = "female";
    style.image_url = "/api/face-swap-styles/owner/style-1";
    style.thumbnail_url = style.image_url + "?thumbnail=1";
    const fs::path root = face_swap_job::face_swap_processing_folder().value();
    return face_swap_job::create_face_swap_job(root, "acct", "ev-1", style, face_fixtures::one_person(kData), "inst")
        .value();
  }
  void video_ai_job() {
    const fs::path source = data.root() / "clip.mp4";
    video_ai_test::write(source, video_ai_test::mp4_of(0, 1000, 2000));
    const fs::path root = video_ai_job::video_ai_processing_folder().value();
    ASSERT_TRUE(
        video_ai_job::create_video_ai_job(root, "acct", "ev-1", face_fixtures::one_person(kData), source, {}, "inst"));
  }
  void horoscope_job() {
    horoscope_session::HoroscopeRound r;
    r.id = result_identity::Uuid::new_v4().hyphenated();
    r.accountId = "acct";
    r.eventId = "ev-1";
    r.configuredDeckId = "tarot-major";
    r.readingLanguage = "th";
    r.cards = {{"tarot-major", "star", "Star"}};
    r.selectedCard = r.cards[0];
    ASSERT_TRUE(
        horoscope_job::create_job(horoscope_job::processing_root().value(), r, face_fixtures::one_person(kData)));
  }
};

TEST_F(ProcessingPage, RefreshJobsReadsEveryModesListAgainInTheSameFrame) {
  gui.frames(2, [&] { page(); });  // the lists are read for the account
  face_swap_job();
  video_ai_job();
  horoscope_job();
  gui.frame([&] { page(); });  // the same account: nothing is read again
  // Three jobs are on disk by now, yet the lists are still empty. Without this check the sizes of
  // 1 below could come from an ordinary frame instead of the button.
  ASSERT_TRUE(app.face_swap.jobs.empty());
  ASSERT_TRUE(app.video_ai.video_ai_jobs.empty());
  ASSERT_TRUE(app.horoscope.horoscope_jobs.empty());

  const probe_log::Item* refresh = probe_log::find(Kind::Button, "Refresh jobs");
  ASSERT_TRUE(refresh);
  // The middle is worked out before the click, because page() clears the log that refresh points
  // into.
  const ImVec2 at((refresh->min.x + refresh->max.x) / 2, (refresh->min.y + refresh->max.y) / 2);
  gui.click(at, [&] { page(); });
  EXPECT_EQ(app.face_swap.jobs.size(), 1u);
  EXPECT_EQ(app.video_ai.video_ai_jobs.size(), 1u);
  EXPECT_EQ(app.horoscope.horoscope_jobs.size(), 1u);
}

TEST_F(ProcessingPage, StatusLinesComeInTheOrderOfTheJobKinds) {
  gui.frames(2, [&] { page(); });
  app_builder::given(app)
      .status_line(app_builder::Line::AiProcessing, "AI line")
      .face_swap_jobs_notice("Face Swap line")
      .status_line(app_builder::Line::VideoAi, "Video AI line")
      .status_line(app_builder::Line::HoroscopeResult, "Horoscope line");
  gui.frame([&] { page(); });
  const std::vector<std::string> lines = {"AI line", "Face Swap line", "Video AI line", "Horoscope line"};
  std::vector<std::string> shown;
  // The log keeps the order of drawing, so comparing the collected texts with lines checks order,
  // absence and repetition at once: a line drawn twice would be collected twice.
  for (const probe_log::Item& item : probe_log::items())
    if (item.kind == Kind::Label && std::ranges::find(lines, item.text) != lines.end()) shown.push_back(item.text);
  EXPECT_EQ(shown, lines);
  // and so do the filter chips
  std::vector<std::string> chips;
  // Takes each button except the two named ones for a chip, so a new button on this page has to be
  // named here too.
  for (const probe_log::Item& item : probe_log::items())
    if (item.kind == Kind::Button && item.text != "Refresh jobs" && item.text != "Check AI Backend status")
      chips.push_back(item.text);
  EXPECT_EQ(chips, (std::vector<std::string>{"All modes", "AI Booth", "Face Swap", "Video AI", "Horoscope"}));
}

TEST_F(ProcessingPage, AFaceSwapJobWithAnEmptyErrorTextIsAProblem) {
  face_swap_job::FaceSwapJob job = face_swap_job();
  // An error text that is set but empty differs from no error text. The job is saved and then read
  // back through the mode, so the difference has to survive the file as well as the choice of the
  // row's tone.
  job.error = "";
  ASSERT_TRUE(face_swap_job::save_face_swap_job(job, face_swap_job::face_swap_processing_folder().value()));
  views::processing::ProcessingPageView view;
  app::kFaceSwapMode.processing_jobs(app, view);
  ASSERT_EQ(view.jobs.size(), 1u);
  const auto& e = view.jobs[0];
  EXPECT_EQ(views::processing::job_row(e.kind, e.id, e.event_id, e.status, e.created_at, e.error_present).tone,
            views::processing::JobStatusTone::Problem);
}

}  // namespace
