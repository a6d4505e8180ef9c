// ptzbridge as a black box: the built program against the simulated camera (and a fake sysfs
// tree for the V4L2 enumeration), comparing the exact reply bytes, the exit code and what the
// camera was told.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/process.h"
#include "test_support.h"
#include "usb_device_id.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each reply is this fixed prefix, one JSON object and a newline. The object goes in as text and
// is compared as text, so key order and spacing count as part of the expected reply.
std::string line(const std::string& object) { return "BRIVANTIS_INSTA360 " + object + "\n"; }
// The text is pasted between the quotes without escaping, so it must hold no quote, backslash or
// control character.
std::string error_line(const std::string& text) { return line(R"({"ok":false,"error":")" + text + R"("})"); }

// A camera with every function the commands use, in a plain state.
json camera(const std::string& id, const std::string& name = "Insta360 Link", const std::string& serial = "SN-1") {
  // Each range is minimum, maximum, step. The keys under values are what the tests read and
  // change: "extend:N" is the switch written by "EnableExtendFuncWork N" (0 AI Zoom, 3 Mirror, 4
  // the gesture master, 6 the stored startup settings), "gesture:1" is Palm, and mode 7 is Auto
  // Framing. Erasing a key makes the camera stop reporting that function.
  return json{{"id", id},
              {"name", name},
              {"serial", serial},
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

// A test edits state_, runs the program, then inspects state_ again. Since each run saves and
// reloads the whole document, camera values, injected faults, the clock and the log carry over
// from one run to the next within a test until the test changes them.
class Ptzbridge : public ::testing::Test {
 protected:
  struct Run {
    std::string out;
    // Stays -1 when the program could not be started, so it can't pass for either of the expected
    // codes 0 and 1.
    int code = -1;
  };

  // Runs the program once against the simulated cameras of state_ (saved before, loaded after).
  Run run(std::vector<std::string> args) {
    // Must come before the launch, because the program sees the test's edits only through this
    // file.
    save();
    // The virtual clock lets the tests compare exact times, such as 300 or 1000 ms, through
    // clockMs.
    auto r = raw(args, {{"PTZBRIDGE_SIMULATED_CAMERAS", state_path_.string()}, {"PTZBRIDGE_VIRTUAL_CLOCK", "1"}});
    // Replaces the whole document, so a reference taken from cam() or values() before a run must
    // not be used after it. The tests call them afresh each time.
    state_ = load();
    return r;
  }

  // Every run must write exactly one line to standard output and nothing to standard error.
  Run raw(const std::vector<std::string>& args, std::vector<std::pair<std::string, std::string>> env) {
    std::vector<std::string> argv{PTZBRIDGE_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::RunOptions options;
    // Real time, as a guard against a program that hangs. It is separate from the simulated clock.
    options.timeout = std::chrono::seconds(20);
    options.env = std::move(env);
    auto result = platform::run_process(argv, options);
    if (!result) {
      // Not fatal: the test goes on with an empty reply and code -1, so the caller's own
      // comparisons fail as well.
      ADD_FAILURE() << "could not start ptzbridge: " << result.error().text;
      return {};
    }
    EXPECT_FALSE(result->timed_out);
    EXPECT_EQ(result->stderr_data, "");
    // One newline in total together with a newline at the end means exactly one complete line.
    // Either check alone would let through a second, unfinished line or text after the newline.
    EXPECT_EQ(std::count(result->stdout_data.begin(), result->stdout_data.end(), '\n'), 1) << result->stdout_data;
    EXPECT_TRUE(result->stdout_data.ends_with("\n"));
    return {result->stdout_data, result->exit_code};
  }

  // args must not be empty, since the failure message prints its first element. The case with no
  // arguments at all is therefore checked through run directly.
  void expect_error(const std::vector<std::string>& args, const std::string& text) {
    auto r = run(args);
    EXPECT_EQ(r.out, error_line(text)) << args.front();
    EXPECT_EQ(r.code, 1);
  }

  void expect_success(const std::vector<std::string>& args, const std::string& object) {
    auto r = run(args);
    EXPECT_EQ(r.out, line(object));
    EXPECT_EQ(r.code, 0);
  }

  void save() {
    // Truncates the old document. The stream closes when the function returns, so the file is
    // fully written before the program starts.
    std::ofstream out(state_path_, std::ios::binary | std::ios::trunc);
    out << state_.dump();
  }
  json load() {
    std::ifstream in(state_path_, std::ios::binary);
    // With exceptions turned off, a missing or broken file gives a discarded value instead of a
    // throw.
    return json::parse(in, nullptr, false);
  }

  // The writes the cameras received since the last call, in order; a refused one ends in " refused".
  std::vector<std::string> writes() {
    std::vector<std::string> out;
    for (const auto& entry : state_["log"]) {
      std::string call = entry["call"];
      // A refused call is still logged with ok false, so a test can tell an attempt that was
      // turned down from a write that was never tried.
      out.push_back(entry["ok"].get<bool>() ? call : call + " refused");
    }
    state_["log"] = json::array();
    return out;
  }
  // The simulation's clock at each write since the last call.
  std::vector<int64_t> write_times() {
    std::vector<int64_t> out;
    for (const auto& entry : state_["log"]) out.push_back(entry["t"].get<int64_t>());
    return out;
  }
  int64_t clock() { return state_.value("clockMs", int64_t{0}); }

  // i must be the index of an existing camera: on a non-const array, nlohmann's operator[] grows
  // the array with nulls instead of failing. A misspelt key is likewise added silently as null.
  json& cam(size_t i = 0) { return state_["cameras"][i]; }
  json& values(size_t i = 0) { return cam(i)["values"]; }

  // Must stay declared before state_path_, whose initializer asks it for the directory. Members
  // are initialized in declaration order.
  test_support::TempDir dir_;
  fs::path state_path_ = dir_.path() / "cameras.json";
  json state_ = {{"clockMs", 0}, {"cameras", json::array()}, {"log", json::array()}};
};

// ---- command line, selection, list and reply line ----

TEST_F(Ptzbridge, CommandLineChecksComeBeforeTheCameraIsSelected) {
  state_["cameras"].push_back(camera("cam-a"));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, "Missing command"},
      {{"LIST"}, "Invalid command"},
      {{"list "}, "Invalid command"},
      {{""}, "Invalid command"},
      {{"focus", "cam-a", "1"}, "Invalid command"},
      {{"zoom", "cam-a"}, "Invalid command"},
      {{"zoom", "cam-a", "5", "extra"}, "Invalid command"},
      {{"mirror", "nobody", "2"}, "Invalid command"},
      {{"mirror", "nobody", "00"}, "Invalid command"},
      {{"mirror", "nobody", "+1"}, "Invalid command"},
      {{"gestures", "cam-a", "true"}, "Invalid command"},
      {{"auto-framing", "cam-a", ""}, "Invalid command"},
      {{"auto-framing-status", "cam-a", "1"}, "Invalid command"},
      {{"auto-framing-status"}, "Invalid command"},
      {{"zoom", "nobody", "abc"}, "Selected Insta360 camera is disconnected"},
      {{"mirror", "cam-A", "1"}, "Selected Insta360 camera is disconnected"},
      {{"auto-framing-status", "cam-a "}, "Selected Insta360 camera is disconnected"},
  };
  for (const auto& c : cases) {
    // The check for an empty list is needed because front() on an empty vector is undefined.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    auto r = run(c.args);
    EXPECT_EQ(r.out, error_line(c.error));
    EXPECT_EQ(r.code, 1);
  }
  // The log was not emptied inside the loop, so this covers all the cases above at once.
  EXPECT_TRUE(writes().empty());
}

TEST_F(Ptzbridge, ListWithNoCameraAndWithTwo) {
  // The space before the closing bracket is part of the format and is there even with no camera.
  expect_success({"list"}, R"({"ok":true,"cameras":[ ]})");

  // The fields show up in the expected id as vid_2e1a, pid_4c01, mi_00 and the port path 1-2. In
  // the reply each backslash of the id is doubled by the JSON quoting.
  std::string a = usb_device_id::format({0x2e1a, 0x4c01, 0, "1-2"});
  std::string b = usb_device_id::format({0x2e1a, 0x4c02, 0, "3-1.4"});
  state_["cameras"].push_back(camera(a, "Insta360 Link"));
  state_["cameras"].push_back(camera(b, "Insta360 Link 2"));
  // Surplus arguments are accepted after list, while zoom with one argument too many is an invalid
  // command.
  expect_success(
      {"list", "ignored", "arguments"},
      R"({"ok":true,"cameras":[{"id":"\\\\?\\usb#vid_2e1a&pid_4c01&mi_00#1-2#{e5323777-f976-4f5b-9b55-b94699c46e44}\\global","name":"Insta360 Link"},)"
      R"({"id":"\\\\?\\usb#vid_2e1a&pid_4c02&mi_00#3-1.4#{e5323777-f976-4f5b-9b55-b94699c46e44}\\global","name":"Insta360 Link 2"} ]})");
}

TEST_F(Ptzbridge, NamesAreQuotedByteForByte) {
  state_["cameras"].push_back(camera("id\"1\\", "Cam \"A\" \\ tab\there\nnl\x01\x1f\x7f \xc3\xa9"));
  expect_success({"list"},
                 "{\"ok\":true,\"cameras\":[{\"id\":\"id\\\"1\\\\\",\"name\":\"Cam \\\"A\\\" \\\\ "
                 "tab\\u0009here\\u000anl\\u0001\\u001f\x7f \xc3\xa9\"} ]}");
}

TEST_F(Ptzbridge, TwoCamerasWithOneIdAreAmbiguousForEveryCommandButList) {
  state_["cameras"].push_back(camera("same"));
  state_["cameras"].push_back(camera("same", "Other"));
  for (const auto& args : std::vector<std::vector<std::string>>{{"zoom", "same", "5"},
                                                                {"white-balance", "same", "auto"},
                                                                {"ai-zoom", "same", "1"},
                                                                {"mirror", "same", "1"},
                                                                {"gestures", "same", "0"},
                                                                {"auto-framing", "same", "0"},
                                                                {"auto-framing-live", "same", "0"},
                                                                {"auto-framing-status", "same"}})
    expect_error(args, "Camera identity is ambiguous");
  // Listing needs no unique id, so both entries are printed and the caller can see the clash.
  expect_success({"list"},
                 R"({"ok":true,"cameras":[{"id":"same","name":"Insta360 Link"},{"id":"same","name":"Other"} ]})");
  EXPECT_TRUE(writes().empty());
}

TEST_F(Ptzbridge, FailedEnumerationIsReportedNotShownAsNoCameras) {
  // Set at the top of the document, not inside a camera, because enumeration happens before there
  // is a camera to ask.
  state_["fail"] = {{"GetUVCCameraList", -1}};
  expect_error({"list"}, "Insta360 camera list unavailable");
  // The command word is checked before enumeration, so the failing camera list doesn't hide a bad
  // command.
  expect_error({"LIST"}, "Invalid command");
  // Goes through raw, because run would save a valid state file and pass its path. A state file
  // that can't be found must also be an error, not an empty list.
  auto r = raw({"list"}, {{"PTZBRIDGE_SIMULATED_CAMERAS", (dir_.path() / "missing.json").string()}});
  EXPECT_EQ(r.out, error_line("Insta360 camera list unavailable"));
  EXPECT_EQ(r.code, 1);
}

// ---- zoom, white balance, exposure ----

TEST_F(Ptzbridge, ZoomMapsConfirmsAndReplies) {
  state_["cameras"].push_back(camera("cam"));
  // 33 percent of the span 100 to 500 is 132, and 100 + 132 = 232.
  expect_success({"zoom", "cam", "33"}, R"({"ok":true,"zoomPercent":33,"value":232})");
  EXPECT_EQ(values()["zoom"], 232);
  // Leading zeros are allowed: "007" is 7 percent, 28 above the minimum of 100.
  expect_success({"zoom", "cam", "007"}, R"({"ok":true,"zoomPercent":7,"value":128})");
  // The maximum of 10 isn't on the grid 0, 3, 6, 9, so 100 percent must stop at 9 and not step
  // past the range to 12.
  cam()["ranges"]["zoom"] = {0, 10, 3};
  expect_success({"zoom", "cam", "100"}, R"({"ok":true,"zoomPercent":100,"value":9})");
  EXPECT_EQ(writes(), (std::vector<std::string>{"SetZoomAbsolute 232", "SetZoomAbsolute 128", "SetZoomAbsolute 9"}));

  for (const char* bad : {"101", "1000", "-5", "5a", "", " 5"})
    expect_error({"zoom", "cam", bad}, "Invalid Zoom percentage");
  EXPECT_TRUE(writes().empty());
}

TEST_F(Ptzbridge, ZoomRefusesAnUnusableRangeBeforeWriting) {
  state_["cameras"].push_back(camera("cam"));
  // A zero step, a span of zero and a reversed range. Each must be refused before any value is
  // computed from it or written.
  for (json range : {json{100, 500, 0}, json{100, 100, 1}, json{500, 100, 1}}) {
    cam()["ranges"]["zoom"] = range;
    expect_error({"zoom", "cam", "50"}, "This camera did not report a supported Zoom range");
  }
  cam()["ranges"].erase("zoom");
  expect_error({"zoom", "cam", "50"}, "This camera did not report a supported Zoom range");
  EXPECT_TRUE(writes().empty());
}

TEST_F(Ptzbridge, ZoomWaitsForADelayedReadbackAndGivesUpAfterTenReads) {
  state_["cameras"].push_back(camera("cam"));
  cam()["settleMs"] = 250;
  // The new value becomes readable 250 ms after the write, and reads are 100 ms apart, so the
  // fourth one confirms it.
  expect_success({"zoom", "cam", "50"}, R"({"ok":true,"zoomPercent":50,"value":300})");
  EXPECT_EQ(clock(), 300);  // reads at 0, 100, 200 miss; 300 sees it

  cam()["settleMs"] = 0;
  // A stale entry fixes what the camera reports whatever is written, so the write is accepted but
  // can't be confirmed.
  cam()["stale"] = {{"zoom", 120}};
  // The clock runs on from the previous run, so it is set back to make the next reading a plain
  // duration.
  state_["clockMs"] = 0;
  expect_error({"zoom", "cam", "50"}, "Insta360 Zoom readback did not match the request");
  // Ten reads with 100 ms for each: the wait follows the last miss too.
  EXPECT_EQ(clock(), 1000);
  // The stale readback is still set, but the refusal is reported first, since a refused write is
  // not polled.
  cam()["refuse"] = {{"SetZoomAbsolute", -1}};
  expect_error({"zoom", "cam", "50"}, "Insta360 rejected the Zoom setting");
}

TEST_F(Ptzbridge, WhiteBalanceAutoAndLevel) {
  state_["cameras"].push_back(camera("cam"));
  cam()["fail"] = {{"GetWhitebalanceTemperatureRange", -1}};
  expect_success({"white-balance", "cam", "auto"}, R"({"ok":true,"autoWhiteBalance":true})");  // range not read
  cam().erase("fail");
  // Half of the span 2800 to 6500 is 1850, giving 4650. That lies midway between two steps of 100
  // and is rounded up to 4700.
  expect_success({"white-balance", "cam", "50"},
                 R"({"ok":true,"autoWhiteBalance":false,"whiteBalancePercent":50,"temperature":4700})");
  expect_success({"white-balance", "cam", "100"},
                 R"({"ok":true,"autoWhiteBalance":false,"whiteBalancePercent":100,"temperature":6500})");
  // Manual mode is set before the temperature each time, even when the camera is already manual,
  // as in the second level request. Auto writes the mode alone.
  EXPECT_EQ(writes(),
            (std::vector<std::string>{"SetWhitebalanceTemperatureMode 1", "SetWhitebalanceTemperatureMode 0",
                                      "SetWhitebalanceTemperatureValue 4700", "SetWhitebalanceTemperatureMode 0",
                                      "SetWhitebalanceTemperatureValue 6500"}));
  EXPECT_EQ(values()["wbAuto"], 0);
  EXPECT_EQ(values()["temperature"], 6500);

  expect_error({"white-balance", "cam", "Auto"}, "Invalid White Balance level");
  for (json range : {json{2800, 65536, 1}, json{-1, 6500, 1}, json{2800, 6500, 0}}) {
    cam()["ranges"]["temperature"] = range;
    expect_error({"white-balance", "cam", "50"}, "This camera did not report a supported White Balance range");
  }
  cam()["ranges"]["temperature"] = {2800, 6500, 100};
  // The old value has to be known before anything is written, as it is what a failed change is put
  // back to.
  cam()["fail"] = {{"GetWhitebalanceTemperatureValue", -1}};
  expect_error({"white-balance", "cam", "50"}, "Insta360 could not read the previous White Balance setting");
  cam()["fail"] = json::object();
  cam()["refuse"] = {{"SetWhitebalanceTemperatureMode", 1}};
  expect_error({"white-balance", "cam", "50"}, "Insta360 rejected White Balance mode");
  // The single entry shows two things: the range and previous-value failures above wrote nothing,
  // and a refused mode change ends the command with neither a temperature write nor a rollback.
  EXPECT_EQ(writes(), (std::vector<std::string>{"SetWhitebalanceTemperatureMode 0 refused"}));
}

TEST_F(Ptzbridge, WhiteBalanceThatDoesNotConfirmIsPutBack) {
  state_["cameras"].push_back(camera("cam"));
  values()["wbAuto"] = 1;
  values()["temperature"] = 4000;
  cam()["stale"] = {{"temperature", 4000}};  // stuck at 4000 whatever is written
  expect_error({"white-balance", "cam", "50"}, "Insta360 could not confirm White Balance");
  // The two restoring writes come at 1000 ms, after ten failed reads.
  EXPECT_EQ(write_times(), (std::vector<int64_t>{0, 0, 1000, 1000}));
  // The rollback runs in reverse order: the temperature goes back while the camera is still
  // manual, then automatic mode is switched on again.
  EXPECT_EQ(writes(),
            (std::vector<std::string>{"SetWhitebalanceTemperatureMode 0", "SetWhitebalanceTemperatureValue 4700",
                                      "SetWhitebalanceTemperatureValue 4000", "SetWhitebalanceTemperatureMode 1"}));
  EXPECT_EQ(values()["wbAuto"], 1);

  // A refused temperature write restores the mode at once.
  cam().erase("stale");
  // The number is how many calls to refuse: 1 turns down the write of 4700 and lets the rollback's
  // 4000 through. -1 elsewhere refuses each such call.
  cam()["refuse"] = {{"SetWhitebalanceTemperatureValue", 1}};
  state_["clockMs"] = 0;
  expect_error({"white-balance", "cam", "50"}, "Insta360 could not confirm White Balance");
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          "SetWhitebalanceTemperatureMode 0", "SetWhitebalanceTemperatureValue 4700 refused",
                          "SetWhitebalanceTemperatureValue 4000", "SetWhitebalanceTemperatureMode 1"}));

  // Automatic mode that never reads back is put back to manual.
  values()["wbAuto"] = 0;
  cam()["stale"] = {{"wbAuto", 0}};
  expect_error({"white-balance", "cam", "auto"}, "Insta360 could not confirm White Balance");
  // No temperature is restored here, because the auto request didn't write one.
  EXPECT_EQ(writes(),
            (std::vector<std::string>{"SetWhitebalanceTemperatureMode 1", "SetWhitebalanceTemperatureMode 0"}));
}

TEST_F(Ptzbridge, ExposureAutoAndLevel) {
  state_["cameras"].push_back(camera("cam"));
  expect_success({"exposure", "cam", "auto"}, R"({"ok":true,"autoExposure":true})");
  // 40 percent of the span 1 to 1001 is 400. The steps count from the minimum, so the result is
  // 401, not a multiple of 10.
  expect_success({"exposure", "cam", "40"}, R"({"ok":true,"autoExposure":false,"exposurePercent":40,"exposure":401})");
  EXPECT_EQ(values()["exposureAuto"], 0);
  expect_error({"exposure", "cam", "x"}, "Invalid Exposure level");
  expect_error({"exposure", "cam", "1", "2"}, "Invalid command");
}

// ---- AI Zoom, Mirror, Gestures ----

TEST_F(Ptzbridge, AiZoomWritesEvenTheStateItHas) {
  state_["cameras"].push_back(camera("cam"));
  expect_success({"ai-zoom", "cam", "0"}, R"({"ok":true,"aiZoom":false})");
  expect_success({"ai-zoom", "cam", "1"}, R"({"ok":true,"aiZoom":true})");
  EXPECT_EQ(writes(), (std::vector<std::string>{"EnableExtendFuncWork 0 0", "EnableExtendFuncWork 0 1"}));

  cam()["stale"] = {{"extend:0", true}};
  expect_error({"ai-zoom", "cam", "0"}, "Insta360 could not confirm the AI Zoom setting");
  EXPECT_EQ(writes(), (std::vector<std::string>{"EnableExtendFuncWork 0 0"}));  // nothing restored
  cam()["refuse"] = {{"EnableExtendFuncWork:0", -1}};
  expect_error({"ai-zoom", "cam", "1"}, "Insta360 rejected the AI Zoom command");
  // The refusal is still set, yet the error changes, so the switch is looked up before the write
  // is tried.
  values().erase("extend:0");
  cam().erase("stale");
  expect_error({"ai-zoom", "cam", "1"}, "Insta360 did not report the AI Zoom switch");
}

TEST_F(Ptzbridge, MirrorWritesOnlyAChangeAndPutsBackWhatItCannotConfirm) {
  state_["cameras"].push_back(camera("cam"));
  // Already in the requested state, so the reply is a success with no write. AI Zoom differs: it
  // writes even then.
  expect_success({"mirror", "cam", "0"}, R"({"ok":true,"mirrored":false,"previous":false})");
  EXPECT_TRUE(writes().empty());
  expect_success({"mirror", "cam", "1"}, R"({"ok":true,"mirrored":true,"previous":false})");
  EXPECT_EQ(writes(), (std::vector<std::string>{"EnableExtendFuncWork 3 1"}));

  // The camera keeps reporting mirrored, so the request for 0 is never confirmed and the previous
  // value 1 is written back.
  cam()["stale"] = {{"extend:3", true}};
  expect_error({"mirror", "cam", "0"}, "Insta360 Mirror readback did not match the request");
  EXPECT_EQ(writes(), (std::vector<std::string>{"EnableExtendFuncWork 3 0", "EnableExtendFuncWork 3 1"}));

  cam().erase("stale");
  values().erase("extend:3");
  expect_error({"mirror", "cam", "1"}, "Camera firmware did not report Mirror support");
  EXPECT_TRUE(writes().empty());
}

TEST_F(Ptzbridge, GesturesOffOnACameraWithOnlyPalm) {
  state_["cameras"].push_back(camera("cam"));
  // Gestures 2 and 3 are optional: when the camera doesn't report them they are skipped and the
  // command still succeeds. Palm, gesture 1, is required.
  values().erase("gesture:2");
  values().erase("gesture:3");
  values()["gesture:1"] = true;
  values()["extend:4"] = true;
  expect_success({"gestures", "cam", "0"}, R"({"ok":true,"gestures":false,"palmGesture":false})");
  EXPECT_EQ(writes(), (std::vector<std::string>{"EnableAllGesture 0", "EnableGestureWork 1 0"}));
  expect_success({"gestures", "cam", "1"}, R"({"ok":true,"gestures":true,"palmGesture":true})");
}

TEST_F(Ptzbridge, GesturesThatDoNotConfirmAreRolledBack) {
  state_["cameras"].push_back(camera("cam"));
  values()["extend:4"] = true;
  values()["gesture:1"] = true;
  values()["gesture:2"] = true;
  values()["gesture:3"] = false;
  cam()["stale"] = {{"gesture:2", true}};
  expect_error({"gestures", "cam", "0"}, "Insta360 could not confirm Gesture Control");
  // Three writes at once, ten failed reads over 1000 ms, then four writes to restore.
  EXPECT_EQ(write_times(), (std::vector<int64_t>{0, 0, 0, 1000, 1000, 1000, 1000}));
  // Going forward, gesture 3 is skipped because it is already off. The rollback writes all three
  // gestures to their saved states, gesture 3 included, and the master switch last.
  EXPECT_EQ(writes(), (std::vector<std::string>{"EnableAllGesture 0", "EnableGestureWork 1 0", "EnableGestureWork 2 0",
                                                "EnableGestureWork 1 1", "EnableGestureWork 2 1",
                                                "EnableGestureWork 3 0", "EnableAllGesture 1"}));
  EXPECT_EQ(values()["extend:4"], true);
  EXPECT_EQ(values()["gesture:1"], true);

  cam().erase("stale");
  // The number after the colon limits the refusal to gesture 2. The rollback starts without
  // polling, and its own write to gesture 2 passes because the count of 1 is used up.
  cam()["refuse"] = {{"EnableGestureWork:2", 1}};
  expect_error({"gestures", "cam", "0"}, "Insta360 rejected changing an individual gesture");
  EXPECT_EQ(writes(),
            (std::vector<std::string>{"EnableAllGesture 0", "EnableGestureWork 1 0", "EnableGestureWork 2 0 refused",
                                      "EnableGestureWork 1 1", "EnableGestureWork 2 1", "EnableGestureWork 3 0",
                                      "EnableAllGesture 1"}));

  cam()["refuse"] = {{"EnableAllGesture", 1}};
  expect_error({"gestures", "cam", "0"}, "Insta360 rejected Gesture Control");
  // The master switch is the first write, so when it is refused nothing has changed and nothing is
  // rolled back.
  EXPECT_EQ(writes(), (std::vector<std::string>{"EnableAllGesture 0 refused"}));
  values().erase("gesture:1");
  expect_error({"gestures", "cam", "0"}, "Insta360 could not read the Palm gesture state");
  values().erase("extend:4");
  expect_error({"gestures", "cam", "0"}, "Insta360 did not report the Gesture Control master switch");
  EXPECT_TRUE(writes().empty());
}

// ---- Auto Framing ----

TEST_F(Ptzbridge, AutoFramingStatus) {
  state_["cameras"].push_back(camera("cam"));
  // autoFraming is true for mode 7 alone among the modes tried here. 0 and 255 both count as off.
  values()["mode"] = 7;
  values()["extend:0"] = true;
  values()["extend:4"] = true;
  values()["gesture:1"] = true;
  expect_success(
      {"auto-framing-status", "cam"},
      R"({"ok":true,"autoFraming":true,"aiZoom":true,"mode":7,"gestures":true,"startupSettings":false,"palmGesture":true})");
  // Unreported optional switches appear as null, while an unreadable Palm state drops the
  // palmGesture key altogether.
  values().erase("extend:4");
  values().erase("extend:6");
  values()["mode"] = 255;
  cam()["fail"] = {{"GetGestureStatus", -1}};
  expect_success({"auto-framing-status", "cam"},
                 R"({"ok":true,"autoFraming":false,"aiZoom":true,"mode":255,"gestures":null,"startupSettings":null})");
  EXPECT_TRUE(writes().empty());
  values().erase("extend:0");
  expect_error({"auto-framing-status", "cam"}, "Insta360 could not verify the AI Zoom switch for Auto Framing");
  // The AI Zoom switch is still missing, yet the mode error is the one reported, so the mode is
  // read first.
  cam()["fail"] = {{"GetVideoMode", -1}};
  expect_error({"auto-framing-status", "cam"}, "Insta360 could not read Auto Framing mode");
}

TEST_F(Ptzbridge, AutoFramingOffRestartsAndFindsTheCameraUnderItsNewId) {
  state_["cameras"].push_back(camera("old-id", "Insta360 Link", "SN-7"));
  state_["cameras"].push_back(camera("other", "Insta360 Link", "SN-8"));
  values()["mode"] = 7;
  values()["extend:0"] = true;
  // For two rounds the camera is absent, then it returns under a new id with AI Zoom reset to off.
  // The program must match it by serial number SN-7, not take SN-8, and write the saved AI Zoom
  // state back.
  cam()["restart"] = {{"absentRounds", 2}, {"newId", "new-id"}, {"values", {{"extend:0", false}}}};
  expect_success(
      {"auto-framing", "old-id", "0"},
      R"({"ok":true,"accepted":true,"settled":true,"restarted":true,"changed":true,"mode":0,"aiZoom":true,"startupSettingsDisabled":false,"deviceId":"new-id"})");
  EXPECT_EQ(write_times(), (std::vector<int64_t>{0, 600, 600}));  // two rounds without it, 300 ms each
  EXPECT_EQ(writes(), (std::vector<std::string>{"SwitchNormalMode", "SetVideoMode 0", "EnableExtendFuncWork 0 1"}));
  EXPECT_EQ(cam()["id"], "new-id");
  EXPECT_EQ(values()["mode"], 0);

  // The old id is gone, the new one answers.
  expect_error({"auto-framing-status", "old-id"}, "Selected Insta360 camera is disconnected");
  expect_success(
      {"auto-framing-status", "new-id"},
      R"({"ok":true,"autoFraming":false,"aiZoom":true,"mode":0,"gestures":false,"startupSettings":false,"palmGesture":false})");
}

TEST_F(Ptzbridge, AutoFramingLiveAndTheCasesWithoutRestart) {
  state_["cameras"].push_back(camera("cam"));
  values()["mode"] = 7;
  // Off through the live command leaves mode 7 by a plain mode write, with no SwitchNormalMode and
  // no deviceId in the reply.
  expect_success(
      {"auto-framing-live", "cam", "0"},
      R"({"ok":true,"accepted":true,"settled":true,"restarted":false,"changed":true,"mode":0,"aiZoom":false,"startupSettingsDisabled":false})");
  EXPECT_EQ(writes(), (std::vector<std::string>{"SetVideoMode 0"}));
  // The mode is already 0, so there is no restart and changed is false, but the mode is still
  // written.
  expect_success(
      {"auto-framing", "cam", "0"},
      R"({"ok":true,"accepted":true,"settled":true,"restarted":false,"changed":false,"mode":0,"aiZoom":false,"startupSettingsDisabled":false})");
  EXPECT_EQ(writes(), (std::vector<std::string>{"SetVideoMode 0"}));

  // On, with stored startup settings on: they are left alone.
  values()["extend:6"] = true;
  expect_success(
      {"auto-framing", "cam", "1"},
      R"({"ok":true,"accepted":true,"settled":true,"restarted":false,"changed":true,"mode":7,"aiZoom":false,"startupSettingsDisabled":false})");
  EXPECT_EQ(writes(), (std::vector<std::string>{"SetVideoMode 7"}));
  // Off turns them off first.
  expect_success(
      {"auto-framing-live", "cam", "0"},
      R"({"ok":true,"accepted":true,"settled":true,"restarted":false,"changed":true,"mode":0,"aiZoom":false,"startupSettingsDisabled":true})");
  EXPECT_EQ(writes(), (std::vector<std::string>{"EnableExtendFuncWork 6 0", "SetVideoMode 0"}));
  values()["extend:6"] = true;
  cam()["stale"] = {{"extend:6", true}};
  // The stored startup settings must be confirmed off before the command goes on; if they aren't,
  // it ends in an error.
  expect_error({"auto-framing-live", "cam", "0"}, "Insta360 did not confirm stored startup settings Off");
  cam()["refuse"] = {{"EnableExtendFuncWork:6", 1}};
  expect_error({"auto-framing-live", "cam", "0"}, "Insta360 rejected disabling stored startup settings");
}

TEST_F(Ptzbridge, AutoFramingModeReadAfterTheChange) {
  state_["cameras"].push_back(camera("cam"));
  values()["mode"] = 255;
  // When switching off, a readback of 255 is accepted as settled and passed on as it is. When
  // switching on, the mode must read back as exactly 7.
  cam()["stale"] = {{"mode", 255}};
  expect_success(
      {"auto-framing-live", "cam", "0"},
      R"({"ok":true,"accepted":true,"settled":true,"restarted":false,"changed":true,"mode":255,"aiZoom":false,"startupSettingsDisabled":false})");
  cam()["stale"] = {{"mode", 0}};
  expect_error({"auto-framing", "cam", "1"}, "Insta360 accepted Auto Framing but reports mode 0; requested mode 7");
  cam()["stale"] = json::object();
  cam()["refuse"] = {{"SetVideoMode", 1}};
  expect_error({"auto-framing", "cam", "1"}, "Insta360 rejected the Auto Framing video mode change");
  // One failure hits the read before the change. With the old mode unknown, the command doesn't
  // restart the camera and reports changed as true.
  cam()["fail"] = {{"GetVideoMode", 1}};  // before: remembered, not reported; after: reported
  expect_success(
      {"auto-framing", "cam", "0"},
      R"({"ok":true,"accepted":true,"settled":true,"restarted":false,"changed":true,"mode":0,"aiZoom":false,"startupSettingsDisabled":false})");
  cam()["fail"] = {{"GetVideoMode", -1}};
  expect_error({"auto-framing", "cam", "0"}, "Insta360 could not read the Auto Framing video mode after applying it");
  // One failed read is enough to stop the command, since this one comes before any change.
  cam()["fail"] = {{"GetExtendFuncStatus", 1}};
  expect_error({"auto-framing", "cam", "0"}, "Insta360 could not read extension status before changing Auto Framing");
}

TEST_F(Ptzbridge, AutoFramingRestartIdentity) {
  // Without a serial number the camera is found only under its old id.
  state_["cameras"].push_back(camera("cam"));
  cam().erase("serial");
  values()["mode"] = 7;
  cam()["restart"] = {{"newId", "moved"}};
  expect_error({"auto-framing", "cam", "0"}, "Insta360 camera did not reappear after switching to Normal UVC mode");
  // The search is given up after 3000 ms, which is ten rounds of 300 ms.
  EXPECT_EQ(clock(), 3000);

  // json::array makes sure this is a list of one. A single json in plain braces can be taken as
  // the element itself by some compilers.
  state_["cameras"] = json::array({camera("cam")});
  cam()["serial"] = "";
  values()["mode"] = 7;
  // After a restart deviceId is in the reply even when the id hasn't changed.
  expect_success(
      {"auto-framing", "cam", "0"},
      R"({"ok":true,"accepted":true,"settled":true,"restarted":true,"changed":true,"mode":0,"aiZoom":false,"startupSettingsDisabled":false,"deviceId":"cam"})");

  // Two cameras answering with the serial number.
  state_["cameras"] = json::array({camera("cam", "A", "SN"), camera("twin", "B", "SN")});
  values()["mode"] = 7;
  cam()["restart"] = {{"absentRounds", 0}};
  expect_error({"auto-framing", "cam", "0"}, "Camera identity became ambiguous after the mode restart");

  state_["cameras"] = json::array({camera("cam")});
  values()["mode"] = 7;
  cam()["refuse"] = {{"SwitchNormalMode", 1}};
  expect_error({"auto-framing", "cam", "0"}, "Insta360 could not switch back to Normal UVC mode");

  // AI Zoom reset by the restart and refused when put back.
  cam()["restart"] = {{"values", {{"extend:0", true}}}};
  cam()["refuse"] = {{"EnableExtendFuncWork:0", 1}};
  expect_error({"auto-framing", "cam", "0"}, "Insta360 rejected preserving the independent AI Zoom setting");
}

// ---- the V4L2 enumeration, on a fake sysfs tree ----

TEST_F(Ptzbridge, ListsTheUsbCaptureNodesOfAFakeSysfs) {
  fs::path sys = dir_.path() / "sys";
  auto usb_camera = [&](const std::string& port, const std::string& vendor, const std::string& product,
                        const std::vector<std::pair<std::string, std::string>>& nodes) {
    // Follows the sysfs layout: the USB device directory holds the vendor, product and serial, and
    // the interface directory sits below it. Each video node links to the interface, so the ids
    // are found one level above the link's target.
    fs::path device = sys / "devices" / "pci0000:00" / "usb1" / port;
    fs::path interface = device / (port + ":1.0");
    fs::create_directories(interface);
    std::ofstream(device / "idVendor") << vendor << "\n";
    std::ofstream(device / "idProduct") << product << "\n";
    std::ofstream(device / "serial") << "SER" << port << "\n";
    std::ofstream(interface / "bInterfaceNumber") << "00\n";
    for (size_t i = 0; i < nodes.size(); ++i) {
      fs::path node = sys / "class" / "video4linux" / nodes[i].first;
      fs::create_directories(node);
      fs::create_symlink(interface, node / "device");
      std::ofstream(node / "name") << nodes[i].second << "\n";
      // The first node of a camera gets index 0 and the next one 1. Both share one interface, and
      // the expected list has a single entry per camera, for the node with index 0.
      std::ofstream(node / "index") << i << "\n";
    }
  };
  // video10 against video2 below tests the order: the list goes by number, so video2 comes first,
  // though as text "video10" would sort before it.
  usb_camera("1-2", "2e1a", "4c01", {{"video10", "Insta360 Link"}, {"video11", "Insta360 Link"}});
  usb_camera("1-3", "2e1a", "4c02", {{"video2", "Insta360 \"Two\""}, {"video3", "meta"}});
  usb_camera("1-4", "046d", "0825", {{"video0", "Other Webcam"}});
  // Has no device link, so there is no USB device to trace it to, and it must be passed over
  // without failing the list.
  fs::create_directories(sys / "class" / "video4linux" / "video5");  // not on USB

  // The dev directory is never created, so no video node can be opened. Listing must work from
  // sysfs alone.
  std::vector<std::pair<std::string, std::string>> env = {{"PTZBRIDGE_SIMULATED_CAMERAS", ""},
                                                          {"PTZBRIDGE_SYSFS_ROOT", sys.string()},
                                                          {"PTZBRIDGE_DEV_ROOT", (dir_.path() / "dev").string()}};
  auto r = raw({"list"}, env);
  EXPECT_EQ(
      r.out,
      line(
          R"({"ok":true,"cameras":[{"id":"\\\\?\\usb#vid_2e1a&pid_4c02&mi_00#1-3#{e5323777-f976-4f5b-9b55-b94699c46e44}\\global","name":"Insta360 \"Two\""},)"
          R"({"id":"\\\\?\\usb#vid_2e1a&pid_4c01&mi_00#1-2#{e5323777-f976-4f5b-9b55-b94699c46e44}\\global","name":"Insta360 Link"} ]})"));
  EXPECT_EQ(r.code, 0);

  // Without the device node the vendor functions are simply not there.
  std::string id = usb_device_id::format({0x2e1a, 0x4c01, 0, "1-2"});
  // The camera is still selected by its id, so the error is about the missing function, not about
  // a disconnected camera.
  EXPECT_EQ(raw({"ai-zoom", id, "1"}, env).out, error_line("Insta360 did not report the AI Zoom switch"));
  r = raw({"zoom", id, "50"}, env);
  EXPECT_EQ(r.out, error_line("This camera did not report a supported Zoom range"));
  EXPECT_EQ(r.code, 1);
}

}  // namespace
