#pragma once
// The Packages page ("packages"): the account balance, the packages on sale with their buy buttons
// and the credits each booth mode costs. The page only reports what the operator asked for.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "views/bill_page.h"

namespace settings_ui {

// The buy button of one package card.
struct PackageButton {
  std::string text;
  bool enabled = false;
};
PackageButton package_button(const Package& package, bool commerce_enabled, bool busy, bool payment_enabled,
                             const std::optional<Quota>& quota);
// "  ·  THB 99.00" title, and the details caption of a package card.
std::string package_title(const Package& package);
std::string package_details(const Package& package);
// The credit cost rows published in `credit_rules`, in the page's fixed order (label, credits).
std::vector<std::pair<std::string, std::uint64_t>> credit_cost_rows(const nlohmann::json& credit_rules);
// The three balance tiles (label, value).
std::vector<std::pair<std::string, std::string>> balance_tiles(const Quota& quota);

std::optional<BillingPageAction> draw_packages_page(const std::optional<PackageCatalog>& packages, bool busy,
                                                    bool online, const std::string& status);
void draw_packages_refresh_row(bool busy, bool online, std::optional<BillingPageAction>& action);
void draw_package_balance_section(const Quota& quota);
void draw_balance_stat_tiles(const Quota& quota);
// The packages of `kind`; a click on an enabled button stores the package id in `checkout`.
void draw_package_offers_section(const PackageCatalog& catalog, std::string_view kind, bool commerce_enabled, bool busy,
                                 const std::optional<Quota>& quota, std::optional<std::string>& checkout);
void draw_credit_costs_section(const nlohmann::json& credit_rules);

}  // namespace settings_ui
