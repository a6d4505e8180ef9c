/*
 * Draws the settings page from a read-only view and an editable form state, and returns at most
 * one action per frame. The section functions share one optional action that is filled through
 * set(), while chips, sliders and queue edits write straight into the state. Changes to the Styles
 * leave as a StylesJob action whose request says what to do. Most server-bound controls are
 * disabled while offline or while a job runs, as the view's flags tell.
 */
#include "views/modes/face_swap/face_swap_page.h"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/two_columns.h"

namespace views::face_swap {

namespace {

using Code = FaceSwapPageAction::Code;
using ::face_swap::FaceSwapStyle;

constexpr float kThumbnailHeight = 168;
// In this code the limit only picks the placeholder text: from 120 entries on, a missing thumbnail
// is no longer announced as loading.
constexpr std::size_t kThumbnailCacheLimit = 120;
constexpr std::array<std::string_view, 3> kTypes = {"male", "female", "couple"};

// The first action of a frame wins. A later control that also fires in the same frame does not
// replace it.
void set(std::optional<FaceSwapPageAction>& action, FaceSwapPageAction a) {
  if (!action) action = std::move(a);
}
void request(std::optional<FaceSwapPageAction>& action, StylesRequest r) {
  set(action, FaceSwapPageAction{Code::StylesJob, {}, false, std::move(r)});
}

// A choice chip: filled while chosen; true when clicked.
bool chip(std::string_view text, bool chosen, bool enabled = true) {
  ui::Button b = chosen ? ui::primary_button(text) : ui::button(text);
  b.min_size = ImVec2(0, 28);
  return ui::add(b, enabled).clicked;
}

// The picture drawn into a box of the available width and `height`, aspect kept and centred.
void fitted_in_box(const platform::Texture& tex, float height, ImVec2 uv0 = {0, 0}, ImVec2 uv1 = {1, 1}) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The size of the visible part, not of the whole texture, so a narrower uv range keeps its own
  // aspect. With the default range both are the same.
  const float tw = static_cast<float>(tex.width()) * (uv1.x - uv0.x);
  const float th = static_cast<float>(tex.height()) * (uv1.y - uv0.y);
  auto [a, b] = ui::fit_rect(min, ImVec2(min.x + width, min.y + height), ImVec2(tw, th));
  ImGui::GetWindowDrawList()->AddImage(tex.id(), a, b, uv0, uv1);
  // Drawing through the draw list does not move the cursor; the Dummy claims the box so that the
  // next widget lands below it.
  ImGui::Dummy(ImVec2(width, height));
}

// Reserves the box first, then moves the cursor back into it for the text, and at the end puts it
// where the Dummy alone would have left it. Text 16 px high in a 168 px box starts (168 - 16) / 2
// = 76 px down.
void centred_text_box(std::string_view text, float height) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::Dummy(ImVec2(width, height));
  const ImVec2 size = ui::text_size(text, 13);
  ImGui::SetCursorScreenPos(ImVec2(min.x + (width - size.x) / 2, min.y + (height - size.y) / 2));
  ui::label(text, ui::TextLook{13, false, ui::colour::kSecondary});
  ImGui::SetCursorScreenPos(ImVec2(min.x, min.y + height + ImGui::GetStyle().ItemSpacing.y));
}

// A path that ends in a separator has an empty filename, and a chip without text would be
// unreadable, hence the fallback.
std::string tab_label(const PendingStyle& p) {
  const std::string name = p.path.filename().string();
  return name.empty() ? "Image" : name;
}

}  // namespace

// The comparison is exact and case-sensitive. A Style whose type is none of the three known ones
// shows under "all" only.
bool style_matches_type_filter(const FaceSwapStyle& style, std::string_view filter) {
  return filter == "all" || style.type == filter;
}

int style_grid_columns(float width) {
  if (width >= 840) return 3;
  if (width >= 560) return 2;
  return 1;
}

// Bytes outside a to z pass through unchanged, so UTF-8 sequences stay intact and the result does
// not depend on the locale.
std::string type_pill_text(std::string_view type) {
  std::string out(type);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Keeps the order of kTypes: "female" yields "male" and "couple". A type outside the list yields
// all three.
std::vector<std::string> face_type_options(std::string_view type) {
  std::vector<std::string> out;
  for (std::string_view t : kTypes)
    if (t != type) out.emplace_back(t);
  return out;
}

// One type applies to the whole queue, and it is the one selected when the upload is pressed, not
// when an image was added. The queue itself is left as it is.
Upload upload_request(const FaceSwapPageState& state) {
  Upload up{state.new_style_type, {}};
  for (const PendingStyle& p : state.pending) up.items.push_back({p.path, p.crop});
  return up;
}

// "Loading" needs all four conditions: 119 cached entries can still give it, 120 cannot.
std::string_view thumbnail_placeholder(bool online, bool preview_mode, bool failed, std::size_t cache_entries) {
  if (online && !preview_mode && !failed && cache_entries < kThumbnailCacheLimit) return "Loading preview\u2026";
  return "Preview unavailable";
}

// The sliders work on a clamped local copy, since the view is read-only. A change takes hold only
// once the caller handles the action and passes the new guide in a later frame.
void draw_face_guide_section(const FaceSwapPageView& view, std::optional<FaceSwapPageAction>& action) {
  ui::caption("Only faces inside the dashed ellipse take the slot.");
  ::ai::FaceGuideSettings g = ::ai::clamp_face_guide_settings(view.guide.scale, view.guide.offset_y);
  bool changed = ui::slider_float("Guide size", g.scale, 0.6f, 1.6f);
  changed |= ui::slider_float("Guide height", g.offset_y, -0.3f, 0.3f);
  if (changed)
    set(action, FaceSwapPageAction{Code::GuideChanged, ::ai::clamp_face_guide_settings(g.scale, g.offset_y)});
  if (ui::add(ui::button("Reset guide")).clicked) set(action, FaceSwapPageAction{Code::ResetGuide, {1.0f, 0.0f}});
}

void draw_face_swap_catalog_section(const FaceSwapPageView& view, FaceSwapPageState& state,
                                    std::optional<FaceSwapPageAction>& action) {
  const bool can_change = view.online && !view.styles_busy;
  if (ui::add(ui::button("Refresh styles"), can_change).clicked) set(action, FaceSwapPageAction{Code::Refresh});
  // Without settings the checkbox and the count are left out altogether, not shown as off or zero.
  if (view.settings) {
    // A local copy for the checkbox to flip: the action carries the new value, while the box goes
    // on showing what the view's settings say.
    bool use = view.settings->use_admin_styles;
    ImGui::BeginDisabled(!(view.settings->can_toggle_admin_styles && view.online && !view.settings_busy));
    if (ui::checkbox("Include platform Styles", use)) set(action, FaceSwapPageAction{Code::SetAdminStyles, {}, use});
    ImGui::EndDisabled();
    ui::caption_owned(std::to_string(view.settings->admin_style_count) + " platform Styles available");
  }
  ui::space(6);
  draw_new_style_type_chips(state);
  draw_add_style_buttons(can_change, action);
}

void draw_new_style_type_chips(FaceSwapPageState& state) {
  ui::label("New Style type");
  for (std::size_t i = 0; i < kTypes.size(); ++i) {
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    if (chip(kTypes[i], state.new_style_type == kTypes[i])) state.new_style_type = std::string(kTypes[i]);
    ImGui::PopID();
  }
}

void draw_add_style_buttons(bool enabled, std::optional<FaceSwapPageAction>& action) {
  if (ui::add(ui::primary_button("Add PNG/JPG Style\u2026"), enabled).clicked)
    set(action, FaceSwapPageAction{Code::AddOneStyle});
  ImGui::SameLine();
  if (ui::add(ui::button("Add multiple Styles\u2026"), enabled).clicked)
    set(action, FaceSwapPageAction{Code::AddManyStyles});
}

void draw_face_swap_crop_upload_section(const FaceSwapPageView& view, FaceSwapPageState& state,
                                        std::optional<FaceSwapPageAction>& action) {
  auto& queue = state.pending;
  if (!queue.empty()) {
    // The selected index can outlive its entry, for example when the queue has shrunk. It must be
    // corrected before the three calls below, because the preview and the buttons index the queue
    // unchecked.
    if (state.selected >= queue.size()) state.selected = 0;
    draw_crop_queue_tabs(state);
    draw_crop_preview(queue[state.selected]);
    draw_crop_reset_remove_buttons(state);
  }
  // The queue is tested again here because "Remove selected image" may have just taken its last
  // entry in this same frame.
  if (ui::add(ui::primary_button("Upload cropped Styles"), view.online && !view.styles_busy && !queue.empty()).clicked)
    request(action, upload_request(state));
}

void draw_crop_queue_tabs(FaceSwapPageState& state) {
  for (std::size_t i = 0; i < state.pending.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    // The index serves as id, so two queued images with the same file name from different folders
    // stay separate chips.
    ImGui::PushID(static_cast<int>(i));
    if (chip(tab_label(state.pending[i]), i == state.selected)) state.selected = i;
    ImGui::PopID();
  }
}

void draw_face_swap_crop_sliders(::face_swap::StyleCrop& crop) {
  ui::slider_float("Zoom", crop.zoom, 1, 3);
  ui::slider_float("Horizontal", crop.offset_x, -100, 100, "%.0f");
  ui::slider_float("Vertical", crop.offset_y, -100, 100, "%.0f");
}

// The sliders come first so that the crop rectangle is computed from this frame's values. With no
// rectangle or no preview texture, only the sliders are shown.
void draw_crop_preview(PendingStyle& entry) {
  draw_face_swap_crop_sliders(entry.crop);
  if (auto rect = ::face_swap::face_swap_crop_rect(entry.width, entry.height, entry.crop); rect && entry.preview) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The rectangle is passed as texture coordinates, which are fractions of the picture. A crop
    // worked out from the full image size therefore also fits the smaller preview texture. The box
    // is fixed at 240 × 360, a ratio of 2:3.
    ImGui::GetWindowDrawList()->AddImage(entry.preview.id(), at, ImVec2(at.x + 240, at.y + 360),
                                         ImVec2(rect->left, rect->top), ImVec2(rect->right, rect->bottom));
    ImGui::Dummy(ImVec2(240, 360));
  }
}

// Requires a non-empty queue and a selected index inside it; the crop and upload section ensures
// both before calling.
void draw_crop_reset_remove_buttons(FaceSwapPageState& state) {
  auto& queue = state.pending;
  if (ui::add(ui::button("Reset crop")).clicked) queue[state.selected].crop = {};
  ImGui::SameLine();
  if (ui::add(ui::danger_button("Remove selected image")).clicked) {
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(state.selected));  // its texture goes with it
    state.selected = 0;
  }
}

// The map tells three cases apart: no entry means not fetched so far, an entry with an empty
// texture means the fetch failed, and a filled texture is drawn. Only the first can read as
// loading.
void draw_face_swap_style_thumbnail(const FaceSwapPageView& view, const FaceSwapStyle& style) {
  auto thumb = view.thumbnails.find(style.thumbnail_url);
  if (thumb != view.thumbnails.end() && thumb->second) {
    fitted_in_box(thumb->second, kThumbnailHeight);
  } else {
    const bool failed = thumb != view.thumbnails.end();
    centred_text_box(thumbnail_placeholder(view.online, view.preview_mode, failed, view.thumbnails.size()),
                     kThumbnailHeight);
  }
}

void draw_face_swap_style_title_row(const FaceSwapStyle& style) {
  ui::label(style.name, ui::TextLook{14, false, ui::colour::kText});
  ImGui::SameLine();
  ui::status_pill(type_pill_text(style.type), ui::Tone::Info);
}

void draw_face_swap_style_owner_controls(const FaceSwapPageView& view, FaceSwapPageState& state,
                                         const FaceSwapStyle& style, std::optional<FaceSwapPageAction>& action) {
  const bool can_change = view.online && !view.styles_busy;
  // Sends nothing yet: it stores the id, and the style card draws the question afterwards in the
  // same frame. There is one such id for the page, so pressing Delete on another card moves the
  // question there.
  if (ui::add(ui::danger_button("Delete"), can_change).clicked) state.pending_delete = style.id;
  // False comes first, so the down arrow stands left of the up arrow.
  for (const bool up : {false, true}) {
    ImGui::SameLine();
    if (ui::add(ui::button(up ? "\u2191" : "\u2193"), can_change).clicked) {
      // The new order is worked out from the full list, not from the filtered grid, so a move can
      // pass cards that are hidden at the moment. An empty result sends no request.
      if (auto moved = ::face_swap::move_face_swap_style(view.styles, view.account_id, style.id, up))
        request(action, SaveOrder{moved->type, moved->ordered_ids});
    }
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!can_change);
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 70.0f));
  // ImGui hides the text after "##" but uses it for the id, so each Style's combo has its own id
  // and no visible label.
  const std::string combo_id = "##face-type-" + style.id;
  if (ImGui::BeginCombo(combo_id.c_str(), style.type.c_str())) {
    for (const std::string& t : face_type_options(style.type))
      if (ImGui::Selectable(t.c_str())) request(action, SetType{style.id, t});
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
}

void draw_face_swap_style_delete_confirm(const FaceSwapPageView& view, FaceSwapPageState& state,
                                         const FaceSwapStyle& style, std::optional<FaceSwapPageAction>& action) {
  ui::label("Delete this Style?", ui::TextLook{14, true, ui::colour::kDanger});
  if (ui::add(ui::danger_button("Confirm delete"), view.online && !view.styles_busy).clicked) {
    request(action, Delete{style.id});
    // Closes the question at once, without waiting for the outcome of the delete.
    state.pending_delete.reset();
  }
  ImGui::SameLine();
  if (ui::add(ui::button("Keep")).clicked) state.pending_delete.reset();
}

void draw_face_swap_crop_card(const FaceSwapPageView& view, FaceSwapPageState& state,
                              std::optional<FaceSwapPageAction>& action) {
  ImGui::BeginDisabled(view.styles_busy);
  const std::string title = std::to_string(state.pending.size()) + " images ready";
  ui::section_card(title, "crop before upload", [&] { draw_face_swap_crop_upload_section(view, state, action); });
  ImGui::EndDisabled();
}

void draw_face_swap_style_card(const FaceSwapPageView& view, FaceSwapPageState& state, const FaceSwapStyle& style,
                               std::optional<FaceSwapPageAction>& action) {
  draw_face_swap_style_thumbnail(view, style);
  draw_face_swap_style_title_row(style);
  // The owner controls, on their own row: a card of the grid is too narrow for both.
  if (style.owner_user_id == view.account_id) draw_face_swap_style_owner_controls(view, state, style, action);
  if (state.pending_delete == style.id) draw_face_swap_style_delete_confirm(view, state, style, action);
}

void draw_face_swap_type_filter(std::string& type_filter) {
  for (std::string_view f : {"all", "male", "female", "couple"}) {
    // The two-pointer form takes the length from the view, so it does not rely on a terminating
    // zero.
    ImGui::PushID(f.data(), f.data() + f.size());
    if (chip(f, type_filter == f)) type_filter = std::string(f);
    ImGui::PopID();
    ImGui::SameLine();
  }
  // Each chip, the last included, ends with SameLine; without this NewLine the next widget would
  // join the chip row.
  ImGui::NewLine();
}

void draw_face_swap_styles_grid(const FaceSwapPageView& view, FaceSwapPageState& state,
                                std::optional<FaceSwapPageAction>& action) {
  // Pointers into the view's list, valid because that list is not changed while the grid is drawn.
  std::vector<const FaceSwapStyle*> shown;
  for (const FaceSwapStyle& s : view.styles)
    if (style_matches_type_filter(s, state.type_filter)) shown.push_back(&s);
  const int columns = style_grid_columns(ImGui::GetContentRegionAvail().x);
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  // The gaps between columns are taken off first: 920 px with a 10 px gap and 3 columns gives (920
  // - 20) / 3 = 300 px per card.
  const float width =
      (ImGui::GetContentRegionAvail().x - gap * static_cast<float>(columns - 1)) / static_cast<float>(columns);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i % static_cast<std::size_t>(columns) != 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    ui::FrameLook look = ui::section_card_look();
    look.width = std::max(width, 1.0f);
    ui::begin_frame(look);
    draw_face_swap_style_card(view, state, *shown[i], action);
    ui::end_frame();
    ImGui::PopID();
    // Adds space after each full row and after the last card: with 4 cards in 3 columns, after the
    // third and the fourth.
    if ((i + 1) % static_cast<std::size_t>(columns) == 0 || i + 1 == shown.size()) ui::space(8);
  }
}

std::optional<FaceSwapPageAction> draw_face_swap_page(const FaceSwapPageView& view, FaceSwapPageState& state) {
  ui::settings_page_heading("faceSwap");
  std::optional<FaceSwapPageAction> action;
  views::two_columns(
      [&] { ui::section_card("Capture guide", "guest framing", [&] { draw_face_guide_section(view, action); }); },
      [&] {
        ui::section_card("Styles catalog", "owner-scoped",
                         [&] { draw_face_swap_catalog_section(view, state, action); });
      });
  if (!state.pending.empty()) {
    ui::space(10);
    draw_face_swap_crop_card(view, state, action);
  }
  if (!view.status.empty()) {
    // A starts-with test: rfind with position 0 can match only at the beginning. The tone thus
    // depends on the wording, so failure texts must begin with "Could not" to appear as Danger.
    const bool failure = view.status.rfind("Could not", 0) == 0;
    ui::notice_line(view.status, failure ? ui::Tone::Danger : ui::Tone::Accent);
  }
  ui::space(10);
  ui::section_label("Your Styles");
  draw_face_swap_type_filter(state.type_filter);
  ui::space(4);
  draw_face_swap_styles_grid(view, state, action);
  return action;
}

}  // namespace views::face_swap
