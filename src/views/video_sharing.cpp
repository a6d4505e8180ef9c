/*
 * Draws the gallery upload and preview controls for one video and returns each press to the
 * caller, which holds all the state. A button is drawn and tested in the same call, so these
 * functions must run on every frame in which their controls should show.
 */
#include "views/video_sharing.h"

#include "ui/cards.h"
#include "ui/widgets.h"
#include "views/bill_page.h"

namespace share {

void draw_gallery_upload_status(const std::optional<std::string>& status, bool busy) {
  if (status) ui::label(*status);
  if (busy) settings_ui::draw_loading_spinner();
}

std::optional<GalleryAction> draw_gallery_upload_button(const GalleryButtonView& view) {
  switch (view.kind) {
    case GalleryButtonView::Kind::None:
      return std::nullopt;
    case GalleryButtonView::Kind::OpenLink:
      if (ui::add_button("Open Gallery link").clicked) return OpenGalleryLink{view.link};
      return std::nullopt;
    case GalleryButtonView::Kind::Upload:
      // Testing enabled again after the click means a disabled button cannot request an upload,
      // whatever the widget reports.
      if (ui::add_button_enabled(view.enabled, "Upload to Gallery \u00b7 may use credits").clicked && view.enabled)
        return UploadToGallery{};
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace share

namespace guest {

bool draw_video_preview_status(bool playing) {
  // The press is kept until the pill is drawn, so the row stays complete on that frame.
  const bool stop = ui::add_button("Stop preview").clicked;
  ImGui::SameLine();
  ui::status_pill(playing ? "PLAYING IN APP" : "PREVIEW PAUSED", playing ? ui::Tone::Success : ui::Tone::Neutral);
  return stop;
}

VideoPlayerPress draw_video_player_controls(bool current, bool playing) {
  if (current) return draw_video_preview_status(playing) ? VideoPlayerPress::Stop : VideoPlayerPress::None;
  return ui::add_button("Play in app (silent)").clicked ? VideoPlayerPress::Play : VideoPlayerPress::None;
}

}  // namespace guest
