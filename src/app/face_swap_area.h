#pragma once
// The Face Swap area of App: the account's Face Swap Styles and settings as last read from the back
// end, the three jobs that keep them (styles with one change, thumbnails, settings), the Face Swap
// page's state (type filter, new Style type, the crop queue of images waiting for upload, the
// pending deletion) and its status text. The Style thumbnails themselves live in the booth's
// catalog view (`BoothArea::face_swap_catalog`), which the guest's Style choice reads too.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/shell_area.h"
#include "base/channel.h"
#include "face_swap/face_swap_styles.h"
#include "image/image.h"
#include "platform/window.h"
#include "views/face_swap_page.h"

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
};

}  // namespace app
