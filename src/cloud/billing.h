#pragma once
// The account's balance, bill history, packages and checkout: four back-end calls and the records
// they return (core/billing_record.h), only shown by the program.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/api.h"
#include "core/billing_record.h"

namespace cloud {

// The readers behind the calls: the record, or the reader's description of the fault.
std::expected<billing::Quota, std::string> read_quota(const nlohmann::json& value);
std::expected<billing::BillingPage, std::string> read_billing_page(const nlohmann::json& value);
std::expected<std::vector<billing::Package>, std::string> read_packages(const nlohmann::json& value);

api::Result<billing::Quota> fetch_quota(api::ApiClient& client, std::string_view account_id);
api::Result<billing::BillingPage> fetch_billing_history(api::ApiClient& client, std::string_view account_id,
                                                        std::uint32_t page);
api::Result<billing::PackageCatalog> fetch_packages(api::ApiClient& client, std::string_view account_id);
api::Result<std::string> create_checkout_link(api::ApiClient& client, std::string_view account_id,
                                              std::string_view package_id);
api::ApiError invalid_payment_link();

}  // namespace cloud
