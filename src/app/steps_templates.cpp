// Construction and per-frame steps of Templates.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
#include "app/steps.h"

namespace app {

void preview_sample_templates(App&) {}
void poll_cloud_templates_rx(App&, Frame&) {}
void poll_template_work_rx(App&, Frame&) {}

}  // namespace app
