// The guest choice pages over their view records: what each shows and the tap it returns.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "headless.h"
#include "support/probe_log.h"
#include "ui/widgets.h"
#include "views/guest_choice.h"
#include "views/modes/ai/ai_style_choice.h"
#include "views/modes/face_swap/face_swap_choice.h"
#include "views/modes/horoscope/horoscope_choice.h"

namespace {

namespace gc = views::guest_choice;
using Kind = ui::probe::Item::Kind;

// Recording is on for the life of the fixture, so the frames drawn through screen() leave their
// widgets in the probe log. Each test keeps its view as a local, changes it between frames and
// reads the log of the last frame drawn.
struct ChoicePages : ::testing::Test {
  headless::Gui gui;
  ChoicePages() { probe_log::set_recording(true); }
  ~ChoicePages() override { probe_log::set_recording(false); }

  // `page` drawn in a 1200 × 860 window at the top left, the probes cleared first.
  static std::function<void()> screen(const std::function<void()>& page) {
    // The page is captured by copy, so the returned function does not depend on the argument
    // staying alive. The tests' own lambdas capture their locals by reference, and those must
    // outlive every frame drawn. Clearing inside the frame means the log holds one frame, not a
    // sum of several.
    return [page] {
      probe_log::clear();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 860));
      ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
      page();
      ImGui::End();
    };
  }
  // The pointer leads into the log that the next frame clears, so a caller takes what it needs
  // from it before drawing again. click() does so by working out the centre before gui.click
  // draws.
  static const probe_log::Item* find(Kind kind, std::string_view text) { return probe_log::find(kind, text); }
  static ImVec2 centre(const probe_log::Item& item) {
    return ImVec2((item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2);
  }
  // Settles the layout, then clicks the centre of the recorded item; false when it is not drawn.
  bool click(Kind kind, std::string_view text, const std::function<void()>& draw) {
    gui.frames(2, draw);
    const probe_log::Item* item = find(kind, text);
    if (!item) return false;
    gui.click(centre(*item), draw);
    return true;
  }
};

TEST_F(ChoicePages, AiStyleCardsShowTheirLabelsAndReturnTheTappedId) {
  gc::AiStyleChoiceView view{{"pixar", "comic-ink", "my-style"}};
  std::optional<gc::AiStyleChosen> chosen;
  auto draw = screen([&] {
    // Assigned only when the page returns a value, so a frame without a tap after the click does
    // not wipe the result.
    if (auto c = gc::draw_ai_style_choice(view)) chosen = c;
  });
  gui.frames(2, draw);
  // The card of the id "pixar" carries this label, so the page shows a name from its own table and
  // not the id.
  EXPECT_TRUE(find(Kind::Label, "Celestial Portrait"));
  EXPECT_TRUE(find(Kind::Label, "my-style")) << "an id without a name is shown as it is";
  EXPECT_FALSE(chosen) << "nothing is chosen without a tap";
  ASSERT_TRUE(click(Kind::Label, "Comic Ink", draw));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, "comic-ink");
}

TEST_F(ChoicePages, FaceSwapTypeButtonsReturnTheirType) {
  for (auto [button, type] : {std::pair{"Male", "male"}, {"Female", "female"}, {"Couple", "couple"}}) {
    // A fresh result for each button: the answer of the pass before cannot satisfy the checks of
    // this one.
    std::optional<gc::FaceSwapTypeChosen> chosen;
    auto draw = screen([&] {
      if (auto c = gc::draw_face_swap_type_choice()) chosen = c;
    });
    ASSERT_TRUE(click(Kind::Button, button, draw)) << button;
    ASSERT_TRUE(chosen) << button;
    EXPECT_EQ(chosen->type, type);
  }
}

TEST_F(ChoicePages, FaceSwapStylesOrTheEmptyTextAndTheTappedIndex) {
  // The default view is offline and has no styles. The first text shows that being offline wins
  // over the list being empty; once online, the same empty list gives the other text.
  gc::FaceSwapStyleChoiceView view;
  std::optional<gc::FaceSwapStyleChosen> chosen;
  auto draw = screen([&] {
    if (auto c = gc::draw_face_swap_style_choice(view)) chosen = c;
  });
  gui.frame(draw);
  EXPECT_TRUE(find(Kind::Label, "Connect to load Face Swap Styles"));
  view.online = true;
  gui.frame(draw);
  EXPECT_TRUE(find(Kind::Label, "No Styles in this type"));

  // Two Styles with the same name: the tap is told by its place, not by the name.
  view.styles = {{"s-1", "Queen", nullptr}, {"s-2", "Pilot", nullptr}, {"s-3", "Pilot", nullptr}};
  gui.frames(2, draw);
  EXPECT_FALSE(find(Kind::Label, "No Styles in this type"));
  const auto& items = probe_log::items();
  std::vector<ImVec2> pilots;
  // The centres are copied out before the click, because its frames clear the log being walked
  // here. find() gives a single item for a text and could not tell the two cards apart.
  for (const auto& item : items)
    if (item.kind == Kind::Label && item.text == "Pilot") pilots.push_back(centre(item));
  ASSERT_EQ(pilots.size(), 2u);
  gui.click(pilots[1], draw);
  ASSERT_TRUE(chosen);
  // The log keeps the order of drawing, so pilots[1] is the third style, s-3, at index 2. A lookup
  // by name would have stopped at s-2 and given 1.
  EXPECT_EQ(chosen->index, 2u);
}

TEST_F(ChoicePages, HoroscopeCatalogStatesAndRoundTaps) {
  gc::HoroscopeChoiceView view;
  std::string birthday;
  std::optional<gc::HoroscopeAction> action;
  auto draw = screen([&] {
    if (auto a = gc::draw_horoscope_choice(view, birthday)) action = a;
  });
  // The status is shown beside the loading text and does not replace it. The retry button depends
  // on retry_offered alone here: the status stays the same when it appears below.
  view.status = "Horoscope catalog unavailable";
  gui.frames(2, draw);
  EXPECT_TRUE(find(Kind::Label, "Loading card decks\u2026"));
  EXPECT_TRUE(find(Kind::Label, "Horoscope catalog unavailable"));
  EXPECT_FALSE(find(Kind::Button, "Retry card catalog")) << "offline or loading: no retry";
  EXPECT_FALSE(find(Kind::Button, "Shuffle new card round")) << "nothing of a round before the catalog";
  view.retry_offered = true;
  ASSERT_TRUE(click(Kind::Button, "Retry card catalog", draw));
  EXPECT_TRUE(action && std::holds_alternative<gc::RetryHoroscopeCatalog>(*action));

  // With birth dates on, the cards wait for the date; the typed text is trimmed.
  view = {};
  view.catalog_loaded = true;
  // In order: birth dates on, no date set yet, two offered cards with neither selected, and the
  // round not complete. The steps below change these fields one by one, as the owner of the view
  // would.
  view.round = gc::HoroscopeRoundChoice{true, false, {{"c1", "The Sun", false}, {"c2", "The Moon", false}}, false};
  // Drops the retry action from above, so that the next check can pass only on a new one.
  action.reset();
  gui.frames(2, draw);
  EXPECT_FALSE(find(Kind::Button, "The Sun"));
  EXPECT_FALSE(find(Kind::Button, "Continue to Horoscope photo"));
  const probe_log::Item* field = find(Kind::TextField, "##horoscope-birthday");
  ASSERT_TRUE(field);
  // The field has to be clicked first, since typed text goes to the widget that has the focus.
  gui.click(centre(*field), draw);
  gui.type(" 07-14 ");
  gui.frames(2, draw);
  EXPECT_EQ(birthday, " 07-14 ") << "the page edits its field in place";
  ASSERT_TRUE(click(Kind::Button, "Use birthday", draw));
  ASSERT_TRUE(action && std::holds_alternative<gc::UseBirthday>(*action));
  // The text " 07-14 " loses its spaces and gets the year 2000 in front, giving "2000-07-14". The
  // string in the field keeps its spaces, as checked above; only the reported date is put in this
  // form.
  EXPECT_EQ(std::get<gc::UseBirthday>(*action).date, "2000-07-14");

  // The page reported the date but did not store it in the round. The test sets the flag itself,
  // and from then on the cards are drawn as buttons.
  view.round->birth_date_set = true;
  ASSERT_TRUE(click(Kind::Button, "The Moon", draw));
  ASSERT_TRUE(action && std::holds_alternative<gc::HoroscopeCardTapped>(*action));
  EXPECT_EQ(std::get<gc::HoroscopeCardTapped>(*action).id, "c2");
  EXPECT_FALSE(find(Kind::Button, "Continue to Horoscope photo")) << "no card selected yet";

  // The tap on the card did not select it in the view either. With one card marked and the round
  // complete, the continue button appears, and shuffling remains on offer next to it.
  view.round->offered[1].selected = true;
  view.round->complete = true;
  ASSERT_TRUE(click(Kind::Button, "Continue to Horoscope photo", draw));
  EXPECT_TRUE(action && std::holds_alternative<gc::ContinueToHoroscopePhoto>(*action));
  ASSERT_TRUE(click(Kind::Button, "Shuffle new card round", draw));
  EXPECT_TRUE(action && std::holds_alternative<gc::ShuffleHoroscopeRound>(*action));
}

// Adds a preview cache that already has an answer for each id used in these tests. A test with a
// further id must add it here too, or the check in the destructor may fail.
struct TemplatePages : ChoicePages {
  templates::TemplatePreviewCache previews;
  TemplatePages() {
    // Known ids: the cards draw their placeholder and start no loader.
    for (const char* id : {"t-a", "t-b", "t-c"}) previews.entries.emplace(id, templates::PreviewFailed{});
  }
  // Runs after the body of every test of this fixture, while the cache is still alive, so a loader
  // started in any frame is noticed.
  ~TemplatePages() override { EXPECT_FALSE(previews.loader) << "no preview loader was started"; }
};

TEST_F(TemplatePages, TemplateCardsReturnTheTappedIdOrTellThatThereIsNone) {
  gc::TemplateGridView view;
  std::optional<gc::TemplateChosen> chosen;
  auto draw = screen([&] {
    if (auto c = gc::draw_template_choice(view, previews)) chosen = c;
  });
  gui.frames(2, draw);
  EXPECT_TRUE(find(Kind::Label, "CHOOSE A TEMPLATE"));
  EXPECT_TRUE(find(Kind::Label, "Templates unavailable"));

  // Cards are recorded under their id, not their name: "t-a" is found below although it is named
  // "Strip", and "t-b" has no name at all.
  view.entries = {{{"id", "t-a"}, {"name", "Strip"}}, {{"id", "t-b"}}, {{"id", "t-c"}}};
  ASSERT_TRUE(click(Kind::Button, "t-b", draw));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, "t-b");
  // Three cards in 1184 px: three columns side by side.
  const probe_log::Item* a = find(Kind::Button, "t-a");
  const probe_log::Item* c = find(Kind::Button, "t-c");
  ASSERT_TRUE(a && c);
  // The first and the third card share a top edge and do not overlap, which holds only if the row
  // takes three. With two columns t-c would have wrapped to the next row. The 1184 px are the 1200
  // px window less 8 px on either side.
  EXPECT_FLOAT_EQ(a->min.y, c->min.y);
  EXPECT_LT(a->max.x, c->min.x);
}

TEST_F(TemplatePages, DeferredChoiceShowsThePhotosAndOffersStartingOver) {
  gc::DeferredTemplateChoiceView view;
  view.photos = 3;
  view.grid.entries = {{{"id", "t-a"}}, {{"id", "t-c"}}};
  std::optional<gc::DeferredTemplateAction> action;
  auto draw = screen([&] {
    // A single result carries both kinds of answer, so each check asks which alternative it holds.
    // The template chosen first cannot pass for the later StartOver.
    if (auto a = gc::draw_deferred_template_choice(view, previews)) action = a;
  });
  gui.frames(2, draw);
  EXPECT_TRUE(find(Kind::Label, "3 photo(s) captured"));
  EXPECT_FALSE(action);
  ASSERT_TRUE(click(Kind::Button, "t-c", draw));
  ASSERT_TRUE(action && std::holds_alternative<gc::TemplateChosen>(*action));
  EXPECT_EQ(std::get<gc::TemplateChosen>(*action).id, "t-c");
  ASSERT_TRUE(click(Kind::Button, "Discard and start over", draw));
  EXPECT_TRUE(action && std::holds_alternative<gc::StartOver>(*action));
}

}  // namespace
