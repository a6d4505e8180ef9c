// The Screen page's Event save: sent only for changed settings of the active Event.
#include "app/screen_page.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using event_settings::EventSettings;

nlohmann::json event(const std::string& id) {
  return {{"id", id}, {"name", "Party"}, {"boothSettings", {{"enabledModes", {"photo", "animated"}}}}};
}

TEST(ScreenEventSave, OnlyChangedSettingsOfTheActiveEventAreSent) {
  const std::vector<nlohmann::json> events = {event("ev-0"), event("ev-1")};
  const EventSettings unchanged = event_settings::parse_event_settings(events[1]).value();
  struct Case {
    const char* what;
    std::function<void(EventSettings&)> change;
    std::string active = "ev-1";
    bool sent;
  };
  const Case cases[] = {
      {"unchanged", [](EventSettings&) {}, "ev-1", false},
      {"a result switch", [](EventSettings& s) { s.resultPrintEnabled = !s.resultPrintEnabled; }, "ev-1", true},
      {"a mode", [](EventSettings& s) { s.enabledModes = {"photo"}; }, "ev-1", true},
      {"the frame duration", [](EventSettings& s) { s.animatedFrameDuration = 1.0; }, "ev-1", true},
      {"working copy of another Event", [](EventSettings& s) { s.countdownVoiceEnabled = false; }, "ev-0", false},
      {"no active Event", [](EventSettings& s) { s.countdownVoiceEnabled = false; }, "", false},
  };
  for (const auto& c : cases) {
    EventSettings working = unchanged;
    c.change(working);
    auto sent = app::screen_event_to_save(working, c.active, events);
    EXPECT_EQ(sent.has_value(), c.sent) << c.what;
    if (sent) {
      EXPECT_EQ((*sent)["id"], "ev-1") << c.what;
    }
  }
  EXPECT_FALSE(app::screen_event_to_save(std::nullopt, "ev-1", events));
  EXPECT_FALSE(app::screen_event_to_save(unchanged, "ev-1", std::vector<nlohmann::json>{event("ev-0")}));
}

}  // namespace
