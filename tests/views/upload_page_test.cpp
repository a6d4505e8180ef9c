// The Upload page's job cards: title, steps bar, actions by status, and the gate of every action.
#include <gtest/gtest.h>

#include "ui_harness.h"
#include "views/upload_page.h"

namespace {

using ui_test::Kind;
using upload_queue::UploadJob;
namespace vu = views::upload;

// Makes a job with no print id, remote result, attempts or error set here, so each test adds only
// what it is about. The file name in `result_path` serves as the card's title.
UploadJob job(const std::string& status, const std::string& mode = "photo") {
  UploadJob j;
  j.id = "r1";
  j.event_id = "e1";
  j.status = status;
  j.mode = mode;
  j.result_path = "/r/u1/e1/r1/result.png";
  return j;
}

// The title is the print id if there is one, otherwise the result's file name.
TEST(UploadCard, TitleAndSteps) {
  UploadJob j = job("pending");
  EXPECT_EQ(vu::upload_job_title(j), "result.png");
  j.print_id = "img_170000000000012345";
  EXPECT_EQ(vu::upload_job_title(j), "img_170000000000012345");
  j.print_id.clear();
  // The bytes 0xff and 0xfe never occur in valid UTF-8, so this file name cannot be shown as text
  // and the title falls back to "photo", which is also this job's mode.
  j.result_path = std::string("/r/\xff\xfe.png");
  EXPECT_EQ(vu::upload_job_title(j), "photo");

  struct Case {
    std::string mode, status;
    bool registered;
    // Steps done, then steps in all. Photo and external jobs have two, the other modes here one.
    vu::UploadSteps steps;
  };
  const Case cases[] = {
      {"photo", "pending", false, {0, 2}},    {"photo", "uploading", true, {1, 2}},
      {"photo", "completed", true, {2, 2}},   {"external", "failed", true, {1, 2}},
      {"faceswap", "pending", false, {0, 1}}, {"faceswap", "completed", false, {1, 1}},
      {"animated", "failed", true, {1, 1}},   {"horoscope", "pending", false, {0, 1}},
      {"tethered", "pending", false, {0, 1}}, {"reviewai", "pending", false, {0, 1}},
  };
  for (const auto& c : cases) {
    UploadJob s = job(c.status, c.mode);
    // A remote id counts as one finished step even when the job later failed: "external" then
    // stands at 1 of 2 and "animated" at 1 of 1. A completed job has all its steps done, with or
    // without the id.
    if (c.registered) s.remote_result_id = "remote-1";
    EXPECT_EQ(vu::upload_steps(s), c.steps) << c.mode << " " << c.status;
  }
}

// While a removal waits for confirmation, the remove or cancel button gives way to "Confirm
// Remove" and "Keep", and Retry stays. Jobs that are uploading, completed or blocked offer no
// buttons, and the confirm flag adds none to a completed one.
TEST(UploadCard, ActionsByStatus) {
  using V = std::vector<std::string>;
  auto texts = [](const UploadJob& j, bool confirm) {
    V out;
    for (const auto& b : vu::upload_job_buttons(j, confirm)) out.emplace_back(b.text);
    return out;
  };
  EXPECT_EQ(texts(job("failed"), false), (V{"Retry upload", "Remove failed upload"}));
  EXPECT_EQ(texts(job("pending"), false), (V{"Cancel queued upload"}));
  EXPECT_EQ(texts(job("failed"), true), (V{"Retry upload", "Confirm Remove", "Keep"}));
  EXPECT_EQ(texts(job("pending"), true), (V{"Confirm Remove", "Keep"}));
  EXPECT_EQ(texts(job("uploading"), false), V{});
  EXPECT_EQ(texts(job("completed"), true), V{});
  EXPECT_EQ(texts(job("blocked"), false), V{});
  EXPECT_EQ(vu::upload_status_tone("failed"), ui::Tone::Danger);
  // A blocked job has the same tone as a failed one although it has no buttons.
  EXPECT_EQ(vu::upload_status_tone("blocked"), ui::Tone::Danger);
  EXPECT_EQ(vu::upload_status_tone("completed"), ui::Tone::Success);
  EXPECT_EQ(vu::upload_status_tone("uploading"), ui::Tone::Warning);
  EXPECT_EQ(vu::upload_status_tone("pending"), ui::Tone::Neutral);
}

TEST(UploadCard, DrawnCardsAndTheActionGate) {
  ui_test::Harness h(ImVec2(1000, 900));
  // The cards hold pointers to these two jobs, so both must outlive `view`.
  UploadJob photo = job("uploading");
  photo.original_paths = {"/r/o1.jpg", "/r/o2.jpg", "/r/o3.jpg"};
  photo.remote_result_id = "remote-1";
  photo.attempts = 2;
  UploadJob failed = job("failed", "faceswap");
  failed.id = "r2";
  failed.print_id = "img_170000000000099999";
  failed.error = "503: busy";
  const std::string status;
  vu::UploadPageView view{
      .signed_in = true, .failed = 1, .cards = {{&photo, 42, false}, {&failed, 0, true}}, .status = status};
  std::optional<vu::UploadAction> action;
  // `action` is overwritten on each frame with that frame's answer, and `view` is captured by
  // reference, so changing `actions_allowed` takes effect on the next draw.
  auto draw = [&] { ui_test::in_window([&] { action = vu::draw_upload_page(view); }); };

  // The upload worker runs (or preview, or a Studio export): no actions row, "Retry All" disabled.
  view.actions_allowed = false;
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "UPLOADING"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Event e1 \u00b7 3 local original(s) \u00b7 2 attempt(s)"));
  // The photo has its remote id but is not completed, so one of its two steps is done; the 42
  // comes from its card entry.
  EXPECT_TRUE(ui_test::drawn(Kind::Text, "1/2 upload steps"));
  EXPECT_TRUE(ui_test::drawn(Kind::Text, "42% uploaded"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Event e1 \u00b7 faceswap \u00b7 0 attempt(s)"));
  EXPECT_TRUE(ui_test::drawn(Kind::Text, "0/1 upload steps"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "503: busy"));
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Retry upload"));
  // The failed card is already waiting for confirmation, yet the closed gate hides that row too.
  // "Retry All" belongs to the page and not to a card, so it stays visible but disabled.
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Keep"));
  EXPECT_FALSE(ui_test::find(Kind::Button, "Retry All")->enabled);

  view.actions_allowed = true;
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Remove upload job? Local Result stays saved."));
  ASSERT_TRUE(h.click(Kind::Button, "Confirm Remove", draw));
  ASSERT_TRUE(action && std::holds_alternative<vu::RemoveUpload>(*action));
  // "r2" is the failed job's id, which shows that the action names the card that was clicked and
  // not the first one on the page.
  EXPECT_EQ(std::get<vu::RemoveUpload>(*action).job_id, "r2");
  ASSERT_TRUE(h.click(Kind::Button, "Retry All", draw));
  EXPECT_TRUE(action && std::holds_alternative<vu::RetryFailedUploads>(*action));
}

}  // namespace
