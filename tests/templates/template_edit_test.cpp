// The Template editor session and its operations: opening, history, layer orders, slots, layers,
// resizing, and the new layers with their geometry.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "image/codec.h"
#include "templates/composition.h"
#include "templates/template_edit.h"
#include "test_support.h"

namespace {

using Json = nlohmann::json;
using template_edit::TemplateEditor;
namespace te = template_edit;

// Uses EXPECT because ASSERT needs a function that returns void. A failed open is reported with
// its document, and an empty editor is returned.
TemplateEditor open_doc(const Json& doc) {
  auto e = TemplateEditor::open("tmpl-0001", doc);
  EXPECT_TRUE(e.has_value()) << doc.dump();
  return e ? std::move(*e) : TemplateEditor{};
}

Json canvas(std::int64_t w, std::int64_t h, Json slots = Json::array()) {
  return Json{{"width", w}, {"height", h}, {"slots", std::move(slots)}};
}

// A session that composes: a background picture attached.
TemplateEditor composable(Json doc) {
  // Composing fails without its background asset, so the document's path and the attached file
  // must match. The picture is fully transparent and leaves the sample's look to the slots.
  doc["imageUrl"] = "assets/base.png";
  auto e = TemplateEditor::open("tmpl-0001", std::move(doc)).value();
  e.attach_assets({{"assets/base.png", image::encode_png(image::RgbaImage(4, 4, 0, 0, 0, 0)).value()}});
  return e;
}

Json slot_json(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return Json{{"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

// The conversion throws when the value is not an array of strings, so a missing or damaged order
// fails the test instead of passing as an empty list.
std::vector<std::string> keys(const Json& list) { return list.get<std::vector<std::string>>(); }

// The stream closes on return, so the file is complete when the code under test opens it. An empty
// vector gives an empty file.
void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> png_of(std::uint32_t w, std::uint32_t h) {
  return image::encode_png(image::RgbaImage(w, h, 10, 20, 30, 255)).value();
}

TEST(TemplateEditorSession, OpenChecksSizeAndSlots) {
  struct Case {
    Json doc;
    bool opens;
  } cases[] = {
      {canvas(1200, 1800), true},
      {canvas(1, 20000), true},
      {canvas(0, 100), false},
      {canvas(20001, 100), false},
      {canvas(-5, 100), false},
      {Json{{"width", 100.5}, {"height", 100}, {"slots", Json::array()}}, false},
      {Json{{"width", 100}, {"height", 100}}, false},
      {Json{{"width", 100}, {"height", 100}, {"slots", Json::object()}}, false},
      {Json::array(), false},
  };
  // A side may be 20000 but not 20001, and must be a whole positive number. The slots must be
  // present as an array, though an empty one will do, and the document itself must be an object.
  for (const auto& c : cases) EXPECT_EQ(TemplateEditor::open("x", c.doc).has_value(), c.opens) << c.doc.dump();
  auto e = open_doc(canvas(10, 10));
  // The first slot is selected even though this document has none, so the selection alone does not
  // prove that a slot exists.
  EXPECT_EQ(e.selected_key, "action-0");
  EXPECT_EQ(e.selected_slot, 0u);
  EXPECT_EQ(e.code_field, "%Text%");
  EXPECT_EQ(e.zoom_percent, 100u);
  EXPECT_FALSE(te::has_unsaved_changes(e));
}

TEST(TemplateEditorSession, StructuralEquality) {
  // Key order inside objects does not count, at depth as well as at the top; the order of array
  // elements does, as the last check shows.
  EXPECT_TRUE(te::json_equal(Json::parse(R"({"a":[1,{"b":2}],"c":"x"})"), Json::parse(R"({"c":"x","a":[1,{"b":2}]})")));
  // The library's own == calls 5 and 5.0 equal. This comparison keeps them apart, while signed and
  // unsigned 5 still match.
  EXPECT_FALSE(te::json_equal(Json(5), Json(5.0)));
  EXPECT_TRUE(te::json_equal(Json(5), Json(5u)));
  // The large number is 2^64 − 1, which has the same bits as −1 in 64 bits. Comparing after a
  // plain cast would call them equal.
  EXPECT_FALSE(te::json_equal(Json(-1), Json(18446744073709551615u)));
  EXPECT_FALSE(te::json_equal(Json::parse("[1,2]"), Json::parse("[2,1]")));
}

TEST(TemplateEditorSession, UndoHistoryIsBoundedAndClearsRedo) {
  auto e = open_doc(canvas(100, 100));
  // The snapshot follows the change, so snapshot i holds n = i. The 31st push exceeds the limit of
  // 30 and drops the oldest one, n = 0.
  for (int i = 0; i < 31; ++i) {
    (*e.document)["n"] = i;
    te::push_undo_snapshot(e);
  }
  EXPECT_EQ(e.undo_stack.size(), 30u);
  (*e.document)["n"] = 99;
  // The first undo goes from 99 to n = 30 and the thirtieth to n = 1. The state n = 0 can no
  // longer be reached.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(te::undo(e)) << i;
  EXPECT_EQ((*e.document)["n"], 1);  // the second snapshot
  EXPECT_FALSE(te::undo(e));
  // States move between the two stacks, so their sum must stay within the same limit; otherwise
  // undoing would let the history grow.
  EXPECT_LE(e.undo_stack.size() + e.redo_stack.size(), 30u);

  // Two snapshots without a change add one entry; both clear redo.
  auto f = open_doc(canvas(100, 100));
  te::push_undo_snapshot(f);
  te::push_undo_snapshot(f);
  EXPECT_EQ(f.undo_stack.size(), 1u);
  (*f.document)["n"] = 1;
  // Goes back to the document as it was before n was added, and puts the state with n = 1 on the
  // redo stack.
  ASSERT_TRUE(te::undo(f));
  EXPECT_FALSE(te::has_unsaved_changes(f));  // back to the opened state
  EXPECT_EQ(f.redo_stack.size(), 1u);
  // A new snapshot starts a new branch of edits. Redo must be emptied with it, or it would bring
  // back n = 1 over the newer work.
  te::push_undo_snapshot(f);
  EXPECT_FALSE(te::redo(f));
}

TEST(TemplateEditorSession, SampleGoesWithEveryHistoryStep) {
  auto e = composable(canvas(100, 100, Json::array({slot_json(0, 0, 50, 50)})));
  // The steps build on each other: the first leaves a snapshot to undo, the second leaves a state
  // to redo. Rendering in between must therefore leave the history alone.
  for (int step = 0; step < 3; ++step) {
    ASSERT_TRUE(te::render_sample_preview(e).has_value());
    ASSERT_TRUE(e.sample_png.has_value());
    if (step == 0) {
      te::push_undo_snapshot(e);
      (*e.document)["n"] = 1;
    } else if (step == 1) {
      ASSERT_TRUE(te::undo(e));
    } else {
      ASSERT_TRUE(te::redo(e));
    }
    // The picture shows the document from before the step, so keeping it would present an outdated
    // sample as current.
    EXPECT_FALSE(e.sample_png.has_value()) << step;
  }
}

TEST(TemplateEditorSession, EffectiveLayerOrderTable) {
  // The third id is a number, not a string, so it gets no entry in the order built from the
  // layers.
  const Json images = Json::array({Json{{"id", "a"}}, Json{{"id", "b"}}, Json{{"id", 7}}});
  struct Case {
    Json doc;
    std::vector<std::string> order;
  } cases[] = {
      {Json{{"layerOrder", Json::array({"template", "action-0", 5, "image-a"})}}, {"action-0", "image-a"}},
      {Json{{"layerOrder", Json::array()}}, {}},
      {Json{{"imageLayers", images}}, {"action-0", "action-1", "image-a", "image-b"}},
      {Json{{"layerOrder", "x"}, {"imageLayers", images}}, {"action-0", "action-1", "image-a", "image-b"}},
  };
  for (auto& c : cases) {
    Json doc = canvas(10, 10, Json::array({slot_json(0, 0, 1, 1), slot_json(0, 0, 1, 1)}));
    // Lays the case's keys over a canvas with two slots, so action-1 is there to appear whenever
    // the order has to be built.
    doc.update(c.doc);
    EXPECT_EQ(te::layer_order(open_doc(doc)), c.order) << c.doc.dump();
  }
}

TEST(TemplateEditorSlots, AddSlotGeometryOrderAndLimit) {
  struct Case {
    std::int64_t w, h;
    Json expected;
  } cases[] = {
      {1000, 1500, slot_json(100, 150, 800, 1200)},
      {4, 4, slot_json(0, 0, 3, 3)},
      {1, 1, slot_json(0, 0, 1, 1)},
  };
  for (const auto& c : cases) {
    // Two slots exist already, so the new one has index 2, which gives actionNumber 3 and zIndex
    // 2.
    auto e = open_doc(canvas(c.w, c.h, Json::array({slot_json(0, 0, 1, 1), slot_json(0, 0, 1, 1)})));
    ASSERT_TRUE(te::add_slot(e));
    Json expected = c.expected;
    expected["actionNumber"] = 3;
    expected["zIndex"] = 2;
    // json_equal ignores whether a number is stored signed or unsigned and still tells 3 from 3.0.
    EXPECT_TRUE(te::json_equal((*e.document)["slots"][2], expected)) << (*e.document)["slots"][2].dump();
    EXPECT_EQ(e.selected_key, "action-2");
    EXPECT_EQ(e.selected_slot, 2u);
    EXPECT_EQ(keys((*e.document)["layerOrder"]).back(), "action-2");
    EXPECT_EQ((*e.document)["shotCount"], 3);
  }
  auto full = open_doc(canvas(100, 100, Json::array()));
  // Six slots is the limit, and the refused seventh must leave the document as it was.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(te::add_slot(full));
  const Json before = full.document;
  EXPECT_FALSE(te::add_slot(full));
  EXPECT_EQ(full.document, before);

  Json no_order = canvas(10, 10, Json::array({slot_json(0, 0, 1, 1)}));
  no_order["imageLayers"] = Json::array({Json{{"id", "a"}}, Json{{"id", "b"}}});
  auto e = open_doc(no_order);
  ASSERT_TRUE(te::add_slot(e));
  // Adding a slot writes out an order where none was stored. The existing slot and the images come
  // first in their built order and the new slot goes last.
  EXPECT_EQ(keys((*e.document)["layerOrder"]),
            (std::vector<std::string>{"action-0", "image-a", "image-b", "action-1"}));
  Json with_template = canvas(10, 10, Json::array({slot_json(0, 0, 1, 1)}));
  with_template["layerOrder"] = Json::array({"template", "action-0"});
  auto t = open_doc(with_template);
  ASSERT_TRUE(te::add_slot(t));
  // The stored order keeps its "template" entry, although layer_order leaves that entry out of
  // what it returns.
  EXPECT_EQ(keys((*t.document)["layerOrder"]), (std::vector<std::string>{"template", "action-0", "action-1"}));
}

TEST(TemplateEditorSlots, CloneAndRemoveRewriteTheOrder) {
  Json doc = canvas(100, 100, Json::array({slot_json(1, 2, 3, 4), slot_json(0, 0, 5, 5)}));
  doc["layerOrder"] = Json::array({"action-0", "image-a", "action-1"});
  auto e = open_doc(doc);
  // Slot 0 is selected after opening. Its copy goes to the end of the slots as index 2, but
  // directly behind the original in the layer order, so the images and slots after it keep their
  // places.
  ASSERT_TRUE(te::duplicate_selected_slot(e));
  EXPECT_EQ(keys((*e.document)["layerOrder"]),
            (std::vector<std::string>{"action-0", "action-2", "image-a", "action-1"}));
  EXPECT_EQ(e.selected_slot, 2u);
  // The copy is exact, with the same position, so it lies right over the original.
  EXPECT_EQ((*e.document)["slots"][2], (*e.document)["slots"][0]);

  Json three = canvas(100, 100, Json::array({slot_json(0, 0, 1, 1), slot_json(0, 0, 2, 2), slot_json(0, 0, 3, 3)}));
  three["layerOrder"] = Json::array({"action-2", "template", "action-1", "action-0", "image-a"});
  auto r = open_doc(three);
  r.selected_slot = 1;
  r.selected_key = "action-1";
  r.gesture_mode = 1;
  // Entries name slots by index, so removing slot 1 drops action-1 and turns action-2 into
  // action-1 where it stands, at the front. Without the renumbering the order would point past the
  // end of the slots.
  ASSERT_TRUE(te::remove_selected_slot(r));
  EXPECT_EQ(keys((*r.document)["layerOrder"]),
            (std::vector<std::string>{"action-1", "template", "action-0", "image-a"}));
  // The index stays at 1, which is now the slot that used to be third.
  EXPECT_EQ(r.selected_slot, 1u);
  // A drag in progress refers to the removed slot and has to end with it.
  EXPECT_EQ(r.gesture_mode, 0);

  auto last =
      open_doc(canvas(100, 100, Json::array({slot_json(0, 0, 1, 1), slot_json(0, 0, 2, 2), slot_json(0, 0, 3, 3)})));
  // Sets just the index; the key still says action-0. The result shows that the index decides
  // which slot goes.
  last.selected_slot = 2;
  ASSERT_TRUE(te::remove_selected_slot(last));
  // Index 2 no longer exists after the removal, so the selection moves back to the last remaining
  // slot and the key follows it.
  EXPECT_EQ(last.selected_slot, 1u);
  EXPECT_EQ(last.selected_key, "action-1");
  // Unlike adding a slot, removing one does not create an order where none was stored.
  EXPECT_FALSE(last.document->contains("layerOrder"));

  auto one = open_doc(canvas(100, 100, Json::array({slot_json(0, 0, 1, 1)})));
  // A template keeps at least one slot, so the last one cannot be removed.
  EXPECT_FALSE(te::remove_selected_slot(one));
}

TEST(TemplateEditorSlots, RectStyleAndNumberBounds) {
  const std::int64_t W = 200, H = 100;
  auto e = open_doc(canvas(W, H, Json::array({slot_json(0, 0, 10, 10)})));
  // Out-of-range geometry is pulled into range, not refused: x = −1000 becomes −200, width 0
  // becomes 1 and height 1000 becomes 300, three times the canvas height.
  ASSERT_TRUE(te::set_slot_rect(e, 0, -5 * W, 7, 0, 10 * H));
  EXPECT_TRUE(te::json_equal((*e.document)["slots"][0], slot_json(-W, 7, 1, 3 * H)));
  ASSERT_TRUE(te::set_slot_rect(e, 0, 0, 0, 10 * W, 5));
  EXPECT_EQ((*e.document)["slots"][0]["width"], 3 * W);
  // The document has a single slot, so index 1 is refused.
  EXPECT_FALSE(te::set_slot_rect(e, 1, 0, 0, 1, 1));

  struct Style {
    std::int64_t rotation;
    std::uint32_t opacity, radius, stroke;
    std::string style, colour;
    bool ok;
  } styles[] = {
      {10, 50, 5, 2, "dashed", "#aBcDeF", true},     {0, 100, 10000, 100, "fine-dotted", "#000000", true},
      {0, 100, 0, 0, "solid", "#00000g", false},     {0, 100, 0, 0, "solid", "#00000", false},
      {0, 100, 0, 0, "solid", "0000000", false},     {0, 100, 0, 0, "double", "#000000", false},
      {361, 100, 0, 0, "solid", "#000000", false},   {0, 101, 0, 0, "solid", "#000000", false},
      {0, 100, 10001, 0, "solid", "#000000", false}, {0, 100, 0, 101, "solid", "#000000", false},
  };
  for (const auto& s : styles) {
    const Json before = e.document;
    EXPECT_EQ(te::set_slot_style(e, 0, s.rotation, s.opacity, s.radius, s.stroke, s.style, s.colour), s.ok)
        << s.style << s.colour;
    if (!s.ok) {
      // Styles are refused as a whole, not clamped like rectangles: one bad value must leave the
      // valid ones beside it unstored.
      EXPECT_EQ(e.document, before);
    }
    if (s.ok) {
      // The colour is kept as typed, so the mixed case of #aBcDeF survives.
      EXPECT_EQ((*e.document)["slots"][0]["strokeColor"], s.colour);
    }
  }
  EXPECT_FALSE(te::set_slot_action_number(e, 0, 0));
  EXPECT_FALSE(te::set_slot_action_number(e, 0, 33));
  ASSERT_TRUE(te::set_slot_action_number(e, 0, 32));
  // The count follows the highest photo number in use, not the number of slots: one slot that asks
  // for photo 32 needs 32 photos.
  EXPECT_EQ((*e.document)["shotCount"], 32);
}

TEST(TemplateEditorLayers, MoveAlignFitNudge) {
  Json doc = canvas(1001, 500, Json::array({slot_json(0, 0, 300, 100)}));
  doc["imageLayers"] = Json::array(
      {Json{{"id", "a"}, {"x", 0}, {"y", 0}, {"width", 2000}, {"height", 10}}, Json{{"id", "o"}, {"opacity", 150}}});
  doc["layerOrder"] = Json::array({"action-0", "image-a", "image-o"});
  auto e = open_doc(doc);
  // The order has three entries, so index 3 is past the end.
  EXPECT_FALSE(te::move_layer_in_order(e, "action-0", 3));
  ASSERT_TRUE(te::move_layer_in_order(e, "action-0", 2));
  // The moved layer swaps places with the one at the target. Taking it out and inserting it again
  // would give image-a, image-o, action-0 instead.
  EXPECT_EQ(keys((*e.document)["layerOrder"]), (std::vector<std::string>{"image-o", "image-a", "action-0"}));
  EXPECT_FALSE(te::move_layer_in_order(e, "image-zz", 1));

  ASSERT_TRUE(te::align_selected_layer(e, "center"));
  // (1001 − 300) / 2 is 350.5, and the half pixel is dropped.
  EXPECT_EQ((*e.document)["slots"][0]["x"], 350);
  EXPECT_FALSE(te::align_selected_layer(e, "diagonal"));
  e.selected_key = "image-a";
  ASSERT_TRUE(te::align_selected_layer(e, "right"));
  EXPECT_EQ((*e.document)["imageLayers"][0]["x"], -999);  // 1001 − 2000, within −W
  e.selected_key = "image-o";
  EXPECT_FALSE(te::fit_selected_layer(e, "page"));  // the stored opacity 150 is refused

  e.selected_key = "image-a";
  ASSERT_TRUE(te::fit_selected_layer(e, "height"));
  // Fitting to the height changes the height alone; the width stays 2000, so the proportions are
  // not kept.
  EXPECT_EQ((*e.document)["imageLayers"][0]["height"], 500);
  EXPECT_EQ((*e.document)["imageLayers"][0]["width"], 2000);

  // Nudging a slot already at x = W takes no snapshot.
  e.selected_key = "action-0";
  e.selected_slot = 0;
  ASSERT_TRUE(te::set_slot_rect(e, 0, 1001, 0, 10, 10));
  // Throws away the history of the edits above, so the checks that follow count nudges alone.
  e.undo_stack.clear();
  // Moving by 10 would give x = 1011, which is pulled back to 1001, so nothing changes and the
  // call reports false. A snapshot here would give the user an undo step with no visible effect.
  EXPECT_FALSE(te::nudge_selected_layer(e, 10, 0));
  EXPECT_TRUE(e.undo_stack.empty());
  ASSERT_TRUE(te::nudge_selected_layer(e, -10, 5));
  EXPECT_EQ(e.undo_stack.size(), 1u);
  EXPECT_EQ((*e.document)["slots"][0]["x"], 991);
  e.selected_key = "template";
  EXPECT_FALSE(te::nudge_selected_layer(e, 1, 1));
}

TEST(TemplateEditorLayers, TextStyleOnlyOnCodeLayersAndRemoval) {
  // The layer "i" has no kind and counts as a picture, so a text style is refused for it just as
  // for the QR layer.
  Json doc = canvas(100, 100, Json::array({slot_json(0, 0, 1, 1)}));
  doc["imageLayers"] =
      Json::array({Json{{"id", "c"}, {"kind", "code"}}, Json{{"id", "q"}, {"kind", "qr"}}, Json{{"id", "i"}}});
  auto e = open_doc(doc);
  // −100 and both values of 500 are accepted as they stand. Further down, 501 in the second of
  // these places and a font size of 1001 are refused.
  EXPECT_TRUE(te::set_text_layer_style(e, "c", "Kanit", 40, "#112233", -100, 500, "justify", 500));
  EXPECT_EQ((*e.document)["imageLayers"][0]["textAlign"], "justify");
  EXPECT_FALSE(te::set_text_layer_style(e, "q", "Kanit", 40, "#112233", 0, 0, "left", 0));
  EXPECT_FALSE(te::set_text_layer_style(e, "i", "Kanit", 40, "#112233", 0, 0, "left", 0));
  EXPECT_FALSE(te::set_text_layer_style(e, "c", "Kanit", 1001, "#112233", 0, 0, "left", 0));
  EXPECT_FALSE(te::set_text_layer_style(e, "c", "Kanit", 40, "#112233", 0, 501, "left", 0));

  e.selected_key = "image-q";
  ASSERT_TRUE(te::remove_image_layer(e, "q"));
  // No order was stored, so the removal writes one out, built from the slot and the two layers
  // that are left.
  EXPECT_EQ(keys((*e.document)["layerOrder"]), (std::vector<std::string>{"action-0", "image-c", "image-i"}));
  // The selected layer is gone, so the selection falls back to the first slot instead of keeping a
  // key that names nothing.
  EXPECT_EQ(e.selected_key, "action-0");
  EXPECT_FALSE(te::remove_image_layer(e, "q"));
}

TEST(TemplateEditorCanvas, ResizeScalesEverything) {
  Json s = slot_json(100, 100, 400, 400);
  s["cornerRadius"] = 20;
  Json doc = canvas(1000, 1000, Json::array({s, Json{{"x", 10.4}, {"width", 1}}}));
  doc["templateLayer"] = slot_json(0, 0, 1000, 1000);
  auto e = open_doc(doc);
  // The width factor is 2 and the height factor 0.5, so x 100 becomes 200 and y 100 becomes 50.
  // The corner radius has no direction of its own and goes from 20 to 10, following the smaller
  // factor.
  ASSERT_TRUE(te::resize_canvas(e, 2000, 500));
  Json expected = slot_json(200, 50, 800, 200);
  expected["cornerRadius"] = 10;
  EXPECT_TRUE(te::json_equal((*e.document)["slots"][0], expected)) << (*e.document)["slots"][0].dump();
  // 10.4 × 2 is 20.8, which rounds to 21. This slot has no y or height, and that does not stop the
  // resize.
  EXPECT_EQ((*e.document)["slots"][1]["x"], 21);
  EXPECT_TRUE(te::json_equal((*e.document)["templateLayer"], slot_json(0, 0, 2000, 500)));
  ASSERT_TRUE(te::resize_canvas(e, 2000, 1));
  EXPECT_EQ((*e.document)["slots"][0]["height"], 1);  // would round to 0
  const Json before = e.document;
  // Both sides are within 20,000, but together they make 120,000,000 pixels.
  EXPECT_FALSE(te::resize_canvas(e, 20000, 6000));  // area
  EXPECT_FALSE(te::resize_canvas(e, 0, 10));
  EXPECT_EQ(e.document, before);
}

TEST(TemplateEditorHelpers, ActionNumberScaleAndCodeLookup) {
  EXPECT_EQ(te::slot_action_number(Json{{"actionNumber", 4}}, 0), 4u);
  // Zero, a negative number, a fraction, a string and a missing key fall back to the slot's index
  // + 1, so index 2 gives 3.
  for (const Json& bad : {Json{{"actionNumber", 0}}, Json{{"actionNumber", -2}}, Json{{"actionNumber", 2.5}},
                          Json{{"actionNumber", "3"}}, Json::object()})
    EXPECT_EQ(te::slot_action_number(bad, 2), 3u) << bad.dump();
  Json layer = Json{{"x", -2.5}, {"y", 3}, {"width", 0.2}, {"height", "tall"}};
  // −2.5 rounds away from zero to −3, and the width 0.2 is raised to 1 so the layer does not
  // vanish. A height that is not a number is left as it is.
  te::scale_layer_geometry(layer, 1.0, 2.0);
  EXPECT_TRUE(te::json_equal(layer, Json{{"x", -3}, {"y", 6}, {"width", 1u}, {"height", "tall"}})) << layer.dump();
  const Json layers =
      Json::array({Json{{"id", "a"}, {"kind", "image"}}, Json{{"id", "a"}, {"kind", "code"}, {"n", 2}}});
  // Two layers share the id "a" and the first is a picture. The search must check the kind as well
  // as the id, or it would stop at the wrong one.
  ASSERT_NE(te::find_code_layer(layers, "a"), nullptr);
  EXPECT_EQ((*te::find_code_layer(layers, "a"))["n"], 2);
  EXPECT_EQ(te::find_code_layer(layers, "b"), nullptr);
}

TEST(TemplateEditorArtwork, NewQrAndCodeLayerGeometry) {
  struct Qr {
    std::int64_t w, h, side, x, y;
  } qrs[] = {{1800, 1200, 240, 780, 480}, {600, 800, 180, 210, 310}, {150, 400, 150, 0, 125}};
  // The side is a fifth of the shorter canvas side, 1200 giving 240. A fifth of 600 would be 120
  // and is raised to 180, and a canvas 150 wide limits it to 150. The layer is centred: (1800 −
  // 240) / 2 = 780.
  for (const auto& c : qrs) {
    auto e = open_doc(canvas(c.w, c.h));
    auto id = te::add_qr_layer(e);
    ASSERT_TRUE(id.has_value()) << id.error();
    const Json& layer = (*e.document)["imageLayers"][0];
    // The id is "qr-" followed by 32 characters, 35 in all. The selection key and the asset's file
    // name are both built from it.
    EXPECT_TRUE(id->starts_with("qr-") && id->size() == 35) << *id;
    EXPECT_EQ(layer["width"], c.side);
    EXPECT_EQ(layer["x"], c.x);
    EXPECT_EQ(layer["y"], c.y);
    EXPECT_EQ(e.selected_key, "image-" + *id);
    EXPECT_TRUE(e.new_assets.contains("assets/layer-" + *id + ".png"));
    // A template holds one QR layer, so a second call on the same session is refused.
    EXPECT_EQ(te::add_qr_layer(e).error(), "QR layer already exists");
  }
  struct Code {
    std::int64_t w, h, lw, lh, x, y;
    const char* font_size;
  } codes[] = {{1800, 1200, 612, 91, 594, 554, "58.23999786376953"},
               {100, 40, 34, 40, 33, 0, "25.599998474121094"},
               {1000, 1000, 340, 51, 330, 474, "32.63999938964844"}};
  // The width is 34% of the canvas, so 1800 gives 612, and the font size is 0.64 of the height: 91
  // × 0.64 = 58.24. Centring drops half pixels, so (1200 − 91) / 2 = 554.5 gives 554.
  for (const auto& c : codes) {
    auto e = open_doc(canvas(c.w, c.h));
    auto id = te::add_code_layer(e, "%Date%");
    ASSERT_TRUE(id.has_value()) << id.error();
    const Json& layer = (*e.document)["imageLayers"][0];
    EXPECT_EQ(layer["width"], c.lw);
    EXPECT_EQ(layer["height"], c.lh);
    EXPECT_EQ(layer["x"], c.x);
    EXPECT_EQ(layer["y"], c.y);
    // Compares the written text of the number. The long digits come from a 32-bit value widened to
    // 64 bits, so computing the size directly in double would print 58.24 and change the stored
    // document.
    EXPECT_EQ(layer["fontSize"].dump(), c.font_size);
    EXPECT_EQ(layer["name"], "%Date%");
    EXPECT_EQ(layer["code"], "%Date%");
  }
  auto e = open_doc(canvas(10, 10));
  EXPECT_EQ(te::add_code_layer(e, "%Weather%").error(), "Unknown Code field");
  // The field is checked before the document is touched, so not even an empty list of layers is
  // left behind.
  EXPECT_FALSE(e.document->contains("imageLayers"));
}

TEST(TemplateEditorArtwork, PictureFilesAreCheckedBeforeAnything) {
  test_support::TempDir dir;
  const auto big = dir.path() / "big.png", small = dir.path() / "logo.final.png";
  write_file(big, png_of(4000, 3000));
  write_file(small, png_of(100, 100));
  auto e = open_doc(canvas(1200, 1800));
  auto id = te::add_image_layer_from_file(e, big);
  ASSERT_TRUE(id.has_value()) << id.error().text;
  // The 4000 × 3000 picture is scaled to the canvas width, 1200 × 900, which keeps its
  // proportions, and centred with (1800 − 900) / 2 = 450 above it.
  EXPECT_TRUE(te::json_equal((*e.document)["imageLayers"][0], Json{{"id", *id},
                                                                   {"name", "big.png"},
                                                                   {"kind", "image"},
                                                                   {"imageUrl", "assets/layer-" + *id + ".png"},
                                                                   {"x", 0},
                                                                   {"y", 450},
                                                                   {"width", 1200},
                                                                   {"height", 900},
                                                                   {"rotationDegrees", 0}}));
  EXPECT_EQ(e.undo_stack.size(), 1u);
  ASSERT_TRUE(te::add_image_layer_from_file(e, small).has_value());
  const Json& logo = (*e.document)["imageLayers"][1];
  // The name keeps the whole file name, including the dot in the middle.
  EXPECT_EQ(logo["name"], "logo.final.png");
  EXPECT_EQ(logo["width"], 50);
  // The layer is 50 wide and centred: (1200 − 50) / 2 = 575 across and (1800 − 50) / 2 = 875 down.
  EXPECT_EQ(logo["x"], 575);
  EXPECT_EQ(logo["y"], 875);

  struct Bad {
    std::vector<std::uint8_t> bytes;
    te::EditError::Kind kind;
    std::string text;
  } bads[] = {
      {{}, te::EditError::Kind::InvalidInput, "Image must be 1 byte to 25 MB"},
      {{0xFF, 0xD8}, te::EditError::Kind::InvalidInput, "Choose a PNG, JPEG or WebP image"},
      {{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0},
       te::EditError::Kind::InvalidInput,
       "Choose a PNG, JPEG or WebP image"},
      {{0xFF, 0xD8, 0xFF, 0x00, 0x01}, te::EditError::Kind::General, ""},
  };
  for (const auto& b : bads) {
    const auto p = dir.path() / "bad.bin";
    write_file(p, b.bytes);
    auto f = open_doc(canvas(100, 100));
    auto r = te::add_image_layer_from_file(f, p);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, b.kind);
    // The decoder's message is not fixed here, so a row without text asks merely that some message
    // is given.
    if (!b.text.empty()) {
      EXPECT_EQ(r.error().text, b.text);
    }
    EXPECT_FALSE(r.error().text.empty());
    EXPECT_TRUE(f.undo_stack.empty());  // refused before the snapshot
    EXPECT_TRUE(f.assets.empty());
  }
  // A file over 25 MiB is refused by its size, before it is read.
  const auto huge = dir.path() / "huge.png";
  // The comma expression writes a valid PNG first and then hands its path to resize_file, which
  // extends it to one byte over the limit. The start of the file is still a real picture, so the
  // size is what gets it refused.
  std::filesystem::resize_file((write_file(huge, png_of(1, 1)), huge), te::kMaxPictureBytes + 1);
  EXPECT_EQ(te::set_template_image(e, huge).error().text, "Image must be 1 byte to 25 MB");
  // A file that cannot be read is a System error, which keeps it apart from a file with unsuitable
  // contents.
  EXPECT_EQ(te::set_template_image(e, dir.path() / "missing.png").error().kind, te::EditError::Kind::System);

  ASSERT_TRUE(te::set_template_image(e, small).has_value());
  const std::string url = (*e.document)["imageUrl"];
  EXPECT_TRUE(url.starts_with("assets/base-") && url.ends_with(".png")) << url;
  // The generated path must be the same in the document and in the new assets, or the template
  // would name a picture it does not have.
  EXPECT_TRUE(e.new_assets.contains(url));
}

TEST(TemplateEditorArtwork, SamplePhotosAndShotCount) {
  const std::uint8_t colours[3][3] = {{80, 120, 180}, {153, 229, 227}, {226, 83, 19}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    // Counts from 0, whereas slots number their photos from 1, so index 0 is the picture for photo
    // 1.
    auto png = te::placeholder_photo(i);
    ASSERT_TRUE(png.has_value());
    auto img = image::decode(*png).value();
    EXPECT_EQ(img.width, 80u);
    // The first three bytes are the red, green and blue of the top-left pixel.
    EXPECT_EQ(img.pixels[0], colours[i][0]);
    EXPECT_EQ(img.pixels[1], colours[i][1]);
    EXPECT_EQ(img.pixels[2], colours[i][2]);
  }
  // Photo k goes to the slots numbered k; with shotCount n the sample has n photos (at most 32).
  struct Case {
    Json shot_count;
    std::uint64_t action;
    bool composes;
  } cases[] = {{0, 1, true}, {nullptr, 1, true}, {5.5, 1, true}, {40, 32, true}, {40, 33, false}, {2, 3, false}};
  for (const auto& c : cases) {
    Json s = slot_json(0, 0, 10, 10);
    s["actionNumber"] = c.action;
    Json doc = canvas(10, 10, Json::array({s}));
    // Null in the table stands for leaving the key out of the document, not for storing a null.
    if (!c.shot_count.is_null()) doc["shotCount"] = c.shot_count;
    auto e = composable(doc);
    auto r = te::render_sample_preview(e);
    EXPECT_EQ(r.has_value(), c.composes) << c.shot_count.dump() << " " << c.action;
    if (!c.composes) {
      // The editor passes on the composer's error in its text form, with the photo number counted
      // from 1.
      EXPECT_EQ(r.error(), "MissingPhoto(" + std::to_string(c.action) + ")");
    }
  }
}

}  // namespace
