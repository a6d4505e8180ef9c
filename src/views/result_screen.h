#pragma once
// The result screen (booth phase Result): the finished Result in the media area with its unsaved
// decoration, and beside it the ways to take it home (gallery QR, share page, download, local Wi-Fi
// share, print), the decoration tools and the way back to a new session with the idle countdown.
// The page reads a view record and returns what the guest asked for; app applies it.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/window.h"
#include "ui/draw_slot.h"
#include "views/result_sharing.h"

namespace guest {

// The result screen's switches from the Event's booth settings (missing Event or key: the default).
struct ResultSettings {
  bool qr = true, filter = true, sticker = true, draw = true, frame = true;
  bool download = false, print = false, new_session = false;
  std::optional<bool> auto_print;  // the Event's own choice, when it makes one
};
ResultSettings result_settings(const nlohmann::json* event);

// The number the idle countdown shows: whole seconds left, counting the started second.
std::uint64_t idle_label_seconds(std::uint32_t timeout_sec, double elapsed_sec);
// "Preparing Result: N sec" while `until` lies ahead of `now`, else nothing.
std::optional<std::string> preparing_label(std::optional<std::chrono::steady_clock::time_point> until,
                                           std::chrono::steady_clock::time_point now);
// The idle countdown's text: "New session in N sec", or "Auto print and new session in N sec" when
// the timeout prints the Result.
std::string idle_countdown_label(bool will_print, std::uint32_t timeout_sec, double elapsed_sec);

// The closed text of the Filter choice for a Filter id ("Original", "Vivid", … or the id itself).
std::string filter_label(std::string_view id);
// Where the Result picture goes in the media area: fitted, at most 600 high, centred.
struct ImageRect {
  float x = 0, y = 0, width = 0, height = 0;
};
ImageRect result_image_rect(float tex_w, float tex_h, float area_x, float area_y, float area_w, float area_h);

// One freehand line and one placed Sticker of the unsaved decoration (positions in percent of the
// picture, sizes in percent of its shorter side).
struct StrokeView {
  std::span<const std::pair<float, float>> points;
  float size = 1.5f;
  std::array<std::uint8_t, 3> rgb{};
};
struct StickerView {
  float x = 50, y = 50, size = 20;
  const platform::Texture* texture = nullptr;  // none: the Sticker's picture is not loaded (not drawn)
};

// A Sticker the guest may add ("Add " + name), with its small picture when it is a built-in one.
struct StickerChoice {
  std::string id, name;
  const platform::Texture* icon = nullptr;  // 22 × 22 beside the label; none: a text button
};
// An entry of the Filter list: its id and the label shown.
struct FilterChoice {
  std::string id, label;
};

// The saved Result's upload job as the screen shows it.
struct ResultUploadView {
  std::string status;                             // the job's status ("pending", "completed", …)
  const platform::Texture* gallery_qr = nullptr;  // the share link's QR code (Event QR switch on)
  bool editing = false;  // still pending, decoration not locked, no upload running: the editing buttons
};

// What the result screen shows in one frame.
struct ResultPageView {
  // The idle time's bar above the title: the share of the time left (0…1), while it shows.
  std::optional<float> idle_left;
  bool actions_first = false;  // the actions area left of the picture

  // The media area: the Result picture and, while it is not saved, its decoration drawn over it.
  const platform::Texture* picture = nullptr;
  bool show_decoration = false;
  std::vector<StrokeView> strokes;
  std::vector<StickerView> stickers;  // every placed Sticker, in order (the Sticker tools list them too)

  // The actions area.
  std::string mode_status;                     // a mode's status text, under the mode's block
  std::optional<std::string> preparing;        // "Preparing Result: N sec": shown alone until it ends
  std::optional<std::filesystem::path> saved;  // the session's saved Result file
  bool result_saved = true;                    // no unsaved decoration: the Result's buttons react
  // The decoration tools (Draw, Sticker), drawn while the decoration is not locked; they react
  // only when `editable` (the result editor is installed).
  bool decoration_tools = false;
  bool draw_tools = false, sticker_tools = false;
  bool editable = false;
  bool draw_mode = false;
  bool drawing = false;                        // the picture takes strokes (draw mode, tools on, not locked)
  std::vector<StickerChoice> sticker_choices;  // the Stickers the account's Effects settings offer
  std::vector<FilterChoice> filter_choices;    // the account's enabled Filters, built-in ones first
  std::array<std::uint8_t, 3> line_rgb{239, 68, 68};
  float line_size = 1.5f;
  std::string filter_id = "none";          // the Result's Filter (the editing buttons' choice)
  bool filter_choice = false;              // the Event offers the Filter choice
  bool download = false;                   // DOWNLOAD (with a saved Result)
  std::optional<ResultUploadView> upload;  // signed in and the Result has an upload job
  LocalShareView local_share;
  bool print = false, print_enabled = false;
  bool no_print = false;  // automatic printing is on and not yet decided
  bool new_session = false, new_session_enabled = false;
  std::optional<std::string> countdown;  // the idle countdown under the buttons
};

// What the guest asked for in a frame.
struct PrintResult {};        // PRINT
struct SkipAutoPrint {};      // NO PRINT
struct StartNewSession {};    // NEW SESSION
struct DownloadResult {};     // DOWNLOAD: save a copy of the PNG
struct OpenResultsFolder {};  // Files: "Open Results folder"
struct OpenSharePage {};      // "Open share page" of an uploaded Result
struct FinishEditing {};      // "Finish editing and upload"
struct ChooseFilter {         // a Filter chosen in the Filter section
  std::string id;
};
struct SaveDecoration {};  // "Save Result decoration"
struct SetDrawMode {       // "Draw on Result"
  bool on = false;
};
struct SetLineColour {
  std::array<std::uint8_t, 3> rgb{};
};
struct SetLineSize {
  float size = 1.5f;
};
struct UndoLastLine {};
struct BeginStroke {  // a drag began inside the picture (percent of its width and height)
  float x = 0, y = 0;
};
struct ExtendStroke {  // the drag moved inside the picture
  float x = 0, y = 0;
};
struct AddSticker {  // "Add " + a Sticker's name
  std::string id;
};
struct MoveSticker {  // a placed Sticker's sliders
  std::size_t index = 0;
  float x = 0, y = 0, size = 0;
};
struct RemoveSticker {
  std::size_t index = 0;
};
using ResultAction =
    std::variant<PrintResult, SkipAutoPrint, StartNewSession, DownloadResult, OpenResultsFolder, OpenSharePage,
                 FinishEditing, ChooseFilter, SaveDecoration, SetDrawMode, SetLineColour, SetLineSize, UndoLastLine,
                 MoveSticker, RemoveSticker, StartLocalShare, StopLocalShare, BeginStroke, ExtendStroke, AddSticker>;

// Draws one frame of the result screen over the available region. The modes' parts are drawn by the
// caller through the slots: `mode_blocks` first in the actions column (before the preparing label,
// so they show during the preparing time too), `mode_files` inside the Files section after "Open
// Results folder". What the guest presses in them is the caller's; the page reports only its own.
std::optional<ResultAction> draw_result_page(const ResultPageView& view, ui::DrawSlot<void()> mode_blocks = nullptr,
                                             ui::DrawSlot<void()> mode_files = nullptr);

// The page's editing sections, each under its collapsible header (closed at first), their controls
// shown but not reacting while the result editor is missing: "Draw" (draw mode, line colour and
// size, "Undo last line"), "Sticker" (an Add button per offered Sticker, then a row per placed
// Sticker: its position and size sliders and "Remove") and, for a pending upload, "Filter".
void draw_result_drawing_tools(const ResultPageView& view, std::optional<ResultAction>& action);
void draw_result_sticker_tools(const ResultPageView& view, std::optional<ResultAction>& action);
void draw_result_sticker_row(std::size_t n, const StickerView& sticker, std::optional<ResultAction>& action);
void draw_result_filter_choice(const ResultPageView& view, std::optional<ResultAction>& action);

}  // namespace guest
