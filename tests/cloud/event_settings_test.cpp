/*
 * Checks how an Event's JSON is read into EventSettings, how edits change those settings, and how
 * they are written back as a PATCH body. The first group of tests works on values alone; the
 * EventSettingsSave tests send the bodies through a client to a fake back end. Reading tolerates
 * bad members by dropping them or taking defaults, while writing starts from the original Event so
 * that members the program does not know survive. Mode ids come back in one fixed order whatever
 * order they arrived in.
 */
#include "cloud/event_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

namespace {

using EventMode = mode_identity::Mode;
using nlohmann::json;
using Strings = std::vector<std::string>;

// For Events that must be readable: value() throws on a refused one, so refusals are tested by
// calling the parser directly.
event_settings::EventSettings parse(const char* text) {
  return event_settings::parse_event_settings(json::parse(text)).value();
}

TEST(EventSettings, ReadsModesFromTheRightSource) {
  // A list inside boothSettings wins, and the top-level one is used when boothSettings has none.
  // In the third row the ids are sorted into table order, the second "photo" goes and "nope" is
  // dropped, leaving photo, horoscope. An empty list or a value that is not a list reads as photo.
  struct Case {
    const char* event;
    Strings modes;
  } cases[] = {
      {R"({"id":"e","enabledModes":["ai"]})", {"ai"}},
      {R"({"id":"e","boothSettings":{},"enabledModes":["ai"]})", {"ai"}},
      {R"({"id":"e","boothSettings":{"enabledModes":["horoscope","photo","photo","nope"]}})", {"photo", "horoscope"}},
      {R"({"id":"e","boothSettings":{"enabledModes":[]}})", {"photo"}},
      {R"({"id":"e","boothSettings":{"enabledModes":"photo"}})", {"photo"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.event).enabledModes, c.modes) << c.event;
  EXPECT_FALSE(event_settings::parse_event_settings(json::parse(R"({"id":7})")));
}

TEST(EventSettings, FieldDefaultsAndRanges) {
  // Bad values fall back to defaults and are not converted: "MP4" in capitals gives gif, the
  // string "2" gives 1.5 seconds, and the string "no" leaves the voice on.
  auto s = parse(R"({"id":"e","boothSettings":{"photoTemplateIds":["a_b","x1","x1",7,""],"animatedTemplateIds":[],
    "animatedTemplateId":"t1","animatedOutputFormat":"MP4","animatedFrameDuration":2,"animatedLiveSeconds":"2",
    "resultPrintEnabled":true,"countdownVoiceEnabled":"no","autoPrint":null,"photoTemplatePrompt":"random"}})");
  // Of the five entries "a_b", 7 and "" are invalid and the second "x1" is a repeat, so one is
  // left.
  EXPECT_EQ(s.photoTemplateIds, Strings{"x1"});
  // A list that is present but empty counts, so the single animatedTemplateId "t1" is not taken in
  // its place.
  EXPECT_TRUE(s.animatedTemplateIds.empty());
  EXPECT_EQ(s.animatedOutputFormat, "gif");
  EXPECT_EQ(s.animatedFrameDuration, 2.0);
  EXPECT_EQ(s.animatedLiveSeconds, 1.5);
  EXPECT_TRUE(s.resultPrintEnabled);
  EXPECT_TRUE(s.countdownVoiceEnabled);
  EXPECT_EQ(s.autoPrint, event_settings::AutoPrint::Unset);
  EXPECT_EQ(s.photoTemplatePrompt, "random");
  // Out of range means the default, not the nearest limit: 2 was accepted above, but 2.5 becomes
  // 0.75. Without boothSettings the members are read from the Event itself.
  EXPECT_EQ(parse(R"({"id":"e","animatedFrameDuration":2.5,"photoTemplateId":"t1"})").animatedFrameDuration, 0.75);
  EXPECT_EQ(parse(R"({"id":"e","photoTemplateId":"t1"})").photoTemplateIds, Strings{"t1"});
  // This reader is looser than the parser: it drops the number and the empty string but keeps
  // "a_b" and the repeated "x1".
  EXPECT_EQ(event_settings::photo_template_ids(json::parse(R"({"photoTemplateIds":["a_b","x1","x1",7,""]})")),
            (Strings{"a_b", "x1", "x1"}));
}

TEST(EventSettings, EqualityComparesEveryField) {
  using event_settings::EventSettings;
  const EventSettings base = parse(R"({"id":"e","boothSettings":{"enabledModes":["photo","ai"]}})");
  // One change per row, and it must differ from the value in base. The loop cannot discover a
  // field that has no row, so a new field of EventSettings needs one here.
  struct Case {
    const char* field;
    void (*change)(EventSettings&);
  } cases[] = {
      {"id", [](EventSettings& s) { s.id = "f"; }},
      {"enabledModes order",
       [](EventSettings& s) {
         // The same two modes as base in the other order: order counts in the comparison.
         s.enabledModes = {"ai", "photo"};
       }},
      {"photoTemplateIds", [](EventSettings& s) { s.photoTemplateIds = {"t"}; }},
      {"animatedTemplateIds", [](EventSettings& s) { s.animatedTemplateIds = {"t"}; }},
      {"photoTemplatePrompt", [](EventSettings& s) { s.photoTemplatePrompt = "end"; }},
      {"animatedOutputFormat", [](EventSettings& s) { s.animatedOutputFormat = "mp4"; }},
      {"animatedFrameDuration", [](EventSettings& s) { s.animatedFrameDuration = 0.8; }},
      {"animatedLiveSeconds", [](EventSettings& s) { s.animatedLiveSeconds = 2.0; }},
      {"countdownVoiceEnabled", [](EventSettings& s) { s.countdownVoiceEnabled = false; }},
      {"resultFilterEnabled", [](EventSettings& s) { s.resultFilterEnabled = false; }},
      {"resultStickerEnabled", [](EventSettings& s) { s.resultStickerEnabled = false; }},
      {"resultDrawEnabled", [](EventSettings& s) { s.resultDrawEnabled = false; }},
      {"resultFrameEnabled", [](EventSettings& s) { s.resultFrameEnabled = false; }},
      {"resultQrCodeEnabled", [](EventSettings& s) { s.resultQrCodeEnabled = false; }},
      {"resultDownloadEnabled", [](EventSettings& s) { s.resultDownloadEnabled = true; }},
      {"resultPrintEnabled", [](EventSettings& s) { s.resultPrintEnabled = true; }},
      {"resultNewSessionEnabled", [](EventSettings& s) { s.resultNewSessionEnabled = true; }},
      {"autoPrint", [](EventSettings& s) { s.autoPrint = event_settings::AutoPrint::No; }},
      {"a NaN duration", [](EventSettings& s) { s.animatedFrameDuration = std::nan(""); }},
  };
  EXPECT_EQ(EventSettings(base), base);
  for (const auto& c : cases) {
    EventSettings changed = base;
    c.change(changed);
    EXPECT_FALSE(changed == base) << c.field;
    // NaN is not equal to itself, so settings that hold one differ even from themselves.
    if (std::isnan(changed.animatedFrameDuration)) {
      EXPECT_FALSE(changed == changed) << c.field;
    }
  }
}

// Tethered excludes the other modes: switching on "ai" drops it, and switching it on drops the
// rest. The last mode left cannot be switched off, and an unknown id such as "video" changes
// nothing.
TEST(EventSettings, Toggles) {
  event_settings::EventSettings s;
  s.enabledModes = {"tethered"};
  event_settings::toggle_mode(s, "ai", true);
  EXPECT_EQ(s.enabledModes, Strings{"ai"});
  s.enabledModes = {"photo", "ai"};
  event_settings::toggle_mode(s, "tethered", true);
  EXPECT_EQ(s.enabledModes, Strings{"tethered"});
  s.enabledModes = {"photo"};
  event_settings::toggle_mode(s, "photo", false);
  EXPECT_EQ(s.enabledModes, Strings{"photo"});
  event_settings::toggle_mode(s, "video", true);
  EXPECT_EQ(s.enabledModes, Strings{"photo"});

  // Of these five calls the first takes effect. The others are a repeat, an id of 65 characters,
  // an id with an underscore and an unknown list name.
  event_settings::toggle_template(s, "photo", "t-1", true);
  event_settings::toggle_template(s, "photo", "t-1", true);
  event_settings::toggle_template(s, "photo", std::string(65, 'a'), true);
  event_settings::toggle_template(s, "photo", "a_b", true);
  event_settings::toggle_template(s, "other", "t-2", true);
  EXPECT_EQ(s.photoTemplateIds, Strings{"t-1"});
  // Unlike the modes, a template list may become empty.
  event_settings::toggle_template(s, "photo", "t-1", false);
  EXPECT_TRUE(s.photoTemplateIds.empty());
}

// The plan depends on the modes, the templates and the number of styles. AI starts at phase 1 with
// two styles but at 4 with one. Photo and animated drop out when there is no template, and
// tethered displaces photo. An empty mode list opens the chooser with five modes, where the
// settings parser would read it as photo alone. None of these Events has an id, so the plan does
// not need one.
TEST(EventSettings, EntryPlanTable) {
  struct Case {
    const char* event;
    unsigned styles;
    std::vector<EventMode> modes;
    bool chooser;
    int phase;
  } cases[] = {
      {R"({"enabledModes":["ai"],"photoTemplateIds":["t"]})", 2, {EventMode::Ai}, false, 1},
      {R"({"enabledModes":["ai"],"photoTemplateIds":["t"]})", 1, {EventMode::Ai}, false, 4},
      {R"({"enabledModes":["photo","faceswap"]})", 0, {EventMode::FaceSwap}, false, 2},
      {R"({"enabledModes":["animated"]})", 0, {}, false, 4},
      {R"({"enabledModes":["horoscope"]})", 0, {EventMode::Horoscope}, false, 3},
      {R"({"enabledModes":["photo","tethered"],"photoTemplateId":"t"})", 0, {EventMode::Tethered}, false, 4},
      {R"({"boothSettings":{"enabledModes":[],"photoTemplateIds":[1]}})",
       0,
       {EventMode::Photo, EventMode::Ai, EventMode::Animated, EventMode::FaceSwap, EventMode::ReviewAi},
       true,
       0},
  };
  for (const auto& c : cases) {
    auto plan = event_settings::booth_entry_plan(json::parse(c.event), c.styles);
    EXPECT_EQ(plan.modes, c.modes) << c.event;
    EXPECT_EQ(plan.showModeChooser, c.chooser) << c.event;
    EXPECT_EQ(static_cast<int>(plan.firstPhase), c.phase) << c.event;
  }
}

// An Event as the back end holds it from earlier versions: every mode id there is, in an order of
// its own, beside one it does not know. The ids read back and are saved byte for byte, and each id
// alone starts its visit on the step number it always had.
TEST(EventSettings, ReadsAndSavesAnEventWrittenBeforeTheModeTable) {
  const auto event = json::parse(R"({"id":"ev-old","boothSettings":{"enabledModes":)"
                                 R"(["tethered","reviewai","horoscope","faceswap","animated","ai","photo","video"],)"
                                 R"("photoTemplateIds":["t1"]}})");
  auto s = parse(event.dump().c_str());
  // The seven known ids in table order; "video" has been dropped, and the same order is written
  // back below.
  const Strings all{"photo", "ai", "animated", "faceswap", "reviewai", "horoscope", "tethered"};
  EXPECT_EQ(s.enabledModes, all);
  auto body = event_settings::settings_patch_body(s, "user_1", event).value();
  EXPECT_EQ(body["enabledModes"].dump(), R"(["photo","ai","animated","faceswap","reviewai","horoscope","tethered"])");
  // Tethered is in the list, so it is the whole plan although six other modes are enabled.
  EXPECT_EQ(event_settings::booth_entry_plan(event, 2).modes, std::vector<EventMode>{EventMode::Tethered});

  struct Case {
    const char* id;
    EventMode mode;
    int phase;
  } cases[] = {{"photo", EventMode::Photo, 4},       {"ai", EventMode::Ai, 1},
               {"animated", EventMode::Animated, 4}, {"faceswap", EventMode::FaceSwap, 2},
               {"reviewai", EventMode::ReviewAi, 4}, {"horoscope", EventMode::Horoscope, 3},
               {"tethered", EventMode::Tethered, 4}};
  for (const auto& c : cases) {
    // The photo template is there for photo and animated, which would otherwise be left out of the
    // plan.
    auto one = json::parse(std::string(R"({"enabledModes":[")") + c.id + R"("],"photoTemplateId":"t1"})");
    auto plan = event_settings::booth_entry_plan(one, 2);
    EXPECT_EQ(plan.modes, std::vector<EventMode>{c.mode}) << c.id;
    EXPECT_EQ(plan.firstMode, c.mode) << c.id;
    EXPECT_EQ(static_cast<int>(plan.firstPhase), c.phase) << c.id;
    // The row index must equal the number of the mode, faceswap being 3 for example, so rows and
    // enum have to keep the same order. The loop variable must stay a reference, or this
    // subtraction would not point into the table.
    EXPECT_EQ(static_cast<int>(c.mode), static_cast<int>(&c - cases)) << c.id;
  }
}

TEST(EventSettings, ReferencedTemplates) {
  auto refs = [](const char* t) { return event_settings::referenced_template_ids(json::parse(t)); };
  // "p1" occurs three times over the two lists, so the results also show that repeats are merged.
  const char* lists = R"("photoTemplateIds":["p1","p1"],"animatedTemplateIds":["a1","p1"])";
  // With animated alone the result is p1, and a1 is left out although it stands in
  // animatedTemplateIds. With photo enabled a1 is included. An empty mode list refers to no
  // templates.
  EXPECT_EQ(refs((std::string(R"({"boothSettings":{"enabledModes":["animated"],)") + lists + "}}").c_str()),
            Strings{"p1"});
  EXPECT_EQ(refs((std::string(R"({"boothSettings":{"enabledModes":["photo"],)") + lists + "}}").c_str()),
            (Strings{"p1", "a1"}));
  EXPECT_EQ(refs((std::string(R"({"boothSettings":{"enabledModes":[],)") + lists + "}}").c_str()), Strings{});
  // Modes outside boothSettings do not count here: both lists do.
  EXPECT_EQ(refs((std::string(R"({"enabledModes":["animated"],"boothSettings":{)") + lists + "}}").c_str()),
            (Strings{"p1", "a1"}));
}

TEST(EventSettings, PatchBodiesKeepUnknownMembers) {
  auto event = json::parse(R"({"id":"ev1","boothSettings":{"videoAiVoice":"nova","autoPrint":true}})");
  auto s = event_settings::parse_event_settings(event).value();
  // Unset has to be written as an explicit null; leaving the member out would let the stored true
  // live on through the copied boothSettings.
  s.autoPrint = event_settings::AutoPrint::Unset;
  event_settings::toggle_template(s, "photo", "t1", true);
  auto body = event_settings::settings_patch_body(s, "user_1", event).value();
  EXPECT_EQ(body["user"], "user_1");
  EXPECT_EQ(body["boothSettings"]["videoAiVoice"], "nova");
  // The single id is filled from the first entry of the list, and is an empty string when the list
  // is empty.
  EXPECT_EQ(body["boothSettings"]["photoTemplateId"], "t1");
  EXPECT_EQ(body["boothSettings"]["animatedTemplateId"], "");
  EXPECT_TRUE(body["boothSettings"]["autoPrint"].is_null());
  EXPECT_EQ(event_settings::settings_patch_body(s, std::string(129, 'u'), event).error(), "Invalid Event settings");

  auto video = event_settings::video_ai_patch_body({"voice", "nova", "Hello"}, "user_1", event).value();
  // This body changes the three video members alone, so autoPrint keeps the Event's true although
  // "s" has it unset, and no mode list is sent.
  EXPECT_EQ(video["boothSettings"]["autoPrint"], true);
  EXPECT_EQ(video["boothSettings"]["videoAiSpeech"], "Hello");
  EXPECT_FALSE(video.contains("enabledModes"));
  // An Event whose id is not a string is treated as missing.
  EXPECT_EQ(event_settings::video_ai_patch_body({}, "u", json::parse(R"({"id":1})")).error(), "Event missing");
}

}  // namespace

#include "fakes/fake_backend.h"

namespace {

TEST(EventSettingsSave, PatchesTheEventAndKeepsUnknownMembers) {
  fakes::FakeBackend backend;
  auto client = api::new_client(backend.origin()).value();
  json sent;
  // One handler for two Events: ev1 gets back what was sent, while ev2 gets a success without an
  // Event. matches[0] is the id captured by the group, not the whole path.
  backend.route("PATCH", "/api/admin/events/(ev1|ev2)", [&](const fakes::FakeRequest& r) {
    sent = r.json();
    if (r.matches[0] == "ev2") return fakes::FakeReply::json(200, {{"ok", true}});
    return fakes::FakeReply::json(200, {{"event", {{"id", "ev1"}, {"boothSettings", sent["boothSettings"]}}}});
  });
  auto event = json::parse(R"({"id":"ev1","boothSettings":{"videoAiVoice":"nova"}})");
  auto s = event_settings::parse_event_settings(event).value();
  auto saved = event_settings::save_event_settings(client, "user_1", event, s);
  ASSERT_TRUE(saved) << api::api_error_display(saved.error());
  EXPECT_EQ((*saved)["boothSettings"]["videoAiVoice"], "nova");
  // The Event names no modes, so the default photo is written out explicitly.
  EXPECT_EQ(sent["enabledModes"], json::array({"photo"}));

  // An equal count afterwards shows that the bad user id was refused before a request was made.
  int before = static_cast<int>(backend.requests().size());
  auto refused = event_settings::save_event_settings(client, std::string(129, 'u'), event, s);
  EXPECT_EQ(api::api_error_display(refused.error()), "Invalid Event settings");
  EXPECT_EQ(static_cast<int>(backend.requests().size()), before);

  auto other = json::parse(R"({"id":"ev2","boothSettings":{"autoPrint":true}})");
  // The request did go out, as the check of "sent" shows; a 200 without the saved Event is still a
  // failure.
  EXPECT_EQ(api::api_error_display(
                event_settings::save_video_ai_settings(client, "user_1", other, {"voice", "nova", "hi"}).error()),
            "Event missing");
  EXPECT_EQ(sent["boothSettings"]["autoPrint"], true);
  // The last argument is a check supplied by the caller; the text it returns becomes the error of
  // the save.
  EXPECT_EQ(api::api_error_display(
                event_settings::save_video_ai_settings(client, "user_1", other, {},
                                                       [] { return std::optional<std::string>("Speech too long"); })
                    .error()),
            "Speech too long");
}

// Compares whole bodies as text, so a new, renamed or lost member shows up here. The keys are in
// alphabetical order because the JSON library sorts them. The name of the Event is not sent back,
// whereas the unknown "zeta" is, since it sits in boothSettings.
TEST(EventSettingsSave, PatchBodiesAreSentByteForByte) {
  fakes::FakeBackend backend;
  auto client = api::new_client(backend.origin()).value();
  std::string sent;
  backend.route("PATCH", "/api/admin/events/ev1", [&](const fakes::FakeRequest& r) {
    sent = r.body;
    return fakes::FakeReply::json(200, {{"event", {{"id", "ev1"}}}});
  });
  const auto event = json::parse(R"({"id":"ev1","name":"Gala","boothSettings":{"videoAiVoice":"nova","zeta":1}})");
  struct Case {
    const char* what;
    // Wraps saves with different arguments in one type, so the table can hold them and the loop
    // runs each in turn.
    std::function<bool()> save;
    const char* body;
  } cases[] = {
      {"defaults",
       [&] { return bool(event_settings::save_event_settings(client, "user_1", event, parse(R"({"id":"ev1"})"))); },
       R"({"boothSettings":{"animatedFrameDuration":0.75,"animatedLiveSeconds":1.5,"animatedOutputFormat":"gif",)"
       R"("animatedTemplateId":"","animatedTemplateIds":[],"autoPrint":null,"countdownVoiceEnabled":true,)"
       R"("enabledModes":["photo"],"photoTemplateId":"","photoTemplateIds":[],"photoTemplatePrompt":"start",)"
       R"("resultDownloadEnabled":false,"resultDrawEnabled":true,"resultFilterEnabled":true,"resultFrameEnabled":true,)"
       R"("resultNewSessionEnabled":false,"resultPrintEnabled":false,"resultQrCodeEnabled":true,)"
       R"("resultStickerEnabled":true,"videoAiVoice":"nova","zeta":1},"enabledModes":["photo"],"user":"user_1"})"},
      {"edited",
       [&] {
         // The modes go out reordered as photo, ai, but the templates keep their order, so "t-2"
         // is also written as photoTemplateId. The single animatedTemplateId comes back as a list
         // of one.
         auto s = parse(R"({"id":"ev1","boothSettings":{"enabledModes":["ai","photo"],"photoTemplateIds":["t-2","t-1"],
           "animatedTemplateId":"a-1","animatedOutputFormat":"live","animatedLiveSeconds":2.5,"animatedFrameDuration":1.25,
           "photoTemplatePrompt":"end","resultPrintEnabled":true,"countdownVoiceEnabled":false,"autoPrint":false}})");
         return bool(event_settings::save_event_settings(client, "user_1", event, s));
       },
       R"({"boothSettings":{"animatedFrameDuration":1.25,"animatedLiveSeconds":2.5,"animatedOutputFormat":"live",)"
       R"("animatedTemplateId":"a-1","animatedTemplateIds":["a-1"],"autoPrint":false,"countdownVoiceEnabled":false,)"
       R"("enabledModes":["photo","ai"],"photoTemplateId":"t-2","photoTemplateIds":["t-2","t-1"],"photoTemplatePrompt":"end",)"
       R"("resultDownloadEnabled":false,"resultDrawEnabled":true,"resultFilterEnabled":true,"resultFrameEnabled":true,)"
       R"("resultNewSessionEnabled":false,"resultPrintEnabled":true,"resultQrCodeEnabled":true,)"
       R"("resultStickerEnabled":true,"videoAiVoice":"nova","zeta":1},"enabledModes":["photo","ai"],"user":"user_1"})"},
      {"video ai",
       [&] {
         // The three strings are audio mode, voice and speech, in that order. "thai-female"
         // replaces the stored "nova", and no defaults for other settings are added.
         return bool(event_settings::save_video_ai_settings(client, "user_1", event, {"speech", "thai-female", "Hi"}));
       },
       R"({"boothSettings":{"videoAiAudioMode":"speech","videoAiSpeech":"Hi","videoAiVoice":"thai-female","zeta":1},)"
       R"("user":"user_1"})"},
  };
  for (const auto& c : cases) {
    // Without this, a save that sent nothing would be compared with the body of the case before
    // it.
    sent.clear();
    ASSERT_TRUE(c.save()) << c.what;
    EXPECT_EQ(sent, c.body) << c.what;
  }
}

}  // namespace
