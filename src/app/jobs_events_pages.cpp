// The Packages and Bill branches of the central panel: the page bodies and their outcomes carried
// out as billing requests.
#include "app/jobs_events.h"
#include "cloud/billing.h"
#include "views/bill_page.h"
#include "views/packages_page.h"

namespace app {

namespace {

namespace so = settings_ui;

so::Quota quota_view(const cloud::Quota& q) {
  return {{q.subscription.active, q.subscription.daysRemaining, q.subscription.periodDays, q.subscription.expiresAt},
          {q.storage.used, q.storage.limit, q.storage.remaining, q.storage.unlimited},
          {q.aiCredits.remaining, q.aiCredits.total}};
}

}  // namespace

std::optional<so::BillingPage> billing_page_view(const std::optional<cloud::BillingPage>& page) {
  if (!page) return std::nullopt;
  so::BillingPage v{{}, page->total, page->page, page->pageSize, page->pageCount};
  v.transactions.reserve(page->transactions.size());
  for (const cloud::BillingTransaction& t : page->transactions)
    v.transactions.push_back(
        {t.id, t.packageName, t.date, t.status, t.amountThb, t.creditsGranted, t.daysGranted, t.aiCredits});
  return v;
}

std::optional<so::PackageCatalog> package_catalog_view(const std::optional<cloud::PackageCatalog>& catalog) {
  if (!catalog) return std::nullopt;
  so::PackageCatalog v;
  v.packages.reserve(catalog->packages.size());
  for (const cloud::Package& p : catalog->packages)
    v.packages.push_back({p.id, p.name, p.description, p.kind, p.days, p.aiCredits, p.storageQuota,
                          p.concurrentDesktopDevices, p.priceThb, p.stripePriceId});
  if (catalog->quota) v.quota = quota_view(*catalog->quota);
  v.quota_error = catalog->quota_error;
  v.creditRules = catalog->creditRules;
  v.paymentEnabled = catalog->paymentEnabled;
  return v;
}

bool billing_busy(const App& app) { return app.events.billing_rx.has_value(); }
bool billing_online(const App& app) { return app.account.backend_online && !app.shell.preview_mode; }

std::optional<BillingRequest> packages_request(const settings_ui::BillingPageAction& action) {
  if (std::holds_alternative<settings_ui::BillingRefresh>(action)) return BillingRequest{BillingRequest::Packages{}};
  if (auto* buy = std::get_if<settings_ui::BuyPackage>(&action))
    return BillingRequest{BillingRequest::Checkout{buy->package_id}};
  return std::nullopt;
}

std::optional<BillingRequest> billing_page_request(const settings_ui::BillingPageAction& action,
                                                   const std::optional<cloud::BillingPage>& loaded) {
  if (std::holds_alternative<settings_ui::BillingRefresh>(action))
    return BillingRequest{BillingRequest::BillingHistory{loaded ? loaded->page : 1u}};
  if (auto* show = std::get_if<settings_ui::ShowBillingPage>(&action))
    return BillingRequest{BillingRequest::BillingHistory{show->page}};
  return std::nullopt;
}

void run_packages_page(App& app) {
  auto& e = app.events;
  auto action = settings_ui::draw_packages_page(package_catalog_view(e.packages), billing_busy(app),
                                                billing_online(app), e.billing_status);
  if (!action) return;
  if (auto request = packages_request(*action)) start_billing_request(app, std::move(*request));
}

void run_billing_page(App& app) {
  auto& e = app.events;
  auto action = settings_ui::draw_billing_page(billing_page_view(e.billing_page), billing_busy(app),
                                               billing_online(app), e.billing_status);
  if (!action) return;
  if (auto request = billing_page_request(*action, e.billing_page)) start_billing_request(app, std::move(*request));
}

}  // namespace app
