// The Screen page: tab row and Save, each tab's two columns, and the guest screen previews.
#include "views/screen_page.h"

#include <imgui.h>

#include <algorithm>
#include <variant>
#include <vector>

#include "booth/guest_session.h"
#include "templates/template_model.h"
#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/widgets.h"
#include "views/capture_screen.h"
#include "views/guest_choice.h"
#include "views/guest_modes.h"
#include "views/guest_preview.h"
#include "views/guest_samples.h"

namespace views::screen_page {

namespace {

namespace gp = views::guest_preview;

// split_columns takes this gap off the width and columns puts it between the two groups. The two
// uses must stay equal, or the second column no longer ends at the right edge.
constexpr float kGap = 12;
constexpr float kCardGap = 10;

// The tone is read from the wording, case included: a failure text has to begin with "Could not"
// to be shown as Danger, and other text counts as Success.
ui::Tone status_tone(std::string_view text) {
  return text.starts_with("Could not") ? ui::Tone::Danger : ui::Tone::Success;
}

// Two top-down columns of the given widths, `kGap` apart.
template <class First, class Second>
void columns(float first_share, First&& first, Second&& second) {
  // The width is measured before either column is drawn, so both shares come from the full row.
  // With 812 available and a share of 0.43, x is 800, the columns are 344 and 456, and the gap
  // brings the sum back to 812.
  const Columns c = split_columns(ImGui::GetContentRegionAvail().x, first_share);
  ui::push_content_width(c.first);
  // The group turns the whole first column into one item. Without it, SameLine would put the
  // second column beside the last widget of the first.
  ImGui::BeginGroup();
  // This item width holds for the first column; the second keeps the width that was in force
  // before the call.
  ImGui::PushItemWidth(c.first);
  first();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  ui::pop_content_width();
  ImGui::SameLine(0, kGap);
  ui::push_content_width(c.second);
  ImGui::BeginGroup();
  second();
  ImGui::EndGroup();
  ui::pop_content_width();
}

// The gap follows the last card too, so callers stack cards without spacing of their own and
// whatever comes next starts 10 lower.
template <class Body>
void card(std::string_view title, std::optional<std::string_view> caption, Body&& body) {
  ui::section_card(title, caption, std::forward<Body>(body));
  ui::space(kCardGap);
}

// `action` is written on a click and otherwise left alone, so a request made by a control drawn
// earlier in the frame survives.
void preview_screen_saver_button(std::optional<ScreenPageAction>& action) {
  if (ui::add_button("Preview Screen Saver with local Event photos").clicked) action = PreviewScreenSaver{};
}

// The Welcome tab's settings: its three cards, the Screen Saver preview row and the status line.
void draw_start_screen_settings_column(const ScreenPageView& view, ScreenPageForm& form,
                                       std::optional<ScreenPageAction>& action) {
  card("Start screen", std::nullopt, [&] { draw_start_screen_general_section(form.screen); });
  card("Start button", std::nullopt, [&] { draw_start_button_style_section(form.screen); });
  // The caption is worked out before the card's body runs, so "Clear image" changes it to "none"
  // one frame after the click.
  card("Background image", background_caption(form.screen.backgroundImage),
       [&] { draw_start_screen_background_section(view, form, action); });
  preview_screen_saver_button(action);
  // The saver's own two answers are warnings: nothing was shown.
  if (!view.screen_status.empty()) {
    // Both sentences are compared whole. If their wording changes where the status is set, it must
    // change here too, or they fall through to status_tone and appear as Success.
    const bool warning = view.screen_status == "Select an Event to preview its Screen Saver" ||
                         view.screen_status == "No local photos for this Event yet";
    ui::notice_line(view.screen_status, warning ? ui::Tone::Warning : status_tone(view.screen_status));
  }
}

// The settings are drawn before the preview, so an edit already shows in the preview in the same
// frame.
void draw_start_screen_page_body(const ScreenPageView& view, ScreenPageForm& form,
                                 std::optional<ScreenPageAction>& action) {
  columns(
      0.43f, [&] { draw_start_screen_settings_column(view, form, action); },
      [&] { show_start_screen_preview(view, form); });
}

// The Live View tab's four cards.
void draw_live_view_settings_column(ScreenPageForm& form) {
  card("Camera display", std::nullopt, [&] { draw_live_view_layout_section(form.live_view); });
  card("Photo previews", std::nullopt, [&] { draw_live_view_photo_previews_section(form.live_view); });
  card("Capture button", std::nullopt, [&] { draw_live_view_capture_button_section(form.live_view); });
  card("Booth controls", std::nullopt, [&] { draw_live_view_capture_options(form.live_view); });
}

void draw_live_view_page_body(const ScreenPageView& view, ScreenPageForm& form) {
  columns(
      0.43f, [&] { draw_live_view_settings_column(form); }, [&] { show_live_view_preview(view, form); });
  // Drawn after both columns have closed, so this status runs under the cards and the preview
  // alike, unlike the Welcome tab's, which sits inside the settings column.
  if (!view.live_view_status.empty()) ui::notice_line(view.live_view_status, status_tone(view.live_view_status));
}

void draw_screen_status(const ScreenPageView& view) {
  if (!view.screen_status.empty()) ui::notice_line(view.screen_status, status_tone(view.screen_status));
}

// The Mode, Template and Result tabs' preview of the guest screen, by the tab.
void draw_event_screen_preview(const ScreenPageView& view, ScreenPageForm& form) {
  // Any id other than "mode" and "template" gets the Result preview, matching the fall-through in
  // draw_tab_body and save_plan.
  if (form.tab == "mode")
    draw_mode_screen_preview(form);
  else if (form.tab == "template")
    draw_template_preview(view, form);
  else
    draw_screen_preview(view, form);
}

// Their settings: the active Event's cards of the tab.
void draw_event_screen_settings_column(const ScreenPageView& view, ScreenPageForm& form) {
  // The branches dereference form.event without a test; split_event_screens_page has checked it
  // through event_ready before calling this.
  if (form.tab == "mode")
    card("Enabled modes", std::nullopt, [&] { draw_result_screen_modes_section(*form.event); });
  else if (form.tab == "template")
    draw_template_cards(view, form);
  else
    card("Result screen", std::nullopt, [&] { draw_result_screen_defaults_section(*form.event); });
}

void split_event_screens_page(const ScreenPageView& view, ScreenPageForm& form) {
  // This return guards both columns below, which read the working Event's settings directly.
  if (!event_ready(view, form)) {
    ui::info_card("Select an active Event", "Mode, Template and Result belong to the active Event.");
    return;
  }
  // Here the preview is the left and wider column and is drawn first, so a change made in the
  // cards reaches it in the next frame.
  columns(
      0.57f, [&] { draw_event_screen_preview(view, form); }, [&] { draw_event_screen_settings_column(view, form); });
}

void draw_tab_body(const ScreenPageView& view, ScreenPageForm& form, std::optional<ScreenPageAction>& action) {
  const std::string& tab = form.tab;
  // The status goes above the tab's controls. Welcome draws the same text under its cards, and
  // Live View has a status of its own.
  if (tab == "mode" || tab == "result" || tab == "processing") draw_screen_status(view);
  if (tab == "welcome") {
    draw_start_screen_page_body(view, form, action);
  } else if (tab == "liveView") {
    draw_live_view_page_body(view, form);
  } else if (tab == "processing") {
    ui::checkbox("Place processing controls first (left or top)", form.screen.processingActionsLeft);
    draw_sample_screen_preview(view, form);
  } else {
    if (tab == "mode") {
      // The slider works on an int while the setting is unsigned, hence the copy. It is written
      // back when the slider reports a change, so merely showing the tab leaves the stored value
      // untouched.
      int position = static_cast<int>(form.screen.modeVerticalPosition);
      if (ui::slider_int("Mode cards vertical position", position, 0, 100, "%d%%"))
        form.screen.modeVerticalPosition = static_cast<std::uint32_t>(position);
    } else if (tab != "template") {
      ui::checkbox("Place Result controls on the left", form.screen.resultActionsLeft);
    }
    // The slider and check box above edit the screen settings, not the Event, so they remain
    // usable when this call shows the "Select an active Event" card.
    split_event_screens_page(view, form);
  }
}

}  // namespace

// Built on the first call and kept, so the returned reference stays valid. The ids are the texts
// compared in draw_tab_body and save_plan: a new tab without a branch there is drawn and saved
// like Result.
const std::vector<Tab>& tabs() {
  static const std::vector<Tab> list = {{"welcome", "Welcome"},       {"mode", "Mode"},
                                        {"template", "Template"},     {"liveView", "Live View"},
                                        {"processing", "Processing"}, {"result", "Result"}};
  return list;
}

Columns split_columns(float available, float first_share) {
  // The floor of 2 keeps both widths positive in a very narrow window: 10 available gives x = 2,
  // and a share of 0.43 gives 0.86 and 1.14.
  const float x = std::max(available - kGap, 2.0f);
  return {x * first_share, x * (1 - first_share)};
}

// The match is case-sensitive, so "builtin:x" is "default" and "Builtin:x" is "custom". The views
// returned point at literals and do not depend on the argument's lifetime.
std::string_view background_caption(std::string_view background_image) {
  if (background_image.empty()) return "none";
  if (background_image.size() > 7 && background_image.starts_with("builtin:")) return "default";
  return "custom";
}

std::vector<std::string> result_action_labels(const EventSettings& s) {
  // The order of this table is the order of the labels returned. With just Print and Sticker
  // enabled the result is "Sticker", "Print"; with nothing enabled it is empty.
  const std::pair<const char*, bool> flags[] = {
      {"Filter", s.resultFilterEnabled},  {"Sticker", s.resultStickerEnabled},
      {"Draw", s.resultDrawEnabled},      {"Frames", s.resultFrameEnabled},
      {"QR Code", s.resultQrCodeEnabled}, {"Download", s.resultDownloadEnabled},
      {"Print", s.resultPrintEnabled},    {"New Session", s.resultNewSessionEnabled},
  };
  std::vector<std::string> out;
  for (auto [label, on] : flags)
    if (on) out.emplace_back(label);
  return out;
}

SavePlan save_plan(std::string_view tab) {
  if (tab == "liveView") return {.live_view = true};
  if (tab == "template") return {.event = true};
  if (tab == "welcome" || tab == "processing") return {.screen = true};
  // These tabs edit two records: the mode position and the side of the Result controls are screen
  // settings, while the cards beside the preview change the Event.
  return {.screen = true, .event = true};  // "mode", "result" and any other text
}

bool event_ready(const ScreenPageView& view, const ScreenPageForm& form) {
  // The value test comes first because the last comparison dereferences form.event. An empty
  // active id is never ready, even if the working Event's id is empty as well.
  return form.event && !view.active_event_id.empty() && form.event->id == view.active_event_id;
}

std::optional<ScreenPageAction> draw_screen_page(const ScreenPageView& view, ScreenPageForm& form) {
  // One request at most leaves the page per frame; if two controls set it, the later one drawn
  // wins.
  std::optional<ScreenPageAction> action;
  ui::settings_page_heading("screen");
  // The tab row comes first, so a chip clicked now already decides which body is drawn below.
  draw_tab_row(view, form, action);
  ui::space(10);
  draw_tab_body(view, form, action);
  return action;
}

// ---- previews ----

void show_start_screen_preview(const ScreenPageView& view, ScreenPageForm& form) {
  // The preview reads the working records, so edits show before they are saved. The corner buttons
  // are drawn last to lie on top.
  gp::show_scaled_screen("start-screen", [&] {
    views::welcome::draw_welcome_screen(form.background, form.screen, view.event_title, false, gp::kDesignWidth,
                                        gp::kDesignHeight, std::nullopt);
    gp::draw_corner_buttons(false);
  });
}

void show_live_view_preview(const ScreenPageView& view, ScreenPageForm& form) {
  gp::show_scaled_screen("capture", [&] {
    guest::centered_title("PHOTO 2 / 3");
    // Stands in for a null strip. Being static, it can be bound by reference like the real list,
    // with no copy of the textures.
    static const std::vector<std::optional<platform::Texture>> none;
    const auto& photos = view.capture_photos ? *view.capture_photos : none;
    (void)guest::draw_capture_previews(form.live_view, guest::LiveViewState{}, photos, false, std::nullopt,
                                       form.live_view.showRetakeButton);
    // The take-photo button as the capture screen places it, drawn only.
    const ImVec2 o = ImGui::GetWindowPos();
    // Draw list calls take screen coordinates, so the area handed over starts at the window's
    // position and extends by the design size.
    const auto g =
        guest::take_photo_button_geometry(form.live_view, o, ImVec2(o.x + gp::kDesignWidth, o.y + gp::kDesignHeight));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(g.min, g.max, guest::take_photo_button_fill(form.live_view), g.rounding);
    const std::string& text = form.live_view.fullScreenTakePhotoButtonText;
    // The factor is a percentage: 100 keeps the text at 26 and 50 makes it 13.
    const float size = 26 * g.size_factor / 100;
    const ImVec2 t = ui::text_size(text, size, true);
    // Half of the edges' sum less the text's extent centres it: a button from 100 to 300 with text
    // 80 wide starts the text at 160, leaving 60 on both sides. The size must be the one measured
    // above.
    dl->AddText(ImGui::GetFont(), size, ImVec2((g.min.x + g.max.x - t.x) / 2, (g.min.y + g.max.y - t.y) / 2),
                views::welcome::parse_hex_colour(form.live_view.fullScreenTakePhotoButtonTextColor, IM_COL32_WHITE),
                text.c_str());
    gp::draw_corner_buttons(true);
  });
}

void draw_sample_screen_preview(const ScreenPageView& view, ScreenPageForm& form) {
  gp::show_scaled_screen("processing", [&] {
    guest::centered_title("PROCESSING");
    guest::draw_processing_sample(view.sample_photo, form.screen.processingActionsLeft);
    gp::draw_corner_buttons(false);
  });
}

void draw_mode_screen_preview(const ScreenPageForm& form) {
  // Needs a working Event. Ids that mode_from_id does not know are left out, and the sort puts the
  // rest in BoothMode's order, whatever order the Event lists them in.
  std::vector<guest::BoothMode> modes;
  for (const auto& id : form.event->enabledModes)
    if (auto m = guest::mode_from_id(id)) modes.push_back(*m);
  std::sort(modes.begin(), modes.end());
  gp::show_scaled_screen("mode", [&] {
    (void)guest::mode_card_grid(modes, false, true, gp::kDesignWidth, gp::kDesignHeight,
                                form.screen.modeVerticalPosition);
    gp::draw_corner_buttons(true);
  });
}

// The guest's Template choice with the Event's Templates: each with the preview picture this
// computer has of it, and its name (its id when it has none).
void draw_template_preview(const ScreenPageView& view, ScreenPageForm& form) {
  namespace gc = views::guest_choice;
  std::vector<gc::TemplatePreviewEntry> entries;
  for (const auto& card : view.template_cards) {
    const std::string* id = templates::read_text(card, "id");
    // A card without a text id is skipped, since the id is both the key to the preview cache and
    // the fallback name.
    if (!id) continue;
    gc::TemplatePreviewEntry e;
    const std::string* name = templates::read_text(card, "name");
    e.name = name && !name->empty() ? *name : *id;
    // The entry borrows a pointer into the cache, good for this frame's drawing. When the cached
    // value is not a texture, get_if gives null and the entry has no picture.
    if (form.template_previews)
      if (auto it = form.template_previews->entries.find(*id); it != form.template_previews->entries.end())
        e.texture = std::get_if<platform::Texture>(&it->second);
    entries.push_back(std::move(e));
  }
  // Unlike the Mode and Result previews, this one tolerates a missing Event: the prompt is then
  // empty.
  const std::string prompt = form.event ? form.event->photoTemplatePrompt : std::string();
  gp::show_scaled_screen("template", [&] {
    gc::draw_template_screen_preview(entries, prompt);
    gp::draw_corner_buttons(true);
  });
}

void draw_screen_preview(const ScreenPageView& view, ScreenPageForm& form) {
  // Needs a working Event, because the action labels are rebuilt from its flags on each draw.
  gp::show_scaled_screen("result", [&] {
    guest::centered_title("YOUR RESULT");
    guest::draw_result_sample(view.result_picture, view.sample_photo, result_action_labels(*form.event),
                              form.screen.resultActionsLeft);
    gp::draw_corner_buttons(false);
  });
}

}  // namespace views::screen_page
