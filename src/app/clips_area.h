#pragma once
// The clips in App: the one clip job slot of photo sessions (a Live clip or an Animated output of
// the Result just saved) and the live-view frames kept at the shot that is being taken.
#include <filesystem>
#include <vector>

#include "base/channel.h"
#include "base/frame.h"

namespace app {

// The success message of a clip job: the saved Result's file and the clip made beside it.
struct ClipOutcome {
  std::filesystem::path result_path;
  std::filesystem::path clip_path;
};

struct ClipsArea {
  Slot<WorkerResult<ClipOutcome>> animated_rx;
  // The live-view frames collected when the shot was asked for, before the preview let go of the
  // camera; the capture request takes them.
  std::vector<RgbaFrame> shot_live_frames;
};

}  // namespace app
