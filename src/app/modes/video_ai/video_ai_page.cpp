// The Video AI pages over App: the settings page ("reviewAi"), whose held copy of the settings
// follows the active Event and whose stored source video gets the in-app preview control, and the
// Processing page's card of a selected Video AI job.
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

#include <imgui.h>
#include "app/jobs_camera.h"
#include "app/jobs_events.h"
#include "app/modes/video_ai/jobs_video_ai.h"
#include "app/modes/video_ai/video_ai_result_card.h"
#include "app/result_sharing.h"
#include "cloud/api.h"
#include "cloud/event_settings.h"
#include "core/core.h"
#include "platform/window.h"

#include "booth/guest_session.h"
#include "ui/cards.h"
#include "ui/textures.h"
#include "ui/widgets.h"
#include "video_ai/video_ai_settings.h"
#include "views/modes/video_ai/video_ai_job_card.h"
#include "views/modes/video_ai/video_ai_page.h"
#include "views/modes/video_ai/video_ai_processing.h"
#include "views/result_sharing.h"
#include "views/video_sharing.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using settings_ui::VideoAiPageAction;

// The held copy follows the active Event (the defaults without an account or a data folder).
void follow_active_event(App& app) {
  // Called at the start of each frame of the settings page. While the key stays the same the held
  // copy is left alone, so edits not yet saved survive from frame to frame; a change of account or
  // Event replaces them. Account "a1" with Event "e7" gives "a1/e7", and signing out gives "/e7",
  // which counts as a change too.
  VideoAiArea& v = app.video_ai;
  const std::string key = app.account.account_id.value_or("") + "/" + app.account.active_event_id;
  if (v.settings_event == key) return;
  // The key is stored before the load, so a load that fails is not tried again on every frame: the
  // defaults set below then stay until the key differs.
  v.settings_event = key;
  v.video_ai_settings = video_ai::default_video_ai_settings();
  auto root = video_ai::video_ai_settings_root();
  if (!root || !app.account.account_id || app.account.active_event_id.empty()) return;
  if (auto loaded = video_ai::load_video_ai_settings(*root, *app.account.account_id, app.account.active_event_id))
    v.video_ai_settings = std::move(*loaded);
}

// Finds the Event's JSON by its id, or null when it is not listed. The pointer leads into
// app.account.events, so use it before anything changes that list.
const nlohmann::json* listed_event(const App& app, const std::string& id) {
  // The type checks must come before get_ref, which throws on a value that is not a string;
  // entries of another shape are passed over.
  for (const auto& e : app.account.events)
    if (e.is_object() && e.contains("id") && e["id"].is_string() && e["id"].get_ref<const std::string&>() == id)
      return &e;
  return nullptr;
}

// The Event's copy of the Video AI settings, sent on the Events job's worker. The settings' own
// rules come first: nothing is sent for values they refuse.
std::function<api::Status(api::ApiClient&, const std::string&, const nlohmann::json&)> save_video_ai_event_settings(
    const video_ai::VideoAiSettings& settings) {
  // Copied by value into the returned function, because that runs later on a worker while the page
  // may go on editing the settings. Only the audio mode, voice and speech are taken; the source
  // video's path is not among them.
  event_settings::VideoAiFields fields{settings.video_ai_audio_mode, settings.video_ai_voice, settings.video_ai_speech};
  return [fields](api::ApiClient& client, const std::string& account_id, const nlohmann::json& event) -> api::Status {
    // The rules take whole settings, so the three fields are laid over a default set before they
    // are checked.
    const auto validation = [&fields]() -> std::optional<std::string> {
      video_ai::VideoAiSettings s;
      s.video_ai_audio_mode = fields.audio_mode;
      s.video_ai_voice = fields.voice;
      s.video_ai_speech = fields.speech;
      return video_ai::validate_video_ai_settings(s);
    };
    if (auto done = event_settings::save_video_ai_settings(client, account_id, event, fields, validation); !done)
      return api::fail(done.error());
    return {};
  };
}

// Carries out one press of the settings page. Without a storage folder or an account nothing is
// attempted, since both are needed to reach the stored settings.
void carry_out(App& app, VideoAiPageAction action) {
  VideoAiArea& v = app.video_ai;
  auto root = video_ai::video_ai_settings_root();
  if (!root || !app.account.account_id) {
    v.video_ai_status = "Video AI storage unavailable";
    return;
  }
  const std::string& account = *app.account.account_id;
  const std::string& event_id = app.account.active_event_id;
  video_ai::VideoAiSettings& s = v.video_ai_settings;
  switch (action) {
    case VideoAiPageAction::Save: {
      // The local save comes first, and its failure ends the action, so the Event's copy is never
      // sent for settings that were not stored here.
      if (auto saved = video_ai::save_video_ai_settings(s, *root, account, event_id); !saved) {
        v.video_ai_status = "Could not save Video AI settings: " + saved.error().text;
        return;
      }
      const nlohmann::json* event = listed_event(app, event_id);
      // The Event's copy goes out only when online, outside preview mode and with the Event in the
      // account's list; otherwise the local save stands alone.
      if (app.account.backend_online && !app.shell.preview_mode && event) {
        EventsRequest request;
        request.kind = EventsRequest::SaveModeSettings{*event, save_video_ai_event_settings(s)};
        start_events_sync(app, std::move(request));
      }
      // This line reports the local save; the sending has only been started at this point.
      v.video_ai_status = "Video AI settings saved";
      return;
    }
    case VideoAiPageAction::Import: {
      auto chosen = core::pick_video_ai_source_file();
      // No file came back from the dialog: the status line and the source stay as they were.
      if (!chosen) return;
      auto imported = video_ai::import_video_ai_source(*root, account, event_id, *chosen);
      if (!imported) {
        v.video_ai_status = "Could not import MP4: " + imported.error().text;
        return;
      }
      // The held copy takes the path of the imported file, not of the one picked. The save that
      // follows writes the whole held copy, so other edits still open on the page are stored with
      // it.
      s.video_ai_source = imported->string();
      auto saved = video_ai::save_video_ai_settings(s, *root, account, event_id);
      v.video_ai_status = saved ? "Video AI source saved" : "Could not save Video AI source: " + saved.error().text;
      return;
    }
    case VideoAiPageAction::Remove: {
      auto cleared = video_ai::clear_video_ai_source(s, *root, account, event_id);
      v.video_ai_status =
          cleared ? "Video AI source removed from Event" : "Could not remove source: " + cleared.error().text;
      return;
    }
    case VideoAiPageAction::None:
      return;
  }
}

}  // namespace

void run_video_ai_page(App& app) {
  // Must run before the page is drawn, or the first frame after a change of Event would show and
  // edit the previous Event's settings.
  follow_active_event(app);
  VideoAiArea& v = app.video_ai;
  const bool has_event = !app.account.active_event_id.empty();
  const VideoAiPageAction action =
      settings_ui::draw_video_ai_page(v.video_ai_settings, has_event, false, v.video_ai_status);
  if (action != VideoAiPageAction::None) {
    carry_out(app, action);
    platform::wake_gui();
  }
  // With the error code, is_regular_file answers false for a path it cannot read instead of
  // throwing. The test comes after the action, so a source imported in this frame can get its
  // preview control at once.
  std::error_code ec;
  if (has_event && !v.video_ai_settings.video_ai_source.empty() &&
      fs::is_regular_file(v.video_ai_settings.video_ai_source, ec))
    toggle_video_preview(app, v.video_ai_settings.video_ai_source);
}

}  // namespace app

namespace app {

// ---- the Processing page's Video AI job card ----

void draw_video_ai_jobs_card(App& app, const std::string& job_id) {
  VideoAiArea& v = app.video_ai;
  std::optional<video_ai_job::VideoAiJob> job;
  for (const auto& j : v.video_ai_jobs)
    if (j.id == job_id) {
      // A copy, not a pointer into the list: the view and the action below keep a valid job even
      // if the list is replaced meanwhile.
      job = j;
      break;
    }
  std::optional<video_ai_job::ResultFiles> files;
  // Three things can be absent here: the folder, a readable answer, and the files themselves. In
  // each case `files` stays empty and the card is drawn without a video.
  if (job)
    if (auto root = video_ai_job::video_ai_processing_folder())
      if (auto found = video_ai_job::video_ai_result_files(*job, *root); found && *found) files = std::move(**found);
  views::processing::VideoAiJobCardView view;
  // Null when the id is no longer listed; the card is still drawn, but no action is carried out
  // for it.
  view.job = job ? &*job : nullptr;
  view.online = app.account.backend_online;
  view.run_free = !v.video_ai_rx;
  view.gallery_free = !v.video_ai_gallery_rx;
  if (files) view.result_video = files->video;
  std::optional<views::processing::VideoAiJobCardAction> action;
  ui::plain_card([&] {
    action = views::processing::draw_video_ai_job_card(view);
    if (files) toggle_video_preview(app, files->video);
  });
  // The press is acted on only after the card has been closed, so nothing is started from inside
  // its drawing.
  if (!action || !job) return;
  if (const auto* tap = std::get_if<views::processing::VideoAiJobFileTap>(&*action)) {
    if (files)
      if (auto text = video_ai_card_action_text(files->video, tap->action)) v.video_ai_status = *text;
  } else if (std::holds_alternative<views::processing::RunVideoAiJob>(*action)) {
    start_video_ai_upload(app, job->id);
  } else if (std::holds_alternative<views::processing::UploadVideoAiJob>(*action)) {
    // Whatever is neither a file tap, a run nor an upload ends in the last branch, which opens the
    // gallery link if the job has one.
    start_video_ai_gallery_upload(app, job->id);
  } else if (job->gallery_url) {
    if (auto opened = core::open_with_shell(*job->gallery_url); !opened)
      v.video_ai_status = "Could not open link: " + opened.error().text;
  }
  platform::wake_gui();
}

}  // namespace app

namespace app {

// ---- the guest's processing screen ----

namespace {

// The job's saved Result on the result screen, its decoration locked.
void show_video_ai_result(App& app, const std::filesystem::path& image) {
  ResultsArea& r = app.results;
  // Dropped before the load, so an image that cannot be read leaves no texture rather than an
  // earlier guest's picture.
  r.result_texture.reset();
  if (auto t = texture_from_preview_cache(ImGui::GetCurrentContext(), image, "video-ai-result"))
    r.result_texture = std::move(*t);
  app.booth.result_saved = true;
  r.decoration_locked = true;
  app.booth.result_shown_at.reset();
  app.booth.after_last_photo_until.reset();
}

}  // namespace

// Follows the guest's job by reading it from disk on each frame, and hands over to the result
// screen once its files exist. Needs a session in app.booth, which is dereferenced unchecked.
void run_video_ai_processing_screen(App& app, Frame& frame, const platform::Texture* photo) {
  guest::BoothSession& s = *app.booth.session;
  VideoAiArea& v = app.video_ai;
  views::processing::VideoAiProcessingView view;
  view.actions_first = app.settings.welcome_screen.processingActionsLeft;
  view.photo = photo;
  view.job_id = s.job_id;
  view.run_enabled = app.account.backend_online && !v.video_ai_rx;
  view.gallery_enabled = app.account.backend_online && !v.video_ai_gallery_rx;
  view.video_ai_status = v.guest_status;
  auto root = video_ai_job::video_ai_processing_folder();
  if (s.job_id && app.account.account_id && root) {
    auto loaded = video_ai_job::load_video_ai_job(*root, *app.account.account_id, *s.job_id);
    if (loaded && *loaded) {
      const video_ai_job::VideoAiJob& job = **loaded;
      view.status = job.status;
      view.gallery_url = job.gallery_url;
      auto files = video_ai_job::video_ai_result_files(job, *root);
      // The hand-over happens only if the session accepts the image; otherwise the processing
      // screen is drawn as usual.
      if (files && *files && guest::set_video_ai_result(s, (*files)->image)) {
        show_video_ai_result(app, (*files)->image);
        frame.request_repaint_after(std::chrono::milliseconds(0));
        return;  // handed over: the result screen shows from the next frame
      }
    }
  }
  const auto action = views::processing::draw_video_ai_processing_screen(view);
  if (s.captures.size() >= 2) frame.request_repaint_after(std::chrono::seconds(3));
  // The stored job is read only while a frame is drawn, so this repaint lets a finished Result
  // appear within about two seconds without any input.
  frame.request_repaint_after(std::chrono::seconds(2));
  if (!action) return;
  using Action = views::processing::VideoAiProcessingAction;
  switch (*action) {
    case Action::Run:
      if (s.job_id) start_video_ai_upload(app, *s.job_id);
      break;
    case Action::Upload:
      if (s.job_id) start_video_ai_gallery_upload(app, *s.job_id);
      break;
    case Action::OpenGallery:
      if (view.gallery_url) (void)core::open_with_shell(*view.gallery_url);
      break;
    case Action::NewSession:
      // The session is reset in place, so `s` stays valid. The countdown deadline lives outside it
      // and has to be cleared separately.
      guest::reset_booth_session(s);
      app.booth.capture_countdown_deadline.reset();
      break;
  }
  platform::wake_gui();
}

}  // namespace app

namespace app {

// ---- the result screen's Video AI block ----

std::optional<guest::VideoAiResultView> video_ai_result_view(App& app, const std::string& job_id, bool qr_enabled,
                                                             bool download_enabled) {
  // Nothing is returned unless the account, the folder, the stored job and its Result files are
  // all there; the result screen then has no Video AI block.
  if (!app.account.account_id) return std::nullopt;
  auto root = video_ai_job::video_ai_processing_folder();
  if (!root) return std::nullopt;
  auto loaded = video_ai_job::load_video_ai_job(*root, *app.account.account_id, job_id);
  if (!loaded || !*loaded) return std::nullopt;
  const video_ai_job::VideoAiJob& job = **loaded;
  auto files = video_ai_job::video_ai_result_files(job, *root);
  if (!files || !*files) return std::nullopt;
  guest::VideoAiResultView v;
  if (qr_enabled) {
    // The signed-in client's own origin wins; the default origin serves when there is no client.
    const std::string origin = app.account.client ? app.account.client->origin : api::backend_origin();
    v.gallery_qr = app::gallery_qr(app, origin, job.print_id, job.share_code);
  }
  v.uploaded = job.gallery_url.has_value();
  // Has to be set before the comparison below, which reads v.video.
  v.video = std::move((*files)->video);
  const CameraArea& c = app.camera;
  // The player is shared through app.camera and may hold another video. If it plays b.mp4 while
  // this Result is a.mp4, previewing is false, and so playing is false and no frame is passed.
  v.previewing = c.video_preview_path && *c.video_preview_path == v.video;
  v.playing = v.previewing && c.video_preview_playing;
  // Points at the texture held in app.camera, so the view must not be used after that texture is
  // replaced or reset.
  if (v.previewing && c.video_preview_texture) v.preview_frame = &*c.video_preview_texture;
  v.player_message = c.video_preview_status;
  v.download = download_enabled;
  return v;
}

}  // namespace app
