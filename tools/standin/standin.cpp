/*
 * Runs a fake back end whose data lives in a folder, so that it outlasts the process.
 * Standin::open attaches the separate fakes to one FakeBackend, loads the folder into them step by
 * step and then adds the gallery's routes; a missing account, Event list or Template index is
 * first written with defaults. From then on requests change only the fakes' memory, and
 * Standin::save brings the folder up to date. The saved_ members of Impl record what the folder
 * already holds: loading fills the two sets, and saving uses all three to skip work.
 */
#include "standin.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <mutex>
#include <set>
#include <span>

#include "base/fsutil.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_face_swap.h"
#include "fakes/fake_horoscope.h"
#include "fakes/fake_templates.h"
#include "fakes/fake_uploads.h"
#include "image/codec.h"
#include "templates/template_media.h"
#include "templates/template_package.h"

namespace standin {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxStateFile = 8u << 20;
// Limits a Result's clip as well as its picture when load_results reads them.
constexpr std::size_t kMaxResultImage = 64u << 20;
// Holds for both kinds of capture. A larger file makes load_processing fail; it is not skipped.
constexpr std::size_t kMaxCapture = 256u << 20;  // a Video AI source video

// A file name the stand-in writes from a back-end id: ASCII letters, digits, "-" and "_".
bool is_state_name(std::string_view id) {
  // Dots and slashes are refused, so an id joined to a folder can't be ".." or lead into another
  // folder. An empty id would name the folder itself.
  return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}
// The brackets make the code the first capture, which the gallery's handlers read as matches[0]. A
// code of another length or with other characters matches no route.
constexpr const char* kShareCode = "([0-9A-Za-z]{21})";

// Passes a read error on unchanged, because load_or_seed has to tell a missing file from other
// failures.
core::Result<Json> read_json(const fs::path& path) {
  auto text = fsutil::read_file(path, kMaxStateFile, "State file too large");
  if (!text) return std::unexpected(text.error());
  // With exceptions turned off, bad text yields a discarded value, which the next line turns into
  // an error.
  Json value = Json::parse(*text, nullptr, false);
  if (value.is_discarded()) return core::fail_other(fmt::format("{} is not JSON", path.string()));
  return value;
}

core::Status write_json(const fs::path& path, const Json& value) {
  return fsutil::write_file_atomic(path, value.dump(2) + "\n");
}

// The value stored at `path`, or `seed` written there first when the file is missing.
core::Result<Json> load_or_seed(const fs::path& path, const Json& seed) {
  auto value = read_json(path);
  // Only a missing file is seeded. One that is damaged, too large or unreadable is returned as an
  // error, so a hand-edited file with a typing mistake is not replaced by the defaults.
  if (value || !value.error().is_not_found()) return value;
  if (auto st = write_json(path, seed); !st) return std::unexpected(st.error());
  return seed;
}

// A missing key and a value that is not text both give an empty string: {"id": 5} reads like {}.
// Callers therefore check just for empty. An entry that is not an object also gives empty, since
// find() returns end() for it.
std::string text_of(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Judges by the first bytes alone. Whatever is neither PNG nor GIF counts as JPEG, and so does an
// empty string.
std::string image_type(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG")) return "image/png";
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
  return "image/jpeg";
}
// The file a picture of that type is kept in.
std::string image_file(std::string_view type) {
  return type == "image/png" ? "result.png" : type == "image/gif" ? "result.gif" : "result.jpg";
}

// A Result's clip is an animation shown as a picture (an Animated GIF) or a video that plays: what
// the booth said it sent, else what its bytes are.
std::string clip_type_of(std::string_view said, std::string_view bytes) {
  // GIF bytes win over what was said: "video/mp4" with bytes that begin GIF89a becomes image/gif.
  // Otherwise "video/webm" is kept, while an empty or unrelated type becomes video/mp4.
  if (said == "image/gif" || image_type(bytes) == "image/gif") return "image/gif";
  return said.starts_with("video/") ? std::string(said) : std::string("video/mp4");
}

// Works character by character, so the "&" of an escape it has just added is not escaped again.
// Single quotes stay as they are, so an attribute that takes this text must use double quotes.
std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

constexpr int kWaitingRefreshSeconds = 3;

// A page of the gallery; one that waits for the booth (`refresh_seconds` > 0) loads itself again.
fakes::FakeReply page(int status, std::string_view title, std::string_view body, int refresh_seconds = 0) {
  const std::string refresh =
      refresh_seconds > 0 ? fmt::format("<meta http-equiv=\"refresh\" content=\"{}\">", refresh_seconds) : "";
  // Doubled braces are fmt's way to write the single braces of the style sheet; {0}, {1} and {2}
  // are the title, the body and the refresh tag.
  return fakes::FakeReply::bytes(
      status,
      fmt::format("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">{2}<meta name=\"viewport\" "
                  "content=\"width=device-width,initial-scale=1\"><title>{0}</title><style>body{{font-family:"
                  "sans-serif;background:#f4f1fb;color:#1f1535;margin:0;padding:24px;text-align:center}}"
                  "img,video{{max-width:100%;max-height:80vh;border-radius:12px;box-shadow:0 4px 24px #0003}}"
                  "a{{color:#6d28d9}}li{{margin:6px}}</style></head><body><h1>{0}</h1>{1}</body></html>",
                  html_escape(title), body, refresh),
      "text/html; charset=utf-8");
}

// One built-in Template. The number of slots is also its shot count, and the title band has to lie
// below the lowest frame: in the first shape that frame ends at 1130 + 460 + 14 = 1604 and the
// title starts at 1630.
struct TemplateShape {
  const char* id;
  const char* name;
  std::uint32_t width, height;
  std::vector<std::array<int, 4>> slots;  // x, y, width, height
  std::array<std::uint8_t, 3> colour;
  std::uint32_t title_top, title_height;
};

// The base picture: a coloured card, white frames where the photos go and the title below them.
core::Result<std::vector<std::uint8_t>> base_picture(const TemplateShape& t) {
  image::RgbaImage img(t.width, t.height, t.colour[0], t.colour[1], t.colour[2], 255);
  // Paints x0 up to but not including x1, likewise for y, and cuts the rectangle at the picture's
  // edges so that no write leaves the pixel buffer.
  auto fill = [&](int x0, int y0, int x1, int y1, std::uint8_t v) {
    for (int y = std::max(y0, 0); y < std::min(y1, int(t.height)); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, int(t.width)); ++x) {
        std::uint8_t* p = &img.pixels[(std::size_t(y) * t.width + std::size_t(x)) * 4];
        p[0] = p[1] = p[2] = v;
      }
  };
  // The frame stands out 14 pixels on every side of the slot: {90, 90, 1020, 460} is painted from
  // 76 to 1124 across and from 76 to 564 down.
  for (const auto& [x, y, w, h] : t.slots) fill(x - 14, y - 14, x + w + 14, y + h + 14, 250);
  template_media::TextParams tp;
  tp.text = t.name;
  tp.width = t.width;
  tp.height = t.title_height;
  tp.size = float(t.title_height) * 0.55f;
  tp.colour = "#FFFFFF";
  auto title = template_media::render_code_text_image(tp);
  if (!title) return core::fail_other("Could not draw the Template title: " + title.error());
  // Rows that would fall below the card are left out.
  for (std::uint32_t y = 0; y < title->height && t.title_top + y < t.height; ++y)
    for (std::uint32_t x = 0; x < title->width; ++x) {
      const std::uint8_t* s = &title->pixels[(std::size_t(y) * title->width + x) * 4];
      std::uint8_t* d = &img.pixels[(std::size_t(t.title_top + y) * t.width + x) * 4];
      // Mixes the title over the card by the title's alpha. White at alpha 128 over 40 gives (255
      // * 128 + 40 * 127) / 255 = 147. The card's own alpha is not touched and stays 255.
      for (int c = 0; c < 3; ++c) d[c] = std::uint8_t((s[c] * s[3] + d[c] * (255 - s[3])) / 255);
    }
  auto png = image::encode_png(img);
  if (!png) return core::fail_other("Could not encode the Template picture: " + png.error());
  return std::move(*png);
}

}  // namespace

// The values follow the order id, email, password, name, the same order load_account fills in.
Account default_account() { return {"standin-user", "booth@standin.local", "standin-booth", "Stand-in Booth"}; }

// photoTemplateIds must name ids that default_templates creates, or the Event would offer
// Templates the account does not have.
Json default_event() {
  return Json{{"id", kEventId},
              {"name", "Stand-in Party"},
              {"boothSettings",
               {{"enabledModes", Json::array({"photo", "animated", "reviewai"})},
                {"photoTemplateIds", Json::array({kStripTemplateId, kDuoTemplateId})},
                {"resultQrCodeEnabled", true},
                {"resultPrintEnabled", true},
                {"resultDownloadEnabled", true},
                {"resultNewSessionEnabled", true},
                {"autoPrint", false}}}};
}

// Builds each package from its shape, with a drawn picture and a document that describes it. The
// first failure ends the whole call, so a caller never gets a partial list.
core::Result<std::vector<SeedTemplate>> default_templates() {
  const std::vector<TemplateShape> shapes = {
      {kStripTemplateId,
       "Stand-in Column",
       1200,
       1800,
       {{90, 90, 1020, 460}, {90, 610, 1020, 460}, {90, 1130, 1020, 460}},
       {109, 40, 217},
       1630,
       130},
      {kDuoTemplateId,
       "Stand-in Pair",
       1800,
       1200,
       {{100, 100, 760, 860}, {940, 100, 760, 860}},
       {13, 128, 120},
       1010,
       140},
      {kFrameTemplateId, "Stand-in Frame", 1200, 1500, {{100, 100, 1000, 1100}}, {180, 120, 40}, 1260, 140},
  };
  std::vector<SeedTemplate> out;
  for (const auto& t : shapes) {
    Json slots = Json::array();
    for (std::size_t i = 0; i < t.slots.size(); ++i) {
      const auto& [x, y, w, h] = t.slots[i];
      // Shots are numbered from 1, hence i + 1.
      slots.push_back({{"x", x}, {"y", y}, {"width", w}, {"height", h}, {"actionNumber", i + 1}});
    }
    templates::TemplatePackage pkg;
    pkg.document = Json{{"id", t.id},
                        {"name", t.name},
                        {"width", t.width},
                        {"height", t.height},
                        {"shotCount", t.slots.size()},
                        {"imageUrl", "assets/base.png"},
                        {"slots", slots},
                        {"imageLayers", Json::array()}};
    auto picture = base_picture(t);
    if (!picture) return std::unexpected(picture.error());
    // The key has to equal the document's imageUrl, which is how the package refers to its
    // picture.
    pkg.assets["assets/base.png"] = std::move(*picture);
    auto bytes = templates::write_template_package(pkg);
    if (!bytes) {
      return core::fail_other(
          fmt::format("Could not pack Template {}: {}", t.id, templates::package_error_name(bytes.error())));
    }
    // The short record for the Template list. It repeats the size and shot count of the document,
    // so a change to one belongs in both. The fixed updatedAt makes every seeding give the same
    // record.
    out.push_back({Json{{"id", t.id},
                        {"name", t.name},
                        {"updatedAt", "2026-01-01T00:00:00.000Z"},
                        {"width", t.width},
                        {"height", t.height},
                        {"shotCount", t.slots.size()}},
                   std::move(*bytes)});
  }
  return out;
}

struct Standin::Impl {
  fs::path dir;
  Account account;
  fakes::FakeBackend backend;
  // The fakes are optional because open() creates them once the backend exists. The load steps use
  // them unchecked, so they must be created first. Being declared after backend, they are
  // destroyed before it.
  std::optional<fakes::FakeTemplateCloud> templates;
  std::optional<fakes::FakeUploads> uploads;
  std::optional<fakes::FakeAiStyles> ai_styles;          // the built-in AI Style catalog
  std::optional<fakes::FakeHoroscope> horoscope;         // Horoscope decks, card backs, card pictures and layouts
  std::optional<fakes::FakeAiProcessing> ai_processing;  // AI jobs: captures, submissions, outputs
  std::optional<fakes::FakeFaceSwap> face_swap;          // the account's Face Swap Styles and settings
  // Mutable, as are the three members below, because save() is const yet has to lock and to note
  // what it wrote.
  mutable std::mutex save_mutex;
  mutable std::set<std::string> saved_results;         // the finalised Results in the folder (saved_key)
  mutable std::set<std::string> saved_captures;        // "captures/<id>" and "video-captures/<id>" in the folder
  // Empty until the first save. Loading does not set it, so the first save of every run writes
  // jobs.json.
  mutable std::optional<std::uint64_t> saved_changes;  // the processing state last written

  fs::path results_dir() const { return dir / "results"; }

  // Has to be the first load step: Events and history are stored under account.id.
  core::Status load_account() {
    const Account d = default_account();
    auto doc = load_or_seed(dir / "account.json",
                            Json{{"id", d.id}, {"email", d.email}, {"password", d.password}, {"name", d.name}});
    if (!doc) return std::unexpected(doc.error());
    account = {text_of(*doc, "id"), text_of(*doc, "email"), text_of(*doc, "password"), text_of(*doc, "name")};
    // text_of gives empty for a missing value and for one that is not text, so both are refused
    // here. A missing name is no error; the email takes its place.
    if (account.id.empty() || account.email.empty() || account.password.empty())
      return core::fail_other("account.json needs the texts \"id\", \"email\" and \"password\"");
    if (account.name.empty()) account.name = account.email;
    backend.add_user({account.id, account.email, account.password,
                      Json{{"id", account.id}, {"name", account.name}, {"email", account.email}}});
    return {};
  }

  core::Status load_events() {
    // An existing empty list is kept as it is; the default Event is added only when the file is
    // missing.
    auto events = load_or_seed(dir / "events.json", Json::array({default_event()}));
    if (!events) return std::unexpected(events.error());
    if (!events->is_array()) return core::fail_other("events.json must hold a list of Events");
    backend.set_events(account.id, events->get<std::vector<Json>>());
    return {};
  }

  // The account's processing history (Cloud History), when the state holds a history.json.
  core::Status load_history() {
    // Optional and never seeded. save() does not write this file.
    if (!fs::exists(dir / "history.json")) return {};
    auto history = read_json(dir / "history.json");
    if (!history) return std::unexpected(history.error());
    if (!history->is_array()) return core::fail_other("history.json must hold a list of history records");
    backend.set_history(account.id, history->get<std::vector<Json>>());
    return {};
  }

  core::Status load_templates() {
    const fs::path folder = dir / "templates";
    // The index alone decides whether to seed. Without it the built-in packages are written again,
    // over files of the same name.
    if (!fs::exists(folder / "index.json")) {
      auto seed = default_templates();
      if (!seed) return std::unexpected(seed.error());
      Json index = Json::array();
      for (const auto& t : *seed) {
        const std::string id = t.record["id"].get<std::string>();
        std::string_view bytes(reinterpret_cast<const char*>(t.package.data()), t.package.size());
        if (auto st = fsutil::write_file_atomic(folder / (id + std::string(templates::kPackageExtension)), bytes); !st)
          return st;
        index.push_back(t.record);
      }
      // Written after all the packages, so a seeding that breaks off leaves no index and is
      // repeated at the next start.
      if (auto st = write_json(folder / "index.json", index); !st) return st;
    }
    // Read back even straight after seeding, so both cases take the same path into the fake.
    auto index = read_json(folder / "index.json");
    if (!index) return std::unexpected(index.error());
    if (!index->is_array()) return core::fail_other("templates/index.json must hold a list of Template records");
    for (const auto& record : *index) {
      const std::string id = text_of(record, "id");
      auto package = fsutil::read_file(folder / (id + std::string(templates::kPackageExtension)),
                                       templates::kMaxArchiveBytes, "Template package too large");
      // A package that exists but can't be read, or is too large, stops the start; only a missing
      // one is tolerated.
      if (package)
        templates->put(record, std::move(*package));
      else if (package.error().is_not_found())
        templates->put(record);  // listed without a package: its download answers 404
      else
        return std::unexpected(package.error());
    }
    return {};
  }

  // Skips a folder it can't use, where the other load steps report an error, so one damaged Result
  // does not keep the back end from starting.
  core::Status load_results() {
    std::error_code ec;
    // With an error code given, a results folder that does not exist yet simply yields no entries.
    for (const auto& entry : fs::directory_iterator(results_dir(), ec)) {
      auto meta = read_json(entry.path() / "result.json");
      if (!meta) continue;
      fakes::FakeUploads::StoredResult r;
      r.id = text_of(*meta, "id");
      r.user_id = text_of(*meta, "userId");
      r.event_id = text_of(*meta, "eventId");
      r.share_code = text_of(*meta, "shareCode");
      r.image_file_name = text_of(*meta, "imageFile");
      r.finalized = meta->value("finalized", false);
      if (r.share_code.empty()) continue;
      if (auto clip_file = text_of(*meta, "clipFile"); !clip_file.empty()) {
        auto clip = fsutil::read_file(entry.path() / clip_file, kMaxResultImage);
        // A Result that names a clip is dropped when the clip can't be read, even if its picture
        // is there.
        if (!clip) continue;
        r.clip = std::move(*clip);
        r.clip_type = clip_type_of(text_of(*meta, "clipType"), r.clip);
      }
      // A missing picture is accepted as long as there is a clip, since a Result may consist of a
      // clip alone.
      auto image = fsutil::read_file(entry.path() / r.image_file_name, kMaxResultImage);
      if (image) r.image = std::move(*image);
      if (r.image.empty() && r.clip.empty()) continue;
      // A staged Result is written again once the booth finalises it.
      if (r.finalized) saved_results.insert(saved_key(r));
      // Moves r away, so the key above has to be taken first. It also needs the clip loaded,
      // because the key differs with and without one.
      uploads->add_result(std::move(r));
    }
    return {};
  }

  fs::path processing_dir() const { return dir / "processing"; }

  // The remote jobs of every mode with the captures they were made from, as saved by save_processing.
  core::Status load_processing() {
    // The captures are collected before the jobs, because each job is joined to its bytes by the
    // ids in its body.
    fakes::FakeAiProcessing::Stored stored;
    for (const char* kind : {"captures", "video-captures"}) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(processing_dir() / kind, ec)) {
        const std::string id = entry.path().filename().string();
        // Passes over names that save_processing would not have written, such as one with a dot in
        // it.
        if (!is_state_name(id)) continue;
        auto bytes = fsutil::read_file(entry.path(), kMaxCapture);
        if (!bytes) return std::unexpected(bytes.error());
        (std::string_view(kind) == "captures" ? stored.captures : stored.video_captures)[id] = std::move(*bytes);
        // Tells save_processing that this file is already in the folder.
        saved_captures.insert(std::string(kind) + "/" + id);
      }
    }
    if (!fs::exists(processing_dir() / "jobs.json")) return {};
    auto jobs = read_json(processing_dir() / "jobs.json");
    if (!jobs) return std::unexpected(jobs.error());
    if (!jobs->is_array()) return core::fail_other("processing/jobs.json must hold a list of jobs");
    for (const auto& j : *jobs) {
      fakes::FakeAiProcessing::RemoteJob job;
      job.id = text_of(j, "id");
      job.user_id = text_of(j, "userId");
      job.key = text_of(j, "key");
      job.body = j.value("body", Json::object());
      job.polls = j.value("polls", std::size_t{0});
      // A job without an id, a key or an object as its body is dropped; the others still load.
      if (job.id.empty() || job.key.empty() || !job.body.is_object()) continue;
      // Copied, not moved: a second job may name the same capture, and the captures themselves
      // also go to restore(). A job whose capture is not found is kept without bytes.
      if (auto c = stored.captures.find(text_of(job.body, "captureId")); c != stored.captures.end())
        job.capture = c->second;
      if (auto v = stored.video_captures.find(text_of(job.body, "videoCaptureId")); v != stored.video_captures.end())
        job.video = v->second;
      stored.jobs.push_back(std::move(job));
    }
    ai_processing->restore(std::move(stored));
    return {};
  }

  // Writes the captures not in the folder yet and the job list, when the processing state moved.
  core::Status save_processing() const {
    // Taken before stored(). If a request changes the state between the two calls, the older count
    // is remembered and the next save writes again; in the other order that change could be
    // missed.
    const std::uint64_t changes = ai_processing->changes();
    if (saved_changes == changes) return {};
    const auto stored = ai_processing->stored();
    for (const auto& [kind, captures] :
         {std::pair{"captures", &stored.captures}, std::pair{"video-captures", &stored.video_captures}})
      for (const auto& [id, bytes] : *captures) {
        const std::string name = std::string(kind) + "/" + id;
        // A capture is written once under its id and taken as unchanging after that.
        if (!is_state_name(id) || saved_captures.contains(name)) continue;
        if (auto st = fsutil::write_file_atomic(processing_dir() / kind / id, bytes); !st) return st;
        // Noted only after the write succeeded, so a failed capture is tried again at the next
        // save.
        saved_captures.insert(name);
      }
    Json jobs = Json::array();
    for (const auto& job : stored.jobs)
      jobs.push_back(
          Json{{"id", job.id}, {"userId", job.user_id}, {"key", job.key}, {"body", job.body}, {"polls", job.polls}});
    // The list is written whole and after the captures, so it does not name a new capture before
    // that file exists.
    if (auto st = write_json(processing_dir() / "jobs.json", jobs); !st) return st;
    // Reached only when every write succeeded; an early return leaves the old count, and the next
    // save starts over.
    saved_changes = changes;
    return {};
  }

  // A finalised Result is written once, and again when a clip reaches it afterwards (a photo's Live clip).
  static std::string saved_key(const fakes::FakeUploads::StoredResult& r) {
    // A photo saved as CODE gets the key CODE+clip once its clip arrives. That key is not in
    // saved_results yet, so save() writes the Result a second time.
    return r.clip.empty() ? r.share_code : r.share_code + "+clip";
  }

  // Hands out a copy, so a handler works on one state of the Result from start to end. An unknown
  // code gives nullopt.
  std::optional<fakes::FakeUploads::StoredResult> result(const std::string& share_code) const {
    for (auto& r : uploads->results())
      if (r.share_code == share_code) return r;
    return std::nullopt;
  }

  // The gallery a person (or a phone that scanned the QR code) opens: one page per Result, and an
  // index of every Result at the root.
  void install_gallery() {
    // The handlers keep a pointer to this Impl. It lives on the heap behind impl_, so its address
    // does not change.
    backend.route("GET", std::string("/s/") + kShareCode, [this](const fakes::FakeRequest& r) {
      auto res = result(r.matches[0]);
      if (!res) {
        return page(404, "Not here yet",
                    "<p>This Result has not reached the gallery yet. This page shows it as soon as the booth "
                    "has uploaded it.</p>",
                    kWaitingRefreshSeconds);
      }
      // The Result's picture (a photo, a strip, an Animated GIF: the animation itself once it has
      // arrived, in place of its still) as a picture, and a clip that is video (an Animated MP4,
      // Video AI, a photo's Live clip) as a video that plays.
      const std::string clip_type = res->clip.empty() ? std::string() : clip_type_of(res->clip_type, res->clip);
      const bool gif = clip_type == "image/gif";
      std::string body;
      if (gif || !res->image.empty()) {
        // A GIF clip takes the place of the still picture; any other clip gets a video player
        // below the picture.
        const std::string src = fmt::format("/s/{}/{}", res->share_code, gif ? "animation" : "image");
        body += fmt::format("<p><img src=\"{0}\" alt=\"Your Result\"></p><p><a href=\"{0}\" download>Download</a></p>",
                            src);
      }
      if (!res->clip.empty() && !gif)
        body += fmt::format(
            "<p><video src=\"/s/{0}/video\" controls autoplay muted loop playsinline></video></p>"
            "<p><a href=\"/s/{0}/video\" download>Download the video</a></p>",
            res->share_code);
      if (!res->finalized) body += "<p>Still uploading…</p>";
      // A staged Result keeps reloading until it is finalised; 0 then leaves the refresh tag out.
      return page(200, "Your Result", body, res->finalized ? 0 : kWaitingRefreshSeconds);
    });
    // The clip, with its own type: a video at /video, an animation at /animation.
    for (const bool video : {true, false}) {
      backend.route("GET", std::string("/s/") + kShareCode + (video ? "/video" : "/animation"),
                    [this, video](const fakes::FakeRequest& r) {
                      auto res = result(r.matches[0]);
                      const std::string type =
                          res && !res->clip.empty() ? clip_type_of(res->clip_type, res->clip) : std::string();
                      // Each address serves one kind. A GIF asked for at /video gives true == true
                      // and a video at /animation gives false == false, and both answer 404, as
                      // does a Result without a clip.
                      if (type.empty() || (type == "image/gif") == video)
                        return fakes::FakeReply::bytes(404, "not found", "text/plain");
                      return fakes::FakeReply::bytes(200, res->clip, type);
                    });
    }
    backend.route("GET", std::string("/s/") + kShareCode + "/image", [this](const fakes::FakeRequest& r) {
      auto res = result(r.matches[0]);
      if (!res) return fakes::FakeReply::bytes(404, "not found", "text/plain");
      return fakes::FakeReply::bytes(200, res->image, image_type(res->image));
    });
    backend.route("GET", "/", [this](const fakes::FakeRequest&) {
      std::string list;
      // Staged Results are listed too, as nothing here looks at finalized.
      for (const auto& res : uploads->results())
        list += fmt::format("<li><a href=\"/s/{0}\">{0}</a></li>", html_escape(res.share_code));
      return page(
          200, "Stand-in gallery",
          list.empty() ? std::string("<p>No Results yet.</p>") : "<ul style=\"list-style:none\">" + list + "</ul>");
    });
  }
};

Standin::Standin() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as the unique_ptr needs in order to delete it.
Standin::~Standin() = default;

core::Result<std::unique_ptr<Standin>> Standin::open(const fs::path& state_dir) {
  std::unique_ptr<Standin> s(new Standin());
  Impl& m = *s->impl_;
  m.dir = state_dir;
  std::error_code ec;
  // A folder that already exists is not an error, so the same call serves the first start and
  // later ones.
  fs::create_directories(state_dir, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec, state_dir.string()));
  m.templates.emplace(m.backend);
  m.uploads.emplace(m.backend);
  m.ai_styles.emplace(m.backend);
  m.ai_processing.emplace(m.backend);
  m.horoscope.emplace(m.backend);
  m.face_swap.emplace(m.backend);
  // Runs the steps in this order and stops at the first error, which also discards the half-loaded
  // object. The account comes first because later steps use its id.
  for (auto step : {&Impl::load_account, &Impl::load_events, &Impl::load_history, &Impl::load_templates,
                    &Impl::load_results, &Impl::load_processing})
    if (auto st = (m.*step)(); !st) return std::unexpected(st.error());
  m.install_gallery();
  // Styles of the signed-in account for an Event that offers Face Swap: at least one of every type
  // the booth lets a guest choose, so that each choice leads to a Result.
  m.face_swap->set_styles({{"standin-solo", m.account.id, "Stand-in Portrait", "female"},
                           {"standin-duo", m.account.id, "Stand-in Pair", "couple"},
                           {"standin-gent", m.account.id, "Stand-in Gentleman", "male"}});
  return s;
}

std::string Standin::origin() const { return impl_->backend.origin(); }
const Account& Standin::account() const { return impl_->account; }

// Can be called again and again: it writes what has changed and stops at the first error, leaving
// the rest to the next call.
core::Status Standin::save() const {
  const Impl& m = *impl_;
  std::lock_guard lock(m.save_mutex);
  auto events = m.backend.events_of(m.account.id);
  // Compares with the file itself, so an unchanged list is not rewritten. A missing or unreadable
  // file, or one edited while the program runs, is replaced by the list in memory.
  if (auto current = read_json(m.dir / "events.json"); !current || *current != Json(events)) {
    if (auto st = write_json(m.dir / "events.json", events); !st) return st;
  }
  for (const auto& r : m.uploads->results()) {
    if (m.saved_results.contains(Impl::saved_key(r)) || r.share_code.empty()) continue;
    const fs::path folder = m.results_dir() / r.share_code;
    // Without a picture this is still "result.jpg", though no such file is written; load_results
    // then relies on the clip.
    const std::string file = image_file(image_type(r.image));
    if (!r.image.empty())
      if (auto st = fsutil::write_file_atomic(folder / file, r.image); !st) return st;
    Json meta = {{"id", r.id},        {"userId", r.user_id},     {"eventId", r.event_id}, {"shareCode", r.share_code},
                 {"imageFile", file}, {"finalized", r.finalized}};
    if (!r.clip.empty()) {
      const std::string clip_type = clip_type_of(r.clip_type, r.clip);
      const std::string clip_file = clip_type == "image/gif" ? "animation.gif" : "result.mp4";
      if (auto st = fsutil::write_file_atomic(folder / clip_file, r.clip); !st) return st;
      meta["clipFile"] = clip_file;
      meta["clipType"] = clip_type;
    }
    // Written after the picture and the clip. load_results ignores a folder without it, so a new
    // Result whose saving broke off is not loaded in part.
    if (auto st = write_json(folder / "result.json", meta); !st) return st;
    // A staged Result is not remembered, so every save writes it again until it is finalised.
    if (r.finalized) m.saved_results.insert(Impl::saved_key(r));
  }
  return m.save_processing();
}

}  // namespace standin
