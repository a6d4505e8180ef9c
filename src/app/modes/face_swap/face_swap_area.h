#pragma once
// The Face Swap area of App: the account's Face Swap Styles and settings as last read from the back
// end, the three jobs that keep them (styles with one change, thumbnails, settings), the Face Swap
// page's state (type filter, new Style type, the crop queue of images waiting for upload, the
// pending deletion) and its status text; the catalog view with the Style thumbnails, which the
// guest's Style choice reads; and the Result's Frames section and upload error.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/channels.h"
#include "app/shell_area.h"
#include "face_swap/face_swap_job.h"
#include "face_swap/face_swap_job_run.h"
#include "face_swap/face_swap_styles.h"
#include "image/image.h"
#include "platform/window.h"
#include "views/modes/face_swap/face_swap_page.h"

namespace app {

// The request of one styles job: a change (or none), then always a fresh catalog.
using FaceSwapStyleRequest = views::face_swap::StylesRequest;

struct FaceSwapStylesMessage {
  WorkerResult<std::vector<face_swap::FaceSwapStyle>> styles = std::unexpected(std::string());
  std::string account_id;
  std::optional<std::string> operation_error;  // the change's failure, beside the fresh list
  bool uploaded = false;                       // an upload ran
  std::uint64_t upload_count = 0;              // images it uploaded
};

struct FaceSwapThumbnailMessage {
  std::string account_id;
  std::string key;                        // the Style's thumbnail address
  std::optional<image::RgbaImage> image;  // none: the download or the decode failed
};

// The guest's Face Swap jobs: a run (to the Result file) and an upload (to the gallery Result id).
struct FaceSwapRunMessage {
  std::string account_id, job_id;
  WorkerResult<std::filesystem::path> result = std::unexpected(std::string());
};
struct FaceSwapUploadMessage {
  std::string account_id, job_id;
  WorkerResult<std::string> result = std::unexpected(std::string());
};

// The Frames section's jobs: one framed preview, and the offered frames with small previews.
struct FaceSwapFramePreviewMessage {
  std::string account_id, job_id, template_id;
  std::array<float, 2> position{50.0F, 50.0F};
  WorkerResult<std::vector<std::uint8_t>> png = std::unexpected(std::string());
};
struct FaceSwapFrameChoice {
  std::string template_id, label;
  std::optional<std::vector<std::uint8_t>> thumbnail;  // PNG within 120 × 160; none: not rendered
};
struct FaceSwapFrameChoicesMessage {
  std::string account_id, job_id;
  std::vector<FaceSwapFrameChoice> choices;  // at most 24
  std::uint64_t hidden = 0;                  // offered frames not listed
};
// An offered frame as the section shows it.
struct FaceSwapFrameShown {
  std::string template_id, label;
  std::optional<platform::Texture> thumbnail;
};

// What the Face Swap Style choice shows of the Style catalog: each Style with its owner and type,
// and the thumbnails that have arrived, by thumbnail address (an empty texture: it could not be
// fetched).
struct FaceSwapStyleCard {
  std::string id;
  std::string owner_user_id;
  std::string name;
  std::string type;           // "male", "female" or "couple"
  std::string thumbnail_key;  // the Style's thumbnail address, its key in `thumbnails`
};
struct FaceSwapCatalogView {
  std::vector<FaceSwapStyleCard> styles;
  std::map<std::string, platform::Texture, std::less<>> thumbnails;
};

// The settings job's request: 2 reads the settings; 0 and 1 set `useAdminStyles` first.
inline constexpr std::uint8_t kFaceSwapSettingsLoad = 2;

struct FaceSwapArea {
  std::vector<face_swap::FaceSwapStyle> styles;         // the list last applied, catalog order
  std::optional<face_swap::FaceSwapSettings> settings;  // absent until the first read
  std::optional<std::string> settings_account;          // the account the settings job last ran for
  std::string status;                                   // the Face Swap page's status line
  views::face_swap::FaceSwapPageState page;             // filter, new type, crop queue, pending delete
  bool preview_queue_made = false;                      // preview mode queued its sample image once

  Slot<FaceSwapStylesMessage> styles_rx;
  std::optional<Instant> styles_at;  // when the last styles job started
  Slot<FaceSwapThumbnailMessage> thumbnails_rx;
  Slot<AccountResult<face_swap::FaceSwapSettings>> settings_rx;

  // The guest's saved jobs.
  Slot<FaceSwapRunMessage> capture_rx;              // the job run (submit, poll, download)
  Slot<FaceSwapUploadMessage> run_rx;               // the Result's gallery upload
  std::vector<face_swap_job::FaceSwapJob> jobs;     // the signed-in account's, newest first
  std::optional<std::string> jobs_account;          // the account `jobs` was read for; empty: read again
  std::string jobs_notice;                          // unreadable jobs or a failed listing
  std::set<std::string, std::less<>> auto_uploads;  // "<account>/<job id>" started automatically
  face_swap_job::RunPolling polling;                // the run's status requests (tests shorten the pause)
  std::optional<Instant> upload_scan_at;            // finished Results last offered to the upload queue
  std::optional<std::string> pending_auto_upload;   // a request made while an upload held the job

  // The Frames section of the Face Swap Result on show: the choice being edited (taken from the
  // job when another job shows), the offered frames, the preview and their jobs.
  std::optional<std::string> frame_job_id;
  std::optional<std::string> frame_template_id;  // none: "No Frame"
  std::array<float, 2> frame_position{50.0F, 50.0F};
  std::optional<Instant> frame_changed_at;  // an automatic preview is due after this change
  std::vector<FaceSwapFrameShown> frame_choices;
  std::uint64_t frame_hidden = 0;
  std::optional<platform::Texture> frame_preview;  // "face-swap-frame-preview"
  Slot<FaceSwapFramePreviewMessage> frame_preview_rx;
  Slot<FaceSwapFrameChoicesMessage> frame_rx;
  // The failure of the last Gallery upload of a Face Swap Result (cleared by the next run or frame).
  std::optional<std::string> upload_error;
  // The Style catalog as the guest's Style choice shows it.
  FaceSwapCatalogView catalog;
  // The Processing card's "View Result": the job id and its Result's picture (none: it could not be read).
  std::optional<std::pair<std::string, std::optional<platform::Texture>>> result_preview;
};

}  // namespace app
