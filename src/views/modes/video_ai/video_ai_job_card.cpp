/*
 * Draws one saved Video AI job as a card and returns at most one operator request for the frame.
 * The job's status decides the pill's tone and, together with the gallery link, which buttons
 * appear; the view's flags only enable or disable them. Running and uploading are left to the
 * caller, which acts on the returned variant.
 */
#include "views/modes/video_ai/video_ai_job_card.h"

#include <imgui.h>

#include "ui/theme.h"
#include "ui/widgets.h"

namespace views::processing {

ui::Tone video_ai_status_tone(std::string_view status) {
  if (status == video_ai_job::kFailed) return ui::Tone::Danger;
  if (status == video_ai_job::kResultSaved) return ui::Tone::Success;
  return ui::Tone::Accent;
}

std::optional<VideoAiJobCardAction> draw_video_ai_job_card(const VideoAiJobCardView& view) {
  std::optional<VideoAiJobCardAction> action;
  ui::card_header("Video AI", std::nullopt);
  ui::space(8);
  const video_ai_job::VideoAiJob* job = view.job;
  if (!job) return action;
  ui::space(6);
  ImGui::BeginGroup();
  ui::label(job->event_id, ui::TextLook{.size = 13.5F, .colour = ui::colour::rgb(23, 32, 51), .wrap = false});
  ImGui::SameLine();
  ui::status_pill(ui::upper(job->status), video_ai_status_tone(job->status));
  ImGui::EndGroup();
  ImGui::BeginGroup();
  bool first = true;
  // Puts a button on the current line unless it is the first one, so Gallery starts the row when
  // the run button is not shown.
  const auto next = [&first] {
    if (!first) ImGui::SameLine();
    first = false;
  };
  if (job->status != video_ai_job::kFailed && job->status != video_ai_job::kResultSaved) {
    next();
    if (ui::add(ui::primary_button("Run / check \u00b7 may use credits"), view.online && view.run_free).clicked)
      action = RunVideoAiJob{};
  }
  // A link wins over the status: a job that has one gets Gallery, even when it has failed, and no
  // upload button.
  if (job->gallery_url) {
    next();
    if (ui::add(ui::button("Gallery")).clicked) action = OpenVideoAiGallery{};
  } else if (job->status == video_ai_job::kResultSaved) {
    next();
    if (ui::add(ui::primary_button("Upload to Gallery"), view.online && view.gallery_free).clicked)
      action = UploadVideoAiJob{};
  }
  ImGui::EndGroup();
  if (view.result_video)
    if (auto tap = guest::draw_video_ai_result_card({*view.result_video, true, "Save video as\u2026"}))
      action = VideoAiJobFileTap{*tap};
  if (job->error && !job->error->empty()) ui::label(*job->error, ui::TextLook{.colour = ui::colour::rgb(185, 28, 28)});
  return action;
}

}  // namespace views::processing
