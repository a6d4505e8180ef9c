#pragma once
// The tethered studio's App-side operations: capturing an original and importing one (jobs),
// listing the active Event's originals, opening one with its recipe and preview, the preview texture
// (GUI thread), and the two export jobs: the free check and the approved export with its Gallery
// queue entry.
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "app/jobs_capture.h"
#include "cloud/session.h"
#include "image/image.h"
#include "studio/originals.h"
#include "studio/tone_recipe.h"

namespace app {

// The tethered Studio capture: a new Studio original of the active Event from the selected camera.
// Silent whenever the camera, the account or the Event is not free for it.
struct StudioCaptureRequest {
  std::string account_id;
  std::string event_id;
  std::optional<std::string> camera_id;
  std::string capture_format;
  camera::WebcamResolution resolution = camera::WebcamResolution::K4;
  PhotoCapturer capture_photo;
  // The Studio store's operations (copies of the studio area's).
  decltype(StudioArea::originals_root) originals_root;
  decltype(StudioArea::capture_original) capture_original;
  decltype(StudioArea::import_original) import_original;
};
void start_studio_capture(App& app);
WorkerResult<studio_store::Original> studio_capture_worker(const StudioCaptureRequest& request);
// The capture-or-import message: the Studio status text, and the originals are listed again.
void poll_studio_capture(App& app, Frame& frame);

// The picture scaled down to fit within 800 × 800, aspect kept (each side at least 1).
image::RgbaImage studio_preview_image(image::RgbaImage decoded);

void start_studio_originals_import(App& app, const std::filesystem::path& original,
                                   const std::optional<std::filesystem::path>& companion);
void load_studio_originals(App& app);
void select_studio_original(App& app, const std::string& image_id);
// Renders the working preview with the recipe (or untouched while "Show original" is on).
void load_studio_original_texture(App& app);

// What an export job owns (copies taken at the click).
struct StudioExportRequest {
  std::string account_id;
  std::string event_id;
  std::string image_id;
  studio_store::ToneRecipe recipe;
  std::filesystem::path root;  // the Studio originals root
};
StudioExportMessage run_studio_export_check(const StudioExportRequest& request);

struct StudioApprovalRequest {
  StudioExportRequest export_request;
  session::AccountSession session;
  std::filesystem::path chosen;  // where the operator saves the JPEG
  bool approve = true;           // false: confirm an earlier approval only
  std::filesystem::path data_dir;
};
StudioExportMessage run_studio_export_approval(const StudioApprovalRequest& request);
// The approved export's Gallery step: the studio-exports copy and its upload queue entry, under the
// queue's lock. Returns the success text, or the failure text.
std::pair<bool, std::string> queue_studio_export(const StudioApprovalRequest& request,
                                                 std::span<const std::uint8_t> jpeg);

// Starters used by the page ("Check export JPEG", the two approval buttons after the save dialog).
void start_studio_export_check(App& app);
void start_studio_export_approval(App& app, const std::filesystem::path& chosen, bool approve);
// The export slot's message: shown only for the current account, Event and original.
void poll_studio_export(App& app, Frame& frame);

}  // namespace app
