#include "views/result_sharing.h"

#include <imgui.h>

#include <algorithm>

#include "results/result_identity.h"
#include "ui/cards.h"
#include "ui/widgets.h"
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

void draw_gallery_qr(const platform::Texture* qr, bool uploaded) {
  if (qr) draw_gallery_qr_panel(*qr, uploaded);
}

void draw_gallery_qr_panel(const platform::Texture& qr, bool uploaded) {
  // The kit's frame keeps the card, its header included, within the column: its inner margin
  // narrows the width the header and the caption take, so the border stands inside the edge.
  ui::begin_frame(ui::FrameLook{.rounding = 16, .left = 12, .right = 12, .top = 12, .bottom = 12});
  ui::card_header("Gallery QR", std::nullopt);
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::Image(qr.id(), ImVec2(144, 144));
  ui::caption(gallery_qr_caption(uploaded));
  ui::end_frame();
  ImGui::Dummy(ImVec2(0, 4));
}

std::vector<std::string> link_lines(std::string_view link, float width,
                                    const std::function<float(std::string_view)>& measure) {
  constexpr auto npos = std::string_view::npos;
  if (link.empty()) return {};
  if (measure(link) <= width) return {std::string(link)};
  // The origin, then the path's parts, each from its "/": lines break only between two of them.
  const std::size_t scheme = link.find("://");
  std::size_t cut = link.find('/', scheme == npos ? 0 : scheme + 3);
  std::vector<std::string> lines{std::string(link.substr(0, cut))};
  while (cut != npos) {
    const std::size_t next = link.find('/', cut + 1);
    const std::string_view part = link.substr(cut, next == npos ? npos : next - cut);
    if (measure(lines.back() + std::string(part)) > width)
      lines.emplace_back(part);
    else
      lines.back() += part;
    cut = next;
  }
  return lines;
}

std::optional<LocalShareAction> draw_local_wifi_share(const LocalShareView& view) {
  if (!section_header("Local Wi-Fi share")) return std::nullopt;
  if (view.state == LocalShareView::State::Off) {
    if (ui::add_button("Share on this Wi-Fi").clicked) return StartLocalShare{};
    return std::nullopt;
  }
  if (view.state == LocalShareView::State::OtherEvent) return std::nullopt;
  // Labels wrap within the actions column: the link is longer than the column is wide.
  ui::label("Local Wi-Fi share");
  ui::label("Open on a phone connected to the same Wi-Fi:");
  // The link breaks only where a reader can follow it (after the host and port, before a "/").
  const auto width = [](std::string_view text) { return ui::text_size(text, ui::kBodySize).x; };
  for (const std::string& line : link_lines(view.link, ImGui::GetContentRegionAvail().x, width))
    ui::label(line, {.wrap = false});
  const bool qr = view.qr_enabled && view.qr;
  if (qr) ImGui::Image(view.qr->id(), ImVec2(160, 160));
  ui::label("Everyone with this link can view this Event's photos.");
  const bool stop = ui::add_button("Stop sharing").clicked;
  // A QR code that has just appeared is scrolled into view whole, with the lines under it: it comes at
  // the foot of the column, where a phone could not read half of it.
  if (qr) {
    ImGuiStorage* seen = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("local-share-qr-shown");
    if (seen->GetVoidPtr(key) != view.qr->id()) {
      seen->SetVoidPtr(key, view.qr->id());
      if (!ImGui::IsItemVisible() || ImGui::GetItemRectMax().y > ImGui::GetWindowPos().y + ImGui::GetWindowHeight())
        ImGui::SetScrollHereY(1.0f);
    }
  }
  if (stop) return StopLocalShare{};
  return std::nullopt;
}

}  // namespace guest
