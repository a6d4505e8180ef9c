#pragma once
// The App a test starts from, set up in one place: the account and its Events, the page on screen,
// preview mode, the back end's reach, the guest's visit (reached through the guest flow's own
// operations, never by writing the session), and each area's state a test needs where no function of
// the program reaches it directly (a job running, a timer, a status line, a page's form filled in). Tests then drive
// the program's own functions and read App's fields to check what those did; where these states live in App is this
// file's concern, not each test's.
//
//   app_builder::given(app).signed_in("acc-1").events({event}).active_event("ev-1").on_page("booth");
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/jobs_booth.h"
#include "booth/guest_session.h"
#include "upload_test_support.h"

namespace app_builder {

// The background jobs, and the flags of work under way, that a test finds running or not.
enum class Job {
  UploadRun,          // the upload queue's run
  Capture,            // the guest capture job
  CaptureRequest,     // a guest capture asked for and not answered
  AnimatedClip,       // the Animated clip output job
  Recording,          // an Animated recording
  CameraTest,         // the Camera page's test photo
  Insta360,           // an Insta360 command holding the camera
  OtherCamera,        // another camera job (a capture, a test photo …) holding the camera
  PrintSubmission,    // a print submission
  HoroscopeSettings,  // the Horoscope settings load
};

// The booth's timers: when a step last ran, or runs next, or until when it lasts.
enum class Timer {
  HeartbeatDue,            // the next heartbeat (and upload run)
  CaptureFlashUntil,       // the capture flash
  AfterLastPhotoUntil,     // the preparing time after the last photo
  ResultShownSince,        // the Result on show (nothing: its idle time has not begun)
  PrintResumeDue,          // the print queue controller's next look
  PrintSystemQueueDue,     // the print system queue's next refresh
  AiCatalogRefreshed,      // the AI Style catalog's last refresh
  HoroscopeUploadScanned,  // the scan for finished cards to upload (nothing: due at once)
};

// The status lines besides the main one (set with app::set_status).
enum class Line {
  Operator,         // the top bar's
  Camera,           // the Camera page's
  Billing,          // the Billing page's
  Update,           // the update check's
  Ai,               // the AI Booth page's
  AiProcessing,     // the AI processing line (the Processing page and the guest's processing screen)
  VideoAi,          // the Video AI pages' and the Processing card's
  Horoscope,        // the Horoscope page's and the card screen's
  HoroscopeResult,  // the Horoscope Result's (its upload, the Processing page)
};

// What a restart leaves unread or unmade: the next step that needs it reads or makes it afresh.
enum class Fresh {
  HoroscopeJobs,       // the Horoscope job list, read for no account yet
  FaceSwapJobs,        // the Face Swap job list, read for no account yet
  Recordings,          // the Animated recordings list and its uploads' state
  PrinterReadiness,    // the selected printer's readiness, not checked
  FaceSwapThumbnails,  // no Style thumbnails loaded
  HistoryPreview,      // no preview of a local Result made
  ScreenSaver,         // the idle booth's screen saver: no photos, no idle time counted
};

// The Face Swap Style a guest picks (owner, Style id, type).
struct FaceSwapPick {
  std::string owner = "owner-1", style = "style-1", type = "male";
};

class Given {
 public:
  explicit Given(app::App& app) : app_(app) {}

  // Signed in: the account's id and name, as the sign-in leaves them (`app::signed_in` holds).
  Given& signed_in(std::string account_id, std::string name = "Booth Co") {
    app_.account.account_id = std::move(account_id);
    app_.account.account_name = std::move(name);
    return *this;
  }
  // Signed in to this fake back end: the account's client signed in there as `account_id`
  // (upload_test::signed_in_client), the account as the sign-in leaves it, and the back end reached.
  Given& signed_in_to(fakes::FakeBackend& backend, std::string account_id, std::string name = "Studio One") {
    client(upload_test::signed_in_client(backend, account_id));
    signed_in(std::move(account_id), std::move(name));
    return online(true);
  }
  // Only the account id, before the sign-in named the account (`app::signed_in` does not hold).
  Given& account_id(std::string account_id) {
    app_.account.account_id = std::move(account_id);
    return *this;
  }
  // The account's name gone (as before the sign-in named it); the id stays.
  Given& no_account_name() {
    app_.account.account_name.reset();
    return *this;
  }
  // Signed out: no account id (the name stays as it was).
  Given& no_account() {
    app_.account.account_id.reset();
    return *this;
  }
  // The last desktop sync: the account's quota it read (nothing: none received), and when given its
  // content version and its start.
  Given& desktop_synced(std::optional<nlohmann::json> quota, std::optional<std::string> content_version = std::nullopt,
                        std::optional<app::Instant> started = std::nullopt) {
    app_.account.quota = std::move(quota);
    if (content_version) app_.account.content_version = std::move(*content_version);
    if (started) app_.account.desktop_sync_at = started;
    return *this;
  }
  // The sign-in form as the operator filled it in.
  Given& sign_in_form(std::string email, std::string password) {
    app_.account.sign_in_email = std::move(email);
    app_.account.sign_in_password = std::move(password);
    return *this;
  }
  // The account's back-end client (for a test back end, e.g. upload_test::signed_in_client).
  Given& client(std::optional<api::ApiClient> client) {
    app_.account.client = std::move(client);
    return *this;
  }
  // The back end answered (true) or could not be reached (false).
  Given& online(bool reached = true) {
    app_.account.backend_online = reached;
    return *this;
  }
  // The account's Event list as the last Events reply cached it.
  Given& events(std::vector<nlohmann::json> events) {
    app_.account.events = std::move(events);
    return *this;
  }
  Given& active_event(std::string event_id) {
    app_.account.active_event_id = std::move(event_id);
    return *this;
  }
  // The page the workspace shows ("booth", "history", …).
  Given& on_page(std::string page_id) {
    app_.shell.page_id = std::move(page_id);
    return *this;
  }
  // The Screen page's tab ("welcome", "result", …).
  Given& screen_tab(std::string tab) {
    app_.shell.screen_tab = std::move(tab);
    return *this;
  }
  // "Reset all machine settings?" open.
  Given& reset_dialog_open() {
    app_.workspace.reset_dialog = true;
    return *this;
  }
  Given& preview(bool on = true) {
    app_.shell.preview_mode = on;
    return *this;
  }
  // This machine's countdown voice on or off.
  Given& countdown_voice(bool enabled) {
    app_.settings.sound.enabled = enabled;
    return *this;
  }
  // This machine's countdown voice preset and switch.
  Given& sound(sound::SoundSettings settings) {
    app_.settings.sound = std::move(settings);
    return *this;
  }
  // This machine's timing preferences (the record the Timing page edits and saves).
  Given& timing(const std::function<void(settings_ui::TimingPreferences&)>& edit) {
    edit(app_.settings.timing);
    return *this;
  }
  // This machine's live-view settings (the record the Live View page edits and saves).
  Given& live_view(const std::function<void(live_view::LiveViewSettings&)>& edit) {
    edit(app_.settings.live_view_settings);
    return *this;
  }

  // The welcome screen's look (the record the Screen page edits and saves).
  Given& welcome_screen(const std::function<void(screen::ScreenSettings&)>& edit) {
    edit(app_.settings.welcome_screen);
    return *this;
  }

  // ---- the guest booth ----
  // The face guide the AI area loaded (its scale and vertical offset).
  Given& face_guide(app::FaceGuide guide) {
    app_.booth.face_guide = guide;
    return *this;
  }
  // The screen saver's preview started from the Screen page.
  Given& screen_saver_preview(bool on = true) {
    app_.booth.screen_saver_preview = on;
    return *this;
  }
  // A new Result was saved: the welcome screen looks for its QR again.
  Given& home_qr_reset(bool reset = true) {
    app_.results.home_qr_reset = reset;
    return *this;
  }
  // Preview mode made its sample session already (none is made again).
  Given& preview_session_made() {
    app_.booth.preview_session_made = true;
    return *this;
  }
  // The session's Templates as the Event's preparation read them (no document: not on this computer).
  Given& booth_templates(std::vector<app::LocalTemplate> templates) {
    app_.booth.local_templates = std::move(templates);
    return *this;
  }

  // ---- the guest's visit, reached through the guest flow ----
  // No guest session (none opened yet, or its Event is gone).
  Given& no_session() {
    app_.booth.session.reset();
    return *this;
  }
  // A guest at the camera in `mode`: the visit started over on the welcome screen, the mode chosen
  // and its choice made (the Template `template_id` with `shots` photos; the first AI Style, a Face
  // Swap type and Style (`face_swap`), a Horoscope card). The booth's session is used, else one is opened for the
  // active Event (or "ev-1") enabling only `mode` with that Template.
  Given& guest_at_capture(guest::BoothMode mode, std::string template_id = "t-1", unsigned shots = 1,
                          const FaceSwapPick& face_swap = {}) {
    guest::BoothSession& s = visit(mode, template_id);
    guest::restart_booth_session(s);
    expect(guest::select_booth_mode(s, mode), "select_booth_mode");
    using guest::BoothMode;
    if (s.phase == guest::BoothPhase::AiStyles)
      expect(guest::choose_ai_style(s, s.config.ai_styles.front()), "choose_ai_style");
    if (mode == BoothMode::FaceSwap) {
      expect(guest::choose_face_swap_type(s, face_swap.type), "choose_face_swap_type");
      expect(guest::choose_face_swap_style(s, face_swap.owner, face_swap.style, face_swap.type),
             "choose_face_swap_style");
    } else if (mode == BoothMode::Horoscope) {
      expect(guest::choose_horoscope_card(s), "choose_horoscope_card");
    } else {
      expect(guest::choose_template(s, template_id, shots), "choose_template");
    }
    return *this;
  }
  // The guest's `photos` taken and the mode's job `job_id` under way: the processing screen. An
  // Animated guest's recording runs (no job); a Photo guest took the photos before choosing the
  // Template, and chose it: its Result is being composed.
  Given& guest_processing(guest::BoothMode mode, std::optional<std::string> job_id,
                          std::vector<std::string> photos = {"jpeg"}, std::string template_id = "t-1") {
    using guest::BoothMode;
    if (mode == BoothMode::Photo) {
      guest_choosing_result_template(photos, template_id);
      expect(guest::choose_deferred_template(*app_.booth.session, template_id, static_cast<unsigned>(photos.size())),
             "choose_deferred_template");
      return *this;
    }
    guest_at_capture(mode, template_id, static_cast<unsigned>(photos.size()));
    guest::BoothSession& s = *app_.booth.session;
    if (mode == BoothMode::Animated) {
      expect(guest::finish_animated_capture(s), "finish_animated_capture");
      return *this;
    }
    for (std::size_t i = 0; i < photos.size(); ++i) {
      const bool last = i + 1 == photos.size();
      std::optional<std::string> job = last ? job_id : std::nullopt;
      std::string photo = std::move(photos[i]);
      if (mode == BoothMode::Ai)
        expect(guest::record_ai_capture(s, std::move(photo), std::move(job)), "record_ai_capture");
      else if (mode == BoothMode::ReviewAi)
        expect(guest::record_video_ai_capture(s, std::move(photo), std::move(job)), "record_video_ai_capture");
      else if (mode == BoothMode::FaceSwap)
        expect(guest::record_face_swap_capture(s, std::move(photo), job.value_or("")), "record_face_swap_capture");
      else if (mode == BoothMode::Horoscope)
        expect(guest::record_horoscope_capture(s, std::move(photo), job.value_or("")), "record_horoscope_capture");
    }
    return *this;
  }
  // A Photo guest who took `photos` before choosing a Template: on the choice of the Result's
  // Template.
  Given& guest_choosing_result_template(std::vector<std::string> photos, std::string template_id = "t-1") {
    guest::BoothSession& s = visit(guest::BoothMode::Photo, template_id);
    guest::restart_booth_session(s);
    expect(guest::select_booth_mode(s, guest::BoothMode::Photo), "select_booth_mode");
    expect(guest::start_deferred_capture(s, template_id, static_cast<unsigned>(photos.size())),
           "start_deferred_capture");
    for (auto& photo : photos) expect(guest::record_capture(s, std::move(photo), std::nullopt, {}), "record_capture");
    return *this;
  }
  // A guest on the Result screen, its Result at `result_path`: a Photo guest's composed photo, else
  // the Result of `mode`'s job `job_id` (a file that exists; an Animated guest's recording).
  Given& session_on_result(std::filesystem::path result_path, std::string template_id = "t-1",
                           guest::BoothMode mode = guest::BoothMode::Photo,
                           std::optional<std::string> job_id = std::nullopt) {
    using guest::BoothMode;
    if (mode == BoothMode::Photo) {
      guest_at_capture(mode, template_id, 1);
      expect(guest::record_capture(*app_.booth.session, "jpeg", std::move(result_path), {}), "record_capture");
      return *this;
    }
    guest_processing(mode, job_id, {"jpeg"}, template_id);
    guest::BoothSession& s = *app_.booth.session;
    switch (mode) {
      case BoothMode::Ai:
        expect(guest::set_ai_result(s, std::move(result_path)), "set_ai_result");
        break;
      case BoothMode::FaceSwap:
        expect(guest::set_face_swap_result(s, std::move(result_path)), "set_face_swap_result");
        break;
      case BoothMode::ReviewAi:
        expect(guest::set_video_ai_result(s, std::move(result_path)), "set_video_ai_result");
        break;
      case BoothMode::Horoscope:
        expect(guest::set_horoscope_result(s, std::move(result_path)), "set_horoscope_result");
        break;
      case BoothMode::Animated:
        guest::finish_animated_recording(s, std::move(result_path));
        break;
      default:
        ADD_FAILURE() << "no Result screen for this mode";
        break;
    }
    return *this;
  }
  // A session in phase Queued. No move of the guest flow enters it (the phase rule allows it from
  // Processing), so this one state is set as it stands.
  Given& guest_queued() {
    app_.booth.session->phase = guest::BoothPhase::Queued;
    return *this;
  }
  // The chosen Template gone from the session (no guest gets there: the starters refuse it).
  Given& template_dropped() {
    app_.booth.session->template_id.reset();
    return *this;
  }
  // What the guest typed in the card screen's birthday field.
  Given& birthday_typed(std::string text) {
    app_.booth.birthday_text = std::move(text);
    return *this;
  }

  // ---- the result screen ----
  // A stand-in that takes the Result's prints at once (the program leaves it unset: the printing
  // area takes them).
  Given& result_printer(std::function<void(const std::filesystem::path&)> print) {
    app_.results.print_hook = std::move(print);
    return *this;
  }
  // The result editor (empty: not installed, the decoration tools are drawn disabled).
  Given& decoration_renderer(app::DecorationRenderer render) {
    app_.results.render_decoration = std::move(render);
    return *this;
  }
  // The decoration the guest chose: a Filter and the strokes drawn.
  Given& decoration(std::string filter_id, std::vector<app::ResultStroke> strokes = {}) {
    app_.results.result_filter = std::move(filter_id);
    app_.results.strokes = std::move(strokes);
    return *this;
  }
  // The Stickers the guest placed on the Result.
  Given& placed_stickers(std::vector<app::PlacedSticker> stickers) {
    app_.results.placed_stickers = std::move(stickers);
    return *this;
  }
  // The Result's picture on show.
  Given& result_picture(std::optional<platform::Texture> picture) {
    app_.results.result_texture = std::move(picture);
    return *this;
  }
  // The Result saved (false: an edited decoration is not saved yet).
  Given& result_saved(bool saved) {
    app_.booth.result_saved = saved;
    return *this;
  }
  // The decoration tools gone (only the lock: the Result is not marked final).
  Given& decoration_locked() {
    app_.results.decoration_locked = true;
    return *this;
  }
  // The guest decided about the print (PRINT or NO PRINT).
  Given& print_decided(bool decided = true) {
    app_.results.print_decided = decided;
    return *this;
  }
  // The Result's local Wi-Fi share running.
  Given& local_share(std::unique_ptr<local_share::LocalShareServer> server) {
    app_.results.local_share = std::move(server);
    return *this;
  }

  // ---- uploads ----
  // The Uploads page's list: the page shown and the filter chosen.
  Given& upload_list(std::uint32_t page, std::string filter) {
    app_.uploads.upload_page = page;
    app_.uploads.upload_filter = std::move(filter);
    return *this;
  }
  // The Result on show final: the upload queue may take it.
  Given& result_final(bool final = true) {
    app_.results.result_final = final;
    return *this;
  }

  // ---- the guest booth's capture ----
  // What starts a guest capture in place of the capture job (null: the real starter).
  Given& capture_starter(std::function<void()> start) {
    app_.booth.start_capture_hook = std::move(start);
    return *this;
  }
  // The pause before the next shot (nothing: no pause yet).
  Given& capture_pause(std::optional<capture_pacing::CaptureTimer> pause) {
    app_.booth.capture_countdown_deadline = pause;
    return *this;
  }
  // The pause before the next shot has run out.
  Given& capture_pause_fired() {
    app_.booth.capture_countdown_deadline->fired = true;
    return *this;
  }
  // The countdown running (nothing: none).
  Given& countdown(std::optional<settings_ui::CountdownRun> run) {
    app_.booth.countdown_run = std::move(run);
    return *this;
  }

  // The guest's take-photo request waiting (the countdown's end, or a press while the preview held
  // the camera).
  Given& capture_requested(bool requested = true) {
    app_.frame.capture_requested = requested;
    return *this;
  }
  // What takes a guest photo in place of the camera (null: the camera).
  Given& photo_capturer(app::PhotoCapturer capture) {
    app_.results.capture_photo = std::move(capture);
    return *this;
  }

  // ---- the camera ----
  // The camera chosen on the Camera page ("": the system's default).
  Given& selected_camera(std::string camera_id) {
    app_.camera.selected_camera_id = std::move(camera_id);
    return *this;
  }
  // The webcam preferences as the Camera page's form holds them.
  Given& webcam_form(camera::WebcamSettings settings) {
    app_.camera.webcam_settings = std::move(settings);
    return *this;
  }
  // The DSLR settings panel open on `camera_id`, its last error `error`.
  Given& camera_settings_panel(std::string camera_id, std::optional<std::string> error = std::nullopt) {
    app_.camera.camera_settings_session.camera_id = std::move(camera_id);
    app_.camera.camera_settings_session.error = std::move(error);
    return *this;
  }
  // A test photo on show from an earlier camera test.
  Given& camera_test_photo() {
    app_.camera.camera_test_texture.emplace();
    return *this;
  }
  // A live-view preview thread holding the camera, sending on `frames` until told to stop.
  Given& camera_preview_running(camera::FrameReceiver frames) {
    app_.camera.camera_preview.frame_rx = std::move(frames);
    app_.camera.camera_preview.stop = std::make_shared<std::atomic<bool>>(false);
    return *this;
  }
  // The preview thread has ended.
  Given& camera_preview_ended() {
    app_.camera.camera_preview.frame_rx.reset();
    return *this;
  }

  // ---- the update check and the per-frame update ----
  // No update required (the update-required screen gone).
  Given& no_update_required() {
    app_.frame.update_required.reset();
    return *this;
  }

  // The update-required screen for the running `current` and the `required` version.
  Given& update_required(std::string current, std::string required) {
    app_.frame.update_required = std::pair(std::move(current), std::move(required));
    return *this;
  }
  // The verified installer waiting to be launched on exit (nothing: none).
  Given& pending_installer(std::optional<std::filesystem::path> installer) {
    app_.update.pending_installer = std::move(installer);
    return *this;
  }

  // ---- printing ----
  // The printer page asked for the printer list already (false: its first frame asks).
  Given& printers_requested(bool requested = true) {
    app_.printing.printers_requested = requested;
    return *this;
  }
  // A paper check running, answering on `answer`.
  Given& paper_check(app::Receiver<std::string> answer) {
    app_.printing.paper_check_rx.emplace(std::move(answer));
    return *this;
  }

  // The account whose interrupted prints were recovered last.
  Given& print_recovery_for(std::optional<std::string> account_id) {
    app_.frame.print_recovery_account = std::move(account_id);
    return *this;
  }
  // The printer chosen for this machine's prints.
  Given& selected_printer(std::string name) {
    app_.settings.selected_printer = std::move(name);
    return *this;
  }

  // ---- Effects ----
  // The account's Effects settings as the Filters and Stickers pages edit them.
  Given& effects_form(const std::function<void(live_view::EffectsSettings&)>& edit) {
    edit(app_.effects.settings);
    return *this;
  }

  // ---- the kiosk lock ----
  // The operator entered the PIN since the booth was last shown.
  Given& operator_unlocked(bool unlocked = true) {
    app_.workspace.kiosk.operator_unlocked = unlocked;
    return *this;
  }
  // The kiosk settings in force, as the Kiosk page edits them.
  Given& kiosk_settings(const std::function<void(settings_ui::KioskSettings&)>& edit) {
    edit(app_.workspace.kiosk.settings);
    return *this;
  }
  // The operator back in the workspace from a kiosk booth: the PIN entered, the full screen left by
  // Escape, the booth's mode chooser still over the page.
  Given& back_from_kiosk_booth() {
    app_.workspace.kiosk.operator_unlocked = true;
    app_.workspace.kiosk.window_flag = false;
    app_.workspace.kiosk.exit_flag = true;
    app_.workspace.mode_chooser_shown = true;
    return *this;
  }
  // The booth window held in its kiosk state (full screen, no frame).
  Given& kiosk_window(bool held = true) {
    app_.workspace.kiosk.window_flag = held;
    return *this;
  }

  // ---- the window, the account switch and the Billing page ----
  // The account whose per-account settings were loaded last (the same: no account switch).
  Given& settings_loaded_for(std::string account_id) {
    app_.frame.settings_account = std::move(account_id);
    return *this;
  }
  // Whether the window had the focus in the last frame.
  Given& window_focused(bool focused) {
    app_.frame.window_focused = focused;
    return *this;
  }
  // A checkout opened in the browser: the next return of the focus reloads the account.
  Given& focus_refresh_due(bool due = true) {
    app_.events.focus_refresh_due = due;
    return *this;
  }

  // ---- Templates ----
  // The Templates page's selection, its editor closed.
  Given& selected_template(std::string template_id) {
    app_.templates.selected_template_id = std::move(template_id);
    return *this;
  }
  // The local Template list as the last template job read it.
  Given& local_templates(std::vector<nlohmann::json> list) {
    app_.templates.local_templates = std::move(list);
    return *this;
  }
  // What the operator typed in the new Template dialog: its name, and its width when given.
  Given& new_template_typed(std::string name, std::optional<std::uint32_t> width = std::nullopt) {
    app_.templates.new_template.name = std::move(name);
    if (width) app_.templates.new_template.width = *width;
    return *this;
  }
  // The editor's "unsaved changes" dialog open.
  Given& unsaved_dialog_open() {
    app_.templates.unsaved_dialog_open = true;
    return *this;
  }
  // The Cloud Template list as the last Cloud reply left it.
  Given& cloud_templates(std::vector<nlohmann::json> list) {
    app_.templates.cloud_templates = std::move(list);
    return *this;
  }

  // The preview cache's entry for `template_id`: its preview could not be made.
  Given& template_preview_failed(const std::string& template_id) {
    app_.templates.previews.entries.emplace(template_id, templates::PreviewFailed{});
    return *this;
  }

  // ---- AI ----
  // The AI Style catalog in memory (nothing: none loaded).
  Given& ai_catalog(std::optional<ai::StyleCatalog> catalog) {
    app_.ai.catalog = std::move(catalog);
    return *this;
  }
  // The AI settings in memory, as the AI Booth page edits them.
  Given& ai_page_settings(const std::function<void(::ai_settings::AiSettings&)>& edit) {
    edit(app_.ai.settings);
    return *this;
  }

  // ---- Horoscope ----
  // The card catalog as its load left it (nothing: not loaded).
  Given& horoscope_catalog(std::optional<horoscope::HoroscopeCatalog> catalog) {
    app_.horoscope.horoscope_catalog = std::move(catalog);
    return *this;
  }
  // The guest's card round as its job left it (nothing: none).
  Given& horoscope_round(std::optional<horoscope_session::HoroscopeRound> round) {
    app_.horoscope.horoscope_round = std::move(round);
    return *this;
  }

  // The Horoscope settings as the Horoscope page edits them.
  Given& horoscope_page_settings(const std::function<void(horoscope::HoroscopeSettings&)>& edit) {
    edit(app_.horoscope.horoscope_settings);
    return *this;
  }
  // The loaded card layout as the card editor changes it.
  Given& card_layout_edit(const std::function<void(horoscope_card::SharedCardLayout&)>& edit) {
    edit(*app_.horoscope.card_layout);
    return *this;
  }

  // ---- Face Swap ----
  // The Style list as the styles job last applied it.
  Given& face_swap_styles(std::vector<face_swap::FaceSwapStyle> styles) {
    app_.face_swap.styles = std::move(styles);
    return *this;
  }
  // How a Face Swap run asks for its status: how many times, how far apart.
  Given& face_swap_polling(face_swap_job::RunPolling polling) {
    app_.face_swap.polling = polling;
    return *this;
  }
  // The Face Swap jobs' notice (unreadable jobs or a failed listing).
  Given& face_swap_jobs_notice(std::string text) {
    app_.face_swap.jobs_notice = std::move(text);
    return *this;
  }
  // The Face Swap page's own state (filter, new type, crop queue …), as the page edits it.
  Given& face_swap_page(const std::function<void(views::face_swap::FaceSwapPageState&)>& edit) {
    edit(app_.face_swap.page);
    return *this;
  }
  // The Processing card's "View Result" open for `job_id` (its picture, or none when unreadable).
  Given& face_swap_result_preview(std::string job_id, std::optional<platform::Texture> picture = std::nullopt) {
    app_.face_swap.result_preview.emplace(std::move(job_id), std::move(picture));
    return *this;
  }
  // The Style catalog as the guest's Style choice shows it.
  Given& face_swap_style_cards(std::vector<app::FaceSwapStyleCard> styles) {
    app_.face_swap.catalog.styles = std::move(styles);
    return *this;
  }

  // ---- Animated ----
  // A recording running, its stop flag not raised.
  Given& recording_stoppable() {
    app_.animated.recording_stop_flag = std::make_shared<std::atomic<bool>>(false);
    return *this;
  }
  // The recordings list as read for (account, Event) (nothing: not read, or read again next time).
  Given& recordings_listed_for(std::optional<std::pair<std::string, std::string>> scope) {
    app_.animated.recordings.list_scope = std::move(scope);
    return *this;
  }

  // ---- Studio ----
  // The original selected on the Studio page, without opening it (no recipe, no preview).
  Given& studio_selected(std::string image_id) {
    app_.studio.selected_id = std::move(image_id);
    return *this;
  }
  // The Studio capture format chosen on the Studio page.
  Given& studio_capture_format(studio_store::CaptureFormat format) {
    app_.studio.form.settings.capture_format = format;
    return *this;
  }
  // The Studio store the Studio jobs use in place of this computer's: its folder, and what stores a
  // captured and an imported original.
  Given& studio_store(decltype(app::StudioArea::originals_root) root,
                      decltype(app::StudioArea::capture_original) capture,
                      decltype(app::StudioArea::import_original) import) {
    app_.studio.originals_root = std::move(root);
    app_.studio.capture_original = std::move(capture);
    app_.studio.import_original = std::move(import);
    return *this;
  }
  // "Follow latest" on the Studio page.
  Given& studio_follow_latest(bool on) {
    app_.studio.form.settings.follow_latest = on;
    return *this;
  }
  // The brush chosen and a stroke being painted.
  Given& studio_painting() {
    app_.studio.form.paint_brush = true;
    app_.studio.form.stroke.active = true;
    return *this;
  }
  // The Event whose originals were listed last ("": none, the next listing reads them afresh).
  Given& studio_listed_for(std::string event_id) {
    app_.studio.originals_event = std::move(event_id);
    return *this;
  }

  // ---- History ----
  // The Result selected on the History page.
  Given& history_selected(std::string result_id) {
    app_.events.history_selected_id = std::move(result_id);
    return *this;
  }
  // The History page's Cloud tab chosen.
  Given& history_cloud_tab(bool cloud = true) {
    app_.events.history_cloud_tab = cloud;
    return *this;
  }
  // The Cloud History's "All Events" box.
  Given& cloud_history_all_events(bool all) {
    app_.events.cloud_history.allEvents = all;
    return *this;
  }

  // ---- the Events page ----
  // The edits kept for an Event that is not the selected one.
  Given& unsaved_event_edit(const std::string& event_id, views::events::EventEdit edit) {
    app_.events.unsaved_event_edits[event_id] = std::move(edit);
    return *this;
  }

  // ---- work under way, the timers and the status lines ----
  // `job` running (a job started here never answers) or not.
  Given& running(Job job, bool on = true) {
    switch (job) {
      case Job::UploadRun:
        slot(app_.uploads.upload_run_rx, on);
        break;
      case Job::Capture:
        slot(app_.results.capture_rx, on);
        break;
      case Job::CaptureRequest:
        app_.booth.capture_in_flight = on;
        break;
      case Job::AnimatedClip:
        slot(app_.animated.animated_rx, on);
        break;
      case Job::Recording:
        slot(app_.animated.recording_rx, on);
        break;
      case Job::CameraTest:
        slot(app_.camera.camera_test_rx, on);
        break;
      case Job::Insta360:
        slot(app_.camera.insta360_rx, on);
        break;
      case Job::OtherCamera:
        app_.camera.other_camera_job_running = on;
        break;
      case Job::PrintSubmission:
        slot(app_.printing.print_submit_rx, on);
        break;
      case Job::HoroscopeSettings:
        slot(app_.horoscope.horoscope_settings_rx, on);
        break;
    }
    return *this;
  }
  Given& idle(Job job) { return running(job, false); }
  // The timer `timer` at `at` (nothing: none planned, or not begun).
  Given& timer(Timer timer, std::optional<app::Instant> at) {
    timer_of(timer) = at;
    return *this;
  }
  // The status line `line` showing `text`, as an earlier step left it.
  Given& status_line(Line line, std::string text) {
    line_of(line) = std::move(text);
    return *this;
  }

  // `what` as a restart leaves it.
  Given& fresh(Fresh what) {
    switch (what) {
      case Fresh::HoroscopeJobs:
        app_.horoscope.horoscope_jobs_account.reset();
        break;
      case Fresh::FaceSwapJobs:
        app_.face_swap.jobs_account.reset();
        break;
      case Fresh::Recordings:
        app_.animated.recordings = app::GalleryUploadState{};
        break;
      case Fresh::PrinterReadiness:
        app_.printing.readiness = {};
        break;
      case Fresh::FaceSwapThumbnails:
        app_.face_swap.catalog.thumbnails.clear();
        break;
      case Fresh::HistoryPreview:
        app_.events.history_preview.reset();
        break;
      case Fresh::ScreenSaver:
        app_.booth.screen_saver = {};
        break;
    }
    return *this;
  }

 private:
  std::optional<app::Instant>& timer_of(Timer timer) {
    switch (timer) {
      case Timer::HeartbeatDue:
        return app_.account.heartbeat_at;
      case Timer::CaptureFlashUntil:
        return app_.frame.flash_until;
      case Timer::AfterLastPhotoUntil:
        return app_.booth.after_last_photo_until;
      case Timer::ResultShownSince:
        return app_.booth.result_shown_at;
      case Timer::PrintResumeDue:
        return app_.frame.print_resume_at;
      case Timer::PrintSystemQueueDue:
        return app_.frame.windows_queue_at;
      case Timer::AiCatalogRefreshed:
        return app_.ai.ai_catalog_at;
      case Timer::HoroscopeUploadScanned:
        return app_.horoscope.upload_scan_at;
    }
    std::abort();
  }
  std::string& line_of(Line line) {
    switch (line) {
      case Line::Operator:
        return app_.account.operator_status;
      case Line::Camera:
        return app_.camera.camera_status;
      case Line::Billing:
        return app_.events.billing_status;
      case Line::Update:
        return app_.update.update_status;
      case Line::Ai:
        return app_.ai.ai_status;
      case Line::AiProcessing:
        return app_.ai.ai_processing_status;
      case Line::VideoAi:
        return app_.video_ai.video_ai_status;
      case Line::Horoscope:
        return app_.horoscope.horoscope_status;
      case Line::HoroscopeResult:
        return app_.horoscope.result_status;
    }
    std::abort();
  }
  template <class Rx>
  static void slot(Rx& rx, bool on) {
    if (on)
      (void)app::refill(rx);
    else
      rx.reset();
  }
  // The booth's session for a visit in `mode`, opened as the booth opens one when there is none.
  guest::BoothSession& visit(guest::BoothMode mode, const std::string& template_id) {
    if (!app_.booth.session) {
      const std::string event_id = app_.account.active_event_id.empty() ? "ev-1" : app_.account.active_event_id;
      nlohmann::json event = {
          {"id", event_id},
          {"boothSettings",
           {{"enabledModes", {std::string(guest::mode_id(mode))}}, {"photoTemplateIds", {template_id}}}}};
      std::vector<std::string> ai_styles;
      if (mode == guest::BoothMode::Ai) ai_styles = {"pixar"};
      app::start_booth_session(app_, event, std::move(ai_styles));
    }
    return *app_.booth.session;
  }
  static void expect(const guest::Outcome& done, const char* step) {
    if (!done) ADD_FAILURE() << step << ": " << done.error();
  }

  app::App& app_;
};

inline Given given(app::App& app) { return Given(app); }

}  // namespace app_builder
