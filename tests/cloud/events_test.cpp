/*
 * Drives the Event calls of the client against a fake back end that the test scripts route by
 * route, and checks both what is sent and what is made of the reply. The name rules are plain
 * function calls with no server. The fixture's handlers keep the latest request body, so a test
 * makes a call and then compares that body. Activation is different: it works on the session saved
 * on disk, so the order in which the test writes that file and makes its calls matters.
 */
#include "cloud/events.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "cloud/session.h"
#include "fakes/fake_backend.h"
#include "test_support.h"

namespace {

using nlohmann::json;

TEST(Events, DefaultNameProposal) {
  EXPECT_EQ(cloud::next_default_event_name({}), "New Event");
  // Names count as taken after trimming and without regard to case, and a name that is not a
  // string is passed over. Here "New Event" and " new event copy " use up the first two proposals,
  // so the numbering starts at 2.
  std::vector<json> taken = {json{{"name", "New Event"}}, json{{"name", " new event copy "}}, json{{"name", 7}}};
  EXPECT_EQ(cloud::next_default_event_name(taken), "New Event Copy 2");
  taken.push_back(json{{"name", "NEW EVENT COPY 2"}});
  EXPECT_EQ(cloud::next_default_event_name(taken), "New Event Copy 3");
}

TEST(Events, NameRule) {
  EXPECT_EQ(cloud::check_event_name("  Party  ").value(), "Party");
  EXPECT_EQ(api::api_error_display(cloud::check_event_name("   ").error()),
            "Event name must contain 1\u2013120 characters");
  std::string two_bytes;
  // Each character is two bytes in UTF-8, so this is 240 bytes but 120 characters. It passes
  // because the limit counts characters; one more makes 121 and is refused.
  for (int i = 0; i < 120; ++i) two_bytes += "\xC3\xA4";
  EXPECT_TRUE(cloud::check_event_name(two_bytes));
  EXPECT_FALSE(cloud::check_event_name(two_bytes + "\xC3\xA4"));
}

class EventsBackend : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  // Members are initialised in the order they are declared, so backend must stay above client,
  // whose initialiser asks it for its origin.
  api::ApiClient client = api::new_client(backend.origin()).value();
  // Overwritten by each request that reaches a SetUp handler, so compare it before making the next
  // call.
  json last_body;
  void SetUp() override {
    backend.route("POST", "/api/admin/events", [this](const fakes::FakeRequest& r) {
      last_body = r.json();
      return fakes::FakeReply::json(200, {{"event", {{"id", "ev9"}, {"name", last_body["name"]}}}});
    });
    backend.route("PATCH", "/api/admin/events/([^/]+)", [this](const fakes::FakeRequest& r) {
      last_body = r.json();
      // A 200 reply that holds no event: rename_event has to turn it into "Event missing" rather
      // than trust the status.
      if (r.matches[0] == "nobody") return fakes::FakeReply::json(200, {{"ok", true}});
      return fakes::FakeReply::json(200, {{"event", {{"id", r.matches[0]}, {"name", last_body["name"]}}}});
    });
  }
};

TEST_F(EventsBackend, CreateAndRename) {
  auto created = cloud::create_event(client, "user_1", "  Party  ");
  ASSERT_TRUE(created) << api::api_error_display(created.error());
  EXPECT_EQ((*created)["id"], "ev9");
  EXPECT_EQ(last_body, (json{{"user", "user_1"}, {"name", "Party"}}));
  EXPECT_EQ(cloud::rename_event(client, "user_1", "ev9", "Gala").value()["name"], "Gala");
  EXPECT_EQ(api::api_error_display(cloud::rename_event(client, "user_1", "nobody", "Gala").error()), "Event missing");
  // The id a.b would match the PATCH route above, so a request sent for it would raise this count.
  // An unchanged count shows the id was refused before sending.
  int before = backend.count("PATCH", "/api/admin/events/a.b");
  EXPECT_TRUE(cloud::rename_event(client, "user_1", "a.b", "x").error().is<api::ApiError::InvalidPath>());
  EXPECT_TRUE(cloud::rename_event(client, "user_1", "a/b", "x").error().is<api::ApiError::InvalidPath>());
  EXPECT_EQ(backend.count("PATCH", "/api/admin/events/a.b"), before);
}

TEST_F(EventsBackend, RequestBodiesAreSentByteForByte) {
  std::string sent;
  // The inner lambda copies reply, because the parameter is gone once capture returns, while sent
  // is shared by reference so that the test can read it.
  auto capture = [&](json reply) {
    return [&sent, reply](const fakes::FakeRequest& r) {
      sent = r.body;
      return fakes::FakeReply::json(200, reply);
    };
  };
  // These routes have to win over the ones from SetUp for the same paths, since only they fill
  // sent.
  backend.route("POST", "/api/admin/events", capture({{"event", {{"id", "ev9"}}}}));
  backend.route("PATCH", "/api/admin/events/ev9", capture({{"event", {{"id", "ev9"}}}}));
  backend.route("PATCH", "/api/events/ev9", capture({{"event", {{"id", "ev9"}, {"galleryCode", "G1"}}}}));
  struct Case {
    const char* what;
    std::function<bool()> call;
    const char* body;
  } cases[] = {
      {"create", [&] { return bool(cloud::create_event(client, "user_1", "  Party  ")); },
       R"({"name":"Party","user":"user_1"})"},
      {"rename", [&] { return bool(cloud::rename_event(client, "user_1", "ev9", "Gala \u0e07")); },
       "{\"name\":\"Gala \u0e07\",\"user\":\"user_1\"}"},
      {"public gallery", [&] { return bool(cloud::enable_public_gallery(client, "user_1", "ev9")); },
       R"({"publicGalleryEnabled":true,"user":"user_1"})"},
  };
  for (const auto& c : cases) {
    // Without this, a call that sent nothing could be judged by the body of the case before it.
    sent.clear();
    ASSERT_TRUE(c.call()) << c.what;
    EXPECT_EQ(sent, c.body) << c.what;
  }
}

TEST_F(EventsBackend, PublicGalleryLinkRules) {
  // A returned link is used if it is not blank; otherwise the link is built from the gallery code,
  // as in origin + "g/AB12". Plain http passes for localhost but not for 192.168.1.4. With neither
  // link nor code the call fails, and so it does when the event itself is absent.
  struct Case {
    json reply;
    std::string link;  // "" = the error text below
    std::string error;
  } cases[] = {
      {{{"event", {{"id", "e"}, {"galleryCode", "AB12"}}}}, backend.origin() + "g/AB12", ""},
      {{{"event", {{"id", "e"}, {"galleryCode", "AB12"}}}, {"publicGalleryUrl", "   "}},
       backend.origin() + "g/AB12",
       ""},
      {{{"event", {{"id", "e"}}}, {"publicGalleryUrl", "https://g.example/x"}}, "https://g.example/x", ""},
      {{{"event", {{"id", "e"}}}, {"publicGalleryUrl", "http://localhost:8080/g"}}, "http://localhost:8080/g", ""},
      {{{"event", {{"id", "e"}}}, {"publicGalleryUrl", "http://192.168.1.4/g"}}, "", "Invalid Public Gallery link"},
      {{{"event", {{"id", "e"}}}}, "", "Public Gallery link was not returned by Backend"},
      {{{"ok", true}}, "", "Event missing"},
  };
  for (const auto& c : cases) {
    // Registers the same path again on each pass, so the newest reply must replace the previous
    // one.
    backend.route("PATCH", "/api/events/ev1",
                  [&](const fakes::FakeRequest&) { return fakes::FakeReply::json(200, c.reply); });
    auto r = cloud::enable_public_gallery(client, "user_1", "ev1");
    if (c.link.empty()) {
      ASSERT_FALSE(r) << c.reply.dump();
      EXPECT_EQ(api::api_error_display(r.error()), c.error);
    } else {
      ASSERT_TRUE(r) << c.reply.dump() << ": " << api::api_error_display(r.error());
      EXPECT_EQ(r->second, c.link);
    }
  }
}

TEST_F(EventsBackend, ActivationGoesThroughTheSessionFile) {
  std::vector<json> events = {json{{"id", "ev1"}}, json{{"id", "ev2"}}};
  // No session has been saved yet, but ev3 is missing from the list and that is reported first.
  // Only a listed event, as in the next check, gets as far as "Account session missing".
  EXPECT_EQ(api::api_error_display(auth::select_active_event("u1", "ev3", events).error()),
            "Event is not available on this Desktop");
  EXPECT_EQ(api::api_error_display(auth::select_active_event("u1", "ev1", events).error()), "Account session missing");
  auto path = session::session_file_path().value();
  session::AccountSession s;
  s.origin = backend.origin();
  s.userId = "u1";
  s.accountName = "Operator";
  s.cookie = "c";
  s.deviceToken = "t";
  // ev2 is still in the events list, so it passes that check and is stopped by this entry instead.
  s.removedEventIds = {"ev2"};
  ASSERT_TRUE(session::save_session(path, s));
  EXPECT_EQ(api::api_error_display(auth::select_active_event("u2", "ev1", events).error()), "Account changed");
  EXPECT_EQ(api::api_error_display(auth::select_active_event("u1", "ev2", events).error()),
            "Event was removed from this Desktop");
  ASSERT_TRUE(auth::select_active_event("u1", "ev1", events));
  // Reads the file again, which shows that the choice was stored and not merely accepted.
  EXPECT_EQ(session::load_session(path).value()->activeEventId, "ev1");
}

}  // namespace
