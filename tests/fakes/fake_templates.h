#pragma once
// The Template endpoints of the fake back end, with state: a cloud list of Template records and
// their package bytes. Installing it adds (overrides) four routes on a FakeBackend:
//   GET    /api/desktop/templates              {"templates": [records in list order]}
//   GET    /api/desktop/templates/<id>/archive  the package bytes, 404 when there are none
//   PUT    /api/desktop/templates/<id>          stores the body, answers {accepted, template}
//   DELETE /api/desktop/templates/<id>          removes it, 404 {"error"} when the id is unknown
// Uploads are accepted by default (a fresh `updatedAt` "v<n>"); `on_upload` scripts another answer
// (a refusal with a newer cloud copy, another id …). Faults go through FakeBackend::fault as usual.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"

namespace fakes {

class FakeTemplateCloud {
 public:
  explicit FakeTemplateCloud(FakeBackend& backend);

  // Adds or replaces a record (by its "id"), with its package bytes when given.
  void put(Json record, std::optional<std::string> archive = std::nullopt);
  void set_list(std::vector<Json> records);  // the whole list, in order (archives kept by id)
  void set_archive(const std::string& id, std::string bytes);
  std::vector<Json> list() const;
  std::optional<Json> record(const std::string& id) const;
  std::optional<std::string> archive(const std::string& id) const;

  // What a PUT answers: given the id and the body, the reply. Empty: accept and store.
  using UploadHandler = std::function<FakeReply(const std::string& id, const std::string& body)>;
  void on_upload(UploadHandler handler);

  // Ids in the order the requests arrived.
  std::vector<std::string> uploads() const;
  std::vector<std::string> deletions() const;
  std::vector<std::string> downloads() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace fakes
