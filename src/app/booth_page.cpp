#include "app/booth_page.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <variant>

#include "app/capture_screen.h"
#include "app/jobs_booth.h"
#include "app/modes/registry.h"
#include "app/processing_page.h"
#include "app/result_screen.h"
#include "core/core.h"
#include "core/worker.h"
#include "results/results.h"
#include "ui/textures.h"
#include "uploads/upload_queue.h"
#include "views/booth_page.h"

namespace app {

using namespace std::chrono_literals;
using guest::BoothMode;
using guest::BoothPhase;

namespace {

std::string event_name(const App& app) {
  const nlohmann::json* e = booth_active_event(app);
  if (e && e->is_object())
    if (auto it = e->find("name"); it != e->end() && it->is_string()) return it->get<std::string>();
  return "Event";
}

bool refresh_due(const std::optional<Instant>& last, Instant now) { return !last || now - *last >= 2s; }

}  // namespace

void leave_kiosk_window(App& app, Frame& frame) {
  app.workspace.kiosk.window_flag = false;
  frame.send(platform::ViewportCommand::fullscreen(false));
  frame.send(platform::ViewportCommand::decorations(true));
  frame.send(platform::ViewportCommand::cursor_visible(true));
}

bool gallery_storage_full(const App& app) {
  const nlohmann::json* q = app.account.quota ? &**app.account.quota : nullptr;
  if (!app.account.backend_online || !q || !q->is_object()) return false;
  auto storage = q->find("storage");
  if (storage == q->end() || !storage->is_object()) return false;
  auto remaining = storage->find("remaining");
  auto unlimited = storage->find("unlimited");
  bool is_unlimited = unlimited != storage->end() && unlimited->is_boolean() && unlimited->get<bool>();
  return remaining != storage->end() && remaining->is_number() && remaining->get<double>() <= 0 && !is_unlimited;
}

bool welcome_refresh_active(const App& app) {
  return app.booth.session && app.booth.session->phase == BoothPhase::Home && !app.shell.preview_mode;
}

namespace {

UploadCounts count_uploads(const upload_queue::UploadQueue& queue) {
  UploadCounts c;
  for (const auto& job : queue.jobs) {
    if (job.status == "uploading")
      c.uploading = true;
    else if (job.status == "pending" || job.status == "ready")
      ++c.waiting;
    else if (job.status == "failed")
      ++c.failed;
  }
  return c;
}

void show_upload_counts(UploadSummary& u, const UploadCounts& c) {
  u.waiting = c.waiting;
  u.failed = c.failed;
  u.uploading = c.uploading;
}

}  // namespace

// The queue is read and counted on a worker, so that a guest's tap never waits behind a long
// queue; the counts are shown when they arrive. A look still under way when the next is due is
// replaced by it.
void refresh_upload_summary(App& app, Instant now) {
  UploadSummary& u = app.booth.uploads;
  poll_slot(u.look_rx, [&](UploadCounts c) { show_upload_counts(u, c); });
  if (!welcome_refresh_active(app) || !refresh_due(u.refreshed_at, now)) return;
  u.refreshed_at = now;
  if (!app.account.account_id) {
    u.look_rx.reset();
    return show_upload_counts(u, {});
  }
  auto dir = core::app_data_dir();
  if (!dir) {
    u.look_rx.reset();
    return show_upload_counts(u, {});
  }
  start_job(u.look_rx, [dir = *dir, account = *app.account.account_id] {
    auto queue = upload_queue::load_queue(dir, account);
    return queue ? count_uploads(*queue) : UploadCounts{};  // an unreadable queue shows as nothing waiting
  });
}

namespace {

void drop_previous_result_qr(BoothArea& b) {
  b.previous_result_qr.reset();
  b.previous_result_qr_code.clear();
  b.result_qr_shown = false;
}

// The newest Result's share code as a look found it: the QR is made again only for a new code.
void show_latest_share_code(App& app, const LatestShareCode& latest) {
  BoothArea& b = app.booth;
  if (!latest.code) return drop_previous_result_qr(b);
  const std::string& code = *latest.code;
  if (b.previous_result_qr && b.previous_result_qr_code == code) return;
  if (!app.account.client) return;
  auto tex = qr_texture(home_result_link(app.account.client->origin, code), 192);
  if (!tex) return drop_previous_result_qr(b);
  b.previous_result_qr = std::move(*tex);
  b.previous_result_qr_code = code;
}

}  // namespace

// The Event's Results are looked through on a worker, which reads them only when the Event folder
// changed (results::LatestResultLook); the drawing thread only starts the look and shows what it
// found.
void refresh_previous_result_qr(App& app, Instant now) {
  BoothArea& b = app.booth;
  poll_slot(b.previous_result_look_rx, [&](const LatestShareCode& latest) { show_latest_share_code(app, latest); });
  const std::string& event_id = app.account.active_event_id;
  if (!welcome_refresh_active(app) || event_id.empty()) return;
  // A newly saved Result, or another Event, is looked at at once; otherwise every 2 seconds.
  const bool at_once = b.previous_result_qr_event != event_id || app.results.home_qr_reset;
  if (!at_once && !refresh_due(b.previous_result_qr_at, now)) return;
  app.results.home_qr_reset = false;
  b.previous_result_qr_at = now;
  // Recorded before anything can end the look early (signed out, or no client while a job holds
  // it): such a look waits its 2 seconds like any other instead of listing the Event's Results
  // again on every frame.
  b.previous_result_qr_event = event_id;
  // What an earlier look (of this Event or another) finds is no longer wanted.
  b.previous_result_look_rx.reset();
  const nlohmann::json* event = booth_active_event(app);
  if (event && !event_result_qr_enabled(*event)) return drop_previous_result_qr(b);
  if (!app.account.account_id) return;
  auto root = results::results_folder();
  if (!root) return drop_previous_result_qr(b);
  if (!b.previous_result_looks) b.previous_result_looks = std::make_shared<results::LatestResultLook>();
  start_job(b.previous_result_look_rx,
            [looks = b.previous_result_looks, root = *root, account = *app.account.account_id, event_id] {
              auto latest = looks->latest(root, account, event_id);
              if (!latest || !*latest || !(*latest)->shareCode) return LatestShareCode{};
              return LatestShareCode{std::move((*latest)->shareCode)};
            });
}

bool booth_back_visible(const App& app) {
  const auto& s = app.booth.session;
  if (!s) return false;
  if (s->phase == BoothPhase::Home) return guest::mode_cards_shown(*s) && !gallery_storage_full(app);
  return s->phase != BoothPhase::Processing && s->phase != BoothPhase::Result;
}

bool booth_back_enabled(const App& app, Instant now) {
  const BoothArea& b = app.booth;
  return b.result_saved && b.camera_idle && !app.frame.capture_requested && !b.capture_in_flight &&
         !mode_capturing(app) && !b.countdown_run && (!b.after_last_photo_until || *b.after_last_photo_until <= now);
}

void booth_operator_pressed(App& app, Frame& frame, bool operator_lock) {
  app.shell.page_id = "screen";
  set_status(app, "");
  if (app.workspace.kiosk.window_flag && !operator_lock) leave_kiosk_window(app, frame);
  frame.request_repaint_after(0ms);
}

namespace {

// A new guest: what the last one was told ("Job saved in Operations → Processing" after a Skip, a
// refusal on a mode's screen) and what the operator's pages said meanwhile are not for them.
void clear_for_new_guest(App& app) {
  set_status(app, "");
  for (const ModeHooks* m : modes())
    if (m->new_guest) m->new_guest(app);
}

}  // namespace

void booth_back_pressed(App& app, Frame& frame) {
  BoothArea& b = app.booth;
  frame.request_repaint_after(0ms);
  if (!b.session) return;
  guest::BoothSession& s = *b.session;
  if (s.phase == BoothPhase::Home) {
    guest::leave_mode_cards(s);
    return;
  }
  const bool leaves_capture = s.phase == BoothPhase::Capture;
  const ModeHooks* mode = mode_hooks(s.mode);
  if (mode && mode->back_restarts && mode->back_restarts(app, s))
    guest::restart_booth_session(s);
  else
    guest::step_back(s);
  if (s.phase == BoothPhase::Home) {
    // The visit ended: the next guest may pick a mode without pressing START.
    clear_for_new_guest(app);
    // Several modes: back to the mode cards rather than the welcome screen.
    if (s.config.show_mode_chooser) guest::press_start(s);
  }
  b.capture_countdown_deadline.reset();
  b.after_last_photo_until.reset();
  // The capture screen's texts ("Captured 1/2", a failed shot) spoke of photos that are now gone.
  if (leaves_capture) set_status(app, "");
}

void booth_mode_chosen(App& app, Frame& frame, BoothMode mode, bool operator_lock, BoothRequests& out) {
  if (const ModeHooks* m = mode_hooks(mode); m && m->chosen && m->chosen(app, frame, operator_lock)) return;
  auto ok = guest::select_booth_mode(*app.booth.session, mode);
  if (!ok) {
    set_status(app, std::string(ok.error()));
    return;
  }
  out.mode_chosen = true;
}

void run_booth_requests(App& app, Frame& frame, BoothRequests& out) {
  bool repaint = false;
  if (const ModeHooks* m = session_mode_hooks(app); m && m->run_requests && m->run_requests(app, out)) repaint = true;
  if (out.mode_requests && out.mode_requests->run(app)) repaint = true;
  if (repaint) frame.request_repaint_after(0ms);
}

namespace {

views::booth::BoothPageView booth_page_view(const App& app, Instant now) {
  const BoothArea& b = app.booth;
  // The screen settings, whether a session exists and its phase (read here, changed only by the flow).
  views::booth::BoothPageView view{app.settings.welcome_screen, b.session.has_value(),
                                   b.session ? b.session->phase : BoothPhase::Home};
  view.back_visible = booth_back_visible(app);
  view.back_enabled = booth_back_enabled(app, now);
  view.status = app.shell.status;
  if (!b.session) return view;
  const guest::BoothSession& s = *b.session;
  if (const ModeHooks* mode = mode_hooks(s.mode); mode && mode->booth_view) mode->booth_view(app, view);
  if (s.phase != BoothPhase::Home) return view;
  view.guest_started = guest::mode_cards_shown(s);
  view.gallery_full = gallery_storage_full(app);
  view.modes = s.config.enabled_modes;
  view.show_mode_chooser = s.config.show_mode_chooser;
  view.first_mode = s.config.first_mode;
  view.ai_styles_available = !s.config.ai_styles.empty();
  view.event_name = event_name(app);
  const CameraPreview& p = app.camera.camera_preview;
  if (app.settings.welcome_screen.liveViewTiming == "always" && p.running() && p.live_texture)
    view.live = views::welcome::LiveTexture{&*p.live_texture, app.camera.webcam_settings.mirror_preview};
  view.uploads_waiting = b.uploads.waiting;
  view.uploads_failed = b.uploads.failed;
  view.uploading = b.uploads.uploading;
  if (b.previous_result_qr && *b.previous_result_qr) view.previous_result_qr = &*b.previous_result_qr;
  view.result_qr_shown = b.result_qr_shown;
  return view;
}

// The screen of a phase that app draws itself, after the page's corner buttons: a mode's own
// screen of the phase, else the host's.
void draw_phase_screen(App& app, Frame& frame, BoothRequests& requests) {
  const BoothPhase phase = app.booth.session->phase;
  if (const ModeHooks* m = session_mode_hooks(app); m && m->draw_phase && m->draw_phase(app, frame, phase, requests))
    return;
  switch (phase) {
    case BoothPhase::Templates:
      draw_template_choice(app);
      break;
    case BoothPhase::Capture:
      run_capture_screen(app, frame);
      break;
    case BoothPhase::Result:
      guest::draw_result_screen(app, frame);
      break;
    case BoothPhase::Processing:
      run_processing_screen(app, frame);
      break;
    default:
      break;  // the page's own screens (Home, Queued), or a mode's
  }
}

}  // namespace

void draw_booth_page(App& app, Frame& frame, bool operator_lock) {
  ensure_preview_session(app);
  BoothArea& b = app.booth;
  // For the live-view step of the next frame: the capture screen (not for a mode that holds the camera), or the
  // welcome screen while the live picture stands behind it.
  app.camera.booth_wants_live_view =
      b.session && ((b.session->phase == BoothPhase::Capture && session_mode_uses_live_view(app)) ||
                    (b.session->phase == BoothPhase::Home && !guest::mode_cards_shown(*b.session) &&
                     app.settings.welcome_screen.liveViewTiming == "always"));
  BoothRequests requests;

  refresh_upload_summary(app, frame.now);
  refresh_previous_result_qr(app, frame.now);
  // The pill and the QR follow the queue and the Results while the welcome screen stands idle: an
  // upload that ends between two looks is counted at the next one.
  if (welcome_refresh_active(app)) frame.request_repaint_after(2s);
  const std::optional<views::booth::BoothPageAction> action =
      views::booth::draw_booth_page(booth_page_view(app, frame.now), b.welcome_background);
  if (action && std::holds_alternative<views::booth::OperatorPressed>(*action)) {
    booth_operator_pressed(app, frame, operator_lock);
    return;
  }
  if (!b.session) return;
  if (const ModeHooks* mode = session_mode_hooks(app); mode && mode->booth_action)
    mode->booth_action(app, frame, action);
  if (action && std::holds_alternative<views::booth::BackPressed>(*action)) {
    booth_back_pressed(app, frame);
    return;
  }

  guest::BoothSession& s = *b.session;
  // A guest step that changes the screen shows the next screen without waiting for more input.
  const guest::GuestStep step_before = guest::current_step(s);
  if (s.phase == BoothPhase::Home) {
    b.capture_preview_textures.clear();
    std::optional<BoothMode> chosen;
    if (action) {
      if (const auto* start = std::get_if<views::booth::StartPressed>(&*action)) {
        guest::press_start(s);
        clear_for_new_guest(app);
        chosen = start->mode;
      } else if (const auto* mode = std::get_if<views::booth::ModeChosen>(&*action)) {
        chosen = mode->mode;
      } else if (std::holds_alternative<views::booth::ToggleResultQr>(*action)) {
        b.result_qr_shown = !b.result_qr_shown;
      }
    }
    if (chosen) booth_mode_chosen(app, frame, *chosen, operator_lock, requests);
  } else {
    draw_phase_screen(app, frame, requests);
  }
  if (s.phase != BoothPhase::Home && s.phase != BoothPhase::Processing)
    views::booth::draw_status_line(app.shell.status);
  run_booth_requests(app, frame, requests);
  if (guest::current_step(s) != step_before) frame.request_repaint_after(0ms);
}

void frame_booth_page(App& app, Frame& frame, bool operator_lock) {
  views::booth::begin_booth_window();
  draw_booth_page(app, frame, operator_lock);
  views::booth::end_booth_window();
}

}  // namespace app
