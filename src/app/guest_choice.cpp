#include "app/guest_choice.h"

#include <algorithm>
#include <expected>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/jobs_booth.h"
#include "app/template_resolver.h"
#include "templates/template_model.h"
#include "templates/template_preview.h"
#include "templates/template_sync.h"

namespace app {

namespace gc = views::guest_choice;
using guest::BoothPhase;

namespace {

// The name and the shot count a Template card shows, from the summaries (or preview's samples).
struct CardInfo {
  std::string name;
  std::optional<std::int64_t> effective_shots;
};
CardInfo card_info(const App& app, const std::string& id) {
  CardInfo info{id, std::nullopt};
  auto fill = [&](const nlohmann::json& doc) {
    if (const std::string* n = templates::read_text(doc, "name"); n && !n->empty()) info.name = *n;
    if (auto it = doc.find("effectiveShotCount"); it != doc.end() && it->is_number_integer())
      info.effective_shots = it->get<std::int64_t>();
  };
  for (const auto& t : app.booth.local_templates)
    if (t.id == id && t.document) fill(*t.document);
  for (const auto& j : app.booth.template_summaries)
    if (const std::string* sid = templates::read_text(j, "id"); sid && *sid == id) fill(j);
  return info;
}

// Reads the account's Template summaries once per account and session Event.
void refresh_summaries(App& app) {
  if (app.shell.preview_mode || !app.booth.session) return;
  std::string key = app.account.account_id.value_or("") + "/" + app.booth.session->config.event_id;
  if (app.booth.summaries_for == key) return;
  app.booth.summaries_for = key;
  app.booth.template_summaries.clear();
  auto root = template_sync::templates_root();
  if (!root || !app.account.account_id) return;
  if (auto list = template_sync::list_local_templates(*root, *app.account.account_id))
    app.booth.template_summaries = *list;
}

// The shot count of a Template on this computer, or the text shown instead.
std::expected<unsigned, std::string> template_shots(const App& app, std::string_view id) {
  auto doc = booth_load_template(app, id);
  if (!doc) return std::unexpected(doc.error());
  if (!*doc) return std::unexpected(std::string("Template is not downloaded"));
  return static_cast<unsigned>(std::min<std::uint64_t>(templates::template_shot_count(**doc), 1000));
}

// The grid's view: the entries and what the preview loader needs.
gc::TemplateGridView template_grid_view(const App& app, std::vector<nlohmann::json> entries) {
  gc::TemplateGridView view;
  view.entries = std::move(entries);
  if (auto r = template_sync::templates_root()) view.root = *r;
  view.account_id = app.account.account_id;
  return view;
}

}  // namespace

void set_status(App& app, const guest::Outcome& ok) {
  if (!ok) set_status(app, std::string(ok.error()));
}

std::optional<std::string> event_photo_template_prompt(const nlohmann::json& event) {
  if (!event.is_object()) return std::nullopt;
  const nlohmann::json* src = &event;
  if (auto bs = event.find("boothSettings"); bs != event.end() && bs->is_object()) src = &*bs;
  auto it = src->find("photoTemplatePrompt");
  if (it == src->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool prompt_is_end_or_random(const std::optional<std::string>& p) { return p && (*p == "end" || *p == "random"); }

void pick_template(App& app, std::string_view id) {
  if (!app.booth.session) return;
  auto shots = template_shots(app, id);
  if (!shots) {
    set_status(app, shots.error());
    return;
  }
  auto ok = guest::choose_template(*app.booth.session, id, *shots);
  if (ok)
    set_status(app, "");
  else
    set_status(app, std::string(ok.error()));
}

void pick_deferred_template(App& app, std::string_view id, BoothRequests& out) {
  if (!app.booth.session || !booth_signed_in(app)) return;  // nothing happens without account or store
  if (!app.shell.preview_mode && !template_sync::templates_root()) return;
  auto shots = template_shots(app, id);
  if (!shots) {
    set_status(app, shots.error());
    return;
  }
  auto ok = guest::choose_deferred_template(*app.booth.session, id, *shots);
  if (!ok) {
    set_status(app, std::string(ok.error()));
    return;
  }
  set_status(app, "Composing Result with the selected Template\u2026");
  out.deferred_template_chosen = true;
}

void discard_and_start_over(App& app) {
  if (app.booth.session) guest::reset_booth_session(*app.booth.session);
  app.booth.capture_countdown_deadline.reset();
  set_status(app, "");
}

void apply_photo_template_prompt(App& app, const std::function<std::uint64_t()>& random) {
  BoothArea& b = app.booth;
  if (!b.session || b.session->phase != BoothPhase::Templates || !booth_signed_in(app)) return;
  const nlohmann::json* event = booth_active_event(app);
  auto prompt = event ? event_photo_template_prompt(*event) : std::nullopt;
  if (!prompt_is_end_or_random(prompt)) return;
  struct Candidate {
    std::string id;
    unsigned shots;
  };
  std::vector<Candidate> candidates;
  if (b.session->config.photo_template_ids.empty()) {
    set_status(app, "No Photo Templates are prepared for this Event");
    return;
  }
  if (!app.shell.preview_mode && !template_sync::templates_root()) {
    set_status(app, "Template storage is unavailable");
    return;
  }
  for (const auto& id : b.session->config.photo_template_ids)
    if (auto shots = template_shots(app, id)) candidates.push_back({id, *shots});
  if (candidates.empty()) {
    set_status(app, "Photo Templates are not downloaded on this computer");
    return;
  }
  if (*prompt == "random") {
    std::size_t start = static_cast<std::size_t>(random() % candidates.size());
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      const Candidate& c = candidates[(start + k) % candidates.size()];
      if (guest::choose_template(*b.session, c.id, c.shots)) {
        set_status(app, "Random Template selected: " + c.id);
        return;
      }
    }
    set_status(app, "Random Template is unavailable on this computer");
    return;
  }
  const Candidate* best = &candidates.front();
  for (const auto& c : candidates)
    if (c.shots >= best->shots) best = &c;  // among equal counts the last one
  auto ok = guest::start_deferred_capture(*b.session, best->id, best->shots);
  set_status(app, ok ? "Capture photos; choose the Template afterwards" : std::string(ok.error()));
}

// The session's Template summaries come before the local Template documents.
std::vector<nlohmann::json> template_grid_entries(const App& app, const std::vector<std::string>& ids) {
  std::vector<nlohmann::json> known = app.booth.template_summaries;
  for (const auto& t : app.booth.local_templates)
    if (t.document) known.push_back(*t.document);
  return resolve_template_ids(ids, known);
}

std::optional<std::string> template_choice_grid(App& app, const std::vector<nlohmann::json>& entries) {
  templates::poll_template_preview_loader(app.templates.previews);
  auto chosen = gc::draw_template_grid(template_grid_view(app, entries), app.templates.previews);
  if (!chosen) return std::nullopt;
  return std::move(chosen->id);
}

gc::DeferredTemplateChoiceView deferred_template_view(App& app) {
  gc::DeferredTemplateChoiceView view;
  if (!app.booth.session) return view;
  std::size_t photos = app.booth.session->captures.size();
  view.photos = photos;
  std::vector<std::string> fitting;
  refresh_summaries(app);
  for (const auto& id : app.booth.session->config.photo_template_ids) {
    auto n = card_info(app, id).effective_shots;
    if (n && *n >= 0 && static_cast<std::uint64_t>(*n) <= photos) fitting.push_back(id);
  }
  view.grid = template_grid_view(app, template_grid_entries(app, fitting));
  return view;
}

void draw_template_choice(App& app) {
  refresh_summaries(app);
  templates::poll_template_preview_loader(app.templates.previews);
  auto view = template_grid_view(app, template_grid_entries(app, app.booth.session->config.photo_template_ids));
  if (auto chosen = gc::draw_template_choice(view, app.templates.previews)) pick_template(app, chosen->id);
}

void draw_deferred_template_choice(App& app, BoothRequests& out) {
  templates::poll_template_preview_loader(app.templates.previews);
  auto action = gc::draw_deferred_template_choice(deferred_template_view(app), app.templates.previews);
  if (!action) return;
  if (const auto* chosen = std::get_if<gc::TemplateChosen>(&*action))
    pick_deferred_template(app, chosen->id, out);
  else
    discard_and_start_over(app);
}

}  // namespace app
