#pragma once
// The guest modes as the hosts see them: one record of hooks per mode (app/modes/<mode>/), and the
// one list of the modes (registry.cpp). The hosts (the capture job and its apply step, the booth
// page's phase screens, the per-frame update, the Processing page and screen, the result screen,
// the page routing) walk the list where they would otherwise ask for each mode by name; a hook that
// a mode does not have stays empty and the host's own behaviour applies.
//
// Adding a mode: its folders app/modes/<mode>/ (area, jobs, apply functions, page glue, and its
// record `k<Stem>Mode`) and views/modes/<mode>/ (its pages and `k<Stem>Views`), its line and row in
// core/mode_identity.h, its area in app/modes/mode_areas.h and one line in registry.cpp's list
// (src/README.md, "Adding a mode").
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "app/machine_reset.h"
#include "app/modes/mode_context.h"
#include "app/modes/processing_block.h"
#include "app/modes/result_block.h"
#include "booth/guest_session.h"
#include "core/mode_identity.h"
#include "views/booth_page.h"
#include "views/capture_screen.h"
#include "views/processing_page.h"
#include "views/processing_screen.h"
#include "views/result_screen.h"

namespace app {

struct BoothRequests;
struct CaptureRequest;

// The places of the per-frame update (app/steps.h) where modes run their steps. The update walks
// the list at each place in turn, so the modes' steps keep the update's fixed order: where the
// order interleaves two modes, the place is split in two (`Catalogs` then `Progress`).
enum class FramePlace : std::uint8_t {
  Exports,              // 12: export jobs
  QueueResults,         // 13: finished results queued for upload, every frame
  Catalogs,             // 18: catalogs and settings of the account
  Progress,             // 18, after every mode's catalogs: processing runs
  Clips,                // 20, after the capture and the composed Result: a photo Result's clip, its upload
  CaptureJobs,          // 22: the jobs that follow a capture directly (recording, Face Swap capture)
  Jobs,                 // 22: the mode jobs and stores
  LateJobs,             // 22, after every mode's jobs: uploads of mode Results, late catalogs
  ResumeOpenJobs,       // 23: open jobs resumed, every frame
  FramePolls,           // 24: frame choices
  PageRefreshes,        // 27: the mode pages' refreshes on entry
  ProcessingRefreshes,  // 27, after every mode's page refreshes: the Processing page's lists
};

// The places of the machine reset's document list (app/machine_reset.h) where the modes add
// theirs; at each place the modes add them in the list's order.
enum class ResetPlace : std::uint8_t {
  AccountSettings,  // after the account's Effects settings: the modes' settings of the account
  MachineSettings,  // then the modes' settings of this computer (before the Insta360 folder)
  EventSettings,    // last: the modes' settings of the active Event
};

// Hooks marked "every mode" are called for each mode in the list (they concern work of the mode
// that goes on whatever the session's mode); the others only for the booth session's mode, so a
// hook of the session's mode needs no check of the mode.
//
// A hook that reads or changes only the account, the booth, the status line and the settings takes
// a ModeContext, a ModeReading when it only reads (app/modes/mode_context.h); one that also keeps the
// mode's own area (its job starters included) is written on ModeContextOf<Area> and held here as
// `own_area<hook>`. A hook that draws pages or screens, or whose work reaches other areas of App (the
// Result on show, the camera, the Templates, the kiosk window), takes App.
struct ModeHooks {
  std::string_view name;    // the mode's folder name
  guest::BoothMode mode{};  // the booth mode it serves; its ids, page and kinds are its identity's
  // The guest's photos go to a processing screen before the Result (the demo window shows one).
  bool processed = false;

  // ---- construction, the account, the guest (every mode) ----
  void (*construct)(ModeContext ctx) = nullptr;        // defaults at start, silently
  void (*account_changed)(ModeContext ctx) = nullptr;  // the previous account's mode state dropped
  void (*new_guest)(ModeContext ctx) = nullptr;        // START: what the last guest was told is dropped
  void (*preview_sample)(ModeContext ctx) = nullptr;   // preview mode's sample data (after the sample account)
  void (*signed_out)(ModeContext ctx) = nullptr;       // the operator signs out: the mode's running work stops
  void (*settings_reset)(ModeContext ctx) = nullptr;   // "Reset All Settings": the mode's settings in memory
  // "Reset All Settings": the mode's documents at one place of the list, under the data folder
  // `data`; `account_id` and `event_id` are safe path components, or empty when none is held.
  void (*reset_documents)(const std::filesystem::path& data, std::string_view account_id, std::string_view event_id,
                          ResetPlace place, std::vector<MachineDocument>& out) = nullptr;

  // ---- the guest capture (app/jobs_booth.cpp, app/jobs_capture.cpp, app/apply_capture.cpp) ----
  bool guest_live_view = true;            // the capture screen runs the live view
  bool capture_without_template = false;  // a shot needs no Template chosen
  std::string_view capture_title;         // the capture screen's fixed title (empty: the photo count)
  std::string_view capture_button;        // the take button's fixed text (empty: the screen settings')
  // Every mode: a job of the mode holds the camera; the same for the guest's shot, with the status
  // text set.
  bool (*holds_camera)(ModeReading ctx) = nullptr;
  bool (*capture_blocked)(ModeContext ctx) = nullptr;
  // Every mode: the mode's own guest capture runs (it holds the camera as the capture job does).
  bool (*capturing)(ModeReading ctx) = nullptr;
  // The mode's own capture in place of the photo capture job; and the session's step of it that a
  // test's recorder in place of the capture job (BoothArea::start_capture_hook) takes too.
  void (*own_capture)(App& app) = nullptr;
  guest::Outcome (*begin_own_capture)(guest::BoothSession& s) = nullptr;
  // The guest's shot request: false when the mode refuses it now (the hook sets the status text).
  bool (*may_capture)(ModeContext ctx) = nullptr;
  // The starter's checks and the mode's part of the worker's work (the request's `mode_work`, the
  // mode's job saved or the Result composed): false when the shot is refused (the hook sets the
  // status text).
  bool (*prepare_capture)(ModeContext ctx, const guest::BoothSession& s, CaptureRequest& req) = nullptr;
  // The session's record of the photo; empty: the plain record of a photo (and its Result).
  guest::Outcome (*record_capture)(guest::BoothSession& s, std::string photo, CaptureOutcome& out) = nullptr;
  // After an accepted capture, in the apply step's last lines.
  void (*after_capture)(ModeContext ctx, const guest::BoothSession& s, const CaptureOutcome& out) = nullptr;
  // The mode's part of the capture screen's view record.
  void (*capture_view)(ModeReading ctx, guest::CaptureView& view) = nullptr;
  // Every mode: the guest's shot is asked for, while the preview still runs (the live-view frames a
  // clip of the Result keeps); the shot is under way (what its request takes of them); and after
  // the session mode's `after_capture` (the clip of a saved photo Result).
  void (*shot_taken)(App& app, Instant now) = nullptr;
  void (*capture_started)(ModeContext ctx, const guest::BoothSession& s, CaptureRequest& req) = nullptr;
  void (*captured)(App& app, const guest::BoothSession& s, const CaptureOutcome& out) = nullptr;

  // ---- the booth page (app/booth_page.cpp) ----
  // The mode chosen on the mode screen: true when the mode took the choice itself (no session mode).
  bool (*chosen)(App& app, Frame& frame, bool operator_lock) = nullptr;
  // BACK starts the session over instead of stepping back.
  bool (*back_restarts)(ModeReading ctx, const guest::BoothSession& s) = nullptr;
  // The screen of a phase the mode draws in place of the host's; false: the host's.
  bool (*draw_phase)(App& app, Frame& frame, guest::BoothPhase phase, BoothRequests& requests) = nullptr;
  // The frame's requests of the host's screens (BoothRequests' own fields) the mode carries out;
  // true when one asks for a repaint. A mode's own screen's requests run themselves.
  bool (*run_requests)(App& app, const BoothRequests& requests) = nullptr;
  // The mode's part of the page's view record, and of what the page's action does.
  void (*booth_view)(ModeReading ctx, views::booth::BoothPageView& view) = nullptr;
  void (*booth_action)(ModeContext ctx, Frame& frame,
                       const std::optional<views::booth::BoothPageAction>& action) = nullptr;

  // ---- the per-frame update (every mode) ----
  void (*frame_step)(App& app, Frame& frame, FramePlace place) = nullptr;
  // The job resumption rule (step 9): a mode job running holds it; otherwise the first mode that
  // starts one saved job again ends it.
  bool (*jobs_busy)(ModeReading ctx) = nullptr;
  bool (*resume_waiting_job)(ModeContext ctx) = nullptr;
  // Every mode: a job of the mode writes the account's upload queue document (an export of the
  // mode's saved originals), so the upload run does not start meanwhile.
  bool (*writes_upload_queue)(ModeReading ctx) = nullptr;

  // ---- the operator's page of the mode (its identity's `page_id`) ----
  void (*settings_page)(App& app, Frame& frame) = nullptr;
  // Every mode: the mode's section on the History page's Local tab, above the list (saved recordings).
  void (*history_section)(App& app) = nullptr;
  // Every mode: the operator picked a page in the sidebar (`page_id` the new page): what the mode
  // lets go of when its pages are left.
  void (*page_switched)(ModeContext ctx, std::string_view page_id) = nullptr;
  // The session's Result job the mode hands on when the operator leaves the booth page, while the
  // session shows it; and the hand-off itself.
  std::optional<std::string> (*booth_hand_off_job)(ModeReading ctx) = nullptr;
  void (*hand_off_result)(ModeContext ctx, const std::string& job_id) = nullptr;

  // ---- the guest's processing screen and the Processing page ----
  // A processing screen of the mode's own in place of the host's.
  bool (*processing_screen)(App& app, Frame& frame, const platform::Texture* photo) = nullptr;
  // Every mode: a capture took the session to its processing phase; what the mode lists again.
  void (*processing_entered)(ModeContext ctx) = nullptr;
  // Every mode: the mode's part of the host's screen.
  void (*processing_view)(App& app, Frame& frame, const std::optional<std::string>& job_id,
                          views::processing::ProcessingScreenView& view) = nullptr;
  // The mode's block of actions in place of the host's lines in this frame (none: the host's
  // lines), made before the screen is drawn (a Result handed over ends the phase, and the screen is
  // not drawn); it draws itself into the screen's slot and carries out its press after the screen.
  std::unique_ptr<ModeProcessingBlock> (*processing_block)(App& app, Frame& frame,
                                                           const std::optional<std::string>& job_id) = nullptr;
  // Every mode: a press on the host's screen that the mode carries out; false: not the mode's.
  bool (*processing_action)(ModeContext ctx, guest::BoothSession& s, views::processing::ProcessingScreenAction action,
                            const std::optional<std::string>& job_id) = nullptr;
  // Every mode: the mode's saved jobs and status line on the Processing page.
  void (*processing_jobs)(ModeContext ctx, views::processing::ProcessingPageView& view) = nullptr;
  // Every mode: the card below the table of a selected job, and the request it makes (which wins
  // over the toolbar's); false: not the mode's.
  bool (*processing_card)(App& app, views::processing::ProcessingJobKind kind, const std::string& job_id,
                          std::optional<views::processing::AiProcessingRequest>& request) = nullptr;
  // Every mode: a toolbar or card request of the page.
  void (*processing_request)(ModeContext ctx, const views::processing::AiProcessingRequest& request) = nullptr;

  // ---- the result screen (app/result_screen.cpp) ----
  // A result screen of the mode's own in place of the host's.
  bool (*result_screen)(App& app, Frame& frame, ResultScreenRequests& out) = nullptr;
  // Every mode: the mode's block on the host's result screen in this frame (none: nothing of the
  // mode's there). Made before the screen's view record, so a pending change the block reports in
  // `out` (frame_changes_pending) holds back NEW SESSION and the idle timeout.
  std::unique_ptr<ModeResultBlock> (*result_block)(App& app, Frame& frame, const guest::ResultSettings& s,
                                                   ResultScreenRequests& out) = nullptr;
  // The idle bar of the mode's Result runs from its first frame, saved or not.
  bool result_idle_from_first_frame = false;
  // The session's Result ends (NEW SESSION or the timeout): what the mode hands on.
  void (*result_ended)(const guest::BoothSession& s, ResultScreenRequests& out) = nullptr;
};

// The mode's identity (core/mode_identity.h): its ids, settings page, label, job kinds.
constexpr const mode_identity::Identity& identity(const ModeHooks& m) { return mode_identity::identity(m.mode); }
// The kind of a mode's saved jobs on the Processing page (its byte is its place among the kinds);
// not a constant for a mode that saves none there.
constexpr views::processing::ProcessingJobKind processing_kind_of(guest::BoothMode mode) {
  return mode_identity::identity(mode).processing_kind.value();
}

// Every mode, each once, in the order the hosts walk them.
std::span<const ModeHooks* const> modes();
// The record of a booth mode (none for a mode without one).
const ModeHooks* mode_hooks(guest::BoothMode mode);
// The record of the booth session's mode (none without a session).
const ModeHooks* session_mode_hooks(const App& app);

// Each mode's step at one place of the per-frame update, in the list's order.
void run_mode_steps(App& app, Frame& frame, FramePlace place);
// Each mode's construction hook (app::new_app); each mode's account change, sign-out and
// settings reset hooks; each mode's page switch hook.
void construct_modes(App& app);
void modes_account_changed(App& app);
void modes_signed_out(App& app);
void modes_settings_reset(App& app);
void modes_page_switched(App& app, std::string_view page_id);
// Each mode's documents at one place of the machine reset's list.
void modes_reset_documents(const std::filesystem::path& data, std::string_view account_id, std::string_view event_id,
                           ResetPlace place, std::vector<MachineDocument>& out);
// Each mode's section on the History page's Local tab.
void draw_modes_history_sections(App& app);
// The mode page of a page id, drawn; false when no mode has it.
bool run_mode_settings_page(App& app, Frame& frame, std::string_view page_id);
// A job of some mode holds the camera (a mode saving an original from it).
bool mode_holds_camera(const App& app);
// A mode's own guest capture runs (a recording in place of the photo capture job).
bool mode_capturing(const App& app);
// A job of some mode writes the account's upload queue document.
bool mode_writes_upload_queue(const App& app);
// The live view on the capture screen: not for a mode that holds the camera itself.
bool session_mode_uses_live_view(const App& app);
// A saved job of the mode whose `job_kind` is `job_kind` is open: it has its remote job and has not
// ended.
bool is_mode_job_active(std::string_view job_kind, bool has_remote_job, std::string_view status);

}  // namespace app
