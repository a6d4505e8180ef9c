#pragma once
// The AI Booth area of App: the signed-in account's AI settings and AI Style catalog, the catalog
// refresh job, the AI status text of the AI Booth page, and the page's Reference Photo thumbnails.
#include <map>
#include <optional>
#include <string>

#include "ai/ai_settings.h"
#include "ai/style_catalog.h"
#include "app/shell_area.h"
#include "base/channel.h"
#include "platform/window.h"

namespace app {

struct AiArea {
  ai_settings::AiSettings settings = ai_settings::default_ai_settings();
  std::optional<ai::StyleCatalog> catalog;  // the account's catalog document, or the last refresh
  std::string ai_status;                    // the AI Booth page's status line
  // The catalog refresh: the account it ran for, the catalog (marked when it came from the
  // selection cache) or the error text.
  Slot<AccountResult<ai::FetchedCatalog>> ai_catalog_rx;
  std::optional<Instant> ai_catalog_at;  // when the last refresh started
  // Reference Photo thumbnails of the AI Booth page, by asset id (the page drops stale ones).
  std::map<std::string, platform::Texture> reference_thumbnails;
};

}  // namespace app
