/*
 * Chooses the active Event in the stored account session, and creates, renames and publishes
 * Events through the back end. The selection is local: it checks the caller's list, then updates
 * the session file in one locked step. The back-end calls share a pattern: ids and names are
 * checked before a request is sent, and the `event` member of the reply is handed back. Enabling
 * the gallery also derives a link from the reply and validates it before returning it.
 */
#include "cloud/events.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <set>

#include "base/jsonutil.h"
#include "base/textutil.h"
#include "base/urlutil.h"
#include "cloud/session.h"

namespace auth {

api::Status select_active_event(std::string_view account_id, std::string_view event_id,
                                const std::vector<nlohmann::json>& events) {
  bool listed = false;
  for (const auto& e : events) {
    // Entries that are not objects or lack a string `id` are passed over, so one malformed Event
    // does not block choosing another.
    auto id = e.is_object() ? e.find("id") : e.end();
    if (e.is_object() && id != e.end() && id->is_string() && id->get_ref<const std::string&>() == event_id)
      listed = true;
  }
  if (!listed) return api::fail(api::ApiError::InvalidResponse{"Event is not available on this Desktop"});
  auto path = session::session_file_path();
  if (!path) return api::fail(api::ApiError::Local{path.error().text});
  // Read-modify-write under the session lock, so a removal saved meanwhile is never lost.
  std::optional<api::ApiError> refusal;
  // The callback can only answer Keep or Save, so the reason for a refusal leaves through the
  // captured `refusal`. Each refusal returns Keep, and the active Event stays as it was.
  auto changed = session::modify_session(*path, [&](std::optional<session::AccountSession>& s) {
    if (!s) {
      refusal = api::ApiError::InvalidResponse{"Account session missing"};
      return session::Change::Keep;
    }
    // Checked inside the callback, against the session as it is now, because the account may have
    // changed since the caller obtained its list.
    if (s->userId != account_id) {
      refusal = api::ApiError::InvalidResponse{"Account changed"};
      return session::Change::Keep;
    }
    for (const auto& removed : s->removedEventIds) {
      if (removed == event_id) {
        refusal = api::ApiError::InvalidResponse{"Event was removed from this Desktop"};
        return session::Change::Keep;
      }
    }
    s->activeEventId = std::string(event_id);
    return session::Change::Save;
  });
  // A failure to read or write the session comes first, as a Local error; a refusal means the
  // session was reached but the choice was not allowed.
  if (!changed) return api::fail(api::ApiError::Local{changed.error().text});
  if (refusal) return api::fail(*refusal);
  return {};
}

}  // namespace auth

namespace cloud {
namespace {

using nlohmann::json;

// Checked before an id is joined into a request path, since the calls below add it without
// escaping.
bool is_identifier(std::string_view id) { return api::is_id(id, 128); }

// Tests presence only: an `event` that is null or not an object is still returned as a success, so
// callers check its type.
api::Result<json> event_member(const json& reply) {
  if (!reply.is_object() || !reply.contains("event")) return api::fail(api::ApiError::InvalidResponse{"Event missing"});
  return reply["event"];
}

using urlutil::url_part;

}  // namespace

// Existing names are compared trimmed and in lower case, so " NEW EVENT " also takes "New Event".
// With "New Event" and "New Event Copy" both taken, the result is "New Event Copy 2".
std::string next_default_event_name(const std::vector<json>& events) {
  std::set<std::string> taken;
  for (const auto& e : events) {
    if (!e.is_object()) continue;
    auto n = e.find("name");
    if (n != e.end() && n->is_string())
      taken.insert(textutil::to_lower(api::trim_unicode(n->get_ref<const std::string&>())));
  }
  if (!taken.contains("new event")) return "New Event";
  if (!taken.contains("new event copy")) return "New Event Copy";
  // Numbering starts at 2 because the unnumbered copy counts as the first. The lowest free number
  // wins, so gaps are refilled, and the loop ends because the set of taken names is finite.
  for (unsigned i = 2;; ++i) {
    std::string candidate = "New Event Copy " + std::to_string(i);
    if (!taken.contains(textutil::to_lower(candidate))) return candidate;
  }
}

// Returns the trimmed name, which is what callers must send. The length is taken after trimming,
// so a name of blanks counts as 0 and is refused.
api::Result<std::string> check_event_name(std::string_view name) {
  std::string trimmed(api::trim_unicode(name));
  std::size_t n = textutil::utf8_length(trimmed);
  if (n < 1 || n > 120)
    return api::fail(api::ApiError::InvalidResponse{"Event name must contain 1\u2013120 characters"});
  return trimmed;
}

api::Result<json> create_event(api::ApiClient& client, std::string_view user_id, std::string_view name) {
  if (!is_identifier(user_id)) return api::fail(api::ApiError::InvalidPath{});
  auto trimmed = check_event_name(name);
  if (!trimmed) return api::fail(trimmed.error());
  json body = {{"user", std::string(user_id)}, {"name", *trimmed}};
  auto reply = api::request_json(client, "POST", "/api/admin/events", body);
  if (!reply) return api::fail(reply.error());
  return event_member(*reply);
}

api::Result<json> rename_event(api::ApiClient& client, std::string_view user_id, std::string_view event_id,
                               std::string_view name) {
  if (!is_identifier(event_id) || !is_identifier(user_id)) return api::fail(api::ApiError::InvalidPath{});
  auto trimmed = check_event_name(name);
  if (!trimmed) return api::fail(trimmed.error());
  json body = {{"user", std::string(user_id)}, {"name", *trimmed}};
  auto reply = api::request_json(client, "PATCH", "/api/admin/events/" + std::string(event_id), body);
  if (!reply) return api::fail(reply.error());
  return event_member(*reply);
}

// The PATCH is sent before the link is examined, so an error about the link does not mean the
// gallery stayed disabled.
api::Result<std::pair<json, std::string>> enable_public_gallery(api::ApiClient& client, std::string_view user_id,
                                                                std::string_view event_id) {
  if (!is_identifier(event_id) || !is_identifier(user_id)) return api::fail(api::ApiError::InvalidPath{});
  json body = {{"user", std::string(user_id)}, {"publicGalleryEnabled", true}};
  auto reply = api::request_json(client, "PATCH", "/api/events/" + std::string(event_id), body);
  if (!reply) return api::fail(reply.error());
  auto event = event_member(*reply);
  if (!event) return api::fail(event.error());
  std::string link;
  // find() is fine here because event_member has already established that the reply is an object.
  auto url = reply->find("publicGalleryUrl");
  auto code = event->is_object() ? event->find("galleryCode") : event->end();
  // A non-blank `publicGalleryUrl` wins; otherwise the link is built from the Event's
  // `galleryCode`, so code ab12 gives "/g/ab12".
  if (url != reply->end() && url->is_string() && !api::trim_unicode(url->get_ref<const std::string&>()).empty()) {
    link = url->get<std::string>();
  } else if (event->is_object() && code != event->end() && code->is_string() &&
             !api::trim_unicode(code->get_ref<const std::string&>()).empty()) {
    link = "/g/" + code->get<std::string>();
  } else {
    return api::fail(api::ApiError::InvalidResponse{"Public Gallery link was not returned by Backend"});
  }
  // A link starting with a slash is relative to the client's origin. Trailing slashes are stripped
  // from the origin first, so the join has one slash and not two.
  if (!link.empty() && link.front() == '/') {
    std::string origin = client.origin;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    link = origin + link;
  }
  urlutil::UrlHandle u(curl_url());
  auto invalid = [] { return api::fail(api::ApiError::InvalidResponse{"Invalid Public Gallery link"}); };
  // With no flags set, libcurl does not guess a scheme, so a link without one fails here.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, link.c_str(), 0) != CURLUE_OK) return invalid();
  auto scheme = url_part(u.get(), CURLUPART_SCHEME);
  auto host = url_part(u.get(), CURLUPART_HOST);
  if (!scheme || !host) return invalid();
  // Plain http is accepted only for the two loopback hosts, compared exactly; anything else must
  // be https.
  bool ok = *scheme == "https" || (*scheme == "http" && (*host == "localhost" || *host == "127.0.0.1"));
  if (!ok) return invalid();
  // The link handed back is rebuilt from the parsed handle, so it is the same URL whose scheme and
  // host were just checked.
  auto normalised = url_part(u.get(), CURLUPART_URL);
  if (!normalised) return invalid();
  return std::pair<json, std::string>(std::move(*event), std::move(*normalised));
}

}  // namespace cloud
