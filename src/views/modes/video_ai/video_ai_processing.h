#pragma once
// The guest's processing screen of the Video AI mode: the captured photos as a slide show in the
// media area, and in the actions area the saved job, its status, the gallery link or "Upload to
// Gallery" once its Result is saved, the run-or-check button, the Video AI status and "New session".
#include <optional>
#include <string>

#include "platform/window.h"

namespace views::processing {

struct VideoAiProcessingView {
  bool actions_first = false;
  const platform::Texture* photo = nullptr;
  std::optional<std::string> job_id;       // the session's pending job
  std::optional<std::string> status;       // the job's status, when it was read
  std::optional<std::string> gallery_url;  // the job's gallery link
  bool run_enabled = false;                // online and no Video AI run in progress
  bool gallery_enabled = false;            // online and no Video AI gallery upload in progress
  std::string video_ai_status;
};

enum class VideoAiProcessingAction { Run, Upload, OpenGallery, NewSession };

std::optional<VideoAiProcessingAction> draw_video_ai_processing_screen(const VideoAiProcessingView& view);

}  // namespace views::processing
