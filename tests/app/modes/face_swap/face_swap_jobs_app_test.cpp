// The guest's Face Swap jobs over App against the fake back end: a whole visit through the per-frame
// update with the synthetic camera showing the test portrait (type, Style, capture, processing
// screen, result screen, one gallery upload), a photo without a face and its retake, a submission
// whose reply was lost, the automatic uploads and the resumption, the starters' refusals, and the
// Processing page's card and the processing screen by job state.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "app/jobs_booth.h"
#include "app/jobs_results.h"
#include "app/modes/face_swap/face_swap_mode.h"
#include "app/modes/face_swap/jobs_face_swap_run.h"
#include "app/processing_page.h"
#include "app/steps.h"
#include "app/update.h"
#include "booth_run.h"
#include "core/core.h"
#include "face_swap/face_fixtures.h"
#include "face_swap/face_swap_job.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_face_swap.h"
#include "fakes/fake_uploads.h"
#include "headless.h"
#include "image/codec.h"
#include "platform/synthetic_camera.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "template_store_fixture.h"
#include "templates/template_sync.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "upload_test_support.h"
#include "uploads/upload_queue.h"
#include "views/modes/face_swap/face_swap_job_card.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace fsj = face_swap_job;
using guest::BoothMode;
using guest::BoothPhase;
using Kind = ui::probe::Item::Kind;
using test_support::kData;
using test_support::ScopedEnv;

namespace tsf = template_store_fixture;

nlohmann::json face_swap_event() {
  return {{"id", "ev-1"},
          {"name", "Gala"},
          {"boothSettings",
           {{"enabledModes", {"faceswap"}},
            {"photoTemplateIds", {tsf::kIdA, tsf::kIdB}},
            {"resultNewSessionEnabled", true}}}};
}

// A frame: one photo slot in the middle of a 600 × 800 card (the fixture's other Template has two).
nlohmann::json one_photo_frame() {
  nlohmann::json doc = tsf::doc_named(tsf::kIdA, "Gold Frame");
  doc["height"] = 800;
  doc["shotCount"] = 1;
  doc["slots"] = nlohmann::json::array({nlohmann::json{{"x", 50}, {"y", 50}, {"width", 500}, {"height", 700}}});
  return doc;
}

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct FaceSwapJobsApp : ::testing::Test {
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeAiProcessing ai{backend};
  fakes::FakeFaceSwap styles{backend};
  fakes::FakeUploads uploads{backend};
  app::App app;
  fs::path root = fsj::face_swap_processing_folder().value();

  FaceSwapJobsApp() {
    probe_log::set_recording(true);
    styles.set_styles({{"solo", "acct", "Astronaut", "female"}, {"duo", "acct", "Pair", "couple"}});
    app_builder::given(app).signed_in_to(backend, "acct").active_event("ev-1").events({face_swap_event()});
    app_builder::given(app)
        .settings_loaded_for("acct")  // signed in before the test: no account switch
        .face_swap_styles({{"solo", "acct", "Astronaut", "female", "", ""}, {"duo", "acct", "Pair", "couple", "", ""}})
        .face_swap_polling({120, 0ms});
    const fs::path troot = template_sync::templates_root().value();
    for (const auto& doc : {one_photo_frame(), tsf::doc_named(tsf::kIdB, "Two Shots")})
      EXPECT_TRUE(
          template_sync::store_template_package(troot, "acct", doc["id"].get<std::string>(), tsf::package_bytes(doc)));
  }
  ~FaceSwapJobsApp() override { probe_log::set_recording(false); }

  fsj::FaceSwapJob stored(const std::string& id) const {
    return fsj::load_face_swap_job(root, "acct", id).value().value();
  }
  // A saved job of the guest photo, for the tests that start from the store.
  fsj::FaceSwapJob job_of(const std::vector<std::uint8_t>& photo, const std::string& style = "solo") const {
    const face_swap::FaceSwapStyle s = style == "solo" ? app.face_swap.styles[0] : app.face_swap.styles[1];
    return fsj::create_face_swap_job(root, "acct", "ev-1", s, photo, "inst").value();
  }
  // Applies the run and upload messages until neither job runs (a minute at most: the detector's
  // passes take seconds under the sanitizers on a busy machine).
  void settle() {
    for (auto until = std::chrono::steady_clock::now() + 60s;
         (app.face_swap.capture_rx || app.face_swap.run_rx) && std::chrono::steady_clock::now() < until;) {
      app::Frame f;
      app::poll_face_swap_capture_rx(app, f);
      app::poll_face_swap_run_rx(app, f);
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_FALSE(app.face_swap.capture_rx || app.face_swap.run_rx);
  }
};

// The booth through the per-frame update: frames 50 ms apart, the guest's taps by the probes.
struct FaceSwapVisit : FaceSwapJobsApp {
  headless::Gui gui;
  app::Instant now = app::Clock::now();

  FaceSwapVisit() {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    app_builder::given(app)
        .on_page("booth")
        .timing([](auto& t) {
          t.getReadyDelaySec = 1;
          t.countdownTimerSec = 1;
          t.afterLastPhotoSec = 0;
          t.resultIdleTimeoutSec = 0;
        })
        .countdown_voice(false)
        .webcam_form({camera::WebcamResolution::P720, true});
  }
  ~FaceSwapVisit() override { booth_run::stop_preview(app); }

  void draw() {
    probe_log::clear();
    gui.frame([&] {
      app::Frame f;
      f.now = now;
      app::update(app, f);
    });
  }
  template <class Done>
  bool run_until(Done done, std::chrono::seconds limit = 60s) {
    return booth_run::run_until(
        now, [&] { draw(); }, done, limit);
  }
  // Waits until the kit drew an item of `kind` with `text`, then taps its middle.
  bool tap(Kind kind, std::string_view text) {
    const probe_log::Item* item = nullptr;
    // (A section header's probe records whether it is open in place of the enabled mark.)
    auto ready = [&] {
      item = probe_log::find(kind, text);
      return item != nullptr && (item->enabled || kind == Kind::Header);
    };
    if (!run_until(ready, 20s)) return false;
    const ImVec2 at((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
    gui.click(at, [&] {
      app::Frame f;
      f.now = now;
      app::update(app, f);
    });
    return true;
  }
  guest::BoothSession& session() { return *app.booth.session; }
  // Type, Style and the shot: the session waits on the processing screen with its new job.
  std::string capture_with_style(std::string_view type_label, std::string_view style_name) {
    app::start_booth_session(app, face_swap_event(), {});
    if (session().phase == BoothPhase::Home) {
      EXPECT_TRUE(guest::select_booth_mode(session(), BoothMode::FaceSwap));
    }
    EXPECT_TRUE(tap(Kind::Button, type_label)) << app.shell.status;
    EXPECT_TRUE(tap(Kind::Label, style_name)) << app.shell.status;
    EXPECT_TRUE(run_until([&] { return session().phase == BoothPhase::Processing; })) << app.shell.status;
    return session().job_id.value_or("");
  }
};

TEST_F(FaceSwapVisit, SyntheticCameraPortraitToTheResultScreenAndOneGalleryUpload) {
  ScopedEnv camera(platform::kSyntheticCameraVar,
                   "sizes=1280x720;picture=" + (kData / "faces" / "astronaut.png").string());
  const std::string id = capture_with_style("Female", "Astronaut");
  ASSERT_FALSE(id.empty()) << app.shell.status;
  EXPECT_EQ(stored(id).status, "captured");
  EXPECT_EQ(stored(id).style_id, "solo");

  ASSERT_TRUE(tap(Kind::Button, "Run or resume Face Swap \u00b7 uses credits"));
  ASSERT_TRUE(run_until([&] { return session().phase == BoothPhase::Result; })) << app.shell.status;
  EXPECT_EQ(app.shell.status, "Face Swap Result saved locally");
  const fsj::FaceSwapJob done = stored(id);
  EXPECT_EQ(done.status, "result-ready");
  EXPECT_EQ(done.guest_face_count, 1u) << "the portrait's one face, inside the guide";
  ASSERT_TRUE(session().result_path);
  EXPECT_EQ(session().result_path->filename(), "result.jpg");
  const std::string swapped = bytes_of(*session().result_path);
  EXPECT_EQ(swapped.substr(1, 3), "PNG") << "the fake's swapped image, kept as it came";
  EXPECT_TRUE(app.results.result_texture);
  ASSERT_EQ(ai.jobs().size(), 1u);
  EXPECT_EQ(ai.jobs()[0].body["styleId"], "solo");

  draw();
  EXPECT_TRUE(probe_log::find(Kind::Label, "Face Swap upload: pending"));
  // The upload queue leaves the Result on the guest's screen alone while it may still be framed.
  app::queue_face_swap_results_for_upload(app, now + 10s);
  const upload_queue::UploadQueue waiting = upload_queue::load_queue(core::app_data_dir().value(), "acct").value();
  for (const auto& j : waiting.jobs) EXPECT_NE(j.mode, "faceswap");

  // The Frames section: the Event's one-photo Template is offered, the other is not.
  ASSERT_TRUE(tap(Kind::Header, "Frames"));
  ASSERT_TRUE(run_until([&] { return probe_log::find(Kind::Button, "Gold Frame") != nullptr; }, 20s));
  EXPECT_TRUE(probe_log::find(Kind::Label, "1 Frames unavailable or incompatible"));
  ASSERT_TRUE(tap(Kind::Button, "Gold Frame"));
  draw();
  EXPECT_TRUE(probe_log::find(Kind::Label, "Apply Frame changes before uploading"));
  const probe_log::Item* upload = probe_log::find(Kind::Button, "Upload Result to Gallery");
  ASSERT_TRUE(upload);
  EXPECT_FALSE(upload->enabled) << "held back while the frame is not applied";
  ASSERT_TRUE(run_until([&] { return app.shell.status == "Frame preview ready; Apply Frame to save"; }))
      << app.shell.status;  // the automatic preview, 350 ms after the choice
  draw();
  EXPECT_TRUE(probe_log::find(Kind::Label, "Frame preview (not saved)"));
  ASSERT_TRUE(tap(Kind::Button, "Apply Frame"));
  EXPECT_EQ(app.shell.status, "Face Swap Frame saved locally");
  EXPECT_EQ(stored(id).frame_template_id, tsf::kIdA);
  ASSERT_TRUE(session().result_path);
  EXPECT_EQ(session().result_path->filename(), "result-framed.png");
  const std::string framed = bytes_of(*session().result_path);
  auto framed_picture = image::decode({reinterpret_cast<const std::uint8_t*>(framed.data()), framed.size()});
  ASSERT_TRUE(framed_picture);
  EXPECT_EQ(framed_picture->width, 600u);
  EXPECT_EQ(framed_picture->height, 800u);

  ASSERT_TRUE(tap(Kind::Button, "Upload Result to Gallery"));
  ASSERT_TRUE(run_until([&] { return app.shell.status.starts_with("Face Swap Result uploaded: "); }))
      << app.shell.status;
  EXPECT_EQ(stored(id).status, "uploaded");
  ASSERT_TRUE(run_until([&] { return probe_log::find(Kind::Label, "Face Swap upload: uploaded") != nullptr; }));

  // NEW SESSION finds the Result uploaded; the gallery got it once.
  ASSERT_TRUE(tap(Kind::Button, "NEW SESSION"));
  EXPECT_EQ(session().phase, BoothPhase::Home);
  EXPECT_EQ(app.shell.status, "Face Swap Result already uploaded");
  run_until([] { return false; }, 1s);  // the automatic-upload check and the upload queue get their frames
  EXPECT_EQ(backend.count("POST", "/api/results"), 1);
  ASSERT_EQ(uploads.results().size(), 1u);
  EXPECT_EQ(uploads.results()[0].fields[2].second, "faceswap");
  EXPECT_EQ(uploads.results()[0].image, framed) << "the framed Result went to the gallery";
}

TEST_F(FaceSwapVisit, APhotoWithoutAFaceAsksForARetakeThatTakesANewPhoto) {
  ScopedEnv camera(platform::kSyntheticCameraVar, "sizes=1280x720");  // the counter on grey: no face
  const std::string first = capture_with_style("Female", "Astronaut");
  ASSERT_FALSE(first.empty()) << app.shell.status;
  ASSERT_TRUE(tap(Kind::Button, "Run or resume Face Swap \u00b7 uses credits"));
  ASSERT_TRUE(run_until([&] { return app.shell.status.starts_with("Face Swap processing: "); })) << app.shell.status;
  EXPECT_EQ(app.shell.status, "Face Swap processing: Face Swap requires 1 clearly visible face(s); retake the photo");
  ASSERT_TRUE(run_until([&] { return probe_log::find(Kind::Label, "Status: needs-retake") != nullptr; }));
  EXPECT_EQ(stored(first).guest_face_count, 0u);
  EXPECT_FALSE(probe_log::find(Kind::Button, "Run or resume Face Swap \u00b7 uses credits") == nullptr);

  ASSERT_TRUE(tap(Kind::Button, "Retake Face Swap photo"));
  EXPECT_EQ(app.shell.status, "Retake the photo with visible faces");
  EXPECT_EQ(session().phase, BoothPhase::Capture);
  ASSERT_TRUE(run_until([&] { return session().phase == BoothPhase::Processing; })) << app.shell.status;
  ASSERT_TRUE(session().job_id);
  EXPECT_NE(*session().job_id, first) << "the retake is a new job";
  EXPECT_EQ(stored(*session().job_id).status, "captured");
  EXPECT_TRUE(ai.submissions_by_key().empty()) << "nothing was submitted";
}

TEST_F(FaceSwapJobsApp, ALostSubmissionReplyIsAdoptedAndACoupleStyleWithoutTwoFacesIsRefused) {
  // The back end took the job but its reply was lost: the next run adopts it through the look-up.
  const fsj::FaceSwapJob solo = job_of(face_fixtures::one_person(kData));
  ai.drop_submission_replies(1);
  app::start_face_swap_capture_job(app, solo.id);
  settle();
  EXPECT_TRUE(app.shell.status.starts_with("Face Swap processing: ")) << app.shell.status;
  EXPECT_EQ(stored(solo.id).status, "submitting");
  app::start_face_swap_capture_job(app, solo.id);
  settle();
  EXPECT_EQ(stored(solo.id).status, "result-ready") << app.shell.status;
  EXPECT_EQ(ai.submissions_by_key().at(solo.idempotency_key), 1) << "never posted again";
  EXPECT_EQ(backend.count("POST", "/api/face-swap"), 1);

  // Two guests in the guide for a couple Style whose own picture (the fake's plain one) shows none.
  const fsj::FaceSwapJob couple = job_of(
      face_fixtures::jpeg(face_fixtures::canvas_with(face_fixtures::portrait(kData), 400, {560, 960}, 300)), "duo");
  app::start_face_swap_capture_job(app, couple.id);
  settle();
  EXPECT_EQ(stored(couple.id).status, "style-invalid");
  EXPECT_EQ(stored(couple.id).guest_face_count, 2u);
  EXPECT_EQ(app.shell.status, "Face Swap processing: Couple Style needs two visible faces; choose another Style");
}

TEST_F(FaceSwapJobsApp, StartersDropTheirRequestWhenBackEndWorkCannotRun) {
  const fsj::FaceSwapJob job = job_of(face_fixtures::one_person(kData));
  struct Case {
    const char* what;
    std::function<void(app::App&)> setup;
  };
  const Case cases[] = {
      {"preview", [](app::App& a) { app_builder::given(a).preview(); }},
      {"offline", [](app::App& a) { app_builder::given(a).online(false); }},
      {"nobody signed in", [](app::App& a) { app_builder::given(a).no_account(); }},
      {"no client", [](app::App& a) { app_builder::given(a).client(std::nullopt); }},
  };
  for (const Case& c : cases) {
    app::App a;
    app_builder::given(a).signed_in_to(backend, "acct");
    c.setup(a);
    app::start_face_swap_capture_job(a, job.id);
    app::start_face_swap_run(a, job.id);
    EXPECT_FALSE(a.face_swap.capture_rx || a.face_swap.run_rx) << c.what;
    EXPECT_EQ(a.shell.status, "") << c.what;
  }
  // One at a time: a second start while the first runs is dropped.
  app::start_face_swap_capture_job(app, job.id);
  ASSERT_TRUE(app.face_swap.capture_rx);
  app::start_face_swap_capture_job(app, job.id);
  settle();
  EXPECT_EQ(ai.lookups(), 1);
  // A job that is not stored, and one whose upload is asked for before its Result.
  app::start_face_swap_capture_job(app, "00000000-0000-4000-8000-000000000000");
  settle();
  EXPECT_EQ(app.shell.status, "Face Swap processing: Face Swap capture missing");
  app::start_face_swap_run(app, "00000000-0000-4000-8000-000000000000");
  settle();
  EXPECT_EQ(app.shell.status, "Face Swap upload: Face Swap job missing");
}

TEST_F(FaceSwapJobsApp, AutomaticUploadsStartEachJobOnceAndTheResumptionPollsTheWaitingJob) {
  // Two finished jobs the guests asked to upload by leaving the result screen.
  std::vector<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    fsj::FaceSwapJob j = job_of(face_fixtures::one_person(kData));
    app::start_face_swap_capture_job(app, j.id);
    settle();
    ids.push_back(j.id);
  }
  const fsj::FaceSwapJob waiting = job_of(face_fixtures::one_person(kData));
  // The upload queue offers each finished Result once, as an external "faceswap" job.
  const fs::path data_dir = core::app_data_dir().value();
  app::queue_face_swap_results_for_upload(app, app::Clock::now());
  app::queue_face_swap_results_for_upload(app, app::Clock::now() + 6s);
  std::vector<std::string> queued;
  const upload_queue::UploadQueue queue = upload_queue::load_queue(data_dir, "acct").value();
  for (const auto& j : queue.jobs) {
    EXPECT_EQ(j.mode, "faceswap");
    EXPECT_EQ(j.id, "faceswap-" + j.source_job_id.value_or(""));
    queued.push_back(j.source_job_id.value_or(""));
  }
  std::sort(queued.begin(), queued.end());
  std::vector<std::string> ready = ids;
  std::sort(ready.begin(), ready.end());
  EXPECT_EQ(queued, ready) << "the two ready ones, once each";
  app_builder::given(app).fresh(app_builder::Fresh::FaceSwapJobs);
  backend.fault("POST", "/api/results", fakes::Fault::status(503, {{"error", "down"}}));  // the first one fails
  for (const auto& id : ids) app::queue_face_swap_upload(app, id);
  EXPECT_EQ(app.shell.status, "Face Swap Result queued for Gallery upload");
  settle();
  EXPECT_TRUE(app.shell.status.starts_with("Face Swap upload: ")) << app.shell.status;
  app::resume_face_swap_jobs(app);  // the other one
  settle();
  EXPECT_TRUE(app.shell.status.starts_with("Face Swap Result uploaded: ")) << app.shell.status;
  app::resume_face_swap_jobs(app);
  EXPECT_FALSE(app.face_swap.run_rx) << "a failed automatic upload is retried only by hand";
  int uploaded = 0;
  for (const auto& id : ids) uploaded += stored(id).status == "uploaded" ? 1 : 0;
  EXPECT_EQ(uploaded, 1);
  app::queue_face_swap_upload(app, "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(app.shell.status, "Face Swap job missing");

  // The resumption: a job accepted by the back end whose run stopped is polled again, at most every 30 s.
  app_builder::given(app).face_swap_polling({1, 0ms});  // the run gives up after one "processing" reply
  app::start_face_swap_capture_job(app, waiting.id);
  settle();
  EXPECT_EQ(app.shell.status, "Face Swap processing: Face Swap is still processing; resume this job later");
  EXPECT_EQ(stored(waiting.id).status, "processing");
  app::Frame f;
  app::frame_job_resumption(app, f);
  ASSERT_TRUE(app.face_swap.capture_rx);
  settle();
  EXPECT_EQ(stored(waiting.id).status, "result-ready");
  const int lookups = ai.lookups();
  app::frame_job_resumption(app, f);
  EXPECT_FALSE(app.face_swap.capture_rx) << "the rule waits 30 seconds";
  f.now += 31s;
  app::frame_job_resumption(app, f);
  EXPECT_FALSE(app.face_swap.capture_rx) << "every job is ready or has no remote job";
  EXPECT_EQ(ai.lookups(), lookups);
}

// The Processing page's card and the processing screen, by job state.
TEST_F(FaceSwapJobsApp, CardAndProcessingScreenByJobState) {
  headless::Gui gui;
  namespace vp = views::processing;
  struct Case {
    std::string status;
    std::vector<std::string> buttons;  // the card's
    std::string caption;
    std::vector<std::string> screen;  // the processing screen's buttons
  };
  const std::string run = "Run / Resume \u00b7 uses credits", guest_run = "Run or resume Face Swap \u00b7 uses credits";
  const std::vector<Case> cases = {
      {"captured", {run}, "", {guest_run}},
      {"processing", {run}, "", {guest_run}},
      {"failed", {run}, "", {guest_run}},
      {"needs-retake", {}, "Retake in Booth", {"Retake Face Swap photo", guest_run}},
      {"style-invalid", {}, "Choose another Style in Booth", {"Choose another Face Swap Style", guest_run}},
      {"result-ready", {"View Result", "Upload Result"}, "", {guest_run}},
      {"uploaded", {"View Result"}, "", {guest_run}},
  };
  const std::vector<std::string> all = {
      run, "View Result", "Upload Result", "Retake Face Swap photo", "Choose another Face Swap Style", guest_run};
  fsj::FaceSwapJob job = job_of(face_fixtures::one_person(kData));
  app_builder::given(app).guest_processing(BoothMode::FaceSwap, job.id);
  for (const Case& c : cases) {
    job.status = c.status;
    job.error = c.status == "failed" ? std::optional<std::string>("Face Swap failed") : std::nullopt;
    ASSERT_TRUE(fsj::save_face_swap_job(job, root));
    vp::FaceSwapJobCardView card;
    card.selected_id = job.id;
    card.job = vp::FaceSwapJobCardView::Job{job.style_name, job.style_type, job.status, job.error};
    card.run_enabled = card.upload_enabled = true;
    probe_log::clear();
    gui.frame([&] { vp::draw_face_swap_job_card(card); });
    std::vector<std::string> seen;
    for (const auto& item : probe_log::items())
      if (item.kind == Kind::Button && std::find(all.begin(), all.end(), item.text) != all.end())
        seen.push_back(item.text);
    EXPECT_EQ(seen, c.buttons) << c.status;
    EXPECT_EQ(probe_log::find(Kind::Pill, ui::upper(c.status)) != nullptr, true) << c.status;
    if (!c.caption.empty()) {
      EXPECT_TRUE(probe_log::find(Kind::Label, c.caption)) << c.status;
    }
    if (job.error) {
      EXPECT_TRUE(probe_log::find(Kind::Label, "Face Swap failed")) << c.status;
    }

    probe_log::clear();
    gui.frame([&] {
      app::Frame f;
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1440, 880));
      ImGui::Begin("booth", nullptr, ImGuiWindowFlags_NoDecoration);
      app::run_processing_screen(app, f);
      ImGui::End();
    });
    seen.clear();
    for (const auto& item : probe_log::items())
      if (item.kind == Kind::Button && std::find(all.begin(), all.end(), item.text) != all.end())
        seen.push_back(item.text);
    EXPECT_EQ(seen, c.screen) << c.status;
    EXPECT_TRUE(probe_log::find(Kind::Label, "Status: " + c.status)) << c.status;
    EXPECT_TRUE(probe_log::find(Kind::Label, "Local job: " + job.id)) << c.status;
  }
  EXPECT_EQ(vp::face_swap_status_tone("failed"), ui::Tone::Danger);
  EXPECT_EQ(vp::face_swap_status_tone("result-ready"), ui::Tone::Success);
  EXPECT_EQ(vp::face_swap_status_tone("needs-retake"), ui::Tone::Warning);
  EXPECT_EQ(vp::face_swap_status_tone("pending"), ui::Tone::Accent);

  // A job whose capture is gone no longer loads.
  fs::remove(fsj::face_swap_job_folder(root, "acct", job.id).value() / "capture.jpg");
  probe_log::clear();
  gui.frame([&] {
    app::Frame f;
    app::run_processing_screen(app, f);
  });
  EXPECT_TRUE(probe_log::find(Kind::Label, "Could not read capture: Face Swap job is invalid"));
}

}  // namespace
