// The History page: tabs, the gates of both tabs, the Local tab's toolbar, list and detail.
#include "views/history_page.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <imgui.h>

#include "ui/pages.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace views::history {

namespace {

// Sized to its text, because a Selectable of width 0 would take the rest of the row and leave no
// place for the second tab.
bool tab(const char* text, bool selected) {
  const bool clicked = ImGui::Selectable(text, selected, 0, ImGui::CalcTextSize(text));
  ui::probe::record(ui::probe::Item::Kind::NavItem, text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), selected);
  return clicked;
}

// Right-aligns what follows on this line, `width` wide.
void align_right(float width) {
  const float x = ImGui::GetContentRegionMax().x - width;
  // The cursor already stands on the next line here, so the lower bound is that line's start, not
  // the end of the item before.
  ImGui::SameLine(std::max(x, ImGui::GetCursorPosX()));
}

float button_width(std::string_view text) { return ui::text_size(text, ui::kButtonSize).x + 28; }

// `action` is a single slot shared by the whole page: a click fills it, and one handled later in
// the same frame would replace it.
void draw_list_column(const HistoryPageView& view, std::optional<HistoryAction>& action) {
  ui::section_label(fmt::format("Results \u00b7 page {}", view.page));
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  align_right(button_width("Previous") + spacing + button_width("Next"));
  // Pages count from 1, so for a page in range the disabled ends keep the request within
  // 1..page_count.
  if (ui::add_button_enabled(view.page > 1, "Previous").clicked) action = LoadHistoryPage{view.page - 1};
  ImGui::SameLine();
  if (ui::add_button_enabled(view.page < view.page_count, "Next").clicked) action = LoadHistoryPage{view.page + 1};
  if (view.results.empty()) {
    if (!view.reading) ui::info_card("No local Results", "Captured sessions for this Event appear here.");
    return;
  }
  const float width = ImGui::GetContentRegionAvail().x;
  for (const auto& r : view.results) {
    const bool selected = r.id == view.selected_id;
    ui::Button b = ui::button_owned("Result " + r.id);
    b.text_size = 13;
    b.min_size = ImVec2(width, 34);
    b.text_colour = selected ? ui::colour::kText : ui::colour::kSecondary;
    b.fill = selected ? ui::colour::kAccentWash : ui::colour::kWhite;
    b.stroke = selected ? ui::colour::kAccent : ui::colour::kBorder;
    if (ui::add(b).clicked) action = SelectResult{r.id};
    ui::caption_owned(fmt::format("{} originals", r.originalCount));
    align_right(ui::text_size(r.templateId, 13).x);
    ui::caption_owned(r.templateId);
    ui::space(3);
  }
}

// Dereferences the selected Result, so draw_detail_column calls it only when there is one.
// Printing is offered without an account; the pill, the offer and the queue message appear only
// with `upload_row`.
void draw_action_row(const HistoryPageView& view, std::optional<HistoryAction>& action) {
  const SelectedResultView& s = view.selected;
  if (ui::add_primary_button_enabled(!s.print_busy, "Print selected Result").clicked) action = PrintSelectedResult{};
  if (!s.upload_row) return;
  ImGui::SameLine();
  ui::status_pill(result_upload_pill(s.upload_status), result_upload_pill_tone(s.upload_status));
  switch (result_upload_offer(*s.result, s.ai_result, s.upload_status)) {
    case ResultUploadOffer::AiFromProcessing:
      ui::caption("Queue this AI Result from Processing to include its job receipt.");
      break;
    case ResultUploadOffer::OpenSharePage:
      ImGui::SameLine();
      if (ui::add_button("Open share page").clicked) action = OpenSelectedSharePage{};
      break;
    case ResultUploadOffer::QueueUpload:
      ImGui::SameLine();
      if (ui::add_button("Queue Result upload").clicked) action = QueueSelectedResult{};
      break;
    case ResultUploadOffer::Nothing:
      break;
  }
  if (s.upload_message && !s.upload_message->empty())
    ui::notice_line(*s.upload_message,
                    s.upload_message->starts_with("Could not") ? ui::Tone::Danger : ui::Tone::Success);
}

// The Preview card's bodies: nothing selected yet, or the selected Result's picture (at most 600 px).
void draw_history_selection_placeholder() { ui::info_card("Select a Result", "Its preview and actions appear here."); }

void draw_history_selected_result(const ui::TextureRef& t) {
  // The smallest factor wins and 1 forbids enlarging: 1200 × 900 gives min(1, 0.5, 0.67) = 0.5 and
  // is drawn 600 × 450, while 300 × 200 keeps its size. Raising the sizes to at least 1 avoids a
  // division by zero.
  const float scale = std::min({1.0f, 600.0f / std::max(t.width, 1.0f), 600.0f / std::max(t.height, 1.0f)});
  ImGui::Image(t.id, ImVec2(t.width * scale, t.height * scale));
}

void draw_detail_column(const HistoryPageView& view, std::optional<HistoryAction>& action) {
  std::optional<std::string_view> caption;
  if (!view.selected_id.empty()) caption = view.selected_id;
  ui::section_card("Preview", caption, [&] {
    if (view.preview) {
      draw_history_selected_result(*view.preview);
    } else {
      draw_history_selection_placeholder();
    }
  });
  // The selection may be on another page; its preview can then still show, without the actions and
  // the path.
  if (view.selected.result) {
    ui::space(10);
    ui::section_card("Result actions", std::nullopt, [&] { draw_action_row(view, action); });
    ui::caption_owned(view.selected.result->resultPath.string());
  }
  if (!view.main_status.empty())
    ui::notice_line(view.main_status, view.main_status.starts_with("Could not") ? ui::Tone::Danger : ui::Tone::Accent);
}

}  // namespace

// The order of the tests matters. A completed upload offers the share page for AI Results too; any
// other status, a failed one included, offers nothing, so a job isn't queued twice from here.
// Without a job, an AI Result is pointed to Processing, and another Result can be queued only when
// all its originals are listed: 3 paths for a count of 4 give Nothing.
ResultUploadOffer result_upload_offer(const results::ResultSummary& result, bool ai_result,
                                      const std::optional<std::string>& upload_status) {
  if (upload_status && *upload_status == "completed") return ResultUploadOffer::OpenSharePage;
  if (ai_result) return upload_status ? ResultUploadOffer::Nothing : ResultUploadOffer::AiFromProcessing;
  if (upload_status) return ResultUploadOffer::Nothing;
  return result.originalPaths.size() == result.originalCount ? ResultUploadOffer::QueueUpload
                                                             : ResultUploadOffer::Nothing;
}

std::string result_upload_pill(const std::optional<std::string>& upload_status) {
  return "UPLOAD \u00b7 " + ui::upper(upload_status ? *upload_status : "not queued");
}

// No job is Neutral; any status other than exactly "completed", a failure too, is Warning.
ui::Tone result_upload_pill_tone(const std::optional<std::string>& upload_status) {
  if (!upload_status) return ui::Tone::Neutral;
  return *upload_status == "completed" ? ui::Tone::Success : ui::Tone::Warning;
}

// find gives end() for a missing key and for JSON that isn't an object, so both fall back to the
// id; an empty name is still a text and is kept.
std::string history_event_name(const nlohmann::json& event, const std::string& active_event_id) {
  auto it = event.find("name");
  return it != event.end() && it->is_string() ? it->get<std::string>() : active_event_id;
}

// The match is case-sensitive: "Printer unavailable" is Danger, "Unavailable" alone is Accent.
ui::Tone history_status_tone(std::string_view text) {
  if (text.starts_with("Could not") || text.find("unavailable") != std::string_view::npos) return ui::Tone::Danger;
  return ui::Tone::Accent;
}

// A click on the tab already shown also sets the action, so a request for the current tab can
// occur.
void draw_history_tabs(bool cloud_tab, std::optional<HistoryAction>& action) {
  if (tab("Local Results", !cloud_tab)) action = ShowHistoryTab{false};
  ImGui::SameLine();
  if (tab("Cloud History", cloud_tab)) action = ShowHistoryTab{true};
}

// Needs `view.event` set; draw_history_page returns before this when there is none.
void draw_local_history_toolbar(const HistoryPageView& view, std::optional<HistoryAction>& action) {
  ui::status_pill("EVENT \u00b7 " + history_event_name(*view.event, view.active_event_id), ui::Tone::Info);
  ImGui::SameLine();
  if (ui::add_button("Refresh local Results").clicked) action = RefreshLocalResults{};
  ImGui::SameLine();
  if (ui::add_button("Open Results folder").clicked) action = OpenResultsFolder{};
}

void draw_local_history(const HistoryPageView& view, std::optional<HistoryAction>& action) {
  constexpr float kListWidth = 320, kGap = 14;
  // Grouping makes each column one item, so SameLine sets the detail beside the whole list and not
  // beside its last row.
  ImGui::BeginGroup();
  ui::push_content_width(kListWidth);
  draw_list_column(view, action);
  ui::pop_content_width();
  ImGui::EndGroup();
  ImGui::SameLine(0, kGap);
  ImGui::BeginGroup();
  draw_detail_column(view, action);
  ImGui::EndGroup();
}

// The tab row is drawn before the gates, so the operator can still switch when a tab has nothing
// to show. Being offline is reported before being signed out. The tab shown follows the view, so a
// click takes effect only once the caller passes a changed `cloud_tab`.
std::optional<HistoryAction> draw_history_page(const HistoryPageView& view, ui::DrawSlot<void()> recordings_section) {
  std::optional<HistoryAction> action;
  ui::settings_page_heading("history");
  draw_history_tabs(view.cloud_tab, action);
  ui::space(8);
  if (view.cloud_tab) {
    if (!view.backend_online) {
      ui::info_card("Cloud History needs the Backend", "Connect to the internet to browse Cloud History.");
    } else if (!view.signed_in) {
      ui::info_card("Not signed in", "Sign in to view Cloud History.");
    } else {
      ui::plain_card([&] {
        // Assigned only when the section returned something, so a tab click from the same frame is
        // kept.
        if (auto cloud = draw_cloud_history_section(view.cloud)) action = std::move(*cloud);
      });
    }
    return action;
  }
  if (!view.event) {
    ui::info_card("Select an active Event", "Local Results are scoped to the active Event.");
    return action;
  }
  draw_local_history_toolbar(view, action);
  if (!view.status.empty()) ui::notice_line(view.status, history_status_tone(view.status));
  if (recordings_section) recordings_section();
  ui::space(8);
  draw_local_history(view, action);
  return action;
}

}  // namespace views::history
