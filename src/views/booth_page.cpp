#include "views/booth_page.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "ui/cards.h"
#include "ui/widgets.h"
#include "views/bill_page.h"
#include "views/guest_modes.h"
#include "views/guest_widgets.h"

namespace views::booth {

using guest::BoothMode;
using guest::BoothPhase;

namespace {

// The status pill and the previous Result's QR toggle over the welcome screen, each in an area of
// its own laid over the welcome area (so the start button underneath keeps its clicks elsewhere).
// They are placed in the panel the welcome screen covers: beside the operator's sidebar the
// window's own corner would lie under the sidebar.
// `r0`..`r1` is the panel rectangle the welcome screen covers. True when the QR toggle was pressed.
bool draw_welcome_overlay(const BoothPageView& view, ImVec2 r0, ImVec2 r1) {
  constexpr ImGuiWindowFlags kPassive = ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  ImVec2 keep = ImGui::GetCursorScreenPos();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  if (auto pill = guest::upload_pill_text(view.uploads_waiting, view.uploads_failed, view.uploading)) {
    ImGui::SetCursorScreenPos(ImVec2(r1.x - 124 - 150, r0.y + 16));
    if (ImGui::BeginChild("welcome-controls-pill", ImVec2(150, 34), false, kPassive)) {
      ImVec2 ts = ui::text_size(*pill, 11);
      ImGui::SetCursorPos(ImVec2(std::max((150 - ts.x - 16) / 2, 0.0f), (34 - 20) / 2.0f));
      ui::status_pill(*pill, ui::Tone::Accent);
    }
    ImGui::EndChild();
  }
  bool toggled = false;
  if (view.previous_result_qr) {
    const char* text = view.result_qr_shown ? "Hide Result QR" : "Previous Result QR";
    toggled = guest::centered_column("welcome-controls-qr", ImVec2(r0.x + 16, r0.y + 16), ImVec2(r0.x + 168, r0.y + 52),
                                     ui::button(text), true);
    // The code shows (or goes) in the frame of the press, before the toggle is applied.
    if (view.result_qr_shown != toggled) {
      ImGui::SetCursorScreenPos(ImVec2(r0.x + 16, r0.y + 60));
      if (ImGui::BeginChild("welcome-controls-qr-image", ImVec2(152, 152), false, kPassive))
        ImGui::Image(view.previous_result_qr->id(), ImVec2(152, 152));
      ImGui::EndChild();
    }
  }
  ImGui::PopStyleVar();
  guest::put_cursor_back(keep);
  return toggled;
}

// Phase Home: the welcome screen until START, then the mode cards (or the only mode at once), or the
// card that says why no session can start.
std::optional<BoothPageAction> draw_home(const BoothPageView& view, welcome::WelcomeBackgroundCache& background) {
  const bool no_modes = view.modes.empty();
  bool welcome_drawn = false;
  bool started = false;
  bool toggled = false;
  if (!view.guest_started && !view.gallery_full && !no_modes) {
    started = welcome::show_welcome(background, view.welcome_screen, view.event_name, view.live);
    welcome_drawn = true;
    toggled = draw_welcome_overlay(view, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  }
  std::optional<BoothMode> chosen;
  if (no_modes) {
    ui::message_card("No modes available", "Enable a Booth mode and select its Templates in Settings.",
                     ui::Tone::Warning);
  } else if (view.gallery_full) {
    ui::message_card("Gallery storage is full",
                     "Free space in the pellandro Gallery or buy more storage before starting a new session.",
                     ui::Tone::Danger);
  } else if (view.guest_started || started) {
    if (!view.show_mode_chooser)
      chosen = view.first_mode;
    else if (!welcome_drawn)
      chosen = guest::draw_mode_cards_fullscreen(view.modes, true, view.ai_styles_available,
                                                 view.welcome_screen.modeVerticalPosition);
  }
  if (started) return StartPressed{chosen};
  if (chosen) return ModeChosen{*chosen};
  if (toggled) return ToggleResultQr{};
  return std::nullopt;
}

}  // namespace

std::optional<BoothPageAction> draw_booth_page(const BoothPageView& view, welcome::WelcomeBackgroundCache& background) {
  if (ui::floating_corner_button(guest::corner_area("guest-operator", ImVec2(16, 16), true), true, "OPERATOR").clicked)
    return OperatorPressed{};
  if (!view.ready) {
    ui::message_card("Booth is not ready", "Choose an Event in Events, prepare its Templates, then return to Booth.",
                     ui::Tone::Warning);
    return std::nullopt;
  }
  if (view.back_visible &&
      ui::floating_corner_button(guest::corner_area("guest-back", ImVec2(16, 16), false), view.back_enabled,
                                 "\u2190 BACK")
          .clicked &&
      view.back_enabled)
    return BackPressed{};

  switch (view.phase) {
    case BoothPhase::Home:
      return draw_home(view, background);
    case BoothPhase::Processing:
      guest::centered_title("PROCESSING");
      if (view.recording) {
        bool stop = false;
        guest::split_layout(
            view.recording->actions_first, [](const guest::Rect&) {},
            [&] { stop = draw_recording_overlay(*view.recording); });
        if (stop) return StopRecording{};
        break;
      }
      // The processing screen's layouts come with the processing screen.
      if (!view.status.empty()) ui::label(view.status);
      break;
    case BoothPhase::Queued:
      ui::label("Step: " + std::to_string(static_cast<int>(view.phase)));
      break;
    default:
      break;  // the screens app draws after the page
  }
  return std::nullopt;
}

bool draw_recording_overlay(const BoothPageView::Recording& recording) {
  settings_ui::draw_loading_spinner();
  if (!recording.has_stop_flag) return false;
  if (recording.stopping) {
    ui::label("Finishing recording\u2026");
    return false;
  }
  ui::label("Recording\u2026");
  return ui::add_button("Stop and save").clicked;
}

void draw_status_line(std::string_view status) {
  if (!status.empty()) ui::label(status);
}

void begin_booth_window() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(244, 246, 251, 255));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(23, 32, 51, 255));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("booth-page", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
}

void end_booth_window() {
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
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

}  // namespace views::booth
