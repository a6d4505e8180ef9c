/*
 * Turns an Event's booth settings into the result screen's switches, words its labels and
 * countdowns, and draws the screen one frame at a time. The draw functions only read the view and
 * share one optional action: a press overwrites what an earlier control stored in the same frame.
 * Sliders and checkboxes edit local copies, so a change lasts only if the caller puts it into the
 * next view. Strokes, Stickers and mouse positions are percentages of the rectangle the picture is
 * fitted into.
 */
#include "views/result_screen.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/guest_widgets.h"

namespace guest {

namespace {

// The result points into the event's JSON and holds only while that stays alive and unchanged.
// Null stands for missing or malformed settings, and flag turns it into the default.
const nlohmann::json* booth_settings_of(const nlohmann::json* event) {
  if (!event || !event->is_object()) return nullptr;
  auto it = event->find("boothSettings");
  if (it != event->end() && it->is_object()) return &*it;
  return nullptr;
}

// Only a real JSON boolean counts: the string "false" or the number 0 yields the fallback.
bool flag(const nlohmann::json* bs, const char* key, bool fallback) {
  if (!bs) return fallback;
  auto it = bs->find(key);
  if (it == bs->end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

}  // namespace

ResultSettings result_settings(const nlohmann::json* event) {
  const nlohmann::json* bs = booth_settings_of(event);
  ResultSettings s;
  s.qr = flag(bs, "resultQrCodeEnabled", true);
  s.filter = flag(bs, "resultFilterEnabled", true);
  s.sticker = flag(bs, "resultStickerEnabled", true);
  s.draw = flag(bs, "resultDrawEnabled", true);
  s.frame = flag(bs, "resultFrameEnabled", true);
  s.download = flag(bs, "resultDownloadEnabled", false);
  s.print = flag(bs, "resultPrintEnabled", false);
  s.new_session = flag(bs, "resultNewSessionEnabled", false);
  // Left empty when the Event gives no boolean, so the caller can tell "not chosen" from an
  // explicit false.
  if (bs)
    if (auto it = bs->find("autoPrint"); it != bs->end() && it->is_boolean()) s.auto_print = it->get<bool>();
  return s;
}

std::uint64_t idle_label_seconds(std::uint32_t timeout_sec, double elapsed_sec) {
  if (elapsed_sec < 0) elapsed_sec = 0;
  double whole = std::floor(elapsed_sec);
  std::int64_t n =
      static_cast<std::int64_t>(timeout_sec) - static_cast<std::int64_t>(whole) - (elapsed_sec > whole ? 1 : 0) + 1;
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

std::optional<std::string> preparing_label(std::optional<std::chrono::steady_clock::time_point> until,
                                           std::chrono::steady_clock::time_point now) {
  if (!until || *until <= now) return std::nullopt;
  // Rounded up, so 0.2 s left reads 1 sec; the check above rules out zero and negative time before
  // the cast to unsigned.
  auto left = static_cast<std::uint64_t>(std::ceil(std::chrono::duration<double>(*until - now).count()));
  return fmt::format("Preparing Result: {} sec", left);
}

std::string idle_countdown_label(bool will_print, std::uint32_t timeout_sec, double elapsed_sec) {
  return fmt::format("{}{} sec", will_print ? "Auto print and new session in " : "New session in ",
                     idle_label_seconds(timeout_sec, elapsed_sec));
}

std::string filter_label(std::string_view id) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"none", "Original"}, {"vivid", "Vivid"},     {"warm", "Warm"},           {"cool", "Cool"},
      {"mono", "B&W"},      {"vintage", "Vintage"}, {"cinematic", "Cinematic"}, {"soft", "Soft"}};
  for (auto [key, label] : kLabels)
    if (key == id) return std::string(label);
  return std::string(id);
}

// One scale serves both sides, so the proportions hold, and it may exceed 1 and enlarge a small
// picture. A 1200 x 1800 picture in an 800 x 900 area is capped at 600 high: the scale is 1/3, the
// size 400 x 600, the offset 200 across and 150 down. A size that is not positive gives an empty
// rectangle, which draw_result_image takes as nothing to draw.
ImageRect result_image_rect(float tex_w, float tex_h, float area_x, float area_y, float area_w, float area_h) {
  ImageRect out;
  if (tex_w <= 0 || tex_h <= 0 || area_w <= 0 || area_h <= 0) return out;
  const float max_h = std::min(600.0f, area_h);
  const float scale = std::min(area_w / tex_w, max_h / tex_h);
  out.width = tex_w * scale;
  out.height = tex_h * scale;
  out.x = area_x + (area_w - out.width) / 2;
  out.y = area_y + (area_h - out.height) / 2;
  return out;
}

// The Draw section: while the result editor is missing its controls are shown but do not react.
void draw_result_drawing_tools(const ResultPageView& view, std::optional<ResultAction>& action) {
  if (!section_header("Draw")) return;
  ImGui::BeginDisabled(!view.editable);
  bool draw_mode = view.draw_mode;
  if (ImGui::Checkbox("Draw on Result", &draw_mode)) action = SetDrawMode{draw_mode};
  if (view.draw_mode) {
    float rgb[3] = {view.line_rgb[0] / 255.0f, view.line_rgb[1] / 255.0f, view.line_rgb[2] / 255.0f};
    if (ImGui::ColorEdit3("##line-colour", rgb, ImGuiColorEditFlags_NoInputs)) {
      SetLineColour colour;
      // ImGui edits colours as floats from 0 to 1. Rounding rather than truncating brings an
      // untouched channel back to the same byte, since 68 / 255 * 255 may land just below 68.
      for (int i = 0; i < 3; ++i)
        colour.rgb[i] = static_cast<std::uint8_t>(std::lround(std::clamp(rgb[i], 0.0f, 1.0f) * 255));
      action = colour;
    }
    float size = view.line_size;
    if (ui::slider_float("Line size", size, 0.3f, 5.0f, "%.1f")) action = SetLineSize{size};
    if (ImGui::Button("Undo last line")) action = UndoLastLine{};
  }
  ImGui::EndDisabled();
}

// One placed Sticker of the Sticker section: its sliders of position and size, and its removal.
void draw_result_sticker_row(std::size_t n, const StickerView& sticker, std::optional<ResultAction>& action) {
  MoveSticker moved{n, sticker.x, sticker.y, sticker.size};
  // The rows repeat the labels X, Y, Size and Remove; the index on the ID stack keeps them apart.
  ImGui::PushID(static_cast<int>(n));
  ImGui::Text("Sticker %zu", n + 1);
  bool changed = ui::slider_float("X", moved.x, 0, 100, "%.0f");
  // The |= evaluates each slider; a short-circuiting || would stop drawing the rest once one had
  // changed.
  changed |= ui::slider_float("Y", moved.y, 0, 100, "%.0f");
  changed |= ui::slider_float("Size", moved.size, 6, 50, "%.0f");
  if (changed) action = moved;
  if (ImGui::Button("Remove")) action = RemoveSticker{n};
  ImGui::PopID();
}

// The Sticker section: an Add button for each Sticker the account's Effects settings offer, then one
// row per placed Sticker.
void draw_result_sticker_tools(const ResultPageView& view, std::optional<ResultAction>& action) {
  if (!section_header("Sticker")) return;
  ImGui::BeginDisabled(!view.editable);
  for (const auto& choice : view.sticker_choices) {
    ImGui::PushID(choice.id.c_str());
    const std::string label = "Add " + choice.name;
    if (choice.icon && *choice.icon) {
      ImGui::Image(choice.icon->id(), ImVec2(22, 22));
      ImGui::SameLine();
    }
    if (ImGui::Button(label.c_str())) action = AddSticker{choice.id};
    ImGui::PopID();
  }
  for (std::size_t n = 0; n < view.stickers.size(); ++n) draw_result_sticker_row(n, view.stickers[n], action);
  ImGui::EndDisabled();
}

// The Filter section of a pending upload: the combo box of the Result's Filter.
void draw_result_filter_choice(const ResultPageView& view, std::optional<ResultAction>& action) {
  if (!section_header("Filter")) return;
  ImGui::BeginDisabled(!view.editable);
  const std::string current = filter_label(view.filter_id);
  if (ImGui::BeginCombo("##result-filter", current.c_str())) {
    for (const auto& choice : view.filter_choices) {
      ImGui::PushID(choice.id.c_str());
      // Picking the Filter already in use gives no action. Selectable must come first in the
      // condition, or the current entry would not be drawn.
      if (ImGui::Selectable(choice.label.c_str(), view.filter_id == choice.id) && view.filter_id != choice.id)
        action = ChooseFilter{choice.id};
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
}

namespace {

using Action = std::optional<ResultAction>;

void draw_files_section(const ui::DrawSlot<void()>& mode_files, Action& action) {
  if (!section_header("Files")) return;
  if (ui::add_button("Open Results folder").clicked) action = OpenResultsFolder{};
  if (mode_files) mode_files();
}

// "Finish editing and upload", the Filter choice and "Save Result decoration" of a pending upload.
void draw_editing_buttons(const ResultPageView& view, Action& action) {
  // Upload waits until no decoration is unsaved, whereas the Filter and the save button depend on
  // the editor. Ending this block before the Filter choice keeps unsaved decoration from disabling
  // those two as well.
  ImGui::BeginDisabled(!view.result_saved);
  if (ImGui::Button("Finish editing and upload") && view.result_saved) action = FinishEditing{};
  ImGui::EndDisabled();
  if (view.filter_choice) draw_result_filter_choice(view, action);
  ImGui::BeginDisabled(!view.editable);
  if (ImGui::Button("Save Result decoration")) action = SaveDecoration{};
  ImGui::EndDisabled();
}

void draw_upload_status(const ResultPageView& view, const ResultUploadView& upload, Action& action) {
  const bool completed = upload.status == "completed";
  draw_gallery_qr(upload.gallery_qr, completed);
  if (upload.editing) draw_editing_buttons(view, action);
  if (completed) {
    if (ui::add_button("Open share page").clicked) action = OpenSharePage{};
    return;
  }
  ImGui::TextWrapped("Share page available after upload \u00b7 %s", upload.status.c_str());
}

// While drawing, a drag that starts inside the picture begins a stroke and each move inside it
// extends the stroke (positions in percent of the picture, clamped to 0..100).
void record_strokes(const ResultPageView& view, const ImageRect& at, Action& action) {
  if (!view.drawing) return;
  // The invisible button lies over the picture to catch the mouse. Putting the cursor back keeps
  // that overlay from shifting the widgets that follow.
  const ImVec2 saved_cursor = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  ImGui::InvisibleButton("##result-drawing", ImVec2(at.width, at.height));
  ImGui::SetCursorScreenPos(saved_cursor);
  const ImVec2 m = ImGui::GetIO().MousePos;
  // With the picture at x = 100 and 400 wide, a mouse at 200 gives 25. The division relies on
  // draw_result_image having turned away an empty rectangle.
  auto percent = [&](float v, float origin, float size) { return std::clamp((v - origin) / size * 100, 0.0f, 100.0f); };
  const float px = percent(m.x, at.x, at.width), py = percent(m.y, at.y, at.height);
  const bool inside = m.x >= at.x && m.x <= at.x + at.width && m.y >= at.y && m.y <= at.y + at.height;
  // Both item queries ask about the last item submitted, so no other widget may come between the
  // invisible button and here. The drag threshold of 0 replaces ImGui's default of several pixels.
  // Leaving the picture with the button held sends nothing; coming back sends ExtendStroke again,
  // not a new BeginStroke.
  if (ImGui::IsItemActivated()) {
    action = BeginStroke{px, py};
  } else if (ImGui::IsItemActive() && inside && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
    action = ExtendStroke{px, py};
  }
}

// The Result picture in the media area with the unsaved decoration drawn over it.
void draw_result_image(const ResultPageView& view, const Rect& media, Action& action) {
  if (!view.picture) return;
  const platform::Texture& picture = *view.picture;
  ImageRect at = result_image_rect(static_cast<float>(picture.width()), static_cast<float>(picture.height()),
                                   media.min.x, media.min.y, media.width(), media.height());
  if (at.width <= 0 || at.height <= 0) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 mn(at.x, at.y), mx(at.x + at.width, at.y + at.height);
  dl->AddImage(picture.id(), mn, mx);
  record_strokes(view, at, action);
  if (!view.show_decoration) return;  // a saved decoration is part of the picture
  // Sizes follow the shorter side, so they look alike in portrait and landscape: on a 400 x 600
  // picture a line of size 1.5 is 6 wide and a Sticker of size 20 is 80 square.
  const float shorter = std::min(at.width, at.height);
  auto point = [&](std::pair<float, float> p) {
    return ImVec2(at.x + at.width * p.first / 100, at.y + at.height * p.second / 100);
  };
  for (const auto& stroke : view.strokes) {
    if (stroke.points.empty()) continue;
    ImU32 colour = IM_COL32(stroke.rgb[0], stroke.rgb[1], stroke.rgb[2], 255);
    // A polyline needs two points, so a single tap becomes a dot. Its radius divides by 200, half
    // the line's width, so dot and line are equally thick.
    if (stroke.points.size() == 1) {
      dl->AddCircleFilled(point(stroke.points[0]), std::max(1.0f, shorter * stroke.size / 200), colour);
      continue;
    }
    std::vector<ImVec2> pts;
    for (auto p : stroke.points) pts.push_back(point(p));
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), colour, 0, std::max(1.0f, shorter * stroke.size / 100));
  }
  // Drawn after the strokes, so Stickers lie on top of them.
  for (const auto& placed : view.stickers) {
    if (!placed.texture) continue;
    const float side = shorter * placed.size / 100;
    ImVec2 c = point({placed.x, placed.y});
    dl->AddImage(placed.texture->id(), ImVec2(c.x - side / 2, c.y - side / 2), ImVec2(c.x + side / 2, c.y + side / 2));
  }
}

void draw_result_actions(const ResultPageView& view, const ui::DrawSlot<void()>& mode_blocks,
                         const ui::DrawSlot<void()>& mode_files, Action& action) {
  // Each Result opens its sections as they are at first: their state is kept under the Result's own name.
  ImGui::PushID(view.saved ? view.saved->string().c_str() : "");
  // The modes' blocks (drawn by the caller from their saved jobs) come first.
  if (mode_blocks) mode_blocks();
  if (!view.mode_status.empty()) ImGui::TextWrapped("%s", view.mode_status.c_str());
  // Only the blocks and status above show while preparing. This early exit needs its own PopID to
  // match the PushID at the top.
  if (view.preparing) {
    ImGui::TextUnformatted(view.preparing->c_str());
    ImGui::PopID();
    return;
  }
  if (view.saved) ImGui::TextWrapped("Saved Result: %s", view.saved->string().c_str());
  if (view.decoration_tools) {
    if (view.draw_tools) draw_result_drawing_tools(view, action);
    if (view.sticker_tools) draw_result_sticker_tools(view, action);
  }
  if (view.saved) {
    if (view.download && action_button("DOWNLOAD", ImGui::GetContentRegionAvail().x, 54, view.result_saved))
      action = DownloadResult{};
    draw_files_section(mode_files, action);
    if (view.upload) draw_upload_status(view, *view.upload, action);
  }
  // The visit copies whichever alternative came back into the action; each of them must convert to
  // ResultAction, or this does not compile.
  if (auto share = draw_local_wifi_share(view.local_share)) std::visit([&](auto a) { action = a; }, *share);
  ImGui::PopID();
}

// PRINT, NO PRINT, NEW SESSION and the idle countdown, at the foot of the actions column: they stay
// on screen however far the sections above them open.
bool has_take_home_buttons(const ResultPageView& view) {
  return !view.preparing && (view.print || view.no_print || view.new_session || view.countdown);
}

// Must count exactly what draw_take_home_buttons draws. PRINT and NEW SESSION with a countdown
// make 2 buttons and 1 line; a button added there but not here would be missing from the height
// given to the layout.
float take_home_buttons_height(const ResultPageView& view) {
  if (!has_take_home_buttons(view)) return 0;
  return action_buttons_height(int(view.print) + int(view.no_print) + int(view.new_session), view.countdown ? 1 : 0);
}

void draw_take_home_buttons(const ResultPageView& view, Action& action) {
  ImGui::Dummy(ImVec2(0, 0));
  if (view.print && action_button("PRINT", ImGui::GetContentRegionAvail().x, 54, view.print_enabled))
    action = PrintResult{};
  if (view.no_print && action_button("NO PRINT", ImGui::GetContentRegionAvail().x, 54, view.result_saved))
    action = SkipAutoPrint{};
  if (view.new_session && action_button("NEW SESSION", ImGui::GetContentRegionAvail().x, 54, view.new_session_enabled))
    action = StartNewSession{};
  // The idle countdown under the buttons.
  if (view.countdown) ui::label(*view.countdown);
}

}  // namespace

std::optional<ResultAction> draw_result_page(const ResultPageView& view, ui::DrawSlot<void()> mode_blocks,
                                             ui::DrawSlot<void()> mode_files) {
  if (view.idle_left) ImGui::ProgressBar(std::clamp(*view.idle_left, 0.0f, 1.0f), ImVec2(-1, 4), "");
  screen_title("YOUR RESULT");
  Action action;
  // The booth page draws the main status line under the screen: two lines are left free for it.
  const float status_room = 2 * (ui::font(ui::kBodySize)->FontSize + ImGui::GetStyle().ItemSpacing.y);
  // The lambda refers to the view and the action, and is a named variable declared before the
  // footer so that it outlives it.
  auto take_home = [&] { draw_take_home_buttons(view, action); };
  ActionsContent footer;
  // Left empty when there is nothing to draw, matching the height of 0 passed below.
  if (has_take_home_buttons(view)) footer = take_home;
  result_layout(
      view.actions_first, [&](const Rect& media) { draw_result_image(view, media, action); },
      [&] { draw_result_actions(view, mode_blocks, mode_files, action); }, status_room, footer,
      take_home_buttons_height(view));
  return action;
}

}  // namespace guest
