/*
 * Turns the welcome screen's settings into JSON and back, and decides which values are acceptable.
 * Loading reads the stored text, decodes it and then validates it; saving validates first, then
 * encodes and stores. Field types are checked while decoding, but ranges and permitted names only
 * in validate_screen_settings, so decoded settings are not yet known to be usable. A chosen
 * picture file is turned into a data URL that fits the same background check, which lets the image
 * live inside the settings.
 */
#include "booth/screen.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "base/fsutil.h"
#include "base/jsonutil.h"
#include "base/textutil.h"
#include "core/core.h"
#include "store/store.h"

namespace screen {
namespace {

// Exact, case-sensitive match: "Solid" is not "solid".
bool member_of(const std::vector<std::string_view>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

bool valid_background(std::string_view s) {
  // An empty string and the built-in name are complete values on their own and need no image data.
  if (s.empty() || s == kBuiltinBackground) return true;
  // 12 MiB leaves room for the largest file background_image_data_url reads: 8388608 bytes become
  // 11184812 base64 characters, plus a prefix of at most 23.
  if (s.size() > 12582912) return false;
  for (std::string_view type : {"image/png", "image/jpeg", "image/webp"}) {
    std::string prefix = "data:" + std::string(type) + ";base64,";
    // The prefix must match exactly, including lower case. Once one matches, the payload alone
    // decides and the other types are not tried.
    if (s.substr(0, prefix.size()) != prefix) continue;
    std::string_view payload = s.substr(prefix.size());
    if (payload.empty()) return false;
    return std::all_of(payload.begin(), payload.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
             c == '=';
    });
  }
  return false;
}

}  // namespace

// This and the lists below are the values validation accepts. Removing or renaming an entry makes
// stored settings that use it fail to load. Each list is built on first use and lives until the
// program ends, so the returned reference stays valid.
const std::vector<std::string_view>& start_button_styles() {
  static const std::vector<std::string_view> v = {"solid",     "outline", "glass",    "gradient", "pop",
                                                  "orbit",     "custom",  "confetti", "blossom",  "candy",
                                                  "starlight", "pixel",   "cloud",    "ribbon"};
  return v;
}
// Each field is checked against its own list, so a name in two lists, such as "ribbon" here and
// among the styles, is independent in each.
const std::vector<std::string_view>& start_button_shapes() {
  static const std::vector<std::string_view> v = {"pill",  "circle", "soft",   "ticket", "arch", "squircle",
                                                  "badge", "oval",   "ribbon", "flower", "heart"};
  return v;
}
const std::vector<std::string_view>& start_button_letterings() {
  static const std::vector<std::string_view> v = {"auto", "cute",  "sweet", "elegant", "retro", "neon",
                                                  "pop",  "candy", "ocean", "golden",  "dream"};
  return v;
}
const std::vector<std::string_view>& start_button_fonts() {
  static const std::vector<std::string_view> v = {"original", "round", "modern",   "playful",
                                                  "elegant",  "tech",  "editorial"};
  return v;
}
// Close to the letterings but not interchangeable: "gold" is valid here, "golden" only there.
const std::vector<std::string_view>& start_button_text_styles() {
  static const std::vector<std::string_view> v = {"theme", "white", "ink",   "rainbow", "candy",
                                                  "ocean", "gold",  "berry", "retro",   "neon"};
  return v;
}

ScreenSettings default_screen_settings() { return ScreenSettings{}; }

// Only builds the path and fails when the data directory is unavailable; whether the file exists
// is found out when loading.
core::Result<std::filesystem::path> welcome_settings_path() {
  auto dir = core::app_data_dir();
  if (!dir) return core::fail(dir.error());
  return *dir / "welcome.json";
}

bool is_hex_colour(std::string_view t) {
  // The length test comes first so that t[0] is valid for an empty string. "#1a2B3c" passes; the
  // short form "#fff" has 4 characters and is refused.
  if (t.size() != 7 || t[0] != '#') return false;
  return std::all_of(t.begin() + 1, t.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

// One failing field rejects the whole set, with the same message whichever it was. Limits are
// inclusive, so an idle time of 5 or 3600 seconds passes and 4 does not. The overlay opacity and
// the mode position have no lower test because they are unsigned. The background comes last, so a
// long image is scanned only when the rest is valid.
core::Status validate_screen_settings(const ScreenSettings& s) {
  bool ok = is_hex_colour(s.backgroundColor) && is_hex_colour(s.titleColor) && is_hex_colour(s.startButtonColor) &&
            is_hex_colour(s.startButtonTextColor) && textutil::utf8_length(s.startButtonText) <= 100 &&
            member_of(start_button_styles(), s.startButtonStyle) &&
            member_of(start_button_shapes(), s.startButtonShape) &&
            member_of(start_button_letterings(), s.startButtonLettering) &&
            member_of(start_button_fonts(), s.startButtonFont) &&
            member_of(start_button_text_styles(), s.startButtonTextStyle) &&
            (s.liveViewTiming == "always" || s.liveViewTiming == "session") && s.screenSaverIdleSec >= 5 &&
            s.screenSaverIdleSec <= 3600 && s.backgroundOverlayOpacity <= 100 && s.startButtonSize >= 60 &&
            s.startButtonSize <= 200 && s.welcomeVerticalPosition >= 25 && s.welcomeVerticalPosition <= 75 &&
            s.modeVerticalPosition <= 100 && valid_background(s.backgroundImage);
  if (!ok) return core::fail_other("invalid Screen setting");
  return {};
}

// Keys must match those in decode letter for letter. A new setting needs a line in both, and a
// test in validate_screen_settings if its values are limited.
std::string encode(const ScreenSettings& s) {
  // ordered_json keeps the order of insertion, so the stored text follows the order below instead
  // of being sorted by key.
  nlohmann::ordered_json j;
  j["showTitle"] = s.showTitle;
  j["backgroundColor"] = s.backgroundColor;
  j["titleColor"] = s.titleColor;
  j["startButtonText"] = s.startButtonText;
  j["startButtonStyle"] = s.startButtonStyle;
  j["startButtonColor"] = s.startButtonColor;
  j["startButtonTextColor"] = s.startButtonTextColor;
  j["startButtonShape"] = s.startButtonShape;
  j["liveViewTiming"] = s.liveViewTiming;
  j["screenSaverEnabled"] = s.screenSaverEnabled;
  j["screenSaverIdleSec"] = s.screenSaverIdleSec;
  j["backgroundImage"] = s.backgroundImage;
  j["backgroundOverlayOpacity"] = s.backgroundOverlayOpacity;
  j["startButtonTextStyle"] = s.startButtonTextStyle;
  j["startButtonFont"] = s.startButtonFont;
  j["startButtonLettering"] = s.startButtonLettering;
  j["startButtonSize"] = s.startButtonSize;
  j["welcomeVerticalPosition"] = s.welcomeVerticalPosition;
  j["modeVerticalPosition"] = s.modeVerticalPosition;
  j["processingActionsLeft"] = s.processingActionsLeft;
  j["resultActionsLeft"] = s.resultActionsLeft;
  return j.dump(2);
}

core::Result<ScreenSettings> decode(std::string_view text) {
  auto doc = jsonutil::parse_strict(text);
  if (!doc) return core::fail(doc.error());
  if (!doc->is_object()) return core::fail_other("invalid type: expected a map");
  const auto& j = *doc;
  // d stays untouched as the source of defaults, while s is filled in field by field.
  ScreenSettings d;
  ScreenSettings s;
  // Starts as success and keeps the first error: after a failure the three helpers return at once,
  // so later fields cannot overwrite it.
  core::Status status;
  auto b = [&](const char* k, bool& out, bool def) {
    if (!status) return;
    auto v = jsonutil::get_bool(j, k, def);
    if (!v)
      status = core::fail(v.error());
    else
      out = *v;
  };
  auto t = [&](const char* k, std::string& out, const std::string& def) {
    if (!status) return;
    auto v = jsonutil::get_string(j, k, def);
    if (!v)
      status = core::fail(v.error());
    else
      out = *v;
  };
  auto u = [&](const char* k, std::uint32_t& out, std::uint32_t def) {
    if (!status) return;
    auto v = jsonutil::get_u32(j, k, def);
    if (!v)
      status = core::fail(v.error());
    else
      out = *v;
  };
  // Only the keys named here are read. An unknown key is passed over and disappears with the next
  // save, since encode does not write it.
  b("showTitle", s.showTitle, d.showTitle);
  t("backgroundColor", s.backgroundColor, d.backgroundColor);
  t("titleColor", s.titleColor, d.titleColor);
  t("startButtonText", s.startButtonText, d.startButtonText);
  t("startButtonStyle", s.startButtonStyle, d.startButtonStyle);
  t("startButtonColor", s.startButtonColor, d.startButtonColor);
  t("startButtonTextColor", s.startButtonTextColor, d.startButtonTextColor);
  t("startButtonShape", s.startButtonShape, d.startButtonShape);
  t("liveViewTiming", s.liveViewTiming, d.liveViewTiming);
  b("screenSaverEnabled", s.screenSaverEnabled, d.screenSaverEnabled);
  u("screenSaverIdleSec", s.screenSaverIdleSec, d.screenSaverIdleSec);
  t("backgroundImage", s.backgroundImage, d.backgroundImage);
  u("backgroundOverlayOpacity", s.backgroundOverlayOpacity, d.backgroundOverlayOpacity);
  t("startButtonTextStyle", s.startButtonTextStyle, d.startButtonTextStyle);
  t("startButtonFont", s.startButtonFont, d.startButtonFont);
  t("startButtonLettering", s.startButtonLettering, d.startButtonLettering);
  u("startButtonSize", s.startButtonSize, d.startButtonSize);
  u("welcomeVerticalPosition", s.welcomeVerticalPosition, d.welcomeVerticalPosition);
  u("modeVerticalPosition", s.modeVerticalPosition, d.modeVerticalPosition);
  b("processingActionsLeft", s.processingActionsLeft, d.processingActionsLeft);
  b("resultActionsLeft", s.resultActionsLeft, d.resultActionsLeft);
  // A single bad field discards s as a whole; no half-filled settings are returned.
  if (!status) return core::fail(status.error());
  return s;
}

core::Result<ScreenSettings> load_screen_settings(const std::filesystem::path& key) {
  auto text = store::get_setting(key);
  if (!text) {
    // Only a missing setting means defaults. Other read errors are passed on, so a storage failure
    // is not mistaken for a first start.
    if (text.error().is_not_found()) return default_screen_settings();
    return core::fail(text.error());
  }
  auto s = decode(*text);
  if (!s) return s;
  // Catches values of the right type that are out of range, such as an idle time of 2. They are
  // reported as an error, not replaced by defaults.
  if (auto v = validate_screen_settings(*s); !v) return core::fail(v.error());
  return s;
}

core::Status save_screen_settings(const ScreenSettings& s, const std::filesystem::path& key) {
  // Checked before the store is touched, so refused settings leave the stored ones as they were.
  if (auto v = validate_screen_settings(s); !v) return v;
  return store::put_setting(key, encode(s));
}

core::Result<std::string> background_image_data_url(const std::filesystem::path& file) {
  auto bytes = fsutil::read_file(file, 8388608, "image must be 1 byte to 8 MB");
  if (!bytes) return core::fail(bytes.error());
  // The size limit given to read_file covers only the upper end, so an empty file is refused here
  // with the same sentence.
  if (bytes->empty()) return core::fail_other("image must be 1 byte to 8 MB");
  const std::string& b = *bytes;
  std::string type;
  // The type is taken from the leading bytes, not from the file name. Each test checks the length
  // before it looks at the bytes. The JPEG test casts to unsigned char because a signed char
  // holding 0xFF would compare as -1.
  if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) {
    type = "image/png";
  } else if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
             static_cast<unsigned char>(b[2]) == 0xFF) {
    type = "image/jpeg";
  } else if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0) {
    // Bytes 4 to 7 of a RIFF file hold its length, which varies, so only the two tags around them
    // are compared.
    type = "image/webp";
  } else {
    return core::fail_other("choose PNG, JPEG or WebP");
  }
  // The prefix has to stay identical to the one valid_background builds, or the picture could not
  // be saved.
  return "data:" + type + ";base64," + jsonutil::base64_encode(b);
}

}  // namespace screen
