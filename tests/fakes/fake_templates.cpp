/*
 * Keeps template records and their archive bytes in memory and serves listing, download, upload
 * and deletion from them. Records and archives are stored apart, linked by id, so a test can set
 * up a record without an archive or the reverse. Uploads go to a test's handler if one is set;
 * otherwise the package is parsed and stored under a new version. The routes and the test methods
 * share one State behind a mutex.
 */
#include "fakes/fake_templates.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>

#include "templates/template_package.h"

namespace fakes {

struct FakeTemplateCloud::State {
  mutable std::mutex mutex;
  std::vector<Json> records;
  std::map<std::string, std::string> archives;
  UploadHandler upload_handler;
  // Ids in order of arrival, noted before the outcome is known, so requests that end in an error
  // are listed too.
  std::vector<std::string> uploads, deletions, downloads;
  int version = 100;

  // The caller must hold the mutex and drop the pointer once records changes size. Entries that
  // are no object or have no string id are passed over, since tests can store such records.
  Json* find(const std::string& id) {
    for (auto& r : records)
      if (r.is_object() && r.value("id", Json()).is_string() && r["id"].get<std::string>() == id) return &r;
    return nullptr;
  }
};

FakeTemplateCloud::FakeTemplateCloud(FakeBackend& backend) : state_(std::make_shared<State>()) {
  auto s = state_;
  backend.route("GET", "/api/desktop/templates", [s](const FakeRequest&) {
    std::lock_guard lock(s->mutex);
    return FakeReply::json(200, Json{{"templates", s->records}});
  });
  backend.route("GET", "/api/desktop/templates/([A-Za-z0-9-]+)/archive", [s](const FakeRequest& r) {
    std::lock_guard lock(s->mutex);
    const std::string& id = r.matches.at(0);
    s->downloads.push_back(id);
    auto it = s->archives.find(id);
    if (it == s->archives.end()) return FakeReply::json(404, Json{{"error", "Template not found"}});
    return FakeReply::bytes(200, it->second, "application/vnd.brivantis.template+zip");
  });
  backend.route("PUT", "/api/desktop/templates/([A-Za-z0-9-]+)", [s](const FakeRequest& r) {
    UploadHandler handler;
    const std::string& id = r.matches.at(0);
    {
      std::lock_guard lock(s->mutex);
      s->uploads.push_back(id);
      // The handler is copied under the lock and called after it is released, so it may itself use
      // the methods of this object. Its reply is final: nothing below runs.
      handler = s->upload_handler;
    }
    if (handler) return handler(id, r.body);
    std::lock_guard lock(s->mutex);
    // The number goes up before the archive is checked. The first upload gets "v101"; if it is
    // rejected, the next gets "v102".
    Json record = {{"id", id}, {"updatedAt", "v" + std::to_string(++s->version)}};
    auto pkg = templates::read_template_package(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(r.body.data()), r.body.size()));
    if (!pkg) return FakeReply::json(400, Json{{"error", "Invalid Template archive"}});
    if (auto name = pkg->document->find("name"); name != pkg->document->end()) record["name"] = *name;
    // An existing record keeps its other fields; just updatedAt and, if the package has one, name
    // are replaced. The merged record goes into the reply.
    if (Json* existing = s->find(id)) {
      (*existing)["updatedAt"] = record["updatedAt"];
      if (record.contains("name")) (*existing)["name"] = record["name"];
      record = *existing;
    } else {
      s->records.push_back(record);
    }
    // Reached after the package was read successfully, so a rejected upload leaves the earlier
    // archive in place.
    s->archives[id] = r.body;
    return FakeReply::json(200, Json{{"accepted", true}, {"template", record}});
  });
  backend.route("DELETE", "/api/desktop/templates/([A-Za-z0-9-]+)", [s](const FakeRequest& r) {
    std::lock_guard lock(s->mutex);
    const std::string& id = r.matches.at(0);
    s->deletions.push_back(id);
    Json* existing = s->find(id);
    if (!existing) return FakeReply::json(404, Json{{"error", "Template not found"}});
    // Comparing addresses removes exactly the record that find returned, even if another one has
    // the same id. The pointer must not be used afterwards.
    std::erase_if(s->records, [&](const Json& x) { return &x == existing; });
    s->archives.erase(id);
    return FakeReply::json(200, Json{{"ok", true}});
  });
}

void FakeTemplateCloud::put(Json record, std::optional<std::string> archive) {
  std::lock_guard lock(state_->mutex);
  // The id is read before record is moved from, as it is needed again for the archive.
  std::string id = record.value("id", std::string());
  if (Json* existing = state_->find(id)) {
    *existing = std::move(record);
  } else {
    state_->records.push_back(std::move(record));
  }
  // Without an archive argument, one stored earlier under this id stays.
  if (archive) state_->archives[id] = std::move(*archive);
}

// Archives are left as they are, and the records are not checked.
void FakeTemplateCloud::set_list(std::vector<Json> records) {
  std::lock_guard lock(state_->mutex);
  state_->records = std::move(records);
}

// The bytes are stored unread, so a test can serve a damaged archive, though a download needs no
// record.
void FakeTemplateCloud::set_archive(const std::string& id, std::string bytes) {
  std::lock_guard lock(state_->mutex);
  state_->archives[id] = std::move(bytes);
}

std::vector<Json> FakeTemplateCloud::list() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

std::optional<Json> FakeTemplateCloud::record(const std::string& id) const {
  std::lock_guard lock(state_->mutex);
  // Returns a copy, because the pointer is good just while the lock is held.
  if (Json* r = state_->find(id)) return *r;
  return std::nullopt;
}

std::optional<std::string> FakeTemplateCloud::archive(const std::string& id) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->archives.find(id);
  if (it == state_->archives.end()) return std::nullopt;
  return it->second;
}

// An empty handler restores the built-in storing. An upload that has already copied the old
// handler still finishes with it.
void FakeTemplateCloud::on_upload(UploadHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->upload_handler = std::move(handler);
}

std::vector<std::string> FakeTemplateCloud::uploads() const {
  std::lock_guard lock(state_->mutex);
  return state_->uploads;
}
std::vector<std::string> FakeTemplateCloud::deletions() const {
  std::lock_guard lock(state_->mutex);
  return state_->deletions;
}
std::vector<std::string> FakeTemplateCloud::downloads() const {
  std::lock_guard lock(state_->mutex);
  return state_->downloads;
}

}  // namespace fakes
