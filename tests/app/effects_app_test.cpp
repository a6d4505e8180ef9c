// The Effects settings in App: the Filters and Stickers pages' actions and the per-account reload,
// and a guest's decoration from the result screen to the uploaded Result: a synthetic camera
// visit, a stroke, a Sticker and "B&W" saved, the pristine image kept, the decorated one uploaded.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/effects_pages.h"
#include "app/guest_choice.h"
#include "app/jobs_booth.h"
#include "app/jobs_capture.h"
#include "app/jobs_results.h"
#include "app/result_screen.h"
#include "app/steps.h"
#include "base/fsutil.h"
#include "core/core.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_uploads.h"
#include "headless.h"
#include "image/codec.h"
#include "platform/synthetic_camera.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "template_store_fixture.h"
#include "templates/template_media.h"
#include "test_support.h"
#include "upload_test_support.h"
#include "uploads/upload_worker.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace tsf = template_store_fixture;
using guest::BoothMode;
using guest::BoothPhase;

const std::string kHeart = "\u2764\uFE0F";

// Encodes a picture of one opaque colour and hands the PNG back as a string. The string is built
// from an iterator range, so zero bytes inside the PNG do not cut it short.
std::string png_text(std::uint32_t w, std::uint32_t h) {
  auto png = image::encode_png(image::RgbaImage(w, h, 1, 2, 3, 255)).value();
  return {png.begin(), png.end()};
}

// One signed-in account with an Effects folder and a picture to import. The data directory is
// declared before the App, so it exists when the App is built and is removed only after the App is
// gone.
struct EffectsApp : ::testing::Test {
  test_support::TempDataDir data;
  app::App app;
  fs::path folder;
  fs::path picked;

  // The account id goes in first: the same "acct-1" gives the folder the tests read back from,
  // which has to be the one the App saves to.
  void SetUp() override {
    app_builder::given(app).account_id("acct-1");
    folder = template_media::effects_folder("acct-1").value();
    picked = data.root() / "in" / "Badge.png";
    ASSERT_TRUE(fsutil::write_file_atomic(picked, png_text(8, 8)));
  }
  void act(const settings_ui::EffectsPageAction& a) {
    app::apply_effects_page_action(app, a, app::effects_folder_of(app), [&] { return std::optional(picked); });
  }
};

TEST_F(EffectsApp, PageActionsSaveImportAndRemove) {
  app_builder::given(app).effects_form([](auto& e) { e.enabledFilters = {"none", "warm"}; });
  act(settings_ui::SaveEffects{});
  EXPECT_EQ(app.effects.status, "Effects saved");
  // Read back from the store, not from the form, so the status text alone does not pass for a
  // save.
  EXPECT_EQ(live_view::load_effects_settings(folder)->enabledFilters, app.effects.settings.enabledFilters);

  // A filter list without "none" is refused, while the same "warm" beside "none" was saved above.
  app_builder::given(app).effects_form([](auto& e) { e.enabledFilters = {"warm"}; });
  act(settings_ui::SaveEffects{});
  EXPECT_EQ(app.effects.status, "Could not save Effects: Invalid effects settings");
  // A valid list goes back into the form, because the Sticker actions below work on the same
  // settings.
  app_builder::given(app).effects_form([](auto& e) { e.enabledFilters = {"none"}; });

  act(settings_ui::UploadSticker{});
  EXPECT_EQ(app.effects.status, "Sticker imported");
  ASSERT_EQ(app.effects.settings.customStickers.size(), 1u);
  // The Sticker takes its name from the file without the extension: Badge.png becomes "Badge".
  EXPECT_EQ(app.effects.settings.customStickers[0].name, "Badge");

  // A cancelled dialog leaves everything, the status text included.
  app::apply_effects_page_action(app, settings_ui::UploadSticker{}, folder, [] { return std::nullopt; });
  EXPECT_EQ(app.effects.status, "Sticker imported");

  // Removing an id no Sticker has still switches to "custom", saves and reports.
  live_view::set_sticker_source(app.effects.settings, "standard");
  act(settings_ui::RemoveSticker{"nobody"});
  EXPECT_EQ(app.effects.status, "Sticker removed from selection");
  EXPECT_EQ(app.effects.settings.stickerSource, "custom");
  // The two entries are the empty one and the imported Sticker's own; removing that Sticker below
  // leaves only the empty one.
  EXPECT_EQ(app.effects.settings.enabledStickers.size(), 2u);
  act(settings_ui::RemoveSticker{app.effects.settings.customStickers[0].id});
  EXPECT_TRUE(app.effects.settings.customStickers.empty());
  // The removal is already in the store here with no SaveEffects after it, so RemoveSticker saves
  // by itself.
  EXPECT_EQ(live_view::load_effects_settings(folder)->enabledStickers, std::vector<std::string>{""});

  // Signed out or in preview mode nothing is stored.
  app_builder::given(app).preview(true);
  act(settings_ui::SaveEffects{});
  EXPECT_EQ(app.effects.status, "Effects storage unavailable");
}

TEST_F(EffectsApp, AccountSwitchLoadsTheAccountsRecord) {
  // This record is written straight to the folder, past the App, so only the reload can bring
  // "mono" into its settings.
  live_view::EffectsSettings stored = live_view::default_effects_settings();
  stored.enabledFilters = {"none", "mono"};
  ASSERT_TRUE(live_view::save_effects_settings(stored, folder));
  app::reload_account_effects(app);
  EXPECT_EQ(app.effects.settings, stored);

  // Another account whose document is broken: the default, with the reason on the status line.
  app_builder::given(app).account_id("acct-2");
  // Written as raw text under the settings key, because save_effects_settings refuses invalid
  // settings and could not store such a document.
  ASSERT_TRUE(store::put_setting(live_view::effects_settings_key(template_media::effects_folder("acct-2").value()),
                                 "{\"enabledFilters\":[]}"));
  app::reload_account_effects(app);
  // The App still held the first account's "none" and "mono" before this reload, so the check also
  // shows that one account's settings do not stay for the next.
  EXPECT_EQ(app.effects.settings, live_view::default_effects_settings());
  EXPECT_EQ(app.shell.status, "Could not load Effects: Invalid effects settings");

  app_builder::given(app).no_account();
  // The form is changed first; otherwise the defaults left by the step before would pass the check
  // even if the reload did nothing.
  app_builder::given(app).effects_form([](auto& e) { e.enabledFilters = {"none"}; });
  app::reload_account_effects(app);
  EXPECT_EQ(app.effects.settings, live_view::default_effects_settings());
}

TEST_F(EffectsApp, FilterListAndStickerLimitOnTheResultScreen) {
  live_view::EffectsSettings& s = app.effects.settings;
  s.customFilters = {{"mine", "My look", 100, 100, 100, 0, 0}, {"off", "Off", 100, 100, 100, 0, 0}};
  // The order here is mixed on purpose for the check: the choices come out with the built-in
  // filters first in their own order and the custom one last. "off" is defined but not enabled, so
  // it is left out.
  s.enabledFilters = {"mine", "soft", "none", "mono"};
  auto choices = guest::result_filter_choices(s);
  std::vector<std::string> labels;
  for (const auto& c : choices) labels.push_back(c.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Original", "B&W", "Soft", "My look"}));
  // filter_label gets no settings to look in, so a custom filter's id comes back unchanged; "My
  // look" is found only through result_filter_choices.
  EXPECT_EQ(guest::filter_label("mine"), "mine");

  headless::Gui gui;
  // 29 Stickers are put in place directly, without textures. The next add makes 30 and loads the
  // one texture for the heart; the add after that meets the limit and changes nothing.
  app_builder::given(app).placed_stickers(std::vector<app::PlacedSticker>(29, app::PlacedSticker{kHeart}));
  guest::add_result_sticker(app, kHeart);
  EXPECT_EQ(app.results.placed_stickers.size(), 30u);
  EXPECT_EQ(app.results.sticker_textures.size(), 1u);
  guest::add_result_sticker(app, kHeart);
  EXPECT_EQ(app.shell.status, "Maximum 30 Result Stickers");
  EXPECT_EQ(app.results.placed_stickers.size(), 30u);

  // The list is emptied first, so that the refusal comes from the unknown Sticker and not from the
  // limit of 30.
  app_builder::given(app).placed_stickers({});
  guest::add_result_sticker(app, "no-such-sticker");
  EXPECT_EQ(app.shell.status, "Could not add Sticker: Unknown Sticker");
  EXPECT_TRUE(app.results.placed_stickers.empty());
}

// ---- a whole decorated visit

nlohmann::json event() {
  return {{"id", "ev-1"},
          {"name", "Party"},
          {"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {tsf::kIdA}}}}};
}

// A booth visit ready for its photo, with a fake back end to upload to. The uploads fake holds on
// to the backend, so it is declared after it and destroyed before it.
struct DecoratedVisit : ::testing::Test, tsf::StoreFixture {
  headless::Gui gui;
  fakes::FakeBackend backend;
  fakes::FakeUploads uploads{backend};
  app::App app;
  app::Frame frame;

  void SetUp() override {
    tsf::Json doc = tsf::doc_named(tsf::kIdA, "One");
    // One shot completes the Result, and its slot starts at the corner and spans 600 × 400, so the
    // pixels checked later lie on the photo. The Template has to be stored before the session
    // starts.
    doc["shotCount"] = 1;
    doc["slots"] = tsf::Json::array({tsf::Json{{"x", 0}, {"y", 0}, {"width", 600}, {"height", 400}}});
    put(tsf::kIdA, doc);
    app_builder::given(app).on_page("booth").account_id(account).events({event()}).active_event("ev-1");
    app::construct_results(app);                 // the result editor
    app::start_booth_session(app, event(), {});  // one mode: on the Template choice
    frame.now = app::Clock::now();
  }
  // Applies one guest action to the App's state and collects in `out` what it asks for. Saving
  // happens only when run_result_commands is given that `out`.
  void act(const guest::ResultAction& a, app::ResultScreenRequests& out) {
    guest::apply_result_action(app, frame, guest::result_settings(&app.account.events[0]), false, a, out);
  }
};

TEST_F(DecoratedVisit, StrokeStickerAndMonoAreSavedAndTheDecoratedImageUploaded) {
  test_support::ScopedEnv camera(platform::kSyntheticCameraVar, "sizes=1280x720");
  ASSERT_TRUE(guest::choose_template(*app.booth.session, tsf::kIdA, 1));
  app::start_capture(app);
  // The capture runs beside the test and each poll takes in what has arrived; an empty capture_rx
  // means it has ended. 2000 polls 5 ms apart give it at least ten seconds, after which the status
  // check fails the test.
  for (int i = 0; i < 2000 && app.results.capture_rx; ++i) {
    app::poll_capture_rx(app, frame);
    if (app.results.capture_rx) std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(app.shell.status, "Result saved locally");
  const fs::path result = *app.booth.session->result_path;
  const std::string undecorated = fsutil::read_file(result).value();
  // Marked as saved beforehand, so that the check after the stroke shows that drawing clears the
  // mark and saving sets it again.
  app_builder::given(app).result_saved(true);

  app::ResultScreenRequests out;
  act(guest::SetDrawMode{true}, out);
  act(guest::BeginStroke{10, 10}, out);
  act(guest::ExtendStroke{10, 10}, out);  // the same point is not added twice
  act(guest::ExtendStroke{30, 10}, out);
  ASSERT_EQ(app.results.strokes.size(), 1u);
  EXPECT_EQ(app.results.strokes[0].points.size(), 2u);
  EXPECT_FALSE(app.booth.result_saved);
  act(guest::AddSticker{kHeart}, out);
  ASSERT_EQ(app.results.placed_stickers.size(), 1u);
  act(guest::ChooseFilter{"mono"}, out);
  act(guest::SaveDecoration{}, out);
  ASSERT_TRUE(out.save_decoration);
  app::run_result_commands(app, frame, out);
  ASSERT_EQ(app.shell.status, "Result decoration saved locally");
  EXPECT_TRUE(app.booth.result_saved);

  // The pristine picture is kept beside the Result; the Result holds the decoration.
  EXPECT_EQ(fsutil::read_file(result.parent_path() / "result-original.png").value(), undecorated);
  const std::string decorated = fsutil::read_file(result).value();
  auto pic =
      image::decode(std::span(reinterpret_cast<const std::uint8_t*>(decorated.data()), decorated.size())).value();
  ASSERT_EQ(pic.width, 600u);
  // Halfway along the stroke: 20 % of 600 is 120 and 10 % of 400 is 40. The line keeps its red
  // although "mono" is chosen, so the filter changes the photo and not the drawing on it.
  const std::uint8_t* line = pic.at(120, 40);  // on the stroke from (10 %, 10 %) to (30 %, 10 %)
  EXPECT_EQ((std::array{line[0], line[1], line[2]}), (std::array<std::uint8_t, 3>{239, 68, 68}));
  const std::uint8_t* grey = pic.at(500, 350);  // the photo, in black and white
  EXPECT_EQ(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
  // (300, 200) is the middle of the 600 × 400 picture, where an added Sticker lands until it is
  // moved.
  const std::uint8_t* centre = pic.at(300, 200);  // under the heart
  auto raw = image::decode(std::span(reinterpret_cast<const std::uint8_t*>(undecorated.data()), undecorated.size()));
  EXPECT_NE(std::vector<std::uint8_t>(centre, centre + 3),
            std::vector<std::uint8_t>(raw->at(300, 200), raw->at(300, 200) + 3));

  // A second save starts again from the pristine picture.
  app_builder::given(app).decoration("none").placed_stickers({});
  app::ResultScreenRequests again;
  again.save_decoration = true;
  app::run_result_commands(app, frame, again);
  ASSERT_EQ(app.shell.status, "Result decoration saved locally");
  auto plain = fsutil::read_file(result).value();
  // Decoded pixels are compared, since encoding again need not give the same bytes. They match the
  // first picture only if the stroke, the heart and the grey of the earlier save are all gone.
  EXPECT_EQ(image::decode(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size())).value(), *raw);

  // Decorate once more and upload: the back end receives the decorated picture.
  app_builder::given(app).decoration("mono");
  app::ResultScreenRequests last;
  last.save_decoration = true;
  app::run_result_commands(app, frame, last);
  ASSERT_EQ(app.shell.status, "Result decoration saved locally");
  const std::string uploaded_bytes = fsutil::read_file(result).value();
  api::ApiClient client = upload_test::signed_in_client(backend, account);
  auto queue = upload_queue::load_queue(core::app_data_dir().value(), account).value();
  // Three decoration saves still leave a single upload job for the Result.
  ASSERT_EQ(queue.jobs.size(), 1u);
  // run_job returns the reason for a failure, so an empty optional means the upload succeeded.
  EXPECT_EQ(upload_queue::run_job(queue, core::app_data_dir().value(), account, queue.jobs[0].id, client,
                                  [](std::uint8_t) {}),
            std::nullopt);
  auto sent = uploads.results();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].image, uploaded_bytes);
  EXPECT_NE(sent[0].image, undecorated);

  // After the upload began the decoration can no longer change.
  app::ResultScreenRequests late;
  late.save_decoration = true;
  // The same request that saved three times before is now refused, because the job above has run.
  app::run_result_commands(app, frame, late);
  EXPECT_EQ(app.shell.status, "Could not edit Result: Result can no longer be edited after upload starts");
}

}  // namespace
