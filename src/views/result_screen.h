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
#include "views/modes/animated/animated_result.h"
#include "views/modes/horoscope/horoscope_job_view.h"
#include "views/modes/video_ai/video_ai_result_card.h"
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

// An offered frame of the Frames section: a one-photo Template of the Event.
struct FrameChoiceView {
  std::string template_id, label;
  const platform::Texture* thumbnail = nullptr;  // the guest's Result in it; none: not rendered
};

// The Face Swap block: the job's gallery QR and upload state, its upload button, and the Frames
// section in which the guest puts the Result into a frame.
struct FaceSwapResultView {
  const platform::Texture* gallery_qr = nullptr;  // the share link's QR code (Event QR switch on)
  bool uploaded = false;                          // the job has its gallery Result
  bool upload_enabled = false;                    // online, no Face Swap run or upload under way
  bool frames = true;                             // the Event shows the Frames section
  bool frame_editing = false;                     // not uploaded and no Face Swap run under way
  std::optional<std::string> chosen_frame;        // none: "No Frame"
  std::array<float, 2> frame_position{50.0F, 50.0F};
  std::vector<FrameChoiceView> frame_choices;
  bool frames_loading = false;
  std::uint64_t frames_hidden = 0;                   // Event Templates that cannot frame the Result
  bool preview_running = false;                      // a frame preview renders
  const platform::Texture* frame_preview = nullptr;  // the last preview of the choice on screen
  bool frame_pending = false;                        // the choice differs from the stored one
};

// The Video AI block (both Result files saved): the job's gallery QR, the heading, the in-app
// preview of its video and the video's card (open, save, folder).
struct VideoAiResultView {
  const platform::Texture* gallery_qr = nullptr;     // the share link's QR code (Event QR switch on)
  bool uploaded = false;                             // the job has its gallery link
  std::filesystem::path video;                       // the job's result.mp4
  bool previewing = false;                           // the in-app preview holds this video
  bool playing = false;                              // … and plays it
  const platform::Texture* preview_frame = nullptr;  // the preview's current frame of this video
  std::string player_message;                        // the in-app preview's message
  bool download = false;                             // the Event's "resultDownloadEnabled"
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
  std::string mode_status;                                         // a mode's status text above everything
  std::optional<VideoAiResultView> video_ai;                       // the Video AI Result's block
  std::optional<FaceSwapResultView> face_swap;                     // a Face Swap session whose job could be read
  std::optional<views::horoscope_job::ResultBlockView> horoscope;  // the Horoscope Result's block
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
  std::string filter_id = "none";                      // the Result's Filter (the editing buttons' choice)
  bool filter_choice = false;                          // the Event offers the Filter choice
  bool download = false;                               // DOWNLOAD (with a saved Result)
  std::optional<std::filesystem::path> animated_clip;  // the Result's clip beside it (Files section)
  std::optional<ResultUploadView> upload;              // signed in and the Result has an upload job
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
struct SaveAnimatedClip {     // Files: "Save animated clip as"
  std::filesystem::path clip;
};
struct OpenSharePage {};    // "Open share page" of an uploaded Result
struct HoroscopeBlockTap {  // a button of the Horoscope block
  views::horoscope_job::ResultBlockAction action{};
};
struct FinishEditing {};  // "Finish editing and upload"
struct ChooseFilter {     // a Filter chosen in the Filter section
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
struct UploadFaceSwapResult {};  // "Upload Result to Gallery" of the Face Swap block
struct ChooseFrame {             // a frame of the Frames section, or none ("No Frame")
  std::optional<std::string> template_id;
};
struct MoveFramePhoto {  // the photo's position in the frame ("Center photo": 50, 50)
  float x = 50, y = 50;
};
struct PreviewFrame {};     // "Preview Frame"
struct ApplyFrame {};       // "Apply Frame"
struct PlayVideoAiResult {  // "Play in app (silent)" of the Video AI block
  std::filesystem::path video;
};
struct StopVideoAiPreview {};  // "Stop preview" of the Video AI block
struct VideoAiCardTap {        // a button of the Video AI Result's video card
  std::filesystem::path video;
  VideoAiCardAction action;
};
using ResultAction =
    std::variant<PrintResult, SkipAutoPrint, StartNewSession, DownloadResult, OpenResultsFolder, SaveAnimatedClip,
                 OpenSharePage, FinishEditing, ChooseFilter, SaveDecoration, SetDrawMode, SetLineColour, SetLineSize,
                 UndoLastLine, MoveSticker, RemoveSticker, StartLocalShare, StopLocalShare, BeginStroke, ExtendStroke,
                 AddSticker, UploadFaceSwapResult, ChooseFrame, MoveFramePhoto, PreviewFrame, ApplyFrame,
                 HoroscopeBlockTap, PlayVideoAiResult, StopVideoAiPreview, VideoAiCardTap>;

// Draws one frame of the result screen over the available region.
std::optional<ResultAction> draw_result_page(const ResultPageView& view);

}  // namespace guest
