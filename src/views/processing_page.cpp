/*
 * Draws the processing jobs page and, through a separate call, the action card of a single job.
 * For the list, each job entry becomes a row with a tone and a parsed time, then the rows are
 * filtered, sorted and drawn through a clipper. The filter and the selection live in the caller's
 * page state and carry over between frames. Nothing here runs a job: a click comes back as an
 * optional request with a kind number and, for job actions, the job's id. The card first derives
 * its counts and readiness flags from the job, and these decide which buttons appear.
 */
#include "views/processing_page.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <imgui.h>

#include "base/timefmt.h"
#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/bill_page.h"

namespace views::processing {

namespace {

using ai_processing::ProcessingJob;

// Changes ASCII letters only, so UTF-8 bytes pass through intact and the result does not depend on
// the locale.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Returns the name of the first event with this id, or the id itself when there is none. An entry
// whose id matches but whose name is missing or not a string is passed over, and the search goes
// on. The type checks come before `get`, which throws on a mismatch.
std::string event_name(const std::vector<nlohmann::json>& events, const std::string& id) {
  for (const auto& e : events) {
    if (!e.is_object()) continue;
    auto i = e.find("id");
    auto n = e.find("name");
    if (i != e.end() && i->is_string() && i->get<std::string>() == id && n != e.end() && n->is_string())
      return n->get<std::string>();
  }
  return id;
}

// A missing time becomes a dash; otherwise the parts are zero-padded, as in 2024-03-05 07:04.
std::string local_created(const std::optional<std::int64_t>& ms) {
  if (!ms) return "\u2014";
  const timefmt::CivilTime t = timefmt::local(*ms);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}", t.year, t.month, t.day, t.hour, t.minute);
}

ImU32 tone_colour(JobStatusTone tone) {
  switch (tone) {
    case JobStatusTone::Problem:
      return ui::colour::kDanger;
    case JobStatusTone::Done:
      return ui::colour::kSuccess;
    case JobStatusTone::Plain:
      break;
  }
  return ui::colour::kText;
}

// Unlike `tone_colour`, which leaves a plain status in the normal text colour, a plain status gets
// the warning pill here.
ui::Tone pill_tone(JobStatusTone tone) {
  switch (tone) {
    case JobStatusTone::Problem:
      return ui::Tone::Danger;
    case JobStatusTone::Done:
      return ui::Tone::Success;
    case JobStatusTone::Plain:
      break;
  }
  return ui::Tone::Warning;
}

// A name on the left and its value on the right of one line.
void fact_row(std::string_view name, std::string_view value) {
  // Both positions are taken before the name is drawn, while the cursor is still at the line's
  // left edge.
  const float right = ImGui::GetContentRegionAvail().x;
  const float start = ImGui::GetCursorPosX();
  ui::label(name, ui::TextLook{12, false, ui::colour::kFaint, false});
  ImGui::SameLine();
  const float w = ui::text_size(value, 12.5f).x;
  // Right-aligns the value: start 10, 300 available and a text 60 wide give x = 250. When the
  // value is too wide, the maximum keeps it after the name instead of on top of it.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), start + right - w));
  ui::label(value, ui::TextLook{12.5f, false, ui::colour::kText, false});
}

// Ready means one entry per shot and none empty. For 3 shots {1, 0, 2} passes, since a count of
// zero is still a count, while {1, empty, 2} or a list of two fails.
bool all_present(const std::vector<std::optional<std::uint8_t>>& list, std::uint64_t n) {
  return list.size() == n && std::all_of(list.begin(), list.end(), [](const auto& c) { return c.has_value(); });
}

// Returns a view into `kinds`, so copy it if it must outlive that list. An unlisted kind gives an
// empty label.
std::string_view kind_label(const std::vector<JobKind>& kinds, ProcessingJobKind kind) {
  for (const JobKind& k : kinds)
    if (k.kind == kind) return k.label;
  return "";
}

bool chip(std::string_view text, bool selected) {
  ui::Button b = ui::button(text);
  if (selected) {
    b.fill = ui::colour::kAccentLight;
    b.stroke = ui::colour::kAccent;
    b.text_colour = ui::colour::kAccentDark;
  }
  return ui::add(b).clicked;
}

}  // namespace

// Problems are tested first, so a job marked "uploaded" that also has an error counts as a
// problem. "error" and "failed" match anywhere in the status, as in "upload-failed"; the other
// words must match exactly. An unknown status is plain.
JobStatusTone job_status_tone(std::string_view status, bool error_present) {
  if (error_present || status.find("error") != std::string_view::npos ||
      status.find("failed") != std::string_view::npos || status == "reconciling" || status == "needs-retake" ||
      status == "style-invalid" || status == "reconciliation-required")
    return JobStatusTone::Problem;
  if (status == "uploaded" || status == "card-ready" || status == "result-ready" || status == "result-saved")
    return JobStatusTone::Done;
  return JobStatusTone::Plain;
}

ProcessingJobRow job_row(ProcessingJobKind kind, std::string_view id, std::string_view event_id,
                         std::string_view status, std::string_view created_at, bool error_present) {
  ProcessingJobRow row;
  row.created = timefmt::parse_rfc3339(created_at);
  row.id = id;
  row.event_id = event_id;
  row.status = status;
  row.tone = job_status_tone(status, error_present);
  row.kind = kind;
  return row;
}

// Takes the rows by value, so the caller's list stays as it was unless it is moved in.
std::vector<ProcessingJobRow> visible_rows(std::vector<ProcessingJobRow> rows, ProcessingJobKind filter) {
  if (filter != kAllModes) std::erase_if(rows, [&](const ProcessingJobRow& r) { return r.kind != filter; });
  std::stable_sort(rows.begin(), rows.end(), [](const ProcessingJobRow& a, const ProcessingJobRow& b) {
    // Rows group by tone in the enum's declared order. Within a tone, dated rows precede undated
    // ones, newer precede older, and the id settles equal times.
    if (a.tone != b.tone) return a.tone < b.tone;
    // Settled before the times are compared, so an empty time is not dereferenced and the order
    // stays consistent, as the sort requires.
    if (a.created.has_value() != b.created.has_value()) return a.created.has_value();
    if (a.created && *a.created != *b.created) return *a.created > *b.created;
    return a.id < b.id;
  });
  return rows;
}

// Kinds 0 and 1 concern the page as a whole and carry an empty id; kinds 2 to 8 come from the job
// card with the job's id. Refreshing works offline, the backend check does not.
std::optional<AiProcessingRequest> draw_jobs_toolbar(bool busy, bool online) {
  std::optional<AiProcessingRequest> out;
  if (ui::add(ui::button("Refresh jobs"), !busy).clicked) out = AiProcessingRequest{0, {}};
  ImGui::SameLine();
  if (ui::add(ui::button("Check AI Backend status"), !busy && online).clicked) out = AiProcessingRequest{1, {}};
  if (busy) {
    ImGui::SameLine();
    settings_ui::draw_loading_spinner();
  }
  return out;
}

std::optional<std::pair<ProcessingJobKind, std::string>> draw_processing_jobs_list(
    ProcessingPageState& state, const std::vector<nlohmann::json>& events, const std::vector<JobKind>& kinds,
    const std::vector<JobEntry>& jobs) {
  std::vector<ProcessingJobRow> rows;
  rows.reserve(jobs.size());
  for (const JobEntry& j : jobs)
    rows.push_back(job_row(j.kind, j.id, j.event_id, j.status, j.created_at, j.error_present));
  // Counted before filtering, so the caption gives the number of all jobs whichever chip is
  // active.
  const std::size_t total = rows.size();

  // The chips are handled before the rows are filtered, so a click already narrows the list in
  // this frame.
  if (chip("All modes", state.filter == kAllModes)) state.filter = kAllModes;
  ImGui::SameLine();
  for (const JobKind& k : kinds) {
    if (chip(k.label, state.filter == k.kind)) state.filter = k.kind;
    ImGui::SameLine();
  }
  ui::caption_owned(fmt::format("{} jobs", total));

  rows = visible_rows(std::move(rows), state.filter);
  // The selection is kept as kind and id, not as an index, so sorting cannot move it to another
  // job. It is dropped once its row is filtered out or gone; an empty list therefore clears it
  // too.
  if (state.selection) {
    const auto& [kind, id] = *state.selection;
    if (std::none_of(rows.begin(), rows.end(), [&](const ProcessingJobRow& r) { return r.kind == kind && r.id == id; }))
      state.selection.reset();
  }
  if (rows.empty()) {
    ui::info_card("No processing jobs", "Saved captures for the selected modes appear here.");
    return std::nullopt;
  }
  ui::space(8);
  const float width = ImGui::GetContentRegionAvail().x;
  const float column = width / 4;
  const float x0 = ImGui::GetCursorPosX();
  const char* headers[] = {"Mode", "Event", "Status", "Created"};
  // Each label moves the cursor down, so every header starts again from this y, and `below` keeps
  // the lowest point reached for the table to start from.
  const float header_y = ImGui::GetCursorPosY();
  float below = header_y;
  for (int i = 0; i < 4; ++i) {
    ImGui::SetCursorPos(ImVec2(x0 + column * static_cast<float>(i), header_y));
    ui::section_label(headers[i]);
    below = std::max(below, ImGui::GetCursorPosY());
  }
  ImGui::SetCursorPos(ImVec2(x0, below));
  // The pitch of a row, including the gap below it. With a frame height of 20 and spacing of 4,
  // the pitch is 52 and the painted box 48.
  const float row_height = ImGui::GetFrameHeight() + 32;
  const float gap = ImGui::GetStyle().ItemSpacing.y;
  // Grows with the rows up to 330. At a pitch of 52 and a gap of 4, three rows need 160, while
  // seven would need 368 and scroll instead.
  const float height = std::min(330.0f, row_height * static_cast<float>(rows.size()) + gap);
  ImGui::BeginChild("processing-jobs", ImVec2(width, height), false);
  ImGuiListClipper clipper;
  // The clipper finds the visible rows from this fixed height, so each row must advance the cursor
  // by exactly that much. The event lookup then runs only for rows being drawn.
  clipper.Begin(static_cast<int>(rows.size()), row_height);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const ProcessingJobRow& r = rows[static_cast<std::size_t>(i)];
      const bool selected = state.selection && state.selection->first == r.kind && state.selection->second == r.id;
      const ImVec2 min = ImGui::GetCursorScreenPos();
      const ImVec2 max(min.x + ImGui::GetContentRegionAvail().x, min.y + row_height - gap);
      // Painted first, because the draw list stacks in order and the texts must land on top.
      ImGui::GetWindowDrawList()->AddRectFilled(min, max, selected ? ui::colour::kAccentWash : ui::colour::kWhite, 6);
      ImGui::PushID(i);
      // One invisible button makes the whole row clickable. All rows use the name "row", so the
      // pushed index is what tells them apart.
      const bool clicked = ImGui::InvisibleButton("row", ImVec2(max.x - min.x, max.y - min.y));
      ImGui::PopID();
      // The position after the button and its spacing; the four labels below move the cursor, so
      // it is saved here.
      const ImVec2 after = ImGui::GetCursorScreenPos();
      const std::string texts[] = {std::string(kind_label(kinds, r.kind)), event_name(events, r.event_id), r.status,
                                   local_created(r.created)};
      for (int c = 0; c < 4; ++c) {
        ImGui::SetCursorScreenPos(
            ImVec2(min.x + 8 + column * static_cast<float>(c), min.y + (row_height - gap) / 2 - 8));
        ui::label(texts[c],
                  ui::TextLook{ui::kBodySize, false, c == 2 ? tone_colour(r.tone) : ui::colour::kText, false});
      }
      ImGui::SetCursorScreenPos(after);  // every row takes exactly `row_height`
      // Set after the background was painted, so the highlight follows in the next frame, though
      // the return value already holds the new choice.
      if (clicked) state.selection = std::make_pair(r.kind, r.id);
    }
  }
  ImGui::EndChild();
  return state.selection;
}

// The conditions are independent, so several buttons can show at once. A prepared job in
// "processing" with 2 of 3 shots accepted gets the prepare, process-next and run-remaining
// buttons.
void draw_event_actions_buttons(const ProcessingJob& job, bool busy, std::optional<AiProcessingRequest>& out,
                                bool faces_ready, bool references_ready, std::size_t accepted, bool online) {
  auto request = [&](std::uint8_t kind) { out = AiProcessingRequest{kind, job.id}; };
  bool first = true;
  // Goes before each item: it joins the item to the same line, except for the first, which would
  // otherwise be pulled up beside the text above.
  auto next = [&] {
    if (!first) ImGui::SameLine();
    first = false;
  };
  const bool prepared = faces_ready && references_ready;
  // True while at least one shot has no accepted remote job.
  const bool open = accepted < job.shot_count;
  if (job.stage == "images-ready") {
    next();
    if (ui::add(ui::primary_button("Save AI Result locally"), !busy).clicked) request(6);
  }
  if (job.status == "result-ready") {
    next();
    if (ui::add(ui::button("Queue AI Result upload"), !busy).clicked) request(7);
  }
  if (prepared && open) {
    next();
    if (ui::add(ui::button("Prepare Backend captures"), !busy && online).clicked) request(3);
  }
  if (prepared && open && (job.status == "processing" || job.status == "queued")) {
    next();
    if (ui::add(ui::primary_button("Process next AI Action \u00b7 uses credits"), !busy && online).clicked) request(4);
  }
  // Does not look at `open`, so it still appears when every shot is accepted, and it also covers
  // "reconciling", which the single-step button leaves out.
  if (prepared && (job.status == "reconciling" || job.status == "processing" || job.status == "queued")) {
    next();
    if (ui::add(ui::primary_button("Run remaining AI job \u00b7 uses credits"), !busy && online).clicked) request(8);
  }
  if (!prepared) {
    next();
    if (ui::add(ui::button("Retry AI preparation"), !busy).clicked) request(2);
  }
  if (job.status == "reconciling") {
    next();
    ui::caption("Check Backend status before retrying this job.");
  }
}

void draw_event_actions_body(const ProcessingJob& job, std::size_t accepted, bool faces_ready, bool references_ready,
                             std::size_t staged, bool busy, bool online, std::optional<AiProcessingRequest>& out) {
  // header row
  ui::label(job.style_id, ui::TextLook{16, false, ui::colour::kText, false});
  ImGui::SameLine();
  // The pill's tone comes from the status alone; the error text is printed separately at the foot
  // of the card.
  ui::status_pill(upper(job.status), pill_tone(job_status_tone(job.status, false)));
  ImGui::SameLine();
  const float w = ui::text_size(job.created_at, 12).x;
  // Puts the time at the right edge less 16 pixels, but never to the left of where the pill ended.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w - 16));
  ui::caption_owned(job.created_at);
  ui::space(6);
  fact_row("Event", job.event_id);
  fact_row("Actions", std::to_string(job.shot_count));
  fact_row("Accepted", fmt::format("{}/{}", accepted, job.shot_count));
  fact_row("Stage", job.stage);
  fact_row("Face counts", faces_ready ? "Ready" : "Need detection");
  // For other styles the flag is simply true, so the row is left out rather than claiming that
  // snapshots are ready.
  if (job.style_id == "realistic") fact_row("Reference snapshots", references_ready ? "Ready" : "Missing");
  fact_row("Staged captures", fmt::format("{}/{}", staged, job.shot_count));
  if (accepted > 0 && ui::add(ui::primary_button("Collect finished AI images"), !busy && online).clicked)
    out = AiProcessingRequest{5, job.id};
  ui::space(8);
  draw_event_actions_buttons(job, busy, out, faces_ready, references_ready, accepted, online);
  if (job.status == "result-ready") {
    ui::space(4);
    ui::caption("Result saved locally; available in History.");
  }
  if (job.error && !job.error->empty()) {
    ui::space(4);
    ui::label(*job.error, ui::TextLook{ui::kBodySize, false, ui::colour::kDanger, true});
  }
}

std::optional<AiProcessingRequest> draw_event_actions_card(const ProcessingJob& job, bool busy, bool online) {
  // A shot counts as accepted once its remote job id is set: three slots with the middle one empty
  // give 2, shown as 2/3.
  const std::size_t accepted = static_cast<std::size_t>(
      std::count_if(job.remote_job_ids.begin(), job.remote_job_ids.end(), [](const auto& r) { return r.has_value(); }));
  const bool faces_ready = all_present(job.guest_face_counts, job.shot_count);
  const bool merge = job.style_id == "realistic";
  // Only the "realistic" style needs reference counts, so other styles must not be held back by an
  // empty list.
  const bool references_ready = !merge || all_present(job.reference_face_counts, job.shot_count);
  const std::size_t staged = static_cast<std::size_t>(
      std::count_if(job.capture_ids.begin(), job.capture_ids.end(), [](const auto& c) { return c.has_value(); }));
  std::optional<AiProcessingRequest> out;
  ui::plain_card(
      [&] { draw_event_actions_body(job, accepted, faces_ready, references_ready, staged, busy, online, out); });
  return out;
}

std::optional<AiProcessingRequest> draw_processing_page(const ProcessingPageView& view, ProcessingPageState& state) {
  if (const ui::SettingsPageRow* row = ui::settings_page_row("processing"))
    ui::page_heading(row->title, row->description);
  std::optional<AiProcessingRequest> request = draw_jobs_toolbar(view.busy, view.online);
  for (const std::string& line : view.status_lines) ui::notice_line(line, ui::Tone::Accent);
  // An empty list that outlives the call, used when the view has no events; the Event column then
  // shows raw ids.
  static const std::vector<nlohmann::json> kNoEvents;
  // The returned selection is not needed here, since the same value stays in `state` for the
  // caller.
  draw_processing_jobs_list(state, view.events ? *view.events : kNoEvents, view.kinds, view.jobs);
  return request;
}

}  // namespace views::processing
