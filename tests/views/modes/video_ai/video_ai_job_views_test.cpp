// A saved Video AI job as the operator's Processing page card and the guest's processing screen show
// it: which buttons each offers by job state, which of them react (online, the run and gallery
// slots free), and what a press returns.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/probe_log.h"
#include "ui/cards.h"
#include "ui_harness.h"
#include "views/modes/video_ai/video_ai_job_card.h"
#include "views/modes/video_ai/video_ai_processing.h"

namespace {

namespace vproc = views::processing;
using ui_test::Kind;
using Buttons = std::vector<std::pair<std::string, bool>>;  // text, reacts

// Compared in full, so a changed wording, the note about credits included, fails the tests.
const std::string kVideoAiRun = "Run / check \u00b7 may use credits";
const std::string kVideoAiSave = "Save video as\u2026";

// Lists the buttons of the last frame in the order of the log, each with whether it reacts.
// Comparing the whole list also catches a button too many or one out of order.
Buttons buttons() {
  Buttons out;
  for (const auto& item : probe_log::items())
    if (item.kind == Kind::Button) out.emplace_back(item.text, item.enabled);
  return out;
}

TEST(VideoAiJobCard, ButtonsByJobState) {
  ui_test::Harness h(ImVec2(1200, 700));
  // The defaults let a case name only what differs. Designated initialisers must follow the order
  // of the fields, so a new field's place decides where the cases can name it.
  struct Case {
    const char* status;
    bool gallery = false;  // the job has its gallery link
    bool files = false;    // both Result files exist
    bool online = true, run_free = true, gallery_free = true;
    Buttons expected;
    const char* video = "result.mp4";
  };
  const Buttons files = {{"Open video", true}, {kVideoAiSave, true}, {"Open folder", true}};
  // Takes the list by value and adds the three file buttons after it, so the button that depends
  // on the job's state comes first.
  auto with_files = [&](Buttons b) {
    b.insert(b.end(), files.begin(), files.end());
    return b;
  };
  const std::vector<Case> cases = {
      {.status = "captured", .expected = {{kVideoAiRun, true}}},
      {.status = "submitting", .expected = {{kVideoAiRun, true}}},
      {.status = "video", .expected = {{kVideoAiRun, true}}},  // a stage text while the back end works
      {.status = "reconciliation-required", .expected = {{kVideoAiRun, true}}},
      {.status = "result-ready", .expected = {{kVideoAiRun, true}}},
      {.status = "video", .run_free = false, .expected = {{kVideoAiRun, false}}},
      {.status = "video", .online = false, .expected = {{kVideoAiRun, false}}},
      {.status = "failed", .expected = {}},  // no run for a failed job
      {.status = "result-saved", .files = true, .expected = with_files({{"Upload to Gallery", true}})},
      {.status = "result-saved",
       .files = true,
       .gallery_free = false,
       .expected = with_files({{"Upload to Gallery", false}})},
      // Offline the upload waits; the file buttons still work.
      {.status = "result-saved",
       .files = true,
       .online = false,
       .expected = with_files({{"Upload to Gallery", false}})},
      {.status = "result-saved", .gallery = true, .files = true, .expected = with_files({{"Gallery", true}})},
      {.status = "result-saved", .gallery = true, .expected = {{"Gallery", true}}},
      // A video without an extension cannot be offered to a save dialog.
      {.status = "result-saved",
       .gallery = true,
       .files = true,
       .expected = {{"Gallery", true}, {"Open video", true}, {"Open folder", true}},
       .video = "result"},
  };
  for (const Case& c : cases) {
    // A new job for each case, so a gallery link or an error does not carry over into the next
    // one.
    video_ai_job::VideoAiJob job;
    job.id = "job-1";
    job.event_id = "event-1";
    job.status = c.status;
    if (c.gallery) job.gallery_url = "https://gallery.example/s/abc";
    if (std::string_view(c.status) == "failed") job.error = "The back end refused the photo";
    // The view points to `job`, which lives until the end of this turn of the loop. No video path
    // yet means no file buttons.
    vproc::VideoAiJobCardView view{&job, c.online, c.run_free, c.gallery_free, std::nullopt};
    // A path that is set is the card's sign that the files are there. With the name "result" it
    // has no extension, and the Save button is dropped while the other two stay.
    if (c.files) view.result_video = std::filesystem::path("/data/jobs/job-1") / c.video;
    h.frame([&] { ui_test::in_window([&] { vproc::draw_video_ai_job_card(view); }); });
    // Spells out the conditions of the case, since many of them share a status and a failure would
    // not show which one it was.
    const std::string label = std::string(c.status) + (c.gallery ? " +gallery" : "") + (c.files ? " +files" : "") +
                              (c.online ? "" : " offline") + (c.run_free ? "" : " run-busy") +
                              (c.gallery_free ? "" : " upload-busy") + " " + c.video;
    EXPECT_EQ(buttons(), c.expected) << label;
    EXPECT_TRUE(ui_test::drawn(Kind::Pill, ui::upper(c.status))) << label;
    EXPECT_TRUE(ui_test::drawn(Kind::Label, "event-1")) << label;
    // Checks both ways: the error text is drawn when the job has one and is absent otherwise.
    EXPECT_EQ(ui_test::drawn(Kind::Label, "The back end refused the photo"), job.error.has_value()) << label;
  }
  EXPECT_EQ(vproc::video_ai_status_tone("failed"), ui::Tone::Danger);
  EXPECT_EQ(vproc::video_ai_status_tone("result-saved"), ui::Tone::Success);
  // A job that is neither failed nor saved gets the neutral tone, even when its state calls for
  // another check.
  EXPECT_EQ(vproc::video_ai_status_tone("reconciliation-required"), ui::Tone::Accent);

  // No job with the selected id: the header alone.
  h.frame([&] { ui_test::in_window([&] { vproc::draw_video_ai_job_card({}); }); });
  EXPECT_TRUE(buttons().empty());
}

TEST(VideoAiJobCard, EachPressReturnsItsAction) {
  ui_test::Harness h(ImVec2(1200, 700));
  video_ai_job::VideoAiJob job;
  job.id = "job-1";
  job.event_id = "event-1";
  // The view keeps a pointer to `job`, so the changes of status below show in the next frame
  // without building a new view.
  vproc::VideoAiJobCardView view{&job, true, true, true, std::filesystem::path("/data/jobs/job-1/result.mp4")};
  std::optional<vproc::VideoAiJobCardAction> last;
  const auto draw = [&] {
    ui_test::in_window([&] {
      if (auto a = vproc::draw_video_ai_job_card(view)) last = a;
    });
  };
  job.status = "video";
  // `last` is not cleared between the presses. Each one expects a different kind of action, so a
  // leftover from the press before cannot pass.
  ASSERT_TRUE(h.click(Kind::Button, kVideoAiRun, draw));
  EXPECT_TRUE(last && std::holds_alternative<vproc::RunVideoAiJob>(*last));
  job.status = "result-saved";
  ASSERT_TRUE(h.click(Kind::Button, "Upload to Gallery", draw));
  EXPECT_TRUE(last && std::holds_alternative<vproc::UploadVideoAiJob>(*last));
  ASSERT_TRUE(h.click(Kind::Button, kVideoAiSave, draw));
  ASSERT_TRUE(last && std::holds_alternative<vproc::VideoAiJobFileTap>(*last));
  // The file buttons share one action, which carries inside it what to do with the video.
  EXPECT_TRUE(std::holds_alternative<guest::SaveVideoAs>(std::get<vproc::VideoAiJobFileTap>(*last).action));
  // Once the job has a link, the card offers "Gallery" in place of "Upload to Gallery".
  job.gallery_url = "https://gallery.example/s/abc";
  ASSERT_TRUE(h.click(Kind::Button, "Gallery", draw));
  EXPECT_TRUE(last && std::holds_alternative<vproc::OpenVideoAiGallery>(*last));
}

TEST(VideoAiProcessingScreen, ActionsByJobState) {
  ui_test::Harness h(ImVec2(1440, 880));
  // The guest's screen words this button differently from the operator's card, so it does not use
  // kVideoAiRun.
  const std::string run = "Run / check Video AI \u00b7 may use credits";
  struct Case {
    std::optional<std::string> job_id = "job-1";
    std::optional<std::string> status;  // none: the job could not be read
    bool gallery = false;
    bool online = true;
    Buttons expected;
  };
  // "New session" reacts in each row, so a guest can leave this screen offline or without a job.
  // Unlike the card, the screen keeps offering the run once the result is saved.
  const std::vector<Case> cases = {
      {.job_id = std::nullopt, .expected = {{"New session", true}}},
      {.expected = {{run, true}, {"New session", true}}},  // a missing job still offers the run
      {.status = "captured", .expected = {{run, true}, {"New session", true}}},
      {.status = "video", .online = false, .expected = {{run, false}, {"New session", true}}},
      {.status = "result-saved", .expected = {{"Upload to Gallery", true}, {run, true}, {"New session", true}}},
      {.status = "result-saved",
       .online = false,
       .expected = {{"Upload to Gallery", false}, {run, false}, {"New session", true}}},
      {.status = "result-saved",
       .gallery = true,
       .expected = {{"Open Gallery page", true}, {run, true}, {"New session", true}}},
  };
  for (const Case& c : cases) {
    vproc::VideoAiProcessingView view;
    view.job_id = c.job_id;
    view.status = c.status;
    if (c.gallery) view.gallery_url = "https://gallery.example/s/abc";
    // The screen takes one flag for each slot; here both follow the connection.
    view.run_enabled = view.gallery_enabled = c.online;
    // Stays the same for each case, because this line must show whatever the job's state is.
    view.video_ai_status = "Video AI job-1: animating; resume to check status";
    h.frame([&] { ui_test::in_window([&] { vproc::draw_video_ai_processing_screen(view); }); });
    const std::string label = c.status.value_or(c.job_id ? "unread" : "no job") + (c.gallery ? " +gallery" : "") +
                              (c.online ? "" : " offline");
    EXPECT_EQ(buttons(), c.expected) << label;
    EXPECT_TRUE(ui_test::drawn(Kind::Label, "Video AI capture saved")) << label;
    EXPECT_EQ(ui_test::drawn(Kind::Label, "Local job: job-1"), c.job_id.has_value()) << label;
    // Without a status the search is for the bare "Status: ", which must not be drawn.
    EXPECT_EQ(ui_test::drawn(Kind::Label, "Status: " + c.status.value_or("")), c.status.has_value()) << label;
    EXPECT_TRUE(ui_test::drawn(Kind::Label, view.video_ai_status)) << label;
  }

  // Each press names its action.
  vproc::VideoAiProcessingView view;
  view.job_id = "job-1";
  view.status = "result-saved";
  view.run_enabled = view.gallery_enabled = true;
  std::optional<vproc::VideoAiProcessingAction> last;
  const auto draw = [&] {
    ui_test::in_window([&] {
      if (auto a = vproc::draw_video_ai_processing_screen(view)) last = a;
    });
  };
  for (const auto& [button, action] : std::vector<std::pair<std::string, vproc::VideoAiProcessingAction>>{
           {run, vproc::VideoAiProcessingAction::Run},
           {"Upload to Gallery", vproc::VideoAiProcessingAction::Upload},
           {"New session", vproc::VideoAiProcessingAction::NewSession}}) {
    // Cleared before each press, so a button that returns nothing fails and does not pass on the
    // action before it.
    last.reset();
    ASSERT_TRUE(h.click(Kind::Button, button, draw));
    EXPECT_EQ(last, action) << button;
  }
  // Set only after the loop, because the link replaces the "Upload to Gallery" button that the
  // loop presses.
  view.gallery_url = "https://gallery.example/s/abc";
  ASSERT_TRUE(h.click(Kind::Button, "Open Gallery page", draw));
  // Before this press `last` held NewSession, so the value can only come from the gallery button.
  EXPECT_EQ(last, vproc::VideoAiProcessingAction::OpenGallery);
}

}  // namespace
