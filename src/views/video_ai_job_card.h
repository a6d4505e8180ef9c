#pragma once
// The Processing page's card of one saved Video AI job: its Event and status pill, the run-or-check
// button while the job is open, the gallery link or "Upload to Gallery" once its Result is saved,
// the Result video's file buttons when both Result files exist, and the job's error.
#include <optional>
#include <string>
#include <variant>

#include "ui/cards.h"
#include "video_ai/video_ai_job.h"

namespace views::processing {

struct VideoAiJobCardView {
  const video_ai_job::VideoAiJob* job = nullptr;  // none: the selected id matched no job
  bool online = false;
  bool run_free = false;      // no Video AI run in progress
  bool gallery_free = false;  // no Video AI gallery upload in progress
  bool result_files = false;  // the Result image and video both exist
};

struct RunVideoAiJob {};
struct UploadVideoAiJob {};
struct OpenVideoAiGallery {};
using VideoAiJobCardAction = std::variant<RunVideoAiJob, UploadVideoAiJob, OpenVideoAiGallery>;

// "failed" Danger, "result-saved" Success, any other status Accent.
ui::Tone video_ai_status_tone(std::string_view status);

// The card's header and rows. The Result video's file buttons are the Result card's, drawn by the
// caller under this when `result_files` is set.
std::optional<VideoAiJobCardAction> draw_video_ai_job_card(const VideoAiJobCardView& view);

}  // namespace views::processing
