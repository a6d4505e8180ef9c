// The template editor's canvas: gesture geometry, drags and keys by injected input in a headless
// GUI, the contrast colour, and bounded decoding of hostile assets.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>
#include <nlohmann/json.hpp>

#include <imgui_internal.h>

#include "headless.h"
#include "image/codec.h"
#include "support/probe_log.h"
#include "ui/widgets.h"
#include "views/template_editor.h"

namespace {

using Json = nlohmann::json;
using template_edit::TemplateEditor;
namespace vte = views::template_editor;

TEST(TemplateEditorGestures, GeometryTable) {
  struct Case {
    std::uint8_t handle;
    std::int64_t rotation;
    double dx, dy;
    bool keep;
    vte::GestureBox expected;
  } cases[] = {
      {0, 0, 10, 5, false, {110, 105, 200, 100}},
      {0, 0, 10, 5, true, {110, 100, 200, 100}},    // Shift: locked to the first travel's axis
      {1, 0, -50, -20, false, {50, 80, 250, 120}},  // top-left: bottom-right corner stays
      {2, 0, 10, 10, false, {100, 110, 210, 90}},
      {3, 0, -10, 10, false, {90, 100, 210, 110}},
      {4, 0, 50, 20, false, {100, 100, 250, 120}},
      {5, 0, 0, -30, false, {100, 70, 200, 130}},
      {6, 0, 2000, 0, false, {100, 100, 900, 100}},  // stops at the page edge (room 900)
      {7, 0, 0, 40, false, {100, 100, 200, 140}},
      {8, 0, 30, 0, false, {130, 100, 170, 100}},
      {4, 0, 100, 10, true, {100, 100, 300, 150}},       // Shift: proportional
      {4, 0, 2000, 0, true, {100, 100, 900, 450}},       // proportional, stopped by the width's room
      {6, 90, 0, 50, false, {75, 125, 250, 100}},        // rotated: grows along its own x, down the screen
      {6, 90, 0, 2000, false, {-900, 1100, 2200, 100}},  // no canvas room for rotated layers
      {8, 0, 500, 0, false, {299, 100, 1, 100}},         // never below 1
  };
  for (const auto& c : cases) {
    vte::LayerGesture g;
    g.x = 100, g.y = 100, g.width = 200, g.height = 100;
    g.handle = c.handle;
    g.rotation = c.rotation;
    const vte::GestureBox got = vte::gesture_geometry(g, c.dx, c.dy, c.keep, 1000, 1000);
    EXPECT_EQ(got, c.expected) << "handle " << int(c.handle) << " rot " << c.rotation << " d " << c.dx << "," << c.dy
                               << " -> " << got.x << "," << got.y << "," << got.width << "," << got.height;
  }
  // The axis lock is decided once, freed without Shift, decided anew.
  vte::LayerGesture g;
  vte::gesture_geometry(g, 0, 8, true, 100, 100);
  EXPECT_EQ(g.axis_lock, 0);
  EXPECT_EQ(vte::gesture_geometry(g, 50, 9, true, 100, 100).x, 0);
  vte::gesture_geometry(g, 50, 9, false, 100, 100);
  EXPECT_EQ(g.axis_lock, 2);
  vte::gesture_geometry(g, 50, 9, true, 100, 100);
  EXPECT_EQ(g.axis_lock, 1);
}

TEST(TemplateEditorCanvasColour, ContrastOverNothingAndOverBlack) {
  EXPECT_EQ(vte::contrast_color_at({}, ImVec2(5, 5)), IM_COL32(0, 127, 255, 255));
  vte::SampleLayer black;
  black.box = {ImVec2(0, 0), ImVec2(10, 10)};
  black.pixels = std::make_shared<const image::RgbaImage>(2, 2, 0, 0, 0, 255);
  EXPECT_EQ(vte::contrast_color_at({black}, ImVec2(5, 5)), IM_COL32(255, 128, 0, 255));
  EXPECT_EQ(vte::contrast_color_at({black}, ImVec2(15, 5)), IM_COL32(0, 127, 255, 255));
  // A grey slot (no pixels) under the point, seen through a rounded corner only where it is.
  vte::SampleLayer slot;
  slot.box = {ImVec2(0, 0), ImVec2(100, 100)};
  slot.radius = 40;
  EXPECT_EQ(vte::contrast_color_at({slot}, ImVec2(50, 50)), IM_COL32(255 - 81, (81 + 128) % 256, 81, 255));
  EXPECT_EQ(vte::contrast_color_at({slot}, ImVec2(1, 1)), IM_COL32(0, 127, 255, 255));
}

// A canvas in a headless window, with the template's points on screen.
struct CanvasRig {
  headless::Gui gui{ImVec2(1200, 800)};
  TemplateEditor editor;
  vte::EditorViewState state;
  bool editable = true;
  ImVec2 canvas_min{0, 0};
  float width = 0;

  explicit CanvasRig(Json doc) : editor(*TemplateEditor::open("tpl-canvas-01", std::move(doc))) { frame(); }

  void frame() {
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 800));
      ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration);
      canvas_min = ImGui::GetCursorScreenPos();
      width = ImGui::GetContentRegionAvail().x;
      const auto [tw, th] = template_edit::canvas_size(editor);
      vte::draw_layer_canvas(editor, tw, th, state, editable);
      ImGui::End();
    });
  }
  vte::ViewTransform transform() {
    ImVec2 pan = state.pan;
    const auto [tw, th] = template_edit::canvas_size(editor);
    return vte::view_transform(canvas_min, width, tw, th, editor.zoom_percent, pan);
  }
  ImVec2 at(double x, double y) { return transform().to_screen(x, y); }
  // Press at `from`, move in steps to `to`, release.
  void drag(ImVec2 from, ImVec2 to, int button = 0) {
    gui.mouse_move(from);
    gui.mouse_button(button, true);
    frame();
    for (int i = 1; i <= 4; ++i) {
      gui.mouse_move(ImVec2(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
      frame();
    }
    gui.mouse_button(button, false);
    frame();
  }
  const Json& slot() const { return (*editor.document)["slots"][0]; }
};

Json one_slot_doc() {
  return Json{{"width", 1000},
              {"height", 1000},
              {"slots", Json::array({Json{{"x", 100}, {"y", 100}, {"width", 200}, {"height", 200}}})},
              {"imageLayers", Json::array({Json{{"id", "logo"},
                                                {"x", 600},
                                                {"y", 600},
                                                {"width", 100},
                                                {"height", 100},
                                                {"imageUrl", "assets/missing.png"}}})}};
}

TEST(TemplateEditorCanvasDrags, MoveResizePanAxisLockAndOneUndo) {
  CanvasRig rig(one_slot_doc());
  const double scale = rig.transform().scale;
  ASSERT_GT(scale, 0.1);

  // Move: body drag by (100, 50) template pixels; one Ctrl+Z undoes the whole drag.
  // (ImGui floors pointer positions, so a travel of n template pixels lands within one of n.)
  rig.drag(rig.at(200, 200), rig.at(300, 250));
  EXPECT_NEAR(rig.slot()["x"].get<double>(), 200, 1);
  EXPECT_NEAR(rig.slot()["y"].get<double>(), 150, 1);
  EXPECT_EQ(rig.editor.undo_stack.size(), 1u);
  EXPECT_EQ(rig.editor.gesture_flag, 0);
  rig.gui.modifiers(true, false, false);
  rig.gui.key(ImGuiKey_Z, true);
  rig.frame();
  rig.gui.key(ImGuiKey_Z, false);
  rig.gui.modifiers(false, false, false);
  rig.frame();
  EXPECT_EQ(rig.slot()["x"], 100);
  EXPECT_EQ(rig.slot()["y"], 100);

  // Resize by the right handle (4 points outside the box at zoom 100).
  const ImVec2 right_handle(rig.at(300, 200).x + 4, rig.at(300, 200).y);
  rig.drag(right_handle, ImVec2(right_handle.x + static_cast<float>(50 * scale), right_handle.y));
  EXPECT_NEAR(rig.slot()["width"].get<double>(), 250, 1);
  EXPECT_EQ(rig.slot()["x"], 100);

  // Axis lock: with Shift the move follows the first travel's axis.
  rig.gui.modifiers(false, true, false);
  rig.drag(rig.at(200, 200), rig.at(300, 220));
  rig.gui.modifiers(false, false, false);
  EXPECT_NEAR(rig.slot()["x"].get<double>(), 200, 1);
  EXPECT_EQ(rig.slot()["y"], 100);

  // Selecting by press: the image layer (its asset missing) is still a target.
  rig.drag(rig.at(650, 650), rig.at(680, 650));
  EXPECT_EQ(rig.editor.selected_key, "image-logo");
  EXPECT_NEAR((*rig.editor.document)["imageLayers"][0]["x"].get<double>(), 630, 1);

  // Pan: the hand tool moves the view, never a layer.
  rig.editor.zoom_percent = 300;
  rig.state.hand_tool = true;
  const Json before = rig.editor.document;
  rig.drag(ImVec2(600, 300), ImVec2(640, 300));
  EXPECT_EQ(rig.editor.document, before);
  EXPECT_NEAR(rig.state.pan.x, 40, 0.5);
  // The middle button pans with any tool.
  rig.state.hand_tool = false;
  rig.drag(ImVec2(600, 300), ImVec2(600, 330), 2);
  EXPECT_EQ(rig.editor.document, before);
  EXPECT_NEAR(rig.state.pan.y, 30, 0.5);
}

TEST(TemplateEditorCanvasDrags, KeysNudgeRedoAndRespectTheEditableFlag) {
  CanvasRig rig(one_slot_doc());
  auto press = [&](ImGuiKey key, bool ctrl, bool shift) {
    rig.gui.modifiers(ctrl, shift, false);
    rig.gui.key(key, true);
    rig.frame();
    rig.gui.key(key, false);
    rig.gui.modifiers(false, false, false);
    rig.frame();
  };
  press(ImGuiKey_RightArrow, false, true);  // Shift+Right: 10
  EXPECT_EQ(rig.slot()["x"], 110);
  press(ImGuiKey_RightArrow, true, false);  // Ctrl+Right: nothing
  EXPECT_EQ(rig.slot()["x"], 110);
  press(ImGuiKey_Z, true, false);
  EXPECT_EQ(rig.slot()["x"], 100);
  press(ImGuiKey_Z, true, true);  // Ctrl+Shift+Z redoes
  EXPECT_EQ(rig.slot()["x"], 110);
  rig.editable = false;
  press(ImGuiKey_LeftArrow, false, false);
  rig.drag(rig.at(200, 200), rig.at(300, 300));
  EXPECT_EQ(rig.slot()["x"], 110);
  EXPECT_EQ(rig.slot()["y"], 100);
}

// A PNG that declares its size and holds no pixels.
std::vector<std::uint8_t> png_declaring(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  auto chunk = [&](const char* type, std::vector<std::uint8_t> data) {
    be32(static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
  };
  std::vector<std::uint8_t> ihdr;
  for (std::uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> s));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IEND", {});
  return out;
}

long max_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(TemplateEditorCanvasAssets, HugeDeclaredAssetOpensWithoutALargeAllocation) {
  Json doc = one_slot_doc();
  doc["imageUrl"] = "assets/base.png";
  doc["imageLayers"][0]["imageUrl"] = "assets/base.png";
  doc["imageLayers"][0]["id"] = "huge";
  doc["layerOrder"] = Json::array({"image-huge", "action-0"});
  const long before = max_rss_kb();
  CanvasRig rig(doc);
  rig.editor.attach_assets({{"assets/base.png", png_declaring(100000, 100000)}});
  for (int i = 0; i < 3; ++i) rig.frame();
  EXPECT_EQ(vte::asset_texture(rig.state, rig.editor, "assets/base.png"), nullptr);
  EXPECT_EQ(vte::guide_pixels(rig.state, rig.editor, "assets/base.png"), nullptr);
  EXPECT_LT(max_rss_kb() - before, 256 * 1024);  // far below the 40 GB the header asks for
}

TEST(TemplateEditorCanvasAssets, TexturesAreKeptPerTemplateAndPath) {
  vte::EditorViewState state;
  headless::Gui gui;
  Json doc = one_slot_doc();
  auto a = *TemplateEditor::open("tpl-first-001", doc);
  auto b = *TemplateEditor::open("tpl-second-01", doc);
  a.attach_assets({{"assets/base.png", image::encode_png(image::RgbaImage(4, 4, 255, 0, 0, 255)).value()}});
  b.attach_assets({{"assets/base.png", image::encode_png(image::RgbaImage(4, 4, 0, 0, 255, 255)).value()}});
  const platform::Texture* ta = vte::asset_texture(state, a, "assets/base.png");
  const platform::Texture* tb = vte::asset_texture(state, b, "assets/base.png");
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  EXPECT_NE(ta->id(), tb->id());  // another Template's artwork of the same name is not shown
  EXPECT_EQ(vte::asset_texture(state, a, "assets/base.png"), ta);
  EXPECT_EQ(tb->read_rgba().value()[2], 255);
}

// The canvas size fields of the Edit template popup resize once, when the typed value is committed.
TEST(TemplateEditorPopups, CanvasSizeResizesOnceOnCommit) {
  headless::Gui gui(ImVec2(1200, 800));
  probe_log::set_recording(true);
  auto editor = *TemplateEditor::open(
      "tpl-popup-001", Json{{"width", 1000},
                            {"height", 1000},
                            {"slots", Json::array({Json{{"x", 10}, {"y", 10}, {"width", 100}, {"height", 100}}})}});
  vte::EditorViewState state;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 800));
    ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration);
    vte::draw_toolbar(editor, true, state);
    ImGui::End();
  };
  auto frame = [&] {
    probe_log::clear();
    gui.frame(draw);
  };
  frame();
  const probe_log::Item* tool = probe_log::find(ui::probe::Item::Kind::Button, "Edit template");
  ASSERT_TRUE(tool);
  gui.click(ImVec2((tool->min.x + tool->max.x) / 2, (tool->min.y + tool->max.y) / 2), draw);
  frame();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_FALSE(g.OpenPopupStack.empty());
  ImGuiWindow* popup = g.OpenPopupStack.back().Window;
  ASSERT_TRUE(popup);
  const ImVec2 field(popup->Pos.x + ImGui::GetStyle().WindowPadding.x + 30,
                     popup->Pos.y + ImGui::GetStyle().WindowPadding.y + ImGui::GetStyle().ItemSpacing.y + 8);
  gui.click(field, draw);
  gui.type("1800");
  frame();
  frame();
  EXPECT_EQ((*editor.document)["width"], 1000);  // nothing while typing
  gui.key(ImGuiKey_Enter, true);
  frame();
  gui.key(ImGuiKey_Enter, false);
  frame();
  probe_log::set_recording(false);
  EXPECT_EQ((*editor.document)["width"], 1800);
  EXPECT_EQ((*editor.document)["slots"][0]["width"], 180);  // scaled once, from 1000
  EXPECT_EQ((*editor.document)["slots"][0]["x"], 18);
  EXPECT_EQ(editor.undo_stack.size(), 1u);
}

// The layer list: dropping the bottom row below the last one moves it to the top of the stack in
// single steps under one snapshot.
TEST(TemplateEditorInspector, DropBelowTheLastRowMovesTheBottomLayerToTheTop) {
  headless::Gui gui(ImVec2(1200, 800));
  probe_log::set_recording(true);
  Json doc = one_slot_doc();
  doc["slots"].push_back(Json{{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}});
  doc["layerOrder"] = Json::array({"action-0", "action-1", "image-logo"});
  auto editor = *TemplateEditor::open("tpl-layers-01", doc);
  vte::EditorViewState state;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 800));
    ImGui::Begin("inspector", nullptr, ImGuiWindowFlags_NoDecoration);
    vte::draw_inspector(editor, true, state);
    ImGui::End();
  };
  auto row = [&](const char* label) {
    probe_log::clear();
    gui.frame(draw);
    const probe_log::Item* item = probe_log::find(ui::probe::Item::Kind::Label, label);
    EXPECT_TRUE(item) << label;
    return item ? std::make_pair(item->min, item->max) : std::make_pair(ImVec2(), ImVec2());
  };
  const auto [first_min, first_max] = row("Photo 1");
  const auto [last_min, last_max] = row("Image");  // a layer without a name
  ASSERT_GT(last_min.y, first_min.y);
  // Press on the bottom row (the first in the list), drag below the last row, release there.
  const ImVec2 start(first_min.x + 60, (first_min.y + first_max.y) / 2);
  gui.mouse_move(start);
  gui.mouse_button(0, true);
  gui.frame(draw);
  for (int i = 1; i <= 6; ++i) {
    gui.mouse_move(ImVec2(start.x, start.y + (last_max.y + 2 - start.y) * i / 6));
    gui.frame(draw);
  }
  gui.mouse_button(0, false);
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_EQ((*editor.document)["layerOrder"], Json::array({"action-1", "image-logo", "action-0"}));
  EXPECT_EQ(editor.undo_stack.size(), 1u);
  EXPECT_EQ(editor.selected_key, "action-0");  // the dragged row was selected when pressed
  probe_log::set_recording(false);
}

}  // namespace
