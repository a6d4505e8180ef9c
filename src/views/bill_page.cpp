// The Bill page.
#include "views/bill_page.h"

#include <imgui.h>

#include <cmath>

#include <fmt/format.h>

#include "ui/pages.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace settings_ui {

// The comparison is exact and case-sensitive, so "Paid" or an unlisted status gets the Neutral
// tone rather than an error.
ui::Tone transaction_tone(std::string_view status) {
  if (status == "paid") return ui::Tone::Success;
  if (status == "pending" || status == "refunded") return ui::Tone::Warning;
  if (status == "failed" || status == "disputed") return ui::Tone::Danger;
  return ui::Tone::Neutral;
}

// Rounds to two decimals and does not group digits: 1234.5 gives "THB 1234.50". An absent amount
// stays distinct from zero, which gives "THB 0.00".
std::string transaction_amount_text(const std::optional<double>& amount) {
  if (!amount) return "Amount unavailable";
  return fmt::format("THB {:.2f}", *amount);
}

void draw_loading_spinner() {
  const float size = 16;
  ImVec2 p = ImGui::GetCursorScreenPos();
  // Draw-list calls do not move the layout cursor, so this reserves the 16 by 16 square that a
  // following SameLine continues from.
  ImGui::Dummy(ImVec2(size, size));
  const float t = static_cast<float>(ImGui::GetTime());
  const ImVec2 c(p.x + size / 2, p.y + size / 2);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int segments = 20;
  // The angle comes from the clock, not a frame count: 6 radians a second is about one turn every
  // 1.05 seconds at any frame rate.
  const float start = t * 6.0f;
  dl->PathClear();
  // The inclusive bound gives 21 points for 20 segments. They span 4.5 of about 6.28 radians, and
  // the gap left is what makes the turning visible. The cast keeps i / segments from being an
  // integer division.
  for (int i = 0; i <= segments; ++i) {
    const float a = start + static_cast<float>(i) / segments * 4.5f;
    dl->PathLineTo(ImVec2(c.x + std::cos(a) * 6, c.y + std::sin(a) * 6));
  }
  dl->PathStroke(ImGui::GetColorU32(ui::colour::kSecondary), 0, 2.0f);
}

void draw_billing_refresh_row(std::string_view text, std::string_view loading, bool busy, bool online,
                              std::optional<BillingPageAction>& action) {
  // The action is written only on a click, so a request the caller already holds survives an idle
  // frame.
  if (ui::add_button_enabled(!busy && online, text).clicked) action = BillingRefresh{};
  if (busy) {
    ImGui::SameLine();
    draw_loading_spinner();
    ImGui::SameLine();
    ui::caption(loading);
  }
}

void draw_bill_refresh_row(bool busy, bool online, std::optional<BillingPageAction>& action) {
  draw_billing_refresh_row("Refresh transactions", "Loading Bill\u2026", busy, online, action);
}

std::optional<BillingPageAction> draw_bill_pager(bool busy, bool online, const BillingPage& page) {
  std::optional<BillingPageAction> action;
  const bool can = !busy && online;
  // On page 1 of 3, Previous is disabled and Next asks for page 2. With a pageCount of 0, Next is
  // disabled as well.
  if (ui::add_button_enabled(can && page.page > 1, "Previous").clicked) action = ShowBillingPage{page.page - 1};
  ImGui::SameLine();
  ui::caption_owned(fmt::format("Page {} / {}", page.page, page.pageCount));
  ImGui::SameLine();
  if (ui::add_button_enabled(can && page.page < page.pageCount, "Next").clicked)
    action = ShowBillingPage{page.page + 1};
  return action;
}

void draw_billing_transaction_row(const BillingTransaction& t, ui::Tone tone) {
  ui::label(t.packageName, {.size = 14, .colour = ui::colour::kText, .wrap = false});
  ImGui::SameLine();
  ui::caption(t.date);
  ImGui::SameLine();
  ui::status_pill(t.status, tone);
  if (t.creditsGranted) {
    ImGui::SameLine();
    ui::status_pill(fmt::format("+{} credits", *t.creditsGranted), ui::Tone::Success);
  }
  ImGui::SameLine();
  if (t.amountThb)
    ui::label(transaction_amount_text(t.amountThb), {.size = 13, .wrap = false});
  else
    ui::caption("Amount unavailable");
}

void draw_billing_transactions_list(const std::vector<BillingTransaction>& transactions) {
  for (std::size_t i = 0; i < transactions.size(); ++i) {
    if (i > 0) ui::section_separator();
    // The index keeps ImGui ids made inside the rows apart, even when two transactions show the
    // same text.
    ImGui::PushID(static_cast<int>(i));
    draw_billing_transaction_row(transactions[i], transaction_tone(transactions[i].status));
    ImGui::PopID();
  }
}

std::optional<BillingPageAction> draw_billing_page(const std::optional<BillingPage>& page, bool busy, bool online,
                                                   const std::string& status) {
  ui::settings_page_heading("billing");
  std::optional<BillingPageAction> action;
  draw_bill_refresh_row(busy, online, action);
  // A refresh click ends the page for this frame, so the list and pager below are skipped until
  // the next call.
  if (action) return action;
  if (!online) ui::notice_line("Connect to Backend to view transactions.", ui::Tone::Warning);
  ui::notice_line(status, ui::Tone::Warning);
  if (!page) {
    if (!busy) ui::info_card("Bill is not loaded", "Sign in to a Backend account and refresh to load billing history.");
    return std::nullopt;
  }
  ui::space(4);
  ui::caption_owned(fmt::format("{} transactions", page->total));
  // While a request runs, an empty list is not reported as "No transactions yet."; the pager is
  // drawn in either case.
  if (page->transactions.empty()) {
    if (!busy) ui::info_card("No transactions yet.", "");
  } else {
    ui::space(10);
    ui::section_card("Transactions", std::nullopt, [&] { draw_billing_transactions_list(page->transactions); });
  }
  ui::space(8);
  return draw_bill_pager(busy, online, *page);
}

}  // namespace settings_ui
