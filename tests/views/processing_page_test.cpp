// The Processing page in the headless GUI: the status classes and the order of the jobs list, the
// filter and its selection, and the Event AI actions card's buttons for the states of a job.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "headless.h"
#include "support/probe_log.h"
#include "ui/widgets.h"
#include "views/processing_page.h"

namespace {

using ai_processing::ProcessingJob;
using views::processing::JobStatusTone;
using views::processing::ProcessingJobKind;

// The kinds the booth's modes list, as the page's caller gives them.
constexpr ProcessingJobKind kAiBooth = 0, kFaceSwap = 1;
// Ids and names of the filter choices. The names are the button texts, so the filter test finds
// its chip by "AI Booth" and expects id 0 in the state.
const std::vector<views::processing::JobKind> kKinds = {
    {0, "AI Booth"}, {1, "Face Swap"}, {2, "Video AI"}, {3, "Horoscope"}};

// A job with nothing accepted yet and nothing missing: one empty remote id and a face count of 1
// per shot. Both lists are as long as the shot count, and the cases rely on that when they index
// or replace entries.
ProcessingJob job_of(std::uint64_t shots, std::string status, std::string style = "anime-portrait") {
  ProcessingJob j;
  j.id = "0b6f5a3e-2c1d-4e8f-9a7b-1c2d3e4f5a6b";
  j.account_id = "acct";
  j.event_id = "event-1";
  j.style_id = std::move(style);
  j.shot_count = shots;
  j.status = std::move(status);
  j.stage = "lookup";
  j.created_at = "2026-01-01T10:00:00+00:00";
  j.remote_job_ids.resize(shots);
  j.guest_face_counts = std::vector<std::optional<std::uint8_t>>(shots, std::uint8_t{1});
  return j;
}

// What one frame of the card drew: the buttons with their enabled state, and every label.
struct Drawn {
  std::map<std::string, bool> buttons;
  std::set<std::string> labels;
  std::optional<views::processing::AiProcessingRequest> request;
};

// Draws the card in a GUI of its own and returns what the second frame recorded. The log is
// cleared per frame, so the first frame leaves nothing behind.
Drawn draw_card(const ProcessingJob& job, bool busy, bool online) {
  headless::Gui gui(ImVec2(1200, 1600));
  probe_log::set_recording(true);
  Drawn out;
  gui.frames(2, [&] {
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 1600));
    ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration);
    out.request = views::processing::draw_event_actions_card(job, busy, online);
    ImGui::End();
  });
  // Read after the frames and before recording stops; the texts are copied out, so the result does
  // not depend on the log.
  for (const auto& item : probe_log::items()) {
    if (item.kind == ui::probe::Item::Kind::Button) out.buttons[item.text] = item.enabled;
    if (item.kind == ui::probe::Item::Kind::Label) out.labels.insert(item.text);
  }
  probe_log::set_recording(false);
  return out;
}

const std::string kCollect = "Collect finished AI images";
const std::string kSave = "Save AI Result locally";
const std::string kQueue = "Queue AI Result upload";
const std::string kPrepare = "Prepare Backend captures";
const std::string kNext = "Process next AI Action \u00b7 uses credits";
const std::string kRun = "Run remaining AI job \u00b7 uses credits";
const std::string kRetry = "Retry AI preparation";

// Each case makes its job through a function, so every call gives a fresh one. The buttons must
// match exactly, while the labels only have to be among those drawn.
TEST(EventAiActionsCard, ButtonsForJobStatesTable) {
  struct Case {
    const char* what;
    std::function<ProcessingJob()> job;
    bool online;
    std::map<std::string, bool> buttons;  // every button drawn, with its enabled state
    std::vector<std::string> labels;      // labels that must be there
  };
  const std::vector<Case> cases = {
      {"two of three accepted",
       [] {
         auto j = job_of(3, "processing");
         // Two ids are set and the third is empty, which gives "2/3". The open shot is why Prepare
         // and Process next are offered.
         j.remote_job_ids = {"r1", "r2", {}};
         return j;
       },
       true,
       {{kCollect, true}, {kPrepare, true}, {kNext, true}, {kRun, true}},
       {"2/3", "Ready"}},
      {"a face count missing",
       [] {
         auto j = job_of(3, "processing");
         j.remote_job_ids = {"r1", "r2", {}};
         // One missing count out of three is enough: Retry takes the place of Prepare, Process
         // next and Run. Collect stays, as two shots already have ids.
         j.guest_face_counts[1].reset();
         return j;
       },
       true,
       {{kCollect, true}, {kRetry, true}},
       {"Need detection"}},
      {"Reference Merge without a reference count",
       [] {
         auto j = job_of(2, "queued", "realistic");
         // The "realistic" style also needs a face count per reference. The guest counts are
         // complete here, so the second, empty reference count alone leads to Retry.
         j.reference_face_counts = {1, {}};
         return j;
       },
       true,
       {{kRetry, true}},
       {"Reference snapshots", "Missing"}},
      {"reconciling",
       [] { return job_of(2, "reconciling"); },
       true,
       {{kPrepare, true}, {kRun, true}},
       {"Check Backend status before retrying this job."}},
      {"images ready",
       [] {
         auto j = job_of(1, "processing");
         // The single shot has its id, so nothing is left to prepare or process next. The
         // "images-ready" stage is what adds the local save.
         j.remote_job_ids = {"r1"};
         j.stage = "images-ready";
         return j;
       },
       true,
       {{kCollect, true}, {kSave, true}, {kRun, true}},
       {}},
      {"result ready",
       [] {
         auto j = job_of(1, "result-ready");
         j.remote_job_ids = {"r1"};
         // Once the result is saved, queueing the upload takes the place of Save and Run.
         j.stage = "result-saved";
         return j;
       },
       true,
       {{kCollect, true}, {kQueue, true}},
       {"Result saved locally; available in History."}},
      {"offline",
       [] {
         auto j = job_of(2, "queued");
         // One of two shots is accepted and the images are ready, so five buttons are drawn.
         // Offline disables all but the local save; the others stay visible instead of
         // disappearing.
         j.remote_job_ids = {"r1", {}};
         j.stage = "images-ready";
         return j;
       },
       false,
       {{kCollect, false}, {kSave, true}, {kPrepare, false}, {kNext, false}, {kRun, false}},
       {}},
      {"offline, preparation needed",
       [] {
         auto j = job_of(1, "failed");
         // A single shot with an empty count needs preparation again, and Retry is enabled even
         // offline.
         j.guest_face_counts = {{}};
         j.error = "AI preparation: Face detection is not available";
         return j;
       },
       false,
       {{kRetry, true}},
       {"AI preparation: Face detection is not available"}},
  };
  for (const auto& c : cases) {
    Drawn d = draw_card(c.job(), false, c.online);
    EXPECT_EQ(d.buttons, c.buttons) << c.what;
    for (const auto& l : c.labels) {
      EXPECT_TRUE(d.labels.count(l)) << c.what << ": " << l;
    }
    // The reference row belongs to the "realistic" style only, so it must be absent in all the
    // other cases.
    if (c.job().style_id != "realistic") {
      EXPECT_FALSE(d.labels.count("Reference snapshots")) << c.what;
    }
  }
  // busy: every button drawn disabled
  auto busy = job_of(2, "queued");
  // The loop runs over a member of the returned temporary, which the range-for keeps alive until
  // it ends.
  for (const auto& [text, enabled] : draw_card(busy, true, true).buttons) {
    EXPECT_FALSE(enabled) << text;
  }
}

TEST(EventAiActionsCard, AClickReturnsTheRequestWithTheJobId) {
  headless::Gui gui(ImVec2(1200, 1600));
  probe_log::set_recording(true);
  auto job = job_of(2, "queued");
  std::optional<views::processing::AiProcessingRequest> got;
  auto draw = [&] {
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 1600));
    ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration);
    // Keeps the request once it is returned. A plain assignment, as in draw_card, would let a
    // later frame of the same click overwrite it with an empty one.
    if (auto r = views::processing::draw_event_actions_card(job, false, true)) got = r;
    ImGui::End();
  };
  gui.frames(2, draw);
  const auto* run = probe_log::find(ui::probe::Item::Kind::Button, kRun);
  ASSERT_TRUE(run);
  // The position is worked out from run before the click starts drawing; drawing clears the log
  // that run points into.
  gui.click(ImVec2((run->min.x + run->max.x) / 2, (run->min.y + run->max.y) / 2), draw);
  probe_log::set_recording(false);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, 8);
  EXPECT_EQ(got->job_id, job.id);
}

// The error flag outranks the status: "result-ready" is Done without it and Problem with it.
// Matching is case-sensitive, so "Result-Ready" falls through to Plain.
TEST(ProcessingJobsList, StatusClassTable) {
  struct Case {
    const char* status;
    bool error;
    JobStatusTone tone;
  };
  const std::vector<Case> cases = {
      {"queued", false, JobStatusTone::Plain},          {"processing", false, JobStatusTone::Plain},
      {"reconciling", false, JobStatusTone::Problem},   {"reconciliation-required", false, JobStatusTone::Problem},
      {"upload-failed", false, JobStatusTone::Problem}, {"network-error", false, JobStatusTone::Problem},
      {"result-ready", false, JobStatusTone::Done},     {"uploaded", false, JobStatusTone::Done},
      {"result-ready", true, JobStatusTone::Problem},   {"Result-Ready", false, JobStatusTone::Plain},
  };
  for (const auto& c : cases)
    EXPECT_EQ(views::processing::job_status_tone(c.status, c.error), c.tone) << c.status << " " << c.error;
}

TEST(ProcessingJobsList, SortAndFilter) {
  using views::processing::job_row;
  // The rows are out of order on purpose. z is the oldest but has the error flag, so it leads; b
  // is newer than a1 and a2 but done, so it ends the list. a1 at 12:00+02:00 is the same instant
  // as a2 at 10:00+00:00, so the id decides, where comparing the time strings would not see them
  // as equal. c has no readable time and follows the dated rows of its group.
  std::vector<views::processing::ProcessingJobRow> rows = {
      job_row(kAiBooth, "b", "e", "result-ready", "2026-01-03T10:00:00+00:00", false),
      job_row(kAiBooth, "c", "e", "queued", "not a time", false),
      job_row(kAiBooth, "a2", "e", "queued", "2026-01-02T10:00:00+00:00", false),
      job_row(kFaceSwap, "a1", "e", "queued", "2026-01-02T12:00:00+02:00", false),
      job_row(kAiBooth, "z", "e", "queued", "2026-01-01T10:00:00+00:00", true),
      job_row(kAiBooth, "d", "e", "queued", "2026-01-04T10:00:00+00:00", false),
  };
  std::vector<std::string> order;
  for (const auto& r : views::processing::visible_rows(rows, views::processing::kAllModes)) order.push_back(r.id);
  // Problem first; then newest first, the same instant by id, no time last; Done last
  EXPECT_EQ(order, (std::vector<std::string>{"z", "d", "a1", "a2", "c", "b"}));
  order.clear();
  // Filter 1 is Face Swap, which a1 alone belongs to.
  for (const auto& r : views::processing::visible_rows(rows, 1)) order.push_back(r.id);
  EXPECT_EQ(order, (std::vector<std::string>{"a1"}));
}

TEST(ProcessingJobsList, ChoosingAnotherModeClearsTheSelection) {
  headless::Gui gui(ImVec2(1200, 1200));
  probe_log::set_recording(true);
  views::processing::ProcessingPageState state;
  // The selection starts on the Face Swap job, so that choosing AI Booth hides the selected job.
  state.selection = std::make_pair(kFaceSwap, std::string("fs-1"));
  const ProcessingJob ai = job_of(1, "queued");
  std::vector<views::processing::JobEntry> jobs = {
      {kAiBooth, ai.id, ai.event_id, ai.status, ai.created_at, false},
      {kFaceSwap, "fs-1", "e", "processing", "2026-01-01T10:00:00+00:00", false}};
  // The id matches the event_id that job_of gives, which lets the list show the Event's name for
  // that job.
  std::vector<nlohmann::json> events = {{{"id", "event-1"}, {"name", "Summer Party"}}};
  std::optional<std::pair<ProcessingJobKind, std::string>> selected;
  auto draw = [&] {
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 1200));
    ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoDecoration);
    // Assigned on every frame, so it tells what the latest frame considered selected.
    selected = views::processing::draw_processing_jobs_list(state, events, kKinds, jobs);
    ImGui::End();
  };
  gui.frames(2, draw);
  ASSERT_TRUE(selected);
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Label, "Summer Party"));  // the Event's name
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Label, "2 jobs") ||
              probe_log::find(ui::probe::Item::Kind::Text, "2 jobs"));
  const auto* chip = probe_log::find(ui::probe::Item::Kind::Button, "AI Booth");
  ASSERT_TRUE(chip);
  gui.click(ImVec2((chip->min.x + chip->max.x) / 2, (chip->min.y + chip->max.y) / 2), draw);
  // One more frame after the click, so that selected comes from a list drawn with the new filter.
  gui.frames(1, draw);
  EXPECT_EQ(state.filter, 0);
  EXPECT_FALSE(state.selection);
  EXPECT_FALSE(selected);

  // nothing listed: the information card
  jobs.clear();
  gui.frames(1, draw);
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Label, "No processing jobs") ||
              probe_log::find(ui::probe::Item::Kind::Header, "No processing jobs"));
  probe_log::set_recording(false);
}

}  // namespace
