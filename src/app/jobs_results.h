#pragma once
// The result screen's commands, carried out by the booth page after the screen is drawn: saving a
// decoration, the print of the Result, "Finish editing and upload", the in-app video, the modes'
// requests (their blocks' presses, what leaving their Results hands on), and opening a Result link.
#include <optional>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "app/results_area.h"

namespace app {

// Every filled request of the frame, in the booth's fixed order: the modes' requests last, mode by
// mode in the list's order.
void run_result_commands(App& app, Frame& frame, ResultScreenRequests& requests);

// "Save Result decoration": the status line reads "Result decoration saved locally" or
// "Could not edit Result: " and the reason. The edited picture follows from a worker
// (poll_edited_result_preview).
void save_result_decoration(App& app, Frame& frame);
// The saved decoration's picture (prepared by its worker) replaces the one on show, while the
// session still shows the Result it was saved for; a picture that could not be read leaves none.
void apply_edited_result_preview(App& app, EditedResultPreview message);
void poll_edited_result_preview(App& app, Frame& frame);
// The print of a Result file, handed to the printing area (its hook, else its request field).
void request_result_print(App& app, const std::filesystem::path& result);
// Opens a path or link with the desktop; the failure's text, or nothing.
std::optional<std::string> open_result_link(const std::string& target);

}  // namespace app
