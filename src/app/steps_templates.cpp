// Construction and per-frame steps of Templates.
#include "app/jobs_templates.h"
#include "app/steps.h"
#include "templates/template_preview.h"

namespace app {

namespace {

nlohmann::json sample_slot(int photo, int x, int y, int w, int h) {
  return {{"actionNumber", photo}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

}  // namespace

// Preview mode's three sample Templates: local Template summaries that carry their own layout (no
// package assets), each with its preview composed at once.
void preview_sample_templates(App& app) {
  struct Sample {
    const char* id;
    const char* name;
    int width, height;
    nlohmann::json slots;
  };
  const Sample samples[] = {
      {"sample-strip",
       "Photo Strip",
       600,
       1800,
       {sample_slot(1, 40, 40, 520, 480), sample_slot(2, 40, 560, 520, 480), sample_slot(3, 40, 1080, 520, 480)}},
      {"sample-postcard",
       "Postcard",
       1800,
       1200,
       {sample_slot(1, 60, 60, 820, 1080), sample_slot(2, 920, 60, 820, 1080)}},
      {"sample-square", "Square", 1200, 1200, {sample_slot(1, 80, 80, 1040, 1040)}},
  };
  app.templates.local_templates.clear();
  for (const auto& s : samples) {
    const int shots = static_cast<int>(s.slots.size());
    nlohmann::json entry = {{"id", s.id},
                            {"name", s.name},
                            {"local", true},
                            {"width", s.width},
                            {"height", s.height},
                            {"shotCount", shots},
                            {"effectiveShotCount", shots},
                            {"imageUrl", ""},
                            {"slots", s.slots}};
    templates::register_entry_preview(app.templates.previews, entry);
    app.templates.local_templates.push_back(std::move(entry));
  }
}

void poll_cloud_templates_rx(App& app, Frame& frame) {
  poll_slot(app.templates.cloud_templates_rx,
            [&](CloudTemplatesOutcome outcome) { apply_cloud_templates_outcome(app, frame, std::move(outcome)); });
}

void poll_template_work_rx(App& app, Frame&) {
  poll_slot(app.templates.template_work_rx,
            [&](TemplateWorkOutcome outcome) { apply_template_work_outcome(app, std::move(outcome)); });
}

}  // namespace app
