#pragma once
// The Bill page ("billing"): the account's transactions one page of 50 at a time, with the refresh
// row and the pager. The page only reports what the operator asked for; the central panel starts
// the billing request.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <vector>

#include <nlohmann/json.hpp>

#include "ui/cards.h"

namespace settings_ui {

// The account's balance, bill history and packages as the Bill and Packages pages show them
// (app copies them from the back end's replies).
struct Package {
  std::string id;
  std::string name;
  std::string description;
  std::string kind;
  std::optional<std::uint32_t> days;
  std::uint64_t aiCredits = 0;
  double storageQuota = 0;
  std::optional<std::uint32_t> concurrentDesktopDevices;
  double priceThb = 0;
  std::optional<std::string> stripePriceId;
};

struct Storage {
  double used = 0, limit = 0, remaining = 0;
  bool unlimited = false;
};

struct CreditBalance {
  std::uint64_t remaining = 0, total = 0;
};

struct Subscription {
  bool active = false;
  std::uint32_t daysRemaining = 0;
  std::optional<std::uint32_t> periodDays;
  std::optional<std::string> expiresAt;
};

struct Quota {
  Subscription subscription;
  Storage storage;
  CreditBalance aiCredits;
};

struct BillingTransaction {
  std::string id, packageName, date, status;
  std::optional<double> amountThb;
  std::optional<std::uint64_t> creditsGranted;
  std::optional<std::uint32_t> daysGranted;
  std::optional<std::uint64_t> aiCredits;
};

struct BillingPage {
  std::vector<BillingTransaction> transactions;
  std::uint64_t total = 0;
  std::uint32_t page = 0, pageSize = 0, pageCount = 0;
};

struct PackageCatalog {
  std::vector<Package> packages;
  std::optional<Quota> quota;
  std::optional<std::string> quota_error;
  nlohmann::json creditRules = nlohmann::json::object();
  bool paymentEnabled = false;
};

// What the Packages and Bill pages ask for in a frame.
struct BillingRefresh {};
struct BuyPackage {
  std::string package_id;
};
struct ShowBillingPage {
  std::uint32_t page = 1;
};
using BillingPageAction = std::variant<BillingRefresh, BuyPackage, ShowBillingPage>;

// The tone of a transaction's status ("paid" Success, "pending"/"refunded" Warning,
// "failed"/"disputed" Danger, anything else Neutral).
ui::Tone transaction_tone(std::string_view status);
// "THB 1,234.50"-style amount text: "THB " and two decimals; "Amount unavailable" when absent.
std::string transaction_amount_text(const std::optional<double>& amount);
// The small spinner drawn beside a running request's caption.
void draw_loading_spinner();
// The refresh row of both pages: the button `text` (enabled online and idle; a click asks for a
// refresh), then the spinner and the `loading` caption while a request runs.
void draw_billing_refresh_row(std::string_view text, std::string_view loading, bool busy, bool online,
                              std::optional<BillingPageAction>& action);

std::optional<BillingPageAction> draw_billing_page(const std::optional<BillingPage>& page, bool busy, bool online,
                                                   const std::string& status);
void draw_bill_refresh_row(bool busy, bool online, std::optional<BillingPageAction>& action);
std::optional<BillingPageAction> draw_bill_pager(bool busy, bool online, const BillingPage& page);
void draw_billing_transactions_list(const std::vector<BillingTransaction>& transactions);
void draw_billing_transaction_row(const BillingTransaction& transaction, ui::Tone tone);

}  // namespace settings_ui
