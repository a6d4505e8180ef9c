#pragma once
// The tethered studio's fields of App: the Studio settings and the editor's working state (the
// page's form), the active Event's originals and the selected one with its working preview and
// texture, the capture-or-import slot and the export slot, and the Studio status text.
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/channels.h"
#include "base/error.h"
#include "image/image.h"
#include "platform/window.h"
#include "studio/originals.h"
#include "views/modes/studio/studio_page.h"

namespace app {

// The one message of an export job (check or approval): the ids it was started with, and its text.
struct StudioExportMessage {
  std::string account_id;
  std::string event_id;
  std::string image_id;
  bool failure = false;
  std::string text;
};

struct StudioArea {
  views::studio_page::StudioForm form;  // Studio settings, working recipe, editor switches, brush stroke
  std::string studio_status;
  std::vector<studio_store::Original> originals;  // the active Event's, newest first
  std::string originals_event;                    // the Event of that listing; empty: list again
  std::string selected_id;
  std::optional<image::RgbaImage> preview;                  // the working preview, at most 800 × 800
  std::optional<platform::Texture> texture;                 // "studio-original"
  std::optional<std::string> preview_failure;               // the selected original's preview could not be made
  Slot<WorkerResult<studio_store::Original>> originals_rx;  // a capture or an import
  Slot<StudioExportMessage> export_rx;                      // the export check or the approval

  // The Studio store's operations (construct_studio installs the real ones; tests may replace them).
  std::function<core::Result<std::filesystem::path>()> originals_root;
  std::function<core::Result<studio_store::Original>(const std::filesystem::path& root, const std::string& account_id,
                                                     const std::string& event_id, std::span<const std::uint8_t> jpeg)>
      capture_original;
  std::function<core::Result<studio_store::Original>(const std::filesystem::path& root, const std::string& account_id,
                                                     const std::string& event_id, const std::filesystem::path& capture,
                                                     const std::optional<std::filesystem::path>& companion)>
      import_original;
};

}  // namespace app
