/*
 * Keeps two QR textures in App's results area, one for a Result's public link and one for the
 * local Wi-Fi share, and starts and stops that share. The gallery texture is rendered again when
 * its link changes. The share's texture is made when a running share is viewed without one, and
 * dropped on start and stop. apply_local_share changes the state that the next local_share_view
 * call reads.
 */
#include "app/result_sharing.h"

#include <nlohmann/json.hpp>

#include "ui/textures.h"

namespace app {

bool ensure_gallery_qr(app::ResultsArea& r, const std::string& link) {
  if (r.gallery_qr_texture && r.gallery_qr_link == link) return true;
  // Texture and link are cleared together before rendering, so a failed render leaves no QR code
  // of the old link and the next call tries again.
  r.gallery_qr_texture.reset();
  r.gallery_qr_link.clear();
  auto tex = app::qr_texture(link, 256);
  if (!tex) return false;
  ++r.gallery_qr_renders;
  r.gallery_qr_texture = std::move(*tex);
  r.gallery_qr_link = link;
  return true;
}

const platform::Texture* gallery_qr(app::App& app, std::string_view origin, std::string_view print_id,
                                    std::string_view share_code) {
  auto link = guest::gallery_link(origin, print_id, share_code);
  if (!link || !ensure_gallery_qr(app.results, *link)) return nullptr;
  // Points into app.results, so it holds only until the texture is rendered again or cleared.
  return &*app.results.gallery_qr_texture;
}

std::string local_share_event_name(const app::App& app, std::string_view event_id) {
  for (const auto& e : app.account.events) {
    if (!e.is_object()) continue;
    auto id = e.find("id");
    if (id == e.end() || !id->is_string() || id->get_ref<const std::string&>() != event_id) continue;
    auto name = e.find("name");
    if (name != e.end() && name->is_string()) return name->get<std::string>();
    // The first record with this id decides: without a text name the search ends and the fallback
    // is used.
    break;
  }
  return "Event";
}

void start_result_local_share(app::App& app, const std::string& event_id) {
  auto server = local_share::start_for_event(app.account.account_id.value_or(""), event_id,
                                             local_share_event_name(app, event_id));
  if (!server) {
    set_status(app, "Local share: " + server.error().text);
    return;
  }
  app.results.local_share = std::move(*server);
  // local_share_view does not compare links, so a former share's QR code has to go here or it
  // would be shown beside the new link.
  app.results.local_share_qr.reset();
  const auto& urls = app.results.local_share->urls;
  set_status(app, "Local share ready \u00b7 " + (urls.empty() ? std::string() : urls.front()));
}

void stop_result_local_share(app::App& app) {
  app.results.local_share.reset();
  app.results.local_share_qr.reset();
}

guest::LocalShareView local_share_view(app::App& app, const std::string& event_id, bool qr_enabled) {
  app::ResultsArea& r = app.results;
  guest::LocalShareView view;
  view.qr_enabled = qr_enabled;
  if (!r.local_share) return view;
  if (r.local_share->event_id != event_id) {
    view.state = guest::LocalShareView::State::OtherEvent;
    return view;
  }
  view.state = guest::LocalShareView::State::Running;
  view.link = r.local_share->urls.empty() ? std::string() : r.local_share->urls.front();
  if (!r.local_share_qr && !view.link.empty()) {
    if (auto tex = app::qr_texture(view.link, 256)) r.local_share_qr = std::move(*tex);
  }
  if (r.local_share_qr) view.qr = &*r.local_share_qr;
  return view;
}

void apply_local_share(app::App& app, const std::string& event_id, const guest::LocalShareAction& action) {
  if (std::holds_alternative<guest::StartLocalShare>(action)) {
    // A running share is kept even when it belongs to another Event; it has to be stopped before a
    // new one starts.
    if (!app.results.local_share) start_result_local_share(app, event_id);
    return;
  }
  stop_result_local_share(app);
  set_status(app, "Local Wi-Fi share stopped");
}

}  // namespace app
