#pragma once
// The account's balance, bill history, packages and checkout: four back-end calls and the records
// they return, only shown by the program.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_box.h"
#include "cloud/api.h"

namespace cloud {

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
  json_box::JsonBox creditRules = json_box::JsonBox::object();
  bool paymentEnabled = false;
};

// The readers behind the calls: the record, or the reader's description of the fault.
std::expected<Quota, std::string> read_quota(const nlohmann::json& value);
std::expected<BillingPage, std::string> read_billing_page(const nlohmann::json& value);
std::expected<std::vector<Package>, std::string> read_packages(const nlohmann::json& value);

api::Result<Quota> fetch_quota(api::ApiClient& client, std::string_view account_id);
api::Result<BillingPage> fetch_billing_history(api::ApiClient& client, std::string_view account_id, std::uint32_t page);
api::Result<PackageCatalog> fetch_packages(api::ApiClient& client, std::string_view account_id);
api::Result<std::string> create_checkout_link(api::ApiClient& client, std::string_view account_id,
                                              std::string_view package_id);
api::ApiError invalid_payment_link();

}  // namespace cloud
