/*
 * Serves resumable transfers and the Result gallery to tests from one in-memory State. The
 * constructor registers route handlers that share ownership of that State with the FakeUploads
 * object, while the knobs and the snapshot getters work on it under the same mutex. A client
 * creates a transfer, appends chunks at the offset HEAD reports, then names the transfer's id in a
 * registration or a clip upload, where named_transfer checks that it is complete and intact before
 * its bytes are taken. POST /api/results builds its Result in a local and stores it as the last
 * step, so a refused registration leaves no Result behind.
 */
#include "fakes/fake_uploads.h"

#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <random>
#include <variant>

namespace fakes {
namespace {

// Digests and base64 come from OpenSSL, not from the program under test.
std::string sha256_raw(std::string_view bytes) {
  // Sized for the largest digest OpenSSL has; `n` comes back as 32 for SHA-256. The digest may
  // contain zero bytes, so the string is built from pointer and length.
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(md), n);
}

std::string hex(std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Read as unsigned so that a byte from 0x80 up gives a valid index: 0xAF becomes kHex[10] and
  // kHex[15], "af".
  for (unsigned char c : raw) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string base64(std::string_view raw) {
  // EVP_EncodeBlock writes four characters for each group of three bytes begun, then a terminating
  // NUL, hence the + 1. A 32-byte digest takes 4 * 11 + 1 = 45 bytes here and is cut to 44 below.
  std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> unbase64(std::string_view text) {
  // An empty value counts as malformed, and EVP_DecodeBlock takes whole groups of four characters.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock returns three bytes for every group, padding included. "TQ==" gives n = 3, and
  // taking off the pad of 2 leaves the one byte "M".
  std::size_t pad = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  out.resize(static_cast<std::size_t>(n) - pad);
  // Encoding again catches what the decoder tolerates: "TR==" also decodes to "M", but "M" encodes
  // to "TQ==".
  if (base64(out) != text) return std::nullopt;  // only the canonical form
  return out;
}

// Upper case is refused because named_transfer compares this text with the output of hex(), which
// is lower case.
bool is_lower_hex64(std::string_view s) {
  return s.size() == 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "key b64,key b64,…" into its decoded values; nothing when a pair is malformed.
std::optional<std::map<std::string, std::string>> parse_metadata(std::string_view text) {
  // For "filename YS5qcGc=" the map gets filename → "a.jpg". An empty text gives an empty map,
  // which the creation route then refuses because its keys are missing.
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    auto comma = text.find(',');
    // Without a comma, find gives npos and substr takes all that is left, so the last pair needs
    // no special case.
    std::string_view pair = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    auto space = pair.find(' ');
    // A space in front means an empty key, and no space means a key without a value.
    if (space == 0 || space == std::string_view::npos) return std::nullopt;
    auto value = unbase64(pair.substr(space + 1));
    // emplace reports false for a key already present, so a repeated key refuses the whole header
    // instead of one value winning.
    if (!value || !out.emplace(std::string(pair.substr(0, space)), *value).second) return std::nullopt;
  }
  return out;
}

FakeReply error(int status, const std::string& text) { return FakeReply::json(status, Json{{"error", text}}); }

// An empty body with the tus version header: the client has only the status to tell one refusal
// from another.
FakeReply tus_reply(int status) {
  FakeReply r = FakeReply::bytes(status, "", "text/plain");
  r.headers.emplace_back("Tus-Resumable", "1.0.0");
  return r;
}

// Finds text fields only: a file part of the same name is passed over. The first match wins, and
// the pointer leads into `r.parts`, so it is good only as long as the request.
const FakePart* field_part(const FakeRequest& r, const std::string& name) {
  for (const auto& p : r.parts)
    if (p.name == name && p.file_name.empty()) return &p;
  return nullptr;
}

}  // namespace

struct FakeUploads::State {
  // The complete, intact transfer that the registration field names for the file part `field`; an
  // error reply otherwise.
  std::variant<Transfer, FakeReply> named_transfer(const FakePart& named, const std::string& field) {
    // The caller must hold `mutex`, which is not locked here because it cannot be taken twice.
    // Parsing without exceptions turns bad JSON into a value that is not an array, so it ends in
    // the 400 below. The accepted shape is one entry, as in [{"field": "image", "id": "<transfer
    // id>"}]; `list` is not const, so a missing "id" reads as null and fails the string test.
    Json list = Json::parse(named.content, nullptr, false);
    if (!list.is_array() || list.size() != 1 || !list[0].is_object() || list[0].value("field", "") != field ||
        !list[0]["id"].is_string())
      return error(400, "Invalid transferred files");
    auto it = transfers.find(list[0]["id"].get<std::string>());
    if (it == transfers.end() || it->second.deleted) return error(400, "Transfer unknown");
    const Transfer& t = it->second;
    // Size is tested before the digest, so a half-sent file is reported as incomplete and not as
    // corrupt.
    if (t.data.size() != t.length) return error(400, "Transfer incomplete");
    // The checksum of a PATCH covers its own chunk; this one covers the assembled file against the
    // digest given at creation.
    if (hex(sha256_raw(t.data)) != t.sha256) return error(400, "Transferred file does not match its digest");
    return t;
  }

  // Guards every member below. Handlers and test threads both reach them.
  std::mutex mutex;
  bool offered = true;
  // Kept as text and sent as it is, so a value that is not a number can be served too; unset
  // leaves the header out.
  std::optional<std::string> chunk_header;
  // Used together with `interrupts`, the number of PATCH requests still to be cut short.
  std::size_t interrupt_bytes = 0;
  int interrupts = 0;
  // By transfer id. A deleted transfer stays here with its flag set: HEAD, PATCH and registrations
  // treat it as unknown, while transfers() still shows it.
  std::map<std::string, Transfer> transfers;
  std::vector<StoredResult> results;
  std::vector<Authorization> authorizations;
  std::vector<AnimatedVideo> animated_videos;
  std::vector<std::uint64_t> patch_sizes;
  // The number in the next "res_<n>" id; add_result may raise it.
  int next_result = 1;
};

FakeUploads::FakeUploads(FakeBackend& backend) : state_(std::make_shared<State>()) {
  // Each handler copies this shared pointer, so the State lives as long as the last of them. The
  // backend is held by a plain pointer and must outlive any call to its handlers.
  auto st = state_;
  FakeBackend* be = &backend;
  // The one capture group arrives as matches[0]. The map is searched for the exact text, so an id
  // sent in another letter case than the stored one is not found.
  const std::string kId = "([0-9a-fA-F]{64})";

  // ---- transfers ----
  backend.route("OPTIONS", "/api/desktop/transfers", [st](const FakeRequest&) {
    std::lock_guard lock(st->mutex);
    // Withdraws the offer only: the other transfer routes go on working when this one answers 404.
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
    // Digits only and 18 at most, so the stoull below can neither throw nor overflow: eighteen
    // nines are well under 2^64.
    if (r.header("Tus-Resumable") != std::optional<std::string>("1.0.0") || !length || !metadata || length->empty() ||
        length->find_first_not_of("0123456789") != std::string::npos || length->size() > 18)
      return error(400, "Invalid transfer");
    auto meta = parse_metadata(*metadata);
    // The order matters: `at` throws on a missing key, so `contains` has to come first.
    if (!meta || !meta->contains("filename") || !meta->contains("filetype") || !meta->contains("sha256") ||
        !is_lower_hex64(meta->at("sha256")))
      return error(400, "Invalid transfer metadata");
    Transfer t;
    t.id = random_hex(64);
    t.length = std::stoull(*length);
    // The header's own text, not the decoded values, because HEAD compares it character for
    // character.
    t.metadata = *metadata;
    t.file_name = meta->at("filename");
    t.file_type = meta->at("filetype");
    t.sha256 = meta->at("sha256");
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
    // Resuming requires the metadata the transfer was created with, so a client cannot carry on
    // with another file under this id.
    if (r.header("Upload-Metadata") != std::optional<std::string>(it->second.metadata)) return tus_reply(400);
    FakeReply reply = tus_reply(200);
    // The bytes actually held, which is how a client learns how much of an interrupted chunk
    // arrived.
    reply.headers.emplace_back("Upload-Offset", std::to_string(it->second.data.size()));
    reply.headers.emplace_back("Upload-Length", std::to_string(it->second.length));
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
  });
  backend.route("PATCH", "/api/desktop/transfers/" + kId, [st, be](const FakeRequest& r) {
    if (!be->has_device_token(r)) return error(401, "Sign in required");
    std::lock_guard lock(st->mutex);
    // Counted before the checks that follow, so refused chunks appear in patch_sizes() as well; a
    // request without a device token does not.
    st->patch_sizes.push_back(r.body.size());
    auto it = st->transfers.find(r.matches[0]);
    if (it == st->transfers.end() || it->second.deleted) return tus_reply(404);
    Transfer& t = it->second;
    if (r.header("Content-Type") != std::optional<std::string>("application/offset+octet-stream"))
      return tus_reply(415);
    auto offset = r.header("Upload-Offset");
    // The offset must be exactly the size held. If a chunk was stored but its reply was lost,
    // sending it again from the old offset gives 409 instead of appending it twice.
    if (!offset || std::stoull(*offset) != t.data.size()) return tus_reply(409);
    std::string expected = "sha256 " + base64(sha256_raw(r.body));
    // The checksum is the base64 of the raw digest, not of its hexadecimal form. On a mismatch
    // nothing is kept, so the same offset stays valid for another try.
    if (r.header("Upload-Checksum") != std::optional<std::string>(expected)) return tus_reply(460);
    // A chunk that overshoots is refused whole: with a length of 100 and 90 held, 20 more bytes
    // give 413 and 90 stay held. Ten more would complete the transfer.
    if (t.data.size() + r.body.size() > t.length) return tus_reply(413);
    // Reached only by a chunk that passed every check above, so a refused PATCH does not use up an
    // interruption.
    if (st->interrupts > 0) {
      --st->interrupts;
      // With interrupt_bytes at 1000, a chunk of 4000 bytes moves the offset on by 1000. A limit
      // larger than the chunk stores all of it, and only the reply is lost.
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
    // Marked, not erased, so a test can still see what was sent; deleting it again answers 204
    // too.
    it->second.deleted = true;
    return tus_reply(204);
  });

  // ---- Results ----
  backend.route("POST", "/api/results/authorize", [st, be](const FakeRequest& r) {
    if (!be->has_device_token(r)) return error(401, "Sign in required");
    Json body = r.json();
    // is_object comes first because looking up a key in an array would throw. A key that is
    // missing from the object reads as null and fails its type test.
    if (!body.is_object() || !body["files"].is_array() || body["files"].empty() || !body["shareCode"].is_string())
      return error(400, "Invalid authorization");
    if (body["userId"] != be->user_of(r).value_or("")) return error(403, "Forbidden");
    std::lock_guard lock(st->mutex);
    // The body is kept whole, since the registration later compares its userId and its files.
    Authorization a{random_hex(64), body};
    st->authorizations.push_back(a);
    return FakeReply::json(200, Json{{"id", a.id}});
  });
  backend.route("GET", "/api/results", [st, be](const FakeRequest& r) {
    if (!be->has_device_token(r)) return error(401, "Sign in required");
    // A parameter that was not sent reads as empty, so it matches only a Result whose own value is
    // empty.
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
    // Held until the Result is stored, so that the share code check and the insertion are one
    // step: of two simultaneous requests with the same code, one gets 409.
    std::lock_guard lock(st->mutex);
    for (const auto& p : r.parts) {
      if (p.file_name.empty()) continue;
      // With several image parts the last one stays; originals add up in the order sent, which the
      // authorization check relies on.
      if (p.name == "image") {
        res.image = p.content;
        res.image_file_name = p.file_name;
      } else if (p.name == "originals") {
        res.originals.push_back(p);
      }
    }
    // A named transfer replaces an image part sent along with it. This comes before the test for
    // an empty image, so a registration without an image part can pass.
    if (auto* named = field_part(r, "__brivantis_uploads")) {
      auto transfer = st->named_transfer(*named, "image");
      if (auto* refused = std::get_if<FakeReply>(&transfer)) return *refused;
      const auto& t = std::get<Transfer>(transfer);
      res.image = t.data;
      res.image_file_name = t.file_name;
      res.image_transferred = true;
    }
    if (res.image.empty()) return error(400, "Result image missing");
    // Optional: a registration without this field skips the comparison. It runs after the transfer
    // is resolved, so a transferred image is measured by its real bytes.
    if (auto* named = field_part(r, "authorizationId")) {
      auto a = std::find_if(st->authorizations.begin(), st->authorizations.end(),
                            [&](const Authorization& x) { return x.id == named->content; });
      // An id that was never issued and one issued to another user get the same answer.
      if (a == st->authorizations.end() || a->body.value("userId", "") != res.user_id)
        return error(403, "Unknown authorization");
      // The files the authorization named, in order, against the ones registered.
      std::vector<std::pair<std::string, const std::string*>> sent{{"image", &res.image}};
      for (const auto& o : res.originals) sent.emplace_back("originals", &o.content);
      const Json& files = a->body["files"];
      // The image is always first. With two originals the authorization must list exactly image,
      // originals, originals, each with the right digest and size. Equal counts also keep files[i]
      // in range below.
      bool same = files.size() == sent.size();
      for (std::size_t i = 0; same && i < sent.size(); ++i) {
        const Json& f = files[i];
        same = f.is_object() && f.value("file", "") == sent[i].first &&
               f.value("sha256", "") == hex(sha256_raw(*sent[i].second)) && f["size"].is_number_unsigned() &&
               f["size"].get<std::uint64_t>() == sent[i].second->size();
      }
      if (!same) return error(400, "Authorization does not match the files");
    }
    // Share codes are unique among registrations. A client repeating one whose reply was lost gets
    // 409 and can find the Result through the GET lookup.
    for (const auto& existing : st->results) {
      if (existing.share_code == res.share_code) return error(409, "Result already registered");
    }
    // A staged Result (the queue's photo and AI Results) waits for its PATCH; any other is registered
    // whole by this request (Face Swap, Horoscope, a GIF's preview, a tethered capture).
    res.finalized = field("staging") != "true";
    res.id = "res_" + std::to_string(st->next_result++);
    st->results.push_back(res);
    return FakeReply::json(201, Json{{"id", res.id}, {"finalized", res.finalized}});
  });
  backend.route("PATCH", "/api/results/([A-Za-z0-9_-]+)/([A-Za-z0-9_-]+)", [st, be](const FakeRequest& r) {
    if (!be->has_device_token(r)) return error(401, "Sign in required");
    // The path is <user id>/<Result id>, so matches[0] is the user and matches[1] the Result.
    if (r.matches[0] != be->user_of(r).value_or("")) return error(403, "Forbidden");
    auto* finalize = field_part(r, "finalize");
    if (!finalize || finalize->content != "true") return error(400, "Nothing to change");
    std::lock_guard lock(st->mutex);
    for (auto& res : st->results) {
      if (res.id == r.matches[1]) {
        // Repeating the PATCH changes nothing and answers 200 again.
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
          // Reset because this clip may replace an earlier one that came through a transfer.
          res.clip_transferred = false;
        }
      }
      if (auto* named = field_part(r, "__brivantis_uploads")) {
        auto transfer = st->named_transfer(*named, "animated");
        if (auto* refused = std::get_if<FakeReply>(&transfer)) return *refused;
        const auto& t = std::get<Transfer>(transfer);
        res.clip = t.data;
        res.clip_file_name = t.file_name;
        res.clip_type = t.file_type;
        res.clip_transferred = true;
      }
      if (res.clip.empty()) return error(400, "Clip missing");
      return FakeReply::json(200, Json{{"ok", true}});
    }
    return error(404, "Result not found");
  });
  // An Animated recording's MP4, with the recording's own identity (no Result to finalise).
  backend.route("POST", "/api/results/animated-video", [st, be](const FakeRequest& r) {
    if (!be->has_device_token(r)) return error(401, "Sign in required");
    auto* user = field_part(r, "userId");
    if (!user || user->content != be->user_of(r).value_or("")) return error(403, "Forbidden");
    auto video =
        std::find_if(r.parts.begin(), r.parts.end(), [](const FakePart& p) { return p.name == "resultVideo"; });
    if (video == r.parts.end() || video->content.empty()) return error(400, "Video missing");
    std::lock_guard lock(st->mutex);
    // Recorded before the share code is looked at, so a request without a code, or one refused
    // with 409 below, is in animated_videos() as well.
    st->animated_videos.push_back({user->content, r.parts});
    // The clip is a gallery Result of its own (an Animated recording, a Video AI Result), found again
    // by its share code; sent again, the same Result takes the new clip.
    auto text = [&](const char* k) { return field_part(r, k) ? field_part(r, k)->content : std::string(); };
    const std::string code = text("shareCode");
    if (code.empty()) return FakeReply::json(201, Json{{"ok", true}});
    auto res = std::find_if(st->results.begin(), st->results.end(),
                            [&](const StoredResult& x) { return x.share_code == code; });
    if (res == st->results.end()) {
      // Inserting may move the whole vector, so `res` has to take the iterator that insert
      // returns.
      res = st->results.insert(st->results.end(), StoredResult{});
      res->id = "res_" + std::to_string(st->next_result++);
    } else if (res->user_id != user->content) {
      // The code belongs to another user's Result, which is left untouched.
      return error(409, "Result already registered");
    }
    // The text fields are replaced, not merged. The id, image and originals of an existing Result
    // stay, and it becomes finalised even if it was staged.
    res->fields.clear();
    for (const auto& p : r.parts)
      if (p.file_name.empty()) res->fields.emplace_back(p.name, p.content);
    res->user_id = user->content;
    res->event_id = text("eventId");
    res->share_code = code;
    res->clip = video->content;
    res->clip_file_name = video->file_name;
    res->clip_type = video->content_type;
    res->finalized = true;
    return FakeReply::json(201, Json{{"id", res->id}});
  });
  // The public page of a finalised Result.
  backend.route("GET", "/s/([0-9A-Za-z]{21})", [st](const FakeRequest& r) {
    std::lock_guard lock(st->mutex);
    for (const auto& res : st->results) {
      // A staged Result gives the same 404 as an unknown code until it is finalised.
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
  // Replaces a count still running instead of adding to it, so 0 cancels the interruptions left.
  state_->interrupts = times;
}
void FakeUploads::add_result(StoredResult result) {
  std::lock_guard lock(state_->mutex);
  // A Result kept from an earlier run keeps its id: the ids given from now on come after it.
  if (result.id.starts_with("res_")) {
    // "res_12" makes the next id at least "res_13". "res_", "res_12a" or a number too large for
    // int leave the counter alone, and the max keeps it from going back.
    int n = 0;
    const char* digits = result.id.c_str() + 4;
    const char* end = result.id.c_str() + result.id.size();
    if (auto [p, ec] = std::from_chars(digits, end, n); ec == std::errc() && p == end)
      state_->next_result = std::max(state_->next_result, n + 1);
  }
  // Moved last, because the pointers above lead into its id.
  state_->results.push_back(std::move(result));
}
// Copies in the order of the ids, which are random, not of creation; deleted transfers are
// included.
std::vector<FakeUploads::Transfer> FakeUploads::transfers() const {
  std::lock_guard lock(state_->mutex);
  std::vector<Transfer> out;
  for (const auto& [id, t] : state_->transfers) out.push_back(t);
  return out;
}
// A copy taken under the lock: requests that arrive later do not show in it.
std::vector<FakeUploads::StoredResult> FakeUploads::results() const {
  std::lock_guard lock(state_->mutex);
  return state_->results;
}
std::vector<FakeUploads::AnimatedVideo> FakeUploads::animated_videos() const {
  std::lock_guard lock(state_->mutex);
  return state_->animated_videos;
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
