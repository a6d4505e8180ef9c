// The Screen page's tab row and the cards of its tabs.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/events_page.h"
#include "views/modes/mode_views.h"
#include "views/screen_page.h"
#include "views/settings_options.h"

namespace views::screen_page {

namespace {

// The page's sliders are over whole numbers no larger than an int's.
bool slider_u32(const char* label, std::uint32_t& value, std::uint32_t min, std::uint32_t max,
                const char* format = "%d") {
  // Clamped before the cast, so a huge stored value cannot turn into a negative int. The record
  // itself keeps the old number until the slider is moved: 10000 under a maximum of 3600 shows as
  // 3600 but stays 10000.
  int v = static_cast<int>(std::min<std::uint32_t>(value, max));
  // The width is 60% of the room, at most 260: 300 of room gives 180, 500 gives 260.
  if (!ui::slider_int(label, v, static_cast<int>(min), static_cast<int>(max), format,
                      std::min(260.0f, ImGui::GetContentRegionAvail().x * 0.6f)))
    return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

// A drop-down identified by `label` whose closed text is "label · current", offering `ids`.
void id_combo(const char* label, std::span<const std::string_view> ids, std::string& field) {
  // The closed text shows the stored id as it stands, even one that is not among the choices
  // offered.
  const std::string closed = std::string(label) + " \u00b7 " + field;
  ImGui::SetNextItemWidth(std::min(260.0f, ImGui::GetContentRegionAvail().x));
  // All these drop-downs share the name "##combo", so the label on the ID stack is what tells them
  // apart; two with the same label in one scope would clash.
  ImGui::PushID(label);
  if (ImGui::BeginCombo("##combo", closed.c_str())) {
    settings_ui::text_choice_options(ids, field);
    ImGui::EndCombo();
  }
  ImGui::PopID();
}

void draw_labelled_text_row(const char* label, std::string& value, float width) {
  // Lowers the plain text to the baseline of the framed input that follows on the same line.
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine();
  ImGui::PushID(label);
  ImGui::SetNextItemWidth(width);
  // The std::string overload resizes the string during typing, so there is no fixed length limit.
  // The text goes into the record as typed.
  ImGui::InputText("##text", &value);
  ImGui::PopID();
}

// A separator across the card only (the toolkit's spans the whole window), then a section label.
void separated_label(std::string_view text) {
  ui::space(6);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // A draw list line takes no room in the layout; the one-pixel Dummy after it reserves that
  // space.
  ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x + ImGui::GetContentRegionAvail().x, at.y),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::Dummy(ImVec2(0, 1));
  ui::space(4);
  ui::section_label(text);
}

void labelled_option_combo(const char* label, std::span<const settings_ui::Option<std::string_view>> options,
                           std::string& field) {
  ImGui::SetNextItemWidth(std::min(200.0f, ImGui::GetContentRegionAvail().x * 0.5f));
  settings_ui::live_view_choice_combo(label, options, field);
}

// One check box per listed Template (by name), on when its id is among `ids`; a click adds or
// removes it in the Event's `kind` list.
void draw_template_checkboxes(const ScreenPageView& view, EventSettings& s, const char* kind,
                              std::vector<std::string>& ids) {
  // With no list to choose from, the card simply has no check boxes.
  if (!view.templates) return;
  ImGui::PushID(kind);
  for (const auto& t : events::skip_deleted_entries(*view.templates)) {
    auto id = t.find("id");
    auto name = t.find("name");
    // Both type checks must precede the get_ref calls below, which throw when the value is not a
    // string.
    if (id == t.end() || !id->is_string() || name == t.end() || !name->is_string()) continue;
    const auto& id_text = id->get_ref<const std::string&>();
    // `on` is a copy worked out anew on each draw. A click changes the Event through
    // toggle_template, so `kind` and `ids` must stand for the same list, or the box would not
    // follow the click.
    bool on = std::find(ids.begin(), ids.end(), id_text) != ids.end();
    // The id, not the name, identifies the box, so Templates with equal names stay separate; the
    // outer `kind` separates the same Template shown in two cards.
    ImGui::PushID(id_text.c_str());
    if (ui::checkbox(name->get_ref<const std::string&>().c_str(), on))
      event_settings::toggle_template(s, kind, id_text, on);
    ImGui::PopID();
  }
  ImGui::PopID();
}

}  // namespace

// The order matters: the chips leave the line open for Save, and a chip clicked in this frame is
// already the tab that Save would name.
void draw_tab_row(const ScreenPageView& view, ScreenPageForm& form, std::optional<ScreenPageAction>& action) {
  draw_screen_subscreen_chips(form);
  draw_screen_save_button(view, form, action);
}

void draw_screen_subscreen_chips(ScreenPageForm& form) {
  for (const auto& t : tabs()) {
    const std::string label(t.label);
    // Taken before the click is handled, so a newly chosen chip is highlighted from the next
    // frame.
    const bool selected = form.tab == t.id;
    // The explicit size keeps the Selectable as wide as its text; by default it would fill the
    // rest of the row.
    if (ImGui::Selectable(label.c_str(), selected, 0, ImGui::CalcTextSize(label.c_str()))) form.tab = t.id;
    // The rectangle calls refer to the last item drawn, so this must follow the Selectable
    // directly.
    ui::probe::record(ui::probe::Item::Kind::NavItem, label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                      selected);
    // Also runs after the last chip, which is what keeps the Save button on this row.
    ImGui::SameLine(0, 18);
  }
}

void draw_screen_save_button(const ScreenPageView& view, const ScreenPageForm& form,
                             std::optional<ScreenPageAction>& action) {
  // The button's width has to be known before it is drawn in order to align it to the right.
  const float save_width = ui::text_size("Save", ui::kButtonSize).x + 28;
  const float x = ImGui::GetContentRegionMax().x - save_width;
  // Right-aligned unless the chips reach further: with the edge at 800 and a width of 70, Save
  // starts at 730, but at 760 if the chips end there.
  ImGui::SameLine(std::max(x, ImGui::GetCursorPosX()));
  // The request carries its own copy of the tab id, so a later change of tab does not alter what
  // is to be saved.
  if (ui::add(ui::primary_button("Save"), !view.preview_mode).clicked) action = SaveScreenPage{form.tab};
}

void draw_start_screen_general_section(screen::ScreenSettings& s) {
  ui::checkbox("Screen Saver", s.screenSaverEnabled);
  slider_u32("Idle seconds", s.screenSaverIdleSec, 5, 3600);
  ui::checkbox("Show Event title", s.showTitle);
  // Built before the list is drawn, so a new choice appears in the closed text one frame later.
  const std::string closed = "Live View on Start Screen \u00b7 " + s.liveViewTiming;
  ImGui::SetNextItemWidth(std::min(300.0f, ImGui::GetContentRegionAvail().x));
  if (ImGui::BeginCombo("##screen-live-view", closed.c_str())) {
    settings_ui::live_view_timing_options(s.liveViewTiming);
    ImGui::EndCombo();
  }
  separated_label("Colours and copy");
  draw_labelled_text_row("Background", s.backgroundColor, 110);
  draw_labelled_text_row("Title", s.titleColor, 110);
  draw_labelled_text_row("Start button text", s.startButtonText, 220);
  ui::caption("Colours use #RRGGBB.");
}

void draw_start_button_style_section(screen::ScreenSettings& s) {
  // Each drop-down works directly on its string in the record, so a choice is in force without any
  // further step here.
  id_combo("Button style", settings_ui::start_button_style_choices(), s.startButtonStyle);
  id_combo("Button shape", settings_ui::start_button_shape_choices(), s.startButtonShape);
  id_combo("Lettering", settings_ui::start_button_lettering_choices(), s.startButtonLettering);
  id_combo("Button font", settings_ui::start_button_font_choices(), s.startButtonFont);
  id_combo("Text style", settings_ui::start_button_text_style_choices(), s.startButtonTextStyle);
  slider_u32("Vertical position", s.welcomeVerticalPosition, 25, 75, "%d%%");
  slider_u32("Button size", s.startButtonSize, 60, 200);
  draw_labelled_text_row("Button", s.startButtonColor, 110);
  draw_labelled_text_row("Text", s.startButtonTextColor, 110);
}

void draw_start_screen_background_section(const ScreenPageView& view, ScreenPageForm& form,
                                          std::optional<ScreenPageAction>& action) {
  screen::ScreenSettings& s = form.screen;
  slider_u32("Background darkness", s.backgroundOverlayOpacity, 0, 100);
  ui::space(4);
  draw_background_image_buttons(view, form, action);
}

void draw_background_image_buttons(const ScreenPageView& view, ScreenPageForm& form,
                                   std::optional<ScreenPageAction>& action) {
  screen::ScreenSettings& s = form.screen;
  // Import changes nothing here: it hands a request back to the application and is disabled in
  // preview mode. The other two buttons write the record at once and stay enabled.
  if (ui::add(ui::primary_button("Import background image"), !view.preview_mode).clicked) action = ImportBackground{};
  ImGui::SameLine();
  if (ui::add_button("Use default image").clicked) s.backgroundImage = std::string(screen::kBuiltinBackground);
  ImGui::SameLine();
  // An empty string is the "no image" state, which background_caption reports as "none".
  if (ui::add_button("Clear image").clicked) s.backgroundImage.clear();
}

void draw_live_view_layout_section(::live_view::LiveViewSettings& s) {
  labelled_option_combo("Orientation", settings_ui::live_view_orientation_options(), s.liveViewOrientation);
  // Live View size and preview size are tied together. The value just moved is recorded as the
  // preferred one before the fit runs; the "Preview size" slider does the same in the other
  // direction.
  if (slider_u32("Live View size", s.heightPercent, 50, 100)) {
    s.preferredHeightPercent = s.heightPercent;
    ::live_view::fit_preview_size_to_height(s);
  }
  // The check box has already updated the flag when it reports a click, so the second test limits
  // this to switching on. Switching off leaves the placement at "inside".
  if (ui::checkbox("Full screen", s.fullScreen) && s.fullScreen) s.photoPreviewsPlacement = "inside";
}

void draw_live_view_photo_previews_section(::live_view::LiveViewSettings& s) {
  ui::checkbox("Show photo previews", s.showPhotoPreviews);
  // Hidden in full screen, where the layout card has set the placement to "inside"; offering it
  // would let the two settings disagree.
  if (!s.fullScreen)
    labelled_option_combo("Placement", settings_ui::photo_previews_placement_options(), s.photoPreviewsPlacement);
  labelled_option_combo("Preview position", settings_ui::photo_previews_position_options(),
                        s.photoPreviewsInsidePosition);
  labelled_option_combo("Thumbnail orientation", settings_ui::aspect_orientation_options(), s.aspectOrientation);
  slider_u32("Preview opacity", s.photoPreviewsOpacity, 20, 100);
  // The counterpart of the "Live View size" slider: here the preview size is the preferred value
  // and the height is fitted to it.
  if (slider_u32("Preview size", s.photoPreviewsSize, 50, 200)) {
    s.preferredPhotoPreviewsSize = s.photoPreviewsSize;
    ::live_view::fit_height_to_preview_size(s);
  }
}

void draw_live_view_capture_button_section(::live_view::LiveViewSettings& s) {
  // The field gets what the label and a gap of 12 leave, but at least 120: with a label 100 wide,
  // 400 of room gives 288, while 200 would give 88 and so becomes 120.
  draw_labelled_text_row(
      "Take Photo text", s.fullScreenTakePhotoButtonText,
      std::max(120.0f, ImGui::GetContentRegionAvail().x - ui::text_size("Take Photo text", 14).x - 12));
  labelled_option_combo("Button position", settings_ui::take_photo_button_position_options(),
                        s.fullScreenTakePhotoButtonPosition);
  labelled_option_combo("Shape", settings_ui::take_photo_button_shape_options(), s.fullScreenTakePhotoButtonShape);
  separated_label("Colors");
  settings_ui::labeled_text_field_body("Button color #RRGGBB", s.fullScreenTakePhotoButtonColor);
  settings_ui::labeled_text_field_body("Text color #RRGGBB", s.fullScreenTakePhotoButtonTextColor);
  separated_label("Size");
  slider_u32("Button size", s.fullScreenTakePhotoButtonSize, 70, 140);
  slider_u32("Button opacity", s.fullScreenTakePhotoButtonOpacity, 30, 100);
}

void draw_live_view_capture_options(::live_view::LiveViewSettings& s) {
  ui::checkbox("Screen Flash", s.screenFlash);
  ui::checkbox("Show Retake button", s.showRetakeButton);
}

void draw_result_screen_modes_section(EventSettings& s) { events::draw_enabled_mode_checkboxes(s); }

// Dereferences the working Event, so it may be called only after event_ready has held.
void draw_template_cards(const ScreenPageView& view, ScreenPageForm& form) {
  draw_result_screen_photo_templates(view, *form.event);
  draw_result_screen_animated_templates(view, *form.event);
}

void draw_result_screen_photo_templates(const ScreenPageView& view, EventSettings& s) {
  ui::section_card("Photo Templates", std::nullopt, [&] {
    // The kind text and the id list go together: toggling "photo" has to change the very list that
    // decides the ticks.
    draw_template_checkboxes(view, s, "photo", s.photoTemplateIds);
    events::show_photo_template_options(s);
  });
}

void draw_result_screen_animated_templates(const ScreenPageView& view, EventSettings& s) {
  for (const modes::ModeViews* m : modes::mode_views()) {
    // A mode with no template kind or no id list gets no card. The cards follow mode_views, so a
    // mode added there with both appears without a change here.
    if (m->template_kind.empty() || !m->template_ids) continue;
    ui::space(10);
    ui::section_card(m->templates_title, std::nullopt, [&] {
      // The copy supplies the terminating zero that the const char* parameter needs and a
      // string_view does not guarantee.
      const std::string kind(m->template_kind);
      // `template_ids` is a pointer to a member, so each mode names its own list inside the same
      // EventSettings.
      draw_template_checkboxes(view, s, kind.c_str(), s.*(m->template_ids));
      // A mode's own options take precedence over its caption. The caption is used when there are
      // no options, and an empty one is not drawn.
      if (m->template_options)
        m->template_options(s, ImGui::GetContentRegionAvail().x * 0.6f);
      else if (m->templates_caption)
        if (auto c = m->templates_caption(s); !c.empty()) ui::caption(c);
    });
  }
}

void draw_result_screen_defaults_section(EventSettings& s) {
  events::draw_result_button_checkboxes(s);
  const std::string closed = "Auto Print \u00b7 " + std::string(settings_ui::auto_print_label(s.autoPrint));
  ImGui::SetNextItemWidth(std::min(260.0f, ImGui::GetContentRegionAvail().x));
  // EndCombo belongs inside the branch: ImGui requires it when BeginCombo returned true and
  // forbids it otherwise.
  if (ImGui::BeginCombo("##screen-auto-print", closed.c_str())) {
    settings_ui::auto_print_options(s.autoPrint);
    ImGui::EndCombo();
  }
  ui::checkbox("Countdown Voice", s.countdownVoiceEnabled);
}

}  // namespace views::screen_page
