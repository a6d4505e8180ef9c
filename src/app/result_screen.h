#pragma once
// The result screen in App (booth phase Result): its view record built from the booth session and
// the Result on show, the guest's action applied (prints, the Result's files, the decoration, the
// local share, the session's end), and the timers. The decisions are plain functions (tests drive
// them with an injected clock); draw_result_screen runs them around the page.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/app.h"
#include "app/frame.h"
#include "app/modes/result_block.h"
#include "views/result_screen.h"

namespace guest {

// Automatic printing: the Event's choice, else the machine's setting (true when it cannot be read).
bool auto_print_on(const ResultSettings& s);

// Ends the Result (NEW SESSION or the idle timeout): the session restarts at its first step, and
// each mode hands on what it does with the Result (its `result_ended` hook: a Gallery upload). NEW
// SESSION also stops the local Wi-Fi share; the timeout leaves it running.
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

// The Filter list of the result screen: the enabled built-in Filters in their order, then the
// enabled custom Filters under their names.
std::vector<FilterChoice> result_filter_choices(const live_view::EffectsSettings& effects);
// "Add " + a Sticker's name: its picture read through the account's effects folder, made into the
// texture "result-sticker-<id>", and a new placement at the centre (at most 30).
void add_result_sticker(app::App& app, const std::string& id);

// The decoration tools can change a Result only where the result editor is installed.
bool decoration_editable(const app::App& app);

// The back-end origin the Result's links are built on: the signed-in client's, else the default.
std::string result_origin(const app::App& app);

// The upload job of the saved Result as last looked up: the queue is read on a worker, at once for
// a new Result and then every 2 seconds; none until the first look for this Result ended.
const upload_queue::UploadJob* result_upload_job(app::App& app, const std::filesystem::path& result, app::Instant now);

// The modes' blocks of the frame, in the list's order (each mode's `result_block` hook).
using ModeResultBlocks = std::vector<std::unique_ptr<app::ModeResultBlock>>;
ModeResultBlocks mode_result_blocks(app::App& app, app::Frame& frame, const ResultSettings& settings,
                                    app::ResultScreenRequests& out);

// The result screen's view of App for one frame, beside the modes' blocks. Like the screen it
// starts the idle time when the Result first shows (and makes the QR textures it shows); repaints
// the screen's timers need go to `frame`. The texture pointers stay valid until App changes.
ResultPageView result_page_view(app::App& app, app::Frame& frame, const ResultSettings& settings, bool auto_print,
                                const app::ResultScreenRequests& out,
                                std::span<const std::unique_ptr<app::ModeResultBlock>> blocks = {});
// Carries out the guest's action of the frame, else the press in a mode's block (or none), then
// the buttons' decisions and the idle timeout (result_logic_frame); requests for after the screen
// go to `out`.
void apply_result_action(app::App& app, app::Frame& frame, const ResultSettings& settings, bool auto_print,
                         const std::optional<ResultAction>& action, app::ResultScreenRequests& out,
                         std::span<const std::unique_ptr<app::ModeResultBlock>> blocks = {});

// Draws one frame of the result screen and fills the frame's requests.
void draw_result_screen(app::App& app, app::Frame& frame, app::ResultScreenRequests& out);
// Draws one frame and then carries out its requests (app::run_result_commands).
void draw_result_screen(app::App& app, app::Frame& frame);

}  // namespace guest
