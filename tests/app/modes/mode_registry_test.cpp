// The modes' two registries against the one table of mode identity: a mode left out of a list, or
// listed twice, would silently fall back to the host's behaviour or the default look.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/app.h"
#include "app/modes/mode_context.h"
#include "app/modes/registry.h"
#include "core/mode_identity.h"
#include "ui/pages.h"
#include "views/modes/mode_views.h"

namespace {

TEST(ModeRegistry, EveryModeHasOneHookRecordAndOneViewRecord) {
  EXPECT_EQ(app::modes().size(), mode_identity::kModeCount);
  EXPECT_EQ(views::modes::mode_views().size(), mode_identity::kModeCount);
  for (const auto& id : mode_identity::kModes) {
    const std::string where(id.id);
    EXPECT_EQ(std::ranges::count(app::modes(), id.mode, &app::ModeHooks::mode), 1) << where;
    EXPECT_EQ(std::ranges::count(views::modes::mode_views(), id.mode, &views::modes::ModeViews::mode), 1) << where;
    const app::ModeHooks* hooks = app::mode_hooks(id.mode);
    const views::modes::ModeViews* views = views::modes::mode_views(id.mode);
    ASSERT_TRUE(hooks && views) << where;
    EXPECT_EQ(hooks->name, views->name) << where;
    // A mode with a settings page draws it, and the sidebar lists it under the mode's label.
    EXPECT_EQ(hooks->settings_page != nullptr, !id.page_id.empty()) << where;
    if (!id.page_id.empty()) {
      const ui::SettingsPageRow* row = ui::settings_page_row(id.page_id);
      ASSERT_NE(row, nullptr) << where;
      EXPECT_EQ(row->title, id.label) << where;
    }
    // A mode with saved jobs lists them on the Processing page, and only then.
    EXPECT_EQ(hooks->processing_jobs != nullptr, id.processing_kind.has_value()) << where;
  }
}

// A hook's context reaches the modes' areas only through the one its type names.
template <class Context>
concept ReachesEveryArea = requires(Context c) {
  c.areas_;
}
|| requires(Context c) { c.areas; };
static_assert(!ReachesEveryArea<app::ModeContext> && !ReachesEveryArea<app::ModeReading>);
static_assert(!ReachesEveryArea<app::ModeContextOf<app::AiArea>>);
static_assert(std::is_same_v<decltype(app::ModeReadingOf<app::AiArea>::area), const app::AiArea&>);

TEST(ModeRegistry, AModesContextHoldsItsOwnArea) {
  app::App app;
  EXPECT_EQ(&app::ModeContextOf<app::FaceSwapArea>(app).area, &app.face_swap);
  EXPECT_EQ(&app::ModeReadingOf<app::VideoAiArea>(app::ModeContext(app)).area, &app.video_ai);
  EXPECT_EQ(&app::ModeContextOf<app::StudioArea>(app).booth, &app.booth);
}

}  // namespace
