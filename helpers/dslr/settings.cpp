/*
 * Turns the camera's libgphoto2 configuration tree into a JSON settings object and writes single
 * settings back through the same tree. One table ties each JSON key to the configuration names
 * that may stand behind it, so reading and writing resolve a key alike. Each call fetches a fresh
 * tree from the session's camera and frees it on return, and nothing is cached between calls. A
 * write checks the value against what the widget allows, changes the local tree, sends it, and
 * then looks at both the return code and the session's message.
 */
#include "settings.h"

#include <cmath>
#include <cstdlib>

namespace dslr {
namespace {

using nlohmann::json;

// Long option lists are cut so that a reply stays far below the booth's line limit.
constexpr int kMaxOptions = 200;
// Counted in bytes, and applied to texts on their way out to JSON.
constexpr std::size_t kMaxLabel = 120;
// The colour temperatures the cameras take and the booth's panel offers, in Kelvin.
constexpr long long kKelvinMin = 2500, kKelvinMax = 10000;

// Owns the tree and frees it on every return path; a root that is still null is skipped. Child
// widgets belong to the root, so pointers from find() die with this object. It must not be copied,
// or both copies would free the same root.
struct Widget {
  CameraWidget* root = nullptr;
  CameraWidget* w = nullptr;
  ~Widget() {
    if (root != nullptr) gp_widget_free(root);
  }
};

// Finds the first of the names in the camera's configuration tree (read once for a whole reply).
CameraWidget* find(CameraWidget* root, const std::vector<std::string_view>& names) {
  for (auto name : names) {
    CameraWidget* w = nullptr;
    // The order of the names is the priority: a camera with both "shutterspeed" and
    // "shutterspeed2" gets the first.
    if (gp_widget_get_child_by_name(root, std::string(name).c_str(), &w) >= GP_OK) return w;
  }
  return nullptr;
}

std::string clip(std::string s) {
  if (s.size() > kMaxLabel) s.resize(kMaxLabel);
  return s;
}

// The widget's type decides what gp_widget_get_value writes through the pointer: a float, an int
// or a char pointer. A variable of the wrong type here would corrupt memory, so the type is asked
// first.
json current_value(CameraWidget* w) {
  CameraWidgetType type;
  gp_widget_get_type(w, &type);
  if (type == GP_WIDGET_RANGE) {
    float f = 0;
    gp_widget_get_value(w, &f);
    // Ranges are reported as whole numbers: 5600.0 becomes 5600.
    return std::lround(f);
  }
  if (type == GP_WIDGET_TOGGLE || type == GP_WIDGET_DATE) {
    int i = 0;
    gp_widget_get_value(w, &i);
    return i;
  }
  // The text still belongs to the widget; clip() copies it, so the JSON outlives the tree.
  const char* s = nullptr;
  gp_widget_get_value(w, static_cast<void*>(&s));
  return s != nullptr ? json(clip(s)) : json(nullptr);
}

json choices(CameraWidget* w) {
  json out = json::array();
  CameraWidgetType type;
  gp_widget_get_type(w, &type);
  // Just these two types carry a choice list; the others give an empty array, which read_settings
  // uses to tell a list from a free value.
  if (type != GP_WIDGET_RADIO && type != GP_WIDGET_MENU) return out;
  int n = gp_widget_count_choices(w);
  // The cap counts positions in the camera's list, so a choice skipped as unreadable still uses
  // one up.
  for (int i = 0; i < n && i < kMaxOptions; ++i) {
    const char* c = nullptr;
    if (gp_widget_get_choice(w, i, &c) < GP_OK || c == nullptr) continue;
    out.push_back({{"label", clip(c)}, {"value", clip(c)}});
  }
  return out;
}

}  // namespace

// Built on the first call and shared afterwards, so the pointer write_setting keeps into it stays
// valid.
const std::vector<SettingKey>& setting_keys() {
  static const std::vector<SettingKey> keys = {
      {"shutter", {"shutterspeed", "shutterspeed2"}},
      {"aperture", {"aperture", "f-number"}},
      {"iso", {"iso"}},
      {"exposureCompensation", {"exposurecompensation"}},
      {"meteringMode", {"meteringmode", "exposuremetermode"}},
      {"whiteBalance", {"whitebalance"}},
      {"imageQuality", {"imageformat", "imagequality"}},
      {"kelvin", {"colortemperature"}},
  };
  return keys;
}

Result<json> read_settings(Session& session) {
  Widget tree;
  int r = gp_camera_get_config(session.camera(), &tree.root, session.context());
  if (r < GP_OK) return std::unexpected("Could not read the camera settings: " + session.failure(r));
  json out = json::object();
  for (const auto& k : setting_keys()) {
    CameraWidget* w = find(tree.root, k.widgets);
    std::string key(k.key);
    if (key == "kelvin") {
      // Set before the widget is checked, so the reply has this key even when the camera has no
      // colour temperature.
      out["kelvinSupported"] = false;
      if (w == nullptr) continue;
      json v = current_value(w);
      if (v.is_string()) {
        const std::string text = v.get<std::string>();
        char* end = nullptr;
        long n = std::strtol(text.c_str(), &end, 10);
        // The whole text must be a number: "5600" gives 5600, while "5600K" stops at the K and
        // gives null, which leaves kelvin out of the reply.
        v = (end != nullptr && *end == '\0' && n >= 0) ? json(n) : json(nullptr);
      }
      if (v.is_number_integer() && v.get<long>() >= 0) out["kelvin"] = v;
      json opts = choices(w);
      if (!opts.empty()) {
        out["kelvinOptions"] = opts;
      } else {
        // Without a list the value is free, and it counts as supported when the widget is not
        // read-only. With a list, kelvinSupported stays false and kelvinOptions speaks for it.
        int readonly = 0;
        gp_widget_get_readonly(w, &readonly);
        out["kelvinSupported"] = readonly == 0;
      }
      continue;
    }
    // A setting the camera lacks is left out entirely, both the value and its options.
    if (w == nullptr) continue;
    out[key] = current_value(w);
    out[key + "Options"] = choices(w);
  }
  // The panel's status line: the exposure mode and the battery, as the camera words them.
  if (CameraWidget* w = find(tree.root, {"autoexposuremode", "expprogram", "exposureprogram"})) {
    if (json v = current_value(w); v.is_string()) out["mode"] = v;
  }
  if (CameraWidget* w = find(tree.root, {"batterylevel"})) {
    if (json v = current_value(w); v.is_string()) out["battery"] = v;
  }
  return out;
}

Result<void> write_setting(Session& session, std::string_view key, const json& value) {
  const SettingKey* k = nullptr;
  for (const auto& s : setting_keys()) {
    if (s.key == key) k = &s;
  }
  if (k == nullptr) return std::unexpected("Unsupported camera setting: " + std::string(key));
  Widget tree;
  int r = gp_camera_get_config(session.camera(), &tree.root, session.context());
  if (r < GP_OK) return std::unexpected("Could not read the camera settings: " + session.failure(r));
  CameraWidget* w = find(tree.root, k->widgets);
  if (w == nullptr) return std::unexpected("The camera has no " + std::string(key) + " setting");
  int readonly = 0;
  gp_widget_get_readonly(w, &readonly);
  if (readonly != 0) return std::unexpected("The camera does not allow changing " + std::string(key));
  CameraWidgetType type;
  gp_widget_get_type(w, &type);
  if (key == "kelvin") {
    // A whole number of Kelvin the camera takes: it would store anything else wrapped.
    if (!value.is_number_integer()) return std::unexpected("Invalid value for kelvin");
    // Starts just out of range at 10001, and an unsigned value above 10000 leaves it there, so a
    // huge number is refused without being converted to a signed type. Negative numbers are read
    // as they are and fail the lower bound. This k hides the table pointer of the same name.
    long long k = kKelvinMax + 1;
    if (!value.is_number_unsigned() || value.get<unsigned long long>() <= static_cast<unsigned long long>(kKelvinMax)) {
      k = value.get<long long>();
    }
    bool in_range = k >= kKelvinMin && k <= kKelvinMax;
    // The camera's own limits narrow the fixed ones: if it reports 2800 to 10000, then 2600 passes
    // the first test and fails here.
    if (in_range && type == GP_WIDGET_RANGE) {
      float lo = 0, hi = 0, step = 0;
      gp_widget_get_range(w, &lo, &hi, &step);
      in_range = static_cast<float>(k) >= lo && static_cast<float>(k) <= hi;
    }
    if (!in_range) return std::unexpected("Value out of range for kelvin");
  }
  if (type == GP_WIDGET_RANGE) {
    if (!value.is_number()) return std::unexpected("Invalid value for " + std::string(key));
    float lo = 0, hi = 0, step = 0;
    gp_widget_get_range(w, &lo, &hi, &step);
    float f = value.get<float>();
    if (f < lo || f > hi) return std::unexpected("Value out of range for " + std::string(key));
    gp_widget_set_value(w, &f);
  } else if (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU || type == GP_WIDGET_TEXT) {
    std::string text;
    if (value.is_string()) {
      text = value.get<std::string>();
    } else if (value.is_number_integer()) {
      // A whole number is matched by its decimal text, so 400 finds the choice "400". Fractions
      // must come as text: "5.6" is accepted, the number 5.6 is not.
      text = std::to_string(value.get<long long>());
    } else {
      return std::unexpected("Invalid value for " + std::string(key));
    }
    // A text widget has no choices to compare with; for the other two the text must equal a choice
    // exactly, including case.
    if (type != GP_WIDGET_TEXT) {
      bool offered = false;
      int n = gp_widget_count_choices(w);
      for (int i = 0; i < n && !offered; ++i) {
        const char* c = nullptr;
        offered = gp_widget_get_choice(w, i, &c) >= GP_OK && c != nullptr && text == c;
      }
      if (!offered) return std::unexpected("The camera does not offer " + text + " for " + std::string(key));
    }
    // Text is passed as the character pointer itself, whereas a range passes the address of its
    // float. Either way just the local tree changes until gp_camera_set_config sends it.
    gp_widget_set_value(w, text.c_str());
  } else {
    return std::unexpected("The camera's " + std::string(key) + " setting cannot be changed here");
  }
  // Drops any message left by earlier calls, such as reading the tree, so that one found after the
  // write belongs to the write.
  session.clear_message();
  r = gp_camera_set_config(session.camera(), tree.root, session.context());
  if (r < GP_OK) {
    if (r == GP_ERROR_CAMERA_BUSY) return std::unexpected("Camera is busy: " + session.failure(r));
    return std::unexpected("Could not change " + std::string(key) + ": " + session.failure(r));
  }
  // Some drivers report a value the camera refused only in a message.
  if (std::string message = session.take_message(); !message.empty()) {
    // A busy camera gets its own prefix here too, matching the one for the busy error code, so
    // both routes read the same to the caller.
    bool busy = message.find("Busy") != std::string::npos || message.find("busy") != std::string::npos;
    return std::unexpected((busy ? "Camera is busy: " : "Could not change " + std::string(key) + ": ") + message);
  }
  return {};
}

}  // namespace dslr
