/*
 * Plays cameras from a JSON state file. A device call passes through run or write into transact,
 * which loads the file, finds the camera by index and generation, runs the call's body and saves
 * the file if something changed. Nothing but the path and that identity stays in memory, so later
 * calls and other processes see the same state. The file also scripts faults, delayed writes,
 * stale readings and restarts. After a restart, list has to be called until the camera is back,
 * because listing is what counts down its absence.
 */
#include "simulated.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

namespace uvc::simulated {

namespace {

using nlohmann::json;

// 4 times 2 to the 20th, or 4194304 bytes; a larger file is treated like an unreadable one.
constexpr std::uintmax_t kMaxStateBytes = 4u << 20;

// Gives nothing for a missing, oversized or malformed file and for JSON whose top level is not an
// object, so callers can index the result by key.
std::optional<json> load(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxStateBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions switched off, a syntax error yields a discarded value, which is tested next.
  json state = json::parse(text, nullptr, false);
  if (state.is_discarded() || !state.is_object()) return std::nullopt;
  return state;
}

// Writes a neighbouring temporary file and renames it over the state, so a failed write leaves the
// old state in place.
bool save(const std::filesystem::path& path, const json& state) {
  auto tmp = path;
  tmp += ".tmp";
  {
    // This inner scope closes the stream before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << state.dump(2) << '\n';
    // Flushing here brings write errors to light while the old file still exists.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

int64_t now_ms(const json& state) {
  // With the virtual clock, time is the number stored in the state, 0 if absent, and moves through
  // advance_clock.
  if (virtual_clock()) return state.value("clockMs", int64_t{0});
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A counted fault: -1 (or any negative) always, n > 0 for the next n calls.
bool take_fault(json& faults, const std::string& op, bool& changed) {
  if (!faults.is_object() || !faults.contains(op)) return false;
  json& count = faults[op];
  // An entry that is not an integer, such as true, is a permanent fault too.
  if (!count.is_number_integer()) return true;
  int64_t n = count.get<int64_t>();
  if (n < 0) return true;
  if (n == 0) return false;
  // A count of 2 fails this call and the next, then stays in the file as 0 and lets calls pass.
  // The caller must save when changed is set, or the count would not go down.
  count = n - 1;
  changed = true;
  return true;
}

// One call on one camera of the loaded state.
struct Call {
  // Both refer to the JSON that transact holds, so a Call must not outlive it. changed tells
  // transact whether to save.
  json& state;
  json& camera;
  bool changed = false;

  bool fails(const std::string& op) {
    // Tested first because operator[] would add the missing key to the state.
    if (!camera.contains("fail")) return false;
    return take_fault(camera["fail"], op, changed);
  }
  bool refuses(const std::string& op, const std::string& key) {
    if (!camera.contains("refuse")) return false;
    // A fault can cover the whole operation or one key of it, as in "EnableGestureWork:2". When
    // the general entry hits, the keyed one is not looked at and its count stays as it is.
    return take_fault(camera["refuse"], op, changed) ||
           (!key.empty() && take_fault(camera["refuse"], op + ":" + key, changed));
  }
  void log(const std::string& call, bool ok) {
    // The id is read when the entry is written, which is after the body ran; a restart that
    // changes the id is therefore logged under the new one.
    state["log"].push_back(json{{"t", now_ms(state)}, {"id", camera.value("id", "")}, {"call", call}, {"ok", ok}});
    changed = true;
  }
  json& values() {
    // Replaces a missing or unusable entry, so callers can index the result at once.
    if (!camera["values"].is_object()) camera["values"] = json::object();
    return camera["values"];
  }
  // Moves a write whose time has come into the values.
  void settle(const std::string& field) {
    if (!camera.contains("pending") || !camera["pending"].contains(field)) return;
    json& p = camera["pending"][field];
    // The boundary counts as due: a write with "at" 1500 is still held back at 1499 and takes
    // effect at 1500.
    if (now_ms(state) < p.value("at", int64_t{0})) return;
    values()[field] = p["value"];
    camera["pending"].erase(field);
    changed = true;
  }
  std::optional<json> read(const std::string& field) {
    // Pending writes settle even when a stale entry then hides them. Removing that entry from the
    // file later reveals the value written meanwhile.
    settle(field);
    if (camera.contains("stale") && camera["stale"].contains(field)) return camera["stale"][field];
    if (values().contains(field)) return values()[field];
    return std::nullopt;
  }
  void write(const std::string& field, json value) {
    int64_t settle_ms = camera.value("settleMs", int64_t{0});
    if (settle_ms > 0) {
      // A second write before the first has settled replaces it and starts the delay again. At
      // clock 1000 with settleMs 500, "at" becomes 1500.
      camera["pending"][field] = json{{"value", std::move(value)}, {"at", now_ms(state) + settle_ms}};
    } else {
      values()[field] = std::move(value);
      // Drops an older delayed write, which would otherwise overwrite this newer value when it
      // came due.
      if (camera.contains("pending")) camera["pending"].erase(field);
    }
    changed = true;
  }
  // All keys of one map ("extend:" or "gesture:"), with stale overrides.
  std::map<int, bool> read_map(const std::string& prefix) {
    // The names are gathered before any value is read, since read may settle a field and so alter
    // the very objects being iterated. A name found in several places is read more than once but
    // ends as one map entry.
    std::vector<std::string> fields;
    for (auto& [k, v] : values().items())
      if (k.rfind(prefix, 0) == 0) fields.push_back(k);
    if (camera.contains("pending"))
      for (auto& [k, v] : camera["pending"].items())
        if (k.rfind(prefix, 0) == 0) fields.push_back(k);
    if (camera.contains("stale"))
      for (auto& [k, v] : camera["stale"].items())
        if (k.rfind(prefix, 0) == 0) fields.push_back(k);
    std::map<int, bool> out;
    for (const auto& f : fields) {
      auto v = read(f);
      // A switch whose first write is still pending has no value yet and is left out, as are
      // values that are not booleans.
      if (!v || !v->is_boolean()) continue;
      // The number follows the prefix: "gesture:2" skips 8 characters and gives key 2.
      out[std::atoi(f.c_str() + prefix.size())] = v->get<bool>();
    }
    return out;
  }
};

// Keeps no camera state of its own. Index and generation come from the listing, so a device opened
// before a restart fails from then on and the camera has to be listed and opened again.
class SimDevice : public detail::Device {
 public:
  SimDevice(std::filesystem::path state, const UVCCameraInfo& camera)
      : state_(std::move(state)), index_(camera.sim_index), generation_(camera.sim_generation) {}

  bool range(detail::Control control, CameraControlInfo& out) override {
    const char* name = range_name(control);
    // The two automatic switches have no range and fail here without loading the file.
    if (!name) return false;
    return run(op_get_range(control), [&](Call& c) {
      if (!c.camera.contains("ranges") || !c.camera["ranges"].contains(name)) return false;
      const json& r = c.camera["ranges"][name];
      // The array holds minimum, maximum and step in this order.
      if (!r.is_array() || r.size() < 3) return false;
      out = CameraControlInfo{};
      out.min = r[0].get<int32_t>();
      out.max = r[1].get<int32_t>();
      out.step = r[2].get<int32_t>();
      return true;
    });
  }
  bool get(detail::Control control, int32_t& value) override {
    return run(op_get(control), [&](Call& c) {
      auto v = c.read(field(control));
      if (!v || !v->is_number_integer()) return false;
      value = v->get<int32_t>();
      return true;
    });
  }
  bool set(detail::Control control, int32_t value) override {
    return write(op_set(control), "", std::to_string(value), [&](Call& c) {
      c.write(field(control), value);
      return true;
    });
  }
  bool extend_status(ExtendStatus& status) override {
    return run("GetExtendFuncStatus", [&](Call& c) {
      // Entries are added to the caller's map or overwrite it; keys already there are not cleared.
      for (auto [k, v] : c.read_map("extend:")) status[static_cast<ExtendFuction>(k)] = v;
      return true;
    });
  }
  bool set_extend(ExtendFuction function, bool enable) override {
    return set_flag("EnableExtendFuncWork", "extend:", static_cast<int>(function), enable, true);
  }
  bool gesture_status(GestureStatus& status) override {
    return run("GetGestureStatus", [&](Call& c) {
      for (auto [k, v] : c.read_map("gesture:")) status[static_cast<Gesture>(k)] = v;
      return true;
    });
  }
  bool set_gesture(Gesture gesture, bool enable) override {
    return set_flag("EnableGestureWork", "gesture:", static_cast<int>(gesture), enable, true);
  }
  bool set_all_gestures(bool enable) override {
    // Writes the same field as set_extend with GestureControl, so extend_status shows the result.
    // The individual gestures stay as they are. The final false just keeps the key out of the log
    // text.
    return set_flag("EnableAllGesture", "extend:", static_cast<int>(ExtendFuction::GestureControl), enable, false);
  }
  bool video_mode(VideoMode& mode) override {
    return run("GetVideoMode", [&](Call& c) {
      auto v = c.read("mode");
      if (!v || !v->is_number_integer()) return false;
      int m = v->get<int>();
      // A number outside 0 to 255 fails the read instead of being cast.
      if (m < 0 || m > 255) return false;
      mode = static_cast<VideoMode>(m);
      return true;
    });
  }
  bool set_video_mode(VideoMode mode) override {
    int m = static_cast<int>(mode);
    return write("SetVideoMode", "", std::to_string(m), [&](Call& c) {
      c.write("mode", m);
      return true;
    });
  }
  bool serial_number(std::string& serial) override {
    return run("GetSerialNumber", [&](Call& c) {
      if (!c.camera.contains("serial") || !c.camera["serial"].is_string()) return false;
      serial = c.camera["serial"].get<std::string>();
      return true;
    });
  }
  // Acts out a restart, with details from the camera's "restart" object: how long it stays away,
  // and whether it returns with another id, serial or settings. The call itself still succeeds,
  // because transact checked the generation before the body ran.
  bool switch_normal_mode() override {
    return write("SwitchNormalMode", "", "", [&](Call& c) {
      json restart = c.camera.value("restart", json::object());
      // The mode bypasses the settle delay, and the next line drops a pending mode write that
      // could undo it later.
      c.values()["mode"] = 0;
      if (c.camera.contains("pending")) c.camera["pending"].erase("mode");
      // From here on, devices opened earlier no longer match, this one included.
      c.camera["generation"] = c.camera.value("generation", 0) + 1;
      // With the default of 1, the next listing misses the camera and the one after shows it, so
      // find_again succeeds in its second round.
      c.camera["absentRounds"] = restart.value("absentRounds", 1);
      if (restart.contains("newId")) c.camera["id"] = restart["newId"];
      if (restart.contains("serial")) c.camera["serial"] = restart["serial"];
      // Takes the camera off the list for good, as no countdown brings present back.
      if (!restart.value("returns", true)) c.camera["present"] = false;
      // Applied last, so these values win over the mode set above. A changed AI Zoom entry here
      // exercises the restoring step in run_auto_framing.
      if (restart.contains("values") && restart["values"].is_object())
        for (auto& [k, v] : restart["values"].items()) c.values()[k] = v;
      return true;
    });
  }

 private:
  static const char* range_name(detail::Control control) {
    switch (control) {
      case detail::Control::Zoom:
        return "zoom";
      case detail::Control::WhiteBalanceTemperature:
        return "temperature";
      case detail::Control::ExposureAbsolute:
        return "exposure";
      default:
        return nullptr;
    }
  }
  // The name under which the value is kept in values, pending and stale; get and set must agree on
  // it.
  static std::string field(detail::Control control) {
    switch (control) {
      case detail::Control::Zoom:
        return "zoom";
      case detail::Control::WhiteBalanceAuto:
        return "wbAuto";
      case detail::Control::WhiteBalanceTemperature:
        return "temperature";
      case detail::Control::ExposureAuto:
        return "exposureAuto";
      case detail::Control::ExposureAbsolute:
        return "exposure";
    }
    return "";
  }
  // Only controls that have a range reach this, so the default case stands for ExposureAbsolute.
  static std::string op_get_range(detail::Control control) {
    switch (control) {
      case detail::Control::Zoom:
        return "GetZoomAbsoluteRange";
      case detail::Control::WhiteBalanceTemperature:
        return "GetWhitebalanceTemperatureRange";
      default:
        return "GetExposureAbsoluteRange";
    }
  }
  static std::string op_get(detail::Control control) {
    switch (control) {
      case detail::Control::Zoom:
        return "GetZoomAbsolute";
      case detail::Control::WhiteBalanceAuto:
        return "GetWhitebalanceTemperatureMode";
      case detail::Control::WhiteBalanceTemperature:
        return "GetWhitebalanceTemperatureValue";
      case detail::Control::ExposureAuto:
        return "GetExposureMode";
      case detail::Control::ExposureAbsolute:
        return "GetExposureAbsolute";
    }
    return "";
  }
  static std::string op_set(detail::Control control) {
    switch (control) {
      case detail::Control::Zoom:
        return "SetZoomAbsolute";
      case detail::Control::WhiteBalanceAuto:
        return "SetWhitebalanceTemperatureMode";
      case detail::Control::WhiteBalanceTemperature:
        return "SetWhitebalanceTemperatureValue";
      case detail::Control::ExposureAuto:
        return "SetExposureMode";
      case detail::Control::ExposureAbsolute:
        return "SetExposureAbsolute";
    }
    return "";
  }

  // Shared by the three switch setters. The key goes to the refusal table even when the log text
  // omits it. Gesture 2 switched on is logged as "EnableGestureWork 2 1".
  bool set_flag(const std::string& op, const std::string& prefix, int key, bool enable, bool with_key) {
    std::string args = with_key ? std::to_string(key) + " " + (enable ? "1" : "0") : (enable ? "1" : "0");
    return write(op, std::to_string(key), args, [&](Call& c) {
      std::string f = prefix + std::to_string(key);
      // A field counts as offered if it has a value or a pending write. An unknown one is turned
      // down, so a write cannot give the camera a switch it did not have.
      bool offered = c.values().contains(f) || (c.camera.contains("pending") && c.camera["pending"].contains(f));
      if (!offered) return false;
      c.write(f, enable);
      return true;
    });
  }

  // A read-type call: the fault table first, then the body.
  bool run(const std::string& op, const std::function<bool(Call&)>& body) {
    // Reads are not logged. A counted fault or a settled write still marks the state as changed
    // and gets it saved.
    return transact([&](Call& c) {
      if (c.fails(op)) return false;
      return body(c);
    });
  }
  // A write: refused or done, logged either way.
  bool write(const std::string& op, const std::string& key, const std::string& args,
             const std::function<bool(Call&)>& body) {
    return transact([&](Call& c) {
      // A refused write never reaches its body. Logging marks the state as changed, so refused
      // writes are saved as well.
      bool ok = !c.refuses(op, key) && body(c);
      c.log(args.empty() ? op : op + " " + args, ok);
      return ok;
    });
  }
  // The common path of all device calls. The file is loaded anew each time, so edits made between
  // two calls take effect.
  bool transact(const std::function<bool(Call&)>& body) {
    auto state = load(state_);
    if (!state) return false;
    json& cameras = (*state)["cameras"];
    if (!cameras.is_array() || index_ < 0 || static_cast<size_t>(index_) >= cameras.size()) return false;
    json& camera = cameras[static_cast<size_t>(index_)];
    // A camera that is removed, still absent or restarted since this device was opened acts like
    // an unplugged one.
    if (!camera.is_object() || !camera.value("present", true) || camera.value("absentRounds", 0) > 0 ||
        camera.value("generation", 0) != generation_)
      return false;
    if (!(*state)["log"].is_array()) (*state)["log"] = json::array();
    Call call{*state, camera};
    bool ok = body(call);
    // A change that could not be stored did not happen, so success turns into failure. The save is
    // tried after a failed body too, since a used-up fault count must persist.
    if (call.changed && !save(state_, *state)) return false;
    return ok;
  }

  std::filesystem::path state_;
  int index_;
  int generation_;
};

}  // namespace

// A variable that is unset or empty gives nothing.
std::optional<std::filesystem::path> state_file() {
  const char* v = std::getenv("PTZBRIDGE_SIMULATED_CAMERAS");
  if (!v || !*v) return std::nullopt;
  return std::filesystem::path(v);
}

// Any text that is not empty turns the clock virtual, "0" included.
bool virtual_clock() {
  const char* v = std::getenv("PTZBRIDGE_VIRTUAL_CLOCK");
  return v && *v;
}

// Reports the cameras that are present and counts down those away after a restart, so listing has
// a side effect on the file.
bool list(const std::filesystem::path& path, std::vector<UVCCameraInfo>& out) {
  auto state = load(path);
  if (!state) return false;
  bool changed = false;
  if (state->contains("fail") && take_fault((*state)["fail"], "GetUVCCameraList", changed)) {
    // The lowered count must be stored, or the fault would repeat without end. The listing fails
    // regardless of how this save goes.
    if (changed) save(path, *state);
    return false;
  }
  json& cameras = (*state)["cameras"];
  if (!cameras.is_array()) return false;
  for (size_t i = 0; i < cameras.size(); ++i) {
    json& c = cameras[i];
    if (!c.is_object() || !c.value("present", true)) continue;
    // One listing is one round: a count of 3 keeps the camera out of three listings.
    if (int rounds = c.value("absentRounds", 0); rounds > 0) {
      c["absentRounds"] = rounds - 1;
      changed = true;
      continue;
    }
    UVCCameraInfo info;
    info.name = c.value("name", "");
    info.device_id = c.value("id", "");
    // The position in the file, not in the result, so skipped cameras do not shift it.
    info.sim_index = static_cast<int>(i);
    info.sim_generation = c.value("generation", 0);
    out.push_back(std::move(info));
  }
  // The vector may already hold cameras when this returns false, so a caller should look at the
  // result first.
  if (changed && !save(path, *state)) return false;
  return true;
}

// Does not touch the file; a camera that has gone shows up as a failure of the first call.
std::unique_ptr<detail::Device> open(const std::filesystem::path& state, const UVCCameraInfo& camera) {
  return std::make_unique<SimDevice>(state, camera);
}

// Lets delayed writes come due without real waiting. If the state cannot be loaded, the clock
// stays where it is.
void advance_clock(const std::filesystem::path& path, std::chrono::milliseconds duration) {
  auto state = load(path);
  if (!state) return;
  (*state)["clockMs"] = state->value("clockMs", int64_t{0}) + duration.count();
  save(path, *state);
}

}  // namespace uvc::simulated
