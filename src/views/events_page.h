#pragma once
// The Events page: the account's Event list, the editor of the selected Event (name, booth settings,
// share, removal), the template picker dialog, and the action the operator took this frame.
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/events_area.h"
#include "event_settings.h"

namespace views::events {

using Json = nlohmann::json;
using event_settings::EventSettings;

// One action type for every case the page and the central panel know (in this order).
struct CreateEvent {
  std::string name;
};
struct RenameEvent {
  std::string event_id, name;
};
struct Refresh {};
struct ActivateEvent {
  std::string event_id;
};
struct LaunchBooth {
  std::string event_id;
};
struct SaveSettings {  // booth settings only
  std::string event_id;
  EventSettings settings;
};
struct SaveEvent {  // name and booth settings; `settings.id` names the Event
  std::string event_id;
  std::string name;
  EventSettings settings;
};
struct LoadCloudTemplates {};
struct RemoveEvent {
  std::string event_id;
};
struct OpenPublicGallery {};
struct ShowPublicGalleryQr {};
struct StartWifiShare {};
struct StopWifiShare {};
using EventsAction = std::variant<CreateEvent, RenameEvent, Refresh, ActivateEvent, LaunchBooth, SaveSettings, SaveEvent,
                                  LoadCloudTemplates, RemoveEvent, OpenPublicGallery, ShowPublicGalleryQr,
                                  StartWifiShare, StopWifiShare>;

// What the page reads and edits of App for one frame.
struct EventsPageView {
  const std::vector<Json>& events;
  std::string& selected_event_id;
  std::string& edited_event_name;
  const std::string& active_event_id;
  bool online = false;
  bool busy = false;
  const std::string& main_status;
  const std::map<std::string, app::EventEdit>& unsaved_event_edits;
  std::optional<EventSettings>& edited_event_settings;
  const std::vector<Json>& cloud_templates;
  std::string& remove_confirm_event_id;
  std::optional<app::TemplatePicker>& template_picker;
  bool public_gallery_ready = false;
  bool wifi_sharing = false;
};

// Name equal (a text, byte for byte) and the Event's booth settings parse and equal `settings`.
bool edits_match_event(const Json& event, const std::string& name, const EventSettings& settings);
// "Unsaved changes" for the selected Event.
bool page_dirty(const EventsPageView& view);
// The template summaries that are neither deleted nor merged into another one, in order.
std::vector<Json> skip_deleted_entries(const std::vector<Json>& templates);
// The picker grid's column count for an available width.
int picker_columns(float available_width);
// Captions of the current template choices ("" for an unknown value).
std::string_view photo_prompt_caption(std::string_view prompt);
std::string_view animated_format_caption(std::string_view format);
// "{n} selected · Choose" or "Choose Templates".
std::string choose_button_text(std::size_t count);

// Applies the picker's choice to the working copy (when it still belongs to the same Event).
void apply_template_picker(const app::TemplatePicker& picker, std::optional<EventSettings>& edited);

std::optional<EventsAction> draw_events_page(EventsPageView& view);
void draw_events_header(EventsPageView& view, std::optional<EventsAction>& action);
void draw_event_list_and_editor(EventsPageView& view, bool dirty, std::optional<EventsAction>& action);
void draw_event_editor_panel(EventsPageView& view, bool dirty, std::optional<EventsAction>& action);
// True while the dialog stays open.
void draw_template_picker(EventsPageView& view, std::optional<EventsAction>& action);

// The sections of the editor panel (event_settings_sections.cpp).
void draw_event_name_field(EventsPageView& view, bool dirty);
void draw_event_booth_settings_section(EventsPageView& view, std::optional<EventsAction>& action);
void draw_enabled_mode_checkboxes(EventSettings& settings);
void draw_result_button_checkboxes(EventSettings& settings);
void draw_event_share_section(EventsPageView& view, std::optional<EventsAction>& action);
void draw_event_danger_zone_section(EventsPageView& view, std::optional<EventsAction>& action);

// Buttons drawn by these pages report where they were drawn last (tests click them by label).
namespace testing {
struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool enabled = false;
};
std::map<std::string, Rect>& drawn_buttons();
}  // namespace testing

// A button that records its place; disabled buttons are drawn dimmed and never report a click.
// `key` names it for the tests when its label is not unique on the page.
bool page_button(const char* label, bool enabled, bool primary = false, float width = 0, float height = 0,
                 const char* key = nullptr);

}  // namespace views::events
