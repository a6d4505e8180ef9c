#pragma once
// The account's balance, bill history and packages as the back end returns them and the Bill and
// Packages pages show them. Reading them from the back end's replies is the back-end client's
// (cloud/billing.h); the pages read them without reaching the client.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_box.h"

namespace billing {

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

}  // namespace billing
