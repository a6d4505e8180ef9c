// The card layout editor service against the fake back end: the load with its version, the save
// with the version it started from (a stale one refused by the back end), and the reply checks.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "fakes/fake_horoscope.h"
#include "horoscope/layout_editor.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

namespace hc = horoscope_card;
using Json = nlohmann::json;

// The order of the members matters: the fake and the client are built on the back end, so it must
// exist before them and outlive them. Each test gets a new set, so a layout saved in one does not
// show up in the other.
struct HoroscopeLayoutEditor : ::testing::Test {
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeHoroscope fake{backend};
  api::ApiClient client = upload_test::signed_in_client(backend, "u1");
};

TEST_F(HoroscopeLayoutEditor, LoadThenSaveWithTheVersion) {
  auto fresh = hc::load_layout_editor(client, "u1", "fortune-12", "f2");
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(fresh->version, "") << "no shared layout yet";
  // A card without a shared layout still loads with three layers, so the editor has something to
  // start from.
  EXPECT_EQ(fresh->layers.size(), 3u);

  fresh->layers[0].x = 120;
  auto saved = hc::save_card_layout(client, "u1", *fresh);
  ASSERT_TRUE(saved) << saved.error();
  // The version that came with the load goes back as expectedVersion. The empty one says that the
  // edit started when nothing was shared yet, which is how the back end can notice a change made
  // in between.
  EXPECT_EQ(fake.last_layout_body()["expectedVersion"], "");
  EXPECT_EQ(fake.last_layout_body()["imageLayers"].size(), 3u);
  EXPECT_FALSE(saved->version.empty());
  EXPECT_EQ(saved->layers[0].x, 120);
  auto again = hc::load_layout_editor(client, "u1", "fortune-12", "f2").value();
  // The comparison includes the version, so the next edit would start from the saved state.
  EXPECT_EQ(again, *saved) << "the shared layout is what loads now";

  // The first edit's version is stale now: the back end's refusal comes through as its text.
  EXPECT_EQ(hc::save_card_layout(client, "u1", *fresh).error(), "409: Card layout was changed on another device");

  auto shared = hc::load_layout_editor(client, "u1", "tarot-major", "star").value();
  EXPECT_EQ(shared.version, "v1");
  EXPECT_EQ(shared.layers[0].id, "reading");
}

TEST_F(HoroscopeLayoutEditor, RefusedBeforeSendingAndReplyChecks) {
  const auto layout = hc::load_layout_editor(client, "u1", "fortune-12", "f1").value();
  EXPECT_EQ(hc::load_layout_editor(client, "u.1", "fortune-12", "f1").error(), "Invalid Horoscope editor identity");
  EXPECT_EQ(hc::load_layout_editor(client, std::string(129, 'u'), "fortune-12", "f1").error(),
            "Invalid Horoscope editor identity");
  auto twice = layout;
  twice.layers[1].id = twice.layers[0].id;
  auto no_text = layout;
  // Only the second layer is taken out. The layout is refused without it, although two valid
  // layers remain.
  no_text.layers.erase(no_text.layers.begin() + 1);
  auto many = layout;
  // Each copy gets the current count added to its id, starting with 4 for the three loaded layers.
  // The ids therefore stay different, and the number of 21 layers is the only thing wrong.
  while (many.layers.size() < 21)
    many.layers.push_back(many.layers[0]), many.layers.back().id += std::to_string(many.layers.size());
  for (const auto* bad : {&twice, &no_text, &many})
    EXPECT_EQ(hc::save_card_layout(client, "u1", *bad).error(), "Invalid Horoscope card layout");
  // For the same bad account the save answers with the layout message, while the load names the
  // identity.
  EXPECT_EQ(hc::save_card_layout(client, "u.1", layout).error(), "Invalid Horoscope card layout");
  EXPECT_EQ(fake.layout_saves(), 0) << "nothing sent";

  // Installs a well-formed reply with one change, saves the layout and gives back "ok" or the
  // error. The change is captured by copy because the fake keeps the function after this call has
  // returned.
  auto reply = [&](auto change) {
    fake.set_layout_reply([change](const Json& body) {
      Json layout{{"deckId", body["deckId"]},
                  {"cardId", body["cardId"]},
                  {"version", "v9"},
                  {"imageLayers", body["imageLayers"]}};
      Json out{{"layout", layout}};
      change(out);
      return out;
    });
    auto r = hc::save_card_layout(client, "u1", layout);
    return r ? std::string("ok") : r.error();
  };
  // The unchanged reply is accepted, so each failure below is due to its one change.
  EXPECT_EQ(reply([](Json&) {}), "ok");
  EXPECT_EQ(reply([](Json& j) { j.erase("layout"); }), "Saved Horoscope layout missing");
  EXPECT_EQ(reply([](Json& j) { j["layout"]["cardId"] = "f9"; }), "Saved Horoscope card changed identity");
  EXPECT_EQ(reply([](Json& j) { j["layout"]["version"] = ""; }), "Saved Horoscope version missing");
  // A version that is not a text is treated like a missing one.
  EXPECT_EQ(reply([](Json& j) { j["layout"]["version"] = 3; }), "Saved Horoscope version missing");
  EXPECT_EQ(reply([](Json& j) { j["layout"].erase("imageLayers"); }), "Saved Horoscope layers missing");
  // The reply must hold as many layers as were sent. One fewer is invalid even if the rest are
  // sound, and so is a position out of range in the next case.
  EXPECT_EQ(reply([](Json& j) { j["layout"]["imageLayers"].erase(0); }), "Saved Horoscope layers invalid");
  EXPECT_EQ(reply([](Json& j) { j["layout"]["imageLayers"][0]["x"] = 5000; }), "Saved Horoscope layers invalid");
  // The back end's values (not their number) may differ: they are what comes back.
  fake.set_layout_reply([](const Json& body) {
    Json layers = body["imageLayers"];
    layers[0]["fontSize"] = 50;
    return Json{{"layout",
                 {{"deckId", body["deckId"]}, {"cardId", body["cardId"]}, {"version", "v3"}, {"imageLayers", layers}}}};
  });
  auto saved = hc::save_card_layout(client, "u1", layout).value();
  // The caller gets the size the back end stored, 50, and not the one it sent, so the editor shows
  // what is really shared.
  EXPECT_EQ(saved.layers[0].fontSize, 50);
  EXPECT_EQ(saved.version, "v3");
}

}  // namespace
