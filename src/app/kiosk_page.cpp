#include "app/kiosk_page.h"

#include <chrono>

#include "views/kiosk_page.h"

namespace app {

using namespace std::chrono_literals;

void draw_kiosk_page(App& app, Frame& frame) {
  kiosk::KioskState& k = app.workspace.kiosk;
  const views::kiosk_page::KioskPageView view{app.shell.preview_mode, k.save_job.has_value(), k.status};
  views::kiosk_page::KioskPageForm form{k.settings, k.new_pin, k.confirm_pin};
  if (!views::kiosk_page::draw_kiosk_page(view, form)) return;
  if (app.shell.preview_mode) return;
  kiosk::submit_save(k, app.account.account_id);
  frame.request_repaint_after(0ms);
}

void poll_kiosk_save(App& app, Frame& frame) {
  kiosk::KioskState& k = app.workspace.kiosk;
  if (!k.save_job) return;
  if (kiosk::poll_save(k))
    frame.request_repaint_after(0ms);
  else
    frame.request_repaint_after(50ms);
}

}  // namespace app
