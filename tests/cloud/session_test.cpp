/*
 * Checks how an account session is turned into sorted JSON, encrypted, stored on disk and read
 * back, and how damaged or unfitting input is refused. Tests that touch the disk first create a
 * TempDataDir, because the session path and the key path are resolved from its folder. They share
 * one sample session, which goes through save_session and load_session or, for the parsing rules,
 * through serialize_session alone. The last two tests change the stored file through the cloud and
 * auth functions and load it again to see what was written.
 */
#include "cloud/session.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "cloud/auth.h"
#include "platform/dpapi.h"
#include "test_support.h"

namespace {

using Json = nlohmann::json;

session::AccountSession sample() {
  session::AccountSession s;
  s.origin = "http://127.0.0.1:8080/";
  s.userId = "u1";
  s.accountName = "Booth One";
  s.cookie = "sid=abc";
  s.deviceToken = "bdt_token";
  // The bare number beside the event object must come back unchanged as well: elements of this
  // list are not required to be objects.
  s.cachedEvents = {Json{{"id", "e1"}, {"name", "Wedding"}}, Json(5)};
  s.activeEventId = "e1";
  s.removedEventIds = {"e9"};
  s.pendingEventRemovals = {"e9"};
  s.contentVersion = "cv-1";
  return s;
}

// Starting from the serializer's own text means each reading case differs from an accepted session
// by its change alone, with the version member already in place.
Json sample_json() { return Json::parse(session::serialize_session(sample())); }

TEST(SessionFile, RoundTripsAndWritesSortedCompactText) {
  test_support::TempDataDir data;
  auto path = session::session_file_path().value();
  EXPECT_EQ(path, data.data_dir() / "session.dpapi");
  EXPECT_FALSE(session::load_session(path).value());  // no file: nobody signed in
  EXPECT_TRUE(session::delete_session(path));

  auto s = sample();
  ASSERT_TRUE(session::save_session(path, s));  // creates the data folder
  EXPECT_EQ(session::load_session(path).value(), s);
  s.activeEventId.clear();
  s.contentVersion.clear();
  ASSERT_TRUE(session::save_session(path, s));
  EXPECT_EQ(session::load_session(path).value(), s);
  EXPECT_FALSE(std::filesystem::exists(data.data_dir() / "session.tmp"));

  std::string text = session::serialize_session(s);
  // Booth has five letters, so its position plus 5 is the space inside the name; an earlier space
  // would mean padding between members.
  EXPECT_EQ(text.find(' '), text.find("Booth One") + 5);  // no whitespace but inside the values
  // Sorting by name puts accountName first and version last, and a cleared activeEventId is
  // written as an empty string, not left out.
  EXPECT_TRUE(text.starts_with(R"({"accountName":"Booth One","activeEventId":"","cachedEvents":[)"));
  EXPECT_NE(text.find(R"("userId":"u1","version":1})"), std::string::npos);

  // The file holds nothing readable: no cookie, token or name in clear.
  std::ifstream in(path, std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(raw.find("sid=abc"), std::string::npos);
  EXPECT_EQ(raw.find("bdt_token"), std::string::npos);
  EXPECT_EQ(raw.find("Booth"), std::string::npos);

  ASSERT_TRUE(session::delete_session(path));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SessionFile, ReadingRules) {
  struct Case {
    std::function<void(Json&)> change;
    std::string error;  // empty: parses
  };
  // The version must be the integer 1: text, the floating 1.0 and a missing member all count as
  // unsupported.
  const std::vector<Case> cases = {
      {[](Json& j) { j["version"] = 2; }, "unsupported session version"},
      {[](Json& j) { j["version"] = "1"; }, "unsupported session version"},
      {[](Json& j) { j["version"] = 1.0; }, "unsupported session version"},
      {[](Json& j) { j.erase("version"); }, "unsupported session version"},
      {[](Json& j) { j["cookie"] = ""; }, "missing cookie"},
      {[](Json& j) {
         // Two members are bad here, and the error must name userId, which fixes the order of the
         // checks.
         j.erase("userId");
         j["cookie"] = "";
       },
       "missing userId"},
      {[](Json& j) { j["deviceToken"] = 7; }, "missing deviceToken"},
      {[](Json& j) { j["origin"] = nullptr; }, "missing origin"},
      {[](Json& j) { j["accountName"] = ""; }, "missing accountName"},
      {[](Json& j) {
         j["unknown"] = {1, 2};
       },
       ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Json j = sample_json();
    cases[i].change(j);
    auto r = session::parse_session(j.dump());
    if (cases[i].error.empty()) {
      EXPECT_TRUE(r) << i;
    } else {
      ASSERT_FALSE(r) << i;
      EXPECT_EQ(r.error().text, cases[i].error) << i;
    }
  }
  EXPECT_EQ(session::parse_session("[1]").error().text, "unsupported session version");
  EXPECT_FALSE(session::parse_session("{not json").error().text.empty());

  Json j = sample_json();
  // Bad ids are dropped one by one without failing the parse: one with a space, an empty one, a
  // number and one of 129 characters. A length of 128 is still accepted, and order and duplicates
  // stay.
  j["removedEventIds"] = {"ok-1", "has space", "", 5, std::string(129, 'a'), std::string(128, 'b'), "ok-1"};
  // Wrong types in these members fall back to empty values, unlike the required members above,
  // which give an error.
  j["pendingEventRemovals"] = "e1";
  j["activeEventId"] = 42;
  j["cachedEvents"] = {{"id", "x"}};  // an object, not an array
  auto s = session::parse_session(j.dump()).value();
  EXPECT_EQ(s.removedEventIds, (std::vector<std::string>{"ok-1", std::string(128, 'b'), "ok-1"}));
  EXPECT_TRUE(s.pendingEventRemovals.empty());
  EXPECT_EQ(s.activeEventId, "");
  EXPECT_TRUE(s.cachedEvents.empty());
  j["cachedEvents"] = Json::array({5, "text", {{"id", "e"}}});
  EXPECT_EQ(session::parse_session(j.dump()).value().cachedEvents.size(), 3u);
  // A later duplicate member replaces the earlier one.
  std::string dup = sample_json().dump();
  // Position 1 is just behind the opening brace, so the inserted userId comes before the real one,
  // and u1 wins.
  dup.insert(1, R"("userId":"first",)");
  EXPECT_EQ(session::parse_session(dup).value().userId, "u1");
}

TEST(SessionFile, DamagedOversizedOrForeignFilesFailWithoutHarm) {
  test_support::TempDataDir data;
  auto path = session::session_file_path().value();
  ASSERT_TRUE(session::save_session(path, sample()));

  // Another user's key (another data folder) cannot read it.
  std::string copy_of_file;
  {
    std::ifstream in(path, std::ios::binary);
    copy_of_file.assign((std::istreambuf_iterator<char>(in)), {});
  }
  {
    test_support::TempDataDir other;
    auto other_path = session::session_file_path().value();
    std::filesystem::create_directories(other_path.parent_path());
    ASSERT_TRUE(session::save_session(other_path, sample()));  // this user has a key of their own
    // The key made by the save above is the wrong one for this content, so the failure comes from
    // decryption and not from a missing key.
    std::ofstream(other_path, std::ios::binary | std::ios::trunc) << copy_of_file;
    auto r = session::load_session(other_path);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text.find("could not be decrypted"), std::string::npos) << r.error().text;
  }
  // One flipped byte anywhere fails the same way.
  for (std::size_t at : {std::size_t{0}, std::size_t{6}, copy_of_file.size() / 2, copy_of_file.size() - 1}) {
    std::string bad = copy_of_file;
    bad[at] ^= 0x40;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
    EXPECT_FALSE(session::load_session(path)) << at;
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "BD";
  EXPECT_FALSE(session::load_session(path));
  // An oversized file is refused before it is read.
  std::filesystem::resize_file(path, session::kMaxSessionFileBytes + 1);
  auto big = session::load_session(path);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().text, "session too large");
  EXPECT_TRUE(std::filesystem::exists(path));  // never deleted by a reader
  // Encrypted text that is not a session gives the reading error.
  std::string sealed = session::protect_data("[]").value();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << sealed;
  EXPECT_EQ(session::load_session(path).error().text, "unsupported session version");
}

TEST(SessionFile, KeyFileIsPrivateAndBesideTheDataFolder) {
  test_support::TempDataDir data;
  ASSERT_TRUE(session::save_session(session::session_file_path().value(), sample()));
  auto key = platform::dpapi_key_path().value();
  EXPECT_EQ(key.parent_path(), data.data_dir().parent_path());
  EXPECT_EQ(std::filesystem::file_size(key), 32u);
  auto perms = std::filesystem::status(key).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Two protections of the same text differ (fresh nonce), both read back.
  auto a = platform::dpapi_protect("same").value();
  auto b = platform::dpapi_protect("same").value();
  EXPECT_NE(a, b);
  EXPECT_EQ(platform::dpapi_unprotect(b).value(), "same");
}

// Four threads add five distinct ids each, and every id must be in both lists at the end. That
// holds only if record_event_removal loads, changes and saves the file as one step; two
// overlapping rounds would overwrite each other's ids.
TEST(SessionFile, ConcurrentChangesAreAllKept) {
  test_support::TempDataDir data;
  auto path = session::session_file_path().value();
  auto s = sample();
  // With the sample's e9 left in, the counts would be 21.
  s.removedEventIds.clear();
  s.pendingEventRemovals.clear();
  ASSERT_TRUE(session::save_session(path, s));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(cloud::record_event_removal("u1", "ev" + std::to_string(t) + "-" + std::to_string(i)));
      }
    });
  }
  for (auto& th : threads) th.join();
  auto after = session::load_session(path).value().value();
  EXPECT_EQ(after.removedEventIds.size(), 20u);
  EXPECT_EQ(after.pendingEventRemovals.size(), 20u);
}

TEST(SessionFile, StoringFetchedEvents) {
  test_support::TempDataDir data;
  auto path = session::session_file_path().value();
  EXPECT_TRUE(auth::store_cached_events("u1", {}));  // no session: nothing happens
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(session::save_session(path, sample()));
  // The call succeeds but must not write: storing the empty list would have cleared activeEventId,
  // as it does for u1 below.
  ASSERT_TRUE(auth::store_cached_events("u2", {}));  // another account: unchanged
  EXPECT_EQ(session::load_session(path).value()->activeEventId, "e1");
  // e1 is in the new list, so the selection stays; the empty list stored next no longer holds it
  // and clears it.
  ASSERT_TRUE(auth::store_cached_events("u1", {Json{{"id", "e1"}}, Json{{"id", "e2"}}}));
  EXPECT_EQ(session::load_session(path).value()->activeEventId, "e1");
  ASSERT_TRUE(auth::store_cached_events("u1", {}));
  auto s = session::load_session(path).value().value();
  EXPECT_TRUE(s.cachedEvents.empty());
  EXPECT_EQ(s.activeEventId, "");
}

}  // namespace
