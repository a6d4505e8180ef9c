#pragma once
// The process frame: command table, argument checks, camera selection, the list reply, and the
// one reply line per run.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "uvc/uvc.h"

namespace ptzbridge {

// A command's success object, or the failure's text.
using Outcome = std::expected<std::string, std::string>;

inline std::unexpected<std::string> failure(std::string text) { return std::unexpected<std::string>(std::move(text)); }

enum class ValueKind {
  None,    // no value
  Switch,  // exactly "0" or "1"
  Text,    // checked by the command itself
};

struct CommandEntry {
  std::string_view name;
  int arguments;  // after the command; -1: any (ignored)
  ValueKind value;
};

// The table entry of a command name (byte comparison), or nullptr.
const CommandEntry* find_command(std::string_view name);

// Whether the arguments after the command fit its entry (count, and switch value).
bool arguments_fit(const CommandEntry& entry, const std::vector<std::string_view>& arguments);

// {"ok":true,"cameras":[{"id":…,"name":…},… ]}
std::string list_object(const std::vector<uvc::UVCCameraInfo>& cameras);

// The camera with exactly this device id.
std::expected<const uvc::UVCCameraInfo*, std::string> select_camera(const std::vector<uvc::UVCCameraInfo>& cameras,
                                                                    std::string_view device_id);

// One run: writes exactly one reply line and returns the exit code (0 success, 1 error).
int main(int argc, char** argv);

}  // namespace ptzbridge
