#include "views/modes/mode_views.h"

namespace views::modes {

#define BOOTHDESK_DECLARE_MODE_VIEWS(mode, stem) extern const ModeViews k##stem##Views;
BOOTHDESK_MODES(BOOTHDESK_DECLARE_MODE_VIEWS)
#undef BOOTHDESK_DECLARE_MODE_VIEWS

namespace {

// The modes, each once, in the booth modes' order (the demo shows its cards in it).
constexpr const ModeViews* kModeViews[] = {
#define BOOTHDESK_MODE_VIEWS(mode, stem) &k##stem##Views,
    BOOTHDESK_MODES(BOOTHDESK_MODE_VIEWS)
#undef BOOTHDESK_MODE_VIEWS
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
