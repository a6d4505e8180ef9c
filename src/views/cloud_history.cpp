/*
 * Draws the account's processing history for one frame from a read-only view and returns at most
 * one action for the caller to carry out; it neither sends a request nor opens a link itself.
 * draw_cloud_history_section passes a single optional through the filter, paging and entry cards,
 * so a later click in the same frame would replace an earlier one. A null page stops the drawing
 * after the paging card. Result links go through libcurl's URL parser before their button is
 * shown.
 */
#include "views/cloud_history.h"

#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "base/urlutil.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace views::history {

namespace {

// A small turning arc, drawn while a request is awaited.
void spinner() {
  // The start angle comes from ImGui's clock at 6 radians a second, so a turn takes about 1.05 s
  // and no state is kept between frames. The arc covers 4.5 of the 6.28 radians; the gap makes the
  // turning visible.
  const float r = 8;
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // Draw-list calls do not advance the layout, so the Dummy reserves the 20 × 20 px. Radius 8 plus
  // half of the 2.5 px stroke reaches 9.25 px from the centre, inside the 10 px available.
  ImGui::Dummy(ImVec2(2 * r + 4, 2 * r + 4));
  const ImVec2 c(pos.x + r + 2, pos.y + r + 2);
  const float start = static_cast<float>(ImGui::GetTime() * 6.0);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathClear();
  dl->PathArcTo(c, r, start, start + 4.5f, 20);
  dl->PathStroke(ui::colour::kAccent, 0, 2.5f);
  ui::probe::record(ui::probe::Item::Kind::Text, "spinner", pos, ImVec2(pos.x + 2 * r, pos.y + 2 * r));
}

// Null when the handle cannot be allocated or libcurl refuses the text. With flags 0 no scheme is
// guessed, so a bare host name is refused. The copy supplies the terminator a string_view may
// lack.
urlutil::UrlHandle parse_url(std::string_view text) {
  urlutil::UrlHandle h(curl_url());
  if (!h || curl_url_set(h.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return nullptr;
  return h;
}

void draw_entry(const Entry& e, const CloudHistoryView& view, std::optional<CloudHistoryAction>& action) {
  ui::label(e.actionLabel ? *e.actionLabel : e.id, ui::TextLook{14, false, ui::colour::kText});
  if (e.mode) {
    ImGui::SameLine();
    ui::status_pill(*e.mode, ui::Tone::Accent);
  }
  if (e.styleName) {
    ImGui::SameLine();
    ui::status_pill(*e.styleName, ui::Tone::Info);
  }
  ImGui::SameLine();
  const float w = ui::text_size(e.createdAt, 13).x;
  // With a content edge at 600 and a 90 px date the cursor moves to 510. If the pills already
  // reach past that, it stays put and the date follows them instead of covering them.
  const float right = ImGui::GetContentRegionMax().x - w;
  if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
  ui::caption_owned(e.createdAt);
  ui::space(4);
  bool first = true;
  if (e.creditsCharged) {
    ui::status_pill(credits_text(*e.creditsCharged) + " credits", ui::Tone::Neutral);
    first = false;
  }
  if (e.resultUrl) {
    if (auto link = history_result_link(view.origin, *e.resultUrl)) {
      if (!first) ImGui::SameLine();
      if (ui::add_button("Open Result").clicked) action = OpenHistoryResult{*link};
    }
  }
}

}  // namespace

std::string credits_text(double value) { return fmt::format("{}", value); }

std::optional<std::string> history_result_link(std::string_view origin, std::string_view result_url) {
  urlutil::UrlHandle base = parse_url(origin);
  if (!base) return std::nullopt;
  // Setting a URL on a handle that already holds one resolves a relative reference against it:
  // "/r/7" keeps the base's scheme and host. An absolute URL replaces them, hence the comparisons
  // below, which need `base` unchanged; that is why a duplicate is edited.
  urlutil::UrlHandle link(curl_url_dup(base.get()));
  if (!link || curl_url_set(link.get(), CURLUPART_URL, std::string(result_url).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  using urlutil::url_part;
  if (url_part(link.get(), CURLUPART_USER) || url_part(link.get(), CURLUPART_PASSWORD)) return std::nullopt;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST})
    if (url_part(link.get(), part) != url_part(base.get(), part)) return std::nullopt;
  // The flag fills in the scheme's default port, so an https origin without a port equals a link
  // that spells out 443.
  if (url_part(link.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT) !=
      url_part(base.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT))
    return std::nullopt;
  return url_part(link.get(), CURLUPART_URL);
}

void draw_event_filter(const CloudHistoryView& view, std::optional<CloudHistoryAction>& action) {
  if (view.has_active_event) {
    // The checkbox works on a copy because the view is const; the tick lasts only once the caller
    // puts the new value in the next view.
    bool all = view.all_events;
    if (ui::checkbox("All Events", all)) action = SetAllEvents{all};
    ui::probe::record(ui::probe::Item::Kind::Text, "All Events", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  } else {
    ui::label("All Events", ui::TextLook{13, false, ui::colour::kSecondary});
  }
}

void draw_history_paging(const CloudHistoryView& view, std::optional<CloudHistoryAction>& action) {
  const bool idle = !view.pending;
  if (ui::add_button_enabled(idle, "Refresh Cloud History").clicked)
    action = FetchHistoryPage{view.page ? view.page->page : 1};
  if (view.page) {
    const Page& p = *view.page;
    ImGui::SameLine();
    // Page numbers are unsigned, so the test for p.page > 1 also keeps the subtraction from
    // reaching page 0. On page 1 of 1 both this button and "Next" are disabled.
    if (ui::add_button_enabled(idle && p.page > 1, "Previous").clicked) action = FetchHistoryPage{p.page - 1};
    ImGui::SameLine();
    ui::caption_owned(fmt::format("Page {} / {}", p.page, p.pageCount));
    ImGui::SameLine();
    if (ui::add_button_enabled(idle && p.page < p.pageCount, "Next").clicked) action = FetchHistoryPage{p.page + 1};
  }
  if (view.pending) {
    ImGui::SameLine();
    spinner();
  }
  if (view.error && !view.error->empty()) {
    ui::space(6);
    ui::label(*view.error, ui::TextLook{ui::kBodySize, false, ui::colour::kDanger});
  }
}

void draw_history_entries(const CloudHistoryView& view, const Page& p, std::optional<CloudHistoryAction>& action) {
  for (std::size_t i = 0; i < p.history.size(); ++i) {
    // Entries repeat the same button label; the index keeps their ImGui ids apart.
    ImGui::PushID(static_cast<int>(i));
    ui::plain_card([&] { draw_entry(p.history[i], view, action); });
    ImGui::PopID();
    ui::space(8);
  }
}

std::optional<CloudHistoryAction> draw_cloud_history_section(const CloudHistoryView& view) {
  std::optional<CloudHistoryAction> action;
  ui::plain_card([&] { draw_event_filter(view, action); });
  ui::space(10);
  ui::plain_card([&] { draw_history_paging(view, action); });
  if (!view.page) return action;
  ui::space(10);
  const Page& p = *view.page;
  if (p.history.empty()) {
    ui::info_card("No Cloud History yet", "Results appear here after a session is processed online.");
    return action;
  }
  ui::stat_tile("Records", std::to_string(p.total));
  ImGui::SameLine();
  ui::stat_tile("Credits used", credits_text(p.totalCreditsCharged));
  ui::space(10);
  draw_history_entries(view, p, action);
  return action;
}

}  // namespace views::history
