// Construction and per-frame steps of saved results and effects.
#include <string>
#include <vector>

#include "app/steps.h"
#include "effects/result_editor.h"
#include "uploads/upload_queue.h"

namespace app {

namespace {

// The guest's decoration rendered by the result editor onto the job's pristine Result image.
core::Result<std::filesystem::path> render_result_decoration(
    upload_queue::UploadQueue& queue, const std::string& account_id, const std::string& job_id,
    const std::string& filter_id, const std::vector<ResultStroke>& strokes,
    const std::vector<std::pair<PlacedSticker, std::vector<std::uint8_t>>>& stickers,
    const live_view::EffectsSettings& effects) {
  std::vector<result_editor::ResultStroke> lines;
  for (const auto& s : strokes) {
    result_editor::ResultStroke line;
    line.points = s.points;
    line.size = s.size;
    std::copy(s.rgb, s.rgb + 3, line.color);
    lines.push_back(std::move(line));
  }
  std::vector<result_editor::ResultStickerPlacement> placed;
  placed.reserve(stickers.size());
  for (const auto& [p, bytes] : stickers) placed.push_back({p.id, bytes, p.x, p.y, p.size});
  return upload_queue::edit_queued_result(
      queue, account_id, job_id, [&](const std::string& png) -> core::Result<std::string> {
        std::span<const std::uint8_t> source(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
        auto out = result_editor::apply_result_edit(source, filter_id, effects, lines, placed);
        if (!out) return core::fail_other(out.error());
        return std::string(out->begin(), out->end());
      });
}

}  // namespace

void construct_results(App& app) {
  app.effects.settings = live_view::default_effects_settings();
  app.results.render_decoration = render_result_decoration;
}

}  // namespace app
