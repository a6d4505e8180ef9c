// The Packages and Bill pages: what they show for each state and what a click asks for.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/jobs_events.h"
#include "support/app_builder.h"
#include "ui_harness.h"
#include "views/bill_page.h"
#include "views/packages_page.h"

namespace {

using ui_test::Kind;
namespace so = settings_ui;

using ui_test::in_window;

// Looks the button up among the items the last frame drew. A button that is not there records a
// failure here and also returns false, so EXPECT_FALSE(enabled(...)) cannot pass just because the
// button is missing.
bool enabled(std::string_view text) {
  const auto* b = ui_test::find(Kind::Button, text);
  EXPECT_TRUE(b) << text;
  return b && b->enabled;
}

// Builds a loaded page whose pager numbers and row count are set independently, so a test can have
// page 2 of 3 with only two rows. Row 0 is paid with an amount of 990; the later rows are failed
// and have no amount, which gives both amount texts on one page.
billing::BillingPage bill_page(std::uint32_t page, std::uint32_t count, std::size_t rows) {
  billing::BillingPage p;
  p.page = page;
  p.pageCount = count;
  p.pageSize = 50;
  p.total = rows;
  for (std::size_t i = 0; i < rows; ++i)
    p.transactions.push_back({"t" + std::to_string(i), "Day pass", "2026-12-01", i == 0 ? "paid" : "failed",
                              i == 0 ? std::optional<double>(990) : std::nullopt, 5, std::nullopt, std::nullopt});
  return p;
}

// With priced false the Stripe price id stays unset, which is the case that must disable buying.
// Fields not set here keep their defaults, and CardTexts relies on one of them for its device
// count.
so::Package package(std::string id, std::string kind, bool priced = true) {
  so::Package p;
  p.id = std::move(id);
  // Reads p.id because the parameter id has already been moved from.
  p.name = "Pack " + p.id;
  p.kind = std::move(kind);
  p.priceThb = 99;
  if (priced) p.stripePriceId = "price_1";
  return p;
}

TEST(BillPage, StatesOfThePageAndThePager) {
  ui_test::Harness h;
  std::optional<billing::BillingPage> page;
  bool busy = false, online = false;
  std::optional<so::BillingPageAction> action;
  // Captures by reference, so changing page, busy or online between frames is enough to change
  // what the next frame shows. The result is stored only when there is one, so a later frame
  // without a click does not erase the action.
  auto draw = [&] {
    in_window([&] {
      auto a = so::draw_billing_page(page, busy, online, "");
      if (a) action = a;
    });
  };
  // Offline (or preview) and nothing loaded.
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Connect to Backend to view transactions."));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Bill is not loaded"));
  EXPECT_FALSE(enabled("Refresh transactions"));

  // Page 1 of 1 without transactions.
  online = true;
  // Page 1 of 1 is both the first and the last page, so both pager buttons must be off although
  // the page is online and idle.
  page = bill_page(1, 1, 0);
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "0 transactions"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "No transactions yet."));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Page 1 / 1"));
  EXPECT_FALSE(enabled("Previous"));
  EXPECT_FALSE(enabled("Next"));

  // Page 2 of 3 with rows: the pager moves one page either way.
  page = bill_page(2, 3, 2);
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "paid"));
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "+5 credits"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "THB 990.00"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Amount unavailable"));
  // Page 2 of 3 has a neighbour on each side: Next must ask for 2 + 1 = 3 and Previous for 2 - 1 =
  // 1. The page itself does not change, since the click only returns a request.
  ASSERT_TRUE(h.click(Kind::Button, "Next", draw));
  ASSERT_TRUE(action);
  EXPECT_EQ(std::get<so::ShowBillingPage>(*action).page, 3u);
  // Clears the Next request, so what is read after the second click comes from that click.
  action.reset();
  ASSERT_TRUE(h.click(Kind::Button, "Previous", draw));
  EXPECT_EQ(std::get<so::ShowBillingPage>(*action).page, 1u);

  // While a request runs nothing can be clicked and the row says so.
  busy = true;
  // Still online and on page 2 of 3, where Next was enabled before, so busy alone turns the
  // buttons off here.
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Loading Bill\u2026"));
  EXPECT_FALSE(enabled("Refresh transactions"));
  EXPECT_FALSE(enabled("Next"));
}

// The status is matched with its exact case: "paid" is Success, while "Paid" falls through to
// Neutral like a status that is not known.
TEST(BillPage, TransactionTones) {
  using ui::Tone;
  const std::pair<const char*, Tone> cases[] = {{"paid", Tone::Success},     {"pending", Tone::Warning},
                                                {"refunded", Tone::Warning}, {"failed", Tone::Danger},
                                                {"disputed", Tone::Danger},  {"Paid", Tone::Neutral}};
  for (auto [status, tone] : cases) EXPECT_EQ(so::transaction_tone(status), tone) << status;
}

// Each page's mapping gives a request only for the actions that page can raise; an action
// belonging to the other page yields an empty optional.
TEST(BusinessPages, OutcomesBecomeBillingRequests) {
  using app::BillingRequest;
  // Bill refresh asks for the loaded page again, or page 1.
  auto r = app::billing_page_request(so::BillingRefresh{}, std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<BillingRequest::BillingHistory>(r->kind).page, 1u);
  // Page 3 of 4 is loaded, so a refresh asks for 3 again and does not jump back to 1.
  r = app::billing_page_request(so::BillingRefresh{}, bill_page(3, 4, 0));
  EXPECT_EQ(std::get<BillingRequest::BillingHistory>(r->kind).page, 3u);
  // An explicit page number wins over the loaded page: 2 is requested while 3 is showing.
  r = app::billing_page_request(so::ShowBillingPage{2}, bill_page(3, 4, 0));
  EXPECT_EQ(std::get<BillingRequest::BillingHistory>(r->kind).page, 2u);
  EXPECT_FALSE(app::billing_page_request(so::BuyPackage{"x"}, std::nullopt));
  // Packages: refresh loads the list, a buy starts a checkout; a page number is ignored.
  r = app::packages_request(so::BillingRefresh{});
  EXPECT_TRUE(std::holds_alternative<BillingRequest::Packages>(r->kind));
  r = app::packages_request(so::BuyPackage{"day"});
  EXPECT_EQ(std::get<BillingRequest::Checkout>(r->kind).package_id, "day");
  EXPECT_FALSE(app::packages_request(so::ShowBillingPage{2}));

  app::App a;
  app_builder::given(a).online(true);
  EXPECT_TRUE(app::billing_online(a));
  // The same App was online just above; preview mode makes billing count as offline.
  app_builder::given(a).preview();
  EXPECT_FALSE(app::billing_online(a));
}

// The text depends on the package kind and the quota, the enabled state also on commerce, busy,
// payment and the price id. A disabled daily package keeps its Buy or Renew text, while a credits
// package without an active subscription says what is missing.
TEST(PackagesPage, BuyButtonRules) {
  // The inactive quota is left at its defaults, so the test also relies on a subscription starting
  // as not active.
  so::Quota active, inactive;
  active.subscription.active = true;
  struct Case {
    const char* what;
    so::Package p;
    bool commerce, busy, payment;
    std::optional<so::Quota> quota;
    std::string text;
    bool enabled;
  };
  // Each disabled daily row differs from an enabled row in one input, so a failure points to the
  // rule that broke. For credits, a missing quota must act the same as an inactive one.
  const Case cases[] = {
      {"daily, no quota", package("d", "daily"), true, false, true, std::nullopt, "Buy package", true},
      {"daily, active", package("d", "daily"), true, false, true, active, "Renew package", true},
      {"daily, busy", package("d", "daily"), true, true, true, active, "Renew package", false},
      {"daily, payment off", package("d", "daily"), true, false, false, std::nullopt, "Buy package", false},
      {"daily, no price id", package("d", "daily", false), true, false, true, std::nullopt, "Buy package", false},
      {"daily, offline", package("d", "daily"), false, false, true, std::nullopt, "Buy package", false},
      {"credits, no quota", package("c", "ai_credits"), true, false, true, std::nullopt, "Active base package required",
       false},
      {"credits, inactive", package("c", "ai_credits"), true, false, true, inactive, "Active base package required",
       false},
      {"credits, active", package("c", "ai_credits"), true, false, true, active, "Buy package", true},
  };
  for (const auto& c : cases) {
    auto b = so::package_button(c.p, c.commerce, c.busy, c.payment, c.quota);
    EXPECT_EQ(b.text, c.text) << c.what;
    EXPECT_EQ(b.enabled, c.enabled) << c.what;
  }
}

TEST(PackagesPage, CardTexts) {
  auto d = package("d", "daily");
  d.days = 30;
  d.storageQuota = 50;
  EXPECT_EQ(so::package_title(d), "Pack d  \u00b7  THB 99.00");
  // The 3 devices come from the default of the package, as the test sets only days and storage.
  EXPECT_EQ(so::package_details(d), "30 days \u00b7 50 GB storage \u00b7 3 desktop devices");
  // A storage quota of 0 means unlimited, not none, whereas missing days are written as 0.
  d.storageQuota = 0;
  d.days.reset();
  d.concurrentDesktopDevices = 1;
  EXPECT_EQ(so::package_details(d), "0 days \u00b7 Unlimited storage \u00b7 1 desktop devices");
  auto c = package("c", "ai_credits");
  c.aiCredits = 200;
  EXPECT_EQ(so::package_details(c), "200 AI credits");

  // Credit costs: fixed order, non-negative whole numbers only.
  auto rows = so::credit_cost_rows(
      nlohmann::json{{"faceSwap", 3}, {"photoSave", 1}, {"removeBg", -1}, {"reviewAi", 2.5}, {"horoscope", "2"}});
  // Five costs go in and two come out: -1, 2.5 and the string "2" are dropped. It is an ASSERT
  // because the next lines index the rows.
  ASSERT_EQ(rows.size(), 2u);
  // Photo comes first although nlohmann::json sorts its keys and would give faceSwap before
  // photoSave, so the order is the function's own.
  EXPECT_EQ(rows[0], (std::pair<std::string, std::uint64_t>{"Photo", 1}));
  EXPECT_EQ(rows[1], (std::pair<std::string, std::uint64_t>{"Face Swap", 3}));

  so::Quota q;
  q.subscription = {false, 4, std::nullopt, std::nullopt};
  q.aiCredits = {7, 10};
  q.storage = {1.5, 10, 8.5, false};
  auto tiles = so::balance_tiles(q);
  EXPECT_EQ(tiles[0].second, "4 (inactive)");
  EXPECT_EQ(tiles[1].second, "7 remaining / 10 total");
  EXPECT_EQ(tiles[2].second, "1.50 / 10.00 GB");
  // The total of 10 is still set, but the unlimited flag takes precedence and replaces it in the
  // text.
  q.storage.unlimited = true;
  EXPECT_EQ(so::balance_tiles(q)[2].second, "1.50 GB / Unlimited");
}

TEST(PackagesPage, ClicksAndNotices) {
  ui_test::Harness h(ImVec2(1024, 1400));
  so::PackageCatalog catalog;
  // No quota is set, so the credits package shows its requirement text and "Buy package" belongs
  // to the daily card alone.
  catalog.packages = {package("day", "daily"), package("pack", "ai_credits")};
  catalog.quota_error = "Http(500)";
  catalog.paymentEnabled = true;
  std::optional<so::PackageCatalog> packages = catalog;
  std::optional<so::BillingPageAction> action;
  auto draw = [&] {
    in_window([&] {
      auto a = so::draw_packages_page(packages, false, true, "Commerce request failed: down");
      if (a) action = a;
    });
  };
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Balance unavailable: Http(500)"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Commerce request failed: down"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "No credit costs published."));
  EXPECT_FALSE(ui_test::drawn(Kind::Label, "Package purchases are currently unavailable."));
  EXPECT_FALSE(enabled("Active base package required"));
  ASSERT_TRUE(h.click(Kind::Button, "Buy package", draw));
  ASSERT_TRUE(action);
  EXPECT_EQ(std::get<so::BuyPackage>(*action).package_id, "day");

  // Changes the copy that draw reads; a change to catalog would not reach the page.
  packages->paymentEnabled = false;
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Package purchases are currently unavailable."));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Pack day  \u00b7  THB 99.00"));  // still listed
  EXPECT_FALSE(enabled("Buy package"));

  action.reset();
  ASSERT_TRUE(h.click(Kind::Button, "Refresh packages and balances", draw));
  ASSERT_TRUE(action);
  EXPECT_TRUE(std::holds_alternative<so::BillingRefresh>(*action));
}

}  // namespace
