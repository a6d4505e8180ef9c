#include "views/guest_preview.h"

#include <algorithm>

namespace views::guest_preview {

std::optional<PreviewFrame> preview_frame(float visible_top, float visible_height, float available_width,
                                          float allocated_top) {
  const float max_height = std::min(visible_height - kVisibleMargin, kMaxHeight);
  const float scale = std::min(available_width / kDesignWidth, max_height / kDesignHeight);
  if (!(scale > 0)) return std::nullopt;
  PreviewFrame frame;
  frame.scale = scale;
  frame.width = kDesignWidth * scale;
  frame.height = kDesignHeight * scale;
  frame.top = allocated_top + std::max(0.0f, visible_top + kStickyGap - allocated_top);
  return frame;
}

bool frame_visible(const PreviewFrame& frame, float visible_top, float visible_height) {
  return frame.top < visible_top + visible_height && frame.top + frame.height > visible_top;
}

}  // namespace views::guest_preview
