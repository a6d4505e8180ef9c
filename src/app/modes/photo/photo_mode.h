#pragma once
// The photo mode's record of hooks (app/modes/registry.h).
#include "app/modes/registry.h"

namespace app {

extern const ModeHooks kPhotoMode;

}  // namespace app
