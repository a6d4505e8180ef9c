/*
 * Turns one command line into one JSON reply and an exit code. main calls run, which lists the
 * cameras, checks the command and its arguments against a table, selects the camera by id and
 * calls the function for that command. Failures come back as text in the Outcome or as exceptions;
 * main turns both into an error object. The table check must come before the arguments are
 * indexed, because later code relies on their count.
 */
#include "ptzbridge.h"

#include <array>
#include <exception>

#include "commands.h"
#include "reply.h"

namespace ptzbridge {

namespace {

// The counts include the device id: 2 is id and value, 1 is the id alone. A new command needs a
// row here and a branch in run; with the row alone it ends as "Invalid command".
constexpr std::array<CommandEntry, 10> kCommands{{
    {"list", -1, ValueKind::None},
    {"zoom", 2, ValueKind::Text},
    {"white-balance", 2, ValueKind::Text},
    {"exposure", 2, ValueKind::Text},
    {"ai-zoom", 2, ValueKind::Switch},
    {"mirror", 2, ValueKind::Switch},
    {"gestures", 2, ValueKind::Switch},
    {"auto-framing", 2, ValueKind::Switch},
    {"auto-framing-live", 2, ValueKind::Switch},
    {"auto-framing-status", 1, ValueKind::None},
}};

Outcome run(int argc, char** argv) {
  if (argc < 2 || !argv[1]) return failure("Missing command");

  // Every run with a command enumerates, even one that then turns out invalid.
  std::vector<uvc::UVCCameraInfo> cameras;
  // The result is kept for later, so an invalid command is reported as such even when the listing
  // failed.
  bool listed = uvc::GetUVCCameraList(cameras);

  std::string_view command = argv[1];
  std::vector<std::string_view> args;
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandEntry* entry = find_command(command);
  if (!entry || !arguments_fit(*entry, args)) return failure("Invalid command");
  if (!listed) return failure("Insta360 camera list unavailable");
  if (command == "list") return list_object(cameras);

  // args[0] exists: list has returned already, and the other entries demand at least one argument.
  auto selected = select_camera(cameras, args[0]);
  if (!selected) return failure(selected.error());
  // The first dereference opens the expected, the second follows the pointer. The camera lives in
  // the local vector, which outlasts the command call.
  const uvc::UVCCameraInfo& camera = **selected;
  // The kind is tested first, since auto-framing-status has no args[1] to look at.
  bool on = entry->value == ValueKind::Switch && args[1] == "1";

  if (command == "zoom") return run_zoom(camera, args[1]);
  if (command == "white-balance") return run_white_balance(camera, args[1]);
  if (command == "exposure") return run_exposure(camera, args[1]);
  if (command == "ai-zoom") return run_ai_zoom(camera, on);
  if (command == "mirror") return run_mirror(camera, on);
  if (command == "gestures") return run_gestures(camera, on);
  if (command == "auto-framing") return run_auto_framing(camera, on, false);
  if (command == "auto-framing-live") return run_auto_framing(camera, on, true);
  if (command == "auto-framing-status") return run_auto_framing_status(camera);
  return failure("Invalid command");
}

}  // namespace

// The pointer leads into the constant table and stays valid for the whole run.
const CommandEntry* find_command(std::string_view name) {
  for (const auto& entry : kCommands)
    if (entry.name == name) return &entry;
  return nullptr;
}

bool arguments_fit(const CommandEntry& entry, const std::vector<std::string_view>& arguments) {
  if (entry.arguments < 0) return true;
  if (arguments.size() != static_cast<size_t>(entry.arguments)) return false;
  // Reading arguments[1] relies on switch entries having a count of 2, which the size check above
  // has just enforced.
  if (entry.value == ValueKind::Switch) return arguments[1] == "0" || arguments[1] == "1";
  return true;
}

std::string list_object(const std::vector<uvc::UVCCameraInfo>& cameras) {
  std::string out = "{\"ok\":true,\"cameras\":[";
  for (size_t i = 0; i < cameras.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += "{\"id\":" + json_quote(cameras[i].device_id) + ",\"name\":" + json_quote(cameras[i].name) + "}";
  }
  // The blank before the bracket is part of the output, so an empty list gives
  // {"ok":true,"cameras":[ ]}.
  out += " ]}";
  return out;
}

std::expected<const uvc::UVCCameraInfo*, std::string> select_camera(const std::vector<uvc::UVCCameraInfo>& cameras,
                                                                    std::string_view device_id) {
  // The whole list is searched even after a hit, so that a duplicate id is an error rather than a
  // silent choice of the first. The result points into the caller's vector.
  const uvc::UVCCameraInfo* found = nullptr;
  for (const auto& camera : cameras) {
    if (camera.device_id != device_id) continue;
    if (found) return std::unexpected<std::string>("Camera identity is ambiguous");
    found = &camera;
  }
  if (!found) return std::unexpected<std::string>("Selected Insta360 camera is disconnected");
  return found;
}

int main(int argc, char** argv) {
  std::string reply;
  // Starts as failure; only a successful outcome sets it to 0.
  int code = 1;
  try {
    Outcome outcome = run(argc, argv);
    if (outcome) {
      reply = std::move(*outcome);
      code = 0;
    } else {
      reply = error_object(outcome.error());
    }
  } catch (const std::exception& e) {
    reply = error_object(e.what());
  } catch (...) {
    reply = error_object("Unexpected failure");
  }
  write_reply_line(reply);
  return code;
}

}  // namespace ptzbridge
