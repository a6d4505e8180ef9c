// The layer canvas of the template editor: view transform, page and layers, the selection outline
// with its handles in a contrast colour, pointer gestures and keys, and the composed sample.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include <imgui.h>
#include <imgui_internal.h>

#include "results/preview_cache.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/template_editor.h"

namespace views::template_editor {

namespace {

constexpr float kCanvasHeight = 520;
constexpr float kMinCanvasWidth = 320;
// These three are the limits handed to decode_image_preview. The guide pixels are only read for
// colours and not drawn, so they get by with a smaller picture than the textures.
constexpr std::uint32_t kTextureSide = 1600;
constexpr std::uint32_t kGuideSide = 800;
constexpr std::uint32_t kSampleSide = 560;

// Screen y grows downwards, so a positive angle turns clockwise: a point 10 to the right of `c`,
// turned by a quarter, ends up 10 below it.
ImVec2 rotate_about(ImVec2 p, ImVec2 c, double a) {
  const double dx = p.x - c.x, dy = p.y - c.y;
  return ImVec2(static_cast<float>(c.x + std::cos(a) * dx - std::sin(a) * dy),
                static_cast<float>(c.y + std::sin(a) * dx + std::cos(a) * dy));
}

// The point in the layer's unrotated frame.
ImVec2 into_layer(ImVec2 p, ImVec2 c, double r) { return rotate_about(p, c, -r); }

bool inside(const ScreenBox& b, ImVec2 p) {
  // The corners are sorted because a negative width or height puts `max` before `min`. Points on
  // the edge count as inside.
  const float x0 = std::min(b.min.x, b.max.x), x1 = std::max(b.min.x, b.max.x);
  const float y0 = std::min(b.min.y, b.max.y), y1 = std::max(b.min.y, b.max.y);
  return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

double number_or(const Json& obj, const char* key, double fallback) {
  auto v = templates::read_number(obj, key);
  return v ? *v : fallback;
}

float opacity_factor(const Json& layer) {
  // Opacity is stored in percent and a missing value means 100: 50 gives 0.5, and 250 is held at
  // 1.
  return static_cast<float>(std::clamp(number_or(layer, "opacity", 100) / 100.0, 0.0, 1.0));
}

ImU32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, float t, float alpha = 255) {
  // Alpha is scaled along with the colour, so white at a factor of 0.5 becomes 128 in all four
  // channels.
  auto c = [&](float v) { return static_cast<int>(std::lround(v * t)); };
  return IM_COL32(c(r), c(g), c(b), c(alpha));
}

// Handle centres (1 top-left … 8 left) of the box grown by `o`, in the unrotated frame.
std::array<ImVec2, 8> handle_centres(const ScreenBox& b, float o) {
  const float x0 = b.min.x - o, y0 = b.min.y - o, x1 = b.max.x + o, y1 = b.max.y + o;
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // This order is shared: index i is handle i + 1 in the canvas hit test, and that number picks
  // the row of kDirs in gesture_geometry. The three have to change together.
  return {ImVec2(x0, y0), ImVec2(x1, y0), ImVec2(x0, y1), ImVec2(x1, y1),
          ImVec2(cx, y0), ImVec2(x1, cy), ImVec2(cx, y1), ImVec2(x0, cy)};
}

std::int64_t to_i64(double v) {
  // Converting a NaN or an out-of-range double to an integer is undefined, so NaN becomes 0 and
  // large values stop at the limits. The constant is 2^63, one more than the type can hold, which
  // is why the upper test includes equality. Halves round away from zero: 2.5 gives 3 and -2.5
  // gives -3.
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// A drawn layer of this frame: its key, box and rotation, for hit tests after the loop.
struct DrawnLayer {
  std::string key;
  ScreenBox box;
  double rotation = 0;
  // In screen points and not yet limited to the box, which rounded_box_outline does. Image layers
  // store 0 and get a square outline.
  float radius = 0;
};

void draw_rounded_fill(ImDrawList* dl, const std::vector<ImVec2>& outline, ImU32 colour) {
  dl->AddConvexPolyFilled(outline.data(), static_cast<int>(outline.size()), colour);
}

void draw_textured_quad(ImDrawList* dl, const platform::Texture& tex, const ScreenBox& b, double r, ImU32 tint) {
  const ImVec2 c = b.centre();
  const ImVec2 p0 = rotate_about(b.min, c, r), p1 = rotate_about(ImVec2(b.max.x, b.min.y), c, r);
  const ImVec2 p2 = rotate_about(ImVec2(b.min.x, b.max.y), c, r), p3 = rotate_about(b.max, c, r);
  // The quad wants its corners in order around the edge, so bottom-right (p3) comes before
  // bottom-left (p2), with the texture coordinates in the same order. Swapping them would cross
  // the quad over itself.
  dl->AddImageQuad(tex.id(), p0, p1, p3, p2, ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1), tint);
}

// The slot number in the "editorial" family where the window registered it, else the default font.
ImFont* editorial_font() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  for (ImFont* f : atlas->Fonts)
    if (f->ConfigData && std::string_view(f->ConfigData->Name).starts_with("editorial")) return f;
  return ImGui::GetFont();
}

void draw_slot(ImDrawList* dl, const Json& slot, std::size_t index, const ScreenBox& b, float scale, double r) {
  const float t = opacity_factor(slot);
  const float w = b.max.x - b.min.x, h = b.max.y - b.min.y;
  // The radius is scaled to the screen first and then limited to half the shorter side: a box of
  // 100 by 60 points with a radius of 50 gets 30. A negative side leaves a limit of 0, which keeps
  // the clamp's bounds in order.
  const float radius = std::clamp(static_cast<float>(number_or(slot, "cornerRadius", 0)) * scale, 0.0f,
                                  std::max(0.0f, std::min(w, h) / 2));
  const auto outline = rounded_box_outline(b, radius, r);
  draw_rounded_fill(dl, outline, premultiplied(81, 81, 81, t));
  const float stroke = static_cast<float>(number_or(slot, "strokeWidth", 0)) * scale;
  if (stroke > 0) {
    const std::string* colour = templates::read_text(slot, "strokeColor");
    // A missing or unreadable colour falls back to 0, which is black.
    auto rgb = colour ? templates::parse_colour(*colour) : std::nullopt;
    const std::uint32_t v = rgb.value_or(0);
    dl->AddPolyline(outline.data(), static_cast<int>(outline.size()),
                    IM_COL32((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 255), ImDrawFlags_Closed, stroke);
  }
  const double tw = number_or(slot, "width", 1), th = number_or(slot, "height", 1);
  // The size is set in template pixels, 34 % of the shorter side but at least 44, and then scaled.
  // A 300 by 200 slot gives 68, or 34 points at a scale of 0.5. The outer limit keeps the font
  // size at 1 or more when zoomed far out.
  const float size = std::max(static_cast<float>(std::max(0.34 * std::min(tw, th), 44.0)) * scale, 1.0f);
  const std::string number = std::to_string(template_edit::slot_action_number(slot, index));
  ImFont* font = editorial_font();
  const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, 0, number.c_str());
  const ImVec2 c = b.centre();
  // The number's block is turned with the slot: its glyph quads are rotated after being laid out.
  const int first = dl->VtxBuffer.Size;
  dl->AddText(font, size, ImVec2(c.x - text.x / 2, c.y - text.y / 2), premultiplied(255, 255, 255, t), number.c_str());
  if (r != 0)
    for (int i = first; i < dl->VtxBuffer.Size; ++i) dl->VtxBuffer[i].pos = rotate_about(dl->VtxBuffer[i].pos, c, r);
}

void draw_dashed_outline(ImDrawList* dl, const std::vector<ImVec2>& outline, const std::vector<SampleLayer>& samples) {
  // The length walked so far carries over from edge to edge, so the pattern of 4 points on and 3
  // off runs on around corners instead of restarting at each outline point.
  double distance = 0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const ImVec2 a = outline[i], b = outline[(i + 1) % outline.size()];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    // The line is laid in pieces of at most one point, each coloured by what lies under its own
    // middle, so a dash can change colour along its way. With 3 points already walked, the next
    // piece is drawn and the three after it are gaps. Coincident outline points, as a zero radius
    // produces, give a length of 0 and skip the loop, so nothing is divided by zero.
    for (double s = 0; s < len; s += 1.0) {
      const double e = std::min(s + 1.0, len);
      if (std::fmod(distance + s, 7.0) < 4.0) {
        const ImVec2 p(static_cast<float>(a.x + (b.x - a.x) * s / len),
                       static_cast<float>(a.y + (b.y - a.y) * s / len));
        const ImVec2 q(static_cast<float>(a.x + (b.x - a.x) * e / len),
                       static_cast<float>(a.y + (b.y - a.y) * e / len));
        dl->AddLine(p, q, contrast_color_at(samples, ImVec2((p.x + q.x) / 2, (p.y + q.y) / 2)), 1.0f);
      }
    }
    distance += len;
  }
}

void draw_selection_overlay(ImDrawList* dl, const DrawnLayer& layer, const TemplateEditor& editor,
                            const std::vector<SampleLayer>& samples, ImVec2 canvas_min, ImVec2 canvas_max) {
  const float lo_x = std::min(layer.box.min.x, layer.box.max.x), hi_x = std::max(layer.box.min.x, layer.box.max.x);
  const float lo_y = std::min(layer.box.min.y, layer.box.max.y), hi_y = std::max(layer.box.min.y, layer.box.max.y);
  // The overlay may reach 32 points past the layer's box, but not past the canvas. When nothing is
  // left, the function returns before the clip is pushed, which keeps push and pop paired.
  ImVec2 clip_min(std::max(canvas_min.x, lo_x - 32), std::max(canvas_min.y, lo_y - 32));
  ImVec2 clip_max(std::min(canvas_max.x, hi_x + 32), std::min(canvas_max.y, hi_y + 32));
  if (clip_min.x >= clip_max.x || clip_min.y >= clip_max.y) return;
  dl->PushClipRect(clip_min, clip_max, true);
  draw_dashed_outline(dl, rounded_box_outline(layer.box, layer.radius, layer.rotation), samples);
  const float z = static_cast<float>(editor.zoom_percent);
  // Distance and size of the handles follow the zoom: 4 points out and 6 wide at 100 %, 2 and 3 at
  // 50 %. The hit test in draw_layer_canvas repeats the distance and has to match it.
  const float o = z * 4 / 100, k = z * 6 / 100;
  for (ImVec2 c : handle_centres(layer.box, o)) {
    // The centres come in the unrotated frame, so each is turned with the layer, while the little
    // squares themselves stay upright.
    const ImVec2 p = rotate_about(c, layer.box.centre(), layer.rotation);
    dl->AddRectFilled(ImVec2(p.x - k / 2, p.y - k / 2), ImVec2(p.x + k / 2, p.y + k / 2),
                      contrast_color_at(samples, p));
  }
  dl->PopClipRect();
}

void draw_sample_preview(TemplateEditor& editor, EditorViewState& state) {
  if (!editor.sample_png) return;
  // The decoded texture is reused until drop_sample_texture removes it, so code that replaces or
  // outdates the sample has to call that. A failed decode is not remembered: the heading appears
  // without a picture and the next frame tries again.
  auto it = state.textures.find(kSampleKey);
  if (it == state.textures.end()) {
    if (auto picture = preview_cache::decode_image_preview(*editor.sample_png, kSampleSide)) {
      if (auto tex = platform::Texture::from_rgba(picture->pixels, static_cast<int>(picture->width),
                                                  static_cast<int>(picture->height))) {
        it = state.textures.emplace(std::string(kSampleKey), std::move(*tex)).first;
      }
    }
  }
  ui::section_label("Sample");
  if (it == state.textures.end()) return;
  const float w = static_cast<float>(it->second.width()), h = static_cast<float>(it->second.height());
  // Fits the picture into 280 by 280 with its proportions kept, enlarging small ones: 560 by 420
  // becomes 280 by 210, and 140 by 70 becomes 280 by 140.
  const float f = std::min(280 / w, 280 / h);
  ImGui::Image(it->second.id(), ImVec2(w * f, h * f));
}

}  // namespace

void EditorViewState::follow_session(const TemplateEditor& editor) {
  // Returning early for the same Template makes this cheap enough to call at every entry point,
  // which is what the panel, the canvas and guide_pixels do.
  if (session_id == editor.template_id) return;
  session_id = editor.template_id;
  guide_pixels.clear();
  pan = ImVec2(0, 0);
  hand_tool = false;
  gesture.reset();
  // The sample's key carries no Template id, so the previous Template's picture would otherwise be
  // found again.
  drop_sample_texture(*this);
}

std::string asset_texture_key(std::string_view template_id, std::string_view asset_path) {
  std::string key(template_id);
  // The newline keeps the two parts distinct, so "a" with "bc" and "ab" with "c" give different
  // keys. It also keeps assets clear of kSampleKey, which contains none.
  key += '\n';
  key += asset_path;
  return key;
}

void drop_sample_texture(EditorViewState& state) {
  if (auto it = state.textures.find(kSampleKey); it != state.textures.end()) state.textures.erase(it);
}

const platform::Texture* asset_texture(EditorViewState& state, const TemplateEditor& editor, std::string_view path) {
  const std::string key = asset_texture_key(editor.template_id, path);
  // The returned pointer refers into the map. Later insertions leave it valid, but erasing the
  // entry does not, so it is meant for use within the frame.
  if (auto it = state.textures.find(key); it != state.textures.end()) return &it->second;
  auto asset = editor.assets.find(path);
  if (asset == editor.assets.end()) return nullptr;
  auto picture = preview_cache::decode_image_preview(asset->second, kTextureSide);
  // Failures are not cached: a picture that cannot be decoded is tried again on the next call.
  if (!picture) return nullptr;
  auto tex = platform::Texture::from_rgba(picture->pixels, static_cast<int>(picture->width),
                                          static_cast<int>(picture->height));
  if (!tex) return nullptr;
  return &state.textures.emplace(key, std::move(*tex)).first->second;
}

std::shared_ptr<const image::RgbaImage> guide_pixels(EditorViewState& state, const TemplateEditor& editor,
                                                     std::string_view path) {
  // The pixels are keyed by path alone, so those of another Template must be gone before the
  // lookup.
  state.follow_session(editor);
  if (auto it = state.guide_pixels.find(path); it != state.guide_pixels.end()) return it->second;
  auto asset = editor.assets.find(path);
  if (asset == editor.assets.end()) return nullptr;
  // The same bounded decoder as the textures: imported packages are not trusted.
  auto picture = preview_cache::decode_image_preview(asset->second, kGuideSide);
  if (!picture) return nullptr;
  // The cache and the sample layers share ownership, so clearing the cache does not take the
  // pixels away from a list still in use.
  auto shared = std::make_shared<const image::RgbaImage>(std::move(*picture));
  state.guide_pixels.emplace(std::string(path), shared);
  return shared;
}

ViewTransform view_transform(ImVec2 canvas_min, float width, std::int64_t tw, std::int64_t th, std::uint32_t zoom,
                             ImVec2& pan) {
  ViewTransform t;
  const float C = std::max(width, kMinCanvasWidth);
  t.canvas_min = canvas_min;
  t.canvas_size = ImVec2(C, kCanvasHeight);
  // Sizes below 1 count as 1, which keeps the divisions for the fit defined.
  const float fw = static_cast<float>(std::max<std::int64_t>(tw, 1)),
              fh = static_cast<float>(std::max<std::int64_t>(th, 1));
  // Fits the page with 16 points free on each side and does not enlarge it past its own size. A
  // 1200 by 1800 page on an 800 wide canvas compares 0.64 with 0.271 and takes 0.271, so at 100 %
  // zoom it shows about 325 by 488.
  const float fit = std::min({(C - 32) / fw, (kCanvasHeight - 32) / fh, 1.0f});
  t.scale = static_cast<float>(zoom) * fit / 100;
  t.page_size = ImVec2(fw * t.scale, fh * t.scale);
  // The pan may go as far as half of what overhangs, so the page's edge stops at the canvas edge.
  // A page 976 high on the 520 high canvas allows 228 either way; one that fits allows 0 and stays
  // centred. The clamped value is written back, so dragging past the limit does not build up
  // travel that has to be undone first.
  const float mx = std::max(0.0f, (t.page_size.x - C) / 2), my = std::max(0.0f, (t.page_size.y - kCanvasHeight) / 2);
  pan.x = std::clamp(pan.x, -mx, mx);
  pan.y = std::clamp(pan.y, -my, my);
  t.origin = ImVec2(canvas_min.x + (C - t.page_size.x) / 2 + pan.x,
                    canvas_min.y + (kCanvasHeight - t.page_size.y) / 2 + pan.y);
  return t;
}

ScreenBox layer_screen_box(const Json& layer, const ViewTransform& t, std::int64_t tw, std::int64_t th) {
  const double x = number_or(layer, "x", 0), y = number_or(layer, "y", 0);
  const double w = number_or(layer, "width", static_cast<double>(tw)),
               h = number_or(layer, "height", static_cast<double>(th));
  // The corners are not sorted, so a negative size leaves `max` before `min`. Code that uses the
  // box has to allow for that, as inside() does.
  return {t.to_screen(x, y), t.to_screen(x + w, y + h)};
}

double layer_rotation_radians(const Json& layer) { return number_or(layer, "rotationDegrees", 0) * M_PI / 180.0; }

std::vector<ImVec2> rounded_box_outline(const ScreenBox& b, float radius, double angle) {
  const float w = b.max.x - b.min.x, h = b.max.y - b.min.y;
  const float shorter = std::min(w, h);
  // A negative side is handled apart because std::clamp is undefined when its upper bound lies
  // below the lower one.
  const float r = shorter < 0 ? 0.0f : std::clamp(radius, 0.0f, shorter / 2);
  const ImVec2 centres[4] = {ImVec2(b.min.x + r, b.min.y + r), ImVec2(b.max.x - r, b.min.y + r),
                             ImVec2(b.max.x - r, b.max.y - r), ImVec2(b.min.x + r, b.max.y - r)};
  std::vector<ImVec2> points;
  points.reserve(24);
  const ImVec2 c = b.centre();
  for (int corner = 0; corner < 4; ++corner) {
    for (int k = 0; k <= 5; ++k) {
      // Corner 0 runs from angle pi (left) to 3 pi / 2 (up, as y grows downwards), and each
      // further corner starts a quarter turn later. The straight sides arise by joining the last
      // point of one arc to the first of the next.
      const double a = (k / 5.0 + corner + 2) * M_PI / 2;
      const ImVec2 p(static_cast<float>(centres[corner].x + std::cos(a) * r),
                     static_cast<float>(centres[corner].y + std::sin(a) * r));
      points.push_back(rotate_about(p, c, angle));
    }
  }
  return points;
}

std::vector<SampleLayer> sample_layers(EditorViewState& state, const TemplateEditor& editor, const ViewTransform& t) {
  const auto [tw, th] = template_edit::canvas_size(editor);
  std::vector<SampleLayer> out;
  const Json& slots = template_edit::slots(editor);
  // The list runs from bottom to top in the order the canvas draws, because contrast_color_at
  // blends it in sequence. Keys whose layer no longer exists are skipped.
  for (const std::string& key : template_edit::layer_order(editor)) {
    if (auto k = templates::parse_action_key(key)) {
      if (*k >= slots.size()) continue;
      const Json& slot = slots[*k];
      out.push_back({layer_screen_box(slot, t, tw, th), nullptr, layer_rotation_radians(slot), opacity_factor(slot),
                     std::max(0.0f, static_cast<float>(number_or(slot, "cornerRadius", 0)) * t.scale)});
    } else if (key.starts_with("image-")) {
      const Json* found = template_edit::find_image_layer(editor, std::string_view(key).substr(6));
      if (!found) continue;
      const Json& layer = *found;
      const std::string* kind = templates::read_text(layer, "kind");
      const std::string* url = templates::read_text(layer, "imageUrl");
      // Layers without pixels to read are left out, so the contrast colour is worked out from
      // whatever lies beneath them.
      if ((kind && *kind == "code") || !url) continue;
      auto pixels = guide_pixels(state, editor, *url);
      if (!pixels) continue;
      out.push_back({layer_screen_box(layer, t, tw, th), std::move(pixels), layer_rotation_radians(layer),
                     opacity_factor(layer),
                     std::max(0.0f, static_cast<float>(number_or(layer, "cornerRadius", 0)) * t.scale)});
    }
  }
  if (const std::string* url = templates::read_text(editor.document, "imageUrl")) {
    if (auto pixels = guide_pixels(state, editor, *url)) {
      auto tl = editor.document->find("templateLayer");
      ScreenBox box{t.origin, ImVec2(t.origin.x + t.page_size.x, t.origin.y + t.page_size.y)};
      if (tl != editor.document->end() && tl->is_object()) box = layer_screen_box(*tl, t, tw, th);
      SampleLayer art{box, std::move(pixels), 0, 1, 0};
      // The artwork goes to the end or the front of the list just as the canvas draws it last or
      // first, so both agree on what covers what.
      const bool on_top = templates::read_bool(editor.document, "templateOnTop").value_or(false);
      if (on_top) {
        out.push_back(std::move(art));
      } else {
        out.insert(out.begin(), std::move(art));
      }
    }
  }
  return out;
}

ImU32 contrast_color_at(const std::vector<SampleLayer>& layers, ImVec2 p) {
  // Blending starts from white. A point over a single opaque slot ends at grey 81, and the formula
  // at the end turns that into rgb(174, 209, 81).
  double c[3] = {255, 255, 255};
  for (const SampleLayer& s : layers) {
    const ImVec2 centre = s.box.centre();
    // Turning the point back by the layer's angle lets the tests below work on an upright box.
    const ImVec2 q = into_layer(p, centre, s.rotation);
    if (!inside(s.box, q)) continue;
    const float w = s.box.max.x - s.box.min.x, h = s.box.max.y - s.box.min.y;
    // Limiting the radius to half the shorter side also keeps the clamp bounds below in order.
    const float r = std::min(s.radius, std::max(0.0f, std::min(w, h) / 2));
    if (r > 0) {
      // This is the nearest point of the box shrunk by the radius; a point farther than the radius
      // from it lies outside a rounded corner. In a box from 0 to 100 with a radius of 20, (5, 5)
      // is about 21.2 away from (20, 20) and is skipped, while (10, 10) is 14.1 away and counts.
      const float nx = std::clamp(q.x, s.box.min.x + r, s.box.max.x - r);
      const float ny = std::clamp(q.y, s.box.min.y + r, s.box.max.y - r);
      if (std::hypot(q.x - nx, q.y - ny) > r) continue;
    }
    double rgb[3] = {81, 81, 81}, a = 255;
    if (s.pixels && !s.pixels->empty()) {
      const double u = q.x - s.box.min.x, v = q.y - s.box.min.y;
      // Maps the position in the box to a pixel: 50 points into a 200 point box over a 400 pixel
      // wide picture is column 100. The far edge would give column 400, one past the end, hence
      // the limit to 399.
      const auto col =
          std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(u / w * s.pixels->width)), s.pixels->width - 1);
      const auto row =
          std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(v / h * s.pixels->height)), s.pixels->height - 1);
      const std::uint8_t* px = s.pixels->at(static_cast<std::uint32_t>(std::max<std::int64_t>(col, 0)),
                                            static_cast<std::uint32_t>(std::max<std::int64_t>(row, 0)));
      rgb[0] = px[0], rgb[1] = px[1], rgb[2] = px[2], a = px[3];
    }
    // The pixel's own alpha and the layer's opacity multiply: alpha 128 at half opacity covers
    // about a quarter.
    const double k = a * s.opacity / 255.0;
    for (int i = 0; i < 3; ++i) c[i] = c[i] * (1 - k) + k * rgb[i];
  }
  auto channel = [](double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
  const int R = channel(c[0]), G = channel(c[1]), B = channel(c[2]);
  return IM_COL32(255 - R, (G + 128) % 256, B, 255);
}

std::optional<std::size_t> selected_slot_index(const TemplateEditor& editor) {
  const std::string& key = editor.selected_key;
  if (!key.starts_with("action-") || key.size() == 7) return std::nullopt;
  // The same digits test guards the drawing loop in draw_layer_canvas, so both accept the same
  // keys.
  if (!std::all_of(key.begin() + 7, key.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  auto n = templates::parse_action_key(key);
  // The number is checked against the present slots, because the selected key may name one that is
  // gone.
  if (!n || *n >= template_edit::slots(editor).size()) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

std::optional<std::string> selected_image_layer_id(const TemplateEditor& editor) {
  if (!editor.selected_key.starts_with("image-")) return std::nullopt;
  std::string id = editor.selected_key.substr(6);
  // The id is returned without its prefix, "logo" for "image-logo", and only while that layer
  // exists.
  if (!template_edit::find_image_layer(editor, id)) return std::nullopt;
  return id;
}

GestureBox gesture_geometry(LayerGesture& g, double dx, double dy, bool keep, std::int64_t tw, std::int64_t th) {
  // The result is worked out from the geometry at drag start and the whole travel since then, not
  // from the previous frame, so rounding does not add up during a drag.
  const double x = g.x, y = g.y, w = g.width, h = g.height;
  if (g.handle == 0) {
    if (keep && (dx != 0 || dy != 0)) {
      // The first movement with `keep` set picks the axis, a tie going to horizontal: a travel of
      // (5, 3) locks to horizontal and drops the 3. The choice then holds, even if the pointer
      // strays, until `keep` is let go or the travel returns to exactly zero.
      if (g.axis_lock == 2) g.axis_lock = std::abs(dx) >= std::abs(dy) ? 1 : 0;
      if (g.axis_lock == 1) dy = 0;
      if (g.axis_lock == 0) dx = 0;
    } else {
      g.axis_lock = 2;
    }
    return {to_i64(x + dx), to_i64(y + dy), to_i64(w), to_i64(h)};
  }
  // One row per handle number: -1 means the left or top side follows the pointer, 1 the right or
  // bottom side, and 0 that the handle does not move this axis.
  static constexpr int kDirs[9][2] = {{0, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  const int ux = kDirs[std::min<int>(g.handle, 8)][0], uy = kDirs[std::min<int>(g.handle, 8)][1];
  const double rho = static_cast<double>(g.rotation) * M_PI / 180.0;
  // Turns the travel into the layer's own axes. On a layer rotated by 90 degrees, dragging 10 down
  // the screen is 10 along its width.
  const double lx = std::cos(rho) * dx + std::sin(rho) * dy;
  const double ly = std::cos(rho) * dy - std::sin(rho) * dx;
  // The sign makes growth positive on either side: pulling the left handle 10 to the left gives -1
  // times -10, a width larger by 10.
  const double gx = ux * lx, gy = uy * ly;
  const bool unrotated = g.rotation % 360 == 0;
  const double ftw = static_cast<double>(tw), fth = static_cast<double>(th);
  auto room = [](int u, double pos, double size, double total) {
    // The largest size before the layer meets the page edge. With position 100, size 200 and a
    // page of 1000, the right handle allows 900 and the left one 300. An axis the handle does not
    // move grows about its centre, so it allows twice the distance to the nearer edge, here 400.
    double r = u > 0 ? total - pos : u < 0 ? pos + size : 2 * std::min(pos + size / 2, total - pos - size / 2);
    return std::max(r, 1.0);
  };
  const double room_w = room(ux, x, w, ftw), room_h = room(uy, y, h, fth);
  double W2 = 0, H2 = 0;
  if (keep) {
    // The axis with the larger relative change sets one factor for both: a 400 by 200 layer pulled
    // by 40 each way compares 0.1 with 0.2 and becomes 480 by 240.
    double f = 1 + (std::abs(gy / h) > std::abs(gx / w) ? gy / h : gx / w);
    // Page limits apply only to an upright layer, whose sides run along the page edges. The lower
    // limit of one pixel comes afterwards and therefore wins.
    if (unrotated) f = std::min(f, std::min(room_w / w, room_h / h));
    f = std::max(f, std::max(1 / w, 1 / h));
    W2 = std::round(w * f);
    H2 = std::round(h * f);
  } else {
    W2 = w + gx;
    H2 = h + gy;
    if (unrotated) {
      // An axis the handle does not move is limited by its own size rather than by the room.
      // Otherwise a layer hanging over the page edge would shrink in height while only its width
      // is dragged.
      const double lim_w = std::max(ux == 0 ? w : room_w, 1.0), lim_h = std::max(uy == 0 ? h : room_h, 1.0);
      W2 = std::clamp(W2, 1.0, lim_w);
      H2 = std::clamp(H2, 1.0, lim_h);
    } else {
      W2 = std::max(W2, 1.0);
      H2 = std::max(H2, 1.0);
    }
  }
  // The centre moves by half the growth towards the dragged side, which keeps the opposite side in
  // place, and that shift is turned back into page axes. Upright at x 100 and 200 wide, adding 50
  // on the right shifts the centre by 25 and x stays 100; on the left, x becomes 50.
  const double ex = ux * (W2 - w) / 2, ey = uy * (H2 - h) / 2;
  const double nx = x + w / 2 + std::cos(rho) * ex - std::sin(rho) * ey - W2 / 2;
  const double ny = y + h / 2 + std::sin(rho) * ex + std::cos(rho) * ey - H2 / 2;
  return {to_i64(nx), to_i64(ny), to_i64(W2), to_i64(H2)};
}

namespace {

// The Template's own picture (`imageUrl`), over its `templateLayer` box or the whole page.
void draw_template_artwork(ImDrawList* dl, const TemplateEditor& editor, EditorViewState& state, const ViewTransform& t,
                           std::int64_t tw, std::int64_t th) {
  const std::string* url = templates::read_text(editor.document, "imageUrl");
  if (!url) return;
  const platform::Texture* tex = asset_texture(state, editor, *url);
  if (!tex) return;
  ScreenBox box{t.origin, ImVec2(t.origin.x + t.page_size.x, t.origin.y + t.page_size.y)};
  auto tl = editor.document->find("templateLayer");
  if (tl != editor.document->end() && tl->is_object()) box = layer_screen_box(*tl, t, tw, th);
  dl->AddImage(tex->id(), box.min, box.max);
}

}  // namespace

// Works through one frame in a fixed order: pointer state, pan and transform, drawing, selection,
// the drag gesture, then keys. Layers are drawn before the input is applied, so an edit made here
// shows on the canvas in the next frame.
void draw_layer_canvas(TemplateEditor& editor, std::int64_t tw, std::int64_t th, EditorViewState& state,
                       bool editable) {
  state.follow_session(editor);
  ImGuiIO& io = ImGui::GetIO();
  const ImVec2 canvas_min = ImGui::GetCursorScreenPos();
  const float C = std::max(ImGui::GetContentRegionAvail().x, kMinCanvasWidth);
  // The button draws nothing itself. It reserves the area and gives the canvas its hover, active
  // and focus states, while the picture is painted over it through the draw list.
  ImGui::InvisibleButton("template-canvas", ImVec2(C, kCanvasHeight),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  const bool focused = ImGui::IsItemFocused() || active;
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  const bool dragging_primary = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  const bool dragging_middle = active && ImGui::IsMouseDragging(ImGuiMouseButton_Middle);
  // Drag start: the first frame the press has moved past the drag threshold; drag stop: the frame
  // the canvas lets go of the pointer.
  const bool drag_started = (dragging_primary || dragging_middle) && !state.dragging;
  if (drag_started) state.dragging = true;
  const bool drag_stopped = state.dragging && !active;
  if (drag_stopped) state.dragging = false;

  // Panning, then the transform of this frame.
  const bool panning = dragging_middle || (state.hand_tool && dragging_primary);
  if (panning) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    // Moved before the transform is built, so the page follows the pointer within the same frame;
    // view_transform then clamps this value in place.
    state.pan.x += io.MouseDelta.x;
    state.pan.y += io.MouseDelta.y;
  } else if (state.hand_tool && hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  const ViewTransform t = view_transform(canvas_min, C, tw, th, editor.zoom_percent, state.pan);
  const ImVec2 canvas_max(canvas_min.x + t.canvas_size.x, canvas_min.y + t.canvas_size.y);
  const ImVec2 page_max(t.origin.x + t.page_size.x, t.origin.y + t.page_size.y);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(canvas_min, canvas_max, true);
  dl->AddRectFilled(canvas_min, canvas_max, IM_COL32(126, 127, 129, 255), 8);
  dl->AddRectFilled(t.origin, page_max, IM_COL32(247, 244, 237, 255), 2);
  dl->AddRect(ImVec2(t.origin.x + 0.5f, t.origin.y + 0.5f), ImVec2(page_max.x - 0.5f, page_max.y - 0.5f),
              IM_COL32(203, 213, 225, 255), 3);
  dl->PopClipRect();

  const ImVec2 clip_min(std::max(canvas_min.x, t.origin.x), std::max(canvas_min.y, t.origin.y));
  const ImVec2 clip_max(std::min(canvas_max.x, page_max.x), std::min(canvas_max.y, page_max.y));
  // An empty intersection pushes no clip, and the pop further down tests the same flag. Layers are
  // still recorded in `drawn` when the page is out of sight, so the selection goes on working.
  const bool page_visible = clip_min.x < clip_max.x && clip_min.y < clip_max.y;
  if (page_visible) dl->PushClipRect(clip_min, clip_max, true);

  const bool on_top = templates::read_bool(editor.document, "templateOnTop").value_or(false);
  auto draw_artwork = [&] {
    if (page_visible) draw_template_artwork(dl, editor, state, t, tw, th);
  };
  if (!on_top) draw_artwork();

  const Json& slots = template_edit::slots(editor);
  std::vector<DrawnLayer> drawn;
  for (const std::string& key : template_edit::layer_order(editor)) {
    if (key.starts_with("action-")) {
      const std::string digits = key.substr(7);
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      auto n = templates::parse_action_key(key);
      if (!n || *n >= slots.size()) continue;
      const Json& slot = slots[*n];
      const ScreenBox box = layer_screen_box(slot, t, tw, th);
      const double r = layer_rotation_radians(slot);
      if (page_visible) draw_slot(dl, slot, static_cast<std::size_t>(*n), box, t.scale, r);
      drawn.push_back({key, box, r, static_cast<float>(number_or(slot, "cornerRadius", 0)) * t.scale});
    } else if (key.starts_with("image-")) {
      const Json* layer = template_edit::find_image_layer(editor, std::string_view(key).substr(6));
      if (!layer) continue;
      const ScreenBox box = layer_screen_box(*layer, t, tw, th);
      const double r = layer_rotation_radians(*layer);
      if (const std::string* url = templates::read_text(*layer, "imageUrl"); url && page_visible) {
        const platform::Texture* tex = asset_texture(state, editor, *url);
        const float op = opacity_factor(*layer);
        // An image without a usable texture gets a plain filled box, so it can still be seen and
        // picked.
        if (!tex) {
          dl->AddRectFilled(box.min, box.max, IM_COL32(127, 86, 27, 175), 2);
        } else {
          draw_textured_quad(dl, *tex, box, r, premultiplied(255, 255, 255, op));
        }
      }
      drawn.push_back({key, box, r, 0});
    }
  }
  if (on_top) draw_artwork();
  if (page_visible) dl->PopClipRect();

  // Points into `drawn`, which must not grow from here on. It keeps the selection as it was when
  // the frame began, even if select_key changes the key below.
  const DrawnLayer* selected = nullptr;
  for (const DrawnLayer& d : drawn)
    if (d.key == editor.selected_key) selected = &d;
  if (selected) {
    const auto samples = sample_layers(state, editor, t);
    draw_selection_overlay(dl, *selected, editor, samples, canvas_min, canvas_max);
  }

  // ---- interaction
  auto on_layer = [](const DrawnLayer& d, ImVec2 p) {
    return inside(d.box, into_layer(p, d.box.centre(), d.rotation));
  };
  auto select_key = [&](const std::string& key) {
    editor.selected_key = key;
    if (auto n = templates::parse_action_key(key)) editor.selected_slot = static_cast<std::size_t>(*n);
  };
  if (!state.hand_tool) {
    std::optional<ImVec2> press, click;
    if (active && io.MouseClicked[0]) press = io.MouseClickedPos[0];
    if (clicked) click = io.MousePos;
    // `drawn` runs from bottom to top and the last hit wins, so the topmost layer is chosen. A
    // press on empty canvas leaves the selection alone.
    const DrawnLayer* candidate = nullptr;
    for (const DrawnLayer& d : drawn)
      if ((press && on_layer(d, *press)) || (click && on_layer(d, *click))) candidate = &d;
    if (candidate) select_key(candidate->key);

    if (drag_started && dragging_primary) {
      // The pointer has already passed the drag threshold, so the place of the press decides what
      // was grabbed. It is also the origin of the travel, so the threshold distance is not lost.
      const ImVec2 point = io.MouseClickedPos[0];
      std::uint8_t handle = 0;
      if (selected) {
        const float z = static_cast<float>(editor.zoom_percent);
        // The grab radius is 8 points at 100 % zoom and does not fall below 6, so handles stay
        // easy to hit when they are drawn small: at 50 % it would be 4 and becomes 6.
        const float o = z * 4 / 100, radius = std::max(z * 8 / 100, 6.0f);
        // The point goes into the layer's unrotated frame, where handle_centres can be compared
        // with it directly.
        const ImVec2 q = into_layer(point, selected->box.centre(), selected->rotation);
        const auto centres = handle_centres(selected->box, o);
        for (std::uint8_t i = 0; i < 8 && handle == 0; ++i)
          if (std::hypot(q.x - centres[i].x, q.y - centres[i].y) <= radius) handle = static_cast<std::uint8_t>(i + 1);
      }
      const DrawnLayer* body = nullptr;
      for (const DrawnLayer& d : drawn)
        if (on_layer(d, point)) body = &d;
      // A handle of the selected layer goes before any layer body at that point, even one lying on
      // top.
      const DrawnLayer* target = handle ? selected : body;
      if (target) {
        const std::string key = target->key;
        select_key(key);
        editor.gesture_mode = handle != 0 ? 1 : 0;
        const Json* layer = nullptr;
        if (auto n = selected_slot_index(editor)) {
          layer = &slots[*n];
        } else if (auto id = selected_image_layer_id(editor)) {
          layer = template_edit::find_image_layer(editor, *id);
        }
        // Without edit rights the drag still selects the layer, but no gesture is recorded and so
        // nothing moves.
        if (editable && layer) {
          LayerGesture rec;
          rec.x = number_or(*layer, "x", 0);
          rec.y = number_or(*layer, "y", 0);
          rec.width = number_or(*layer, "width", 1);
          rec.height = number_or(*layer, "height", 1);
          rec.start_pointer = point;
          rec.rotation = templates::read_i64(*layer, "rotationDegrees").value_or(0);
          auto op = templates::read_u64(*layer, "opacity");
          rec.opacity = op && *op <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(*op) : 100;
          rec.handle = handle;
          rec.axis_lock = 2;
          // Taken once per drag, after the start geometry is read and before the first write, so a
          // single undo takes back the whole drag.
          template_edit::push_undo_snapshot(editor);
          drop_sample_texture(state);
          editor.gesture_flag = 1;
          state.gesture = rec;
        }
      }
    }
    if (editable && dragging_primary && editor.gesture_flag && state.gesture && t.scale > 0) {
      LayerGesture& rec = *state.gesture;
      // The whole travel since the press, in template pixels: 50 points at a scale of 0.25 are 200
      // pixels. The test for a positive scale above keeps this division defined.
      const double dx = (io.MousePos.x - rec.start_pointer.x) / t.scale;
      const double dy = (io.MousePos.y - rec.start_pointer.y) / t.scale;
      const GestureBox b = gesture_geometry(rec, dx, dy, io.KeyShift, tw, th);
      // The branch is chosen by the key's prefix and not by the id, so an image layer that has
      // vanished changes nothing instead of falling through to the slot code.
      if (auto id = selected_image_layer_id(editor); editor.selected_key.starts_with("image-")) {
        if (id)
          template_edit::set_image_layer_geometry(editor, *id, b.x, b.y, b.width, b.height, rec.rotation, rec.opacity);
      } else if (rec.handle == 0) {
        // Moving a slot passes on its position alone; its size is written only when a handle is
        // dragged.
        template_edit::move_slot(editor, editor.selected_slot, b.x, b.y);
      } else {
        template_edit::set_slot_rect(editor, editor.selected_slot, b.x, b.y, b.width, b.height);
      }
    }
  }
  // Placed outside the hand tool test, so a gesture also ends if the tool was switched on during
  // the drag.
  if (drag_stopped) {
    state.gesture.reset();
    editor.gesture_mode = 0;
    editor.gesture_flag = 0;
  }

  // ---- keys
  if (editable && !io.WantTextInput && (focused || !ImGui::IsAnyItemActive())) {
    auto pressed = [](ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k), true); };
    bool changed = false;
    // Undo rules out Shift because Ctrl+Shift+Z is redo, which the next branch handles together
    // with Ctrl+Y.
    if (io.KeyCtrl && !io.KeyShift && pressed(ImGuiKey_Z)) {
      changed = template_edit::undo(editor);
    } else if (io.KeyCtrl && (pressed(ImGuiKey_Y) || (io.KeyShift && pressed(ImGuiKey_Z)))) {
      changed = template_edit::redo(editor);
    } else if (!io.KeyCtrl && !io.KeyAlt) {
      // Arrow keys move by one template pixel, or by ten with Shift. Opposite arrows cancel out
      // and then make no call.
      const std::int64_t step = io.KeyShift ? 10 : 1;
      std::int64_t dx = 0, dy = 0;
      if (pressed(ImGuiKey_RightArrow)) dx += step;
      if (pressed(ImGuiKey_LeftArrow)) dx -= step;
      if (pressed(ImGuiKey_DownArrow)) dy += step;
      if (pressed(ImGuiKey_UpArrow)) dy -= step;
      if (dx != 0 || dy != 0) changed = template_edit::nudge_selected_layer(editor, dx, dy);
    }
    // A step that reports no change keeps the sample, which then still matches the document.
    if (changed) drop_sample_texture(state);
  }

  ui::space(10);
  draw_sample_preview(editor, state);
}

void draw_editor_columns(TemplateEditor& editor, bool editable, EditorViewState& state) {
  const float W = ImGui::GetContentRegionAvail().x;
  // The canvas takes 70 % and the inspector the rest after a gap of 12: a width of 1200 gives 840
  // and 348. The minimums win in a narrow panel, so a width of 400 gives 320 and 200 and the
  // columns run past its edge.
  const float canvas_w = std::max(0.7f * W, 320.0f);
  const float inspector_w = std::max(W - canvas_w - 12, 200.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 8));
  ImGui::BeginGroup();
  ui::push_content_width(canvas_w);
  const auto [tw, th] = template_edit::canvas_size(editor);
  // The canvas comes before the inspector, so a layer picked or moved there is already current
  // when the inspector is drawn in the same frame.
  draw_layer_canvas(editor, tw, th, state, editable);
  ui::pop_content_width();
  ImGui::EndGroup();
  ImGui::SameLine(0, 12);
  ImGui::BeginGroup();
  ui::push_content_width(inspector_w);
  draw_inspector(editor, editable, state);
  ui::pop_content_width();
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

void draw_canvas_panel(TemplateEditor& editor, bool editable, EditorViewState& state) {
  // Runs ahead of the toolbar, which would otherwise be handed the previous Template's hand tool
  // and pan for one frame.
  state.follow_session(editor);
  ui::begin_frame({.fill = ui::colour::kWhite,
                   .stroke = ui::colour::kBorder,
                   .rounding = 10,
                   .left = 10,
                   .right = 10,
                   .top = 6,
                   .bottom = 6});
  draw_toolbar(editor, editable, state);
  ui::end_frame();
  if (!editor.notice.empty()) ui::notice_line(editor.notice, ui::Tone::Warning);
  ui::space(6);
  draw_editor_columns(editor, editable, state);
}

}  // namespace views::template_editor
