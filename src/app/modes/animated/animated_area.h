#pragma once
// The Animated mode in App: the guest's recording (its job slot and stop flag), the Gallery uploads
// of saved recordings, from the History page's list and from the mode's result screen, and the clip
// of a photo session's saved Result (the one clip job slot, the live-view frames kept at the shot,
// the clip's late upload).
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/channels.h"
#include "base/frame.h"

namespace app {

// The Gallery upload of saved recordings from one screen, and (for the History page) the list of
// the Event's recordings it offers them from.
struct GalleryUploadState {
  Slot<WorkerResult<std::string>> receiver;                               // present while an upload runs
  std::optional<std::string> status;                                      // the line above the controls
  std::optional<std::pair<std::filesystem::path, std::string>> uploaded;  // last upload and its link
  std::optional<std::filesystem::path> in_flight;
  // The recordings list: the (account id, Event id) it was read for, newest first, the page shown.
  std::optional<std::pair<std::string, std::string>> list_scope;
  std::vector<std::filesystem::path> recordings;
  std::size_t page = 0;
  // The list is read again when it is next drawn.
  void forget_list() {
    list_scope.reset();
    recordings.clear();
  }
};

// The success message of a clip job: the saved Result's file and the clip made beside it.
struct ClipOutcome {
  std::filesystem::path result_path;
  std::filesystem::path clip_path;
};

struct AnimatedArea {
  // The recording: its slot (the saved clip's path, or the text of what failed) and the stop flag
  // shared with it, both present while it runs.
  Slot<WorkerResult<std::filesystem::path>> recording_rx;
  std::shared_ptr<std::atomic<bool>> recording_stop_flag;
  GalleryUploadState recordings;     // the History page's recordings list
  GalleryUploadState result_upload;  // the Animated result screen
  // The one clip job slot of photo sessions: a Live clip or an Animated output of the Result just
  // saved.
  Slot<WorkerResult<ClipOutcome>> animated_rx;
  // The live-view frames collected when the shot was asked for, before the preview let go of the
  // camera; the capture request takes them.
  std::vector<RgbaFrame> shot_live_frames;
  // The clip's upload to a Result already in the Gallery.
  Slot<WorkerResult<std::monostate>> clip_upload_rx;
};

}  // namespace app
