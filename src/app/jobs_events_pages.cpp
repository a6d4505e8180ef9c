// The Packages and Bill branches of the central panel: the page bodies and their outcomes carried
// out as billing requests.
#include "app/jobs_events.h"
#include "cloud/billing.h"
#include "views/bill_page.h"
#include "views/packages_page.h"

namespace app {

bool billing_busy(const App& app) { return app.events.billing_rx.has_value(); }
bool billing_online(const App& app) { return app.account.backend_online && !app.shell.preview_mode; }

std::optional<BillingRequest> packages_request(const settings_ui::BillingPageAction& action) {
  if (std::holds_alternative<settings_ui::BillingRefresh>(action)) return BillingRequest{BillingRequest::Packages{}};
  if (auto* buy = std::get_if<settings_ui::BuyPackage>(&action))
    return BillingRequest{BillingRequest::Checkout{buy->package_id}};
  return std::nullopt;
}

std::optional<BillingRequest> billing_page_request(const settings_ui::BillingPageAction& action,
                                                   const std::optional<billing::BillingPage>& loaded) {
  if (std::holds_alternative<settings_ui::BillingRefresh>(action))
    return BillingRequest{BillingRequest::BillingHistory{loaded ? loaded->page : 1u}};
  if (auto* show = std::get_if<settings_ui::ShowBillingPage>(&action))
    return BillingRequest{BillingRequest::BillingHistory{show->page}};
  return std::nullopt;
}

void run_packages_page(App& app) {
  auto& e = app.events;
  auto action = settings_ui::draw_packages_page(e.packages, billing_busy(app), billing_online(app), e.billing_status);
  if (!action) return;
  if (auto request = packages_request(*action)) start_billing_request(app, std::move(*request));
}

void run_billing_page(App& app) {
  auto& e = app.events;
  auto action =
      settings_ui::draw_billing_page(e.billing_page, billing_busy(app), billing_online(app), e.billing_status);
  if (!action) return;
  if (auto request = billing_page_request(*action, e.billing_page)) start_billing_request(app, std::move(*request));
}

}  // namespace app
