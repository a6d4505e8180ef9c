#pragma once
// The automatic update's fields of App.
#include <filesystem>
#include <optional>
#include <string>

#include "app/channels.h"
#include "core/auto_update.h"

namespace app {

struct UpdateArea {
  Slot<auto_update::UpdateCheckOutcome> update_rx;         // the update check started at construction
  std::string update_status;                               // "Update check: …", "Update … is ready …"
  std::optional<std::filesystem::path> pending_installer;  // verified installer, launched on exit
};

}  // namespace app
