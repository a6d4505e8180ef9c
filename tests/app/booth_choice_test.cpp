// What each guest choice does to the booth session, the automatic Template choice of the photo
// mode, and the grids' and layouts' geometry.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "app/booth_page.h"
#include "app/frame.h"
#include "app/guest_choice.h"
#include "app/jobs_booth.h"
#include "app/modes/ai/ai_style_choice.h"
#include "app/modes/face_swap/face_swap_choice.h"
#include "app/modes/horoscope/horoscope_choice.h"
#include "app/modes/registry.h"
#include "headless.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "views/guest_choice.h"
#include "views/guest_modes.h"
#include "views/guest_widgets.h"
#include "views/modes/ai/ai_style_choice.h"
#include "views/modes/face_swap/face_swap_choice.h"
#include "views/modes/horoscope/horoscope_choice.h"

namespace {

using app::App;
using guest::BoothMode;
using guest::BoothPhase;

// Fixture with an App in preview mode. A test calls open() to start a session on the Event "ev-9",
// works on it through s(), and then reads the phase, the Template and the status line. open() may
// be called again within a test to start over with other Templates.
struct Choices : ::testing::Test {
  App app;
  Choices() {
    app_builder::given(app).preview(true).preview_session_made();  // Templates come from the samples below
  }
  // Each Template is an id with its shot count. A count of 0 stands for a Template that the Event
  // lists but this computer has no document for. The order given here is kept, because the
  // automatic choice depends on it.
  void open(std::vector<std::string> modes, std::string prompt, std::vector<std::pair<std::string, int>> templates,
            std::vector<std::string> styles = {}) {
    // The ids go into the Event and the documents into the local list. Both get every id, so only
    // the missing document tells a Template that is not downloaded from a usable one.
    nlohmann::json ids = nlohmann::json::array();
    std::vector<app::LocalTemplate> local;
    for (auto& [id, shots] : templates) {
      ids.push_back(id);
      if (shots > 0)
        local.push_back({id, nlohmann::json{{"id", id}, {"shotCount", shots}, {"effectiveShotCount", shots}}});
      else
        local.push_back({id, std::nullopt});  // not on this computer
    }
    app_builder::given(app).booth_templates(std::move(local));
    nlohmann::json ev = {
        {"id", "ev-9"},
        {"boothSettings", {{"enabledModes", modes}, {"photoTemplateIds", ids}, {"photoTemplatePrompt", prompt}}}};
    app_builder::given(app).events({ev}).active_event("ev-9");
    app::start_booth_session(app, ev, std::move(styles));
  }
  // Call this only after open(): the session is dereferenced without a check.
  guest::BoothSession& s() { return *app.booth.session; }
};

TEST_F(Choices, TapsMapToSessionOperations) {
  // One Template can be picked and one is listed without a document, so the same session shows
  // both the refusal and the success of each kind of tap.
  open({"photo", "ai", "faceswap"}, "start", {{"t-1", 2}, {"t-gone", 0}}, {"pixar", "comic-ink"});
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::Ai));
  // A refused pick writes a status text and leaves the phase alone, so the guest stays on the same
  // screen and can tap again.
  app::pick_ai_style(app, "unknown-style");
  EXPECT_EQ(app.shell.status, "AI style is not available");
  EXPECT_EQ(s().phase, BoothPhase::AiStyles);
  app::pick_ai_style(app, "comic-ink");
  EXPECT_EQ(s().phase, BoothPhase::Templates);

  app::pick_template(app, "t-gone");
  EXPECT_EQ(app.shell.status, "Template is not downloaded");
  EXPECT_EQ(s().phase, BoothPhase::Templates);
  // A successful pick also clears the text left by the refusal above, and takes the Template's 2
  // shots over into shot_count.
  app::pick_template(app, "t-1");
  EXPECT_EQ(app.shell.status, "");
  EXPECT_EQ(s().phase, BoothPhase::Capture);
  EXPECT_EQ(s().shot_count, 2u);

  // The restart takes the same session back to where a mode can be selected, so Face Swap needs no
  // second open().
  guest::restart_booth_session(s());
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::FaceSwap));
  // An unknown type only has to leave some text. The known type after it moves the session on to
  // Templates.
  app::pick_face_swap_type(app, "robot");
  EXPECT_FALSE(app.shell.status.empty());
  app::pick_face_swap_type(app, "couple");
  EXPECT_EQ(s().face_swap_type, "couple");
  EXPECT_EQ(s().phase, BoothPhase::Templates);
}

// The Template stays in the local list, but with preview mode off and no account the pick looks
// for the store and is refused before the session moves.
TEST_F(Choices, TemplatePickWithoutAccountOrStore) {
  open({"photo"}, "start", {{"t-1", 2}});
  app_builder::given(app).preview(false);
  app_builder::given(app).no_account();
  app::pick_template(app, "t-1");
  EXPECT_EQ(app.shell.status, "Template storage is unavailable");
  EXPECT_EQ(s().phase, BoothPhase::Templates);
}

TEST_F(Choices, PromptEndCapturesFirstWithTheLastOfTheLargestTemplates) {
  // The largest count is 4, shared by "b" and "c", and the later one wins. "d" has no document and
  // therefore no count to compare.
  open({"photo", "ai"}, "end", {{"a", 2}, {"b", 4}, {"c", 4}, {"d", 0}});
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::Photo));
  // The callback supplies the random index. It returns 0 here and the choice is still "c", since
  // "end" goes by shot count and not by that index.
  app::apply_photo_template_prompt(app, [] { return 0u; });
  EXPECT_EQ(s().phase, BoothPhase::Capture);
  EXPECT_EQ(s().template_id, "c");
  // The flag marks the Template as provisional: it sets how many photos are taken, and the guest
  // picks the final one afterwards.
  EXPECT_TRUE(s().deferred_template);
  EXPECT_EQ(app.shell.status, "Capture photos; choose the Template afterwards");

  // Three photos, then the deferred choice: Templates above 3 shots are not offered, a smaller
  // one keeps the first photos.
  app_builder::given(app).guest_choosing_result_template({"p1", "p2", "p3"}, "c");
  app::BoothRequests out;
  // "a" has 2 shots, so p1 and p2 stay and p3 is dropped. The pick itself only moves the session
  // to Processing and sets a flag in out; composing is left to whoever handles that request.
  app::pick_deferred_template(app, "a", out);
  EXPECT_EQ(s().phase, BoothPhase::Processing);
  EXPECT_EQ(s().captures, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_TRUE(out.deferred_template_chosen);
  EXPECT_EQ(app.shell.status, "Composing Result with the selected Template\u2026");
}

// The callback's number may be larger than the list, so it is reduced modulo the number of
// Templates before the search moves forward. The later parts go through the ways the search can
// fail, each with its own status text.
TEST_F(Choices, PromptRandomStartsAtTheRandomIndexAndWraps) {
  open({"photo", "ai"}, "random", {{"a", 1}, {"b", 40}, {"c", 3}});  // 40 shots is refused
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::Photo));
  app::apply_photo_template_prompt(app, [] { return 4u; });  // 4 mod 3 = "b", refused, then "c"
  EXPECT_EQ(s().template_id, "c");
  EXPECT_EQ(app.shell.status, "Random Template selected: c");

  // The only Template is refused for its shot count, so the search ends without a result. The
  // guest stays on the Templates screen instead of entering capture without a Template.
  open({"photo", "ai"}, "random", {{"b", 40}});
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::Photo));
  app::apply_photo_template_prompt(app, [] { return 0u; });
  EXPECT_EQ(app.shell.status, "Random Template is unavailable on this computer");
  EXPECT_EQ(s().phase, BoothPhase::Templates);

  // Here the Template has no local document at all, which is reported with a different text from a
  // downloaded one that is refused.
  open({"photo", "ai"}, "random", {{"x", 0}});
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::Photo));
  app::apply_photo_template_prompt(app, [] { return 0u; });
  EXPECT_EQ(app.shell.status, "Photo Templates are not downloaded on this computer");

  open({"photo", "ai"}, "end", {{"a", 1}});
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::Photo));
  // Only the session's own config is emptied, and only after the mode was selected, so it is the
  // prompt step that meets the empty list.
  s().config.photo_template_ids.clear();  // the Event's list emptied after the mode was chosen
  app::apply_photo_template_prompt(app, [] { return 0u; });
  EXPECT_EQ(app.shell.status, "No Photo Templates are prepared for this Event");
  EXPECT_EQ(s().phase, BoothPhase::Templates);

  // "start" (or nothing) leaves the choice to the guest.
  open({"photo", "ai"}, "start", {{"a", 1}});
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::Photo));
  // A marker text: had the call written any status, even an empty one, the check below would
  // notice.
  app::set_status(app, "kept");
  app::apply_photo_template_prompt(app, [] { return 0u; });
  EXPECT_EQ(app.shell.status, "kept");
  EXPECT_EQ(s().phase, BoothPhase::Templates);
}

// The frame's requests run for the session's mode alone: the photo mode's automatic Template choice
// after a mode is chosen leaves an AI session on its own Template screen.
TEST_F(Choices, ModeChosenRunsTheSessionModesRequestsOnly) {
  // What the session and the status line must look like after the same requests have run in one of
  // the two modes.
  struct Case {
    BoothMode mode;
    BoothPhase phase;
    std::optional<std::string> template_id;
    std::string status;
  };
  // "a" is the only Template and so the largest, which sends the photo session into capture at
  // once. The AI row expects no change at all, not even to the status.
  for (const Case& c :
       {Case{BoothMode::Photo, BoothPhase::Capture, "a", "Capture photos; choose the Template afterwards"},
        Case{BoothMode::Ai, BoothPhase::Templates, std::nullopt, "kept"}}) {
    // Puts the mode's number into failure messages, since both rows share the same checks.
    SCOPED_TRACE(static_cast<int>(c.mode));
    open({"photo", "ai"}, "end", {{"a", 2}}, {"pixar"});
    ASSERT_TRUE(guest::select_booth_mode(s(), c.mode));
    // An AI session passes its style screen first. Without this pick the two rows would not start
    // from the same phase, which the next line insists on.
    if (c.mode == BoothMode::Ai) app::pick_ai_style(app, "pixar");
    ASSERT_EQ(s().phase, BoothPhase::Templates);
    app::set_status(app, "kept");
    app::BoothRequests out;
    // Set by hand in place of a tap on a mode card; run_booth_requests decides by the session's
    // mode what follows from it.
    out.mode_chosen = true;
    app::Frame frame;
    app::run_booth_requests(app, frame, out);
    EXPECT_EQ(s().phase, c.phase);
    EXPECT_EQ(s().template_id, c.template_id);
    EXPECT_EQ(app.shell.status, c.status);
  }
}

TEST_F(Choices, DiscardStartsOver) {
  open({"photo", "ai"}, "end", {{"a", 2}});
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::Photo));
  // A pending pause and a status text are planted first, so the checks after the discard show that
  // both are cleared and not merely that they were never set.
  app_builder::given(app).capture_pause(capture_pacing::CaptureTimer{});
  app::set_status(app, "x");
  app::discard_and_start_over(app);
  // The expected phase is read from the session's config, because where a visit begins depends on
  // the Event's settings.
  EXPECT_EQ(s().phase, s().config.first_phase);
  EXPECT_FALSE(app.booth.capture_countdown_deadline);
  EXPECT_EQ(app.shell.status, "");
}

TEST_F(Choices, DeferredViewOffersTheTemplatesThatFitThePhotos) {
  // With 3 photos, "c" is the boundary case: a Template that needs exactly as many shots as there
  // are photos is still offered.
  open({"photo", "ai"}, "end", {{"a", 2}, {"b", 4}, {"c", 3}, {"d", 0}});
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::Photo));
  app::apply_photo_template_prompt(app, [] { return 0u; });
  ASSERT_EQ(s().template_id, "b");
  // Only three photos are given although "b" takes 4, so the Template that was chosen
  // automatically for the capture is itself not among those offered.
  app_builder::given(app).guest_choosing_result_template({"p1", "p2", "p3"}, "b");
  auto view = app::deferred_template_view(app);
  EXPECT_EQ(view.photos, 3u);
  std::vector<std::string> ids;
  // An entry without an id would give an empty string here and fail the comparison below.
  for (const auto& e : view.grid.entries) ids.push_back(e.value("id", ""));
  // "b" needs 4 photos; "d" is not on this computer, so its shot count is unknown.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(view.grid.entries[0].value("effectiveShotCount", 0), 2) << "the local Template's document";
}

TEST_F(Choices, HoroscopeViewAndWhatItsTapsRequest) {
  open({"photo", "horoscope"}, "start", {{"t-1", 1}});
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::Horoscope));
  // One combination of connection, running load and error text, with whether the retry button
  // should then be offered.
  struct Retry {
    bool online, loading;
    std::string status;
    bool offered;
  };
  // The first row meets all the conditions: online, nothing loading, and an error text. Each other
  // row breaks exactly one of them, so a dropped condition shows up in its own row.
  for (const auto& c : {Retry{true, false, "failed", true}, Retry{false, false, "failed", false},
                        Retry{true, true, "failed", false}, Retry{true, false, "", false}}) {
    // The job is first set to not running, so each row starts from the same state whatever the row
    // before it left behind.
    app_builder::given(app)
        .online(c.online)
        .running(app_builder::Job::HoroscopeSettings, false)
        .running(app_builder::Job::HoroscopeSettings, c.loading)
        .status_line(app_builder::Line::Horoscope, c.status);
    EXPECT_EQ(app::horoscope_choice_view(app).retry_offered, c.offered) << c.online << c.loading << c.status;
  }
  // The round checks below start with no load running and no error text.
  app_builder::given(app)
      .running(app_builder::Job::HoroscopeSettings, false)
      .status_line(app_builder::Line::Horoscope, "");

  // Builds a round with two cards. selected is an index into them, so it must be 0 or 1; nullopt
  // leaves the round without a chosen card.
  auto round_of = [](std::string event, bool birth, std::string date, std::optional<int> selected) {
    horoscope_session::HoroscopeRound r;
    r.id = "0d6c1f0e-8b1c-4c35-9a59-0c7d13a9e001";
    r.eventId = std::move(event);
    r.birthDateEnabled = birth;
    r.birthDate = std::move(date);
    r.cards = {{"deck", "c1", "The Sun"}, {"deck", "c2", "The Moon"}};
    if (selected) r.selectedCard = r.cards[std::size_t(*selected)];
    return r;
  };
  // This round already has a chosen card, so it is hidden for its Event alone and not for being
  // unfinished.
  app_builder::given(app).horoscope_round(round_of("ev-other", false, "", 0));
  EXPECT_FALSE(app::horoscope_choice_view(app).round);
  EXPECT_TRUE(app.horoscope.horoscope_round) << "kept while the catalog is not loaded";
  // Even an empty catalog counts as loaded. From then on the same call removes the foreign round
  // from the App, so horoscope_choice_view is not a read-only query.
  app_builder::given(app).horoscope_catalog(horoscope::HoroscopeCatalog{});
  EXPECT_FALSE(app::horoscope_choice_view(app).round);
  EXPECT_FALSE(app.horoscope.horoscope_round) << "a round of another Event is dropped";

  // A round of the session's own Event with its birthday set and card 1 chosen. Both are in place,
  // so the view reports it as complete.
  app_builder::given(app).horoscope_round(round_of("ev-9", true, "2000-07-14", 1));
  auto view = app::horoscope_choice_view(app);
  ASSERT_TRUE(view.round);
  EXPECT_TRUE(view.round->birth_date_set);
  EXPECT_TRUE(view.round->complete);
  ASSERT_EQ(view.round->offered.size(), 2u);
  EXPECT_EQ(view.round->offered[1].name, "The Moon");
  // The offered id joins deck and card with a slash. A tap sends the same string back, as
  // "deck/c2" does further down, so both sides must keep this form.
  EXPECT_EQ(view.round->offered[1].id, "deck/c2");
  EXPECT_FALSE(view.round->offered[0].selected);
  EXPECT_TRUE(view.round->offered[1].selected);

  namespace gc = views::guest_choice;
  // One request object takes four actions in a row. Each fills its own field and leaves the
  // others, which is why they can be checked together afterwards.
  app::HoroscopeRequests out;
  app::apply_horoscope_action(app, gc::RetryHoroscopeCatalog{}, out);
  app::apply_horoscope_action(app, gc::UseBirthday{"2000-07-14"}, out);
  app::apply_horoscope_action(app, gc::HoroscopeCardTapped{"deck/c2"}, out);
  app::apply_horoscope_action(app, gc::ShuffleHoroscopeRound{}, out);
  EXPECT_TRUE(out.load_horoscope_catalog);
  EXPECT_EQ(out.use_birthday, "2000-07-14");
  EXPECT_EQ(out.horoscope_card, "deck/c2");
  EXPECT_TRUE(out.shuffle_horoscope_round);
  EXPECT_EQ(s().phase, BoothPhase::Horoscope) << "only Continue leaves the card choice";
  // Unlike the four actions above, Continue changes the session and the status at once instead of
  // leaving a request in out.
  app::apply_horoscope_action(app, gc::ContinueToHoroscopePhoto{}, out);
  EXPECT_EQ(s().phase, BoothPhase::Capture);
  EXPECT_EQ(app.shell.status, "Take one Horoscope photo");
}

TEST(ChoiceGeometry, GridColumnsLabelsAndPrompts) {
  struct Case {
    std::size_t cards;
    float width;
    int columns;
  };
  // Both the width and the number of cards limit the columns: 5 cards get 4 columns at 1000 but
  // only 1 at 479, while a single card stays in one column even at 2000.
  for (auto c : {Case{5, 1000, 4}, Case{5, 479, 1}, Case{3, 1200, 3}, Case{1, 2000, 1}})
    EXPECT_EQ(views::guest_choice::template_grid_columns(c.cards, c.width), c.columns) << c.width;
  EXPECT_EQ(views::guest_choice::face_swap_style_columns(1150), 5);
  EXPECT_EQ(views::guest_choice::face_swap_style_columns(350), 1);
  // A known style id has a display name; an id that is not known is shown as it is. mode_label
  // below follows the same rule.
  EXPECT_EQ(views::guest_choice::ai_style_label("pixar"), "Celestial Portrait");
  EXPECT_EQ(views::guest_choice::ai_style_label("my-style"), "my-style");
  EXPECT_EQ(guest::mode_label("reviewai"), "Video AI");
  EXPECT_EQ(guest::mode_label("other"), "other");
  // The prompt is also read from the top level of an Event without boothSettings. A value that is
  // not a string, such as 3, counts as no prompt instead of raising an error.
  EXPECT_EQ(app::event_photo_template_prompt(nlohmann::json{{"photoTemplatePrompt", "end"}}), "end");
  EXPECT_EQ(app::event_photo_template_prompt(nlohmann::json{{"boothSettings", {{"photoTemplatePrompt", 3}}}}),
            std::nullopt);
  EXPECT_TRUE(app::prompt_is_end_or_random(std::string("random")));
  EXPECT_FALSE(app::prompt_is_end_or_random(std::string("start")));
}

TEST(ModeCards, GridGeometry) {
  // Three columns in a row of 1200 leave two gaps of 18, so each card is (1200 - 36) / 3 = 388
  // wide.
  auto g = guest::mode_card_grid_layout(4, 1920, 1080, 50);
  EXPECT_EQ(g.columns, 3);
  EXPECT_FLOAT_EQ(g.row_width, 1200);
  EXPECT_FLOAT_EQ(g.gap, 18);
  EXPECT_FLOAT_EQ(g.card_width, 388);
  EXPECT_FLOAT_EQ(g.card_height, 220);
  // The second row (one card) is centred.
  EXPECT_FLOAT_EQ(g.card_min[3].x, (1920 - 388) / 2.0f);
  // The rows are one card height plus one gap apart, 220 + 18 = 238, so the gap is the same in
  // both directions.
  EXPECT_FLOAT_EQ(g.card_min[3].y, g.card_min[0].y + 220 + 18);

  // A portrait area gets two columns in a row of 800 with one gap of 12: (800 - 12) / 2 = 394.
  auto p = guest::mode_card_grid_layout(4, 1080, 1920, 50);
  EXPECT_EQ(p.columns, 2);
  EXPECT_FLOAT_EQ(p.row_width, 800);
  EXPECT_FLOAT_EQ(p.gap, 12);
  EXPECT_FLOAT_EQ(p.card_width, 394);
  EXPECT_FLOAT_EQ(p.card_height, 230);

  // On an area only 500 high the cards shrink to 120, compared with 220 at a height of 1080 above.
  EXPECT_FLOAT_EQ(guest::mode_card_grid_layout(3, 1200, 500, 50).card_height, 120);
  // The last argument sets the vertical position of the title and cards: 0 puts the title at 60,
  // and 100 moves everything down as far as it goes.
  EXPECT_FLOAT_EQ(guest::mode_card_grid_layout(3, 1200, 800, 0).title_top, 60);
  // At 100 the title, a space of 32 and the single row of cards end exactly at the bottom edge of
  // 800, so nothing is pushed out of view.
  auto low = guest::mode_card_grid_layout(3, 1200, 800, 100);
  EXPECT_FLOAT_EQ(low.title_top + low.title_size + 32 + low.card_height, 800);  // as low as the free height allows
}

TEST(GuestLayouts, SplitAndResultAreas) {
  // The gap between the two areas is 4% of the width: 1080 gives 43.2, and each area gets half of
  // the remaining height. The tolerance allows for float rounding.
  auto portrait = guest::split_areas(ImVec2(0, 0), 1080, 1920, false);
  EXPECT_NEAR(portrait.media.height(), (1920 - 43.2) / 2, 1e-3);
  EXPECT_LT(portrait.media.min.y, portrait.actions.min.y);  // media on top
  // In landscape the areas lie side by side, and true as the last argument puts the actions before
  // the media. The gap is again 4%, 76.8 of 1920.
  auto landscape = guest::split_areas(ImVec2(0, 0), 1920, 1080, true);
  EXPECT_NEAR(landscape.actions.width(), (1920 - 76.8) / 2, 1e-3);
  EXPECT_LT(landscape.actions.min.x, landscape.media.min.x);  // actions first
  // 4% of 3000 would be 120, but the gap stops at 80.
  auto wide = guest::split_areas(ImVec2(0, 0), 3000, 1000, false);
  EXPECT_NEAR(wide.actions.min.x - wide.media.max.x, 80, 1e-3);

  // The widths 600 and 601 both give an actions area of 160, so the layout does not jump there. At
  // 2000 it reaches 320 and at 300 it is down to 116. The margin is 24 at 600 but 8 at 500.
  auto small = guest::result_areas(ImVec2(0, 0), 600, 400, false);
  EXPECT_FLOAT_EQ(small.margin, 24);
  EXPECT_FLOAT_EQ(small.areas.actions.width(), 160);
  auto large = guest::result_areas(ImVec2(0, 0), 601, 400, false);
  EXPECT_FLOAT_EQ(large.areas.actions.width(), 160);
  EXPECT_FLOAT_EQ(guest::result_areas(ImVec2(0, 0), 2000, 400, false).areas.actions.width(), 320);
  EXPECT_FLOAT_EQ(guest::result_areas(ImVec2(0, 0), 500, 400, false).margin, 8);
  EXPECT_FLOAT_EQ(guest::result_areas(ImVec2(0, 0), 300, 400, false).areas.actions.width(), 116);
}

TEST(WelcomeOverlay, UploadPill) {
  // The order of precedence is a running upload, then failures, then waiting ones: with 2 waiting
  // and 3 failed, the failures are named unless an upload is running. With nothing to report there
  // is no text at all, not an empty one.
  EXPECT_EQ(guest::upload_pill_text(2, 3, false), "3 uploads failed");
  EXPECT_EQ(guest::upload_pill_text(2, 0, false), "2 uploads waiting");
  EXPECT_EQ(guest::upload_pill_text(2, 3, true), "Uploading saved results");
  EXPECT_EQ(guest::upload_pill_text(0, 0, false), std::nullopt);
}

}  // namespace

namespace {

// Draws one guest screen at a time in a headless GUI and records the labels and buttons drawn.
// Tests look those up by text, click where they were drawn, and then check the session or the
// requests the screen made.
struct GuestScreens : Choices {
  headless::Gui gui;
  // Requests of the latest frame only, since each draw replaces them. It is empty before the first
  // draw.
  std::optional<app::BoothRequests> last;
  // The screen is a plain function pointer, so a lambda with captures does not fit. Screens with
  // another signature get a static adapter such as face_swap_styles.
  void draw(void (*screen)(App&, app::BoothRequests&)) {
    // The log is emptied for each frame, so find() answers for the last frame drawn and not for a
    // screen that was left earlier.
    probe_log::clear();
    // The window has a fixed place and size because a test may click at coordinates worked out by
    // hand from them.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 860));
    ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
    app::BoothRequests out;
    screen(app, out);
    ImGui::End();
    last = out;
  }
  static void face_swap_styles(App& a, app::BoothRequests&) { app::draw_face_swap_style_choice(a); }
  // The Horoscope mode's screen of its phase, as the booth page draws it.
  static void horoscope(App& a, app::BoothRequests& out) {
    app::Frame frame;
    // draw_phase reports whether it drew the phase, so a mode that does not handle its own phase
    // fails here instead of leaving a blank screen. ASSERT_TRUE needs a function that returns
    // void.
    ASSERT_TRUE(app::mode_hooks(BoothMode::Horoscope)->draw_phase(a, frame, BoothPhase::Horoscope, out));
  }
  // The Horoscope screen's requests of the last frame drawn.
  app::HoroscopeRequests horoscope_requests() const {
    // mode_requests may be null or belong to another mode. The cast gives null in both cases, and
    // the caller then gets requests with nothing set. A frame must have been drawn before this is
    // called.
    const auto* r = dynamic_cast<const app::HoroscopeRequests*>(last->mode_requests.get());
    return r ? *r : app::HoroscopeRequests{};
  }
  const probe_log::Item* find(ui::probe::Item::Kind k, std::string_view text) { return probe_log::find(k, text); }
  // Recording is a global switch, so the destructor turns it off again for the tests that follow.
  GuestScreens() { probe_log::set_recording(true); }
  ~GuestScreens() override { probe_log::set_recording(false); }
};

TEST_F(GuestScreens, FaceSwapStylesOfTheChosenTypeOrTheEmptyText) {
  open({"photo", "faceswap"}, "start", {{"t-1", 1}});
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::FaceSwap));
  app::pick_face_swap_type(app, "female");
  // The local name hides the member function, hence the explicit this->.
  auto draw = [&] { this->draw(face_swap_styles); };
  gui.frames(2, draw);
  EXPECT_TRUE(find(ui::probe::Item::Kind::Label, "Connect to load Face Swap Styles"));
  // The catalog is still empty, but being online changes the text: offline the guest is told to
  // connect, online that this type has no Styles.
  app_builder::given(app).online(true);
  gui.frame(draw);
  EXPECT_TRUE(find(ui::probe::Item::Kind::Label, "No Styles in this type"));

  // Two of the three Styles are female and have different owners, so the checks can tell whether
  // the owner is taken from the tapped card.
  app_builder::given(app).face_swap_style_cards({{"s-m", "owner-1", "Knight", "male"},
                                                 {"s-f1", "owner-1", "Queen", "female"},
                                                 {"s-f2", "owner-2", "Pilot", "female"}});
  // The catalog's order is kept, which makes "Pilot" the second entry. Without a chosen type the
  // result is empty, not the whole catalog.
  auto female = app::styles_of_type(app.face_swap.catalog, std::string("female"));
  ASSERT_EQ(female.size(), 2u);
  EXPECT_EQ(female[1]->name, "Pilot");
  EXPECT_TRUE(app::styles_of_type(app.face_swap.catalog, std::nullopt).empty());
  EXPECT_EQ(views::guest_choice::face_swap_style_columns(1150), 5);
  EXPECT_EQ(views::guest_choice::face_swap_style_columns(350), 1);
  // 1184 px of width: five columns of about 227; the second card is "Pilot".
  gui.frames(2, draw);
  EXPECT_TRUE(find(ui::probe::Item::Kind::Label, "Pilot"));
  // Five columns of 227 leave about 12 for each gap, so the second card starts near 8 + 239 and x
  // = 348 falls well inside it.
  gui.click(ImVec2(8 + 240 + 100, 160), draw);
  EXPECT_EQ(s().phase, BoothPhase::Capture);
  ASSERT_TRUE(s().face_swap_style);
  // The pair holds the owner first and the Style's id second.
  EXPECT_EQ(s().face_swap_style->first, "owner-2");
  EXPECT_EQ(s().face_swap_style->second, "s-f2");
  // The capture starter keeps refusing until the Face Swap job lands.
  app::request_booth_capture(app);
  EXPECT_EQ(app.shell.status, "Selected Face Swap Style is no longer available; choose another Style");
}

TEST_F(GuestScreens, DeferredTemplateTapComposesAndDiscardStartsOver) {
  open({"photo", "ai"}, "end", {{"a", 2}, {"b", 4}});
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::Photo));
  app::apply_photo_template_prompt(app, [] { return 0u; });
  // With both previews marked as failed, the cards are drawn without a preview loader, as the last
  // check of the test confirms.
  for (const char* id : {"a", "b"}) app_builder::given(app).template_preview_failed(id);
  // Used twice, because the first tap takes the session away from this screen.
  auto to_result_template = [&] { app_builder::given(app).guest_choosing_result_template({"p1", "p2", "p3"}, "b"); };
  auto draw = [&] { this->draw(app::draw_deferred_template_choice); };
  // Draws two frames so that the log matches the present state, then clicks the middle of the
  // button found. If the button is missing, ASSERT_TRUE leaves only this lambda, and the test
  // itself goes on.
  auto click = [&](std::string_view button) {
    gui.frames(2, draw);
    const probe_log::Item* item = find(ui::probe::Item::Kind::Button, button);
    ASSERT_TRUE(item) << button;
    gui.click(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2), draw);
  };
  to_result_template();
  gui.frames(2, draw);
  EXPECT_TRUE(find(ui::probe::Item::Kind::Label, "3 photo(s) captured"));
  EXPECT_FALSE(find(ui::probe::Item::Kind::Button, "b")) << "4 shots do not fit 3 photos";
  click("a");
  EXPECT_EQ(s().phase, BoothPhase::Processing);
  EXPECT_EQ(s().template_id, "a");
  EXPECT_TRUE(last->deferred_template_chosen) << "the Result is composed after the screen";
  EXPECT_EQ(app.shell.status, "Composing Result with the selected Template\u2026");

  // Back to the choice with all three photos, as the tap on "a" had moved the session on to
  // Processing.
  to_result_template();
  click("Discard and start over");
  EXPECT_EQ(s().phase, s().config.first_phase);
  EXPECT_EQ(app.shell.status, "");
  EXPECT_FALSE(app.templates.previews.loader);
}

TEST_F(GuestScreens, HoroscopeCatalogLoadRetryRoundAndContinue) {
  open({"photo", "horoscope"}, "start", {{"t-1", 1}});
  ASSERT_TRUE(guest::select_booth_mode(s(), BoothMode::Horoscope));
  auto draw = [&] { this->draw(horoscope); };
  gui.frame(draw);
  EXPECT_TRUE(find(ui::probe::Item::Kind::Label, "Loading card decks\u2026"));
  EXPECT_FALSE(horoscope_requests().load_horoscope_catalog) << "offline: nothing is loaded";
  app_builder::given(app).online(true);
  gui.frame(draw);
  EXPECT_TRUE(horoscope_requests().load_horoscope_catalog) << "the load starts by itself";
  // Nothing in this test carries out the load request, so it is the error text alone that stops
  // the next frame from asking again.
  app_builder::given(app).status_line(app_builder::Line::Horoscope, "Horoscope catalog unavailable");
  gui.frame(draw);
  EXPECT_FALSE(horoscope_requests().load_horoscope_catalog) << "after an error only the button retries";
  EXPECT_TRUE(find(ui::probe::Item::Kind::Button, "Retry card catalog"));

  app_builder::given(app).status_line(app_builder::Line::Horoscope, "");
  horoscope::HoroscopeCatalog catalog;
  catalog.decks = {{"deck", "Deck", true, {{"c1", "The Sun", "male"}, {"c2", "The Moon", "female"}}}};
  app_builder::given(app).horoscope_catalog(catalog);
  horoscope_session::HoroscopeRound round;
  round.id = "0d6c1f0e-8b1c-4c35-9a59-0c7d13a9e001";
  // The round belongs to the App's present account, so the Event is what sets it apart from a
  // round that may be kept.
  round.accountId = app.account.account_id.value_or("");
  round.eventId = "ev-other";
  round.cards = {{"deck", "c1", "The Sun"}};
  round.selectedCard = round.cards[0];
  app_builder::given(app).horoscope_round(round);
  gui.frame(draw);
  // No round at all and a round of some other origin both pass, since either way the one for
  // "ev-other" is gone.
  EXPECT_TRUE(!app.horoscope.horoscope_round || app.horoscope.horoscope_round->eventId != "ev-other")
      << "a round of another Event is dropped";
  round.eventId = "ev-9";
  // With the birthday enabled but not given, the screen asks for it first and holds the cards
  // back.
  round.birthDateEnabled = true;
  round.cards = {{"deck", "c1", "The Sun"}, {"deck", "c2", "The Moon"}};
  round.selectedCard.reset();
  app_builder::given(app).horoscope_round(round);
  gui.frames(2, draw);
  EXPECT_FALSE(find(ui::probe::Item::Kind::Button, "The Sun")) << "no cards before the birthday";
  EXPECT_TRUE(find(ui::probe::Item::Kind::Button, "Use birthday"));
  // Starts from the round stored in the App, not from the local one, so only the birthday and the
  // card differ from what the screen last worked with.
  auto dated = *app.horoscope.horoscope_round;
  dated.birthDate = "2000-07-14";
  dated.selectedCard = round.cards[1];
  app_builder::given(app).horoscope_round(dated);
  gui.frames(2, draw);
  ASSERT_TRUE(find(ui::probe::Item::Kind::Button, "The Moon"));
  const probe_log::Item* go = find(ui::probe::Item::Kind::Button, "Continue to Horoscope photo");
  ASSERT_TRUE(go);
  // The button's middle is computed before click() draws again, because drawing clears the log
  // that go points into.
  gui.click(ImVec2((go->min.x + go->max.x) / 2, (go->min.y + go->max.y) / 2), draw);
  EXPECT_EQ(s().phase, BoothPhase::Capture);
  EXPECT_EQ(app.shell.status, "Take one Horoscope photo");
  // The capture needs the complete round of the session's Event: without a chosen card it is refused.
  auto unchosen = *app.horoscope.horoscope_round;
  unchosen.selectedCard.reset();
  app_builder::given(app).horoscope_round(unchosen);
  app::request_booth_capture(app);
  EXPECT_EQ(app.shell.status, "Choose and save a Horoscope card first");
}

}  // namespace
