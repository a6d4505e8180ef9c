/*
 * Fetches an account's quota, billing history and packages, creates checkout links, and turns the
 * JSON replies into typed records. Each call checks its ids, sends its request and reports a reply
 * that does not fit as InvalidResponse. Records are read through Reader, which remembers its first
 * failure while a read function fills in the whole record, so one check at the end decides whether
 * the record counts. No state is kept between calls.
 */
#include "cloud/billing.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <memory>

#include "base/urlutil.h"

namespace cloud {
namespace {

using nlohmann::json;

// Reads one record given as an object or as an array of its members in order.
class Reader {
 public:
  // Keeps a reference to the value, which must outlive the reader. An array must have exactly one
  // element per member: a Storage given as three elements fails with "invalid length 3, expected
  // struct Storage with 4 elements". The caller must check failed() before reading members, since
  // a short array would otherwise be indexed past its end.
  Reader(const json& value, const char* record, std::vector<const char*> members)
      : value_(value), record_(record), members_(std::move(members)) {
    if (value_.is_array()) {
      if (value_.size() != members_.size()) {
        fail_ = std::string("invalid length ") + std::to_string(value_.size()) + ", expected " + record_ + " with " +
                std::to_string(members_.size()) + " elements";
      }
    } else if (!value_.is_object()) {
      fail_ = std::string("invalid type: ") + value_.type_name() + ", expected " + record_;
    }
  }
  bool failed() const { return fail_.has_value(); }
  // Call only when failed() is true; there is no text to return otherwise.
  const std::string& failure() const { return *fail_; }
  // The first failure wins, so the message names the first bad member in reading order and later
  // ones do not replace it.
  void set_failure(std::string f) {
    if (!fail_) fail_ = std::move(f);
  }

  // The member's value, or null when absent.
  const json& get(const char* key) const {
    static const json null_value;
    if (value_.is_array()) {
      for (std::size_t i = 0; i < members_.size(); ++i)
        if (std::string_view(members_[i]) == key) return value_[i];
      return null_value;
    }
    auto it = value_.find(key);
    return it == value_.end() ? null_value : *it;
  }
  bool present(const char* key) const {
    if (value_.is_array()) return true;
    auto it = value_.find(key);
    return it != value_.end() && !it->is_null();
  }
  bool absent_or_null(const char* key) const { return !present(key) || get(key).is_null(); }

  void missing(const char* key) { set_failure(std::string("missing field `") + key + "` in " + record_); }
  void wrong(const char* key, const char* expected) {
    set_failure(std::string("invalid type for `") + key + "` in " + record_ + ", expected " + expected);
  }

  std::optional<std::string> text(const char* key, bool required, bool nullable = false) {
    if (absent_or_null(key)) {
      if (!present(key) && !get(key).is_null()) return std::nullopt;
      if (get(key).is_null() && !nullable && (present(key) || !value_.is_object())) {
        if (required) wrong(key, "a string");
        return std::nullopt;
      }
      if (required) missing(key);
      return std::nullopt;
    }
    const json& v = get(key);
    if (!v.is_string()) {
      wrong(key, "a string");
      return std::nullopt;
    }
    return v.get<std::string>();
  }

  template <class T>
  std::optional<T> unsigned_value(const char* key, bool required, bool nullable = false) {
    const json& v = get(key);
    if (!has(key)) {
      if (required) missing(key);
      return std::nullopt;
    }
    if (v.is_null()) {
      if (!nullable) wrong(key, "an unsigned integer");
      return std::nullopt;
    }
    // nlohmann stores a parsed non-negative integer as unsigned, so -1 and 3.0 are both refused.
    // The range check comes before the cast: 4294967296 does not fit a 32-bit member and fails
    // instead of wrapping to 0.
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > std::numeric_limits<T>::max()) {
      wrong(key, "an unsigned integer in range");
      return std::nullopt;
    }
    return static_cast<T>(v.get<std::uint64_t>());
  }

  // Same rules for absent and null as unsigned_value, but integers and fractions are both accepted
  // and become a double.
  std::optional<double> number(const char* key, bool required, bool nullable = false) {
    const json& v = get(key);
    if (!has(key)) {
      if (required) missing(key);
      return std::nullopt;
    }
    if (v.is_null()) {
      if (!nullable) wrong(key, "a number");
      return std::nullopt;
    }
    if (!v.is_number()) {
      wrong(key, "a number");
      return std::nullopt;
    }
    return v.get<double>();
  }

  // Always required, and null, 0 or 1 is not taken for a boolean.
  std::optional<bool> boolean(const char* key) {
    const json& v = get(key);
    if (!has(key)) {
      missing(key);
      return std::nullopt;
    }
    if (!v.is_boolean()) {
      wrong(key, "a boolean");
      return std::nullopt;
    }
    return v.get<bool>();
  }

  // Absent and null both mean no value and are not failures; any other type than text is.
  std::optional<std::string> optional_text(const char* key) {
    const json& v = get(key);
    if (!has(key) || v.is_null()) return std::nullopt;
    if (!v.is_string()) {
      wrong(key, "a string");
      return std::nullopt;
    }
    return v.get<std::string>();
  }

  // Returns an empty text on failure, so the caller cannot tell it from a given empty text without
  // asking failed().
  std::string required_text(const char* key) {
    const json& v = get(key);
    if (!has(key)) {
      missing(key);
      return {};
    }
    if (!v.is_string()) {
      wrong(key, "a string");
      return {};
    }
    return v.get<std::string>();
  }

  // True for every member of an array, because the constructor has already matched its length. A
  // null member counts as present.
  bool has(const char* key) const {
    if (value_.is_array()) return true;
    return value_.is_object() && value_.contains(key);
  }

 private:
  const json& value_;
  const char* record_;
  std::vector<const char*> members_;
  std::optional<std::string> fail_;
};

std::expected<billing::Package, std::string> read_package(const json& v) {
  // The order of these names is the order of the array form, so changing it changes which element
  // each member reads. The same holds for the other records below.
  Reader r(v, "struct Package",
           {"id", "name", "description", "kind", "days", "aiCredits", "storageQuota", "concurrentDesktopDevices",
            "priceThb", "stripePriceId"});
  if (r.failed()) return std::unexpected(r.failure());
  billing::Package p;
  p.id = r.required_text("id");
  p.name = r.required_text("name");
  p.description = r.optional_text("description").value_or("");
  p.kind = r.optional_text("kind").value_or("");
  // days and concurrentDesktopDevices may be absent or null and then stay without a value.
  // aiCredits may be absent, which counts as 0, but an explicit null is refused.
  p.days = r.unsigned_value<std::uint32_t>("days", false, true);
  p.aiCredits = r.unsigned_value<std::uint64_t>("aiCredits", false).value_or(0);
  p.storageQuota = r.number("storageQuota", false).value_or(0);
  p.concurrentDesktopDevices = r.unsigned_value<std::uint32_t>("concurrentDesktopDevices", false, true);
  p.priceThb = r.number("priceThb", true).value_or(0);
  p.stripePriceId = r.optional_text("stripePriceId");
  // The defaults given by value_or above only fill the gap until here; a required member that
  // failed makes the whole record fail.
  if (r.failed()) return std::unexpected(r.failure());
  return p;
}

std::expected<billing::Subscription, std::string> read_subscription(const json& v) {
  Reader r(v, "struct Subscription", {"active", "daysRemaining", "periodDays", "expiresAt"});
  if (r.failed()) return std::unexpected(r.failure());
  billing::Subscription s;
  s.active = r.boolean("active").value_or(false);
  s.daysRemaining = r.unsigned_value<std::uint32_t>("daysRemaining", true).value_or(0);
  // The period and the expiry may be absent or null; active and daysRemaining must be given.
  s.periodDays = r.unsigned_value<std::uint32_t>("periodDays", false, true);
  s.expiresAt = r.optional_text("expiresAt");
  if (r.failed()) return std::unexpected(r.failure());
  return s;
}

std::expected<billing::Storage, std::string> read_storage(const json& v) {
  // All four members are required, even the amounts of an unlimited storage.
  Reader r(v, "struct Storage", {"used", "limit", "remaining", "unlimited"});
  if (r.failed()) return std::unexpected(r.failure());
  billing::Storage s;
  s.used = r.number("used", true).value_or(0);
  s.limit = r.number("limit", true).value_or(0);
  s.remaining = r.number("remaining", true).value_or(0);
  s.unlimited = r.boolean("unlimited").value_or(false);
  if (r.failed()) return std::unexpected(r.failure());
  return s;
}

std::expected<billing::CreditBalance, std::string> read_credits(const json& v) {
  Reader r(v, "struct CreditBalance", {"remaining", "total"});
  if (r.failed()) return std::unexpected(r.failure());
  billing::CreditBalance c;
  c.remaining = r.unsigned_value<std::uint64_t>("remaining", true).value_or(0);
  c.total = r.unsigned_value<std::uint64_t>("total", true).value_or(0);
  if (r.failed()) return std::unexpected(r.failure());
  return c;
}

std::expected<billing::BillingTransaction, std::string> read_transaction(const json& v) {
  Reader r(v, "struct BillingTransaction",
           {"id", "packageName", "date", "status", "amountThb", "creditsGranted", "daysGranted", "aiCredits"});
  if (r.failed()) return std::unexpected(r.failure());
  billing::BillingTransaction t;
  t.id = r.required_text("id");
  t.packageName = r.required_text("packageName");
  t.date = r.required_text("date");
  t.status = r.required_text("status");
  // The last four members may be absent or null, which both end up as no value.
  // fetch_billing_history is stricter about creditsGranted and checks it before this runs.
  t.amountThb = r.number("amountThb", false, true);
  t.creditsGranted = r.unsigned_value<std::uint64_t>("creditsGranted", false, true);
  t.daysGranted = r.unsigned_value<std::uint32_t>("daysGranted", false, true);
  t.aiCredits = r.unsigned_value<std::uint64_t>("aiCredits", false, true);
  if (r.failed()) return std::unexpected(r.failure());
  return t;
}

// Applied before an id goes into a query string, where it is placed as it is, without escaping.
bool valid_id(std::string_view id) { return api::is_id(id, 100); }

std::string decimal(std::uint32_t n) { return std::to_string(n); }

}  // namespace

// Each part may itself be an object or an array. For example
// [[true,12,30,null],[5,10,5,false],[3,10]] reads as an active subscription with 12 of 30 days
// left and no expiry, 5 of 10 storage used, and 3 of 10 credits remaining.
std::expected<billing::Quota, std::string> read_quota(const json& v) {
  Reader r(v, "struct Quota", {"subscription", "storage", "aiCredits"});
  if (r.failed()) return std::unexpected(r.failure());
  // Checked first so that an absent part is reported as a missing field. Without this, get would
  // hand null to the part's reader and the message would speak of a wrong type.
  for (const char* key : {"subscription", "storage", "aiCredits"}) {
    if (!r.has(key)) return std::unexpected(std::string("missing field `") + key + "` in struct Quota");
  }
  auto sub = read_subscription(r.get("subscription"));
  if (!sub) return std::unexpected(sub.error());
  auto storage = read_storage(r.get("storage"));
  if (!storage) return std::unexpected(storage.error());
  auto credits = read_credits(r.get("aiCredits"));
  if (!credits) return std::unexpected(credits.error());
  return billing::Quota{*sub, *storage, *credits};
}

std::expected<billing::BillingPage, std::string> read_billing_page(const json& v) {
  Reader r(v, "struct BillingPage", {"transactions", "total", "page", "pageSize", "pageCount"});
  if (r.failed()) return std::unexpected(r.failure());
  billing::BillingPage p;
  if (!r.has("transactions")) return std::unexpected(std::string("missing field `transactions` in struct BillingPage"));
  const json& list = r.get("transactions");
  if (!list.is_array()) return std::unexpected(std::string("invalid type for `transactions`, expected a sequence"));
  // One bad transaction rejects the whole page, so a caller does not get a history with gaps.
  for (const auto& t : list) {
    auto tr = read_transaction(t);
    if (!tr) return std::unexpected(tr.error());
    p.transactions.push_back(std::move(*tr));
  }
  p.total = r.unsigned_value<std::uint64_t>("total", true).value_or(0);
  p.page = r.unsigned_value<std::uint32_t>("page", true).value_or(0);
  p.pageSize = r.unsigned_value<std::uint32_t>("pageSize", true).value_or(0);
  p.pageCount = r.unsigned_value<std::uint32_t>("pageCount", true).value_or(0);
  if (r.failed()) return std::unexpected(r.failure());
  return p;
}

// All or nothing, in the order given. An empty array is valid and gives an empty list.
std::expected<std::vector<billing::Package>, std::string> read_packages(const json& v) {
  if (!v.is_array()) return std::unexpected(std::string("invalid type: ") + v.type_name() + ", expected a sequence");
  std::vector<billing::Package> out;
  for (const auto& p : v) {
    auto pkg = read_package(p);
    if (!pkg) return std::unexpected(pkg.error());
    out.push_back(std::move(*pkg));
  }
  return out;
}

api::Result<billing::Quota> fetch_quota(api::ApiClient& client, std::string_view account_id) {
  // A bad id is refused before a request is sent.
  if (!valid_id(account_id)) return api::fail(api::ApiError::InvalidPath{});
  auto reply = api::request_json(client, "GET", "/api/quota?userId=" + std::string(account_id) + "&details=true");
  if (!reply) return api::fail(reply.error());
  auto q = read_quota(*reply);
  if (!q) return api::fail(api::ApiError::InvalidResponse{"Invalid quota: " + q.error()});
  return *q;
}

api::Result<billing::BillingPage> fetch_billing_history(api::ApiClient& client, std::string_view account_id,
                                                        std::uint32_t page) {
  if (!valid_id(account_id)) return api::fail(api::ApiError::InvalidPath{});
  // Pages count from 1, so 0 is sent as page 1.
  std::uint32_t sent = page == 0 ? 1 : page;
  auto reply = api::request_json(
      client, "GET",
      "/api/billing-history?userId=" + std::string(account_id) + "&page=" + decimal(sent) + "&pageSize=50");
  if (!reply) return api::fail(reply.error());
  // Each transaction must be an object with creditsGranted present, either null or an unsigned
  // integer. One that lacks it, or holds -5 or "5", gets the message about the back end here.
  // Leaving this out would let read_transaction accept an absent member as no value.
  if (reply->is_object()) {
    auto tx = reply->find("transactions");
    if (tx != reply->end() && tx->is_array()) {
      for (const auto& t : *tx) {
        auto c = t.is_object() ? t.find("creditsGranted") : t.end();
        bool ok = t.is_object() && c != t.end() && (c->is_null() || c->is_number_unsigned());
        if (!ok) return api::fail(api::ApiError::InvalidResponse{"Backend update required for the new Bill format"});
      }
    }
  }
  auto p = read_billing_page(*reply);
  if (!p) return api::fail(api::ApiError::InvalidResponse{"Invalid billing history: " + p.error()});
  return *p;
}

api::Result<billing::PackageCatalog> fetch_packages(api::ApiClient& client, std::string_view account_id) {
  if (!valid_id(account_id)) return api::fail(api::ApiError::InvalidPath{});
  auto reply = api::request_json(client, "GET", "/api/packages");
  if (!reply) return api::fail(reply.error());
  // Without a packages member the list is null, and read_packages then refuses it as not being a
  // sequence.
  json list = reply->is_object() && reply->contains("packages") ? (*reply)["packages"] : json();
  auto packages = read_packages(list);
  if (!packages) return api::fail(api::ApiError::InvalidResponse{"Invalid packages: " + packages.error()});
  for (const auto& p : *packages) {
    // Type checks have passed by now; this adds the value rules. Id and name must not be empty,
    // and price and storage must be finite and not negative. A price of 0 is allowed. One package
    // that breaks a rule rejects the catalog.
    bool ok = !p.id.empty() && !p.name.empty() && std::isfinite(p.priceThb) && !(p.priceThb < 0) &&
              std::isfinite(p.storageQuota) && !(p.storageQuota < 0);
    if (!ok) return api::fail(api::ApiError::InvalidResponse{"Invalid package details"});
  }
  billing::PackageCatalog catalog;
  catalog.packages = std::move(*packages);
  auto quota_reply = api::request_json(client, "GET", "/api/quota?userId=" + std::string(account_id) + "&details=true");
  // A quota request that fails does not cost the caller the package list: its text goes into
  // quota_error and quota is not set. A quota that arrives but cannot be read fails the whole
  // call.
  if (!quota_reply) {
    catalog.quota_error = api::api_error_display(quota_reply.error());
  } else {
    auto q = read_quota(*quota_reply);
    if (!q) return api::fail(api::ApiError::InvalidResponse{"Invalid quota: " + q.error()});
    catalog.quota = *q;
  }
  // Copied without any check of its shape, so whoever reads creditRules has to do that.
  if (reply->is_object() && reply->contains("creditRules")) catalog.creditRules = (*reply)["creditRules"];
  // A value that is not a boolean is ignored and the catalog's default stays.
  if (reply->is_object() && reply->contains("paymentEnabled") && (*reply)["paymentEnabled"].is_boolean())
    catalog.paymentEnabled = (*reply)["paymentEnabled"].get<bool>();
  return catalog;
}

api::ApiError invalid_payment_link() { return api::ApiError::InvalidResponse{"Invalid payment link"}; }

api::Result<std::string> create_checkout_link(api::ApiClient& client, std::string_view account_id,
                                              std::string_view package_id) {
  if (!valid_id(account_id) || !valid_id(package_id)) return api::fail(api::ApiError::InvalidPath{});
  json body = {{"packageId", std::string(package_id)}, {"user", std::string(account_id)}};
  auto reply = api::request_json(client, "POST", "/api/checkout", body);
  if (!reply) return api::fail(reply.error());
  // For a reply that is not an object the iterator is just a placeholder; the next check tests
  // is_object first and does not look at it.
  auto url = reply->is_object() ? reply->find("url") : reply->end();
  if (!reply->is_object() || url == reply->end() || !url->is_string())
    return api::fail(api::ApiError::InvalidResponse{"Payment link is unavailable"});
  urlutil::UrlHandle u(curl_url());
  // With flags 0 curl accepts only an absolute URL with a scheme it knows, so relative links fail
  // here. A handle that could not be allocated gives the same error.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url->get_ref<const std::string&>().c_str(), 0) != CURLUE_OK)
    return api::fail(invalid_payment_link());
  auto part = [&](CURLUPart p) { return urlutil::url_part(u.get(), p); };
  auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  auto user = part(CURLUPART_USER);
  auto password = part(CURLUPART_PASSWORD);
  // The link must be https with a host. A user name that is not empty is refused, and so is a
  // password part that is present at all, even an empty one.
  if (!scheme || *scheme != "https" || !host || host->empty() || (user && !user->empty()) || password)
    return api::fail(invalid_payment_link());
  // Returns the URL put together from the parsed parts and not the reply's own text, so the caller
  // gets the form that was checked.
  auto full = part(CURLUPART_URL);
  if (!full) return api::fail(invalid_payment_link());
  return *full;
}

}  // namespace cloud
