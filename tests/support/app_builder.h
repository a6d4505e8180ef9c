#pragma once
// The App a test starts from, set up in one place: the account and its Events, the page on screen,
// preview mode, the back end's reach, the status line, and each area's state a test needs where no
// function of the program reaches it directly (a job running, a pause under way, a page's form
// filled in). Tests then drive the program's own functions and read App's fields to check what those
// did; where these states live in App is this file's concern, not each test's.
//
//   app_builder::given(app).signed_in("acc-1").events({event}).active_event("ev-1").on_page("booth");
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"

namespace app_builder {

class Given {
 public:
  explicit Given(app::App& app) : app_(app) {}

  // Signed in: the account's id and name, as the sign-in leaves them (`app::signed_in` holds).
  Given& signed_in(std::string account_id, std::string name = "Booth Co") {
    app_.account.account_id = std::move(account_id);
    app_.account.account_name = std::move(name);
    return *this;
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
  // The account's quota as the last desktop sync read it (nothing: none received).
  Given& quota(std::optional<nlohmann::json> quota) {
    app_.account.quota = std::move(quota);
    return *this;
  }
  // The account's content version as the last desktop sync read it.
  Given& content_version(std::string version) {
    app_.account.content_version = std::move(version);
    return *this;
  }
  // The top bar's status line.
  Given& operator_status(std::string text) {
    app_.account.operator_status = std::move(text);
    return *this;
  }
  // The last desktop sync started at `at`.
  Given& desktop_synced_at(std::optional<app::Instant> at) {
    app_.account.desktop_sync_at = at;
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
  // The main status line, as an earlier step left it.
  Given& status(std::string text) {
    app_.shell.status = std::move(text);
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
  // The idle booth's screen saver as new (no photos, no idle time counted).
  Given& screen_saver_fresh() {
    app_.booth.screen_saver = {};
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

  // The session on its Result screen, showing the Result at `result_path`.
  Given& session_on_result(std::filesystem::path result_path) {
    app_.booth.session->phase = guest::BoothPhase::Result;
    app_.booth.session->result_path = std::move(result_path);
    return *this;
  }
  // The session's Result is at `result_path` (nothing: no Result).
  Given& session_result(std::optional<std::filesystem::path> result_path) {
    app_.booth.session->result_path = std::move(result_path);
    return *this;
  }
  // A guest session as given (nothing: none); a test then fills in what it needs.
  Given& session(std::optional<guest::BoothSession> session) {
    app_.booth.session = std::move(session);
    return *this;
  }
  // What the guest typed in the card screen's birthday field.
  Given& birthday_typed(std::string text) {
    app_.booth.birthday_text = std::move(text);
    return *this;
  }
  // The session on `phase`.
  Given& session_phase(guest::BoothPhase phase) {
    app_.booth.session->phase = phase;
    return *this;
  }
  // The session's mode.
  Given& session_mode(guest::BoothMode mode) {
    app_.booth.session->mode = mode;
    return *this;
  }
  // The session's job (a job id names the Result before its folder does).
  Given& session_job(std::string job_id) {
    app_.booth.session->job_id = std::move(job_id);
    return *this;
  }
  // The session's mode and its job (a Face Swap or Horoscope Result's job).
  Given& session_mode(guest::BoothMode mode, std::string job_id) {
    app_.booth.session->mode = mode;
    app_.booth.session->job_id = std::move(job_id);
    return *this;
  }

  // ---- the result screen ----
  // What the printing area installed to print a Result at once.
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
  // The Result on show since `at` (nothing: its idle time has not begun).
  Given& result_shown_at(std::optional<app::Instant> at) {
    app_.booth.result_shown_at = at;
    return *this;
  }
  // The preparing time after the last photo lasts until `until` (nothing: over).
  Given& after_last_photo_until(std::optional<app::Instant> until) {
    app_.booth.after_last_photo_until = until;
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
  // No upload run going on.
  Given& no_upload_run() {
    app_.uploads.upload_run_rx.reset();
    return *this;
  }
  // The Uploads page's list: the page shown and the filter chosen.
  Given& upload_page(std::uint32_t page) {
    app_.uploads.upload_page = page;
    return *this;
  }
  Given& upload_filter(std::string filter) {
    app_.uploads.upload_filter = std::move(filter);
    return *this;
  }
  // The Result on show final: the upload queue may take it.
  Given& result_final(bool final = true) {
    app_.results.result_final = final;
    return *this;
  }
  // The next heartbeat (and upload run) due at `at`.
  Given& heartbeat_at(std::optional<app::Instant> at) {
    app_.account.heartbeat_at = at;
    return *this;
  }

  // ---- the guest booth's capture ----
  // What starts a guest capture in place of the capture job (null: the real starter).
  Given& capture_starter(std::function<void()> start) {
    app_.booth.start_capture_hook = std::move(start);
    return *this;
  }
  // A capture request running (true) or answered (false).
  Given& capture_in_flight(bool running = true) {
    app_.booth.capture_in_flight = running;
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
  // The countdown running.
  Given& countdown(settings_ui::CountdownRun run) {
    app_.booth.countdown_run = std::move(run);
    return *this;
  }
  // No countdown running.
  Given& no_countdown() {
    app_.booth.countdown_run.reset();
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
  // No guest capture job running.
  Given& no_capture_job() {
    app_.results.capture_rx.reset();
    return *this;
  }

  // ---- the camera ----
  // Another camera job (a capture, a test photo …) holding the camera.
  Given& other_camera_job(bool running = true) {
    app_.camera.other_camera_job_running = running;
    return *this;
  }
  // The cameras the last camera list job found.
  Given& cameras(std::vector<camera::CameraEntry> list) {
    app_.camera.camera_list = std::move(list);
    return *this;
  }
  // The camera chosen on the Camera page ("": the system's default).
  Given& selected_camera(std::string camera_id) {
    app_.camera.selected_camera_id = std::move(camera_id);
    return *this;
  }
  // The webcam resolution in the Camera page's form.
  Given& webcam_resolution(camera::WebcamResolution resolution) {
    app_.camera.webcam_settings.resolution = resolution;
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
  // A camera test photo job running that never answers.
  Given& camera_test_running() {
    (void)app::refill(app_.camera.camera_test_rx);
    return *this;
  }
  // No camera test photo job running.
  Given& no_camera_test() {
    app_.camera.camera_test_rx.reset();
    return *this;
  }
  // A test photo on show from an earlier camera test.
  Given& camera_test_photo() {
    app_.camera.camera_test_texture.emplace();
    return *this;
  }
  // The Camera page's status line.
  Given& camera_status(std::string text) {
    app_.camera.camera_status = std::move(text);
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
  // An Insta360 command holding the camera (true) or none (false).
  Given& insta360_command_running(bool running = true) {
    if (running)
      (void)app::refill(app_.camera.insta360_rx);
    else
      app_.camera.insta360_rx.reset();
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
  // The update check's status line.
  Given& update_status(std::string text) {
    app_.update.update_status = std::move(text);
    return *this;
  }
  // The verified installer waiting to be launched on exit (nothing: none).
  Given& pending_installer(std::optional<std::filesystem::path> installer) {
    app_.update.pending_installer = std::move(installer);
    return *this;
  }
  // The capture flash shown until `until`.
  Given& flash_until(std::optional<app::Instant> until) {
    app_.frame.flash_until = until;
    return *this;
  }

  // ---- printing ----
  // The printer page asked for the printer list already (false: its first frame asks).
  Given& printers_requested(bool requested = true) {
    app_.printing.printers_requested = requested;
    return *this;
  }
  // The selected printer's readiness not checked yet.
  Given& printer_readiness_unchecked() {
    app_.printing.readiness = {};
    return *this;
  }
  // A paper check running, answering on `answer`.
  Given& paper_check(app::Receiver<std::string> answer) {
    app_.printing.paper_check_rx.emplace(std::move(answer));
    return *this;
  }

  // The installed printers as the last printer list job found them.
  Given& printers(std::vector<print::InstalledPrinter> list) {
    app_.printing.printer_list = std::move(list);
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
  // A print submission running (true) or none (false); a running one never answers.
  Given& print_submission_running(bool running) {
    if (running)
      (void)app::refill(app_.printing.print_submit_rx);
    else
      app_.printing.print_submit_rx.reset();
    return *this;
  }
  // The print queue controller's next look due at `at` (nothing: none planned).
  Given& print_resume_at(std::optional<app::Instant> at) {
    app_.frame.print_resume_at = at;
    return *this;
  }
  // The print system queue's next refresh due at `at` (nothing: none planned).
  Given& windows_queue_at(std::optional<app::Instant> at) {
    app_.frame.windows_queue_at = at;
    return *this;
  }

  // ---- Effects ----
  // The account's Effects settings as the Filters and Stickers pages edit them.
  Given& effects_form(const std::function<void(live_view::EffectsSettings&)>& edit) {
    edit(app_.effects.settings);
    return *this;
  }

  // ---- the kiosk lock ----
  // The kiosk settings in force: kiosk mode on or off, the pointer hidden on launch.
  Given& kiosk(bool enabled, bool hide_cursor_on_launch = false) {
    app_.workspace.kiosk.settings.enabled = enabled;
    app_.workspace.kiosk.settings.hideCursorOnLaunch = hide_cursor_on_launch;
    return *this;
  }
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
  // The booth window held in its kiosk state (full screen, no frame).
  Given& kiosk_window(bool held = true) {
    app_.workspace.kiosk.window_flag = held;
    return *this;
  }
  // The kiosk full screen left by Escape while on the booth.
  Given& kiosk_left(bool left = true) {
    app_.workspace.kiosk.exit_flag = left;
    return *this;
  }
  // The booth's mode chooser over the page.
  Given& mode_chooser_shown(bool shown = true) {
    app_.workspace.mode_chooser_shown = shown;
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
  // The Billing page's status line.
  Given& billing_status(std::string text) {
    app_.events.billing_status = std::move(text);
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
  // The AI Booth page's status line.
  Given& ai_status(std::string text) {
    app_.ai.ai_status = std::move(text);
    return *this;
  }
  // The AI Style catalog in memory (nothing: none loaded).
  Given& ai_catalog(std::optional<ai::StyleCatalog> catalog) {
    app_.ai.catalog = std::move(catalog);
    return *this;
  }
  // The AI Style catalog last refreshed at `at` (nothing: due at once).
  Given& ai_catalog_refreshed_at(std::optional<app::Instant> at) {
    app_.ai.ai_catalog_at = at;
    return *this;
  }
  // The AI settings in memory, as the AI Booth page edits them.
  Given& ai_page_settings(const std::function<void(::ai_settings::AiSettings&)>& edit) {
    edit(app_.ai.settings);
    return *this;
  }

  // The AI processing line (the Processing page and the guest's processing screen).
  Given& ai_processing_status(std::string text) {
    app_.ai.ai_processing_status = std::move(text);
    return *this;
  }

  // ---- Video AI ----
  // The Video AI pages' and the Processing card's line.
  Given& video_ai_status(std::string text) {
    app_.video_ai.video_ai_status = std::move(text);
    return *this;
  }

  // ---- Horoscope ----
  // The Horoscope Result's status line (its upload, the Processing page).
  Given& horoscope_result_status(std::string text) {
    app_.horoscope.result_status = std::move(text);
    return *this;
  }
  // The card catalog as its load left it (nothing: not loaded).
  Given& horoscope_catalog(std::optional<horoscope::HoroscopeCatalog> catalog) {
    app_.horoscope.horoscope_catalog = std::move(catalog);
    return *this;
  }
  // The Horoscope settings job running (true) or not (false).
  Given& horoscope_loading(bool running) {
    if (running)
      (void)app::refill(app_.horoscope.horoscope_settings_rx);
    else
      app_.horoscope.horoscope_settings_rx.reset();
    return *this;
  }
  // The Horoscope page's and the card screen's status line.
  Given& horoscope_status(std::string text) {
    app_.horoscope.horoscope_status = std::move(text);
    return *this;
  }
  // The guest's card round as its job left it (nothing: none).
  Given& horoscope_round(std::optional<horoscope_session::HoroscopeRound> round) {
    app_.horoscope.horoscope_round = std::move(round);
    return *this;
  }

  // The Horoscope job list not read for any account yet (the next reload or resume reads it).
  Given& horoscope_jobs_unread() {
    app_.horoscope.horoscope_jobs_account.reset();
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
  // The scan for finished cards to upload due at once.
  Given& horoscope_upload_scan_due() {
    app_.horoscope.upload_scan_at.reset();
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
  // No Style thumbnails loaded.
  Given& face_swap_no_thumbnails() {
    app_.face_swap.catalog.thumbnails.clear();
    return *this;
  }
  // The Face Swap job list not read for any account yet (the next resume reads it).
  Given& face_swap_jobs_unread() {
    app_.face_swap.jobs_account.reset();
    return *this;
  }
  // The Style catalog as the guest's Style choice shows it.
  Given& face_swap_style_cards(std::vector<app::FaceSwapStyleCard> styles) {
    app_.face_swap.catalog.styles = std::move(styles);
    return *this;
  }

  // ---- Animated ----
  // No Animated recording running.
  Given& no_recording() {
    app_.animated.recording_rx.reset();
    return *this;
  }

  // No Animated clip output job running.
  Given& no_clip_job() {
    app_.animated.animated_rx.reset();
    return *this;
  }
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
  // The recordings list's state new, as after a restart.
  Given& recordings_fresh() {
    app_.animated.recordings = app::GalleryUploadState{};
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
  // No preview of a local Result made.
  Given& no_history_preview() {
    app_.events.history_preview.reset();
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

 private:
  app::App& app_;
};

inline Given given(app::App& app) { return Given(app); }

}  // namespace app_builder
