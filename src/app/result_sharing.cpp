#include "app/result_sharing.h"

#include <imgui.h>

#include <algorithm>
#include <span>

#include "results/result_identity.h"
#include "ui/cards.h"
#include "ui/textures.h"
#include "views/guest_widgets.h"

namespace guest {

namespace {

bool ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool share_code_ok(std::string_view code) {
  for (char c : code)
    if (!ascii_alnum(c)) return false;
  return true;
}

std::optional<std::string> gallery_link(std::string_view origin, std::string_view print_id,
                                        std::string_view share_code) {
  if (!share_code_ok(share_code)) return std::nullopt;
  auto link = result_identity::result_share_url(origin, {std::string(print_id), std::string(share_code)});
  if (!link) return std::nullopt;
  return *link;
}

std::string_view gallery_qr_caption(bool uploaded) {
  return uploaded ? "Scan to open your Result" : "Scan after upload completes";
}

bool ensure_gallery_qr(app::ResultsArea& r, const std::string& link) {
  if (r.gallery_qr_texture && r.gallery_qr_link == link) return true;
  r.gallery_qr_texture.reset();
  r.gallery_qr_link.clear();
  auto tex = app::qr_texture(link, 256);
  if (!tex) return false;
  ++r.gallery_qr_renders;
  r.gallery_qr_texture = std::move(*tex);
  r.gallery_qr_link = link;
  return true;
}

void draw_gallery_qr_panel(app::App& app, const std::string& link, bool uploaded) {
  app::ResultsArea& r = app.results;
  if (!ensure_gallery_qr(r, link)) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(start.x + 12, start.y + 12));
  ImGui::BeginGroup();
  ui::card_header("Gallery QR", std::nullopt);
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::Image(r.gallery_qr_texture->id(), ImVec2(144, 144));
  ui::caption(gallery_qr_caption(uploaded));
  ImGui::EndGroup();
  ImVec2 end = ImGui::GetItemRectMax();
  float right = std::max(end.x + 12, start.x + ImGui::GetContentRegionAvail().x);
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(start, ImVec2(right, end.y + 12), IM_COL32(255, 255, 255, 255), 16);
  dl->AddRect(start, ImVec2(right, end.y + 12), IM_COL32(226, 232, 240, 255), 16, 0, 1);
  dl->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(start.x, end.y + 12));
  ImGui::Dummy(ImVec2(0, 4));
}

void draw_gallery_qr(app::App& app, std::string_view origin, std::string_view print_id, std::string_view share_code,
                     bool uploaded) {
  auto link = gallery_link(origin, print_id, share_code);
  if (!link) return;
  draw_gallery_qr_panel(app, *link, uploaded);
}

std::string local_share_event_name(const app::App& app, std::string_view event_id) {
  for (const auto& e : app.account.events) {
    if (!e.is_object()) continue;
    auto id = e.find("id");
    if (id == e.end() || !id->is_string() || id->get_ref<const std::string&>() != event_id) continue;
    auto name = e.find("name");
    if (name != e.end() && name->is_string()) return name->get<std::string>();
    break;
  }
  return "Event";
}

void start_local_share(app::App& app, const std::string& event_id) {
  auto server = local_share::start_for_event(app.account.account_id.value_or(""), event_id,
                                             local_share_event_name(app, event_id));
  if (!server) {
    set_status(app, "Local share: " + server.error().text);
    return;
  }
  app.results.local_share = std::move(*server);
  app.results.local_share_qr.reset();
  const auto& urls = app.results.local_share->urls;
  set_status(app, "Local share ready \u00b7 " + (urls.empty() ? std::string() : urls.front()));
}

void stop_local_share(app::App& app) {
  app.results.local_share.reset();
  app.results.local_share_qr.reset();
}

void draw_local_wifi_share(app::App& app, const std::string& event_id, bool qr_enabled) {
  if (!section_header("Local Wi-Fi share")) return;
  app::ResultsArea& r = app.results;
  if (!r.local_share) {
    if (ui::add_button("Share on this Wi-Fi").clicked) start_local_share(app, event_id);
    return;
  }
  if (r.local_share->event_id != event_id) return;  // the share of another Event runs
  const std::string link = r.local_share->urls.empty() ? std::string() : r.local_share->urls.front();
  ImGui::TextUnformatted("Local Wi-Fi share");
  ImGui::TextUnformatted("Open on a phone connected to the same Wi-Fi:");
  if (!link.empty()) ImGui::TextUnformatted(link.c_str());
  if (!r.local_share_qr && !link.empty()) {
    if (auto tex = app::qr_texture(link, 256)) r.local_share_qr = std::move(*tex);
  }
  if (qr_enabled && r.local_share_qr) ImGui::Image(r.local_share_qr->id(), ImVec2(160, 160));
  ImGui::TextUnformatted("Everyone with this link can view this Event's photos.");
  if (ui::add_button("Stop sharing").clicked) {
    stop_local_share(app);
    set_status(app, "Local Wi-Fi share stopped");
  }
}

}  // namespace guest
