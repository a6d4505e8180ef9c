/*
 * Uploads saved recordings to the Gallery and drives the two screens that offer this, the History
 * page's recordings list and the Animated mode's result screen. Each frame a screen builds a view
 * from App, polling its upload slot on the way, then draws it and applies the action the drawing
 * returned. The two screens share the upload functions, but each keeps its own GalleryUploadState,
 * so an upload on one does not block the other. Starting an upload fills the slot and in_flight; a
 * later poll turns the worker's message into a link or a status line.
 */
#include "app/modes/animated/animated_recordings.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <system_error>
#include <type_traits>
#include <utility>

#include "app/jobs_booth.h"
#include "app/jobs_camera.h"
#include "app/modes/animated/jobs_animated.h"
#include "app/modes/animated/jobs_clips.h"
#include "app/result_screen.h"
#include "app/result_sharing.h"
#include "app/video_files.h"
#include "clips/animated.h"
#include "cloud/api.h"
#include "core/core.h"
#include "core/worker.h"
#include "platform/window.h"
#include "results/results.h"

namespace app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Compares the text of the paths without touching the disk: "a/./b.mp4" equals "a/b.mp4", but a
// relative path never equals its absolute form.
bool same_path(const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); }

// Looks for a .png of the same stem, so "x.gif" needs "x.png" beside it. A file system error
// counts as no preview instead of throwing.
bool has_gif_preview(const fs::path& recording) {
  std::error_code ec;
  fs::path png = recording;
  png.replace_extension(".png");
  return fs::is_regular_file(png, ec);
}

// Falls back to the configured back end when there is no client, so a saved link can still be
// looked up while signed out.
std::string origin_of(const App& app) {
  return app.account.client ? app.account.client->origin : api::backend_origin();
}

}  // namespace

// ---- Gallery upload of one recording ----

share::GalleryButtonView gallery_button_for(const GalleryUploadState& state, const fs::path& recording,
                                            const std::optional<session::AccountSession>& session) {
  using Kind = share::GalleryButtonView::Kind;
  share::GalleryButtonView v;
  // The order of the checks matters. A link from an upload kept in this state is offered even
  // without a session, because this test comes before the session test.
  if (state.uploaded && same_path(state.uploaded->first, recording)) {
    v.kind = Kind::OpenLink;
    v.link = state.uploaded->second;
    return v;
  }
  if (!session) return v;
  if (auto link = animated::recording_gallery_link(recording, session->origin)) {
    v.kind = Kind::OpenLink;
    v.link = *link;
    return v;
  }
  // An .mp4 can be uploaded as it is; any other recording needs its .png, or the view is returned
  // without an upload button kind.
  if (recording.extension() != ".mp4" && !has_gif_preview(recording)) return v;
  v.kind = Kind::Upload;
  // One slot serves the whole state, so a running upload disables the button of every other
  // recording drawn from it.
  v.enabled = !state.receiver.has_value();
  return v;
}

void poll_gallery_upload(GalleryUploadState& state) {
  poll_slot(
      state.receiver,
      [&](WorkerResult<std::string> m) {
        // A failure leaves `uploaded` alone, so the link of an earlier upload stays usable.
        if (!m) {
          state.status = "Gallery upload: " + m.error();
        } else if (state.in_flight) {
          // The message carries only the link; in_flight says which recording it belongs to, so it
          // must be read before the reset below.
          state.uploaded = std::pair{*state.in_flight, *m};
        } else {
          state.uploaded.reset();
        }
        state.in_flight.reset();
      },
      [&] {
        state.in_flight.reset();
        state.status = "Gallery upload stopped";
      });
}

void start_gallery_upload(GalleryUploadState& state, const session::AccountSession& session,
                          const std::string& event_id, const fs::path& recording) {
  // Both callers test state.receiver first, as this function does not. A second start during an
  // upload would overwrite in_flight, and a link could be paired with the wrong recording.
  state.in_flight = recording;
  state.status.reset();
  // The job captures copies, since it may still run after the caller's references are gone.
  start_job(state.receiver,
            [session, event_id, recording] { return gallery_upload_worker(session, event_id, recording); });
}

void open_gallery_link(GalleryUploadState& state, const std::string& link) {
  auto ok = core::open_with_shell(link);
  if (ok)
    state.status.reset();
  else
    state.status = ok.error().text;
}

std::optional<session::AccountSession> recordings_session(const App& app) {
  const auto& a = app.account;
  if (!a.backend_online || !a.client || !a.account_id || !a.account_name) return std::nullopt;
  return api::session_from_client(*a.client, *a.account_id, *a.account_name);
}

// ---- the History page's recordings list ----

void reload_recordings(GalleryUploadState& state, const std::string& account_id, const std::string& event_id) {
  // The scope is set before anything can fail. A failed read therefore counts as loaded and shows
  // its error, instead of leaving the list stale.
  state.list_scope = std::pair{account_id, event_id};
  state.recordings.clear();
  state.page = 0;
  state.status.reset();
  auto root = results::results_folder();
  if (!root) {
    state.status = "Could not read recordings: " + root.error().text;
    return;
  }
  auto listed = animated::list_recordings(*root, account_id, event_id);
  if (!listed) {
    state.status = "Could not read recordings: " + listed.error().text;
    return;
  }
  state.recordings = std::move(*listed);
}

views::recordings::RecordingsListView recordings_list_view(App& app, const std::string& account_id,
                                                           const std::string& event_id) {
  GalleryUploadState& st = app.animated.recordings;
  poll_gallery_upload(st);
  views::recordings::RecordingsListView v;
  // A list read for another account or Event is stale: the view then carries only the status and
  // busy flag, never the other scope's rows.
  v.stale = !st.list_scope || st.list_scope->first != account_id || st.list_scope->second != event_id;
  v.status = st.status;
  v.busy = st.receiver.has_value();
  if (v.stale) return v;
  // The clamped page is written back, so the stored page, the page shown and the row range agree.
  st.page = views::recordings::clamp_page(st.page, st.recordings.size());
  v.count = st.recordings.size();
  v.page = st.page;
  const auto session = recordings_session(app);
  const auto range = views::recordings::page_range(st.page, st.recordings.size());
  for (std::size_t i = range.begin; i < range.end; ++i)
    v.rows.push_back({st.recordings[i], gallery_button_for(st, st.recordings[i], session)});
  return v;
}

void apply_recordings_action(App& app, const std::string& account_id, const std::string& event_id,
                             const views::recordings::RecordingsListAction& action) {
  namespace vr = views::recordings;
  GalleryUploadState& st = app.animated.recordings;
  std::visit(
      [&](const auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, vr::ReloadRecordings>) {
          // Must be worked out before reload_recordings, which overwrites list_scope. Reloading
          // the same scope keeps the last uploaded link; a new scope drops it.
          const bool new_scope =
              !st.list_scope || st.list_scope->first != account_id || st.list_scope->second != event_id;
          if (new_scope) st.uploaded.reset();
          reload_recordings(st, account_id, event_id);
        } else if constexpr (std::is_same_v<A, vr::ShowRecordingsPage>) {
          st.page = vr::clamp_page(act.page, st.recordings.size());
        } else {
          const fs::path& rec = act.recording;
          std::visit(
              [&](const auto& row) {
                using R = std::decay_t<decltype(row)>;
                if constexpr (std::is_same_v<R, share::UploadToGallery>) {
                  if (st.receiver) return;
                  if (auto session = recordings_session(app)) start_gallery_upload(st, *session, event_id, rec);
                } else if constexpr (std::is_same_v<R, share::OpenGalleryLink>) {
                  open_gallery_link(st, row.link);
                } else if constexpr (std::is_same_v<R, guest::OpenRecording>) {
                  // open_video_path returns text only on failure, so this assignment also clears
                  // an old message on success.
                  st.status = open_video_path(rec, "Could not open recording: ");
                } else if constexpr (std::is_same_v<R, guest::OpenRecordingFolder>) {
                  st.status = open_video_path(rec.parent_path(), "Could not open recording folder: ");
                } else {
                  // The success prefix passed here is the one starts_with tests below, so the two
                  // literals must stay equal. When no text comes back, the status is left
                  // unchanged.
                  if (auto text = save_video_as(rec, "Saved recording: ", "Could not save recording: ")) {
                    // Success clears the list's message; a failure replaces it.
                    st.status = text->starts_with("Saved recording: ") ? std::nullopt : text;
                  }
                }
              },
              act.action);
        }
      },
      action);
}

void draw_recordings_section(App& app) {
  const auto& a = app.account;
  if (!a.account_id || a.active_event_id.empty()) return;
  const std::string account_id = *a.account_id;
  const std::string event_id = a.active_event_id;
  const auto view = recordings_list_view(app, account_id, event_id);
  if (auto action = views::recordings::draw_animated_recordings_section(view)) {
    apply_recordings_action(app, account_id, event_id, *action);
    // The view was built before the action was applied, so another frame is needed to show its
    // effect.
    platform::wake_gui();
  }
}

// ---- the Animated mode's result screen ----

namespace {

// The in-app player of the session's recording.
void recording_player_view(const App& app, guest::AnimatedResultView& v) {
  const CameraArea& c = app.camera;
  v.player_message = c.video_preview_status;
  if (!v.recording) return;
  // The player's state lives in the camera area and may belong to another file. Playing and the
  // frame picture both depend on this match.
  v.previewing = c.video_preview_path && same_path(*c.video_preview_path, *v.recording);
  v.playing = v.previewing && c.video_preview_playing;
  if (v.previewing && c.video_preview_texture) v.frame = &*c.video_preview_texture;
}

}  // namespace

guest::AnimatedResultView animated_result_view(App& app, Frame& frame) {
  BoothArea& b = app.booth;
  guest::AnimatedResultView v;
  if (!b.session) return v;
  const guest::ResultSettings s = guest::result_settings(booth_session_event(app));
  const std::uint32_t timeout = app.settings.timing.resultIdleTimeoutSec;
  // The idle time starts at the first frame that draws the result, not when the recording ended.
  if (!b.result_shown_at) b.result_shown_at = frame.now;
  if (timeout > 0) {
    // Falls from 1 towards 0: with a 30 s timeout, 12 s in gives 1 - 12/30 = 0.6. It is not
    // clamped, so the last frame can go slightly below 0.
    v.idle_left = 1.0f - static_cast<float>(seconds_between(*b.result_shown_at, frame.now) / timeout);
    frame.request_repaint_after(250ms);
  }
  v.actions_first = app.settings.welcome_screen.resultActionsLeft;
  v.recording = b.session->result_path;
  // With a timeout of 0 the screen never ends by itself, so a new session is offered even if the
  // Event's settings turn it off.
  v.new_session = s.new_session || timeout == 0;
  recording_player_view(app, v);
  if (!v.recording) return v;
  GalleryUploadState& st = app.animated.result_upload;
  poll_gallery_upload(st);
  v.gallery_status = st.status;
  v.gallery_busy = st.receiver.has_value();
  if (v.gallery_busy) frame.request_repaint_after(100ms);
  v.gallery = gallery_button_for(st, *v.recording, recordings_session(app));
  std::optional<std::string> link;
  if (v.gallery.kind == share::GalleryButtonView::Kind::OpenLink) link = v.gallery.link;
  // Without a session the button view may hold no link, so the saved one is looked up here and the
  // QR code can still be shown.
  if (!link) link = animated::recording_gallery_link(*v.recording, origin_of(app));
  if (s.qr && link && app::ensure_gallery_qr(app.results, *link)) v.gallery_qr = &*app.results.gallery_qr_texture;
  v.download = s.download;
  return v;
}

void apply_animated_result_action(App& app, Frame& frame, const guest::AnimatedResultAction& action,
                                  ResultScreenRequests& out) {
  BoothArea& b = app.booth;
  if (!b.session) return;
  const std::optional<fs::path> rec = b.session->result_path;
  GalleryUploadState& st = app.animated.result_upload;
  std::visit(
      [&](const auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, guest::NewAnimatedSession>) {
          guest::end_result(app, false, out);
        } else if constexpr (std::is_same_v<A, guest::StopRecordingPreview>) {
          out.stop_video = true;
        } else if constexpr (std::is_same_v<A, share::OpenGalleryLink>) {
          open_gallery_link(st, act.link);
        } else {
          // The actions from here on need the file. This return leaves only the visitor, so the
          // repaint at the end is still requested.
          if (!rec) return;
          if constexpr (std::is_same_v<A, share::UploadToGallery>) {
            if (st.receiver) return;
            // Uses the Event the session was started with, whereas the History list uploads to the
            // Event it is showing.
            if (auto session = recordings_session(app))
              start_gallery_upload(st, *session, b.session->config.event_id, *rec);
          } else if constexpr (std::is_same_v<A, guest::PlayRecording>) {
            out.play_video = *rec;
          } else if constexpr (std::is_same_v<A, guest::DownloadRecording>) {
            if (auto text = save_video_as(*rec, "Saved recording: ", "Could not save recording: "))
              set_status(app, *text);
          } else if constexpr (std::is_same_v<A, guest::OpenRecording>) {
            auto failed = open_video_path(*rec, "Could not open recording: ");
            set_status(app, failed.value_or("Opened recording"));
          } else if constexpr (std::is_same_v<A, guest::OpenRecordingFolder>) {
            auto failed = open_video_path(rec->parent_path(), "Could not open recording folder: ");
            set_status(app, failed.value_or("Opened recording folder"));
          }
        }
      },
      action);
  frame.request_repaint_after(0ms);
}

void draw_animated_result_screen(App& app, Frame& frame, ResultScreenRequests& out) {
  const guest::AnimatedResultView view = animated_result_view(app, frame);
  const auto action = guest::draw_animated_result_screen(view);
  if (action) apply_animated_result_action(app, frame, *action, out);
  // The idle timeout ends the Result by itself.
  BoothArea& b = app.booth;
  const std::uint32_t timeout = app.settings.timing.resultIdleTimeoutSec;
  // The phase is tested again because the action just applied may already have ended the Result.
  if (b.session && b.session->phase == guest::BoothPhase::Result && timeout > 0 && b.result_shown_at &&
      seconds_between(*b.result_shown_at, frame.now) >= static_cast<double>(timeout))
    guest::end_result(app, false, out);
}

}  // namespace app
