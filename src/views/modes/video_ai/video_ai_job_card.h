#pragma once
// The Processing page's card of one saved Video AI job: its Event and status pill, the run-or-check
// button while the job is open, the gallery link or "Upload to Gallery" once its Result is saved,
// the Result video's file buttons when both Result files exist, and the job's error.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "ui/cards.h"
#include "video_ai/video_ai_job.h"
#include "views/modes/video_ai/video_ai_result_card.h"

namespace views::processing {

struct VideoAiJobCardView {
  const video_ai_job::VideoAiJob* job = nullptr;  // none: the selected id matched no job
  bool online = false;
  bool run_free = false;      // no Video AI run in progress
  bool gallery_free = false;  // no Video AI gallery upload in progress
  // The Result video, when the Result image and video both exist: its file buttons show.
  std::optional<std::filesystem::path> result_video;
};

struct RunVideoAiJob {};
struct UploadVideoAiJob {};
struct OpenVideoAiGallery {};
struct VideoAiJobFileTap {  // "Open video", "Save video as…" or "Open folder"
  guest::VideoAiCardAction action;
};
using VideoAiJobCardAction = std::variant<RunVideoAiJob, UploadVideoAiJob, OpenVideoAiGallery, VideoAiJobFileTap>;

// "failed" Danger, "result-saved" Success, any other status Accent.
ui::Tone video_ai_status_tone(std::string_view status);

// The card's header and rows, with the Result video's file buttons ("Save video as…" whenever the
// video's name has an extension: the operator's copy does not depend on the guests' download switch).
// The caller draws the video's in-app preview under it.
std::optional<VideoAiJobCardAction> draw_video_ai_job_card(const VideoAiJobCardView& view);

}  // namespace views::processing
