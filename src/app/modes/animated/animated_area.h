#pragma once
// The Animated mode in App: the guest's recording (its job slot and stop flag) and the Gallery
// uploads of saved recordings, from the History page's list and from the mode's result screen.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/channel.h"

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

struct AnimatedArea {
  // The recording: its slot (the saved clip's path, or the text of what failed) and the stop flag
  // shared with it, both present while it runs.
  Slot<WorkerResult<std::filesystem::path>> recording_rx;
  std::shared_ptr<std::atomic<bool>> recording_stop_flag;
  GalleryUploadState recordings;     // the History page's recordings list
  GalleryUploadState result_upload;  // the Animated result screen
};

}  // namespace app
