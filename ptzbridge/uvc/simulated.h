#pragma once
// The simulated camera backend, for tests. It is active only when PTZBRIDGE_SIMULATED_CAMERAS
// names a state file; each call loads the file, acts and writes it back, so the state outlives
// the run (one ptzbridge run is one command).
//
// State file (JSON):
// {
//   "clockMs": 0,                 // the simulation's clock while PTZBRIDGE_VIRTUAL_CLOCK is set
//   "fail": {"GetUVCCameraList": -1},
//   "cameras": [{
//     "id": "...", "name": "...",
//     "serial": "SN1",            // absent: GetSerialNumber fails
//     "present": true,            // false: not listed, every call fails
//     "ranges": {"zoom": [min, max, step], "temperature": [...], "exposure": [...]},
//     "values": {"zoom": 0, "wbAuto": 1, "temperature": 4600, "exposureAuto": 1, "exposure": 100,
//                "mode": 7, "extend:0": false, "extend:3": false, "gesture:1": true},
//     "settleMs": 0,              // a write shows in reads this long after it was made
//     "refuse": {"SetZoomAbsolute": -1, "EnableGestureWork:2": 1},   // writes that return false
//     "fail": {"GetVideoMode": 2},  // reads that return false; -1 always, n the next n calls
//     "stale": {"temperature": 4000, "gesture:2": true},  // reads report this whatever is written
//     "restart": {"absentRounds": 1, "newId": "...", "serial": "...", "returns": true,
//                 "values": {"extend:0": false}}   // what the camera resets when it restarts
//   }],
//   "log": [{"t": 0, "id": "...", "call": "SetZoomAbsolute 150", "ok": true}]   // every write
// }
// Without a "ranges" entry the range read fails; a map key (extend:N, gesture:N) missing from
// "values" is a function the camera does not offer, and writing it is refused. SwitchNormalMode
// sets the mode to 0, drops the camera off the list for "absentRounds" enumerations (default 1),
// brings it back under "newId" (and "serial") when given, and never when "returns" is false;
// controllers made before the restart stop working.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "device.h"

namespace uvc::simulated {

// The state file named by PTZBRIDGE_SIMULATED_CAMERAS, when set and not empty.
std::optional<std::filesystem::path> state_file();
// PTZBRIDGE_VIRTUAL_CLOCK set and not empty.
bool virtual_clock();

bool list(const std::filesystem::path& state, std::vector<UVCCameraInfo>& cameras);
std::unique_ptr<detail::Device> open(const std::filesystem::path& state, const UVCCameraInfo& camera);
void advance_clock(const std::filesystem::path& state, std::chrono::milliseconds duration);

}  // namespace uvc::simulated
