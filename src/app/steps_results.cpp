// Construction and per-frame steps of saved results and effects.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
#include "app/steps.h"

namespace app {

void construct_results(App&) {}

}  // namespace app
