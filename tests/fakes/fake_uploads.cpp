#include "fakes/fake_uploads.h"

#include <mutex>
#include <random>

#include "base/jsonutil.h"
#include "cloud/api.h"

namespace fakes {
namespace {

std::string raw_from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

FakeReply error(int status, const std::string& text) { return FakeReply::json(status, Json{{"error", text}}); }

FakeReply tus_reply(int status) {
  FakeReply r = FakeReply::bytes(status, "", "text/plain");
  r.headers.emplace_back("Tus-Resumable", "1.0.0");
  return r;
}

const FakePart* field_part(const FakeRequest& r, const std::string& name) {
  for (const auto& p : r.parts)
    if (p.name == name && p.file_name.empty()) return &p;
  return nullptr;
}

}  // namespace

struct FakeUploads::State {
  std::mutex mutex;
  bool offered = true;
  std::optional<std::string> chunk_header;
  std::size_t interrupt_bytes = 0;
  int interrupts = 0;
  std::map<std::string, Transfer> transfers;
  std::vector<StoredResult> results;
  std::vector<Authorization> authorizations;
  std::vector<std::uint64_t> patch_sizes;
  int next_result = 1;
};

FakeUploads::FakeUploads(FakeBackend& backend) : state_(std::make_shared<State>()) {
  auto st = state_;
  FakeBackend* be = &backend;
  const std::string kId = "([0-9a-fA-F]{64})";

  // ---- transfers ----
  backend.route("OPTIONS", "/api/desktop/transfers", [st](const FakeRequest&) {
    std::lock_guard lock(st->mutex);
    if (!st->offered) return error(404, "Not found");
    FakeReply r = tus_reply(204);
    r.headers.emplace_back("Tus-Version", "1.0.0");
    r.headers.emplace_back("Tus-Extension", "creation,checksum,termination");
    if (st->chunk_header) r.headers.emplace_back("x-brivantis-chunk-size", *st->chunk_header);
    return r;
  });
  backend.route("POST", "/api/desktop/transfers", [st, be](const FakeRequest& r) {
    if (!be->has_device_token(r)) return error(401, "Sign in required");
    auto length = r.header("Upload-Length");
    auto metadata = r.header("Upload-Metadata");
    if (r.header("Tus-Resumable") != std::optional<std::string>("1.0.0") || !length || !metadata)
      return error(400, "Invalid transfer");
    Transfer t;
    t.id = random_hex(64);
    t.length = std::stoull(*length);
    t.metadata = *metadata;
    std::lock_guard lock(st->mutex);
    st->transfers[t.id] = t;
    FakeReply reply = tus_reply(201);
    reply.headers.emplace_back("Location", "/api/desktop/transfers/" + t.id);
    return reply;
  });
  backend.route("HEAD", "/api/desktop/transfers/" + kId, [st](const FakeRequest& r) {
    std::lock_guard lock(st->mutex);
    auto it = st->transfers.find(r.matches[0]);
    if (it == st->transfers.end() || it->second.deleted) return tus_reply(404);
    if (r.header("Upload-Metadata") != std::optional<std::string>(it->second.metadata)) return tus_reply(400);
    FakeReply reply = tus_reply(200);
    reply.headers.emplace_back("Upload-Offset", std::to_string(it->second.data.size()));
    reply.headers.emplace_back("Upload-Length", std::to_string(it->second.length));
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
  });
  backend.route("PATCH", "/api/desktop/transfers/" + kId, [st, be](const FakeRequest& r) {
    if (!be->has_device_token(r)) return error(401, "Sign in required");
    std::lock_guard lock(st->mutex);
    st->patch_sizes.push_back(r.body.size());
    auto it = st->transfers.find(r.matches[0]);
    if (it == st->transfers.end() || it->second.deleted) return tus_reply(404);
    Transfer& t = it->second;
    if (r.header("Content-Type") != std::optional<std::string>("application/offset+octet-stream"))
      return tus_reply(415);
    auto offset = r.header("Upload-Offset");
    if (!offset || std::stoull(*offset) != t.data.size()) return tus_reply(409);
    std::string expected = "sha256 " + jsonutil::base64_encode(raw_from_hex(api::sha256_bytes_hex(r.body)));
    if (r.header("Upload-Checksum") != std::optional<std::string>(expected)) return tus_reply(460);
    if (t.data.size() + r.body.size() > t.length) return tus_reply(413);
    if (st->interrupts > 0) {
      --st->interrupts;
      t.data += r.body.substr(0, std::min(st->interrupt_bytes, r.body.size()));
      FakeReply dropped = FakeReply::json(200, Json{{"padding", std::string(4096, 'x')}});
      dropped.drop_after = 10;
      return dropped;
    }
    t.data += r.body;
    FakeReply reply = tus_reply(204);
    reply.headers.emplace_back("Upload-Offset", std::to_string(t.data.size()));
    return reply;
  });
  backend.route("DELETE", "/api/desktop/transfers/" + kId, [st](const FakeRequest& r) {
    std::lock_guard lock(st->mutex);
    auto it = st->transfers.find(r.matches[0]);
    if (it == st->transfers.end()) return tus_reply(404);
    it->second.deleted = true;
    return tus_reply(204);
  });

  // ---- Results ----
  backend.route("POST", "/api/results/authorize", [st, be](const FakeRequest& r) {
    if (!be->has_device_token(r)) return error(401, "Sign in required");
    Json body = r.json();
    if (!body.is_object() || !body["files"].is_array() || body["files"].empty() || !body["shareCode"].is_string())
      return error(400, "Invalid authorization");
    if (body["userId"] != be->user_of(r).value_or("")) return error(403, "Forbidden");
    std::lock_guard lock(st->mutex);
    Authorization a{random_hex(64), body};
    st->authorizations.push_back(a);
    return FakeReply::json(200, Json{{"id", a.id}});
  });
  backend.route("GET", "/api/results", [st, be](const FakeRequest& r) {
    if (!be->has_device_token(r)) return error(401, "Sign in required");
    auto get = [&](const char* k) {
      auto it = r.params.find(k);
      return it == r.params.end() ? std::string() : it->second;
    };
    std::lock_guard lock(st->mutex);
    for (const auto& res : st->results) {
      if (res.user_id == get("userId") && res.event_id == get("eventId") && res.share_code == get("shareCode"))
        return FakeReply::json(200, Json{{"id", res.id}, {"finalized", res.finalized}});
    }
    return error(404, "Result not found");
  });
  backend.route("POST", "/api/results", [st, be](const FakeRequest& r) {
    if (!be->has_device_token(r)) return error(401, "Sign in required");
    StoredResult res;
    for (const auto& p : r.parts) {
      if (!p.file_name.empty()) continue;
      res.fields.emplace_back(p.name, p.content);
    }
    auto field = [&](const char* k) { return field_part(r, k) ? field_part(r, k)->content : std::string(); };
    res.user_id = field("userId");
    res.event_id = field("eventId");
    res.share_code = field("shareCode");
    if (res.user_id != be->user_of(r).value_or("")) return error(403, "Forbidden");
    std::lock_guard lock(st->mutex);
    for (const auto& p : r.parts) {
      if (p.file_name.empty()) continue;
      if (p.name == "image") {
        res.image = p.content;
        res.image_file_name = p.file_name;
      } else if (p.name == "originals") {
        res.originals.push_back(p);
      }
    }
    if (auto* named = field_part(r, "__brivantis_uploads")) {
      Json list = Json::parse(named->content, nullptr, false);
      if (!list.is_array() || list.size() != 1) return error(400, "Invalid transferred files");
      auto it = st->transfers.find(list[0].value("id", ""));
      if (it == st->transfers.end() || it->second.deleted || it->second.data.size() != it->second.length)
        return error(400, "Transfer incomplete");
      res.image = it->second.data;
      res.image_file_name = "(transfer)";
    }
    if (res.image.empty()) return error(400, "Result image missing");
    for (const auto& existing : st->results) {
      if (existing.share_code == res.share_code) return error(409, "Result already registered");
    }
    res.id = "res_" + std::to_string(st->next_result++);
    st->results.push_back(res);
    return FakeReply::json(201, Json{{"id", res.id}, {"finalized", false}});
  });
  backend.route("PATCH", "/api/results/([A-Za-z0-9_-]+)/([A-Za-z0-9_-]+)", [st, be](const FakeRequest& r) {
    if (!be->has_device_token(r)) return error(401, "Sign in required");
    if (r.matches[0] != be->user_of(r).value_or("")) return error(403, "Forbidden");
    auto* finalize = field_part(r, "finalize");
    if (!finalize || finalize->content != "true") return error(400, "Nothing to change");
    std::lock_guard lock(st->mutex);
    for (auto& res : st->results) {
      if (res.id == r.matches[1]) {
        res.finalized = true;
        return FakeReply::json(200, Json{{"id", res.id}, {"finalized", true}});
      }
    }
    return error(404, "Result not found");
  });
  backend.route("POST", "/api/results/([A-Za-z0-9_-]+)/([A-Za-z0-9_-]+)/animated", [st, be](const FakeRequest& r) {
    if (!be->has_device_token(r)) return error(401, "Sign in required");
    std::lock_guard lock(st->mutex);
    for (auto& res : st->results) {
      if (res.id != r.matches[1]) continue;
      for (const auto& p : r.parts) {
        if (p.name == "animated") {
          res.clip = p.content;
          res.clip_file_name = p.file_name;
          res.clip_type = p.content_type;
        }
      }
      if (res.clip.empty()) return error(400, "Clip missing");
      return FakeReply::json(200, Json{{"ok", true}});
    }
    return error(404, "Result not found");
  });
  // The public page of a finalised Result.
  backend.route("GET", "/s/([0-9A-Za-z]{21})", [st](const FakeRequest& r) {
    std::lock_guard lock(st->mutex);
    for (const auto& res : st->results) {
      if (res.share_code == r.matches[0] && res.finalized)
        return FakeReply::bytes(200, "<!doctype html><title>" + res.id + "</title>", "text/html");
    }
    return FakeReply::bytes(404, "not found", "text/plain");
  });
}

void FakeUploads::set_transfers_offered(bool offered) {
  std::lock_guard lock(state_->mutex);
  state_->offered = offered;
}
void FakeUploads::set_chunk_size_header(std::optional<std::string> value) {
  std::lock_guard lock(state_->mutex);
  state_->chunk_header = std::move(value);
}
void FakeUploads::interrupt_next_patch(std::size_t bytes, int times) {
  std::lock_guard lock(state_->mutex);
  state_->interrupt_bytes = bytes;
  state_->interrupts = times;
}
void FakeUploads::add_result(StoredResult result) {
  std::lock_guard lock(state_->mutex);
  state_->results.push_back(std::move(result));
}
std::vector<FakeUploads::Transfer> FakeUploads::transfers() const {
  std::lock_guard lock(state_->mutex);
  std::vector<Transfer> out;
  for (const auto& [id, t] : state_->transfers) out.push_back(t);
  return out;
}
std::vector<FakeUploads::StoredResult> FakeUploads::results() const {
  std::lock_guard lock(state_->mutex);
  return state_->results;
}
std::vector<FakeUploads::Authorization> FakeUploads::authorizations() const {
  std::lock_guard lock(state_->mutex);
  return state_->authorizations;
}
std::vector<std::uint64_t> FakeUploads::patch_sizes() const {
  std::lock_guard lock(state_->mutex);
  return state_->patch_sizes;
}

}  // namespace fakes
