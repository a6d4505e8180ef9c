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

#include "core/billing_record.h"
#include "ui/cards.h"

namespace settings_ui {

// The account's balance, bill history and packages (core/billing_record.h).
using billing::BillingPage;
using billing::BillingTransaction;
using billing::CreditBalance;
using billing::Package;
using billing::PackageCatalog;
using billing::Quota;
using billing::Storage;
using billing::Subscription;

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
