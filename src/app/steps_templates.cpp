// Construction and per-frame steps of Templates.
#include <nlohmann/json.hpp>
#include <optional>

#include "app/jobs_templates.h"
#include "app/steps.h"
#include "templates/template_preview.h"

namespace app {

namespace {

nlohmann::json sample_slot(int x, int y, int w, int h, std::optional<int> corner_radius, int photo) {
  nlohmann::json slot = {{"x", x}, {"y", y}, {"width", w}, {"height", h}};
  if (corner_radius) slot["cornerRadius"] = *corner_radius;
  slot["actionNumber"] = photo;
  return slot;
}

}  // namespace

// Preview mode's three sample Templates: Template documents that carry their own layout (no package
// assets), each with its preview composed at once.
void preview_sample_templates(App& app) {
  struct Sample {
    const char* id;
    const char* name;
    int width, height, shots;
    nlohmann::json slots;
  };
  const Sample samples[] = {
      {"preview-photo-1",
       "Classic 4\u00d76",
       1200,
       1800,
       3,
       {sample_slot(90, 90, 1020, 500, 24, 1), sample_slot(90, 650, 1020, 500, 24, 2),
        sample_slot(90, 1210, 1020, 500, 24, 3)}},
      {"preview-photo-2",
       "Landscape Duo",
       1800,
       1200,
       2,
       {sample_slot(100, 100, 760, 1000, std::nullopt, 1), sample_slot(940, 100, 760, 1000, std::nullopt, 2)}},
      {"preview-photo-3", "Minimal Portrait", 1200, 1800, 1, {sample_slot(100, 100, 1000, 1440, std::nullopt, 1)}},
  };
  app.templates.local_templates.clear();
  for (const auto& s : samples) {
    nlohmann::json entry = {{"id", s.id},           {"name", s.name}, {"width", s.width}, {"height", s.height},
                            {"shotCount", s.shots}, {"imageUrl", ""}, {"slots", s.slots}};
    app.templates.local_templates.push_back(std::move(entry));
  }
  templates::register_entry_previews(app.templates.previews, app.templates.local_templates);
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
