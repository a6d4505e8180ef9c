// The Insta360 client against the real ptzbridge and its simulated camera, plus the reply rules
// on small stand-in programs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#include "camera/camera.h"
#include "camera/camera_helper.h"
#include "camera/camera_insta360.h"
#include "store/store.h"
#include "test_support.h"
#include "usb_device_id.h"

using namespace camera;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Vendor, product and interface are fixed, so two ids built here differ only in their instance
// text. The matching tests depend on this: usb_id("synthetic") and usb_id("1-2") are different
// strings but carry the same USB key.
std::string usb_id(const std::string& instance) {
  usb_device_id::UsbIdentity id;
  id.vendor = 0x2e1a;
  id.product = 0x4c01;
  id.interface = 0;
  id.instance = instance;
  return usb_device_id::format(id);
}

// Each range is minimum, maximum and step, and percentages are mapped onto it: with zoom at 100 to
// 500, 50 percent becomes 100 + 0.5 × 400 = 300. Exposure and white balance start on automatic and
// everything else is off, so a test can tell a written value from the starting one.
json sim_camera(const std::string& id) {
  return json{{"id", id},
              {"name", "Insta360 Link"},
              {"serial", "SN-1"},
              {"ranges", {{"zoom", {100, 500, 1}}, {"temperature", {2800, 6500, 100}}, {"exposure", {1, 1001, 10}}}},
              {"values",
               {{"zoom", 100},
                {"wbAuto", 1},
                {"temperature", 4600},
                {"exposureAuto", 1},
                {"exposure", 101},
                {"mode", 0},
                {"extend:0", false},
                {"extend:3", false},
                {"extend:4", false},
                {"extend:6", false},
                {"gesture:1", false},
                {"gesture:2", false},
                {"gesture:3", false}}}};
}

// The simulated camera lives in a JSON file that the tests and the ptzbridge process both read and
// write. state_ is only the test's own copy and goes stale once ptzbridge has run. Call load()
// before editing it if the camera's progress must survive; saving the old copy resets the camera.
class Insta360 : public ::testing::Test {
 protected:
  // The environment has to be set before the first command, because the ptzbridge process inherits
  // it when it starts.
  void SetUp() override {
    state_path_ = data_.root() / "cameras.json";
    ::setenv("PTZBRIDGE_SIMULATED_CAMERAS", state_path_.c_str(), 1);
    ::setenv("PTZBRIDGE_VIRTUAL_CLOCK", "1", 1);
    // The helper configuration is shared by the whole process, so it is kept here for TearDown to
    // put back; otherwise later tests would run with this fixture's folder.
    saved_ = helper_config();
    auto c = saved_;
    // The client looks for insta360-camera/ptzbridge below insta360_dir. The first parent_path()
    // drops the program name and the second drops its folder.
    c.insta360_dir = fs::path(PTZBRIDGE_BIN).parent_path().parent_path();
    set_helper_config(c);
    // The camera's instance is "1-2" while webcam_ uses "synthetic", so every successful apply in
    // this fixture also proves that the match does not depend on the instance text.
    state_ = {{"clockMs", 0}, {"cameras", json::array({sim_camera(usb_id("1-2"))})}, {"log", json::array()}};
    save();
  }
  void TearDown() override {
    ::unsetenv("PTZBRIDGE_SIMULATED_CAMERAS");
    ::unsetenv("PTZBRIDGE_VIRTUAL_CLOCK");
    set_helper_config(saved_);
  }
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next ptzbridge run opens it.
  void save() { std::ofstream(state_path_) << state_.dump(); }
  json load() {
    std::ifstream in(state_path_);
    return json::parse(in);
  }
  // The file is read again on every call, so the result reflects what the last command left behind
  // and not what state_ holds.
  json values() { return load()["cameras"][0]["values"]; }
  std::size_t writes() { return load()["log"].size(); }

  // The webcam id of the same camera (another instance text, the same USB key).
  const std::string webcam_ = usb_id("synthetic");
  test_support::TempDataDir data_;
  fs::path state_path_;
  json state_;
  HelperConfig saved_;
};

}  // namespace

TEST_F(Insta360, SettingsAreAppliedCheckedAndSaved) {
  // The 150 lies above 100 percent but within the accepted 0 to 255. It is saved as given, as the
  // stored text below shows, and is not cut to the value the camera can take.
  ASSERT_TRUE(apply_insta360_settings_and_save(webcam_, Insta360Exposure{150}).has_value());
  EXPECT_EQ(values()["exposureAuto"], 0);
  ASSERT_TRUE(apply_insta360_settings_and_save(webcam_, Insta360Gestures{true}).has_value());
  // Zoom 0 is the low end of the range, 100 + 0 × 400 = 100, which is the value expected from the
  // camera.
  auto framed = apply_insta360_settings_and_save(webcam_, Insta360Framing{false, 0});
  ASSERT_TRUE(framed.has_value()) << framed.error().text;
  EXPECT_EQ(values()["zoom"], 100);
  // An empty optional means automatic. It is stored as null, which keeps it distinct from a level
  // of 0.
  ASSERT_TRUE(apply_insta360_settings_and_save(webcam_, Insta360WhiteBalance{std::nullopt}).has_value());
  EXPECT_EQ(values()["wbAuto"], 1);
  // Gestures again: the older Gestures entry goes, the new one is last.
  ASSERT_TRUE(apply_insta360_settings_and_save(webcam_, Insta360Gestures{false}).has_value());
  auto saved = load_insta360_settings(webcam_).value();
  // Five applies leave four entries, since a kind is held only once. The second Gestures moves to
  // the end instead of taking the first one's place, so the list keeps the order of the latest
  // changes.
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[0], Insta360Setting(Insta360Exposure{150}));
  EXPECT_EQ(saved[1], Insta360Setting(Insta360Framing{false, 0}));
  EXPECT_EQ(saved[2], Insta360Setting(Insta360WhiteBalance{std::nullopt}));
  EXPECT_EQ(saved[3], Insta360Setting(Insta360Gestures{false}));
  auto key = insta360_settings_key(webcam_).value();
  EXPECT_EQ(key.parent_path(), data_.data_dir() / "insta360");
  EXPECT_EQ(key.filename().string().size(), 64u + 5u);
  // The stored text is compared exactly because it is the format that later runs have to read
  // back.
  EXPECT_EQ(store::get_setting(key).value(),
            "[{\"Exposure\":150},{\"Framing\":{\"automatic\":false,\"zoom\":0}},{\"WhiteBalance\":null},{\"Gestures\":"
            "false}]");

  // After the camera was reset, the saved list goes back on it in order.
  state_["cameras"][0] = sim_camera(usb_id("1-2"));
  // state_ has not been reloaded since SetUp, so this also empties the log. The fresh camera has
  // exposureAuto 1, and the 0 expected below can therefore only come from the saved list.
  save();
  ASSERT_TRUE(reapply_saved_insta360_settings(webcam_).has_value());
  EXPECT_EQ(values()["exposureAuto"], 0);
}

TEST_F(Insta360, FramingLeavesAiZoomAsItWas) {
  // Auto Framing on a camera whose AI Zoom is off: ptzbridge switches only the mode, and that is
  // what is confirmed. No zoom command follows.
  auto on = apply_insta360_settings(webcam_, {Insta360Framing{true, 30}});
  ASSERT_TRUE(on.has_value()) << on.error().text;
  EXPECT_EQ(values()["mode"], 7);
  EXPECT_EQ(values()["extend:0"], false);
  // The document needs a name of its own: looping over load()["log"] directly would walk a
  // reference into a temporary that is already destroyed.
  const json after_on = load();
  for (const auto& entry : after_on["log"])
    EXPECT_EQ(entry["call"].get<std::string>().find("SetZoom"), std::string::npos);

  // Off again with AI Zoom on: the camera is restarted in normal mode, AI Zoom stays on, the zoom is set.
  state_ = load();
  // The state was reloaded first so that mode 7 from the previous step is still there. With the
  // old copy the camera would already be in mode 0, and switching off would prove nothing.
  state_["cameras"][0]["values"]["extend:0"] = true;
  save();
  auto off = apply_insta360_settings(webcam_, {Insta360Framing{false, 50}});
  ASSERT_TRUE(off.has_value()) << off.error().text;
  EXPECT_EQ(values()["mode"], 0);
  EXPECT_EQ(values()["extend:0"], true);
  // 50 percent of the 100 to 500 range is 100 + 0.5 × 400 = 300.
  EXPECT_EQ(values()["zoom"], 300);

  // A camera that keeps reporting the old mode fails after the second status read.
  state_ = load();
  // A stale entry fixes what the camera reports, whatever is written to it. Here mode 0 keeps
  // being reported although mode 7 was requested.
  state_["cameras"][0]["stale"] = {{"mode", 0}};
  save();
  EXPECT_EQ(apply_insta360_settings(webcam_, {Insta360Framing{true, 0}}).error().text,
            "Applied 0 Insta360 settings before an error: Insta360 accepted Auto Framing but reports mode 0; "
            "requested mode 7");
}

TEST_F(Insta360, RefusalsAndMismatches) {
  // A device path carries no USB identity to match on, so it is refused with a text that asks for
  // a specific camera.
  EXPECT_EQ(apply_insta360_settings("/dev/video0", {Insta360Gestures{true}}).error().text,
            "Select a specific Insta360 USB camera");
  EXPECT_EQ(reapply_saved_insta360_settings(webcam_).error().text, "No saved settings for this Insta360 camera");

  // A camera that reports the old gesture state whatever is written.
  state_["cameras"][0]["stale"] = {{"gesture:1", false}, {"gesture:2", false}, {"gesture:3", false}};
  save();
  // The order matters: exposure succeeds and gestures then fail, which gives the count of 1 in the
  // message. Settings applied before the failure are counted, not undone.
  auto r = apply_insta360_settings(webcam_, {Insta360Exposure{std::nullopt}, Insta360Gestures{true}});
  ASSERT_FALSE(r.has_value());
  // rfind with position 0 is a prefix test; the rest of the message is left open.
  EXPECT_EQ(r.error().text.rfind("Applied 1 Insta360 settings before an error: ", 0), 0u) << r.error().text;

  // Two cameras of the same model: no unique match, nothing touched.
  state_["cameras"] = json::array({sim_camera(usb_id("1-2")), sim_camera(usb_id("1-3"))});
  state_["log"] = json::array();
  save();
  EXPECT_EQ(apply_insta360_settings(webcam_, {Insta360Gestures{true}}).error().text,
            "The selected Insta360 USB camera could not be matched uniquely");
  EXPECT_EQ(writes(), 0u);
}

TEST_F(Insta360, BrokenSavedDocumentStopsEveryApply) {
  // The truncated text goes straight into the store, past the normal saving path. Saving a setting
  // means merging it into the existing list, so an unreadable list must stop the call before the
  // camera is changed, even though the new setting is valid.
  ASSERT_TRUE(store::put_setting(insta360_settings_key(webcam_).value(), "[{\"Gestures\":tru").has_value());
  EXPECT_FALSE(apply_insta360_settings_and_save(webcam_, Insta360Gestures{true}).has_value());
  EXPECT_EQ(writes(), 0u);
}

TEST(Insta360Settings, StrictReading) {
  // Reading is strict about values and lenient about extras. Levels are integers from 0 to 255, so
  // 256, -1 and 4.0 fail, and each entry holds exactly one kind, spelled in exact case. Repeating
  // a kind across entries or adding an unknown member to Framing is allowed, but a repeated zoom
  // member is refused, although nlohmann's ordinary parsing would silently keep one of the two.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"[]", true},
      {"[{\"Exposure\":null},{\"Exposure\":40},{\"WhiteBalance\":255},{\"Gestures\":true}]", true},
      {"[{\"Framing\":{\"automatic\":false,\"zoom\":30,\"extra\":1}}]", true},
      {"[\"Gestures\"]", false},
      {"[{\"gestures\":true}]", false},
      {"[{\"Exposure\":256}]", false},
      {"[{\"Exposure\":-1}]", false},
      {"[{\"Exposure\":4.0}]", false},
      {"[{\"Framing\":{\"automatic\":false}}]", false},
      {"[{\"Framing\":{\"automatic\":false,\"zoom\":1,\"zoom\":2}}]", false},
      {"[{\"Gestures\":true,\"Exposure\":null}]", false},
      {"{}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_insta360_settings(c.text).has_value(), c.ok) << c.text;
  // Letter case is ignored and text may follow the model name, but the name itself must be
  // complete.
  EXPECT_TRUE(is_insta360_link_name("INSTA360 link 2C"));
  EXPECT_FALSE(is_insta360_link_name("Insta360 Lin"));
}

TEST(Insta360Reply, LastPrefixedLineCountsAndHungRunsStop) {
  auto dir = fs::temp_directory_path() / ("ptz-standin-" + camera::random_uuid());
  fs::create_directories(dir);
  // The stream is closed before the file is made executable and run; Linux refuses to execute a
  // file that is still open for writing.
  auto script = [&](const std::string& name, const std::string& body) {
    auto p = dir / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
  };
  // The first prefixed line reports a failure and the last a success, so n being 2 shows that the
  // later one wins. The carriage return before the final newline must not spoil the JSON.
  auto twice = script("twice",
                      "echo 'BRIVANTIS_INSTA360 {\"ok\":false}'\necho noise\n"
                      "printf 'BRIVANTIS_INSTA360 {\"ok\":true,\"n\":2}\\r\\n'");
  EXPECT_EQ(run_ptzbridge(twice, {}).value()["n"], 2);
  auto none = script("none", "echo crashed >&2\nexit 3");
  EXPECT_EQ(run_ptzbridge(none, {}).error().text, "Insta360 helper returned no response");
  // An ok reply is not enough: a non-zero exit status still makes the run fail, with a general
  // text because the reply has none. The next script shows that the helper's own error text is
  // preferred when there is one.
  auto bad_exit = script("bad-exit", "echo 'BRIVANTIS_INSTA360 {\"ok\":true}'\nexit 1");
  EXPECT_EQ(run_ptzbridge(bad_exit, {}).error().text, "Insta360 command failed");
  auto error = script("error", "echo 'BRIVANTIS_INSTA360 {\"ok\":false,\"error\":\"Invalid command\"}'\nexit 1");
  EXPECT_EQ(run_ptzbridge(error, {}).error().text, "Invalid command");
  // exec replaces the shell with sleep, so no separate child is left holding the output pipe when
  // the run is stopped after 300 ms.
  auto hang = script("hang", "exec sleep 30");
  auto saved = helper_config();
  auto c = saved;
  c.ptzbridge_timeout = std::chrono::milliseconds(300);
  set_helper_config(c);
  EXPECT_EQ(run_ptzbridge(hang, {}).error().text, "Insta360 helper did not respond");
  set_helper_config(saved);
  fs::remove_all(dir);
}

// The read-back checks against a stand-in ptzbridge that answers each command with a fixed reply.
TEST(Insta360ReadBack, MismatchesGiveTheirTexts) {
  const auto dir = fs::temp_directory_path() / ("ptz-readback-" + camera::random_uuid());
  const auto bin = dir / "insta360-camera";
  fs::create_directories(bin);
  {
    std::ofstream script(bin / "ptzbridge");
    // The script logs its arguments as one line in calls and answers with the file reply-<command>
    // from its own folder. A test therefore controls each answer by writing a file, without
    // changing the script.
    script << "#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s\\n' \"$*\" >> \"$d/calls\"\n"
              "printf 'BRIVANTIS_INSTA360 %s\\n' \"$(cat \"$d/reply-$1\")\"\n";
  }
  fs::permissions(bin / "ptzbridge", fs::perms::owner_all);
  const std::string webcam = usb_id("webcam");
  // The ids differ only in the instance. Commands must carry the id that list returned, not the
  // webcam's, which is why every expected last call contains ptz_id.
  const std::string ptz_id = usb_id("ptz");
  auto saved = helper_config();
  auto config = saved;
  config.insta360_dir = dir;
  set_helper_config(config);

  const json accepted = {{"ok", true}, {"accepted", true}};
  // AI Zoom is false here and true in framing_off, yet both can confirm a request: only
  // autoFraming is compared.
  const json framing_on = {{"ok", true}, {"autoFraming", true}, {"aiZoom", false}};
  const json framing_off = {{"ok", true}, {"autoFraming", false}, {"aiZoom", true}};
  // Levels above 100 are sent as 100, so white balance 200 is confirmed by a reply of 100. Types
  // are compared strictly: the string "true" is no boolean and 55.0 does not confirm 55. The last
  // call shows where a sequence ended; Auto Framing switched on stops at the status, while
  // switched off it goes on to zoom.
  struct Case {
    Insta360Setting setting;
    std::map<std::string, json> replies;
    std::string error;  // after "Applied 0 Insta360 settings before an error: "; empty: applied
    std::string last_call;
  } cases[] = {
      {Insta360Exposure{40},
       {{"exposure", {{"ok", true}, {"autoExposure", false}, {"exposurePercent", 41}}}},
       "Insta360 exposure did not match the requested setting",
       "exposure " + ptz_id + " 40"},
      {Insta360Exposure{std::nullopt},
       {{"exposure", {{"ok", true}, {"autoExposure", "true"}}}},
       "Insta360 exposure did not match the requested setting",
       "exposure " + ptz_id + " auto"},
      {Insta360WhiteBalance{200},
       {{"white-balance", {{"ok", true}, {"autoWhiteBalance", false}, {"whiteBalancePercent", 100}}}},
       "",
       "white-balance " + ptz_id + " 100"},
      {Insta360WhiteBalance{55},
       {{"white-balance", {{"ok", true}, {"autoWhiteBalance", false}, {"whiteBalancePercent", 55.0}}}},
       "Insta360 white-balance did not match the requested setting",
       "white-balance " + ptz_id + " 55"},
      {Insta360Gestures{true},
       {{"gestures", {{"ok", true}, {"gestures", false}}}},
       "Insta360 gesture control did not match the requested setting",
       "gestures " + ptz_id + " 1"},
      {Insta360Framing{true, 0},
       {{"auto-framing", {{"ok", true}, {"accepted", false}}}},
       "Insta360 did not accept Auto Framing",
       "auto-framing " + ptz_id + " 1"},
      {Insta360Framing{true, 0},
       {{"auto-framing", accepted}, {"auto-framing-status", framing_off}},
       "Insta360 Auto Framing did not match the requested setting",
       "auto-framing-status " + ptz_id},
      {Insta360Framing{true, 30},
       {{"auto-framing", accepted}, {"auto-framing-status", framing_on}},
       "",
       "auto-framing-status " + ptz_id},
      {Insta360Framing{false, 30},
       {{"auto-framing", accepted},
        {"auto-framing-status", framing_off},
        {"zoom", {{"ok", true}, {"zoomPercent", 31}}}},
       "Insta360 Zoom did not match the requested setting",
       "zoom " + ptz_id + " 30"},
      {Insta360Framing{false, 150},
       {{"auto-framing", accepted},
        {"auto-framing-status", framing_off},
        {"zoom", {{"ok", true}, {"zoomPercent", 100}}}},
       "",
       "zoom " + ptz_id + " 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(insta360_setting_json(c.setting).dump() + " " + c.error);
    // The script appends to calls, so the log is removed to keep one case's commands out of the
    // next. For the first case there is no file yet, and remove simply returns false.
    fs::remove(bin / "calls");
    std::ofstream(bin / "reply-list")
        << json{{"ok", true}, {"cameras", {{{"id", ptz_id}, {"name", "Insta360 Link"}}}}}.dump();
    // Reply files of earlier cases stay in the folder, and each case overwrites the ones it relies
    // on. A command sent beyond the expected sequence would still show up as the wrong last call.
    for (const auto& [command, reply] : c.replies) std::ofstream(bin / ("reply-" + command)) << reply.dump();
    auto applied = apply_insta360_settings(webcam, {c.setting});
    if (c.error.empty()) {
      EXPECT_TRUE(applied.has_value()) << applied.error().text;
    } else {
      ASSERT_FALSE(applied.has_value());
      EXPECT_EQ(applied.error().text, "Applied 0 Insta360 settings before an error: " + c.error);
    }
    std::ifstream in(bin / "calls");
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    ASSERT_FALSE(calls.empty());
    // The list has to come first, since the webcam id can only be turned into the ptzbridge id
    // from its answer.
    EXPECT_EQ(calls.front(), "list");
    EXPECT_EQ(calls.back(), c.last_call);
    // A status that does not match yet is read once more before it fails.
    auto status_reads = std::count_if(calls.begin(), calls.end(),
                                      [](const std::string& l) { return l.rfind("auto-framing-status", 0) == 0; });
    if (c.error == "Insta360 Auto Framing did not match the requested setting") {
      EXPECT_EQ(status_reads, 2);
    }
  }
  set_helper_config(saved);
  fs::remove_all(dir);
}
