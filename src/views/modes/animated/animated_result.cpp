/*
 * Draws the controls for saved Animated recordings and reports presses as variants, without
 * touching files or the player itself. Within a frame each press is assigned to one optional, so a
 * later control replaces an earlier one. The result screen hands its picture, actions and footer
 * to a shared layout as callbacks that write into the same optional.
 */
#include "views/modes/animated/animated_result.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "ui/cards.h"
#include "ui/widgets.h"
#include "views/bill_page.h"
#include "views/guest_widgets.h"
#include "views/result_sharing.h"

namespace guest {

namespace {

// Moves a press from a smaller variant into a larger one by visiting its alternative, so each
// alternative of Part must be assignable to Variant. An empty part leaves an earlier action in
// place.
template <class Variant, class Part>
void take(std::optional<Variant>& out, const std::optional<Part>& part) {
  if (part) std::visit([&](const auto& a) { out = a; }, *part);
}

void draw_animated_actions(const AnimatedResultView& view, std::optional<AnimatedResultAction>& action) {
  if (!view.recording) return;
  share::draw_gallery_upload_status(view.gallery_status, view.gallery_busy);
  take(action, share::draw_gallery_upload_button(view.gallery));
  if (view.gallery_qr) draw_gallery_qr_panel(*view.gallery_qr, true);
  ui::label(view.recording->string());
  const float width = ImGui::GetContentRegionAvail().x;
  // The flag comes first, so the button is not drawn at all when downloads are off.
  if (view.download && action_button("DOWNLOAD", width, 54, true)) action = DownloadRecording{};
  if (ui::add_button("Open recording").clicked) action = OpenRecording{};
  // A bare file name such as "clip.mp4" has no parent path and gets no folder button.
  if (view.recording->has_parent_path() && ui::add_button("Open recording folder").clicked)
    action = OpenRecordingFolder{};
  if (view.previewing) {
    ui::begin_frame(ui::FrameLook{});
    if (draw_video_preview_status(view.playing)) action = StopRecordingPreview{};
    ui::end_frame();
  } else if (ui::add_button("Play in app (silent)").clicked) {
    action = PlayRecording{};
  }
  if (!view.player_message.empty()) ui::caption(view.player_message);
}

// NEW SESSION at the foot of the actions column, on screen however long the column grows.
void draw_new_session(std::optional<AnimatedResultAction>& action) {
  ImGui::Dummy(ImVec2(0, 0));
  if (action_button("NEW SESSION", ImGui::GetContentRegionAvail().x, 54, true)) action = NewAnimatedSession{};
}

}  // namespace

std::optional<AnimatedResultAction> draw_animated_result_screen(const AnimatedResultView& view) {
  // Width -1 fills the row; the empty overlay string suppresses ImGui's default percentage text.
  if (view.idle_left) ImGui::ProgressBar(std::clamp(*view.idle_left, 0.0f, 1.0f), ImVec2(-1, 4), "");
  screen_title("YOUR RESULT");
  std::optional<AnimatedResultAction> action;
  // Room for two lines of body text with their spacing: a 16 px font and a spacing of 4 give 40.
  const float status_room = 2 * (ui::font(ui::kBodySize)->FontSize + ImGui::GetStyle().ItemSpacing.y);
  auto new_session = [&] { draw_new_session(action); };
  ActionsContent footer;
  // Without a recording or the new_session flag the footer stays empty and its reserved height
  // below is 0.
  if (view.recording && view.new_session) footer = new_session;
  result_layout(
      view.actions_first, [&](const Rect& media) { draw_media_image(media, view.frame); },
      [&] { draw_animated_actions(view, action); }, status_room, footer, footer ? action_buttons_height(1) : 0.0f);
  return action;
}

std::optional<RecordingRowAction> draw_recording_actions(const RecordingRowView& view) {
  std::optional<RecordingRowAction> action;
  // Rows share the same button labels, so the recording's path sets their ids apart.
  ImGui::PushID(view.recording.native().c_str());
  take(action, share::draw_gallery_upload_button(view.gallery));
  // Only a drawn Gallery button has something to continue; without it the file name starts the
  // row.
  if (view.gallery.kind != share::GalleryButtonView::Kind::None) ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ui::label(view.recording.filename().string());
  ImGui::SameLine();
  if (ui::add_button("Open recording").clicked) action = OpenRecording{};
  ImGui::SameLine();
  if (ui::add_button("Open folder").clicked) action = OpenRecordingFolder{};
  ImGui::SameLine();
  if (ui::add_button("Save recording as").clicked) action = SaveRecordingAs{};
  ImGui::PopID();
  return action;
}

std::optional<SaveAnimatedClip> draw_result_clip_files(const std::filesystem::path& clip) {
  if (ui::add_button("Save animated clip as").clicked) return SaveAnimatedClip{clip};
  return std::nullopt;
}

}  // namespace guest
