// The History page: the gates of both tabs, the Local tab's pages, selection and Result actions,
// and Cloud History against the fake back end.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "app/history_page.h"
#include "app/jobs_cloud_history.h"
#include "app/jobs_events.h"
#include "core/core.h"
#include "desktop_recorder.h"
#include "fakes/fake_backend.h"
#include "image/codec.h"
#include "platform/desktop.h"
#include "queue_look_wait.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui_harness.h"
#include "upload_test_support.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using test_support::OpenRecorder;
using ui_test::Kind;
namespace vh = views::history;

// Until the Local tab's page being read is in and taken, as the worker's wake-up would have it.
void settle_local_history(app::App& app) {
  // With no read under way the loop does not run at all. Otherwise it polls up to 5000 times with
  // a 1 ms sleep between, at least about five seconds, and then returns without a word, so a read
  // that does not end shows as a failed expectation in the test, not as a hang.
  for (int i = 0; i < 5000 && app.events.history_load_rx; ++i) {
    app::poll_local_history(app);
    // Asked again after the poll, so that a page just taken costs no further sleep.
    if (app.events.history_load_rx) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A frame of the page once the look at the selected Result's upload job has ended; a reading of the
// Local tab's page it starts is taken before the next frame.
void draw_page(app::App& app) {
  // Settled before the frame, not after: a look that this frame starts is waited for only at the
  // next call. A test that selects a Result therefore draws again before it expects the upload
  // state on screen.
  queue_look_wait::settle(app.events.history_upload_look);
  ui_test::in_window([&] { app::draw_history_page(app); });
  // Settled after the frame, so app.events already holds the new page when the call returns, while
  // the labels still show what was drawn before it. Tests check the fields after one frame and the
  // drawn items after two.
  settle_local_history(app);
}

// A signed-in account with two listed Events and none active; each test picks its own active
// Event. Members are destroyed in reverse order, so the app goes before the harness and the
// temporary data folder it works with.
class HistoryPage : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  ui_test::Harness h{ImVec2(1300, 2400)};
  app::App app;
  // The recording desktop holds a pointer to this list, which must live as long as that desktop is
  // installed; TearDown puts the old one back before the members are destroyed.
  std::vector<std::string> opened;
  std::unique_ptr<platform::Desktop> old_desktop;
  std::function<void()> draw = [this] { draw_page(app); };
  void settle_history() { settle_local_history(app); }

  // The desktop and the texture mode are set through free functions and outlast the fixture, so
  // all that is changed here has to be undone in TearDown. The second Event's name is a number on
  // purpose: the pill then has no text to show and falls back to the id.
  void SetUp() override {
    platform::set_headless_textures(true);
    old_desktop = platform::set_desktop(std::make_unique<OpenRecorder>(&opened));
    app_builder::given(app)
        .signed_in("u1", "Studio")
        .events({Json{{"id", "e1"}, {"name", "Wedding"}}, Json{{"id", "e2"}, {"name", 5}}});
  }
  // The preview is reset first, while the texture mode it was made under is still on; only then
  // are the mode and the desktop put back.
  void TearDown() override {
    app_builder::given(app).fresh(app_builder::Fresh::HistoryPreview);
    platform::set_headless_textures(false);
    platform::set_desktop(std::move(old_desktop));
  }

  // A Result folder as a save leaves it, in the active Event's folder; `n` orders them (newest last).
  std::filesystem::path put_result(int n, int originals = 1, int missing = 0, bool identity = true) {
    // Twelve digits with leading zeros: n = 2 gives 00000000-0000-4000-8000-000000000002.
    // result_button builds the same id, so the two formats must change together.
    const std::string id = fmt::format("00000000-0000-4000-8000-{:012}", n);
    // Account u1 and Event e1 are fixed here and repeated in the metadata; a test sees these
    // Results only with e1 active.
    const auto folder = core::results_dir().value() / "u1" / "e1" / id;
    std::filesystem::create_directories(folder);
    Json meta = {{"accountId", "u1"},          {"eventId", "e1"},   {"format", "png"}, {"id", id},
                 {"originalCount", originals}, {"templateId", "t1"}};
    // Without identity the Result has neither print id nor share code, which is how a test gets
    // one that has no upload row.
    if (identity) {
      meta["printId"] = fmt::format("img_17000000000{:05}", n);
      meta["shareCode"] = fmt::format("SHARE{:016}", n);
    }
    EXPECT_TRUE(store::put_setting(folder / "metadata.json", meta.dump()));
    // The metadata keeps the full count while fewer files are written: put_result(1, 3, 1) claims
    // three originals and leaves original-1.jpg and original-2.jpg.
    for (int i = 1; i <= originals - missing; ++i) std::ofstream(folder / fmt::format("original-{}.jpg", i)) << "x";
    // A real picture, since selecting the Result decodes it for the preview.
    auto png = image::encode_png(image::RgbaImage(40, 30, 200, 40, 40, 255)).value();
    std::ofstream(folder / "result.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Set after the write, which would otherwise stamp the file with the present time. Neighbours
    // lie an hour apart: n = 30 is 70 hours old and n = 1 is 99 hours old, so the order does not
    // hang on how fast the files were written. Keep n at 100 or below, or the time falls in the
    // future.
    std::filesystem::last_write_time(folder / "result.png",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(100 - n));
    return folder;
  }
  static std::string result_button(int n) { return fmt::format("Result 00000000-0000-4000-8000-{:012}", n); }
  // Counts buttons only, by the start of their text. "Result 0000" fits the Result tiles and not
  // the other buttons that merely mention Results.
  std::size_t count_drawn(std::string_view prefix) {
    std::size_t c = 0;
    for (const auto& i : probe_log::items()) c += i.kind == Kind::Button && i.text.starts_with(prefix);
    return c;
  }
};

// Being signed in is not enough, and neither is an active id: "gone" is set but not in the list,
// and gets the same prompt as no Event at all, without the toolbar.
TEST_F(HistoryPage, LocalTabNeedsAListedActiveEvent) {
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Select an active Event"));
  app_builder::given(app).active_event("gone");
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Select an active Event"));
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Refresh local Results"));
  // An Event whose name is not a text shows its id in the pill.
  app_builder::given(app).active_event("e2");
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "EVENT \u00b7 e2"));
}

// The status is looked at after one frame and the labels after two, because the page is taken once
// the first frame is already drawn.
TEST_F(HistoryPage, EmptyEventThenRefreshAndOpenFolder) {
  app_builder::given(app).active_event("e1");
  h.frame(draw);
  EXPECT_EQ(app.events.history_status, "0 local result(s)");
  h.frame(draw);  // the page read beside the first frame is drawn in the next
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "No local Results"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "RESULTS \u00b7 PAGE 1"));
  EXPECT_FALSE(ui_test::find(Kind::Button, "Previous")->enabled);
  EXPECT_FALSE(ui_test::find(Kind::Button, "Next")->enabled);

  ASSERT_TRUE(h.click(Kind::Button, "Open Results folder", draw));
  EXPECT_EQ(app.events.history_status, "Opened Results folder");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], core::results_dir().value().string());

  // Written after the page was read, so only the refresh brings it in. The click draws through
  // draw_page, which waits for the reading, and the count can be checked at once.
  put_result(1);
  ASSERT_TRUE(h.click(Kind::Button, "Refresh local Results", draw));
  EXPECT_EQ(app.events.history_status, "1 local result(s)");
  EXPECT_EQ(app.events.history_results.size(), 1u);
}

// Thirty Results at 24 a page make pages of 24 and 6. The status gives the number in the whole
// Event, 30, on both pages.
TEST_F(HistoryPage, ThirtyResultsPagedBy24AndTheMessageCountsAll) {
  for (int n = 1; n <= 30; ++n) put_result(n);
  app_builder::given(app).active_event("e1");
  h.frame(draw);
  EXPECT_EQ(app.events.history_status, "30 local result(s)");
  h.frame(draw);  // the page read beside the first frame is drawn in the next
  EXPECT_EQ(count_drawn("Result 0000"), 24u);
  EXPECT_TRUE(ui_test::drawn(Kind::Button, result_button(30)));  // newest first

  ASSERT_TRUE(h.click(Kind::Button, result_button(29), draw));
  EXPECT_EQ(app.events.history_selected_id, "00000000-0000-4000-8000-000000000029");
  EXPECT_TRUE(app.events.history_preview) << app.events.history_status;
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Button, "Print selected Result"));

  // Turning the page drops the selection and its preview along with it, so no action row is left
  // for a Result that is not on show.
  ASSERT_TRUE(h.click(Kind::Button, "Next", draw));
  EXPECT_EQ(app.events.history_page, 2u);
  EXPECT_EQ(app.events.history_results.size(), 6u);
  EXPECT_TRUE(app.events.history_selected_id.empty());
  EXPECT_FALSE(app.events.history_preview);
  EXPECT_EQ(app.events.history_status, "30 local result(s)");
  h.frame(draw);
  EXPECT_EQ(count_drawn("Result 0000"), 6u);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "RESULTS \u00b7 PAGE 2"));
  EXPECT_FALSE(ui_test::find(Kind::Button, "Next")->enabled);
  // A page beyond the last is served as the last.
  app::load_local_history_page(app, 9);
  // The call above only starts the reading; the page number is checked once the answer is taken.
  // Thirty Results fill two pages, so a request for page 9 ends on page 2.
  settle_history();
  EXPECT_EQ(app.events.history_page, 2u);
}

// A long Event's listing reads every Result: the frame that asks for the page does not wait for it,
// the page on show stays until the next one is in, and a page read for an Event no longer active is
// never shown.
TEST_F(HistoryPage, ThePageIsReadBesideTheFrameAndAnOldEventsPageIsDropped) {
  for (int n = 1; n <= 30; ++n) put_result(n);
  app_builder::given(app).active_event("e1");
  // Leaves out both waits of draw_page, so that a frame can be seen while the reading is still
  // under way.
  auto frame_only = [this] { ui_test::in_window([&] { app::draw_history_page(app); }); };
  h.frame(frame_only);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, std::string(app::kLoadingLocalHistory)));
  EXPECT_FALSE(ui_test::drawn(Kind::Label, "No local Results"));  // not yet known
  EXPECT_EQ(count_drawn("Result 0000"), 0u);
  // Only here is the reading taken, which lets the test hold the page in its loading state for as
  // long as it needs.
  settle_history();
  h.frame(frame_only);
  EXPECT_EQ(count_drawn("Result 0000"), 24u);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "30 local result(s)"));

  // The next page: the first stays on show, and so does the count, while it is read.
  app::load_local_history_page(app, 2);
  h.frame(frame_only);
  EXPECT_EQ(app.events.history_status, "30 local result(s)");
  settle_history();
  EXPECT_EQ(app.events.history_results.size(), 6u);

  // Read for e1, taken after the switch to e2: dropped, and e2's own page is read.
  app::load_local_history_page(app, 1);
  // The order matters: the reading for e1 is already started when the reset and the switch come,
  // so settling has to deal with an answer that belongs to the Event left behind. Results and
  // status both stay empty after it.
  app::reset_local_history(app);
  app_builder::given(app).active_event("e2");
  settle_history();
  EXPECT_TRUE(app.events.history_results.empty());
  EXPECT_TRUE(app.events.history_status.empty());
  // The first frame starts the reading for e2 and takes it, the second draws it. The empty card
  // now tells of e2 and not of the thirty Results in e1.
  h.frame(draw);
  h.frame(draw);
  EXPECT_EQ(app.events.history_status, "0 local result(s)");
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "No local Results"));
}

// Four Results that differ in one respect each, selected in turn; the queue file in the data
// folder then moves the second one through not queued, pending and completed.
TEST_F(HistoryPage, UploadStateDecidesTheActionRow) {
  put_result(1, 3, 1);                   // an original is missing
  put_result(2, 2);                      // ready to queue
  put_result(3, 1, 0, false);            // no share code
  const auto broken = put_result(4, 1);  // unreadable image
  // Opening the stream empties the file first, so the picture is replaced as a whole. The metadata
  // is untouched and the Result is still listed.
  std::ofstream(broken / "result.png") << "not a picture";
  app_builder::given(app).active_event("e1");
  h.frame(draw);

  ASSERT_TRUE(h.click(Kind::Button, result_button(1), draw));
  h.frame(draw);  // starts the look at its upload job
  h.frame(draw);
  // No job exists, so the pill says not queued, but with two of three originals on disk the button
  // to queue is held back.
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "UPLOAD \u00b7 NOT QUEUED"));
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Queue Result upload"));

  // Without a share code even the pill is gone, while printing, which does not depend on the
  // upload, is still offered.
  ASSERT_TRUE(h.click(Kind::Button, result_button(3), draw));
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Button, "Print selected Result"));
  EXPECT_FALSE(ui_test::drawn(Kind::Pill, "UPLOAD \u00b7 NOT QUEUED"));

  // The image cannot be shown: the Result stays selected with its actions.
  ASSERT_TRUE(h.click(Kind::Button, result_button(4), draw));
  EXPECT_TRUE(app.events.history_status.starts_with("Could not show Result: ")) << app.events.history_status;
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Select a Result"));
  EXPECT_TRUE(ui_test::drawn(Kind::Button, "Print selected Result"));

  // Queueing: a job the worker saved meanwhile stays beside the new one.
  ASSERT_TRUE(h.click(Kind::Button, result_button(2), draw));
  h.frame(draw);
  h.frame(draw);
  ASSERT_TRUE(ui_test::drawn(Kind::Button, "Queue Result upload"));
  const auto dir = core::app_data_dir().value();
  // Put into the queue file directly, after the page has looked at it. Queueing from the page has
  // to add to what the file holds now; writing back an earlier copy would lose this job.
  ASSERT_TRUE(upload_queue::update_queue(dir, "u1", [](upload_queue::UploadQueue& q) {
    upload_queue::UploadJob other;
    other.id = "other";
    q.jobs.push_back(other);
    return true;
  }));
  // Given a value only so that its removal can be seen: queueing an upload clears the heartbeat
  // time.
  app_builder::given(app).timer(app_builder::Timer::HeartbeatDue, app::Clock::now());
  ASSERT_TRUE(h.click(Kind::Button, "Queue Result upload", draw));
  EXPECT_EQ(app.uploads.upload_status, "Result queued for upload");
  EXPECT_FALSE(app.account.heartbeat_at);
  // Read from disk again, so the check covers what was saved and not what the page holds in
  // memory. The new job comes last and carries the Result's own id.
  const auto q = upload_queue::load_queue(dir, "u1").value();
  ASSERT_EQ(q.jobs.size(), 2u);
  EXPECT_EQ(q.jobs[0].id, "other");
  EXPECT_EQ(q.jobs[1].id, "00000000-0000-4000-8000-000000000002");
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "UPLOAD \u00b7 PENDING"));
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Queue Result upload"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Result queued for upload"));
  EXPECT_EQ(vh::result_upload_pill_tone(std::string("pending")), ui::Tone::Warning);
  EXPECT_EQ(vh::result_upload_pill_tone(std::string("completed")), ui::Tone::Success);

  // Completed: the share page opens on the public origin when no client is held.
  ASSERT_TRUE(upload_queue::update_queue(dir, "u1", [](upload_queue::UploadQueue& q) {
    // Index 1 is the Result's job, since "other" was saved before it.
    q.jobs[1].status = "completed";
    return true;
  }));
  // Without this the page could go on showing the pending state it looked up before the file
  // changed.
  queue_look_wait::age(app.events.history_upload_look);  // 2 seconds on: the job is looked up again
  ASSERT_TRUE(h.click(Kind::Button, "Open share page", draw));
  EXPECT_EQ(app.events.history_status, "Opened share page");
  ASSERT_EQ(opened.size(), 1u);
  // Only the path is compared, as the origin is not this test's concern. The code is the one
  // put_result made for n = 2, padded to 16 digits.
  EXPECT_TRUE(opened[0].ends_with("/s/SHARE0000000000000002")) << opened[0];
}

// The offer follows from the job's status first: completed opens the share page and pending offers
// nothing, whatever the flag says. Only without a job does the flag choose between the AI offer
// and queueing.
TEST(LocalHistoryOffer, Table) {
  results::ResultSummary r;
  r.originalCount = 2;
  r.originalPaths = {"a", "b"};
  using O = vh::ResultUploadOffer;
  const std::optional<std::string> none, pending = "pending", done = "completed";
  EXPECT_EQ(vh::result_upload_offer(r, true, none), O::AiFromProcessing);
  EXPECT_EQ(vh::result_upload_offer(r, true, done), O::OpenSharePage);
  EXPECT_EQ(vh::result_upload_offer(r, false, done), O::OpenSharePage);
  EXPECT_EQ(vh::result_upload_offer(r, true, pending), O::Nothing);
  EXPECT_EQ(vh::result_upload_offer(r, false, none), O::QueueUpload);
  EXPECT_EQ(vh::result_upload_offer(r, false, pending), O::Nothing);
  // One path is left against an originalCount of two, so the set is incomplete and queueing is
  // withdrawn.
  r.originalPaths.pop_back();
  EXPECT_EQ(vh::result_upload_offer(r, false, none), O::Nothing);
}

// The account is signed in here but holds no client. Offline, the page asks for the Backend; once
// online, the lack of a client is what stops it. The same account could use the Local tab, so the
// gates of the two tabs differ.
TEST_F(HistoryPage, CloudTabGates) {
  app_builder::given(app).active_event("e1");
  ASSERT_TRUE(h.click(Kind::NavItem, "Cloud History", draw));
  EXPECT_TRUE(app.events.history_cloud_tab);
  app_builder::given(app).online(false);
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Cloud History needs the Backend"));
  app_builder::given(app).online(true);
  h.frame(draw);  // no client: no session record
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Not signed in"));
  ASSERT_TRUE(h.click(Kind::NavItem, "Local Results", draw));
  EXPECT_FALSE(app.events.history_cloud_tab);
}

// The tone is read from the message's wording, so rewording a failure can change its colour. Both
// kinds of failure text give Danger, and a plain success gives Accent.
TEST(HistoryStatus, Tones) {
  EXPECT_EQ(app::history_status_tone("History storage is unavailable"), ui::Tone::Danger);
  EXPECT_EQ(app::history_status_tone("Could not open Results folder: x"), ui::Tone::Danger);
  EXPECT_EQ(app::history_status_tone("Opened Results folder"), ui::Tone::Accent);
}

// ---- Cloud History ----

TEST(CloudHistoryReader, Table) {
  // One reply body and the exact error text expected for it; the texts are compared whole, so any
  // change of wording in the reader shows here.
  struct Case {
    const char* body;
    const char* error;  // empty: reads
  };
  // A page and its entries may come as objects or as arrays in field order, five elements for a
  // page and seven for an entry. An unknown key is passed over, and with both total and pageCount
  // lacking, total is named. Counts must be whole numbers by type: 5.0 is refused although its
  // value is whole.
  const Case cases[] = {
      {R"({"history":[],"total":0,"totalCreditsCharged":0,"page":1,"pageCount":0})", ""},
      {R"([[],3,1.5,1,1])", ""},
      {R"({"history":[["h1",null,"photo",null,"2026-01-01",2,"/r/1"]],"total":1,"totalCreditsCharged":2,"page":1,"pageCount":1})",
       ""},
      {R"({"history":[],"total":0,"totalCreditsCharged":0,"page":1,"extra":true})", "missing field `pageCount`"},
      {R"({"history":[],"totalCreditsCharged":0,"page":1})", "missing field `total`"},
      {R"({"history":[],"total":5.0,"totalCreditsCharged":0,"page":1,"pageCount":1})",
       "invalid type: floating point `5.0`, expected u64"},
      {R"({"history":[],"total":-1,"totalCreditsCharged":0,"page":1,"pageCount":1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"history":[],"total":1,"totalCreditsCharged":0,"page":null,"pageCount":1})",
       "invalid type: null, expected u64"},
      {R"({"history":[{"id":null,"createdAt":"x"}],"total":1,"totalCreditsCharged":0,"page":1,"pageCount":1})",
       "invalid type: null, expected a string"},
      {R"({"history":[{"id":"a"}],"total":1,"totalCreditsCharged":0,"page":1,"pageCount":1})",
       "missing field `createdAt`"},
      {R"([[],1,1,1])", "invalid length 4, expected struct Page with 5 elements"},
      {R"([[],1,1,1,1,1])", "invalid length 6, expected fewer elements in array"},
      {R"({"history":[["a","b"]],"total":1,"totalCreditsCharged":0,"page":1,"pageCount":1})",
       "invalid length 2, expected struct Entry with 7 elements"},
      {R"("page")", "invalid type: string \"page\", expected struct Page"},
      {R"({"history":[5],"total":1,"totalCreditsCharged":0,"page":1,"pageCount":1})",
       "invalid type: integer `5`, expected struct Entry"},
  };
  for (const auto& c : cases) {
    auto read = app::read_history_page(Json::parse(c.body));
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(read) << c.body << ": " << read.error();
    } else {
      // Must end the test when the body reads after all, because the next line asks for an error
      // that would not exist.
      ASSERT_FALSE(read) << c.body;
      EXPECT_EQ(read.error(), c.error) << c.body;
    }
  }
  // A key given twice counts once, with its last value; optional nulls have no value.
  auto page = app::read_history_page(Json::parse(
      R"({"history":[{"id":"a","actionLabel":null,"createdAt":"t","creditsCharged":1.5}],"total":1,"total":7,
          "totalCreditsCharged":3,"page":1,"pageCount":1})"));
  ASSERT_TRUE(page) << page.error();
  // The body gives total as 1 and then as 7.
  EXPECT_EQ(page->total, 7u);
  EXPECT_FALSE(page->history[0].actionLabel);
  EXPECT_EQ(page->history[0].creditsCharged, 1.5);
  // Whole amounts are written without a decimal part, and fractions in their short form.
  EXPECT_EQ(vh::credits_text(3), "3");
  EXPECT_EQ(vh::credits_text(1.5), "1.5");
  EXPECT_EQ(vh::credits_text(0.1), "0.1");
}

// A relative link is joined to the origin, and an absolute one is accepted only if scheme, host
// and port agree; otherwise there is no link at all.
TEST(CloudHistoryLink, SameOriginOnly) {
  const std::string origin = "https://booth.example/";
  EXPECT_EQ(vh::history_result_link(origin, "/results/7"), "https://booth.example/results/7");
  // 443 is the default port of https, so naming it does not make another origin, and the link is
  // handed on as it was written.
  EXPECT_EQ(vh::history_result_link(origin, "https://booth.example:443/r/1"), "https://booth.example:443/r/1");
  EXPECT_FALSE(vh::history_result_link(origin, "https://evil.example/r/1"));
  // Starts with a slash but names a host of its own, so it must not be taken for a path on the
  // origin.
  EXPECT_FALSE(vh::history_result_link(origin, "//evil.example/r/1"));
  EXPECT_FALSE(vh::history_result_link(origin, "http://booth.example/r/1"));
  EXPECT_FALSE(vh::history_result_link(origin, "https://booth.example:8443/r/1"));
  // The host agrees, yet a link with a user name in it is refused, with or without a password.
  EXPECT_FALSE(vh::history_result_link(origin, "https://user:pw@booth.example/r/1"));
  EXPECT_FALSE(vh::history_result_link(origin, "https://user@booth.example/r/1"));
  EXPECT_FALSE(vh::history_result_link("not a url", "/r/1"));
}

// Like the fixture above, but with a client that talks to the fake back end, which is declared
// before the app and so is destroyed after it. The account and Event ids contain a space and an
// ampersand, so that a query built without encoding would come out visibly different.
class CloudHistory : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  ui_test::Harness h{ImVec2(1300, 1600)};
  app::App app;
  std::vector<std::string> opened;
  std::unique_ptr<platform::Desktop> old_desktop;
  std::function<void()> draw = [this] { draw_page(app); };
  void settle_history() { settle_local_history(app); }

  void SetUp() override {
    old_desktop = platform::set_desktop(std::make_unique<OpenRecorder>(&opened));
    app_builder::given(app).signed_in_to(backend, "u 1&x", "Studio").active_event("e 1&2");
    app_builder::given(app).history_cloud_tab();
  }
  void TearDown() override { platform::set_desktop(std::move(old_desktop)); }

  // Frames until no request is awaited.
  void settle() {
    // A frame comes before the check because drawing the page is what starts the request. The
    // waits add up to about four seconds, which has to stay longer than the slowest reply a test
    // sets up.
    for (int i = 0; i < 400; ++i) {
      h.frame(draw);
      if (!app.events.cloud_history.pending) break;
      std::this_thread::sleep_for(10ms);
    }
    // A failed ASSERT leaves only this helper, not the calling test, whose later expectations
    // still run.
    ASSERT_FALSE(app.events.cloud_history.pending);
    // The reply may have been taken after its frame was drawn; one more frame puts it on screen.
    h.frame(draw);
  }
  // The raw targets in order of arrival, with requests to other paths left out, so that encoding
  // and parameter order can be compared exactly.
  std::vector<std::string> history_targets() {
    std::vector<std::string> out;
    for (const auto& r : backend.requests())
      if (r.path == "/api/history") out.push_back(r.target);
    return out;
  }
};

TEST_F(CloudHistory, QueryByteForByteAndTheAllEventsBox) {
  std::vector<Json> entries;
  for (int i = 0; i < 30; ++i)
    entries.push_back({{"id", "h" + std::to_string(i)}, {"eventId", "e 1&2"}, {"createdAt", "2026-01-01"}});
  // The one entry of another Event: left out while the query names the active Event, counted once
  // it does not.
  entries.push_back({{"id", "other"}, {"eventId", "e9"}, {"createdAt", "2026-01-02"}, {"creditsCharged", 1.5}});
  backend.set_history("u 1&x", entries);
  settle();
  // The whole list is compared, so this also shows that the many frames of settle sent one request
  // and not one each. "u 1&x" becomes u+1%26x: a plus for the space, %26 for the ampersand.
  EXPECT_EQ(history_targets(),
            (std::vector<std::string>{"/api/history?userId=u+1%26x&page=1&pageSize=24&eventId=e+1%262"}));
  // Thirty matching entries at 24 a page make two pages.
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Page 1 / 2"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "h0"));
  ASSERT_TRUE(h.click(Kind::Button, "Next", draw));
  settle();
  EXPECT_EQ(history_targets().back(), "/api/history?userId=u+1%26x&page=2&pageSize=24&eventId=e+1%262");
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Page 2 / 2"));

  // "All Events": the same query without eventId, from page 1 again.
  ASSERT_TRUE(h.click(Kind::Text, "All Events", draw));
  EXPECT_TRUE(app.events.cloud_history.allEvents);
  settle();
  EXPECT_EQ(history_targets().back(), "/api/history?userId=u+1%26x&page=1&pageSize=24");
  ASSERT_TRUE(app.events.cloud_history.page);
  // Thirty entries of the active Event and the one of e9.
  EXPECT_EQ(app.events.cloud_history.page->total, 31u);

  // With no active Event the box is a grey text and the query has no Event either.
  app_builder::given(app).active_event("").cloud_history_all_events(false);
  settle();
  // The item's kind tells the two forms apart: Text is the box that was clicked above, Label is
  // writing that cannot be clicked.
  EXPECT_FALSE(ui_test::drawn(Kind::Text, "All Events"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "All Events"));
  EXPECT_EQ(history_targets().back(), "/api/history?userId=u+1%26x&page=1&pageSize=24");
}

TEST_F(CloudHistory, RowsLinksAndFailures) {
  // Ends in a slash, as the joined link expected further down shows.
  const std::string origin = app.account.client->origin;
  backend.route("GET", "/api/history", [&](const fakes::FakeRequest&) {
    return fakes::FakeReply::json(200, Json::parse(R"({"history":[
        {"id":"h1","actionLabel":"AI Style","mode":"ai","styleName":"Anime","createdAt":"2026-01-01",
         "creditsCharged":2,"resultUrl":"/results/h1"},
        {"id":"h2","createdAt":"2026-01-02","resultUrl":"https://elsewhere.example/r/2"}],
        "total":2,"totalCreditsCharged":3,"page":1,"pageCount":1})"));
  });
  settle();
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "AI Style"));
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "ai"));
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "Anime"));
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "2 credits"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "h2"));  // no label: the id
  // Two rows but one button: the second row's link leads to another origin, so the row is shown
  // without it.
  EXPECT_EQ(std::count_if(probe_log::items().begin(), probe_log::items().end(),
                          [](const auto& i) { return i.kind == Kind::Button && i.text == "Open Result"; }),
            1);
  EXPECT_FALSE(ui_test::find(Kind::Button, "Previous")->enabled);
  EXPECT_FALSE(ui_test::find(Kind::Button, "Next")->enabled);
  ASSERT_TRUE(h.click(Kind::Button, "Open Result", draw));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], origin + "results/h1");

  // A reply without pageCount: the reader's text under the toolbar, the old page stays.
  backend.route("GET", "/api/history", [](const fakes::FakeRequest&) {
    return fakes::FakeReply::json(
        200, Json{{"history", Json::array()}, {"total", 0}, {"totalCreditsCharged", 0}, {"page", 1}});
  });
  // Holds the reply back for 1.5 seconds, so that the frame after the click surely falls in the
  // wait and can show the spinner and the disabled button. It stays within the time settle allows.
  backend.fault("GET", "/api/history", fakes::Fault::slow(1500ms));
  ASSERT_TRUE(h.click(Kind::Button, "Refresh Cloud History", draw));
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Text, "spinner"));
  EXPECT_FALSE(ui_test::find(Kind::Button, "Refresh Cloud History")->enabled);
  settle();
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Invalid History response: missing field `pageCount`"));
  // A failed refresh adds its message but does not clear the rows read before.
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "AI Style"));

  // An empty page: the card, no tiles.
  backend.route("GET", "/api/history", [](const fakes::FakeRequest&) {
    return fakes::FakeReply::json(
        200, Json{{"history", Json::array()}, {"total", 0}, {"totalCreditsCharged", 0}, {"page", 1}, {"pageCount", 0}});
  });
  ASSERT_TRUE(h.click(Kind::Button, "Refresh Cloud History", draw));
  settle();
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "No Cloud History yet"));
  // The count is shown as the back end sent it, zero pages included.
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Page 1 / 0"));
  EXPECT_FALSE(ui_test::drawn(Kind::Label, "AI Style"));

  // The back end refuses: the client's text.
  backend.fault("GET", "/api/history", fakes::Fault::status(500, Json{{"error", "boom"}}));
  ASSERT_TRUE(h.click(Kind::Button, "Refresh Cloud History", draw));
  settle();
  // The message joins the HTTP status and the error text of the reply's body.
  EXPECT_EQ(app.events.cloud_history.error, std::string("500: boom"));
}

}  // namespace
