// The tethered studio's App-side jobs: listing and opening originals, the import, the export check
// and the approved export against the fake back end with its Gallery queue entry.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "app/app.h"
#include "app/modes/studio/jobs_studio.h"
#include "app/modes/studio/studio_mode.h"
#include "app/steps.h"
#include "fakes/fake_backend.h"
#include "headless.h"
#include "image/codec.h"
#include "photo_test_support.h"
#include "studio/dng_writer.h"
#include "studio/originals.h"
#include "support/app_builder.h"
#include "test_support.h"
#include "upload_test_support.h"
#include "uploads/upload_queue.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::uint8_t> small_jpeg(std::uint32_t w = 96, std::uint32_t h = 64) {
  return image::encode_jpeg(photo_test::photo_like(w, h), 90).value();
}

// Binary mode keeps the bytes as stored, so two files can be compared exactly. A file that cannot
// be opened reads as an empty string instead of stopping the test.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A path that cannot be opened leaves the stream failed, so the result is false and the caller's
// ASSERT_TRUE ends the test before it starts a job on that path.
bool put(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The error_code overload makes a missing directory count as 0 instead of throwing. Plain files
// would count too, and nothing below the first level does.
std::size_t folders_in(const fs::path& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
  return n;
}

// Each test starts a job through App, which fills a receiver slot (export_rx or originals_rx);
// polling on the test thread applies the job's message and empties the slot. Members are destroyed
// in reverse order, so the App goes first, while the back end, the GUI and the temporary folder
// still exist. Keep data on top and app below the things it uses.
struct StudioJobs : ::testing::Test {
  test_support::TempDataDir data;
  headless::Gui gui{ImVec2(1280, 800)};
  fakes::FakeBackend backend;
  app::App app;
  app::Frame frame;

  // The account and Event given here must stay "u1" and "ev-1": the path and store helpers below
  // spell out the same two ids.
  void SetUp() override {
    app::construct_studio(app);
    app_builder::given(app)
        .signed_in("u1", "Studio One")
        .active_event("ev-1")
        .client(upload_test::signed_in_client(backend));
  }
  fs::path root() const { return data.data_dir() / "studio-originals"; }
  fs::path exports() const { return data.data_dir() / "studio-exports" / "u1" / "ev-1"; }
  // Writes to the store directly, past the App, so app.studio.originals does not change until the
  // originals are listed.
  std::string add_original(const std::vector<std::uint8_t>& jpeg) {
    return studio_store::capture_original(root(), "u1", "ev-1", jpeg).value().id;
  }
  // EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion needs a void function and this
  // one returns the id. The file name is fixed, so a second call in one test writes over the first
  // source file.
  std::string add_dng(std::uint32_t w, std::uint32_t h) {
    studio_test::DngSpec spec;
    spec.width = w;
    spec.height = h;
    const fs::path dng = data.root() / "IMG_1.dng";
    EXPECT_TRUE(studio_test::write_dng(dng, spec));
    return studio_store::import_original(root(), "u1", "ev-1", dng, std::nullopt).value().id;
  }
  // Waits for the export job and applies its message.
  void finish_export() {
    // The limit only turns a stuck job into a failure; normally the loop ends as soon as a poll
    // empties the slot. The ASSERT leaves this helper alone, and the calling test goes on with its
    // next line.
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (app.studio.export_rx && std::chrono::steady_clock::now() < until) {
      app::poll_studio_export(app, frame);
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(app.studio.export_rx) << "the export job did not end";
  }
  void finish_originals() {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (app.studio.originals_rx && std::chrono::steady_clock::now() < until) {
      app::poll_studio_originals_rx(app, frame);
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(app.studio.originals_rx);
  }
  // Reads the queue from disk on each call, so the checks see what was really saved and not an
  // App-side copy.
  upload_queue::UploadQueue queue() { return upload_queue::load_queue(data.data_dir(), "u1").value(); }
};

TEST_F(StudioJobs, ListingFollowsTheNewestAndOpeningLoadsRecipeAndPreview) {
  const std::string older = add_original(small_jpeg(1600, 1200));
  // Separates the two captures in time, so that "newest" has one clear answer.
  std::this_thread::sleep_for(5ms);
  const std::string newer = add_original(small_jpeg());
  studio_store::ToneRecipe saved;
  // Only the older original gets a stored recipe; the 0.5 is looked for again when that original
  // is opened further down.
  saved.exposure = 0.5f;
  ASSERT_TRUE(studio_store::save_recipe(saved, root(), "u1", "ev-1", older));

  app_builder::given(app).studio_follow_latest(true);
  app::load_studio_originals(app);
  ASSERT_EQ(app.studio.originals.size(), 2u);
  EXPECT_EQ(app.studio.selected_id, newer) << "follow-latest opens the newest";
  ASSERT_TRUE(app.studio.preview && app.studio.texture);
  EXPECT_EQ(app.studio.originals_event, "ev-1");

  // Once per Event: a second call lists nothing again.
  add_original(small_jpeg());
  // originals_event still names ev-1, so the third original stays unlisted and the count remains
  // 2. Once the marker is emptied below, the same call finds 3.
  app::load_studio_originals(app);
  EXPECT_EQ(app.studio.originals.size(), 2u);

  // Opening the older: its stored recipe, the preview scaled to fit 800 × 800.
  app_builder::given(app).studio_painting();
  app::select_studio_original(app, older);
  EXPECT_FLOAT_EQ(app.studio.form.recipe.exposure, 0.5f);
  // The wider side decides the scale: 800 / 1600 = 0.5, so 1600 × 1200 becomes 800 × 600.
  EXPECT_EQ(app.studio.preview->width, 800u);
  EXPECT_EQ(app.studio.preview->height, 600u);
  EXPECT_FALSE(app.studio.form.paint_brush);
  EXPECT_FALSE(app.studio.form.stroke.active);

  // Follow-latest off: the previous selection is reopened after "Refresh originals".
  app_builder::given(app).studio_follow_latest(false).studio_listed_for("");
  app::load_studio_originals(app);
  EXPECT_EQ(app.studio.originals.size(), 3u);
  EXPECT_EQ(app.studio.selected_id, older);

  // No Event: list, selection and preview cleared.
  app_builder::given(app).active_event("");
  app::load_studio_originals(app);
  EXPECT_TRUE(app.studio.originals.empty());
  EXPECT_TRUE(app.studio.selected_id.empty());
  EXPECT_FALSE(app.studio.preview || app.studio.texture);
}

TEST_F(StudioJobs, ImportIsOneJobAtATimeAndListsAgain) {
  const fs::path jpg = data.root() / "shot.jpg";
  ASSERT_TRUE(put(jpg, small_jpeg()));
  // Marks ev-1 as already listed, so the empty originals_event after the import shows that the
  // finished job asked for a new listing.
  app_builder::given(app).studio_listed_for("ev-1");
  app::start_studio_originals_import(app, jpg, std::nullopt);
  ASSERT_TRUE(app.studio.originals_rx);
  EXPECT_EQ(app.studio.studio_status, "") << "the import sets no status text";
  // A second import meanwhile is ignored without a message.
  auto* first = &*app.studio.originals_rx;
  app::start_studio_originals_import(app, jpg, std::nullopt);
  EXPECT_EQ(first, &*app.studio.originals_rx);
  finish_originals();
  EXPECT_EQ(app.studio.studio_status, "Saved Studio original: shot.jpg");
  EXPECT_EQ(app.studio.originals_event, "");

  // notes.txt is never created, so this import must fail. The failure also ends the job and
  // empties the slot. Its prefix cannot match the success text, which begins with "Saved".
  app::start_studio_originals_import(app, data.root() / "notes.txt", std::nullopt);
  finish_originals();
  EXPECT_TRUE(app.studio.studio_status.starts_with("Studio original: ")) << app.studio.studio_status;
}

TEST_F(StudioJobs, ExportCheckReportsTheFullSizeRenderAndWritesNothing) {
  // Far larger than the 800 × 800 preview, so the reported 6000 × 4000 can only come from a render
  // at the original's size.
  const std::string id = add_dng(6000, 4000);
  app_builder::given(app).studio_selected(id);
  app::start_studio_export_check(app);
  EXPECT_EQ(app.studio.studio_status, "Checking full-size export JPEG\u2026");
  finish_export();
  // The encoded size is not fixed, so the pattern asks only for a number above zero.
  const std::regex text("JPEG render checked \u00b7 6000 \u00d7 4000 \u00b7 [1-9][0-9]* bytes");
  EXPECT_TRUE(std::regex_match(app.studio.studio_status, text)) << app.studio.studio_status;
  EXPECT_FALSE(fs::exists(data.data_dir() / "studio-exports"));
  EXPECT_EQ(backend.count("POST", "/api/desktop/studio-export"), 0);

  // A failed render is shown as a failure; a result for another selection is dropped.
  app_builder::given(app).studio_selected("6f1c2d9e-0000-4000-8000-000000000000");
  app::start_studio_export_check(app);
  finish_export();
  EXPECT_TRUE(app.studio.studio_status.starts_with("Could not prepare JPEG: ")) << app.studio.studio_status;
  // The check starts for the unknown id and the selection changes before the first poll. The late
  // result must still empty the slot, or finish_export would run into its limit, but it may not
  // touch the status.
  app::start_studio_export_check(app);
  app_builder::given(app).studio_selected(id);
  finish_export();
  EXPECT_EQ(app.studio.studio_status, "Checking full-size export JPEG\u2026") << "dropped: the status stays";
}

TEST_F(StudioJobs, ApprovalSavesQueuesOnceAndRefusesAnExistingTarget) {
  const std::string id = add_original(small_jpeg());
  app_builder::given(app).studio_selected(id);
  const fs::path chosen = data.root() / "approved.jpg";

  // Another thread keeps adding uploads while the approval runs: none of them is lost.
  const fs::path clip = data.root() / "clip.mp4";
  ASSERT_TRUE(put(clip, std::vector<std::uint8_t>(16, 1)));
  std::atomic<bool> stop{false};
  std::atomic<int> added{0};
  // From here to the join use only EXPECT in this body: leaving the test with a joinable
  // std::thread ends the whole program through std::terminate.
  std::thread other([&] {
    for (int i = 0; !stop; ++i) {
      auto ok = upload_queue::update_queue(data.data_dir(), "u1", [&](upload_queue::UploadQueue& q) {
        return upload_queue::enqueue_external_upload(q, "animated", "clip-" + std::to_string(i), "ev-1", clip,
                                                     std::nullopt)
            .value_or(false);
      });
      // Counts an upload only when the queue update succeeded and the entry was really added, so
      // the total can be compared with the saved queue.
      if (ok && *ok) ++added;
    }
  });
  // With true the approval is sent as a POST and the result is queued; with false, as further
  // down, it is a GET and the file is only saved.
  app::start_studio_export_approval(app, chosen, true);
  EXPECT_EQ(app.studio.studio_status, "Checking approval and preparing JPEG\u2026");
  finish_export();
  stop = true;
  // The join comes before added and the queue are read, so both are final when compared.
  other.join();
  EXPECT_EQ(app.studio.studio_status, "Saved JPEG to " + chosen.string() + " and queued for Gallery");

  // The request, byte for byte.
  std::vector<fakes::FakeRequest> posts;
  for (const auto& r : backend.requests())
    if (r.method == "POST" && r.path == "/api/desktop/studio-export") posts.push_back(r);
  ASSERT_EQ(posts.size(), 1u);
  const std::string jpeg = read_text(chosen);
  // Keys in alphabetical order and no spaces; exportBytes is the size of the file saved at the
  // chosen path.
  EXPECT_EQ(posts[0].body,
            "{\"eventId\":\"ev-1\",\"exportBytes\":" + std::to_string(jpeg.size()) + ",\"imageId\":\"" + id + "\"}");
  ASSERT_EQ(folders_in(exports()), 1u);
  // Taking the first entry is valid only because the ASSERT above found exactly one folder.
  const fs::path copy = fs::directory_iterator(exports())->path() / "result.jpg";
  EXPECT_EQ(read_text(copy), jpeg);
  const auto q = queue();
  int studio = 0, clips = 0;
  for (const auto& j : q.jobs) {
    if (j.mode == "tethered") {
      ++studio;
      EXPECT_EQ(j.template_id, id);
      // The entry points at the copy under studio-exports, not at the file the user chose.
      EXPECT_EQ(j.result_path, copy);
    }
    if (j.mode == "animated") ++clips;
  }
  EXPECT_EQ(studio, 1);
  EXPECT_EQ(clips, added.load()) << "an upload enqueued meanwhile was saved over";
  // Without at least one upload added meanwhile, the equality above would prove nothing.
  EXPECT_GT(added.load(), 0);

  // A second approval of the same original: the file is saved, no second entry, no second folder.
  const fs::path again = data.root() / "again.jpg";
  app::start_studio_export_approval(app, again, true);
  finish_export();
  EXPECT_EQ(app.studio.studio_status,
            "Saved JPEG to " + again.string() + ". This original already has a Gallery upload entry.");
  EXPECT_TRUE(fs::exists(again));
  EXPECT_EQ(folders_in(exports()), 1u);

  // An existing target is never overwritten.
  ASSERT_TRUE(put(data.root() / "taken.jpg", {'o', 'l', 'd'}));
  app::start_studio_export_approval(app, data.root() / "taken.jpg", false);
  finish_export();
  EXPECT_TRUE(app.studio.studio_status.starts_with("Could not prepare JPEG: Export approved but could not save: "))
      << app.studio.studio_status;
  EXPECT_TRUE(app.studio.studio_status.ends_with(". Use Save approved JPEG to try again."));
  EXPECT_EQ(read_text(data.root() / "taken.jpg"), "old");

  // "Save approved JPEG…" confirms with a GET and queues nothing.
  const fs::path confirmed = data.root() / "confirmed.jpg";
  app::start_studio_export_approval(app, confirmed, false);
  finish_export();
  EXPECT_EQ(app.studio.studio_status, "Saved JPEG to " + confirmed.string());
  const auto last = backend.requests().back();
  EXPECT_EQ(last.method, "GET");
  EXPECT_EQ(last.params.at("eventId"), "ev-1");
  EXPECT_EQ(last.params.at("imageId"), id);
  EXPECT_EQ(folders_in(exports()), 1u);
}

TEST_F(StudioJobs, OnlyABooleanTrueAuthorizes) {
  const std::string id = add_original(small_jpeg());
  app_builder::given(app).studio_selected(id);
  struct Case {
    const char* what;
    nlohmann::json reply;
    bool approved;
  };
  // The text "true" and the number 1 are the near misses: a reply counts only when authorized is a
  // JSON boolean.
  const Case cases[] = {
      {"absent", nlohmann::json::object(), false}, {"the text \"true\"", {{"authorized", "true"}}, false},
      {"false", {{"authorized", false}}, false},   {"1", {{"authorized", 1}}, false},
      {"true", {{"authorized", true}}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The handler takes its own copy of the reply, so it does not depend on the loop's reference.
    backend.fault("GET", "/api/desktop/studio-export", fakes::Fault{[reply = c.reply](const fakes::FakeRequest&) {
                    return fakes::FakeReply::json(200, reply);
                  }});
    // A new name per case, since an existing target is refused and would hide the answer being
    // tested.
    const fs::path target = data.root() / ("out-" + std::to_string(n++) + ".jpg");
    app::start_studio_export_approval(app, target, false);
    finish_export();
    if (c.approved) {
      EXPECT_EQ(app.studio.studio_status, "Saved JPEG to " + target.string()) << c.what;
    } else {
      EXPECT_EQ(app.studio.studio_status, "Could not prepare JPEG: Backend has not approved this export") << c.what;
      EXPECT_FALSE(fs::exists(target)) << c.what << ": a refusal writes nothing";
    }
  }
  // The back end's own error is shown as the client reports it.
  backend.fault("POST", "/api/desktop/studio-export", fakes::Fault::status(402, {{"error", "Not enough credits"}}));
  app::start_studio_export_approval(app, data.root() / "credits.jpg", true);
  finish_export();
  EXPECT_EQ(app.studio.studio_status, "Could not prepare JPEG: 402: Not enough credits");
}

TEST_F(StudioJobs, ExportStartersKeepTheirGuards) {
  app_builder::given(app).studio_selected(add_original(small_jpeg()));
  app_builder::given(app).preview(true);
  app::start_studio_export_check(app);
  app::start_studio_export_approval(app, data.root() / "p.jpg", true);
  EXPECT_FALSE(app.studio.export_rx);
  app_builder::given(app).preview(false);
  // Preview mode is switched off first, so only the missing account name can stop this start.
  app_builder::given(app).no_account_name();
  app::start_studio_export_approval(app, data.root() / "p.jpg", true);
  EXPECT_FALSE(app.studio.export_rx) << "no session, no approval";
  // A job whose thread ends without a message.
  { auto tx = app::refill(app.studio.export_rx); }
  app::poll_studio_export(app, frame);
  EXPECT_EQ(app.studio.studio_status, "Studio export preparation stopped");
  EXPECT_FALSE(app.studio.export_rx);
}

}  // namespace
