#pragma once
// The result screen (booth phase Result): the finished Result, the ways to take it home (gallery QR,
// share page, download, local Wi-Fi share, print) and the way back to a new session. The decisions
// are plain functions (tests drive them with an injected clock); draw_result_screen draws them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/frame.h"

namespace guest {

// The result screen's switches from the Event's booth settings (missing Event or key: the default).
struct ResultSettings {
  bool qr = true, filter = true, sticker = true, draw = true, frame = true;
  bool download = false, print = false, new_session = false;
  std::optional<bool> auto_print;  // the Event's own choice, when it makes one
};
ResultSettings result_settings(const nlohmann::json* event);
// Automatic printing: the Event's choice, else the machine's setting (true when it cannot be read).
bool auto_print_on(const ResultSettings& s);

// The number the idle countdown shows: whole seconds left, counting the started second.
std::uint64_t idle_label_seconds(std::uint32_t timeout_sec, double elapsed_sec);
// "Preparing Result: N sec" while `until` lies ahead of `now`, else nothing.
std::optional<std::string> preparing_label(std::optional<app::Instant> until, app::Instant now);

// Ends the Result (NEW SESSION or the idle timeout): the session restarts at its first step, and a
// Face Swap or Horoscope Result asks for its Gallery upload. NEW SESSION also stops the local Wi-Fi
// share; the timeout leaves it running.
void end_result(app::App& app, bool by_new_session, app::ResultScreenRequests& out);
// Hands the print of a Result file to the printing area (app::request_result_print).
void request_result_print(app::App& app, const std::filesystem::path& result);

// One frame of the result screen's timers and buttons without drawing; pressed buttons are passed
// in, the actions they ask for go to `out`. Returns the idle countdown label while one runs.
struct ResultPresses {
  bool print = false, no_print = false, new_session = false;
};
std::optional<std::string> result_logic_frame(app::App& app, app::Instant now, const ResultSettings& settings,
                                              bool auto_print, const ResultPresses& presses,
                                              app::ResultScreenRequests& out);

// The decoration tools can change a Result only where the result editor is installed.
bool decoration_editable(const app::App& app);
// The closed text of the Filter choice for a Filter id ("Original", "Vivid", … or the id itself).
std::string filter_label(std::string_view id);
// Where the Result picture goes in the media area: fitted, at most 600 high, centred.
struct ImageRect {
  float x = 0, y = 0, width = 0, height = 0;
};
ImageRect result_image_rect(float tex_w, float tex_h, float area_x, float area_y, float area_w, float area_h);

// The upload job of the saved Result, read from the queue at most every 2 seconds.
const upload_queue::UploadJob* result_upload_job(app::App& app, const std::filesystem::path& result, app::Instant now);

// Draws one frame of the result screen and fills the frame's requests.
void draw_result_screen(app::App& app, app::Frame& frame, app::ResultScreenRequests& out);
// Draws one frame and then carries out its requests (app::run_result_commands).
void draw_result_screen(app::App& app, app::Frame& frame);

}  // namespace guest
