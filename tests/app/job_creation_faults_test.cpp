// The guest's mode jobs (AI Booth, Face Swap, Video AI, Horoscope) created by the capture job and
// applied by the per-frame update, with what goes wrong around a creation: a job store that cannot
// be written, a back end that fails in every way while the booth goes on (5xx, HTML bodies, dropped
// connections, delays, an update demand), a saved job damaged on disk while the guest waits, and a
// booth killed before each file of a creation and restarted. The booth stays up and usable, a
// failure is said on the status line, and only whole jobs are listed after a restart.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>
#include <thread>

#include "ai/processing_create.h"
#include "ai/processing_job.h"
#include "app/app.h"
#include "app/jobs_capture.h"
#include "app/modes/ai/ai_mode.h"
#include "app/modes/face_swap/face_swap_mode.h"
#include "app/modes/horoscope/horoscope_mode.h"
#include "app/modes/video_ai/jobs_video_ai.h"
#include "app/modes/video_ai/video_ai_mode.h"
#include "app/steps.h"
#include "app/update.h"
#include "base/fsutil.h"
#include "booth/guest_session.h"
#include "booth_run.h"
#include "face_swap/face_fixtures.h"
#include "face_swap/face_swap_job.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_uploads.h"
#include "headless.h"
#include "horoscope/horoscope_job.h"
#include "platform/env.h"
#include "platform/process.h"
#include "results/result_identity.h"
#include "store/job_document.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "template_store_fixture.h"
#include "templates/template_sync.h"
#include "test_support.h"
#include "upload_test_support.h"
#include "video_ai/video_ai_job.h"
#include "video_ai/video_ai_settings.h"
#include "video_ai/video_ai_test_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using guest::BoothMode;
using guest::BoothPhase;
using test_support::kData;
namespace tsf = template_store_fixture;

constexpr const char* kAccount = "acct";
constexpr const char* kEvent = "ev-1";

// ---- the four modes' stores, as a restarted booth reads them ----

struct ModeStore {
  const char* name;
  BoothMode mode;
  std::function<core::Result<fs::path>()> root;
  // The ids of the account's listed jobs; each must load whole (with its files), or the test fails.
  std::function<std::vector<std::string>(const fs::path&)> listed;
};

std::vector<std::string> listed_ai(const fs::path& root) {
  std::vector<std::string> ids;
  auto jobs = ai_processing::list_processing_jobs(root, kAccount);
  EXPECT_TRUE(jobs) << jobs.error().text;
  for (const auto& j : jobs ? *jobs : std::vector<ai_processing::ProcessingJob>{}) {
    auto loaded = ai_processing::load_processing_job(root, kAccount, j.id);
    EXPECT_TRUE(loaded && *loaded) << j.id;
    for (std::size_t i = 0; i < j.shot_count; ++i) EXPECT_TRUE(ai_processing::action_capture_path(j, root, i)) << j.id;
    ids.push_back(j.id);
  }
  return ids;
}

std::vector<std::string> listed_face_swap(const fs::path& root) {
  std::vector<std::string> ids;
  auto listed = face_swap_job::list_face_swap_jobs(root, kAccount);
  EXPECT_TRUE(listed) << listed.error().text;
  for (const auto& j : listed ? listed->jobs : std::vector<face_swap_job::FaceSwapJob>{}) {
    EXPECT_TRUE(face_swap_job::read_face_swap_capture(j, root)) << j.id;
    ids.push_back(j.id);
  }
  return ids;
}

std::vector<std::string> listed_video_ai(const fs::path& root) {
  std::vector<std::string> ids;
  auto jobs = video_ai_job::list_video_ai_jobs(root, kAccount);
  EXPECT_TRUE(jobs) << jobs.error().text;
  for (const auto& j : jobs ? *jobs : std::vector<video_ai_job::VideoAiJob>{}) ids.push_back(j.id);
  return ids;
}

std::vector<std::string> listed_horoscope(const fs::path& root) {
  std::vector<std::string> ids;
  auto jobs = horoscope_job::list_jobs(root, kAccount);
  EXPECT_TRUE(jobs) << jobs.error().text;
  for (const auto& j : jobs ? *jobs : std::vector<horoscope_job::HoroscopeJob>{}) ids.push_back(j.id);
  return ids;
}

const ModeStore kModes[] = {
    {"AI Booth", BoothMode::Ai, ai_processing::processing_root_folder, listed_ai},
    {"Face Swap", BoothMode::FaceSwap, face_swap_job::face_swap_processing_folder, listed_face_swap},
    {"Video AI", BoothMode::ReviewAi, video_ai_job::video_ai_processing_folder, listed_video_ai},
    {"Horoscope", BoothMode::Horoscope, horoscope_job::processing_root, listed_horoscope},
};

face_swap::FaceSwapStyle solo_style() { return {"solo", kAccount, "Astronaut", "female", "", ""}; }

horoscope_session::HoroscopeRound complete_round() {
  horoscope_session::HoroscopeRound r;
  r.id = result_identity::Uuid::new_v4().hyphenated();
  r.accountId = kAccount;
  r.eventId = kEvent;
  r.configuredDeckId = "tarot-major";
  r.readingLanguage = "th";
  r.cards = {{"tarot-major", "star", "\u0e14\u0e27\u0e07\u0e14\u0e32\u0e27"}};
  r.selectedCard = r.cards[0];
  return r;
}

// The Event's Video AI settings with an imported source video.
void import_video_ai_source(const fs::path& scratch) {
  const fs::path chosen = scratch / "clip.mp4";
  video_ai_test::write(chosen, video_ai_test::mp4_of(0, 1000, 2000));
  const fs::path settings_root = video_ai::video_ai_settings_root().value();
  video_ai::VideoAiSettings s;
  s.video_ai_source = video_ai::import_video_ai_source(settings_root, kAccount, kEvent, chosen).value().string();
  ASSERT_TRUE(video_ai::save_video_ai_settings(s, settings_root, kAccount, kEvent));
}

// The guest's photo: a portrait, so that the jobs' later steps find a face in it.
app::PhotoCapturer portrait_camera() {
  return [photo = face_fixtures::one_person(kData)](const std::optional<std::string>&, camera::WebcamResolution) {
    return core::Result<std::vector<std::uint8_t>>(photo);
  };
}

void count_one_face() {
  ai_processing::install_face_counter(
      [](std::span<const std::uint8_t>) -> std::expected<std::size_t, std::string> { return 1; });
}

// ---- the booth ----

class JobCreationFaults : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeAiProcessing ai{backend};
  fakes::FakeUploads uploads{backend};
  headless::Gui gui;
  app::App app;
  app::Instant now = app::Clock::now();

  void SetUp() override {
    count_one_face();
    ai.script_statuses({"succeeded"});
    nlohmann::json event = {{"id", kEvent}, {"name", "Gala"}, {"boothSettings", {{"enabledModes", {"photo"}}}}};
    app_builder::given(app)
        .signed_in_to(backend, kAccount)
        .settings_loaded_for(kAccount)
        .on_page("booth")
        .events({event})
        .active_event(kEvent)
        .countdown_voice(false)
        .face_swap_styles({solo_style()})
        .photo_capturer(portrait_camera());
    ASSERT_TRUE(template_sync::store_template_package(template_sync::templates_root().value(), kAccount, tsf::kIdA,
                                                      tsf::package_bytes(tsf::doc_named(tsf::kIdA, "A"))));
    import_video_ai_source(data.root());
  }
  void TearDown() override {
    settle();
    booth_run::stop_preview(app);
    ai_processing::install_face_counter({});
  }

  // A guest of `mode` at the capture screen with everything chosen, one photo to take.
  void guest_at_capture(BoothMode mode) {
    if (mode == BoothMode::Horoscope) app_builder::given(app).horoscope_round(complete_round());
    app_builder::given(app).no_session().guest_at_capture(mode, tsf::kIdA, 1, {kAccount, "solo", "female"});
  }
  // The shot, its job and its message applied.
  void take_photo() {
    app::start_capture(app);
    ASSERT_TRUE(app.results.capture_rx) << app.shell.status;
    for (int i = 0; i < 4000 && app.results.capture_rx; ++i) {
      app::Frame f;
      f.now = now;
      app::poll_capture_rx(app, f);
      if (app.results.capture_rx) std::this_thread::sleep_for(2ms);
    }
    ASSERT_FALSE(app.results.capture_rx) << "the capture job sent no message";
  }
  // The booth's per-frame update on the booth page for a second of booth time.
  void frames(int n = 20) {
    for (int i = 0; i < n; ++i) {
      now += 50ms;
      gui.frame([&] {
        app::Frame f;
        f.now = now;
        app::update(app, f);
      });
      std::this_thread::sleep_for(5ms);
    }
  }
  // Lets the runs the capture started end (their messages applied by the per-frame update).
  void settle() {
    const auto until = std::chrono::steady_clock::now() + 90s;
    auto busy = [&] {
      return app.ai.ai_processing_rx || app.video_ai.video_ai_rx || app.video_ai.video_ai_gallery_rx ||
             app.face_swap.capture_rx || app.face_swap.run_rx || app.horoscope.horoscope_job_rx ||
             app.horoscope.horoscope_run_rx;
    };
    while (busy() && std::chrono::steady_clock::now() < until) frames(1);
    EXPECT_FALSE(busy()) << "a run started by the capture did not end";
  }
  std::vector<std::string> listed(const ModeStore& m) { return m.listed(m.root().value()); }
};

TEST_F(JobCreationFaults, EachModesJobIsCreatedAndTheGuestWaitsForIt) {
  for (const ModeStore& m : kModes) {
    SCOPED_TRACE(m.name);
    guest_at_capture(m.mode);
    take_photo();
    ASSERT_TRUE(app.booth.session);
    EXPECT_EQ(app.booth.session->phase, BoothPhase::Processing) << app.shell.status;
    ASSERT_TRUE(app.booth.session->job_id);
    EXPECT_EQ(listed(m), std::vector<std::string>{*app.booth.session->job_id});
    EXPECT_FALSE(app.booth.capture_in_flight);
    frames();
    settle();
  }
}

// The mode's job store cannot be written (a file where its folder belongs): the guest is told, keeps
// the capture screen without a photo, and the next shot is taken once the store is back.
TEST_F(JobCreationFaults, AStoreThatCannotBeWrittenFailsTheShotAndTheNextShotWorks) {
  for (const ModeStore& m : kModes) {
    SCOPED_TRACE(m.name);
    const fs::path root = m.root().value();
    fs::remove_all(root);
    fsutil::write_file_atomic(root, "not a folder").value();
    guest_at_capture(m.mode);
    take_photo();
    ASSERT_TRUE(app.booth.session);
    EXPECT_TRUE(app.shell.status.starts_with("Capture failed: ")) << app.shell.status;
    EXPECT_EQ(app.booth.session->phase, BoothPhase::Capture);
    EXPECT_TRUE(app.booth.session->captures.empty());
    EXPECT_FALSE(app.booth.session->job_id);
    EXPECT_FALSE(app.booth.capture_in_flight);
    frames();

    fs::remove(root);
    take_photo();
    EXPECT_EQ(app.booth.session->phase, BoothPhase::Processing) << app.shell.status;
    ASSERT_TRUE(app.booth.session->job_id);
    EXPECT_EQ(listed(m), std::vector<std::string>{*app.booth.session->job_id});
    settle();
  }
}

// Every request to the back end fails while the jobs are created and the booth goes on (the AI
// Booth's and Video AI's runs start with the capture, the others' resumption and the screens'
// refreshes run): the guest waits with the saved job, which stays whole for a later run.
TEST_F(JobCreationFaults, ABackEndFailingInEveryWayLeavesEachJobWholeAndTheBoothUp) {
  const std::pair<const char*, fakes::Fault> faults[] = {
      {"503", fakes::Fault::status(503, {{"error", "down"}})},
      {"HTML 502", fakes::Fault::html(502)},
      {"dropped", fakes::Fault::dropped()},
      {"closed before the reply", fakes::Fault::closed_before_reply()},
      {"slow", fakes::Fault::slow(400ms)},
      {"426", fakes::Fault::update_required()},
  };
  for (const auto& [fault_name, fault] : faults) {
    backend.clear_faults();
    backend.fault("*", ".*", fault, -1);
    for (const ModeStore& m : kModes) {
      SCOPED_TRACE(std::string(m.name) + ", back end " + fault_name);
      guest_at_capture(m.mode);
      take_photo();
      ASSERT_TRUE(app.booth.session);
      ASSERT_TRUE(app.booth.session->job_id) << app.shell.status;
      const std::string id = *app.booth.session->job_id;
      // The AI Booth's and Video AI's runs start with the capture and meet the failing back end.
      const bool run_started = m.mode == BoothMode::Ai         ? app.ai.ai_processing_rx.has_value()
                               : m.mode == BoothMode::ReviewAi ? app.video_ai.video_ai_rx.has_value()
                                                               : true;
      EXPECT_TRUE(run_started);
      frames();
      settle();
      ASSERT_TRUE(app.booth.session);
      EXPECT_EQ(app.booth.session->job_id, id);
      const auto ids = listed(m);
      EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << "the job is still listed";
    }
  }
  backend.clear_faults();
}

// The job the guest waits for is damaged on disk: the screens that read it on every frame go on
// without it, and the listing passes over it (an AI Booth job is read from the version before its
// last save instead).
TEST_F(JobCreationFaults, ADamagedSavedJobIsPassedOverByTheScreensAndTheListing) {
  for (const ModeStore& m : kModes) {
    guest_at_capture(m.mode);
    take_photo();
    settle();
    ASSERT_TRUE(app.booth.session && app.booth.session->job_id) << app.shell.status;
    const std::string id = *app.booth.session->job_id;
    const fs::path folder = m.root().value() / kAccount / id;
    const std::string whole = store::get_job_document(folder, 1 << 20, "too large").value().value();
    nlohmann::json doc = nlohmann::json::parse(whole);
    nlohmann::json mistyped = doc;
    for (auto& [key, value] : mistyped.items())
      if (key != "id") value = nlohmann::json::array({1});
    nlohmann::json without_id = doc;
    without_id.erase("id");
    for (const std::string& damaged : {whole.substr(0, whole.size() / 2), std::string("null"), std::string("[]"),
                                       mistyped.dump(), without_id.dump(), std::string("\xff\xfe{")}) {
      SCOPED_TRACE(std::string(m.name) + ": " + damaged.substr(0, 60));
      ASSERT_TRUE(store::put_job_document(folder, damaged));
      frames(3);
      ASSERT_TRUE(app.booth.session);
      EXPECT_EQ(app.booth.session->job_id, id);
      const bool kept_before = m.mode == BoothMode::Ai;
      EXPECT_EQ(listed(m), kept_before ? std::vector<std::string>{id} : std::vector<std::string>{});
    }
    ASSERT_TRUE(store::put_job_document(folder, whole));
    EXPECT_EQ(listed(m), std::vector<std::string>{id});
    settle();
    fs::remove_all(m.root().value());
  }
}

// ---- a booth killed while it creates a job ----

constexpr const char* kChildVar = "BOOTHDESK_MODE_JOB_CREATION_CHILD";

// The request the capture job of `mode` runs for the guest's final photo.
app::CaptureRequest final_shot(BoothMode mode) {
  app::CaptureRequest req;
  req.account_id = kAccount;
  req.event_id = kEvent;
  req.template_id = tsf::kIdA;
  req.mode = mode;
  req.final_shot = true;
  req.capture_photo = portrait_camera();
  if (mode == BoothMode::Ai) req.mode_work = app::ai_capture_work("pixar");
  if (mode == BoothMode::FaceSwap) req.mode_work = app::face_swap_capture_work(solo_style());
  if (mode == BoothMode::ReviewAi)
    req.mode_work = app::video_ai_capture_work(app::video_ai_capture_settings(kAccount, kEvent).value());
  if (mode == BoothMode::Horoscope) req.mode_work = app::horoscope_capture_work(complete_round());
  return req;
}

// Run by the test below in a child process over the parent's data folder: "<mode>:<n>" takes one
// final photo of the mode after another and kills itself just before its n-th file is created
// ("<mode>:0": until it is killed).
TEST(ModeJobCreationChild, CreatesUntilKilled) {
  auto arg = platform::env(kChildVar);
  if (!arg) GTEST_SKIP() << "only run as the child of the kill test";
  const auto colon = arg->find(':');
  const auto mode = static_cast<BoothMode>(std::stoi(arg->substr(0, colon)));
  const int kill_at = std::stoi(arg->substr(colon + 1));
  count_one_face();
  auto created = std::make_shared<int>(0);
  if (kill_at > 0)
    fsutil::testing::set_before_create([created, kill_at](const fs::path&) {
      if (++*created == kill_at) std::raise(SIGKILL);
    });
  for (;;) {
    auto shot = app::run_capture(final_shot(mode));
    if (!shot) {
      ADD_FAILURE() << shot.error();
      return;
    }
  }
}

TEST(ModeJobCreationKill, KilledCreationsLeaveWholeJobsAndTheNextStartCreatesOne) {
  test_support::TempDataDir data;
  ASSERT_TRUE(template_sync::store_template_package(template_sync::templates_root().value(), kAccount, tsf::kIdA,
                                                    tsf::package_bytes(tsf::doc_named(tsf::kIdA, "A"))));
  import_video_ai_source(data.root());
  count_one_face();
  const fs::path self = fs::read_symlink("/proc/self/exe");
  for (const ModeStore& m : kModes) {
    std::size_t listed = 0;
    // Killed before each file of a creation (the photos, the source video, the database's files),
    // then twice at any moment.
    const std::pair<int, std::chrono::milliseconds> kills[] = {{1, 90s}, {2, 90s},    {3, 90s},   {4, 90s},
                                                               {5, 90s}, {0, 1500ms}, {0, 2200ms}};
    for (const auto& [n, timeout] : kills) {
      SCOPED_TRACE(std::string(m.name) + ", killed before file " + std::to_string(n));
      store::testing::close_store();
      platform::RunOptions options;
      options.timeout = timeout;
      options.env = {{kChildVar, std::to_string(static_cast<int>(m.mode)) + ":" + std::to_string(n)}};
      auto run = platform::run_process({self.string(), "--gtest_filter=ModeJobCreationChild.*"}, options);
      ASSERT_TRUE(run) << run.error().text;
      if (n > 0) {
        EXPECT_EQ(run->exit_code, 128 + SIGKILL) << run->stdout_data;
      } else {
        EXPECT_TRUE(run->timed_out) << run->stdout_data;
      }
      // The restarted booth lists only whole jobs and none is lost.
      const auto ids = m.listed(m.root().value());
      EXPECT_GE(ids.size(), listed);
      listed = ids.size();
    }
    // The next start creates the mode's job and lists it beside the others.
    store::testing::close_store();
    auto next = app::run_capture(final_shot(m.mode));
    ASSERT_TRUE(next) << m.name << ": " << next.error();
    ASSERT_TRUE(next->job_id);
    const auto ids = m.listed(m.root().value());
    EXPECT_EQ(ids.size(), listed + 1) << m.name;
    EXPECT_NE(std::find(ids.begin(), ids.end(), *next->job_id), ids.end()) << m.name;
  }
  ai_processing::install_face_counter({});
}

}  // namespace
