#pragma once
// The saved account session, "session.dpapi" in the data folder: one JSON object encrypted for the
// current user (platform/dpapi.h). It lets the program talk to the back end again after a restart
// and keeps this desktop's per-account Event state.
//
// Every change is a read-modify-write of the whole file under one process-wide lock
// (`modify_session`), so that changes made by the GUI thread and by the workers at the same time
// are all kept.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The session holds JSON values (the cached Events) by value: whoever copies or destroys one needs
// the whole type, not its declaration.
#include <nlohmann/json.hpp>

#include "base/error.h"

namespace session {

using Json = nlohmann::json;

struct AccountSession {
  std::string origin;
  std::string userId;
  std::string accountName;
  std::string cookie;
  std::string deviceToken;
  std::vector<Json> cachedEvents;
  std::string activeEventId;
  std::vector<std::string> removedEventIds;
  std::vector<std::string> pendingEventRemovals;
  std::string contentVersion;
  bool operator==(const AccountSession&) const = default;
};

// The largest session file that is read.
inline constexpr std::size_t kMaxSessionFileBytes = 64u << 20;

// "<LOCALAPPDATA>/Brivantis Rozod Ozozar/session.dpapi"; "LOCALAPPDATA unavailable" (not-found).
core::Result<std::filesystem::path> session_file_path();

// Nothing when the file does not exist.
core::Result<std::optional<AccountSession>> load_session(const std::filesystem::path& path);
// Writes a fresh temporary file beside it and renames it over the file.
core::Status save_session(const std::filesystem::path& path, const AccountSession& session);
// A missing file is success.
core::Status delete_session(const std::filesystem::path& path);

core::Result<AccountSession> parse_session(std::string_view text);
std::string serialize_session(const AccountSession& session);
core::Result<std::string> json_required_string(const Json& object, std::string_view key);
std::vector<std::string> json_string_list(const Json& object, std::string_view key);

core::Result<std::string> protect_data(std::string_view bytes);
core::Result<std::string> unprotect_data(std::string_view bytes);
enum class Direction { Protect, Unprotect };
core::Result<std::string> dpapi_transform(std::string_view bytes, Direction direction);

// What a change function asks for.
enum class Change { Keep, Save, Delete };

// Loads the session at `path`, lets `change` look at it (nothing when no file) and change it, and
// saves or deletes it as asked; all under the session lock, so no other change comes between the
// load and the save. A load failure is returned without calling `change`.
core::Status modify_session(const std::filesystem::path& path,
                            const std::function<Change(std::optional<AccountSession>&)>& change);

// Holds the session lock for a longer sequence (recursive: modify_session may run inside it).
class SessionLock {
 public:
  SessionLock();
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;
};

}  // namespace session
