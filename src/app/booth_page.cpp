#include "app/booth_page.h"

#include <imgui.h>

#include <chrono>
#include <random>

#include "app/capture_screen.h"
#include "app/jobs_booth.h"
#include "app/jobs_compose.h"
#include "app/result_screen.h"
#include "core/core.h"
#include "results/results.h"
#include "ui/cards.h"
#include "ui/textures.h"
#include "uploads/upload_queue.h"
#include "views/guest_modes.h"
#include "views/guest_widgets.h"
#include "views/welcome.h"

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

void leave_kiosk_window(App& app, Frame& frame) {
  app.frame.kiosk_engaged = false;
  frame.send(platform::ViewportCommand::fullscreen(false));
  frame.send(platform::ViewportCommand::decorations(true));
  frame.send(platform::ViewportCommand::cursor_visible(true));
}

// The status pill and the previous Result's QR toggle over the welcome screen, each in an area of
// its own laid over the welcome area (so the start button underneath keeps its clicks elsewhere).
// They are placed in the panel the welcome screen covers: beside the operator's sidebar the
// window's own corner would lie under the sidebar.
// `r0`..`r1` is the panel rectangle the welcome screen covers.
void draw_welcome_overlay(App& app, ImVec2 r0, ImVec2 r1) {
  constexpr ImGuiWindowFlags kPassive = ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  ImVec2 keep = ImGui::GetCursorScreenPos();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const UploadSummary& u = app.booth.uploads;
  if (auto pill = guest::upload_pill_text(u.waiting, u.failed, u.uploading)) {
    ImGui::SetCursorScreenPos(ImVec2(r1.x - 124 - 150, r0.y + 16));
    if (ImGui::BeginChild("welcome-controls-pill", ImVec2(150, 34), false, kPassive)) {
      ImVec2 ts = ui::text_size(*pill, 11);
      ImGui::SetCursorPos(ImVec2(std::max((150 - ts.x - 16) / 2, 0.0f), (34 - 20) / 2));
      ui::status_pill(*pill, ui::Tone::Accent);
    }
    ImGui::EndChild();
  }
  if (app.booth.previous_result_qr && *app.booth.previous_result_qr) {
    const char* text = app.booth.result_qr_shown ? "Hide Result QR" : "Previous Result QR";
    if (guest::centered_column("welcome-controls-qr", ImVec2(r0.x + 16, r0.y + 16), ImVec2(r0.x + 168, r0.y + 52),
                               ui::button(text), true))
      app.booth.result_qr_shown = !app.booth.result_qr_shown;
    if (app.booth.result_qr_shown) {
      ImGui::SetCursorScreenPos(ImVec2(r0.x + 16, r0.y + 60));
      if (ImGui::BeginChild("welcome-controls-qr-image", ImVec2(152, 152), false, kPassive))
        ImGui::Image(app.booth.previous_result_qr->id(), ImVec2(152, 152));
      ImGui::EndChild();
    }
  }
  ImGui::PopStyleVar();
  guest::put_cursor_back(keep);
}

bool refresh_due(const std::optional<Instant>& last, Instant now) { return !last || now - *last >= 2s; }

}  // namespace

bool gallery_storage_full(const App& app) {
  const auto& q = app.account.quota;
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

void refresh_upload_summary(App& app, Instant now) {
  UploadSummary& u = app.booth.uploads;
  if (!welcome_refresh_active(app) || !refresh_due(u.refreshed_at, now)) return;
  u.refreshed_at = now;
  u.waiting = u.failed = 0;
  u.uploading = false;
  if (!app.account.account_id) return;
  auto dir = core::app_data_dir();
  if (!dir) return;
  auto queue = upload_queue::load_queue(*dir, *app.account.account_id);
  if (!queue) return;  // an unreadable queue shows as nothing waiting
  for (const auto& job : queue->jobs) {
    if (job.status == "uploading")
      u.uploading = true;
    else if (job.status == "pending" || job.status == "ready")
      ++u.waiting;
    else if (job.status == "failed")
      ++u.failed;
  }
}

bool event_result_qr_enabled(const nlohmann::json& event) {
  if (!event.is_object()) return true;
  const nlohmann::json* src = &event;
  if (auto bs = event.find("boothSettings"); bs != event.end() && bs->is_object()) src = &*bs;
  auto it = src->find("resultQrCodeEnabled");
  return !(it != src->end() && it->is_boolean() && !it->get<bool>());
}

std::string home_result_link(std::string_view origin, std::string_view share_code) {
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  return std::string(origin) + "/s/" + std::string(share_code);
}

void refresh_previous_result_qr(App& app, Instant now) {
  BoothArea& b = app.booth;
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
  auto drop = [&] {
    b.previous_result_qr.reset();
    b.previous_result_qr_code.clear();
    b.result_qr_shown = false;
  };
  const nlohmann::json* event = booth_active_event(app);
  if (event && !event_result_qr_enabled(*event)) return drop();
  if (!app.account.account_id) return;
  auto root = results::results_folder();
  if (!root) return drop();
  auto latest = results::latest_result(*root, *app.account.account_id, event_id);
  if (!latest || !*latest || !(*latest)->shareCode) return drop();
  const std::string& code = *(*latest)->shareCode;
  if (b.previous_result_qr && b.previous_result_qr_code == code) return;
  if (!app.account.client) return;
  auto tex = qr_texture(home_result_link(app.account.client->origin, code), 192);
  if (!tex) return drop();
  b.previous_result_qr = std::move(*tex);
  b.previous_result_qr_code = code;
}

bool booth_back_visible(const App& app) {
  const auto& s = app.booth.session;
  if (!s) return false;
  if (s->phase == BoothPhase::Home) return app.booth.guest_started && !gallery_storage_full(app);
  return s->phase != BoothPhase::Processing && s->phase != BoothPhase::Result;
}

bool booth_back_enabled(const App& app, Instant now) {
  const BoothArea& b = app.booth;
  return b.result_saved && b.camera_idle && !app.frame.capture_requested && !b.capture_in_flight &&
         !b.recording_in_flight && !b.countdown_run && (!b.after_last_photo_until || *b.after_last_photo_until <= now);
}

void booth_operator_pressed(App& app, Frame& frame, bool operator_lock) {
  // A Horoscope Result is handed to the Gallery upload here once the Horoscope area lands.
  app.shell.page_id = "screen";
  set_status(app, "");
  if (app.frame.kiosk_engaged && !operator_lock) leave_kiosk_window(app, frame);
  frame.request_repaint_after(0ms);
}

void booth_back_pressed(App& app, Frame& frame) {
  BoothArea& b = app.booth;
  frame.request_repaint_after(0ms);
  if (!b.session) return;
  guest::BoothSession& s = *b.session;
  if (s.phase == BoothPhase::Home) {
    app.booth.guest_started = false;
    return;
  }
  if (s.phase == BoothPhase::Capture && s.mode == BoothMode::Photo && booth_active_event(app) &&
      prompt_is_end_or_random(event_photo_template_prompt(*booth_active_event(app))))
    guest::restart_booth_session(s);
  else
    guest::step_back(s);
  if (s.phase == BoothPhase::Home) app.booth.guest_started = s.config.show_mode_chooser;
  b.capture_countdown_deadline.reset();
  b.after_last_photo_until.reset();
}

void booth_mode_chosen(App& app, Frame& frame, BoothMode mode, bool operator_lock, BoothRequests& out) {
  if (mode == BoothMode::Tethered) {
    app.shell.page_id = "tethered";
    set_status(app, "");
    if (app.frame.kiosk_engaged && !operator_lock && !app.shell.preview_mode) leave_kiosk_window(app, frame);
    return;
  }
  auto ok = guest::select_booth_mode(*app.booth.session, mode);
  if (!ok) {
    set_status(app, std::string(ok.error()));
    return;
  }
  out.mode_chosen = true;
}

void run_booth_requests(App& app, Frame& frame, BoothRequests& out) {
  if (out.mode_chosen) {
    static std::mt19937_64 rng{std::random_device{}()};
    apply_photo_template_prompt(app, [] { return rng(); });
  }
  if (out.deferred_template_chosen) {
    start_compose_result(app);
  }
  if (out.load_horoscope_catalog) {
    // The Horoscope catalog load is started by the Horoscope area once it lands.
  }
  if (out.mode_chosen || out.deferred_template_chosen) frame.request_repaint_after(0ms);
}

void draw_booth_page(App& app, Frame& frame, bool operator_lock) {
  ensure_preview_session(app);
  BoothArea& b = app.booth;
  // For the live-view step of the next frame: the capture screen (not the tethered studio), or the
  // welcome screen while the live picture stands behind it.
  app.camera.booth_wants_live_view =
      b.session && ((b.session->phase == BoothPhase::Capture && b.session->mode != BoothMode::Tethered) ||
                    (b.session->phase == BoothPhase::Home && !app.booth.guest_started &&
                     app.settings.welcome_screen.liveViewTiming == "always"));
  BoothRequests requests;

  refresh_upload_summary(app, frame.now);
  refresh_previous_result_qr(app, frame.now);
  if (ui::floating_corner_button(guest::corner_area("guest-operator", ImVec2(16, 16), true), true, "OPERATOR")
          .clicked) {
    booth_operator_pressed(app, frame, operator_lock);
    return;
  }
  if (!b.session) {
    ui::message_card("Booth is not ready", "Choose an Event in Events, prepare its Templates, then return to Booth.",
                     ui::Tone::Warning);
    return;
  }
  const bool back_enabled = booth_back_enabled(app, frame.now);
  if (booth_back_visible(app) &&
      ui::floating_corner_button(guest::corner_area("guest-back", ImVec2(16, 16), false), back_enabled, "\u2190 BACK")
          .clicked &&
      back_enabled) {
    booth_back_pressed(app, frame);
    return;
  }

  guest::BoothSession& s = *b.session;
  // A guest step that changes the screen shows the next screen without waiting for more input.
  const BoothPhase phase_before = s.phase;
  const bool started_before = b.guest_started;
  switch (s.phase) {
    case BoothPhase::Home: {
      b.capture_preview_textures.clear();
      const bool full = gallery_storage_full(app);
      const bool no_modes = s.config.enabled_modes.empty();
      bool welcome_drawn = false;
      if (!app.booth.guest_started && !full && !no_modes) {
        std::optional<views::welcome::LiveTexture> live;
        const CameraPreview& p = app.camera.camera_preview;
        if (app.settings.welcome_screen.liveViewTiming == "always" && p.running() && p.live_texture)
          live = views::welcome::LiveTexture{&*p.live_texture, app.camera.webcam_settings.mirror_preview};
        app.booth.guest_started =
            views::welcome::show_welcome(b.welcome_background, app.settings.welcome_screen, event_name(app), live);
        welcome_drawn = true;
        draw_welcome_overlay(app, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      }
      std::optional<BoothMode> chosen;
      if (no_modes) {
        ui::message_card("No modes available", "Enable a Booth mode and select its Templates in Settings.",
                         ui::Tone::Warning);
      } else if (full) {
        ui::message_card("Gallery storage is full",
                         "Free space in the pellandro Gallery or buy more storage before starting a new session.",
                         ui::Tone::Danger);
      } else if (app.booth.guest_started) {
        if (!s.config.show_mode_chooser) {
          chosen = s.config.first_mode;
        } else if (!welcome_drawn) {
          bool ai_ok = !s.config.ai_styles.empty();
          chosen = guest::draw_mode_cards_fullscreen(s.config.enabled_modes, true, ai_ok,
                                                     app.settings.welcome_screen.modeVerticalPosition);
        }
      }
      if (chosen) booth_mode_chosen(app, frame, *chosen, operator_lock, requests);
      break;
    }
    case BoothPhase::AiStyles:
      draw_ai_style_choice(app);
      break;
    case BoothPhase::FaceSwapTypes:
      draw_face_swap_type_choice(app);
      break;
    case BoothPhase::Horoscope:
      draw_horoscope_choice(app, requests);
      break;
    case BoothPhase::Templates:
      if (s.mode == BoothMode::FaceSwap)
        draw_face_swap_style_choice(app);
      else
        draw_template_choice(app);
      break;
    case BoothPhase::ResultTemplate:
      draw_deferred_template_choice(app, requests);
      break;
    case BoothPhase::Capture:
      run_capture_screen(app, frame);
      break;
    case BoothPhase::Processing:
      guest::centered_title("PROCESSING");
      // The processing screen's layouts come with the processing screen.
      if (!app.shell.status.empty()) ui::label(app.shell.status);
      break;
    case BoothPhase::Queued:
      ui::label("Step: " + std::to_string(static_cast<int>(s.phase)));
      break;
    case BoothPhase::Result:
      guest::draw_result_screen(app, frame);
      break;
  }
  if (s.phase != BoothPhase::Home && s.phase != BoothPhase::Processing && !app.shell.status.empty())
    ui::label(app.shell.status);
  run_booth_requests(app, frame, requests);
  if (s.phase != phase_before || b.guest_started != started_before) frame.request_repaint_after(0ms);
}

void frame_booth_page(App& app, Frame& frame, bool operator_lock) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(244, 246, 251, 255));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(23, 32, 51, 255));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("booth-page", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  draw_booth_page(app, frame, operator_lock);
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
}

}  // namespace app
