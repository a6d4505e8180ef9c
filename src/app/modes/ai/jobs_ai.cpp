#include "app/modes/ai/jobs_ai.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "cloud/session.h"
#include "core/core.h"
#include "core/worker.h"
#include "platform/window.h"
#include "views/modes/ai/ai_page.h"

namespace app {

namespace {

constexpr const char* kPreviewRefused = "Preview only \u2014 AI settings were not saved";

AccountResult<ai::FetchedCatalog> ai_style_catalog_worker(const session::AccountSession& session,
                                                          const std::string& account_id) {
  AccountResult<ai::FetchedCatalog> out{account_id, std::unexpected(std::string())};
  auto client = api::client_from_session(session);
  if (!client) {
    out.result = std::unexpected(api::api_error_display(client.error()));
    return out;
  }
  auto fetched = ai::fetch_style_catalog(*client, account_id);
  if (fetched)
    out.result = std::move(*fetched);
  else
    out.result = std::unexpected(api::api_error_display(fetched.error()));
  return out;
}

// The outcome text of one page action that stores something.
std::string outcome(const core::Status& done, std::string_view ok, std::string_view failed) {
  return done ? std::string(ok) : std::string(failed) + done.error().text;
}

void carry_out(App& app, const views::ai::AiPageAction& action, const std::filesystem::path& folder) {
  using Code = views::ai::AiPageAction::Code;
  AiArea& area = app.ai;
  if (action.code == Code::RefreshCatalog) {
    start_ai_style_catalog_refresh(app);
    area.ai_status = "Refreshing AI Style catalog\u2026";
    return;
  }
  if (app.shell.preview_mode) {
    area.ai_status = kPreviewRefused;
    return;
  }
  switch (action.code) {
    case Code::SaveStyles:
      area.ai_status = outcome(ai_settings::save_ai_settings(area.settings, folder), "AI styles saved",
                               "Could not save AI styles: ");
      break;
    case Code::ChooseReference: {
      auto chosen = core::pick_image_file();
      if (!chosen) return;  // the dialog was closed without a file
      area.ai_status = outcome(ai_settings::set_reference_photo(area.settings, folder, action.slot, *chosen),
                               "Reference saved; confirm People count", "Could not import Reference: ");
      break;
    }
    case Code::SetPeopleCount:
      area.ai_status =
          outcome(ai_settings::set_reference_people_count(area.settings, folder, action.slot, action.count),
                  "People count saved", "Could not save People count: ");
      break;
    case Code::RemoveReference:
      area.ai_status = outcome(ai_settings::remove_reference_photo(area.settings, folder, action.slot),
                               "Reference removed from selection", "Could not remove Reference: ");
      break;
    case Code::RefreshCatalog:
      break;
  }
}

}  // namespace

void start_ai_style_catalog_refresh(App& app) {
  const AccountArea& a = app.account;
  AiArea& area = app.ai;
  if (app.shell.preview_mode || !a.backend_online || area.ai_catalog_rx) return;
  if (!a.account_name || !a.account_id || !a.client) return;
  auto s = api::session_from_client(*a.client, *a.account_id, *a.account_name);
  if (!s) return;
  area.ai_catalog_at = Clock::now();
  start_job(area.ai_catalog_rx, [s = std::move(*s), id = *a.account_id] { return ai_style_catalog_worker(s, id); });
}

void apply_ai_catalog_message(App& app, AccountResult<ai::FetchedCatalog> message) {
  const auto& account = app.account.account_id;
  if (!account || *account != message.account_id) return;  // signed out, or another account since
  AiArea& area = app.ai;
  if (!message.result) {
    area.ai_status = "Could not refresh AI catalog: " + message.result.error();
    return;
  }
  ai::FetchedCatalog& fetched = *message.result;
  auto folder = ai::account_ai_folder(*account);
  core::Status saved =
      folder ? ai::save_style_catalog(fetched.catalog, *folder) : core::Status(std::unexpected(folder.error()));
  if (!saved)
    area.ai_status = "Could not cache AI catalog: " + saved.error().text;
  else if (fetched.from_cache)
    area.ai_status = "Showing the last AI Style catalog saved on this computer";
  else
    area.ai_status.clear();
  area.catalog = std::move(fetched.catalog);
}

void load_account_ai_state(ModeContextOf<AiArea> ctx) {
  AiArea& area = ctx.area;
  area.settings = ai_settings::default_ai_settings();
  area.catalog.reset();
  area.ai_catalog_at.reset();
  area.reference_thumbnails.clear();
  area.ai_status.clear();
  // The Processing page starts afresh for the new account: its list loads again when it is shown.
  area.ai_jobs.clear();
  area.ai_jobs_account.reset();
  const auto& account = ctx.account.account_id;
  if (!account) return;
  auto folder = ai::account_ai_folder(*account);
  auto settings = folder ? ai_settings::load_ai_settings(*folder)
                         : core::Result<ai_settings::AiSettings>(std::unexpected(folder.error()));
  if (settings)
    area.settings = std::move(*settings);
  else
    area.ai_status = "Could not load AI settings: " + settings.error().text;
  if (!folder) return;
  if (auto catalog = ai::load_style_catalog(*folder); catalog) area.catalog = std::move(*catalog);
}

void run_ai_page(App& app) {
  AiArea& area = app.ai;
  std::optional<std::filesystem::path> folder;
  if (app.account.account_id)
    if (auto f = ai::account_ai_folder(*app.account.account_id)) folder = std::move(*f);
  views::ai::AiBoothPageView view{area.ai_status, area.catalog};
  if (folder)
    for (std::size_t i = 0; i < ai_settings::kReferenceSlots && i < area.settings.references.size(); ++i) {
      const auto& slot = area.settings.references[i];
      if (slot && !area.reference_thumbnails.count(slot->asset_id))
        view.reference_files[i] = ai_settings::find_reference_photo_file(*folder, slot->asset_id);
    }
  auto action = views::ai::draw_ai_booth_page(view, area.settings, area.reference_thumbnails);
  if (!action || !folder) return;
  carry_out(app, *action, *folder);
  platform::wake_gui();  // the status line shows the outcome in the next frame
}

}  // namespace app
