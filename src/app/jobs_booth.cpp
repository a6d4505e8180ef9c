#include "app/jobs_booth.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <span>

#include "app/apply_camera.h"
#include "app/capture_screen.h"
#include "app/jobs_capture.h"
#include "app/modes/registry.h"
#include "cloud/event_settings.h"
#include "image/codec.h"
#include "templates/template_model.h"

namespace app {

using namespace std::chrono_literals;
using guest::BoothMode;

namespace {

// A shot the starter refused leaves no fired pause behind (nothing would start another shot): the
// pause becomes one that waits for the take-photo button, shown at once beside the refusal's text.
void offer_another_try(App& app) {
  BoothArea& b = app.booth;
  auto& t = b.capture_countdown_deadline;
  if (b.capture_in_flight || mode_capturing(app) || !b.session || b.session->phase != guest::BoothPhase::Capture ||
      !t || !t->fired)
    return;
  t->fired = false;
  t->starts_by_itself = false;
}

}  // namespace

void wait_for_the_guest(BoothArea& b, Instant now) {
  if (!b.session || b.session->phase != guest::BoothPhase::Capture) {
    b.capture_countdown_deadline.reset();
    return;
  }
  b.capture_countdown_deadline = capture_pacing::CaptureTimer{now, false, false};
}

namespace {

void start_booth_capture(App& app) {
  BoothArea& b = app.booth;
  const ModeHooks* mode = mode_hooks(b.session->mode);
  if (mode && mode->may_capture && !mode->may_capture(app)) return;
  if (!b.start_capture_hook) {
    start_capture(app);  // the guest capture job
    return;
  }
  // A test's recorder stands in for the capture job (and takes a mode's own capture step).
  if (mode && mode->begin_own_capture) {
    if (auto ok = mode->begin_own_capture(*b.session); !ok) {
      set_status(app, std::string(ok.error()));
      return;
    }
  }
  set_status(app, "Capturing photo\u2026");
  b.start_capture_hook();
}

}  // namespace

void request_booth_capture(App& app) {
  BoothArea& b = app.booth;
  if (!b.session || b.capture_in_flight) return;
  start_booth_capture(app);
  offer_another_try(app);
}

void stop_booth_preview(App& app) { stop_camera_preview(app.camera.camera_preview); }

void open_session(App& app, guest::BoothConfig c);

namespace {
constexpr const char* kSampleBackground = "assets/sample-background.png";

const nlohmann::json* find_event(const AccountArea& account, std::string_view id) {
  if (id.empty()) return nullptr;
  for (const auto& e : account.events)
    if (e.is_object())
      if (auto it = e.find("id"); it != e.end() && it->is_string() && it->get_ref<const std::string&>() == id)
        return &e;
  return nullptr;
}
}  // namespace

const nlohmann::json* booth_active_event(const AccountArea& account) {
  return find_event(account, account.active_event_id);
}
const nlohmann::json* booth_active_event(const App& app) { return booth_active_event(app.account); }

const nlohmann::json* booth_session_event(const App& app) {
  return app.booth.session ? find_event(app.account, app.booth.session->config.event_id) : nullptr;
}

bool booth_signed_in(const App& app) { return signed_in(app.account) || app.shell.preview_mode; }

void start_booth_session(App& app, const nlohmann::json& event, std::vector<std::string> ai_styles) {
  event_settings::BoothEntryPlan plan =
      event_settings::booth_entry_plan(event, static_cast<unsigned>(ai_styles.size()));
  guest::BoothConfig c;
  if (auto id = event.find("id"); id != event.end() && id->is_string()) c.event_id = id->get<std::string>();
  c.enabled_modes = plan.modes;
  c.show_mode_chooser = plan.showModeChooser;
  c.first_mode = plan.firstMode;
  c.first_phase = plan.firstPhase;
  c.photo_template_ids = event_settings::photo_template_ids(event);
  c.referenced_template_ids = event_settings::referenced_template_ids(event);
  c.ai_styles = std::move(ai_styles);
  open_session(app, std::move(c));
}

void open_session(App& app, guest::BoothConfig c) {
  BoothArea& b = app.booth;
  b.session = guest::new_booth_session(std::move(c));
  b.summaries_for.reset();
  b.capture_countdown_deadline.reset();
  b.countdown_run.reset();
  b.capture_preview_textures.clear();
  b.after_last_photo_until.reset();
}

std::expected<std::optional<nlohmann::json>, std::string> booth_load_template(const App& app, std::string_view id) {
  if (app.shell.preview_mode) {
    for (const auto& t : app.booth.local_templates)
      if (t.id == id) return t.document;
    return std::optional<nlohmann::json>{};
  }
  auto root = template_sync::templates_root();
  if (!signed_in(app.account) || !root) return std::unexpected(std::string("Template storage is unavailable"));
  auto doc = template_sync::load_template_json(*root, *app.account.account_id, id);
  if (!doc) return std::unexpected(doc.error().text());
  return std::move(*doc);
}

results::TemplateLoader booth_template_loader(const App& app) {
  if (!app.shell.preview_mode) return {};
  return [samples = app.templates.local_templates](
             std::string_view,
             std::string_view template_id) -> std::expected<std::optional<templates::TemplatePackage>, std::string> {
    for (const auto& doc : samples) {
      const std::string* id = templates::read_text(doc, "id");
      if (!id || *id != template_id) continue;
      templates::TemplatePackage package{doc, {}};
      // A sample names no background picture; composing needs one, so it gets plain white.
      const std::string* url = templates::read_text(doc, "imageUrl");
      if (!url || url->empty()) {
        auto white = image::encode_png(image::RgbaImage(8, 8, 255, 255, 255, 255));
        if (!white) return std::unexpected(white.error());
        (*package.document)["imageUrl"] = kSampleBackground;
        package.assets.emplace(kSampleBackground, std::move(*white));
      }
      return package;
    }
    return std::optional<templates::TemplatePackage>{};
  };
}

void ensure_preview_session(App& app) {
  BoothArea& b = app.booth;
  if (!app.shell.preview_mode || b.session || b.preview_session_made) return;
  const nlohmann::json* event = booth_active_event(app);
  if (!event) return;  // no sample Event is active: "Booth is not ready"
  b.preview_session_made = true;
  const nlohmann::json copy = *event;
  start_booth_session(app, copy, {});  // preview has no AI style catalog
  guest::restart_booth_session(*b.session);
  b.local_templates.clear();
  for (const auto& id : b.session->config.referenced_template_ids) {
    LocalTemplate t{id, std::nullopt};
    for (const auto& doc : app.templates.local_templates)
      if (const std::string* sid = templates::read_text(doc, "id"); sid && *sid == id) t.document = doc;
    b.local_templates.push_back(std::move(t));
  }
}

}  // namespace app
