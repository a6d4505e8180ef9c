/*
 * Draws the Result's sharing block: the optional Frames section, then the gallery code, the upload
 * state and the upload button. Presses travel up as one optional action, and each later assignment
 * replaces an earlier one. The chosen frame and photo position are read from the view, so a press
 * shows only after the caller has updated it.
 */
#include "views/modes/face_swap/face_swap_result.h"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "ui/widgets.h"
#include "views/guest_widgets.h"
#include "views/result_sharing.h"

namespace guest {

namespace {

using FaceSwapPress = std::optional<FaceSwapResultAction>;

// A selectable line, reported to the kit's probe.
bool frame_selectable(const std::string& label, bool selected) {
  // Must be read before the Selectable, which moves the cursor; the opposite corner is known only
  // after it.
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable(label.c_str(), selected);
  ui::probe::record(ui::probe::Item::Kind::Button, label, top, ImGui::GetItemRectMax());
  return clicked;
}

}  // namespace

void draw_frame_template_row(const FrameChoiceView& choice, const std::optional<std::string>& chosen_frame,
                             std::optional<FaceSwapResultAction>& action) {
  // The template id keeps rows apart in ImGui even when two templates carry the same label.
  ImGui::PushID(choice.template_id.c_str());
  if (const platform::Texture* t = choice.thumbnail; t && *t && t->width() > 0 && t->height() > 0) {
    // The smaller ratio fits both limits: a 400 × 400 thumbnail gives min(0.16, 0.22) and is drawn
    // at 64 × 64.
    const float k = std::min(64.0F / static_cast<float>(t->width()), 88.0F / static_cast<float>(t->height()));
    ImGui::Image(t->id(), ImVec2(static_cast<float>(t->width()) * k, static_cast<float>(t->height()) * k));
    ImGui::SameLine();
  }
  // An empty choice equals no template id, so with "No Frame" chosen none of these rows is
  // highlighted.
  if (frame_selectable(choice.label, chosen_frame == choice.template_id)) action = ChooseFrame{choice.template_id};
  ImGui::PopID();
}

namespace {

// "No Frame", the loading and empty notes, one line per offered frame (its thumbnail at most
// 64 × 88 beside it) and the count of Templates that cannot frame the Result.
void draw_frame_chooser(const FaceSwapResultView& fs, FaceSwapPress& action) {
  if (frame_selectable("No Frame", !fs.chosen_frame)) action = ChooseFrame{std::nullopt};
  if (fs.frames_loading) ui::label("Loading Frames\u2026");
  if (fs.frame_choices.empty() && !fs.frames_loading) ui::label("No one-photo Frame Templates selected for this Event");
  for (const FrameChoiceView& c : fs.frame_choices) draw_frame_template_row(c, fs.chosen_frame, action);
  if (fs.frames_hidden > 0) ui::label(fmt::format("{} Frames unavailable or incompatible", fs.frames_hidden));
}

}  // namespace

std::optional<FaceSwapResultAction> draw_face_swap_frames(const FaceSwapResultView& fs) {
  FaceSwapPress action;
  if (!section_header("Frames")) return action;
  ImGui::BeginDisabled(!fs.frame_editing);
  draw_frame_chooser(fs, action);
  // Position and preview controls need a chosen frame. "Apply Frame" stays outside this block, so
  // going back to no frame can be applied as well.
  if (fs.chosen_frame) {
    float x = fs.frame_position[0], y = fs.frame_position[1];
    bool moved = ui::slider_float("Photo left / right", x, 0, 100, "%.0f");
    moved |= ui::slider_float("Photo up / down", y, 0, 100, "%.0f");
    // Carries both coordinates even if one slider moved, so the receiver gets a whole position.
    if (moved) action = MoveFramePhoto{x, y};
    if (ui::add_button("Center photo").clicked) action = MoveFramePhoto{50, 50};
    if (ui::add(ui::button("Preview Frame"), !fs.preview_running).clicked) action = PreviewFrame{};
  }
  if (ui::add_button("Apply Frame").clicked) action = ApplyFrame{};
  ImGui::EndDisabled();
  // Comes after EndDisabled, so the preview is not dimmed while editing is off.
  if (const platform::Texture* t = fs.frame_preview; t && *t && t->width() > 0 && t->height() > 0) {
    ui::label("Frame preview (not saved)");
    const float w = ImGui::GetContentRegionAvail().x;
    // Limited by the available width and 300 px of height: 800 × 1200 in 400 px gives min(0.5,
    // 0.25), so 200 × 300.
    const float k = std::min(w / static_cast<float>(t->width()), 300.0F / static_cast<float>(t->height()));
    ImGui::Image(t->id(), ImVec2(static_cast<float>(t->width()) * k, static_cast<float>(t->height()) * k));
  }
  return action;
}

std::optional<FaceSwapResultAction> draw_face_swap_result_block(const FaceSwapResultView& fs) {
  FaceSwapPress action;
  if (fs.frames) action = draw_face_swap_frames(fs);
  draw_gallery_qr(fs.gallery_qr, fs.uploaded);
  ui::label(std::string("Face Swap upload: ") + (fs.uploaded ? "uploaded" : "pending"));
  if (fs.frame_pending) ui::label("Apply Frame changes before uploading");
  // A pending frame change blocks the upload even when upload_enabled is set, and the button
  // disappears once the Result is uploaded.
  if (!fs.uploaded && ui::add(ui::button("Upload Result to Gallery"), fs.upload_enabled && !fs.frame_pending).clicked)
    action = UploadFaceSwapResult{};
  return action;
}

}  // namespace guest
