#pragma once
// The Template editor session and its editing operations.
//
// `TemplateEditor` holds everything the editor knows about one Template: the document being edited
// and the copy as opened (for the unsaved-changes test), the asset files (the package's and those
// added in this session), the selection, the undo and redo history (at most 30 documents together)
// and the last rendered sample. The operations below edit `document` in place and refuse rather
// than repair: a bad argument, a missing slot or layer or a full slot list leaves the document
// unchanged and reports false or an error text. Nothing here writes files; the only files read are
// pictures the operator picked. GUI thread only (the template store opens a private session on its
// worker to validate a document).
//
// Calling contract of the editor view: call push_undo_snapshot right before any operation that may
// change the document, also when it then refuses. nudge_selected_layer, add_image_layer_from_file
// and set_template_image take their own snapshot once their checks have passed;
// render_sample_preview takes none.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/json_box.h"

#include "templates/template_model.h"

namespace template_edit {

using Json = nlohmann::json;
using AssetMap = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

inline constexpr std::size_t kMaxHistory = 30;
inline constexpr std::size_t kMaxSlots = 6;
inline constexpr std::uint64_t kMaxPictureBytes = 26'214'400;  // 25 MiB
inline constexpr std::string_view kDefaultCodeField = "%Text%";

struct TemplateEditor {
  std::string template_id;
  json_box::JsonBox document;
  json_box::JsonBox saved_document;
  std::string selected_key = "action-0";
  std::size_t selected_slot = 0;
  std::vector<Json> undo_stack;  // oldest first
  std::vector<Json> redo_stack;  // newest last
  std::optional<std::vector<std::uint8_t>> sample_png;
  AssetMap assets;
  AssetMap new_assets;
  std::string code_field = std::string(kDefaultCodeField);
  std::string image_file_path;
  std::string template_image_path;
  std::string notice;
  std::uint32_t zoom_percent = 100;
  std::uint8_t gesture_mode = 0;  // the canvas: 1 while a resize gesture runs
  std::uint8_t gesture_flag = 0;  // the canvas: 1 while a drag gesture runs

  // Nothing when `width` or `height` is not an integer 1..20000 or `slots` is not an array.
  static std::optional<TemplateEditor> open(std::string template_id, Json document);
  // Replaces `assets` with the package's asset files.
  TemplateEditor& attach_assets(AssetMap package_assets);
};

// Structural JSON equality: objects as unordered maps, arrays element by element, numbers by value,
// and an integer never equals a fractional number (5 ≠ 5.0).
bool json_equal(const Json& a, const Json& b);

// ---- reading
struct CanvasSize {
  std::int64_t width = 1, height = 1;
};
CanvasSize canvas_size(const TemplateEditor& editor);
// `slots` / `imageLayers`, or an empty list when missing or not an array.
const Json& slots(const TemplateEditor& editor);
const Json& image_layers(const TemplateEditor& editor);
std::vector<std::string> layer_order(const TemplateEditor& editor);
// The slot's positive integer `actionNumber`, else index + 1.
std::uint64_t slot_action_number(const Json& slot, std::size_t index);
// Scales `x`, `y` (by sx, sy; signed) and `width`, `height` (unsigned, at least 1) where they are
// numbers, rounding half away from zero; other keys stay.
void scale_layer_geometry(Json& layer, double sx, double sy);
// The first image layer (of any kind) whose `id` is this text.
const Json* find_image_layer(const TemplateEditor& editor, std::string_view id);
// The first layer whose `id` is this text and whose `kind` is "code".
const Json* find_code_layer(const Json& image_layers, std::string_view id);
Json* find_code_layer(Json& image_layers, std::string_view id);

// Geometry of a slot or layer by the editor's reading rules: x, y, rotation 0 when missing or not an
// integer; width, height 1; opacity 100 when not a non-negative integer.
struct LayerGeometry {
  std::int64_t x = 0, y = 0, width = 1, height = 1, rotation = 0;
  std::uint32_t opacity = 100;
};
LayerGeometry read_geometry(const Json& layer);

// The six style values of a slot as the editor reads them (set_slot_style writes all six at once).
struct SlotStyle {
  std::int64_t rotation = 0;
  std::uint32_t opacity = 100, corner_radius = 0, stroke_width = 0;
  std::string stroke_style = "solid", stroke_colour = "#000000";
};
SlotStyle read_slot_style(const Json& slot);

// ---- history
void push_undo_snapshot(TemplateEditor& editor);
bool undo(TemplateEditor& editor);
bool redo(TemplateEditor& editor);
bool has_unsaved_changes(const TemplateEditor& editor);

// ---- slots
void update_shot_count(TemplateEditor& editor);
bool add_slot(TemplateEditor& editor);
bool duplicate_selected_slot(TemplateEditor& editor);
bool remove_selected_slot(TemplateEditor& editor);
bool set_slot_rect(TemplateEditor& editor, std::size_t index, std::int64_t x, std::int64_t y, std::int64_t width,
                   std::int64_t height);
bool move_slot(TemplateEditor& editor, std::size_t index, std::int64_t x, std::int64_t y);
bool set_slot_style(TemplateEditor& editor, std::size_t index, std::int64_t rotation, std::uint32_t opacity,
                    std::uint32_t corner_radius, std::uint32_t stroke_width, std::string_view stroke_style,
                    std::string_view stroke_colour);
bool set_slot_action_number(TemplateEditor& editor, std::size_t index, std::uint32_t action_number);

// ---- layers
bool move_layer_in_order(TemplateEditor& editor, std::string_view key, std::int32_t step);
bool align_selected_layer(TemplateEditor& editor, std::string_view mode);
bool fit_selected_layer(TemplateEditor& editor, std::string_view mode);
bool nudge_selected_layer(TemplateEditor& editor, std::int64_t dx, std::int64_t dy);
bool set_image_layer_geometry(TemplateEditor& editor, std::string_view id, std::int64_t x, std::int64_t y,
                              std::int64_t width, std::int64_t height, std::int64_t rotation, std::uint32_t opacity);
bool set_text_layer_style(TemplateEditor& editor, std::string_view id, std::string_view font_family,
                          std::uint32_t font_size, std::string_view font_colour, std::int32_t letter_spacing,
                          std::int32_t line_spacing, std::string_view text_align, std::uint32_t max_characters);
bool remove_image_layer(TemplateEditor& editor, std::string_view id);

// ---- canvas
bool resize_canvas(TemplateEditor& editor, std::uint64_t width, std::uint64_t height);

// ---- new artwork and the sample
struct EditError {
  enum class Kind { InvalidInput, System, General };
  Kind kind = Kind::General;
  std::string text;
};

// A picture file checked for adding: its bytes, extension and decoded size.
struct PictureFile {
  std::vector<std::uint8_t> bytes;
  std::string extension;  // "png", "jpg" or "webp"
  std::uint32_t width = 0, height = 0;
};
// Size (checked before the file is read), signature, then a bounded decode.
std::expected<PictureFile, EditError> read_picture_file(const std::filesystem::path& path);

std::expected<std::string, EditError> add_image_layer_from_file(TemplateEditor& editor,
                                                                const std::filesystem::path& path);
std::expected<void, EditError> set_template_image(TemplateEditor& editor, const std::filesystem::path& path);
std::expected<std::string, std::string> add_qr_layer(TemplateEditor& editor);
std::expected<std::string, std::string> add_code_layer(TemplateEditor& editor, std::string_view code_field);
void append_layer_with_asset(TemplateEditor& editor, Json layer, const std::string& asset_path,
                             std::vector<std::uint8_t> asset_bytes);
std::expected<void, std::string> render_sample_preview(TemplateEditor& editor);

// The code fields in the editor's list order and the sample text each renders.
struct CodeField {
  std::string_view field, sample;
};
const std::vector<CodeField>& code_fields();
// Placeholder photo i (from 0) of the sample: 80 × 80 of one solid colour, PNG.
std::expected<std::vector<std::uint8_t>, std::string> placeholder_photo(std::uint32_t i);

}  // namespace template_edit
