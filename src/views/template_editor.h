#pragma once
// The template editor view: the framed toolbar with its popups, the layer canvas (view transform,
// drawing, selection outline and handles, pointer gestures and keys) and the inspector column, all
// drawn from the application's `TemplateEditor` session, which they change only through the
// template_edit operations, each after an undo snapshot.
//
// The view's memory between frames lives in `EditorViewState`, which the application keeps: the
// textures (they survive sessions of the same Template; keys hold the Template id and the asset
// path, plus the one sample texture), the contrast pixels of the open session, the pan offset, the
// hand tool and the drag gesture.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "image/image.h"
#include "platform/window.h"
#include "templates/template_edit.h"

namespace views::template_editor {

using template_edit::TemplateEditor;
using Json = nlohmann::json;

inline constexpr std::string_view kSampleKey = "__sample";

// The drag gesture on the canvas, from drag start to drag stop.
struct LayerGesture {
  double x = 0, y = 0, width = 1, height = 1;  // the target's geometry at drag start
  ImVec2 start_pointer{0, 0};
  std::int64_t rotation = 0;
  std::uint32_t opacity = 100;
  std::uint8_t handle =
      0;  // 0 move; 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right, 5 top, 6 right, 7 bottom, 8 left
  std::uint8_t axis_lock = 2;  // 2 undecided, 1 horizontal, 0 vertical
};

using TextureCache = std::map<std::string, platform::Texture, std::less<>>;

struct EditorViewState {
  TextureCache textures;
  // Decoded contrast pixels of the open session, by asset path.
  std::map<std::string, std::shared_ptr<const image::RgbaImage>, std::less<>> guide_pixels;
  std::string session_id;  // the Template the pixels, pan and gesture belong to
  ImVec2 pan{0, 0};
  bool hand_tool = false;
  std::optional<LayerGesture> gesture;
  std::optional<std::int64_t> pending_width, pending_height;  // canvas size fields being typed
  bool dragging = false;  // the canvas is being dragged (start and stop are edges of this)

  // Starts the per-session memory over when the editor's Template changed.
  void follow_session(const TemplateEditor& editor);
};

// The texture cache key of an asset of a Template.
std::string asset_texture_key(std::string_view template_id, std::string_view asset_path);

// ---- panel
void draw_canvas_panel(TemplateEditor& editor, bool editable, EditorViewState& state);
void draw_editor_columns(TemplateEditor& editor, bool editable, EditorViewState& state);
void draw_layer_canvas(TemplateEditor& editor, std::int64_t template_width, std::int64_t template_height,
                       EditorViewState& state, bool editable);

// ---- canvas pieces
const platform::Texture* asset_texture(EditorViewState& state, const TemplateEditor& editor, std::string_view path);
std::shared_ptr<const image::RgbaImage> guide_pixels(EditorViewState& state, const TemplateEditor& editor,
                                                     std::string_view path);

struct ViewTransform {
  ImVec2 canvas_min{0, 0}, canvas_size{0, 0};
  float scale = 1;
  ImVec2 origin{0, 0};  // the page's top-left on screen
  ImVec2 page_size{0, 0};
  ImVec2 to_screen(double x, double y) const {
    return ImVec2(origin.x + static_cast<float>(x) * scale, origin.y + static_cast<float>(y) * scale);
  }
};
// The transform for a canvas at `canvas_min` `width` points wide (at least 320, 520 high), with the pan
// clamped in place.
ViewTransform view_transform(ImVec2 canvas_min, float width, std::int64_t tw, std::int64_t th, std::uint32_t zoom,
                             ImVec2& pan);

struct ScreenBox {
  ImVec2 min{0, 0}, max{0, 0};
  ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
};
// The layer's box on screen; a missing width or height counts as the Template's own.
ScreenBox layer_screen_box(const Json& layer, const ViewTransform& t, std::int64_t tw, std::int64_t th);
double layer_rotation_radians(const Json& layer);
// 24 points clockwise from the left end of the top-left arc, turned by `angle` about the centre.
std::vector<ImVec2> rounded_box_outline(const ScreenBox& box, float radius, double angle);

struct SampleLayer {
  ScreenBox box;
  std::shared_ptr<const image::RgbaImage> pixels;  // none: a slot's grey
  double rotation = 0;
  float opacity = 1;
  float radius = 0;
};
std::vector<SampleLayer> sample_layers(EditorViewState& state, const TemplateEditor& editor, const ViewTransform& t);
// The colour that stands out against what the layers show at `p`: rgb(0,127,255) over nothing.
ImU32 contrast_color_at(const std::vector<SampleLayer>& layers, ImVec2 p);

// ---- gestures
std::optional<std::size_t> selected_slot_index(const TemplateEditor& editor);
std::optional<std::string> selected_image_layer_id(const TemplateEditor& editor);
struct GestureBox {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const GestureBox&) const = default;
};
// The new box for a drag of `travel` template pixels; decides (or frees) the gesture's axis lock.
GestureBox gesture_geometry(LayerGesture& gesture, double dx, double dy, bool keep, std::int64_t tw, std::int64_t th);

// ---- toolbar, popups and inspector
void draw_toolbar(TemplateEditor& editor, bool editable, EditorViewState& state);
void draw_inspector(TemplateEditor& editor, bool editable, EditorViewState& state);

// Removes the sample's texture (after any change of the document).
void drop_sample_texture(EditorViewState& state);

}  // namespace views::template_editor
