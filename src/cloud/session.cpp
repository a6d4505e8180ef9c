/*
 * Loads, saves, edits and deletes one account session kept as an encrypted JSON file. Saving
 * passes the session through serialize_session, protect_data and an atomic file write; loading
 * undoes these steps in reverse and stops at the first error. The functions that touch the file
 * share one process-wide mutex, while parsing and serializing take no lock and work on their
 * arguments alone.
 */
#include "cloud/session.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "base/fsutil.h"
#include "core/core.h"
#include "platform/dpapi.h"

namespace session {
namespace {

// Recursive because modify_session locks it and then calls load_session, save_session or
// delete_session, which lock it again on the same thread. A plain mutex would deadlock there.
std::recursive_mutex& session_mutex() {
  static std::recursive_mutex m;
  return m;
}

// Accepts 1 to 128 ASCII letters, digits, '-' or '_': "ev_12-a" passes, "a/b" does not.
bool is_removal_id(const std::string& id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A missing, null or non-string member reads as an empty string, so these fields cannot make a
// load fail.
std::string optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

SessionLock::SessionLock() { session_mutex().lock(); }
SessionLock::~SessionLock() { session_mutex().unlock(); }

core::Result<std::filesystem::path> session_file_path() {
  auto dir = core::app_data_dir();
  if (!dir) return core::fail(dir.error());
  return *dir / "session.dpapi";
}

core::Result<std::string> json_required_string(const Json& object, std::string_view key) {
  auto it = object.find(std::string(key));
  // The type test has to come before get_ref, which throws when the value is not a string.
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return core::fail_other("missing " + std::string(key));
  }
  return it->get<std::string>();
}

std::vector<std::string> json_string_list(const Json& object, std::string_view key) {
  std::vector<std::string> out;
  auto it = object.find(std::string(key));
  if (it == object.end() || !it->is_array()) return out;
  for (const auto& v : *it) {
    // Entries that are not strings or break the id rule are dropped one by one without an error;
    // order and duplicates are kept.
    if (v.is_string() && is_removal_id(v.get_ref<const std::string&>())) out.push_back(v.get<std::string>());
  }
  return out;
}

core::Result<AccountSession> parse_session(std::string_view text) {
  Json j;
  try {
    j = Json::parse(text);
  } catch (const Json::exception& e) {
    return core::fail_other(e.what());
  }
  if (!j.is_object()) return core::fail_other("unsupported session version");
  auto version = j.find("version");
  // The parser stores a non-negative integer as unsigned, so 1 passes, while 1.0, -1 and "1" are
  // refused.
  if (version == j.end() || !version->is_number_unsigned() || version->get<std::uint64_t>() != 1) {
    return core::fail_other("unsupported session version");
  }
  AccountSession s;
  for (auto [key, slot] : {std::pair{"origin", &s.origin},
                           {"userId", &s.userId},
                           {"accountName", &s.accountName},
                           {"cookie", &s.cookie},
                           {"deviceToken", &s.deviceToken}}) {
    // One missing or empty member of these five fails the whole load, so a session needs all of
    // them filled before it is saved.
    auto v = json_required_string(j, key);
    if (!v) return core::fail(v.error());
    *slot = std::move(*v);
  }
  if (auto it = j.find("cachedEvents"); it != j.end() && it->is_array()) {
    s.cachedEvents.assign(it->begin(), it->end());
  }
  s.activeEventId = optional_text(j, "activeEventId");
  s.removedEventIds = json_string_list(j, "removedEventIds");
  s.pendingEventRemovals = json_string_list(j, "pendingEventRemovals");
  s.contentVersion = optional_text(j, "contentVersion");
  return s;
}

std::string serialize_session(const AccountSession& s) {
  Json j = Json::object();  // members sorted by name
  j["version"] = 1;
  j["origin"] = s.origin;
  j["userId"] = s.userId;
  j["accountName"] = s.accountName;
  j["cookie"] = s.cookie;
  j["deviceToken"] = s.deviceToken;
  j["cachedEvents"] = Json::array();
  for (const auto& e : s.cachedEvents) j["cachedEvents"].push_back(e);
  j["activeEventId"] = s.activeEventId;
  j["removedEventIds"] = s.removedEventIds;
  j["pendingEventRemovals"] = s.pendingEventRemovals;
  j["contentVersion"] = s.contentVersion;
  // With the replace handler, invalid UTF-8 becomes U+FFFD; the default handler would throw out of
  // save_session.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

core::Result<std::string> dpapi_transform(std::string_view bytes, Direction direction) {
  // DPAPI describes a buffer with a 32-bit length, so 4 GiB or more cannot be passed on.
  if (bytes.size() >= (std::uint64_t{1} << 32)) return core::fail_other("session too large");
  return direction == Direction::Protect ? platform::dpapi_protect(bytes) : platform::dpapi_unprotect(bytes);
}

core::Result<std::string> protect_data(std::string_view bytes) { return dpapi_transform(bytes, Direction::Protect); }
core::Result<std::string> unprotect_data(std::string_view bytes) {
  return dpapi_transform(bytes, Direction::Unprotect);
}

core::Result<std::optional<AccountSession>> load_session(const std::filesystem::path& path) {
  std::lock_guard lock(session_mutex());
  auto bytes = fsutil::read_file(path, kMaxSessionFileBytes, "session too large");
  if (!bytes) {
    // Only a missing file means "no session". Other read errors are returned, so modify_session
    // does not take an unreadable file for an empty one and write over it.
    if (bytes.error().is_not_found()) return std::optional<AccountSession>{};
    return core::fail(bytes.error());
  }
  auto text = unprotect_data(*bytes);
  if (!text) return core::fail(text.error());
  auto s = parse_session(*text);
  if (!s) return core::fail(s.error());
  return std::optional<AccountSession>(std::move(*s));
}

core::Status save_session(const std::filesystem::path& path, const AccountSession& session) {
  std::lock_guard lock(session_mutex());
  auto sealed = protect_data(serialize_session(session));
  if (!sealed) return core::fail(sealed.error());
  return fsutil::write_file_atomic(path, *sealed);
}

core::Status delete_session(const std::filesystem::path& path) {
  std::lock_guard lock(session_mutex());
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return core::fail(core::Error::from_error_code(ec));
  return {};
}

core::Status modify_session(const std::filesystem::path& path,
                            const std::function<Change(std::optional<AccountSession>&)>& change) {
  std::lock_guard lock(session_mutex());
  auto loaded = load_session(path);
  if (!loaded) return core::fail(loaded.error());
  // The callback runs with the lock held, so it must not wait for another thread that needs the
  // session.
  switch (change(*loaded)) {
    case Change::Keep:
      return {};
    case Change::Save:
      // Save without a session has nothing to write: it succeeds and leaves the disk as it is.
      if (!*loaded) return {};
      return save_session(path, **loaded);
    case Change::Delete:
      return delete_session(path);
  }
  return {};
}

}  // namespace session
