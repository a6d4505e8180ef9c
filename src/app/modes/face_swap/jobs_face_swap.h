#pragma once
// The Face Swap Style jobs and page over App: the styles job (one change, then the catalog), the
// thumbnail job (one Style's thumbnail at a time), the settings job (read, or switch the shared
// platform Styles), what their messages change, the account switch's reset, the face guide at
// start-up, and the page "faceSwap" with its image import.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "app/modes/mode_context.h"

namespace app {

// The session a Face Swap job's worker gets: none in preview mode, offline, or with nobody signed in.
std::optional<session::AccountSession> face_swap_worker_session(ModeReading ctx);

// Starts the styles job, or silently drops the request (preview mode, offline, one running, nobody
// signed in, no usable session).
void start_face_swap_styles_refresh(App& app, FaceSwapStyleRequest request);
void refresh_face_swap_styles(App& app);
FaceSwapStylesMessage face_swap_styles_worker(const session::AccountSession& session, std::string account_id,
                                              const FaceSwapStyleRequest& request);
// Applies a finished thumbnail, then starts the next download the Styles of the filter need.
void start_face_swap_thumbnails(App& app, std::string_view type_filter);
FaceSwapThumbnailMessage face_swap_thumbnail_worker(const session::AccountSession& session,
                                                    const face_swap::FaceSwapStyle& style);
// The thumbnail the worker sends: scaled by min(240 / w, 360 / h); none for an image that does not
// decode within 2048 × 2048 and 24 MiB.
std::optional<image::RgbaImage> face_swap_thumbnail_picture(std::span<const std::uint8_t> bytes);
// `request`: kFaceSwapSettingsLoad reads; 0 or 1 sets `useAdminStyles` first.
void start_face_swap_settings_sync(App& app, std::uint8_t request);

void apply_face_swap_styles_message(App& app, FaceSwapStylesMessage message);
void apply_face_swap_settings_message(App& app, AccountResult<face_swap::FaceSwapSettings> message);

// Another account signed in (or none): its Styles, thumbnails, settings and their jobs are dropped.
void reset_face_swap_state(ModeContextOf<FaceSwapArea> ctx);
// The face guide's settings into the booth (scale 1, offset 0 on any failure).
void load_face_guide(ModeContext ctx);
// The page's import of chosen image files into the crop queue; sets the Face Swap status text.
void import_face_swap_files(App& app, const std::vector<std::filesystem::path>& files);
// The per-frame refreshes of the page "faceSwap" and of a Face Swap booth session.
void face_swap_page_refreshes(App& app, const Frame& frame);
// The page "faceSwap": draws it and carries out its action.
void run_face_swap_page(App& app);
// Preview mode's sample Styles, so the page shows its grid without an account.
void preview_sample_face_swap(ModeContextOf<FaceSwapArea> ctx);

}  // namespace app
