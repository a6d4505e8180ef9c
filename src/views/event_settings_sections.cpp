// The cards of the Events page's editor panel: Event name, Event Settings, Share and Danger zone.
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/mode_identity.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/events_page.h"
#include "views/modes/mode_views.h"
#include "views/settings_options.h"

namespace views::events {

namespace {

bool has_mode(const EventSettings& s, std::string_view id) {
  return std::find(s.enabledModes.begin(), s.enabledModes.end(), id) != s.enabledModes.end();
}

// Opens the picker on a copy of the working settings; asks for the Cloud Templates when none are held.
void open_picker(const EventsPageView& v, EventsPageForm& f, const char* kind, std::optional<EventsAction>& action) {
  f.template_picker = views::events::TemplatePicker{*f.edited_event_settings, kind};
  // The picker opens either way; offline or during another operation it simply starts without
  // Cloud Templates, and no request is made.
  if (v.cloud_templates.empty() && v.online && !v.busy) action = LoadCloudTemplates{};
}

}  // namespace

void draw_event_name_field(EventsPageForm& f) { ui::text_field("##event-name", f.edited_event_name, "Event name"); }

void draw_enabled_mode_checkboxes(EventSettings& s) {
  if (ImGui::BeginTable("enabled-modes", 2)) {
    for (const auto& m : mode_identity::kModes) {
      ImGui::TableNextColumn();
      // The tick is derived from enabledModes on each frame, and the change goes through
      // toggle_mode, so the box shows whatever that call leaves in the list.
      bool on = has_mode(s, m.id);
      const std::string label(m.label);
      if (ui::checkbox(label.c_str(), on)) event_settings::toggle_mode(s, m.id, on);
    }
    ImGui::EndTable();
  }
}

void draw_result_button_checkboxes(EventSettings& s) {
  // Each row pairs a label with the address of a flag in the working settings, so a tick is
  // written straight into them. The pairs are copied in the loop below, but the copied pointer
  // still leads to the same flag.
  std::pair<const char*, bool*> boxes[] = {
      {"Filter", &s.resultFilterEnabled},  {"Sticker", &s.resultStickerEnabled},
      {"Draw", &s.resultDrawEnabled},      {"Frames", &s.resultFrameEnabled},
      {"QR Code", &s.resultQrCodeEnabled}, {"Download", &s.resultDownloadEnabled},
      {"Print", &s.resultPrintEnabled},    {"New Session", &s.resultNewSessionEnabled},
  };
  for (auto [label, field] : boxes) ui::checkbox(label, *field);
}

// Shows a tile for the first chosen Photo Template only: with ids "b" and "a" it looks for "b". If
// the held Cloud Templates do not contain it, nothing is drawn and the choose button below remains
// the way into the picker.
void draw_photo_template_thumbnail(const EventsPageView& v, EventsPageForm& f, std::optional<EventsAction>& action) {
  const EventSettings& s = *f.edited_event_settings;
  if (s.photoTemplateIds.empty()) return;
  for (const auto& t : v.cloud_templates) {
    auto id = t.find("id");
    // The type is tested first because get_ref throws when the JSON value is not a string; entries
    // without a usable id are passed over.
    if (id == t.end() || !id->is_string() || id->get_ref<const std::string&>() != s.photoTemplateIds.front()) continue;
    if (draw_template_tile(v, t, s.photoTemplateIds.front(), false, 180, action)) open_picker(v, f, "photo", action);
    return;
  }
}

void draw_event_booth_settings_section(const EventsPageView& v, EventsPageForm& f,
                                       std::optional<EventsAction>& action) {
  // The working settings must be present: they are dereferenced here and in open_picker without a
  // check.
  EventSettings& s = *f.edited_event_settings;
  ui::section_label("Enabled modes");
  draw_enabled_mode_checkboxes(s);
  ui::section_separator();
  ui::section_label("Photo Templates");
  ImGui::PushID("photo");
  draw_photo_template_thumbnail(v, f, action);
  if (page_button(choose_button_text(s.photoTemplateIds.size()), true, Look::Neutral, ImVec2(0, 0), "photo-templates"))
    open_picker(v, f, "photo", action);
  ImGui::PopID();
  if (auto c = photo_prompt_caption(s.photoTemplatePrompt); !c.empty()) ui::caption(c);
  ui::section_separator();
  for (const modes::ModeViews* m : modes::mode_views()) {
    // Sections come from the mode table: a mode without a template kind or without an id list gets
    // none, so a mode that supplies both appears here without further code.
    if (m->template_kind.empty() || !m->template_ids) continue;
    const std::string kind(m->template_kind);
    ui::section_label(m->templates_title);
    ImGui::PushID(kind.c_str());
    // template_ids is a pointer to a member, so s.*(...) selects this mode's own id list within
    // the shared settings; the button text is built from that list's size.
    if (page_button(choose_button_text((s.*(m->template_ids)).size()), true, Look::Neutral, ImVec2(0, 0),
                    (kind + "-templates").c_str()))
      open_picker(v, f, kind.c_str(), action);
    ImGui::PopID();
    if (m->templates_caption)
      if (auto c = m->templates_caption(s); !c.empty()) ui::caption(c);
    ui::section_separator();
  }
  ui::checkbox("Countdown Voice", s.countdownVoiceEnabled);
  if (ui::collapsing_header("Result buttons", "event-result-buttons", false)) draw_result_button_checkboxes(s);
  const std::string closed(settings_ui::auto_print_label(s.autoPrint));
  ImGui::SetNextItemWidth(200);
  // EndCombo belongs inside the branch: ImGui permits it only when BeginCombo returned true.
  if (ImGui::BeginCombo("Auto Print", closed.c_str())) {
    settings_ui::auto_print_options(s.autoPrint);
    ImGui::EndCombo();
  }
}

void draw_share_buttons(const EventsPageView& v, std::optional<EventsAction>& action) {
  // Only the two gallery buttons depend on the connection. Wi-Fi sharing serves this computer's
  // local Results, so it can be started and stopped while offline or busy.
  const bool backend = v.online && !v.busy;
  if (page_button("Open Public Gallery", backend)) action = OpenPublicGallery{};
  ImGui::SameLine();
  if (page_button("Show Public Gallery QR", backend)) action = ShowPublicGalleryQr{};
  ImGui::SameLine();
  if (v.wifi_sharing) {
    if (page_button("Stop Wi-Fi share", true, Look::Danger)) action = StopWifiShare{};
  } else if (page_button("Share on this Wi-Fi", true)) {
    action = StartWifiShare{};
  }
}

void draw_event_share_section(const EventsPageView& v, std::optional<EventsAction>& action) {
  ui::caption(
      "Open the Backend Gallery for this Event, show its QR code, or serve this computer's local Results over Wi-Fi.");
  ui::space(6);
  if (v.public_gallery_ready) ui::status_pill("PUBLIC GALLERY READY", ui::Tone::Success);
  if (v.wifi_sharing) {
    // The second pill joins the first one's line only if that was drawn; otherwise it would be
    // attached to the caption area above.
    if (v.public_gallery_ready) ImGui::SameLine();
    ui::status_pill("WI-FI SHARING", ui::Tone::Info);
  }
  draw_share_buttons(v, action);
}

void draw_remove_confirmation_buttons(const EventsPageView& v, EventsPageForm& f, std::optional<EventsAction>& action) {
  const bool backend = v.online && !v.busy;
  if (page_button("Confirm Remove Event", backend, Look::Danger)) {
    // The action takes its own copy of the id, and clearing the confirmation returns the card to
    // its first step on the next frame.
    action = RemoveEvent{f.selected_event_id};
    f.remove_confirm_event_id.clear();
  }
  ImGui::SameLine();
  // Cancelling needs no connection, so the operator can back out even after going offline.
  if (page_button("Cancel", true)) f.remove_confirm_event_id.clear();
}

void draw_event_danger_zone_section(const EventsPageView& v, EventsPageForm& f, std::optional<EventsAction>& action) {
  const bool backend = v.online && !v.busy;
  // The confirmation is tied to one Event id, not to a plain flag. If it was opened for "A" and
  // the operator then selects "B", the ids differ and the card shows the first button again, so a
  // confirmation begun for one Event cannot remove another.
  if (f.remove_confirm_event_id != f.selected_event_id) {
    if (page_button("Remove Event from Desktops", backend)) f.remove_confirm_event_id = f.selected_event_id;
    return;
  }
  ui::dot_label("Remove this Event from all Desktops on this account? Backend Gallery and History remain available.",
                ui::colour::kDanger);
  ui::space(8);
  draw_remove_confirmation_buttons(v, f, action);
}

}  // namespace views::events
