// Construction and per-frame steps of Templates.
#include "app/jobs_templates.h"
#include "app/steps.h"

namespace app {

void preview_sample_templates(App&) {}

void poll_cloud_templates_rx(App& app, Frame&) {
  poll_slot(app.templates.cloud_templates_rx,
            [&](CloudTemplatesOutcome outcome) { apply_cloud_templates_outcome(app, std::move(outcome)); });
}

void poll_template_work_rx(App& app, Frame&) {
  poll_slot(app.templates.template_work_rx,
            [&](TemplateWorkOutcome outcome) { apply_template_work_outcome(app, std::move(outcome)); });
}

}  // namespace app
