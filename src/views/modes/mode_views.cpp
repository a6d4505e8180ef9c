#include "views/modes/mode_views.h"

#include "views/modes/animated/animated_views.h"

namespace views::modes {

namespace {

// The modes with a part on a shared page, each once, in the order the pages draw them.
constexpr const ModeViews* kModeViews[] = {
    &kAnimatedViews,
};

}  // namespace

std::span<const ModeViews* const> mode_views() { return kModeViews; }

const ModeViews* template_kind_views(std::string_view kind) {
  if (kind.empty()) return nullptr;
  for (const ModeViews* m : kModeViews)
    if (m->template_kind == kind) return m;
  return nullptr;
}

}  // namespace views::modes
