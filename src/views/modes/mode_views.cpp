#include "views/modes/mode_views.h"

#include "views/modes/ai/ai_views.h"
#include "views/modes/animated/animated_views.h"
#include "views/modes/face_swap/face_swap_views.h"
#include "views/modes/horoscope/horoscope_views.h"
#include "views/modes/photo/photo_views.h"
#include "views/modes/studio/studio_views.h"
#include "views/modes/video_ai/video_ai_views.h"

namespace views::modes {

namespace {

// The modes, each once, in the booth modes' order (the demo shows its cards in it).
constexpr const ModeViews* kModeViews[] = {
    &kPhotoViews, &kAiViews, &kAnimatedViews, &kFaceSwapViews, &kVideoAiViews, &kHoroscopeViews, &kStudioViews,
};

}  // namespace

std::span<const ModeViews* const> mode_views() { return kModeViews; }

const ModeViews* mode_views(guest::BoothMode mode) {
  for (const ModeViews* m : kModeViews)
    if (m->mode == mode) return m;
  return nullptr;
}

const ModeViews* template_kind_views(std::string_view kind) {
  if (kind.empty()) return nullptr;
  for (const ModeViews* m : kModeViews)
    if (m->template_kind == kind) return m;
  return nullptr;
}

}  // namespace views::modes
