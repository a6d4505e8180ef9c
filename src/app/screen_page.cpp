/*
 * Draws the Screen page and then carries out the action it returned, if there is one: a save, a
 * background import or a Screen Saver preview. draw_screen_page first brings the working copy of
 * the Event settings in line with the active id, borrows the sample photo, builds the view and
 * form, and gives the photo back before acting. Edits live in App until save_screen_page writes
 * the machine's settings to their files or hands changed Event settings to start_events_sync. File
 * writes, imports and previews report through the status texts in app.events.screen_page.
 */
#include "app/screen_page.h"

#include <nlohmann/json.hpp>
#include <type_traits>
#include <variant>

#include "app/demo_window.h"
#include "app/jobs_events.h"
#include "app/jobs_templates.h"
#include "app/template_resolver.h"
#include "cloud/event_settings.h"
#include "core/core.h"
#include "results/results.h"
#include "templates/template_model.h"
#include "templates/template_preview.h"
#include "templates/template_sync.h"
#include "views/screen_page.h"

namespace app {

namespace {

// The pointer goes into app.account.events, so it holds only while that list is unchanged. Null
// when no record carries the active id.
const nlohmann::json* active_event(const App& app) {
  for (const auto& e : app.account.events) {
    auto id = e.find("id");
    if (e.is_object() && id != e.end() && id->is_string() && *id == app.account.active_event_id) return &e;
  }
  return nullptr;
}

std::string event_title(const App& app) {
  if (const nlohmann::json* e = active_event(app)) {
    auto name = e->find("name");
    if (name != e->end() && name->is_string()) return name->get<std::string>();
  }
  return "Your Event";
}

// The Template tab's preview shows the pictures this computer has: the first card without one
// gets its picture loaded (one load at a time; signed out, none is loaded).
void load_missing_template_preview(templates::TemplatePreviewCache& cache,
                                   const views::screen_page::ScreenPageView& view) {
  if (cache.loader || !view.account_id) return;
  for (const auto& card : view.template_cards) {
    const std::string* id = templates::read_text(card, "id");
    // A cache entry of any kind counts as done, so a card is not asked for again while its entry
    // stays.
    if (!id || cache.entries.contains(*id)) continue;
    templates::start_template_preview_loader(cache, *id, view.templates_root, view.account_id, std::nullopt);
    return;
  }
}

constexpr const char* kSample = "guest-screen-sample";

// The previews' sample photo lives in the Template preview cache under its own name (made once);
// during a frame of the page it is lent to the capture preview's strip of taken photos.
std::vector<std::optional<platform::Texture>> borrow_sample(App& app) {
  auto& entries = app.templates.previews.entries;
  auto it = entries.find(kSample);
  if (it == entries.end()) {
    const platform::RgbaImage img = sample_photo();
    auto t = platform::Texture::from_rgba(img.pixels, img.width, img.height);
    // Without a texture the strip is empty and the next frame tries again.
    if (!t) return {};
    it = entries.emplace(kSample, std::move(*t)).first;
  }
  std::vector<std::optional<platform::Texture>> strip;
  if (auto* t = std::get_if<platform::Texture>(&it->second)) strip.emplace_back(std::move(*t));
  // The moved-from entry has to leave the map: give_back_sample uses emplace, which does nothing
  // when the key is still there.
  entries.erase(it);
  return strip;
}

// To be called after the page is drawn, since the view points into the strip until then. An empty
// strip gives nothing back, and the next borrow makes the photo anew.
void give_back_sample(App& app, std::vector<std::optional<platform::Texture>>& strip) {
  if (!strip.empty() && strip.front()) app.templates.previews.entries.emplace(kSample, std::move(*strip.front()));
}

}  // namespace

std::optional<nlohmann::json> screen_event_to_save(const std::optional<event_settings::EventSettings>& working,
                                                   std::string_view active_event_id,
                                                   std::span<const nlohmann::json> events) {
  if (!working || active_event_id.empty() || working->id != active_event_id) return std::nullopt;
  for (const auto& event : events) {
    auto id = event.find("id");
    if (!event.is_object() || id == event.end() || !id->is_string() || id->get<std::string>() != active_event_id)
      continue;
    auto stored = event_settings::parse_event_settings(event);
    if (stored && *stored == *working) return std::nullopt;
    // The stored record is returned as it was; the edits travel beside it in SaveSettings.
    return event;
  }
  return std::nullopt;
}

void refresh_screen_event_settings(App& app) {
  auto& working = app.events.screen_page.event;
  const std::string& id = app.account.active_event_id;
  // The same id means keep: this runs on every draw of the page, and reading the record again
  // would throw away edits not yet saved.
  if (working && working->id == id) return;
  // Cleared before reading, so the former Event's settings do not linger when the new one is not
  // listed or does not parse.
  working.reset();
  if (const nlohmann::json* e = active_event(app))
    if (auto parsed = event_settings::parse_event_settings(*e)) working = std::move(*parsed);
}

void save_screen_page(App& app, std::string_view tab) {
  if (app.shell.preview_mode) return;
  const auto plan = views::screen_page::save_plan(tab);
  // The parts of the plan run independently: a failed file write sets its status text and the
  // later parts still run.
  if (plan.live_view) {
    auto path = live_view::live_view_settings_path();
    // A path error becomes a failed Status, so both kinds of failure reach the same message below.
    auto saved = path ? live_view::save_live_view_settings(app.settings.live_view_settings, *path)
                      : core::Status(core::fail(path.error()));
    app.events.screen_page.live_view_status =
        saved ? "Live View settings saved" : "Could not save Live View settings: " + saved.error().text;
  }
  if (plan.screen) {
    auto path = screen::welcome_settings_path();
    auto saved = path ? screen::save_screen_settings(app.settings.welcome_screen, *path)
                      : core::Status(core::fail(path.error()));
    app.events.screen_page.screen_status =
        saved ? "Screen settings saved" : "Could not save Screen settings: " + saved.error().text;
  }
  if (plan.event) {
    auto event = screen_event_to_save(app.events.screen_page.event, app.account.active_event_id, app.account.events);
    // A returned record implies that the working copy has a value, which the dereference below
    // relies on.
    if (event)
      start_events_sync(app,
                        EventsRequest{EventsRequest::SaveSettings{std::move(*event), *app.events.screen_page.event}});
  }
}

void import_screen_background(App& app, const std::optional<std::filesystem::path>& chosen) {
  if (!chosen) return;
  auto url = screen::background_image_data_url(*chosen);
  if (!url) {
    app.events.screen_page.screen_status = "Could not import image: " + url.error().text;
    return;
  }
  // Changes the settings in memory only; save_screen_page writes them to the file. A failed import
  // has returned above and keeps the former image.
  app.settings.welcome_screen.backgroundImage = std::move(*url);
  app.events.screen_page.screen_status = "Background image imported; save settings to keep it";
}

void preview_screen_saver(App& app, Instant now) {
  auto root = results::results_folder();
  if (!app.account.account_id || !root || app.account.active_event_id.empty()) {
    app.events.screen_page.screen_status = "Select an Event to preview its Screen Saver";
    return;
  }
  auto& saver = app.booth.screen_saver;
  views::screen_saver::load_event_photos(saver, *root, *app.account.account_id, app.account.active_event_id, now);
  saver.event_id = app.account.active_event_id;
  // The preview flag is set only with photos at hand; frame_screen_saver then takes over the
  // frames until input arrives.
  if (saver.photos.empty()) {
    app.events.screen_page.screen_status = "No local photos for this Event yet";
    return;
  }
  app.booth.screen_saver_preview = true;
  app.events.screen_page.screen_status = "Touch or press a key to close Screen Saver preview";
}

void draw_screen_page(App& app, Frame& frame) {
  refresh_screen_event_settings(app);
  templates::poll_template_preview_loader(app.templates.previews);
  auto strip = borrow_sample(app);
  // The view gets pointers to merged and strip, so both have to outlive the draw call.
  const std::vector<nlohmann::json> merged = merge_template_dimensions(app);
  views::screen_page::ScreenPageView view{app.account.active_event_id, event_title(app), app.shell.preview_mode,
                                          app.events.screen_page.screen_status,
                                          app.events.screen_page.live_view_status};
  views::screen_page::ScreenPageForm form{app.shell.screen_tab, app.settings.welcome_screen,
                                          app.settings.live_view_settings, app.events.screen_page.event,
                                          app.booth.welcome_background};
  view.sample_photo = strip.empty() ? nullptr : &*strip.front();
  view.result_picture = app.results.result_texture ? &*app.results.result_texture : nullptr;
  view.capture_photos = &strip;
  view.templates = &merged;
  if (app.shell.screen_tab == "template" && app.events.screen_page.event) {
    view.template_cards = resolve_template_ids(app.events.screen_page.event->photoTemplateIds, merged);
    if (!app.shell.preview_mode)
      if (auto r = template_sync::templates_root()) view.templates_root = *r;
    view.account_id = app.account.account_id;
    form.template_previews = &app.templates.previews;
    load_missing_template_preview(app.templates.previews, view);
  }
  auto action = views::screen_page::draw_screen_page(view, form);
  // Comes before the early return below, so the photo goes back to the cache on frames without an
  // action too.
  give_back_sample(app, strip);
  if (!action) return;
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, views::screen_page::SaveScreenPage>) {
          save_screen_page(app, a.tab);
        } else if constexpr (std::is_same_v<A, views::screen_page::ImportBackground>) {
          import_screen_background(app, core::pick_image_file());
        } else {
          preview_screen_saver(app, frame.now);
        }
      },
      *action);
  // Reached only after an action: asks for another frame about 16 ms later, so a new status text
  // or the preview shows without waiting for input.
  frame.request_repaint_after(std::chrono::milliseconds(16));
}

}  // namespace app
