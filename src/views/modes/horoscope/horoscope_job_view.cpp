/*
 * Draws a Horoscope job for three places: the processing screen, the result screen and the
 * Processing page. Each draw function works from its record alone, keeps nothing between frames
 * and returns at most one action, the last one pressed if several report. Optional fields decide
 * which parts appear, while flags worked out by the caller decide which buttons respond.
 */
#include "views/modes/horoscope/horoscope_job_view.h"

#include <imgui.h>

#include <algorithm>

#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/guest_widgets.h"
#include "views/result_sharing.h"

namespace views::horoscope_job {

std::optional<ProcessingAction> draw_processing_actions(const ProcessingView& view) {
  std::optional<ProcessingAction> out;
  ui::label("Horoscope photo saved", ui::TextLook{ui::kHeadingSize, true, ui::colour::kText, true});
  // A problem and a job's details can show together, since neither excludes the other. The status
  // line and the new round below do not depend on a job.
  if (view.has_job) {
    if (view.problem) ui::label(*view.problem);
    if (view.job) {
      ui::label("Status: " + view.job->status);
      if (view.job->reading) ui::label(*view.job->reading);
      if (view.job->error) ui::label("Error: " + *view.job->error);
      if (view.show_run &&
          ui::add(ui::button("Run / resume Horoscope \u00b7 may use credits"), view.run_enabled).clicked)
        out = ProcessingAction::RunJob;
    }
  }
  if (!view.status_text.empty()) ui::label(view.status_text);
  if (ui::add_button("New card round").clicked) out = ProcessingAction::NewCardRound;
  return out;
}

std::optional<ResultBlockAction> draw_result_block(const ResultBlockView& view) {
  std::optional<ResultBlockAction> out;
  if (view.job_found) {
    // The id is the only sign of an upload, so the uploaded branch below can read it without a
    // further test.
    const bool uploaded = view.remote_result_id.has_value();
    // The first test is for the pointer, the second for the texture it points to.
    if (view.gallery_qr && *view.gallery_qr) guest::draw_gallery_qr_panel(*view.gallery_qr, uploaded);
    ui::label("Horoscope Result", ui::TextLook{ui::kHeadingSize, true, ui::colour::kText, true});
    ui::label(uploaded ? "Uploaded to Gallery" : "Saved locally");
    if (!uploaded) {
      if (ui::add(ui::button("Upload Result to Gallery"), view.upload_enabled).clicked) out = ResultBlockAction::Upload;
    } else {
      ui::label("Gallery ID: " + *view.remote_result_id);
      if (ui::add_button("Open share page").clicked) out = ResultBlockAction::OpenSharePage;
    }
  }
  if (!view.status_text.empty()) ui::label(view.status_text);
  return out;
}

// The failure test looks only at the ending, so a status such as "upload_failed" matches, while
// "uploaded" must match whole. Other statuses, an empty one included, get the accent tone. The
// tone travels as an int and draw_job_card casts it back.
int status_tone(const std::string& status) {
  if (status.ends_with("failed")) return static_cast<int>(ui::Tone::Danger);
  if (status == "uploaded") return static_cast<int>(ui::Tone::Success);
  return static_cast<int>(ui::Tone::Accent);
}

std::optional<JobCardAction> draw_job_card(const JobCardView& view) {
  std::optional<JobCardAction> out;
  ui::card_header("Horoscope", std::nullopt);
  ui::space(8);
  if (view.job) {
    ui::space(6);
    ui::label(view.job->event_id, ui::TextLook{13.5f, false, IM_COL32(23, 32, 51, 255), false});
    ImGui::SameLine();
    ui::status_pill(ui::upper(view.job->status), static_cast<ui::Tone>(status_tone(view.job->status)));
    // The card file decides the buttons: without it the job can be run, with it the card can be
    // viewed and, until uploaded, sent. Viewing needs neither a connection nor a free slot.
    if (!view.card_exists) {
      if (ui::add_primary_button_enabled(view.online && view.run_free, "Run / resume \u00b7 may use credits").clicked)
        out = JobCardAction::Run;
    } else {
      if (ui::add_button("View card").clicked) out = JobCardAction::ViewCard;
      if (!view.uploaded) {
        ImGui::SameLine();
        if (ui::add_primary_button_enabled(view.online && view.upload_free, "Upload to Gallery").clicked)
          out = JobCardAction::Upload;
      }
    }
    if (view.job->reading) ui::caption_string(*view.job->reading);
    if (view.job->error && !view.job->error->empty())
      ui::label(*view.job->error, ui::TextLook{ui::kBodySize, false, IM_COL32(185, 28, 28, 255), true});
  }
  // The size checks also keep zero out of the divisions below.
  if (view.preview && *view.preview && view.preview->width() > 0 && view.preview->height() > 0) {
    const float w = static_cast<float>(view.preview->width()), h = static_cast<float>(view.preview->height());
    // The smaller ratio fits the picture into 400 × 600 and keeps its proportions: 800 × 600 gives
    // min(0.5, 1) = 0.5, so 400 × 300. Smaller pictures are enlarged.
    const float scale = std::min(400.0f / w, 600.0f / h);
    ImGui::Image(view.preview->id(), ImVec2(w * scale, h * scale));
  }
  return out;
}

}  // namespace views::horoscope_job
