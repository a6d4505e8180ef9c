#pragma once
// The Events page: the account's Event list, the editor of the selected Event (name, booth settings,
// share, removal), the template picker dialog, and the action the operator took this frame.
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <imgui.h>
#include <nlohmann/json_fwd.hpp>

#include "core/event_settings_record.h"
#include "templates/template_preview.h"

namespace views::events {

// The operator's unsaved changes to an Event other than the one on show.
struct EventEdit {
  std::string name;
  event_settings::EventSettings settings;
};

// The Template picker open over an Event's settings.
struct TemplatePicker {
  event_settings::EventSettings copy;  // `copy.id` names the Event it was taken from
  std::string kind;                    // "photo", or a mode's (views/modes/mode_views.h)
};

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
struct LoadTemplatePreview {  // a visible Template card has no preview yet and no loader runs
  std::string template_id;
};
using EventsAction = std::variant<CreateEvent, RenameEvent, Refresh, ActivateEvent, LaunchBooth, SaveSettings,
                                  SaveEvent, LoadCloudTemplates, RemoveEvent, OpenPublicGallery, ShowPublicGalleryQr,
                                  StartWifiShare, StopWifiShare, LoadTemplatePreview>;

// What the page reads of App for one frame.
struct EventsPageView {
  const std::vector<Json>& events;
  const std::string& active_event_id;
  bool online = false;
  bool busy = false;
  const std::string& main_status;
  const std::map<std::string, EventEdit>& unsaved_event_edits;
  const std::vector<Json>& cloud_templates;
  std::string new_event_name;  // the name "New Event" creates ("New Event", "New Event Copy 2", …)
  bool public_gallery_ready = false;
  bool wifi_sharing = false;
  // The selected Event's booth settings as listed (none: they do not read).
  std::optional<EventSettings> selected_settings;
  // The Template cards' preview textures (none: the cards show the Template names), and whether an
  // account or a session is there to load them from.
  const templates::TemplatePreviewCache* previews = nullptr;
  bool previews_loadable = false;
};

// What the page edits in place: the selected Event, the editor's working name and booth settings,
// the removal being confirmed and the open Template picker.
struct EventsPageForm {
  std::string& selected_event_id;
  std::string& edited_event_name;
  std::optional<EventSettings>& edited_event_settings;
  std::string& remove_confirm_event_id;
  std::optional<TemplatePicker>& template_picker;
};

// "Unsaved changes" for the selected Event.
bool page_dirty(const EventsPageView& view, const EventsPageForm& form);
// The template summaries that are neither deleted nor merged into another one, in order.
std::vector<Json> skip_deleted_entries(const std::vector<Json>& templates);
// The picker grid's column count for an available width.
int picker_columns(float available_width);
// Captions of the current template choices ("" for an unknown value).
std::string_view photo_prompt_caption(std::string_view prompt);
// "{n} selected · Choose" or "Choose Templates".
std::string choose_button_text(std::size_t count);

// Applies the picker's choice to the working copy (when it still belongs to the same Event).
void apply_template_picker(const TemplatePicker& picker, std::optional<EventSettings>& edited);
// The Template ids of a picker's kind in `settings`: the photo Templates, or a mode's own.
std::vector<std::string>& picked_template_ids(EventSettings& settings, std::string_view kind);

std::optional<EventsAction> draw_events_page(const EventsPageView& view, EventsPageForm& form);
void draw_events_header(const EventsPageView& view, EventsPageForm& form, std::optional<EventsAction>& action);
void draw_save_event_button(const EventsPageView& view, EventsPageForm& form, std::optional<EventsAction>& action);
// The pinned list column's width, and how far right of the page's left edge the editor panel
// starts: what the page and its caller draw under the row (status lines, share cards) starts there
// too, since the pinned column covers the page's left edge down to the bottom of the visible area.
float event_list_width();
float event_editor_indent();
void draw_event_list_and_editor(const EventsPageView& view, EventsPageForm& form, bool dirty,
                                std::optional<EventsAction>& action);
void draw_event_editor_panel(const EventsPageView& view, EventsPageForm& form, bool dirty,
                             std::optional<EventsAction>& action);
// The pinned Event list at `at` (screen position), `size` points.
void draw_event_list_column(const EventsPageView& view, EventsPageForm& form, bool dirty,
                            std::optional<EventsAction>& action, ImVec2 at, ImVec2 size);
// The dialog while `template_picker` is set; applies or closes it afterwards.
void draw_template_picker(const EventsPageView& view, EventsPageForm& form, std::optional<EventsAction>& action);
// The dialog's content: header, the scrolling grid, the options, the footer.
void draw_template_picker_body(const EventsPageView& view, EventsPageForm& form, bool& close, bool& apply,
                               std::optional<EventsAction>& action);
// The header row: the title and the close button.
void draw_template_picker_header(const TemplatePicker& picker, bool& close);
void draw_template_picker_title(const TemplatePicker& picker);
void draw_template_picker_close_button(bool& close);
// The grid in its own scrolling area, as tall as the screen allows.
void draw_template_picker_scroll(const EventsPageView& view, EventsPageForm& form, std::optional<EventsAction>& action);
// The cards of `shown` (the offered Templates less the deleted and merged ones).
void draw_template_picker_grid(const EventsPageView& view, EventsPageForm& form, const std::vector<Json>& shown,
                               std::optional<EventsAction>& action);
// One row of the grid: the cards of `row`, `column_width` apart from `x0`; a click toggles a Template.
void draw_template_picker_grid_row(const EventsPageView& view, EventsPageForm& form, std::span<const Json> row,
                                   float x0, float column_width, std::optional<EventsAction>& action);
// The option rows under the grid: the photo picker's template prompt, or a mode's options (their
// sliders as wide as the available width less 560, within 100 .. 900).
void draw_template_picker_options(TemplatePicker& picker);
void show_photo_template_options(EventSettings& settings);
// "Template selection": "Choose before capture", "Choose after capture", "Random template".
void draw_photo_template_prompt_choice(EventSettings& settings);
void draw_template_picker_footer(EventsPageForm& form, bool& close, bool& apply);
// One Template card of `width`; true when clicked. A visible card without a preview asks for its
// loader (LoadTemplatePreview) while none runs and the frame has no other action.
bool draw_template_tile(const EventsPageView& view, const Json& entry, const std::string& id, bool selected,
                        float width, std::optional<EventsAction>& action);

// The sections of the editor panel (event_settings_sections.cpp).
void draw_event_name_field(EventsPageForm& form);
void draw_event_booth_settings_section(const EventsPageView& view, EventsPageForm& form,
                                       std::optional<EventsAction>& action);
void draw_enabled_mode_checkboxes(EventSettings& settings);
void draw_result_button_checkboxes(EventSettings& settings);
void draw_photo_template_thumbnail(const EventsPageView& view, EventsPageForm& form,
                                   std::optional<EventsAction>& action);
void draw_event_share_section(const EventsPageView& view, std::optional<EventsAction>& action);
void draw_share_buttons(const EventsPageView& view, std::optional<EventsAction>& action);
void draw_event_danger_zone_section(const EventsPageView& view, EventsPageForm& form,
                                    std::optional<EventsAction>& action);
void draw_remove_confirmation_buttons(const EventsPageView& view, EventsPageForm& form,
                                      std::optional<EventsAction>& action);

// A kit button that reports its place to the kit's probe; disabled buttons are drawn faded and never report a click.
// `size` is its least size (0: the kit's); `key` names it to the kit's probe when its label is not unique.
enum class Look { Neutral, Primary, Danger };
bool page_button(std::string_view label, bool enabled, Look look = Look::Neutral, ImVec2 size = ImVec2(0, 0),
                 const char* key = nullptr);

}  // namespace views::events
