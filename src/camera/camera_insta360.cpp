/*
 * Turns camera settings into ptzbridge runs and compares each reply with the value asked for. A
 * camera id becomes a USB key, the `list` reply must hold just one camera with that key, and the
 * id from that entry goes into each later run. Settings are applied in list order and stop at the
 * first failure. The last confirmed value of each kind is stored as a JSON array in a document
 * named after a hash of the camera id. Saving reads that document first, then changes the camera,
 * and writes only after the camera has confirmed.
 */
#include "camera/camera_insta360.h"

#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "base/jsonutil.h"
#include "camera/camera.h"
#include "camera/camera_helper.h"
#include "camera/camera_json.h"
#include "core/core.h"
#include "platform/process.h"
#include "store/store.h"

namespace camera {
namespace {

// A level may hold 0 to 255 but is sent as 0 to 100: 42 gives "42" and 180 gives "100". The
// read-back checks clamp the same way, so the two must change together.
std::string percent_text(std::uint8_t v) { return std::to_string(std::min<unsigned>(v, 100)); }

// The hex text serves as a file name, so an id may hold slashes or other characters that a file
// name can't.
std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  std::string out;
  static const char* hex = "0123456789abcdef";
  for (unsigned i = 0; i < len; ++i) {
    // High half first, and a leading zero is kept: byte 0x0f gives "0f".
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

// Invalid UTF-8 sequences become U+FFFD.
std::string utf8_lossy(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    // The first byte decides how long the sequence should be. Bytes 0x80 to 0xc1 and 0xf5 upwards
    // can't start one and get 0, which leads straight to the replacement.
    std::size_t n = 1;
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0xc2 && c <= 0xdf)
      n = 2;
    else if (c >= 0xe0 && c <= 0xef)
      n = 3;
    else if (c >= 0xf0 && c <= 0xf4)
      n = 4;
    else if (c >= 0x80)
      n = 0;
    // The length test comes before substr so that a sequence cut off at the end of the text is
    // replaced, not accepted short.
    if (n >= 1 && i + n <= s.size() && is_valid_utf8(s.substr(i, n))) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append("\xef\xbf\xbd");
      // Only one byte is skipped, so a good character after a broken start survives: e2 82 41
      // gives two replacement characters and then "A".
      ++i;
    }
  }
  return out;
}

// A missing key, or a value such as 1 or "true", counts as false. The type test must come before
// get<bool>, which throws on other types.
bool is_true(const nlohmann::json& reply, const char* key) {
  auto it = reply.find(key);
  return it != reply.end() && it->is_boolean() && it->get<bool>();
}
// Unlike negating is_true, asking for false needs an explicit false in the reply; a missing key is
// a mismatch.
bool is_bool_equal(const nlohmann::json& reply, const char* key, bool want) {
  auto it = reply.find(key);
  return it != reply.end() && it->is_boolean() && it->get<bool>() == want;
}
// The match is exact: 41 reported for 42 requested fails.
bool is_percent(const nlohmann::json& reply, const char* key, unsigned want) {
  auto it = reply.find(key);
  return it != reply.end() && is_u32(*it) && it->get<std::uint64_t>() == want;
}

// The outer result tells whether the value was readable; the inner optional is empty for JSON
// null, which stands for automatic.
core::Result<std::optional<std::uint8_t>> read_level(const nlohmann::json& v) {
  if (v.is_null()) return std::optional<std::uint8_t>{};
  // The range is tested before the cast, which would turn 256 into 0.
  if (!is_u32(v) || v.get<std::uint64_t>() > 255) return core::fail_other("invalid level: expected null or u8");
  return std::optional<std::uint8_t>(static_cast<std::uint8_t>(v.get<std::uint64_t>()));
}

core::Result<Insta360Setting> read_setting(const nlohmann::json& item) {
  // Exactly one member is required, as in {"Exposure":42}. This also makes it valid to read
  // begin() below, which an empty object would not allow.
  if (!item.is_object() || item.size() != 1) {
    return core::fail_other("invalid Insta360 setting: expected an object with one variant");
  }
  const auto& name = item.begin().key();
  const auto& v = item.begin().value();
  if (name == "Exposure" || name == "WhiteBalance") {
    auto level = read_level(v);
    if (!level) return std::unexpected(level.error());
    if (name == "Exposure") return Insta360Setting(Insta360Exposure{*level});
    return Insta360Setting(Insta360WhiteBalance{*level});
  }
  if (name == "Gestures") {
    if (!v.is_boolean()) return core::fail_other("invalid Gestures: expected a boolean");
    return Insta360Setting(Insta360Gestures{v.get<bool>()});
  }
  if (name == "Framing") {
    if (!v.is_object()) return core::fail_other("invalid Framing: expected a map");
    auto a = v.find("automatic");
    auto z = v.find("zoom");
    // Both members must be present before their iterators are read; further members are ignored.
    if (a == v.end()) return core::fail_other("missing field `automatic`");
    if (z == v.end()) return core::fail_other("missing field `zoom`");
    if (!a->is_boolean()) return core::fail_other("invalid `automatic`: expected a boolean");
    if (!is_u32(*z) || z->get<std::uint64_t>() > 255) return core::fail_other("invalid `zoom`: expected u8");
    return Insta360Setting(Insta360Framing{a->get<bool>(), static_cast<std::uint8_t>(z->get<std::uint64_t>())});
  }
  return core::fail_other("unknown variant `" + name +
                          "`, expected one of `Exposure`, `WhiteBalance`, `Gestures`, `Framing`");
}

// Runs the commands of one setting and checks what the camera reports back.
core::Status apply_one(const std::filesystem::path& exe, const std::string& id, const Insta360Setting& setting) {
  auto run = [&](const std::vector<std::string>& args) { return run_ptzbridge(exe, args); };
  if (auto* e = std::get_if<Insta360Exposure>(&setting)) {
    auto reply = run({"exposure", id, e->level ? percent_text(*e->level) : "auto"});
    if (!reply) return std::unexpected(reply.error());
    // With a level, the reply must show automatic off and the clamped percentage; for automatic,
    // only the flag counts. Level 180 is sent as "100" and must come back as 100.
    bool ok = e->level ? (is_bool_equal(*reply, "autoExposure", false) &&
                          is_percent(*reply, "exposurePercent", std::min<unsigned>(*e->level, 100)))
                       : is_true(*reply, "autoExposure");
    if (!ok) return core::fail_other("Insta360 exposure did not match the requested setting");
    return {};
  }
  if (auto* w = std::get_if<Insta360WhiteBalance>(&setting)) {
    auto reply = run({"white-balance", id, w->level ? percent_text(*w->level) : "auto"});
    if (!reply) return std::unexpected(reply.error());
    bool ok = w->level ? (is_bool_equal(*reply, "autoWhiteBalance", false) &&
                          is_percent(*reply, "whiteBalancePercent", std::min<unsigned>(*w->level, 100)))
                       : is_true(*reply, "autoWhiteBalance");
    if (!ok) return core::fail_other("Insta360 white-balance did not match the requested setting");
    return {};
  }
  if (auto* g = std::get_if<Insta360Gestures>(&setting)) {
    auto reply = run({"gestures", id, g->on ? "1" : "0"});
    if (!reply) return std::unexpected(reply.error());
    if (!is_bool_equal(*reply, "gestures", g->on)) {
      return core::fail_other("Insta360 gesture control did not match the requested setting");
    }
    return {};
  }
  const auto& f = std::get<Insta360Framing>(setting);
  auto accepted = run({"auto-framing", id, f.automatic ? "1" : "0"});
  if (!accepted) return std::unexpected(accepted.error());
  // "accepted" covers only the command itself; the mode actually in force is read by the separate
  // status command below.
  if (!is_true(*accepted, "accepted")) return core::fail_other("Insta360 did not accept Auto Framing");
  // ptzbridge keeps AI Zoom as the operator left it (it is a switch of its own, restored across the
  // mode restart), so the confirmation asks only for the framing mode; the AI Zoom switch must be
  // reported (a status without it means the camera could not be read properly) but may take either state.
  auto matches = [&](const nlohmann::json& s) {
    auto ai_zoom = s.find("aiZoom");
    return is_bool_equal(s, "autoFraming", f.automatic) && ai_zoom != s.end() && ai_zoom->is_boolean();
  };
  auto status = run({"auto-framing-status", id});
  if (!status) return std::unexpected(status.error());
  if (!matches(*status)) {
    // Only a mismatch gets this second look, after 150 ms. A status run that fails is returned at
    // once.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    status = run({"auto-framing-status", id});
    if (!status) return std::unexpected(status.error());
    if (!matches(*status)) return core::fail_other("Insta360 Auto Framing did not match the requested setting");
  }
  // Zoom is sent only when automatic framing is off: {true, 30} ends here, while {false, 130} goes
  // on to send 100.
  if (f.automatic) return {};
  unsigned p = std::min<unsigned>(f.zoom, 100);
  auto zoom = run({"zoom", id, std::to_string(p)});
  if (!zoom) return std::unexpected(zoom.error());
  if (!is_percent(*zoom, "zoomPercent", p))
    return core::fail_other("Insta360 Zoom did not match the requested setting");
  return {};
}

}  // namespace

// Writes the one-member form that read_setting accepts, with an empty level as null, so saved
// settings can be read back.
nlohmann::json insta360_setting_json(const Insta360Setting& setting) {
  auto level = [](const std::optional<std::uint8_t>& l) { return l ? nlohmann::json(*l) : nlohmann::json(nullptr); };
  if (auto* e = std::get_if<Insta360Exposure>(&setting)) return {{"Exposure", level(e->level)}};
  if (auto* w = std::get_if<Insta360WhiteBalance>(&setting)) return {{"WhiteBalance", level(w->level)}};
  if (auto* g = std::get_if<Insta360Gestures>(&setting)) return {{"Gestures", g->on}};
  const auto& f = std::get<Insta360Framing>(setting);
  nlohmann::ordered_json framing = {{"automatic", f.automatic}, {"zoom", f.zoom}};
  // ordered_json is a different type from the returned json, so the object is carried over as
  // text.
  return {{"Framing", nlohmann::json::parse(framing.dump())}};
}

// An automatic exposure followed by manual framing gives
// [{"Exposure":null},{"Framing":{"automatic":false,"zoom":30}}]; no settings give "[]".
std::string insta360_settings_text(const std::vector<Insta360Setting>& settings) {
  std::string out = "[";
  for (std::size_t i = 0; i < settings.size(); ++i) {
    if (i) out += ",";
    if (auto* f = std::get_if<Insta360Framing>(&settings[i])) {
      // Members in declared order: automatic, then zoom.
      out += fmt::format("{{\"Framing\":{{\"automatic\":{},\"zoom\":{}}}}}", f->automatic ? "true" : "false", f->zoom);
    } else {
      out += insta360_setting_json(settings[i]).dump();
    }
  }
  return out + "]";
}

// All or nothing: one bad item fails the whole text. Order and repeated kinds are kept as found.
core::Result<std::vector<Insta360Setting>> parse_insta360_settings(std::string_view text) {
  auto doc = jsonutil::parse_strict(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_array()) return core::fail_other("invalid type: expected a sequence of Insta360 settings");
  std::vector<Insta360Setting> out;
  for (const auto& item : *doc) {
    auto s = read_setting(item);
    if (!s) return std::unexpected(s.error());
    out.push_back(*s);
  }
  return out;
}

// Only builds the path; whether a program exists there isn't tested here.
core::Result<std::filesystem::path> ptzbridge_path() {
  std::filesystem::path dir;
  if (auto configured = helper_config().insta360_dir) {
    dir = *configured;
  } else {
    auto self = platform::own_executable_path();
    if (!self) return std::unexpected(self.error());
    dir = self->parent_path();
  }
  return dir / "insta360-camera" / "ptzbridge";
}

core::Result<nlohmann::json> run_ptzbridge(const std::filesystem::path& exe, const std::vector<std::string>& args) {
  std::vector<std::string> argv{exe.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::RunOptions options;
  options.timeout = helper_config().ptzbridge_timeout;
  // Sets the output limit to 1 MiB (1,048,576 bytes).
  options.max_output = 1 << 20;
  auto out = platform::run_process(argv, options);
  if (!out) return std::unexpected(out.error());
  // A hung camera must not hold the worker (and with it the capture guard) for ever.
  if (out->timed_out) return core::fail_other("Insta360 helper did not respond");
  // A non-zero exit code is passed on instead of failing here, so that the helper's own error text
  // can still be reported.
  return read_ptzbridge_reply(out->stdout_data, out->exit_code);
}

core::Result<nlohmann::json> read_ptzbridge_reply(std::string_view output, int exit_code) {
  // Done before parsing because the JSON parser rejects invalid UTF-8; one bad byte in a text
  // value would otherwise lose the whole reply.
  std::string text = utf8_lossy(output);
  std::optional<std::string> last;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= kPtzbridgePrefix.size() && line.compare(0, kPtzbridgePrefix.size(), kPtzbridgePrefix) == 0) {
      // A later prefixed line overwrites an earlier one, and lines without the prefix are passed
      // over.
      last = line.substr(kPtzbridgePrefix.size());
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  // Empty means that no line had the prefix. A prefix with nothing after it gets past this test
  // and fails in the parser instead.
  if (!last) return core::fail_other("Insta360 helper returned no response");
  nlohmann::json reply;
  try {
    reply = nlohmann::json::parse(*last);
  } catch (const std::exception& e) {
    return core::fail_other(e.what());
  }
  // Both signs of success are needed: "ok" true with exit code 3 is still a failure.
  if (exit_code == 0 && reply.is_object() && is_true(reply, "ok")) return reply;
  if (reply.is_object()) {
    auto err = reply.find("error");
    if (err != reply.end() && err->is_string()) return core::fail_other(err->get<std::string>());
  }
  return core::fail_other("Insta360 command failed");
}

std::optional<std::string> match_insta360_camera(std::string_view usb_key, const nlohmann::json& item) {
  if (!item.is_object()) return std::nullopt;
  auto id = item.find("id");
  if (id == item.end() || !id->is_string()) return std::nullopt;
  auto key = usb_device_key(id->get<std::string>());
  if (!key || *key != usb_key) return std::nullopt;
  // The id returned is the one ptzbridge listed, not the caller's, because later commands address
  // the camera by it.
  return id->get<std::string>();
}

core::Status apply_insta360_settings(std::string_view camera_id, const std::vector<Insta360Setting>& settings) {
  auto key = usb_device_key(camera_id);
  // An id that yields no USB key is refused before any process is started.
  if (!key) return core::fail_other("Select a specific Insta360 USB camera");
  auto exe = ptzbridge_path();
  if (!exe) return std::unexpected(exe.error());
  auto list = run_ptzbridge(*exe, {"list"});
  if (!list) return std::unexpected(list.error());
  std::vector<std::string> matches;
  auto cams = list->find("cameras");
  // A reply without a "cameras" array leaves no matches and so ends in the same error as an
  // unplugged camera.
  if (cams != list->end() && cams->is_array()) {
    for (const auto& item : *cams) {
      if (auto id = match_insta360_camera(*key, item)) matches.push_back(*id);
    }
  }
  // Two matches are refused like none, since a setting could otherwise reach the wrong camera.
  if (matches.size() != 1) return core::fail_other("The selected Insta360 USB camera could not be matched uniquely");
  std::size_t applied = 0;
  for (const auto& s : settings) {
    if (auto r = apply_one(*exe, matches[0], s); !r) {
      // Nothing is rolled back: if the third setting fails, the message says 2 were applied and
      // those stay on the camera.
      return core::fail_other(fmt::format("Applied {} Insta360 settings before an error: {}", applied, r.error().text));
    }
    ++applied;
  }
  return {};
}

core::Result<std::filesystem::path> insta360_settings_key(std::string_view camera_id) {
  auto dir = core::app_data_dir();
  if (!dir) return std::unexpected(dir.error());
  // The whole id text is hashed, so two different spellings of an id have separate documents.
  return *dir / "insta360" / (sha256_hex(camera_id) + ".json");
}

core::Result<std::vector<Insta360Setting>> load_insta360_settings(std::string_view camera_id) {
  auto key = insta360_settings_key(camera_id);
  if (!key) return std::unexpected(key.error());
  auto text = store::get_setting_opt(*key);
  if (!text) {
    // Only a missing document counts as "nothing saved". Other read errors are passed on, or the
    // next save would replace settings that merely couldn't be read.
    if (text.error().is_not_found()) return std::vector<Insta360Setting>{};
    return std::unexpected(text.error());
  }
  return parse_insta360_settings(*text);
}

core::Status apply_insta360_settings_and_save(std::string_view camera_id, const Insta360Setting& setting) {
  auto key = insta360_settings_key(camera_id);
  if (!key) return std::unexpected(key.error());
  // Read before the camera is touched, so an unreadable document stops the call while nothing has
  // changed yet.
  auto saved = load_insta360_settings(camera_id);
  if (!saved) return std::unexpected(saved.error());
  if (auto applied = apply_insta360_settings(camera_id, {setting}); !applied) return applied;
  // index() compares the kind and not the value, which leaves one entry per kind. Saved exposure
  // 40 and gestures on, with a new exposure of 60, become gestures on, then exposure 60.
  std::erase_if(*saved, [&](const Insta360Setting& s) { return s.index() == setting.index(); });
  saved->push_back(setting);
  if (auto put = store::put_setting(*key, insta360_settings_text(*saved)); !put) {
    // The camera already has the new value at this point, so the message tells this apart from a
    // failed change.
    return core::fail_other(fmt::format("Applied to camera, but could not save locally: {}", put.error().text));
  }
  return {};
}

core::Status reapply_saved_insta360_settings(std::string_view camera_id) {
  auto saved = load_insta360_settings(camera_id);
  if (!saved) return std::unexpected(saved.error());
  // Applying an empty list would report success, so having nothing saved is made an error here.
  if (saved->empty()) return core::fail_other("No saved settings for this Insta360 camera");
  return apply_insta360_settings(camera_id, *saved);
}

bool is_insta360_link_name(std::string_view name) {
  constexpr std::string_view want = "insta360 link";
  // Keeps name[i] in range below; a shorter name can't hold the prefix anyway.
  if (name.size() < want.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    char c = name[i];
    // Folds only A to Z, independent of the locale: "INSTA360 LINK 2" matches, "My Insta360 Link"
    // does not.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

}  // namespace camera
