// The result screen's commands carried out after the screen: the decoration save with each of its
// refusals (and the queue left alone), the print of the Result, leaving a Face Swap or Horoscope
// Result, "Finish editing and upload", and the placement helpers of the picture.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/jobs_booth.h"
#include "app/jobs_results.h"
#include "app/result_screen.h"
#include "app/steps.h"
#include "base/fsutil.h"
#include "core/core.h"
#include "headless.h"
#include "image/codec.h"
#include "support/app_builder.h"
#include "test_support.h"
#include "ui/textures.h"
#include "uploads/upload_queue.h"

namespace {

using namespace std::chrono_literals;
using guest::BoothMode;
using guest::BoothPhase;

// Runs the result screen's requests without drawing the screen: a test fills in a
// ResultScreenRequests, by hand or through result_logic_frame, and passes it to
// run_result_commands. The outcome is read from App's status and state, from the printed list and
// from the queue saved under the temporary data folder. Tests with several cases call SetUp again,
// which starts a new session on the Result but keeps the App, the stored queue and the printed
// list.
struct ResultCommands : ::testing::Test {
  test_support::TempDataDir data;
  headless::Gui gui;
  app::App app;
  app::Frame frame;
  std::filesystem::path result;
  std::vector<std::filesystem::path> printed;

  void SetUp() override {
    nlohmann::json ev = {{"id", "ev-1"},
                         {"name", "Party"},
                         {"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {"t"}}}}};
    app_builder::given(app).account_id("acct-1").events({ev});
    app::start_booth_session(app, ev, {});
    std::filesystem::create_directories(data.root() / "r");
    std::ofstream(data.root() / "r" / "result.png") << "png";
    std::ofstream(data.root() / "r" / "original-1.jpg") << "jpg";
    // canonical() needs an existing file, so the Result is written first. The same path then goes
    // to the session and to the queued job; a session on another path finds no job in the queue.
    result = std::filesystem::canonical(data.root() / "r" / "result.png");
    app_builder::given(app).session_on_result(result, "t").result_printer([this](const std::filesystem::path& p) {
      printed.push_back(p);
    });
    frame.now = app::Clock::now();
  }

  std::filesystem::path dir() { return core::app_data_dir().value(); }
  // Builds a new queue with one job and saves it over the stored one. The status is set after
  // enqueueing, so a test can begin with a job whose upload has already started. The account has
  // to be the one given in SetUp, or the command would look in another queue.
  void queue_result(std::string_view status = upload_queue::kPending) {
    upload_queue::UploadQueue q;
    upload_queue::LocalResult local{
        "3f2a3c4e-1111-4222-8333-444455556666", "img_abc", "AbC123", result, {result.parent_path() / "original-1.jpg"}};
    ASSERT_TRUE(upload_queue::enqueue_photo_result(q, local, "ev-1", "t").value());
    q.jobs.back().status = std::string(status);
    ASSERT_TRUE(upload_queue::save_queue(q, dir(), "acct-1"));
  }
  std::string queue_text() {
    auto q = upload_queue::load_queue(dir(), "acct-1");
    return q ? upload_queue::to_json(*q) : std::string("unreadable");
  }
  void save() {
    app::ResultScreenRequests req;
    req.save_decoration = true;
    app::run_result_commands(app, frame, req);
  }
};

TEST_F(ResultCommands, DecorationSaveRefusalsLeaveTheQueueAlone) {
  queue_result();
  const std::string before = queue_text();
  struct Case {
    const char* what;
    std::function<void(ResultCommands&)> setup;
    const char* reason;
  };
  // Declared outside the table so that the sending end outlives the setup lambda; as a local there
  // it would be gone before save() runs.
  std::optional<app::Sender<app::WorkerResult<std::monostate>>> upload_run;
  const Case cases[] = {
      {"signed out", [](ResultCommands& t) { app_builder::given(t.app).no_account(); }, "Sign in to edit Result"},
      {"no Result", [](ResultCommands& t) { app_builder::given(t.app).guest_at_capture(BoothMode::Photo, "t"); },
       "Result not available"},
      {"upload running", [&](ResultCommands& t) { upload_run = app::refill(t.app.uploads.upload_run_rx); },
       "Wait until the current upload finishes"},
      {"another Result",
       [](ResultCommands& t) {
         app_builder::given(t.app).session_on_result(t.data.root() / "other" / "result.png", "t");
       },
       "Result is not in the Upload Queue"},
      {"no result editor", [](ResultCommands&) {}, "Result editing is not available on this computer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // SetUp leaves the upload run alone, so the one started by an earlier case is cleared here;
    // otherwise a later case could be refused for that reason instead of its own.
    app_builder::given(app).idle(app_builder::Job::UploadRun);
    c.setup(*this);
    save();
    EXPECT_EQ(app.shell.status, std::string("Could not edit Result: ") + c.reason);
    EXPECT_EQ(queue_text(), before);
  }
}

TEST_F(ResultCommands, DecorationSaveAfterTheUploadBeganIsRefused) {
  queue_result(upload_queue::kUploading);
  // A renderer is given so that the refusal cannot be the one for a missing editor. It returns a
  // value, so it reports with ADD_FAILURE, which works in such a function.
  app_builder::given(app).decoration_renderer([](auto&&...) -> core::Result<std::filesystem::path> {
    ADD_FAILURE() << "a started upload is never re-rendered";
    return std::filesystem::path();
  });
  save();
  EXPECT_EQ(app.shell.status, "Could not edit Result: Result can no longer be edited after upload starts");
}

TEST_F(ResultCommands, SavedDecorationRestartsTheResultTimers) {
  queue_result();
  std::string seen_job, seen_filter;
  // Each value starts out opposite to what the save should leave: not saved, print decided, Result
  // shown for 30 seconds. The checks below therefore see the effect of the save and not a default.
  app_builder::given(app)
      .decoration("mono", {{{{10, 10}, {20, 20}}, 2.0f, {1, 2, 3}}})
      .decoration_renderer([&](upload_queue::UploadQueue& q, const std::string&, const std::string& job,
                               const std::string& filter, const std::vector<app::ResultStroke>& strokes, const auto&,
                               const auto&) -> core::Result<std::filesystem::path> {
        seen_job = job;
        seen_filter = filter;
        EXPECT_EQ(strokes.size(), 1u);
        q.jobs[0].template_id = "edited";  // the edit's change to the job is saved
        return q.jobs[0].result_path;
      })
      .result_saved(false)
      .print_decided()
      .timer(app_builder::Timer::ResultShownSince, frame.now - 30s);
  save();
  EXPECT_EQ(app.shell.status, "Result decoration saved locally");
  EXPECT_EQ(seen_job, "3f2a3c4e-1111-4222-8333-444455556666");
  EXPECT_EQ(seen_filter, "mono");
  EXPECT_TRUE(app.booth.result_saved);
  EXPECT_FALSE(app.results.print_decided) << "NO PRINT can appear again";
  EXPECT_EQ(app.booth.result_shown_at, frame.now) << "the idle time starts over";
  EXPECT_EQ(upload_queue::load_queue(dir(), "acct-1").value().jobs[0].template_id, "edited");
}

// The saved decoration's picture is prepared by a worker: the picture on show stays until it
// arrives, then the edited one replaces it; one that cannot be read leaves none, and one that
// arrives after the guest left the Result is dropped.
TEST_F(ResultCommands, SavedDecorationsPictureArrivesFromItsWorker) {
  queue_result();
  const auto edited = data.root() / "r" / "edited.png";
  auto png = image::encode_png(image::RgbaImage(640, 320, 10, 200, 30, 255)).value();
  ASSERT_TRUE(fsutil::write_file_atomic(edited, std::string(png.begin(), png.end())));
  std::filesystem::path rendered = edited;
  // Captures rendered by reference: assigning it later changes what the next save() gets, without
  // a new renderer.
  app_builder::given(app).decoration_renderer(
      [&](auto&&...) -> core::Result<std::filesystem::path> { return rendered; });
  auto picture_on_show = [&] {
    app_builder::given(app).result_picture(app::texture_from_picture(image::RgbaImage(100, 100, 0, 0, 0, 255)).value());
  };
  auto arrive = [&] {
    // At most 2000 turns of 2 ms, about 4 seconds. The ASSERT below leaves just this lambda, but
    // it does mark the test as failed.
    for (int i = 0; i < 2000 && app.results.edited_preview_rx; ++i) {
      app::poll_compose_result_rx(app, frame);
      if (app.results.edited_preview_rx) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(app.results.edited_preview_rx) << "the worker sent no picture";
  };

  picture_on_show();
  save();
  EXPECT_EQ(app.shell.status, "Result decoration saved locally");
  ASSERT_TRUE(app.results.result_texture);
  EXPECT_EQ(app.results.result_texture->width(), 100) << "the picture on show stays until the new one arrives";
  arrive();
  ASSERT_TRUE(app.results.result_texture);
  // The 640 by 320 picture comes out 800 wide, 1.25 times its size, and 320 x 1.25 = 400 keeps its
  // shape. The one on show before is 100 wide, so the width tells which of the two is there.
  EXPECT_EQ(app.results.result_texture->width(), 800);
  EXPECT_EQ(app.results.result_texture->height(), 400);

  rendered = result;  // "png": no picture
  // The renderer still returns a path, so the failure comes later, when the text in that file is
  // to be decoded as a picture.
  save();
  arrive();
  EXPECT_FALSE(app.results.result_texture);

  rendered = edited;
  save();
  guest::restart_booth_session(*app.booth.session);  // the guest left the Result before the picture came
  // No picture was on show before this save, so one put up by the late message would be noticed
  // here.
  arrive();
  EXPECT_FALSE(app.results.result_texture);
}

TEST_F(ResultCommands, PrintFinishEditingAndLeavingModeResults) {
  app::ResultScreenRequests req;
  req.print = true;
  req.auto_print = data.root() / "timeout.png";
  app::run_result_commands(app, frame, req);
  EXPECT_EQ(printed, (std::vector<std::filesystem::path>{result, data.root() / "timeout.png"}));

  // A due time is set first, so that finding none afterwards shows that finishing the editing
  // cleared it.
  app_builder::given(app).timer(app_builder::Timer::HeartbeatDue, frame.now);
  req.finish_editing = true;
  app::run_result_commands(app, frame, req);
  EXPECT_TRUE(app.results.decoration_locked) << "the tools disappear";
  EXPECT_FALSE(app.account.heartbeat_at) << "the upload queue runs at once";

  // NEW SESSION on a Face Swap or Horoscope Result asks for its Gallery upload.
  for (BoothMode mode : {BoothMode::FaceSwap, BoothMode::Horoscope}) {
    SetUp();
    app_builder::given(app)
        .no_session()
        .session_on_result(result, "t", mode, "00000000-0000-4000-8000-000000000001")
        .timing([](auto& t) { t.resultIdleTimeoutSec = 0; });
    guest::ResultPresses presses;
    presses.new_session = true;
    app::ResultScreenRequests out;
    // The default settings hide NEW SESSION, but with the timeout at 0 the press counts all the
    // same. This call ends the Result and fills out; the Gallery request is carried out by
    // run_result_commands after it.
    guest::result_logic_frame(app, frame.now, {}, false, presses, out);
    EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);
    EXPECT_TRUE(out.stop_video);
    app::run_result_commands(app, frame, out);
    // No job with this id exists, so the message about a missing job is the sign that the request
    // reached its mode. Face Swap reports in the shared status line, Horoscope in a status of its
    // own.
    if (mode == BoothMode::FaceSwap) {
      EXPECT_TRUE(out.mode_requests.empty()) << "requests are consumed";
      EXPECT_EQ(app.shell.status, "Face Swap job missing");
    } else {
      EXPECT_EQ(app.horoscope.result_status, "Horoscope job missing");
    }
  }
}

TEST_F(ResultCommands, PendingFrameChangeHoldsNewSessionAndTheTimeout) {
  app_builder::given(app).timing([](auto& t) { t.resultIdleTimeoutSec = 5; });
  guest::ResultSettings s;
  s.new_session = true;
  app::ResultScreenRequests out;
  // With a frame change pending, neither the press nor the 5 second timeout may end the Result,
  // even 60 seconds on.
  out.frame_changes_pending = true;
  guest::ResultPresses presses;
  presses.new_session = true;
  guest::result_logic_frame(app, frame.now, s, false, presses, out);
  EXPECT_FALSE(guest::result_logic_frame(app, frame.now + 60s, s, false, presses, out));
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Result);
  out.frame_changes_pending = false;
  guest::result_logic_frame(app, frame.now + 61s, s, false, {}, out);
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home) << "the timeout runs once the change is applied";
}

TEST(ResultPicture, FilterLabelsAndPlacement) {
  EXPECT_EQ(guest::filter_label("none"), "Original");
  EXPECT_EQ(guest::filter_label("mono"), "B&W");
  EXPECT_EQ(guest::filter_label("my-filter"), "my-filter");
  // The picture keeps its shape and is centred in the area, as large as the width and a height of
  // at most 600 allow. 1200 by 1800 in 1000 by 900: the scale is 600 / 1800, giving 400 by 600 at
  // x (1000 - 400) / 2 = 300 and y (900 - 600) / 2 = 150. The 100 by 100 picture is enlarged to
  // 300 by 300. A picture width of 0 gives an empty rectangle.
  struct Case {
    float tw, th, w, h;
    guest::ImageRect want;
  } cases[] = {
      {1200, 1800, 1000, 900, {300, 150, 400, 600}},  // capped at 600 high, centred
      {2000, 1000, 500, 900, {0, 325, 500, 250}},     // the width decides
      {100, 100, 800, 300, {250, 0, 300, 300}},       // the area is lower than 600
      {0, 100, 800, 300, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto r = guest::result_image_rect(c.tw, c.th, 0, 0, c.w, c.h);
    EXPECT_FLOAT_EQ(r.x, c.want.x);
    EXPECT_FLOAT_EQ(r.y, c.want.y);
    EXPECT_FLOAT_EQ(r.width, c.want.width);
    EXPECT_FLOAT_EQ(r.height, c.want.height);
  }
}

}  // namespace
