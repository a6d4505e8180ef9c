// Template synchronisation with the back end: push of queued deletions and pending uploads (with
// conflict copies), the full synchronisation and the synchronisation of given ids. No state beyond
// the store's files: an interrupted run is resumed by running again.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "base/fsutil.h"
#include "base/uuid.h"
#include "templates/template_sync.h"
#include "templates/template_sync_detail.h"

namespace api {

// Checks the id and the archive locally, sends the archive with PUT and returns the reply object,
// which then holds "template" and a boolean "accepted". An upload the back end turned down with
// accepted=false is still a success here, so callers must read that flag. push_pending_changes
// does so to start its conflict handling.
Result<Json> upload_template_archive(ApiClient& client, std::string_view template_id,
                                     std::vector<std::uint8_t> archive) {
  // The id becomes part of the request path below, so its form is checked before the path is
  // built.
  if (!is_template_id(template_id)) return fail(ApiError::InvalidPath{});
  if (archive.empty() || archive.size() > templates::kMaxArchiveBytes) {
    return fail(ApiError::InvalidResponse{"Template archive is too large or empty"});
  }
  // The package is parsed only to test it. A broken archive ends here and never reaches the
  // network.
  if (auto pkg = templates::read_template_package(archive); !pkg) {
    return fail(ApiError::InvalidResponse{
        fmt::format("Invalid Template archive: {}", templates::package_error_name(pkg.error()))});
  }
  auto url = join_api_path(client, fmt::format("/api/desktop/templates/{}", template_id));
  if (!url) return fail(url.error());
  http::Request req;
  req.method = "PUT";
  req.url = std::move(*url);
  req.headers.push_back({"Content-Type", std::string(templates::kPackageContentType)});
  req.headers.push_back({"Accept", "application/json"});
  with_common_headers(client, req);
  req.body = std::string(archive.begin(), archive.end());
  archive.clear();
  auto reply = client.http.send(req);
  if (!reply) return fail(ApiError::Transport{reply.error().text});
  // Parsing without exceptions yields a discarded value for bad input. This test comes before any
  // look at the status, so a 502 with an HTML page is reported as Transport and not as Http 502.
  Json body = Json::parse(reply->body, nullptr, false);
  if (body.is_discarded()) {
    return fail(ApiError::Transport{reply->body.empty() ? "error decoding response body: empty reply"
                                                        : "error decoding response body: reply is not JSON"});
  }
  // Only a 426 with this exact code becomes UpdateRequired. A 426 with another code, or with none,
  // falls through to the general Http error at the end.
  if (reply->status == 426 && body.is_object()) {
    auto code = body.find("code");
    if (code != body.end() && code->is_string() && *code == "DESKTOP_UPDATE_REQUIRED") {
      // A version that is missing or not text is replaced by the fallback wording, so the error
      // can be built from an incomplete reply.
      auto text_or = [&](const char* key, const char* fallback) {
        auto it = body.find(key);
        return (it != body.end() && it->is_string()) ? it->get<std::string>() : std::string(fallback);
      };
      return fail(
          ApiError::UpdateRequired{text_or("currentVersion", "Current"), text_or("latestVersion", "New version")});
    }
  }
  if (reply->status >= 200 && reply->status <= 299) {
    // The members are checked in this order because operator[] on a non-object would throw. An
    // array or a bare text with status 200 therefore ends as InvalidResponse.
    if (!body.is_object() || !body.contains("template") || !body.contains("accepted") ||
        !body["accepted"].is_boolean()) {
      return fail(ApiError::InvalidResponse{"Invalid Template upload response"});
    }
    return body;
  }
  // The fixed message stands unless the reply carries a text "error". For example, status 413 with
  // {"error":"too big"} gives Http{413, "too big"}, while a reply of [] keeps the fixed message.
  std::string message = "Template upload failed";
  if (body.is_object()) {
    auto err = body.find("error");
    if (err != body.end() && err->is_string()) message = err->get<std::string>();
  }
  return fail(ApiError::Http{static_cast<std::uint16_t>(reply->status), std::move(message)});
}

}  // namespace api

namespace template_sync {

namespace {

std::unexpected<TemplateError> api_fail(api::ApiError e) { return fail(TemplateError::Api{std::move(e)}); }

// The id of a marker file name: 16 to 72 bytes, ending with `suffix`, the part before it of
// A-Z a-z 0-9 '-'.
std::optional<std::string> marker_id(const std::string& name, std::string_view suffix) {
  // The length limits apply to the whole file name, suffix included. The ends_with test also
  // guarantees that the subtraction on the next line cannot wrap below zero.
  if (name.size() < 16 || name.size() > 72 || !name.ends_with(suffix)) return std::nullopt;
  std::string_view id = std::string_view(name).substr(0, name.size() - suffix.size());
  bool ok = !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
  if (!ok) return std::nullopt;
  return std::string(id);
}

// Returns a pointer into `obj`, valid only while that JSON value lives unchanged. A non-object, a
// missing key and a value of another type all give nullptr, so callers need a single test.
const std::string* text_member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return (it != obj.end() && it->is_string()) ? &it->get_ref<const std::string&>() : nullptr;
}

// A missing key, a non-boolean value or a non-object all count as false, so a record without
// "deleted" is treated as live.
bool is_true(const Json& obj, const char* key) {
  if (!obj.is_object()) return false;
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

// A non-empty `mergedIntoId` text, or nothing.
const std::string* merged_into(const Json& record) {
  const std::string* m = text_member(record, "mergedIntoId");
  return (m && !m->empty()) ? m : nullptr;
}

// Downloads a package, stores it and records its stamp.
Status download_and_store(api::ApiClient& client, const fs::path& root, std::string_view account_id,
                          const fs::path& folder, const std::string& id, std::string_view stamp) {
  auto bytes = api::download_template_archive(client, id);
  if (!bytes) return api_fail(bytes.error());
  // The package is stored before its stamp. If either step fails, the new stamp is not recorded,
  // so a later run still sees a difference and downloads again.
  if (auto st = store_template_package(root, account_id, id, detail::as_bytes(*bytes)); !st) return st;
  return write_remote_marker(folder, id, stamp);
}

// The checked cloud list: records by id, in list order.
struct CloudList {
  // Both members point into the vector given to check_cloud_list, so that vector must outlive this
  // struct and must not be changed meanwhile.
  std::vector<const Json*> records;
  std::unordered_map<std::string, const Json*> by_id;
};

Result<CloudList> check_cloud_list(const std::vector<Json>& list) {
  CloudList out;
  for (const auto& record : list) {
    const std::string* id = text_member(record, "id");
    if (!id || !is_template_id(*id)) return invalid_list();
    // emplace reports an id that is already present. One duplicate or malformed id rejects the
    // whole list, before any local file is touched on its account.
    if (!out.by_id.emplace(*id, &record).second) return invalid_list();
    out.records.push_back(&record);
  }
  return out;
}

// Removes a local package the cloud deleted or merged away; its ".remote" goes too (ignored failure).
Result<bool> remove_local_copy(const fs::path& folder, const std::string& id) {
  // The result tells whether a package file was really there, which lets callers count true
  // removals. An absent package is no error, and its leftover remote marker is still cleared.
  auto present = detail::exists(package_path(folder, id));
  if (!present) return fail(present.error());
  bool removed = false;
  if (*present) {
    if (auto st = detail::remove_file(package_path(folder, id)); !st) return fail(st.error());
    removed = true;
  }
  detail::remove_quiet(remote_marker_path(folder, id));
  return removed;
}

}  // namespace

// Duplicates the local template under a new name and returns the id of the duplicate. The conflict
// marker remembers that id, so a repeated call for the same template hands back the existing copy
// instead of making another.
Result<std::string> preserve_conflict_copy(const fs::path& root, std::string_view account_id,
                                           std::string_view template_id, const fs::path& folder) {
  auto marker = fsutil::read_file(conflict_marker_path(folder, template_id), 4096);
  if (marker) {
    if (!detail::is_valid_utf8(*marker)) {
      return io_error(core::Error::other("Template conflict marker is not valid UTF-8"));
    }
    std::string copy(detail::trim_unicode(*marker));
    if (!is_template_id(copy)) return invalid_list();
    // The marker alone is not enough: the copy it names must still load. Otherwise the caller
    // would go on to replace the local package with no copy of it left.
    auto doc = load_template_json(root, account_id, copy);
    if (!doc) return fail(doc.error());
    if (!*doc) return invalid_list();
    return copy;
  }
  // Only a missing marker means that no copy has been made yet. Any other read failure stops here,
  // since going on could produce a second copy.
  if (!marker.error().is_not_found()) return io_error(marker.error());

  auto doc = load_template_json(root, account_id, template_id);
  if (!doc) return fail(doc.error());
  if (!*doc) return invalid_list();
  const std::string* name = templates::read_text(**doc, "name");
  std::string base = name ? *name : std::string("Template");
  std::string simple = uuid::new_v4();
  std::erase(simple, '-');
  std::string suffix = " Conflict " + simple.substr(0, 6);
  // The suffix is " Conflict " (10 characters) plus 6 from the UUID, 16 in all. Cutting the name
  // to 80 - 16 = 64 leaves room for it within 80.
  std::string head = templates::utf8_prefix(base, 80 - 16);
  // Trailing white space of the cut name goes before the suffix is added.
  std::string_view trimmed = head;
  {
    // Only the end is trimmed; leading white space stays. For "  Menu " the trimmed view starts at
    // offset 2 and has length 4, so the first 6 bytes, "  Menu", are kept. The pointer difference
    // needs `both` to be a view into `head`. A name of white space alone becomes empty.
    std::string_view both = detail::trim_unicode(head);
    if (!both.empty())
      trimmed = std::string_view(head).substr(0, (both.data() - head.data()) + both.size());
    else
      trimmed = {};
  }
  std::string copy_name = std::string(trimmed) + suffix;
  auto copy = duplicate_template(root, account_id, template_id, copy_name);
  if (!copy) return fail(copy.error());
  if (auto st = detail::write_replacing(conflict_marker_path(folder, template_id), *copy); !st) {
    return fail(st.error());
  }
  return *copy;
}

// Sends the queued deletions first, then the pending uploads, and returns how many of both the
// back end took. The first error ends the run. A marker is removed only after its work is done, so
// whatever is left is picked up by the next call.
Result<std::uint64_t> push_pending_changes(api::ApiClient& client, const fs::path& root, std::string_view account_id) {
  auto folder_r = account_folder(root, account_id);
  if (!folder_r) return fail(folder_r.error());
  const fs::path& folder = *folder_r;
  std::error_code ec;
  if (!fs::exists(folder, ec) && !ec) return std::uint64_t{0};
  auto names = detail::list_names(folder);
  if (!names) {
    // The folder can vanish between the check above and the listing; that too means there is
    // nothing to push.
    if (names.error().get<TemplateError::Io>()->error.is_not_found()) return std::uint64_t{0};
    return fail(names.error());
  }
  std::vector<std::string> pending;
  for (const auto& name : *names)
    if (auto id = marker_id(name, kPendingSuffix)) pending.push_back(std::move(*id));
  // Directory listings come in no fixed order; sorting makes the upload order the same on each
  // run.
  std::sort(pending.begin(), pending.end());

  std::uint64_t count = 0;
  auto deleted_names = detail::list_names(folder);
  if (!deleted_names) return fail(deleted_names.error());
  for (const auto& name : *deleted_names) {
    if (!detail::is_valid_utf8(name)) continue;
    auto id = marker_id(name, kDeletedSuffix);
    if (!id) continue;
    // A Template that never reached the back end (no ".remote") has nothing to delete there.
    auto known = detail::exists(remote_marker_path(folder, *id));
    if (!known) return fail(known.error());
    bool sent = false;
    // An id can pass the looser file name test of marker_id and still fail is_template_id. No
    // request is sent for it, and its marker is simply dropped.
    if (*known && is_template_id(*id)) {
      auto done = api::delete_template(client, *id);
      // Already gone in the cloud counts as done.
      bool gone =
          !done && done.error().get<api::ApiError::Http>() && done.error().get<api::ApiError::Http>()->status == 404;
      if (!done && !gone) return api_fail(done.error());
      sent = true;
    }
    // Removed only after the back end confirmed the deletion or answered 404. Any other failure
    // has returned above, which leaves the marker in place for a retry.
    if (auto st = detail::remove_file(deleted_marker_path(folder, *id)); !st) return fail(st.error());
    if (sent) ++count;
  }

  for (const auto& id : pending) {
    auto raw = detail::read_package_file_required(package_path(folder, id));
    if (!raw) return fail(raw.error());
    // Parsing here first makes a damaged local file fail with a package error of its own, rather
    // than as an API error from the upload.
    if (auto pkg = detail::parse_package(*raw); !pkg) return fail(pkg.error());
    auto answer = api::upload_template_archive(client, id, std::vector<std::uint8_t>(raw->begin(), raw->end()));
    if (!answer) return api_fail(answer.error());
    const Json& a = *answer;
    if (!a.is_object() || !a.contains("template") || !a.contains("accepted") || !a["accepted"].is_boolean()) {
      return invalid_list();
    }
    const Json& record = a["template"];
    const std::string* answered_p = text_member(record, "id");
    const std::string* stamp = text_member(record, "updatedAt");
    if (!answered_p || !is_template_id(*answered_p) || !stamp) return invalid_list();
    // The back end may answer with a different id than the one sent. From here on, `id` names the
    // local files that were uploaded and `answered` the template they now belong to.
    const std::string answered = *answered_p;
    bool accepted = a["accepted"].get<bool>();

    std::optional<std::string> conflict_copy;
    if (!accepted) {
      // This must run before the branches below, which delete or overwrite the local package: the
      // copy is what keeps the user's rejected changes.
      auto copy = preserve_conflict_copy(root, account_id, id, folder);
      if (!copy) return fail(copy.error());
      conflict_copy = std::move(*copy);
    }
    if (answered != id) {
      // Storing under the answered id would overwrite a package that has unsent changes of its
      // own, so this case is refused before any file is replaced.
      auto other_pending = detail::exists(pending_marker_path(folder, answered));
      if (!other_pending) return fail(other_pending.error());
      if (*other_pending) return invalid_list();
    }
    if (accepted) {
      if (answered != id) {
        auto again = detail::read_package_file_required(package_path(folder, id));
        if (!again) return fail(again.error());
        if (auto st = store_template_package(root, account_id, answered, detail::as_bytes(*again)); !st) {
          return fail(st.error());
        }
      }
      // Recording the stamp from the reply lets the next synchronisation see this package as
      // current and skip the download.
      if (auto st = write_remote_marker(folder, answered, *stamp); !st) return fail(st.error());
      ++count;
    } else if (is_true(record, "deleted")) {
      // The cloud version is deleted, so there is nothing to download. The local changes live on
      // only in the conflict copy.
      detail::remove_quiet(package_path(folder, answered));
      detail::remove_quiet(remote_marker_path(folder, answered));
    } else {
      // The cloud version wins under the answered id and replaces the rejected local package.
      if (auto st = download_and_store(client, root, account_id, folder, answered, *stamp); !st) {
        return fail(st.error());
      }
    }
    // The content is now held under `answered`, or is gone there too, so the files under the old
    // id would only be a stale duplicate.
    if (answered != id) {
      detail::remove_quiet(package_path(folder, id));
      detail::remove_quiet(remote_marker_path(folder, id));
    }
    // Last step for this id: any failure above leaves the marker, and the next run uploads again.
    // It also comes before the conflict marker is removed, so if this removal fails, a repeated
    // conflict reuses the same copy.
    if (auto st = detail::remove_file(pending_marker_path(folder, id)); !st) return fail(st.error());
    if (conflict_copy) {
      detail::remove_quiet(conflict_marker_path(folder, id));
      // A settled conflict is still reported as an error so that the caller learns of the copy.
      // The count is dropped, and later pending ids wait for the next call.
      return fail(TemplateError::ConflictPreserved{id, *conflict_copy});
    }
  }
  return count;
}

// Pushes local changes first, then brings the local folder in line with the cloud list in two
// passes: plain records, then merged ones. A push error, a preserved conflict included, ends the
// run before the list is fetched.
Result<TemplateSyncSummary> sync_templates(api::ApiClient& client, const fs::path& root, std::string_view account_id) {
  TemplateSyncSummary summary;
  auto pushed = push_pending_changes(client, root, account_id);
  if (!pushed) return fail(pushed.error());
  // This number includes deletions that were sent, because push_pending_changes counts them
  // together with accepted uploads.
  summary.uploaded = *pushed;
  auto list = api::list_templates(client);
  if (!list) return api_fail(list.error());
  auto folder_r = account_folder(root, account_id);
  if (!folder_r) return fail(folder_r.error());
  const fs::path& folder = *folder_r;
  auto cloud = check_cloud_list(*list);
  if (!cloud) return fail(cloud.error());

  std::vector<std::pair<std::string, std::string>> merged;
  std::unordered_map<std::string, std::string> merged_map;
  for (const Json* record : cloud->records) {
    const std::string id = (*record)["id"].get<std::string>();
    if (const std::string* into = merged_into(*record)) {
      // A merge target must itself be in the list, so each chain followed later ends at a listed
      // record or runs in a cycle.
      if (!is_template_id(*into) || !cloud->by_id.contains(*into)) return invalid_list();
      merged.emplace_back(id, *into);
      merged_map.emplace(id, *into);
      continue;
    }
    const std::string* stamp = text_member(*record, "updatedAt");
    if (!stamp || stamp->empty()) return invalid_list();
    auto pending = detail::exists(pending_marker_path(folder, id));
    if (!pending) return fail(pending.error());
    // Changes still waiting for upload are neither overwritten nor removed by the cloud state.
    if (*pending) continue;
    if (is_true(*record, "deleted")) {
      auto removed = remove_local_copy(folder, id);
      if (!removed) return fail(removed.error());
      if (*removed) ++summary.removed;
      continue;
    }
    auto local = load_template_json(root, account_id, id);
    // The download is skipped only if the package loads and its recorded stamp equals the cloud's.
    // A local package that fails to load is not an error here; it is fetched again.
    if (local && *local && read_remote_marker(folder, id) == *stamp) continue;
    if (auto st = download_and_store(client, root, account_id, folder, id, *stamp); !st) return fail(st.error());
    ++summary.downloaded;
  }

  // Follows each merge to its final target. With A into B and B into C, both A and B map to C.
  // With A into B and B into A, the second visit to A ends the walk as MergeCycle.
  for (const auto& [id, into] : merged) {
    std::unordered_set<std::string> visited;
    std::string current = id;
    while (true) {
      auto next = merged_map.find(current);
      if (next == merged_map.end()) break;
      if (!visited.insert(current).second) return fail(TemplateError::MergeCycle{});
      current = next->second;
    }
    summary.merges[id] = current;
  }

  // Local copies of merged templates go only now, after the first pass has dealt with the targets
  // and all chains have proved free of cycles. Copies with pending changes stay.
  for (const auto& [id, target] : summary.merges) {
    auto pending = detail::exists(pending_marker_path(folder, id));
    if (!pending) return fail(pending.error());
    if (*pending) continue;
    auto local = load_template_json(root, account_id, id);
    if (!local) return fail(local.error());
    if (!*local) continue;
    auto removed = remove_local_copy(folder, id);
    if (!removed) return fail(removed.error());
    if (*removed) ++summary.removed;
  }
  return summary;
}

// True for a template that exists only on this device: it has a pending marker, no remote marker
// and a package that loads. A malformed id gives false rather than an error.
Result<bool> is_unsynced_local_template(const fs::path& root, std::string_view account_id, const fs::path& folder,
                                        std::string_view template_id) {
  if (!is_template_id(template_id)) return false;
  auto pending = detail::exists(pending_marker_path(folder, template_id));
  if (!pending) return fail(pending.error());
  if (!*pending) return false;
  auto remote = detail::exists(remote_marker_path(folder, template_id));
  if (!remote) return fail(remote.error());
  if (*remote) return false;
  auto doc = load_template_json(root, account_id, template_id);
  if (!doc) return fail(doc.error());
  return doc->has_value();
}

// Brings just the requested templates up to date, following merges, and pushes nothing. Unlike the
// full synchronisation, it fails if a requested template is missing from the cloud or deleted
// there, unless it exists only locally.
Result<TemplateFetchResult> sync_templates_by_id(api::ApiClient& client, const fs::path& root,
                                                 std::string_view account_id, const std::vector<std::string>& ids) {
  TemplateFetchResult result;
  if (ids.empty()) return result;
  auto folder_r = account_folder(root, account_id);
  if (!folder_r) return fail(folder_r.error());
  const fs::path& folder = *folder_r;

  // If each requested template exists only on this device, the cloud has nothing to add and the
  // call returns without a network request. One other id is enough to need the list.
  bool all_local = true;
  for (const auto& id : ids) {
    auto local = is_unsynced_local_template(root, account_id, folder, id);
    if (!local) return fail(local.error());
    if (!*local) {
      all_local = false;
      break;
    }
  }
  if (all_local) return result;

  auto list = api::list_templates(client);
  if (!list) return api_fail(list.error());
  auto cloud = check_cloud_list(*list);
  if (!cloud) return fail(cloud.error());

  std::set<std::string, std::less<>> seen;
  for (const auto& requested : ids) {
    if (!seen.insert(requested).second) continue;
    // An id the cloud doesn't list is accepted only if it is local and never synchronised.
    // Otherwise the walk below misses it at once and returns Unavailable.
    if (!cloud->by_id.contains(requested)) {
      auto local = is_unsynced_local_template(root, account_id, folder, requested);
      if (!local) return fail(local.error());
      if (*local) continue;
    }
    std::unordered_set<std::string> visited;
    std::vector<std::string> chain;
    std::string current = requested;
    const Json* final_record = nullptr;
    while (true) {
      // The test runs on entry to each step, so a record merged into itself is caught on the
      // second round.
      if (!visited.insert(current).second) return fail(TemplateError::MergeCycle{});
      auto it = cloud->by_id.find(current);
      // The error names the id the caller asked for, even when it is a later link of the chain
      // that is missing.
      if (it == cloud->by_id.end()) return fail(TemplateError::Unavailable{requested});
      chain.push_back(current);
      if (const std::string* into = merged_into(*it->second)) {
        if (!is_template_id(*into)) return invalid_list();
        current = *into;
        continue;
      }
      final_record = it->second;
      break;
    }
    if (is_true(*final_record, "deleted")) return fail(TemplateError::Unavailable{requested});
    // For a request of A with A into B and B into C, the chain is A, B, C and `current` is C. This
    // records A to C and B to C and leaves out C itself.
    for (const auto& v : chain)
      if (v != current) result.merges[v] = current;

    auto pending = detail::exists(pending_marker_path(folder, current));
    if (!pending) return fail(pending.error());
    const std::string* stamp_text = text_member(*final_record, "updatedAt");
    auto stamp = valid_remote_stamp(stamp_text ? std::optional<std::string_view>(*stamp_text) : std::nullopt);
    if (!stamp) return invalid_list();
    auto local = load_template_json(root, account_id, current);
    bool present = false;
    if (local) {
      present = local->has_value();
    } else if (!local.error().is<TemplateError::Archive>()) {
      return fail(local.error());
    }
    // A loadable package with pending changes is used as it is, even if the cloud has a newer
    // stamp. Without pending changes, the stamps must match.
    if (present && (*pending || read_remote_marker(folder, current) == *stamp)) continue;
    // Here the package is absent or unreadable although changes are marked as pending. A download
    // would put the cloud version under a marker that announces local changes, so the call fails
    // instead.
    if (*pending) return invalid_list();
    if (auto st = download_and_store(client, root, account_id, folder, current, *stamp); !st) return fail(st.error());
    ++result.downloaded;
  }
  return result;
}

}  // namespace template_sync
