#pragma once
// The reset of every machine setting: the documents it removes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace app {

struct MachineDocument {
  std::filesystem::path path;
  bool folder = false;  // every document under the folder, and the folder on disk
};

// The documents the reset removes, in order, for the account id and active Event id held now. Rows
// whose path cannot be built (no data folder, an id that is not a safe path component) are left out.
std::vector<MachineDocument> machine_settings_documents(const std::optional<std::string>& account_id,
                                                        std::string_view active_event_id);

// Removes one document: its store entry (or every entry under the folder) and the file or folder on
// disk. Missing entries and files count as removed.
core::Status remove_machine_document(const MachineDocument& document);

// Removes the documents in order; stops at the first failure with
// "Could not reset settings: {path}: {error}".
core::Status remove_machine_documents(const std::vector<MachineDocument>& documents);

// The workspace's reset: the documents for that account and active Event, removed in order.
core::Status remove_machine_settings(const std::optional<std::string>& account_id, std::string_view active_event_id);

}  // namespace app
