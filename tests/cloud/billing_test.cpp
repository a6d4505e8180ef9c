/*
 * Checks how quota, billing history, packages and checkout links are read from back end replies,
 * and which replies are refused. Each test sets a canned reply for a path, makes the call and
 * compares the parsed value or the displayed error. Setting a path again replaces its reply, so
 * one test can go through good and bad bodies with the same client.
 */
#include "cloud/billing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"

namespace {

using nlohmann::json;

// aiCredits is given as an array, read in member order: 5 is what remains. The null periodDays
// must come out as no value.
const json kQuota = json::parse(R"({"subscription":{"active":true,"daysRemaining":3,"periodDays":null},
  "storage":{"used":1.5,"limit":10,"remaining":8.5,"unlimited":false},"aiCredits":[5,10]})");

class Billing : public ::testing::Test {
 protected:
  fakes::FakeBackend backend;
  api::ApiClient client = api::new_client(backend.origin()).value();
  void reply(const char* method, const char* path, json body, int status = 200) {
    // Captures by value, because the handler outlives this call and its arguments.
    backend.route(method, path, [=](const fakes::FakeRequest&) { return fakes::FakeReply::json(status, body); });
  }
};

TEST_F(Billing, QuotaAndIdRule) {
  reply("GET", "/api/quota", kQuota);
  auto q = cloud::fetch_quota(client, "user_1");
  ASSERT_TRUE(q) << api::api_error_display(q.error());
  EXPECT_EQ(q->aiCredits.remaining, 5u);  // a record given as an array of its members
  EXPECT_FALSE(q->subscription.periodDays);
  // An id of 101 characters and one with a dot are refused, while "user_1" passed. The quota route
  // would still answer, so the error comes from the id check.
  for (std::string bad : {std::string(101, 'a'), std::string("a.b")}) {
    EXPECT_TRUE(cloud::fetch_quota(client, bad).error().is<api::ApiError::InvalidPath>());
    EXPECT_TRUE(cloud::create_checkout_link(client, bad, "p").error().is<api::ApiError::InvalidPath>());
  }
  reply("GET", "/api/quota", json::parse(R"({"subscription":{"active":true},"storage":{},"aiCredits":{}})"));
  // Compares the beginning alone, since the rest of the message depends on what the parser found
  // wrong.
  EXPECT_EQ(api::api_error_display(cloud::fetch_quota(client, "u").error()).rfind("Invalid quota: ", 0), 0u);
}

TEST_F(Billing, HistoryFormatCheckAndPaging) {
  std::string asked;
  auto page = [](json tx) {
    return json{{"transactions", tx}, {"total", 1}, {"page", 1}, {"pageSize", 50}, {"pageCount", 1}};
  };
  json good_tx = {
      {"id", "b1"}, {"packageName", "Day"}, {"date", "2026-01-01"}, {"status", "paid"}, {"creditsGranted", nullptr}};
  backend.route("GET", "/api/billing-history", [&](const fakes::FakeRequest& r) {
    asked = "page=" + r.params.at("page") + "&pageSize=" + r.params.at("pageSize");
    return fakes::FakeReply::json(200, page(json::array({good_tx})));
  });
  // Page 0 is asked for as page 1; other numbers go out unchanged, as 3 does below.
  ASSERT_TRUE(cloud::fetch_billing_history(client, "u", 0));
  EXPECT_EQ(asked, "page=1&pageSize=50");
  ASSERT_TRUE(cloud::fetch_billing_history(client, "u", 3));
  EXPECT_EQ(asked, "page=3&pageSize=50");

  // creditsGranted may be null, as in good_tx, but it must be present and a whole number that is
  // not negative. The bad transactions lack other members too and still get the format message, so
  // credits are judged first. The last row lacks pageCount and fails as a whole page; an empty
  // error means success.
  struct Case {
    json body;
    std::string error;
  } cases[] = {
      {page(json::array({json{{"id", "b"}}})), "Backend update required for the new Bill format"},
      {page(json::array({json{{"creditsGranted", -1}}})), "Backend update required for the new Bill format"},
      {page(json::array({json{{"creditsGranted", 2.5}}})), "Backend update required for the new Bill format"},
      {page(json::array()), ""},
      {json{{"transactions", json::array()}, {"total", 1}, {"page", 1}, {"pageSize", 50}}, "Invalid billing history: "},
  };
  for (const auto& c : cases) {
    reply("GET", "/api/billing-history", c.body);
    auto r = cloud::fetch_billing_history(client, "u", 1);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.body.dump();
    } else {
      ASSERT_FALSE(r) << c.body.dump();
      EXPECT_EQ(api::api_error_display(r.error()).substr(0, c.error.size()), c.error) << c.body.dump();
    }
  }
}

// The quota is an extra here: when it fails, the packages are still returned and the error text is
// kept beside them. A price of 0 and null days are valid.
TEST_F(Billing, PackagesWithAndWithoutQuota) {
  json pkg = {{"id", "p1"}, {"name", "Day"}, {"priceThb", 0}, {"days", nullptr}};
  reply("GET", "/api/packages", {{"packages", json::array({pkg})}});
  reply("GET", "/api/quota", {{"error", "down"}}, 500);
  auto c = cloud::fetch_packages(client, "u");
  ASSERT_TRUE(c) << api::api_error_display(c.error());
  EXPECT_FALSE(c->quota);
  EXPECT_EQ(c->quota_error.value(), "500: down");
  EXPECT_EQ(c->creditRules, json::object());
  EXPECT_FALSE(c->paymentEnabled);

  json bad_name = pkg;
  bad_name["name"] = "";
  json negative = pkg;
  negative["priceThb"] = -1;
  // One bad package, with an empty name or a negative price, fails the whole call and is not
  // skipped.
  for (const json& p : {bad_name, negative}) {
    reply("GET", "/api/packages", {{"packages", json::array({p})}});
    EXPECT_EQ(api::api_error_display(cloud::fetch_packages(client, "u").error()), "Invalid package details");
  }
  reply("GET", "/api/packages", json::object());
  EXPECT_EQ(api::api_error_display(cloud::fetch_packages(client, "u").error()).rfind("Invalid packages: ", 0), 0u);
}

// A link must be an https address without a user name in it. A reply with no link at all gets its
// own message.
TEST_F(Billing, CheckoutLinkRules) {
  struct Case {
    json body;
    std::string result;
  } cases[] = {
      {{{"url", "https://pay.example/c/1"}}, "https://pay.example/c/1"},
      {{{"url", "http://pay.example/c/1"}}, "Invalid payment link"},
      {{{"url", "https://me@pay.example/c/1"}}, "Invalid payment link"},
      {{{"url", "not a url"}}, "Invalid payment link"},
      {json::object(), "Payment link is unavailable"},
  };
  json sent;
  for (const auto& c : cases) {
    // Capturing by reference works because the request is served while create_checkout_link() is
    // still running.
    backend.route("POST", "/api/checkout", [&](const fakes::FakeRequest& r) {
      sent = r.json();
      return fakes::FakeReply::json(200, c.body);
    });
    auto r = cloud::create_checkout_link(client, "u1", "p1");
    EXPECT_EQ(r ? *r : api::api_error_display(r.error()), c.result);
  }
  // Looks at the last request. Parsed JSON is dumped with its keys sorted, so this fixes the
  // members and values but not the order they were sent in.
  EXPECT_EQ(sent.dump(), R"({"packageId":"p1","user":"u1"})");
}

}  // namespace
