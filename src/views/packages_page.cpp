// The Packages page.
#include "views/packages_page.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace settings_ui {

namespace {
// Pairs each key looked up in the credit rules with its label on the page. The array order is the
// row order, and a rule whose key is not listed here gets no row.
constexpr std::pair<std::string_view, std::string_view> kCreditCosts[] = {
    {"photoSave", "Photo"},
    {"horoscope", "Horoscope"},
    {"photoAiMerge", "AI Booth"},
    {"videoSave", "Animated"},
    {"faceSwap", "Face Swap"},
    {"reviewAi", "Video AI"},
    {"imageGeneration", "Image Generator"},
    {"removeBg", "Remove Background"},
};
}  // namespace

// Chooses the button's text and whether it can be pressed. A missing quota counts as no active
// subscription, so a base package then reads "Buy package" and a credit pack stays disabled even
// when payment would be possible.
PackageButton package_button(const Package& p, bool commerce_enabled, bool busy, bool payment_enabled,
                             const std::optional<Quota>& quota) {
  // All four conditions must hold: commerce on, nothing busy, payments on and a price id on the
  // package. The page passes its online flag as commerce_enabled, so going offline disables
  // buying.
  const bool can_pay = commerce_enabled && !busy && payment_enabled && p.stripePriceId.has_value();
  const bool active = quota && quota->subscription.active;
  if (p.kind == "ai_credits") {
    // Credit packs need a running base package.
    if (!quota || !active) return {"Active base package required", false};
    return {"Buy package", can_pay};
  }
  return {active ? "Renew package" : "Buy package", can_pay};
}

std::string package_title(const Package& p) { return fmt::format("{}  \u00b7  THB {:.2f}", p.name, p.priceThb); }

std::string package_details(const Package& p) {
  if (p.kind == "ai_credits") return fmt::format("{} AI credits", p.aiCredits);
  // A storage quota of 0 stands for no limit: 50 gives "50 GB storage", 0 gives "Unlimited
  // storage".
  const std::string storage = p.storageQuota != 0 ? fmt::format("{} GB", p.storageQuota) : std::string("Unlimited");
  // Absent values still give a full caption: missing days read as 0 and a missing device count as
  // 3.
  return fmt::format("{} days \u00b7 {} storage \u00b7 {} desktop devices", p.days.value_or(0), storage,
                     p.concurrentDesktopDevices.value_or(3));
}

// Looks up the known keys one by one, so the rows follow the table and not the order of the JSON.
// Anything but an object gives no rows.
std::vector<std::pair<std::string, std::uint64_t>> credit_cost_rows(const nlohmann::json& rules) {
  std::vector<std::pair<std::string, std::uint64_t>> rows;
  if (!rules.is_object()) return rows;
  for (const auto& [key, label] : kCreditCosts) {
    auto it = rules.find(key);
    if (it == rules.end()) continue;
    // The JSON library keeps parsed non-negative integers as unsigned, while a value built from a
    // signed integer in code takes the second branch. Negative numbers, fractions, strings and
    // null match neither branch, and their row is left out.
    if (it->is_number_unsigned()) {
      rows.emplace_back(label, it->get<std::uint64_t>());
    } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
      rows.emplace_back(label, static_cast<std::uint64_t>(it->get<std::int64_t>()));
    }
  }
  return rows;
}

// Formats the quota for display. With 12 days left the first tile reads "12 remaining", or "12
// (inactive)" without an active subscription; 1.5 GB used of 10 reads "1.50 / 10.00 GB".
std::vector<std::pair<std::string, std::string>> balance_tiles(const Quota& q) {
  const auto& s = q.subscription;
  std::string days = fmt::format("{}{}", s.daysRemaining, s.active ? " remaining" : " (inactive)");
  std::string credits = fmt::format("{} remaining / {} total", q.aiCredits.remaining, q.aiCredits.total);
  std::string storage = q.storage.unlimited ? fmt::format("{:.2f} GB / Unlimited", q.storage.used)
                                            : fmt::format("{:.2f} / {:.2f} GB", q.storage.used, q.storage.limit);
  return {{"Days", days}, {"AI credits", credits}, {"Storage", storage}};
}

void draw_packages_refresh_row(bool busy, bool online, std::optional<BillingPageAction>& action) {
  draw_billing_refresh_row("Refresh packages and balances", "Loading Packages\u2026", busy, online, action);
}

void draw_balance_stat_tiles(const Quota& quota) {
  bool first = true;
  for (const auto& [label, value] : balance_tiles(quota)) {
    if (!first) ImGui::SameLine();
    first = false;
    ui::stat_tile(label, value);
  }
}

void draw_package_balance_section(const Quota& quota) {
  draw_balance_stat_tiles(quota);
  if (quota.subscription.expiresAt) {
    ui::space(4);
    ui::key_value_row("Expires", *quota.subscription.expiresAt);
  }
}

void draw_package_offers_section(const PackageCatalog& catalog, std::string_view kind, bool commerce_enabled, bool busy,
                                 const std::optional<Quota>& quota, std::optional<std::string>& checkout) {
  bool any = false;
  for (std::size_t i = 0; i < catalog.packages.size(); ++i) {
    const Package& p = catalog.packages[i];
    if (p.kind != kind) continue;
    if (any) ui::section_separator();
    any = true;
    // The buttons of several packages share the same text, so the catalog index scopes their ImGui
    // ids. The id is popped at the end of each pass; the kind check above skips packages before
    // the push, which keeps the two balanced.
    ImGui::PushID(static_cast<int>(i));
    ui::label(package_title(p), {.size = 15, .bold = true, .colour = ui::colour::kText});
    if (!p.description.empty()) ui::caption(p.description);
    ui::caption_owned(package_details(p));
    ui::space(6);
    const PackageButton b = package_button(p, commerce_enabled, busy, catalog.paymentEnabled, quota);
    // checkout is written on a click and otherwise left as it was, so the caller must pass it in
    // empty to tell whether this section was used.
    if (ui::add(ui::primary_button(b.text), b.enabled).clicked) checkout = p.id;
    ImGui::PopID();
  }
  // Reached with no match when the catalog is empty or holds packages of other kinds alone.
  if (!any) ui::info_card("No packages available.", "");
}

void draw_credit_costs_section(const nlohmann::json& credit_rules) {
  const auto rows = credit_cost_rows(credit_rules);
  for (const auto& [label, credits] : rows) ui::key_value_row(label, std::to_string(credits));
  if (rows.empty()) ui::caption("No credit costs published.");
}

std::optional<BillingPageAction> draw_packages_page(const std::optional<PackageCatalog>& packages, bool busy,
                                                    bool online, const std::string& status) {
  ui::settings_page_heading("packages");
  std::optional<BillingPageAction> action;
  draw_packages_refresh_row(busy, online, action);
  // A refresh request ends the page early for this frame; the sections below are drawn again on
  // the next frame without one.
  if (action) return action;
  if (!online) ui::notice_line("Connect to Backend to see current packages and buy.", ui::Tone::Warning);
  ui::notice_line(status, ui::Tone::Warning);
  if (!packages) {
    // While a load is running the page leaves out the hint to sign in and refresh, since the
    // packages may be about to arrive.
    if (!busy)
      ui::info_card("Packages are not loaded",
                    "Sign in to a Backend account and refresh to load packages, credits and storage.");
    return std::nullopt;
  }
  if (packages->quota) {
    ui::space(12);
    ui::section_card("Account balance", std::nullopt, [&] { draw_package_balance_section(*packages->quota); });
  } else if (packages->quota_error) {
    ui::space(8);
    ui::notice_line("Balance unavailable: " + *packages->quota_error, ui::Tone::Warning);
  }
  std::optional<std::string> checkout;
  ui::space(10);
  ui::section_card("Base packages", std::nullopt,
                   [&] { draw_package_offers_section(*packages, "daily", online, busy, packages->quota, checkout); });
  // The lambda fills checkout by reference and it is read straight after the card, so the card has
  // to run its content before returning. A purchase leaves the rest of the page undrawn for this
  // frame, and the second section starts with checkout still empty.
  if (checkout) return BuyPackage{*checkout};
  ui::space(10);
  ui::section_card("AI credit packs", std::nullopt, [&] {
    draw_package_offers_section(*packages, "ai_credits", online, busy, packages->quota, checkout);
  });
  if (checkout) return BuyPackage{*checkout};
  ui::space(10);
  ui::section_card("Credits used by mode", std::nullopt, [&] { draw_credit_costs_section(packages->creditRules); });
  if (!packages->paymentEnabled) {
    ui::space(8);
    ui::notice_line("Package purchases are currently unavailable.", ui::Tone::Warning);
  }
  return std::nullopt;
}

}  // namespace settings_ui
