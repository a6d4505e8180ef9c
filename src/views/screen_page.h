#pragma once
// The Screen page ("screen"): six tabs over the guest screens (Welcome, Mode, Template, Live View,
// Processing, Result) with the page's Save, each tab's cards beside a scaled copy of the guest
// screen it styles. The cards edit the working records in place (the booth already uses them);
// Save, the background import and the Screen Saver preview are handed back to the application.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "booth/screen.h"
#include "camera/live_view.h"
#include "core/event_settings_record.h"
#include "platform/window.h"
#include "templates/template_preview.h"
#include "views/welcome.h"

namespace views::screen_page {

using event_settings::EventSettings;

// The tab ids in the order of the tab row, with their labels.
struct Tab {
  std::string_view id, label;
};
const std::vector<Tab>& tabs();

// The two columns of a tab over `available` width: x = max(w − 12, 2), the first column `first_share`
// of x, the second the rest, 12 apart.
struct Columns {
  float first = 0, second = 0;
};
Columns split_columns(float available, float first_share);

// "none" (empty), "default" (longer than 7 and beginning "builtin:") or "custom".
std::string_view background_caption(std::string_view background_image);

// The labels of the enabled result actions in the result screen's order.
std::vector<std::string> result_action_labels(const EventSettings& settings);

// What the Save of a tab stores.
struct SavePlan {
  bool screen = false;     // the working ScreenSettings (welcome.json)
  bool live_view = false;  // the working LiveViewSettings (live-view.json)
  bool event = false;      // the active Event's booth settings, when they changed
};
SavePlan save_plan(std::string_view tab);

struct SaveScreenPage {
  std::string tab;
};
struct ImportBackground {};
struct PreviewScreenSaver {};
using ScreenPageAction = std::variant<SaveScreenPage, ImportBackground, PreviewScreenSaver>;

// What the page shows in one frame.
struct ScreenPageView {
  const std::string& active_event_id;
  std::string event_title;  // the start screen preview's title
  bool preview_mode = false;
  const std::string& screen_status;
  const std::string& live_view_status;
  const platform::Texture* sample_photo = nullptr;    // "guest-screen-sample"
  const platform::Texture* result_picture = nullptr;  // the latest Result's picture, if any
  // The capture preview's strip: one taken photo, the sample.
  const std::vector<std::optional<platform::Texture>>* capture_photos = nullptr;
  // Template tab: the Templates to choose from (merged Cloud and local list) and the template
  // choice screen's cards (the resolved photo Template ids) with their preview loader.
  const std::vector<nlohmann::json>* templates = nullptr;
  std::vector<nlohmann::json> template_cards;
  std::optional<std::filesystem::path> templates_root;
  std::optional<std::string> account_id;
};

// What the page edits in place: the chosen tab, the working records (the machine's Screen and Live
// View settings, which the booth uses at once, and the working copy of the active Event's booth
// settings: none, or of another Event, and the Event tabs show the "Select an active Event" card),
// and the picture caches its previews fill.
struct ScreenPageForm {
  std::string& tab;
  screen::ScreenSettings& screen;
  ::live_view::LiveViewSettings& live_view;
  std::optional<EventSettings>& event;
  welcome::WelcomeBackgroundCache& background;
  templates::TemplatePreviewCache* template_previews = nullptr;  // the Template tab's cards' previews
};

// Whether the working Event settings belong to the active Event.
bool event_ready(const ScreenPageView& view, const ScreenPageForm& form);

std::optional<ScreenPageAction> draw_screen_page(const ScreenPageView& view, ScreenPageForm& form);

// The tabs' cards (screen_page_cards.cpp).
void draw_tab_row(const ScreenPageView& view, ScreenPageForm& form, std::optional<ScreenPageAction>& action);
// The tab row's chips (a click chooses the tab) and its "Save" (disabled in preview mode; asks to save
// the chosen tab).
void draw_screen_subscreen_chips(ScreenPageForm& form);
void draw_screen_save_button(const ScreenPageView& view, const ScreenPageForm& form,
                             std::optional<ScreenPageAction>& action);
void draw_start_screen_general_section(screen::ScreenSettings& s);
void draw_start_button_style_section(screen::ScreenSettings& s);
void draw_start_screen_background_section(const ScreenPageView& view, ScreenPageForm& form,
                                          std::optional<ScreenPageAction>& action);
// Its row of "Import background image" (disabled in preview mode), "Use default image" and "Clear image".
void draw_background_image_buttons(const ScreenPageView& view, ScreenPageForm& form,
                                   std::optional<ScreenPageAction>& action);
void draw_live_view_layout_section(::live_view::LiveViewSettings& s);
void draw_live_view_photo_previews_section(::live_view::LiveViewSettings& s);
void draw_live_view_capture_button_section(::live_view::LiveViewSettings& s);
void draw_live_view_capture_options(::live_view::LiveViewSettings& s);
void draw_result_screen_modes_section(EventSettings& s);
// The Template tab's cards: "Photo Templates", then each mode's Templates card (the Animated
// mode's "Animated Templates").
void draw_template_cards(const ScreenPageView& view, ScreenPageForm& form);
void draw_result_screen_photo_templates(const ScreenPageView& view, EventSettings& s);
void draw_result_screen_animated_templates(const ScreenPageView& view, EventSettings& s);
void draw_result_screen_defaults_section(EventSettings& s);

// The guest screen previews (in design coordinates, scaled by the preview frame).
void show_start_screen_preview(const ScreenPageView& view, ScreenPageForm& form);
void show_live_view_preview(const ScreenPageView& view, ScreenPageForm& form);
void draw_sample_screen_preview(const ScreenPageView& view, ScreenPageForm& form);
void draw_mode_screen_preview(const ScreenPageForm& form);
void draw_template_preview(const ScreenPageView& view, ScreenPageForm& form);
void draw_screen_preview(const ScreenPageView& view, ScreenPageForm& form);

}  // namespace views::screen_page
