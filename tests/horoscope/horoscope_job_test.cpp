// The Horoscope job store: creating a job from a complete round and a JPEG, the stored form, the
// load rules (size, members, identity and invariants) and the listing that leaves out what cannot
// be read.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "horoscope/horoscope_job.h"
#include "horoscope_job_fixture.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
namespace hj = horoscope_job;
using horoscope_job_fixture::kTinyJpeg;
using horoscope_job_fixture::round_of;

// Each refusal that CreateChecksTheRoundAndTheImage provokes gives this one text, whether the
// date, the card or the image is at fault.
const char* const kNotReady = "Choose a card and capture a JPEG first";

TEST(HoroscopeJobStore, CreateChecksTheRoundAndTheImage) {
  horoscope_job_fixture::Store s;
  struct Case {
    std::string birth;
    bool birth_enabled;
    std::vector<std::uint8_t> image;
    bool ok;
  };
  // A JPEG begins with FF D8 FF. Two bytes are too short to hold that signature, and the next
  // sample has the right length but the wrong third byte.
  const std::vector<std::uint8_t> two = {0xFF, 0xD8};
  const std::vector<std::uint8_t> not_jpeg = {0xFF, 0xD8, 0x00};
  // The bare signature is accepted, so creation looks at the first bytes and does not decode the
  // picture.
  const std::vector<std::uint8_t> three = {0xFF, 0xD8, 0xFF};
  // With birth dates on, the date must exist and have two-digit months: 30 February and
  // "2000-1-01" are refused, and so is 2001-01-01, although it is a real day. With birth dates
  // off, the same 30 February is ignored and the job is created.
  const std::vector<Case> cases = {
      {"2000-02-29", true, three, true}, {"2000-02-30", true, three, false}, {"2001-01-01", true, three, false},
      {"2000-1-01", true, three, false}, {"2000-02-30", false, three, true}, {"", false, two, false},
      {"", false, not_jpeg, false},      {"", false, kTinyJpeg, true},
  };
  for (const auto& c : cases) {
    // A fresh round for each case keeps the ids different. A reused one would be refused as
    // already captured and hide the check under test.
    auto round = round_of("tarot-major", "star", "", "th");
    round.birthDateEnabled = c.birth_enabled;
    round.birthDate = c.birth;
    auto job = hj::create_job(s.root, round, c.image);
    ASSERT_EQ(job.has_value(), c.ok) << c.birth << " " << c.image.size();
    if (!c.ok) {
      EXPECT_EQ(job.error().text, kNotReady);
      continue;
    }
    EXPECT_EQ(job->status, "captured");
    // The job takes over the round's id. This is what lets the store recognize a second capture of
    // the same round.
    EXPECT_EQ(job->id, round.id);
    EXPECT_EQ(job->round, round);
    // Comparing the whole record with its stored copy shows that no member is lost or changed on
    // the way to disk and back.
    EXPECT_EQ(s.stored(*job), *job);
    EXPECT_TRUE(job->printId.starts_with("img_"));
    // The length is part of the stored form: a loaded job with a 20-character code is refused
    // further down.
    EXPECT_EQ(job->shareCode.size(), 21u);
    EXPECT_TRUE(job->createdAt.ends_with("+00:00")) << job->createdAt;
  }
  auto no_card = round_of();
  no_card.selectedCard.reset();
  EXPECT_EQ(hj::create_job(s.root, no_card, kTinyJpeg).error().text, kNotReady);
}

TEST(HoroscopeJobStore, ARoundIsCapturedOnceEvenWhenOnlyItsPhotoWasLeft) {
  horoscope_job_fixture::Store s;
  const auto round = round_of();
  ASSERT_TRUE(hj::create_job(s.root, round, kTinyJpeg));
  const std::string again = "This card round already has a capture; shuffle a new round before retaking";
  EXPECT_EQ(hj::create_job(s.root, round, kTinyJpeg).error().text, again);

  // A first attempt that stored guest.jpg but not its record.
  const auto other = round_of();
  // The folder is named after the account and the round id, as create_job would name it, so this
  // leaves the same state as an attempt that stopped after the photo.
  fs::create_directories(s.root / "acct" / other.id);
  std::ofstream(s.root / "acct" / other.id / "guest.jpg") << "x";
  EXPECT_EQ(hj::create_job(s.root, other, kTinyJpeg).error().text, again);
  // A missing record is a success with an empty value. So the refusal above comes from the photo
  // alone, since there is no job to load.
  EXPECT_FALSE(hj::load_job(s.root, "acct", other.id).value());
}

TEST(HoroscopeJobStore, StoredFormAndWhatALoadAccepts) {
  horoscope_job_fixture::Store s;
  auto job = hj::create_job(s.root, round_of(), kTinyJpeg).value();
  const fs::path doc = s.root / "acct" / job.id / "job.json";
  const std::string text = hj::job_text(job);
  // The order of members is checked on the raw text, because parsing into nlohmann::json sorts the
  // keys and would hide a change.
  EXPECT_TRUE(text.starts_with("{\"id\":\"" + job.id + "\",\"accountId\":\"acct\",\"eventId\":\"ev1\",\"round\":{"));
  // Values that are not set yet are written as null and not left out, so a new record already
  // names them.
  EXPECT_NE(text.find(",\"status\":\"captured\",\"reading\":null,\"signName\":null,\"error\":null,"
                      "\"portraitJobId\":null,\"portraitReceipt\":null,\"cardLayers\":[],\"printId\":"),
            std::string::npos);
  EXPECT_NE(text.find(",\"remoteResultId\":null,\"autoUploadRequested\":false,\"createdAt\":"), std::string::npos);

  // Every edit starts from the original text, so changes do not add up from case to case. The
  // edited value replaces job.json and goes through the normal load. Its keys come out sorted, so
  // the load cannot depend on their order.
  const auto with = [&](const std::function<void(nlohmann::json&)>& edit) {
    auto value = nlohmann::json::parse(text);
    edit(value);
    EXPECT_TRUE(store::put_setting(doc, value.dump()));
    return hj::load_job(s.root, "acct", job.id);
  };
  // Optional members may be missing.
  auto bare = with([](nlohmann::json& v) {
    // These four load as empty when absent, while the status is required and its absence makes the
    // record invalid.
    for (const char* k : {"cardLayers", "printId", "shareCode", "createdAt"}) v.erase(k);
  });
  ASSERT_TRUE(bare && *bare);
  EXPECT_TRUE((*bare)->printId.empty() && (*bare)->shareCode.empty() && (*bare)->cardLayers.empty());
  EXPECT_FALSE(with([](nlohmann::json& v) { v.erase("status"); }));

  const std::string invalid = "Invalid saved Horoscope job";
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> edit;
    bool ok;
  };
  // Print id and share code may both be empty, but a value that is present must have the full
  // form. The limits are tried on both sides, as with 100 and 101 characters for the portrait id.
  // The last entries show that the record has to agree with itself and its place: its round must
  // belong to the same Event and hold a card, and its account must match the folder.
  const std::vector<Case> cases = {
      {"three-digit print id", [](auto& v) { v["printId"] = "img_123"; }, false},
      {"20-character share code", [](auto& v) { v["shareCode"] = std::string(20, 'A'); }, false},
      {"both empty",
       [](auto& v) {
         v["printId"] = "";
         v["shareCode"] = "";
       },
       true},
      {"100-character portrait id", [](auto& v) { v["portraitJobId"] = std::string(100, 'a'); }, true},
      {"101-character portrait id", [](auto& v) { v["portraitJobId"] = std::string(101, 'a'); }, false},
      {"remote id with a slash", [](auto& v) { v["remoteResultId"] = "a/b"; }, false},
      {"round of another Event", [](auto& v) { v["round"]["eventId"] = "ev2"; }, false},
      {"round without a card", [](auto& v) { v["round"]["selectedCard"] = nullptr; }, false},
      {"another account", [](auto& v) { v["accountId"] = "other"; }, false},
  };
  for (const auto& c : cases) {
    auto loaded = with(c.edit);
    EXPECT_EQ(loaded.has_value(), c.ok) << c.what;
    // The error is read only when the load failed. A case that loads against expectation has
    // already been reported by the check above.
    if (!c.ok && !loaded) {
      EXPECT_EQ(loaded.error().text, invalid) << c.what;
    }
  }
  // A repeated member, and a reading that is not a text.
  EXPECT_TRUE(store::put_setting(doc, text.substr(0, text.size() - 1) + ",\"status\":\"captured\"}"));
  // The second "status" has the same value as the first and is still refused. The text is put
  // together by hand, because a JSON object in memory cannot hold a member twice.
  EXPECT_FALSE(hj::load_job(s.root, "acct", job.id));
  EXPECT_FALSE(with([](nlohmann::json& v) { v["reading"] = 5; }));
}

TEST(HoroscopeJobStore, SizeLimitFitsTheLongestRound) {
  horoscope_job_fixture::Store s;
  // The longest round the round store writes, embedded in a job, saves and loads.
  auto round = round_of("tarot-major", "star", "2000-02-29");
  // The prefixed form of a UUID is a valid id too and nine characters longer than the plain one,
  // so the longest record has to use it.
  round.id = "urn:uuid:" + round.id;
  round.accountId = std::string(128, 'a');
  round.eventId = std::string(128, 'e');
  round.configuredDeckId = std::string(64, 'k');
  round.cards.clear();
  // One such byte takes six in the file, so each name grows from 100 to 600 bytes, and the names
  // of 78 cards alone need 46,800.
  const std::string name(100, '\x01');  // escaped as \u0001 in JSON
  for (int i = 0; i < 78; ++i)
    round.cards.push_back({std::string(63, 'd') + std::to_string(i % 10), std::string(64, 'c'), name});
  round.selectedCard = round.cards.back();
  auto job = hj::create_job(s.root, round, kTinyJpeg);
  ASSERT_TRUE(job) << job.error().text;
  EXPECT_EQ(s.stored(*job), *job);

  // A document padded to the limit loads; one byte more does not.
  const fs::path doc = s.root / job->accountId / job->id / "job.json";
  const std::string text = hj::job_text(*job);
  // Makes sure that the round built here really comes close to the round store's own limit. A
  // shorter one would pass without testing the size.
  EXPECT_GT(text.size(), horoscope_session::max_round_json_bytes() - 200);
  for (std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
    // The added member costs nine bytes without its content, and the closing brace is taken off
    // and put back. So the padding is the limit plus extra, minus the text, minus nine. The member
    // itself is unknown to the loader and does not make the record invalid.
    const std::size_t pad = hj::max_job_json_bytes() + extra - text.size() - std::string(",\"pad\":\"\"").size();
    const std::string padded = text.substr(0, text.size() - 1) + ",\"pad\":\"" + std::string(pad, 'p') + "\"}";
    ASSERT_EQ(padded.size(), hj::max_job_json_bytes() + extra);
    ASSERT_TRUE(store::put_setting(doc, padded));
    auto loaded = hj::load_job(s.root, job->accountId, job->id);
    if (extra == 0) {
      EXPECT_TRUE(loaded && *loaded);
    } else {
      // Size has its own message, different from that of a malformed record.
      EXPECT_EQ(loaded.error().text, "Horoscope job too large");
    }
  }
}

TEST(HoroscopeJobStore, IdentityAndListing) {
  horoscope_job_fixture::Store s;
  const std::string uuid = result_identity::Uuid::new_v4().hyphenated();
  struct Case {
    std::string account;
    std::string job;
    bool ok;
  };
  // An account may have 128 characters but not 129, must not be empty and may not contain a dot. A
  // job id may be a UUID in its plain, braced or urn form. These checks come before the names
  // become parts of a path.
  for (const auto& c : std::vector<Case>{{std::string(128, 'a'), uuid, true},
                                         {std::string(129, 'a'), uuid, false},
                                         {"", uuid, false},
                                         {"a.b", uuid, false},
                                         {"acct", "{" + uuid + "}", true},
                                         {"acct", "urn:uuid:" + uuid, true},
                                         {"acct", "notes", false}}) {
    auto dir = hj::job_dir(s.root, c.account, c.job);
    EXPECT_EQ(dir.has_value(), c.ok) << c.account << " " << c.job;
    if (!dir) {
      EXPECT_EQ(dir.error().text, "Invalid Horoscope job identity");
    }
  }

  EXPECT_TRUE(hj::list_jobs(s.root, "acct").value().empty());  // no account folder yet
  auto kept = hj::create_job(s.root, round_of(), kTinyJpeg).value();
  auto broken = hj::create_job(s.root, round_of(), kTinyJpeg).value();
  // The file has to go first, since a folder cannot be created under a name that is taken.
  fs::remove(s.root / "acct" / broken.id / "guest.jpg");
  fs::create_directory(s.root / "acct" / broken.id / "guest.jpg");  // a folder in the photo's place
  fs::create_directories(s.root / "acct" / "notes");
  // Loading one damaged job reports an error, while the listing below passes over it and over the
  // folder whose name is not a UUID. One bad entry thus does not hide the others.
  EXPECT_EQ(hj::load_job(s.root, "acct", broken.id).error().text, "Invalid saved Horoscope job");
  auto listed = hj::list_jobs(s.root, "acct");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().id, kept.id);
  // An unacceptable account name is an error, unlike an acceptable one without a folder, which
  // gives an empty list.
  EXPECT_EQ(hj::list_jobs(s.root, "a.b").error().text, "Invalid Horoscope job identity");
}

}  // namespace
