// The Horoscope page and the card layout editor in a headless GUI: what the page offers and
// returns, and the editor canvas's selection, drag (held on the card, oversized boxes at 0) and
// the layer list's order and removal.
#include <gtest/gtest.h>

#include "fakes/fake_horoscope.h"
#include "headless.h"
#include "support/probe_log.h"
#include "ui/widgets.h"
#include "views/modes/horoscope/horoscope_editor.h"
#include "views/modes/horoscope/horoscope_page.h"

namespace {

namespace he = views::horoscope_editor;
namespace hc = horoscope_card;
using probe_log::Item;

// Makes a layer at x, y whose id is also its name, so a test can tell layers apart after they are
// reordered. Fields not set here keep their defaults.
hc::CardLayer box(std::string id, float x, float y, float w, float h) {
  hc::CardLayer l;
  l.id = std::move(id);
  l.name = l.id;
  l.code = "%Text%";
  l.x = x, l.y = y, l.width = w, l.height = h;
  return l;
}

TEST(CardEditorCanvas, DragSelectionAndRows) {
  auto l = box("a", 100, 100, 200, 100);
  // Screen points per card pixel: a card 1200 pixels wide shown 520 points wide, about 0.433.
  const float s = 520.0f / 1200.0f;
  // 100 / 0.433 is 230.8, rounded to 231 whole pixels and added to the starting x of 100.
  he::drag_layer(l, ImVec2(100, 0), s);
  EXPECT_EQ(l.x, 331) << "a 100-point drag at 520 points is 231 card pixels";
  // The limits depend on the layer's size: 1200 - 200 = 1000 and 1800 - 100 = 1700.
  he::drag_layer(l, ImVec2(5000, 5000), s);
  EXPECT_EQ(std::pair(l.x, l.y), std::pair(1000.0f, 1700.0f)) << "held at 1200 - width, 1800 - height";
  // A box as wide as the card has 1200 - 1200 = 0 as its only x, so a sideways drag leaves it
  // there.
  auto full = box("w", 0, 0, 1200, 100);
  he::drag_layer(full, ImVec2(80, 0), s);
  EXPECT_EQ(full.x, 0);
  // Here the upper limits fall below zero: 1200 - 1300 and 1800 - 1900 are both -100. std::clamp
  // has no defined result when its upper bound is below its lower one, so this case needs its own
  // answer, which is 0 on both axes.
  auto oversized = box("o", 0, 10, 1300, 1900);  // possible in a layout from the back end
  he::drag_layer(oversized, ImVec2(80, 80), s);
  EXPECT_EQ(std::pair(oversized.x, oversized.y), std::pair(0.0f, 0.0f));

  // The boxes overlap from 300 to 500 on both axes. The later entry in the list lies on top, so a
  // point in the overlap gives index 1.
  std::vector<hc::CardLayer> layers{box("under", 100, 100, 400, 400), box("over", 300, 300, 400, 400)};
  EXPECT_EQ(he::layer_at(layers, ImVec2(350, 350)), 1u) << "the topmost box";
  EXPECT_EQ(he::layer_at(layers, ImVec2(150, 150)), 0u);
  // A point outside both boxes gives an empty optional, not an index.
  EXPECT_FALSE(he::layer_at(layers, ImVec2(1100, 1700)));
  std::size_t selected = 1;
  // The request holds the index of the row to move. Row 1 changes places with row 0, and the
  // selection goes with the layer it was on, from 1 to 0.
  he::apply_layer_row_requests(layers, selected, {.up = 1});
  EXPECT_EQ(layers[0].id, "over");
  EXPECT_EQ(selected, 0u);
  EXPECT_EQ(he::layer_at(layers, ImVec2(350, 350)), 1u) << "now the other box is on top";

  layers.push_back(box("third", 0, 0, 10, 10));
  // The last row is both selected and removed, so index 2 would point past the end; the selection
  // falls back to the new last row, 1.
  selected = 2;
  he::apply_layer_row_requests(layers, selected, {.remove = 2});
  EXPECT_EQ(selected, 1u);
  he::apply_layer_row_requests(layers, selected, {.down = 1});
  EXPECT_EQ(layers.size(), 2u) << "the last layer does not move down";
  std::vector<hc::CardLayer> one{box("only", 0, 0, 10, 10)};
  selected = 0;
  // With no layers left the selection rests at 0. It is unsigned, so counting back from an empty
  // list would wrap round to a huge index.
  he::apply_layer_row_requests(one, selected, {.remove = 0});
  EXPECT_TRUE(one.empty());
  EXPECT_EQ(selected, 0u);
}

// The first recorded button whose text starts with `prefix` (names in Thai are drawn reshaped).
const Item* button_starting(std::string_view prefix) {
  // The result points into the log, and draw() clears the log, so use it before the next frame is
  // drawn.
  for (const auto& item : probe_log::items())
    if (item.kind == Item::Kind::Button && item.text.rfind(prefix, 0) == 0) return &item;
  // Null means no such button was drawn; the tests below also use this to check that a button is
  // absent.
  return nullptr;
}

TEST(HoroscopePage, CatalogViewsAndActions) {
  headless::Gui gui;
  probe_log::set_recording(true);
  const auto catalog = horoscope::validate_catalog(fakes::FakeHoroscope::default_catalog()).value();
  const auto backs = horoscope::validate_card_backs(fakes::FakeHoroscope::default_backs()).value().backs;
  horoscope::HoroscopeSettings settings;
  std::uint8_t page_view = 0;
  // The view holds pointers to the catalog and the card backs, so both must outlive it.
  he::HoroscopePageView view{&catalog, &backs, "classic", false, true, "Horoscope catalog loaded"};
  std::optional<he::HoroscopePageAction> action;
  auto draw = [&] {
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    // A frame that returns nothing keeps the earlier action, so the result of a click survives the
    // frames drawn after it.
    if (auto a = he::draw_horoscope_page(view, settings, page_view)) action = a;
    ImGui::End();
  };
  gui.frames(2, draw);
  EXPECT_EQ(he::deck_closed_text(catalog, "fortune-12"), "ไพ่พยากรณ์ 12 ใบ");
  EXPECT_EQ(he::deck_closed_text(catalog, "random"), "Random \u2014 all enabled decks");
  // A deck id that the catalog lacks gives the prompt to choose one, not an empty text.
  EXPECT_EQ(he::deck_closed_text(catalog, "gone"), "Select a deck");
  // The space after the number matters: without it, "Edit card 1" would also match a card 10.
  const Item* second = button_starting("Edit card 2 ");
  ASSERT_TRUE(second);
  // Labels count from 1 and the list from 0, so card 2 is cards[1].
  EXPECT_EQ(he::edit_card_label(2, catalog.decks[0].cards[1]), "Edit card 2 \u00b7 จันทร์เพ็ญ \u00b7 female");
  // The middle is worked out before click() draws, since those frames clear the log that `second`
  // points into.
  gui.click(ImVec2((second->min.x + second->max.x) / 2, (second->min.y + second->max.y) / 2), draw);
  ASSERT_TRUE(action);
  // The action names the card by its id, not by the number on its button.
  EXPECT_EQ(*action, (he::HoroscopePageAction{
                         .code = he::HoroscopePageAction::Code::EditCard, .deck_id = "fortune-12", .card_id = "f2"}));

  // Offline: the card buttons are drawn disabled; random shows no deck card.
  view.online = false;
  gui.frames(2, draw);
  ASSERT_TRUE(button_starting("Edit card 1 "));
  EXPECT_FALSE(button_starting("Edit card 1 ")->enabled);
  settings.deckId = "random";
  gui.frames(2, draw);
  EXPECT_FALSE(button_starting("Edit card 1 "));
  // A null catalog is a state the page must draw: it shows a message in place of the decks.
  view.catalog = nullptr;
  gui.frames(2, draw);
  // The message may be logged as a label or as a header, and either will do.
  EXPECT_TRUE(probe_log::find(Item::Kind::Label, "No Horoscope catalog") ||
              probe_log::find(Item::Kind::Header, "No Horoscope catalog"));
  // The log is shared by the tests of the program, so recording is switched off again for
  // whichever runs next.
  probe_log::set_recording(false);
}

}  // namespace
