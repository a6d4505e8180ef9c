// The cards of the Events page's editor panel: Event name, Event Settings, Share and Danger zone.
#include <imgui.h>

#include <algorithm>

#include "settings_options.h"
#include "views/events_page.h"

namespace views::events {

namespace {

void card_title(const char* title, const char* caption = nullptr) {
  ImGui::TextUnformatted(title);
  if (caption && *caption) {
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(180 / 255.f, 83 / 255.f, 9 / 255.f, 1));
    ImGui::TextUnformatted(caption);
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 8));
}

void section_label(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(100 / 255.f, 116 / 255.f, 139 / 255.f, 1));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

void caption(std::string_view text) {
  if (text.empty()) return;
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(100 / 255.f, 116 / 255.f, 139 / 255.f, 1));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

void separator_block() {
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 4));
}

bool has_mode(const EventSettings& s, std::string_view id) {
  return std::find(s.enabledModes.begin(), s.enabledModes.end(), id) != s.enabledModes.end();
}

// Opens the picker on a copy of the working settings; asks for the Cloud Templates when none are held.
void open_picker(EventsPageView& v, const char* kind, std::optional<EventsAction>& action) {
  v.template_picker = app::TemplatePicker{*v.edited_event_settings, kind};
  if (v.cloud_templates.empty() && v.online && !v.busy) action = LoadCloudTemplates{};
}

}  // namespace

void draw_event_name_field(EventsPageView& v, bool dirty) {
  card_title("Event name", dirty ? "Unsaved changes" : nullptr);
  ImGui::SetNextItemWidth(-1);
  char buffer[1024];
  const std::size_t n = std::min(v.edited_event_name.size(), sizeof(buffer) - 1);
  v.edited_event_name.copy(buffer, n);
  buffer[n] = '\0';
  if (ImGui::InputTextWithHint("##event-name", "Event name", buffer, sizeof(buffer))) v.edited_event_name = buffer;
}

void draw_enabled_mode_checkboxes(EventSettings& s) {
  if (ImGui::BeginTable("enabled-modes", 2)) {
    for (const auto& m : event_settings::mode_table()) {
      ImGui::TableNextColumn();
      bool on = has_mode(s, m.id);
      const std::string label(m.label);
      if (ImGui::Checkbox(label.c_str(), &on)) event_settings::toggle_mode(s, m.id, on);
    }
    ImGui::EndTable();
  }
}

void draw_result_button_checkboxes(EventSettings& s) {
  std::pair<const char*, bool*> boxes[] = {
      {"Filter", &s.resultFilterEnabled},   {"Sticker", &s.resultStickerEnabled}, {"Draw", &s.resultDrawEnabled},
      {"Frames", &s.resultFrameEnabled},    {"QR Code", &s.resultQrCodeEnabled},  {"Download", &s.resultDownloadEnabled},
      {"Print", &s.resultPrintEnabled},     {"New Session", &s.resultNewSessionEnabled},
  };
  for (auto [label, field] : boxes) ImGui::Checkbox(label, field);
}

void draw_event_booth_settings_section(EventsPageView& v, std::optional<EventsAction>& action) {
  EventSettings& s = *v.edited_event_settings;
  card_title("Event Settings");
  section_label("Enabled modes");
  draw_enabled_mode_checkboxes(s);
  separator_block();
  section_label("Photo Templates");
  ImGui::PushID("photo");
  if (page_button(choose_button_text(s.photoTemplateIds.size()).c_str(), true, false, 0, 0, "photo-templates"))
    open_picker(v, "photo", action);
  ImGui::PopID();
  caption(photo_prompt_caption(s.photoTemplatePrompt));
  separator_block();
  section_label("Animated Templates");
  ImGui::PushID("animated");
  if (page_button(choose_button_text(s.animatedTemplateIds.size()).c_str(), true, false, 0, 0, "animated-templates"))
    open_picker(v, "animated", action);
  ImGui::PopID();
  caption(animated_format_caption(s.animatedOutputFormat));
  separator_block();
  ImGui::Checkbox("Countdown Voice", &s.countdownVoiceEnabled);
  if (ImGui::CollapsingHeader("Result buttons")) draw_result_button_checkboxes(s);
  const std::string closed(settings_ui::auto_print_label(s.autoPrint));
  ImGui::SetNextItemWidth(200);
  if (ImGui::BeginCombo("Auto Print", closed.c_str())) {
    settings_ui::auto_print_options(s.autoPrint);
    ImGui::EndCombo();
  }
}

void draw_event_share_section(EventsPageView& v, std::optional<EventsAction>& action) {
  card_title("Share");
  caption("Open the Backend Gallery for this Event, show its QR code, or serve this computer's local Results over Wi-Fi.");
  ImGui::Dummy(ImVec2(0, 6));
  if (v.public_gallery_ready) {
    ImGui::TextColored(ImVec4(21 / 255.f, 128 / 255.f, 61 / 255.f, 1), "PUBLIC GALLERY READY");
  }
  if (v.wifi_sharing) {
    if (v.public_gallery_ready) ImGui::SameLine();
    ImGui::TextColored(ImVec4(29 / 255.f, 78 / 255.f, 216 / 255.f, 1), "WI-FI SHARING");
  }
  const bool backend = v.online && !v.busy;
  if (page_button("Open Public Gallery", backend)) action = OpenPublicGallery{};
  ImGui::SameLine();
  if (page_button("Show Public Gallery QR", backend)) action = ShowPublicGalleryQr{};
  ImGui::SameLine();
  if (v.wifi_sharing) {
    if (page_button("Stop Wi-Fi share", true)) action = StopWifiShare{};
  } else if (page_button("Share on this Wi-Fi", true)) {
    action = StartWifiShare{};
  }
}

void draw_event_danger_zone_section(EventsPageView& v, std::optional<EventsAction>& action) {
  card_title("Danger zone");
  const bool backend = v.online && !v.busy;
  if (v.remove_confirm_event_id != v.selected_event_id) {
    if (page_button("Remove Event from Desktops", backend)) v.remove_confirm_event_id = v.selected_event_id;
    return;
  }
  ImGui::TextColored(ImVec4(185 / 255.f, 28 / 255.f, 28 / 255.f, 1), "\u2022 %s",
                     "Remove this Event from all Desktops on this account? Backend Gallery and History remain available.");
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(185 / 255.f, 28 / 255.f, 28 / 255.f, 1));
  const bool confirm = page_button("Confirm Remove Event", backend);
  ImGui::PopStyleColor();
  if (confirm) {
    action = RemoveEvent{v.selected_event_id};
    v.remove_confirm_event_id.clear();
  }
  ImGui::SameLine();
  if (page_button("Cancel", true)) v.remove_confirm_event_id.clear();
}

}  // namespace views::events
