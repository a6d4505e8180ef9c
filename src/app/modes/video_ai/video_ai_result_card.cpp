/*
 * Turns a press on a Result's video card into a file operation and a status text, which the
 * Processing page puts on its own line and the result screen sends to the main status.
 */
#include "app/modes/video_ai/video_ai_result_card.h"

#include <type_traits>
#include <variant>

#include "app/video_files.h"

namespace app {

namespace fs = std::filesystem;

std::optional<std::string> video_ai_card_action_text(const fs::path& video, const guest::VideoAiCardAction& action) {
  return std::visit(
      [&](const auto& a) -> std::optional<std::string> {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, guest::OpenVideo>) {
          // open_video_path yields a text only on failure, so value_or supplies the success line.
          return open_video_path(video, "Could not open video: ").value_or("Opened Video AI Result");
        } else if constexpr (std::is_same_v<A, guest::SaveVideoAs>) {
          return save_video_as(video, "Saved video: ", "Could not save video: ");
        } else if (video.has_parent_path()) {
          return open_video_path(video.parent_path(), "Could not open folder: ").value_or("Opened video folder");
        }
        // Reached for a bare file name such as "clip.mp4", which has no folder to open.
        return std::nullopt;
      },
      action);
}

void apply_video_ai_card_action(App& app, const fs::path& video, const guest::VideoAiCardAction& action) {
  if (auto text = video_ai_card_action_text(video, action)) set_status(app, *text);
}

}  // namespace app
