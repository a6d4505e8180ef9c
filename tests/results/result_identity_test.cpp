/*
 * Checks the text identities given to results: print ids and share codes, the share link, AI job
 * identities and the record id rule. Fresh identities come from the clock and random UUIDs, so
 * their form is tested with patterns, while make_result_identity takes the same inputs as
 * arguments and is compared with exact strings. Recordings derive both ids from a single UUID
 * instead. The share code then forms the path of the link, and the print id goes into the AI job
 * identity, where bad parts are refused.
 */
#include "results/result_identity.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "results/results.h"

namespace {

using result_identity::ResultIdentity;
using result_identity::Uuid;

Uuid uuid_of(std::string_view text) { return Uuid::parse(text).value(); }

TEST(ResultIdentityTest, NewIdentityHasTheDocumentedForm) {
  // The first 13 digits are the time in milliseconds and the last 5 the number, so with "img_" the
  // id has 22 characters. The pattern needs a clock reading of at least 1,000,000,000,000 ms.
  std::regex print_re("img_[1-9][0-9]{12}[0-9]{5}");
  std::regex code_re("[0-9A-Za-z]{21}");
  std::set<std::string> codes;
  for (int i = 0; i < 200; ++i) {
    ResultIdentity id = result_identity::new_result_identity();
    EXPECT_TRUE(std::regex_match(id.printId, print_re)) << id.printId;
    EXPECT_EQ(id.printId.size(), 22u);
    EXPECT_TRUE(std::regex_match(id.shareCode, code_re)) << id.shareCode;
    // Only share codes are collected. A print id has just 100,000 numbers within one millisecond,
    // so two of them could coincide in this fast loop.
    codes.insert(id.shareCode);
  }
  EXPECT_EQ(codes.size(), 200u);  // many in the same millisecond, still all different
}

TEST(ResultIdentityTest, MadeFromTimeAndUuids) {
  // The first 8 hex digits 0x000186c9 = 100041, modulo 100000 = 41.
  Uuid number = uuid_of("000186c9-0000-4000-8000-000000000000");
  // The version digit here is 0, not 4: parse checks the layout and leaves the version alone,
  // which allows bytes that simply count up from 0 to 15.
  Uuid first = uuid_of("00010203-0405-0607-0809-0a0b0c0d0e0f");
  Uuid second = uuid_of("3d3e3f40-4142-4344-8546-474849505152");
  ResultIdentity id = result_identity::make_result_identity(1735689600123, number, first, second);
  // The number is padded to 5 digits, so 41 becomes 00041 after the 13 digits of the time. Without
  // padding the id's length would vary with the number.
  EXPECT_EQ(id.printId, "img_173568960012300041");
  // Bytes 0..15 of the first UUID, then 0x3d 0x3e 0x3f 0x40 0x41 (61→z, 62→0, 63→1, 64→2, 65→3).
  EXPECT_EQ(id.shareCode, "0123456789ABCDEFz0123");

  // A clock before 1970 counts as 0; the number keeps its 5 digits.
  EXPECT_EQ(
      result_identity::make_result_identity(-5, uuid_of("0000002a-0000-4000-8000-000000000000"), first, second).printId,
      "img_000042");
}

TEST(ResultIdentityTest, RandomCodeMapsBytesModulo62AndStopsAtTheShorterLength) {
  std::vector<std::uint8_t> bytes = {0, 9, 10, 35, 36, 61, 62, 255};
  // The order of characters is digits, capitals, small letters: 10 gives A, 36 gives a, and 62
  // wraps round to 0. Asking for 100 characters from 8 bytes yields 8, so callers must supply
  // enough bytes.
  EXPECT_EQ(result_identity::random_code(bytes, 100), "09AZaz07");  // 255 = 4 * 62 + 7
  EXPECT_EQ(result_identity::random_code(bytes, 3), "09A");
  EXPECT_EQ(result_identity::random_code({}, 21), "");
}

TEST(ResultIdentityTest, UuidParsesTheStandardFormsOnly) {
  auto canonical = uuid_of("6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b");
  EXPECT_EQ(canonical.hyphenated(), "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b");
  EXPECT_EQ(canonical.simple(), "6f1c2b3a4d5e4f608a7b9c0d1e2f3a4b");
  // Capitals, missing hyphens, braces and the urn prefix are all read as the same value; output is
  // in lower case.
  for (const char* same : {"6F1C2B3A-4D5E-4F60-8A7B-9C0D1E2F3A4B", "6f1c2b3a4d5e4f608a7b9c0d1e2f3a4b",
                           "{6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b}", "urn:uuid:6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b"})
    EXPECT_EQ(Uuid::parse(same), canonical) << same;
  // The fourth text has the full 36 characters but lacks the second hyphen, so a length check
  // alone would let it through. The one ending in .tmp shows that the whole text must match, not
  // just its start.
  for (const char* bad : {"", "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4", "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b.tmp",
                          "6f1c2b3a-4d5e4f60-8a7b-9c0d1e2f3a4bb", "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4g", "Animated"})
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
  Uuid v4 = Uuid::new_v4();
  // In a version 4 UUID the upper half of byte 6 is the version, 4, and the top two bits of byte 8
  // are binary 10, which is 2.
  EXPECT_EQ(v4.bytes[6] >> 4, 4);
  EXPECT_EQ(v4.bytes[8] >> 6, 2);
  EXPECT_NE(v4, Uuid::new_v4());
}

TEST(ResultIdentityTest, ShareUrlAcceptsOnlyBareSecureOrLocalOrigins) {
  ResultIdentity id{"img_123400001", "AbCdEfGhIjKlMnOpQrStU"};
  // Only a scheme, host and optional port may be given. Plain http passes for the local machine
  // alone, not for another address on a private network, and a local host does not excuse a
  // different scheme. Even a bare "?" with no query is refused. The default port 443 disappears
  // from the link, while 8443 stays.
  struct Case {
    const char* origin;
    const char* link;  // nullptr: "Invalid Result origin"
  } cases[] = {
      {"https://booth.example.com", "https://booth.example.com/s/AbCdEfGhIjKlMnOpQrStU"},
      {"https://booth.example.com/", "https://booth.example.com/s/AbCdEfGhIjKlMnOpQrStU"},
      {"https://booth.example.com:8443/", "https://booth.example.com:8443/s/AbCdEfGhIjKlMnOpQrStU"},
      {"https://booth.example.com:443/", "https://booth.example.com/s/AbCdEfGhIjKlMnOpQrStU"},
      {"http://localhost:5173", "http://localhost:5173/s/AbCdEfGhIjKlMnOpQrStU"},
      {"http://127.0.0.1/", "http://127.0.0.1/s/AbCdEfGhIjKlMnOpQrStU"},
      {"https://booth.example.com/app", nullptr},
      {"https://booth.example.com/app/", nullptr},
      {"https://booth.example.com/?x=1", nullptr},
      {"https://booth.example.com/?", nullptr},
      {"https://booth.example.com/#top", nullptr},
      {"http://booth.example.com/", nullptr},
      {"http://192.168.1.5/", nullptr},
      {"ftp://booth.example.com/", nullptr},
      {"javascript://localhost/", nullptr},
  };
  for (const auto& c : cases) {
    auto link = result_identity::result_share_url(c.origin, id);
    if (c.link) {
      // The streamed text is evaluated only if the assertion fails, so link.error() is read only
      // when there is an error. The ASSERT_FALSE below relies on the same rule for *link.
      ASSERT_TRUE(link) << c.origin << ": " << link.error().text;
      EXPECT_EQ(*link, c.link) << c.origin;
    } else {
      ASSERT_FALSE(link) << c.origin << " gave " << *link;
      EXPECT_EQ(link.error().text, "Invalid Result origin") << c.origin;
    }
  }
  // Not a URL at all: the parser's own message, not ours.
  auto bad = result_identity::result_share_url("not a url", id);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().text, "Invalid Result origin");
  EXPECT_FALSE(bad.error().text.empty());
}

TEST(ResultIdentityTest, RecordingIdentityComesFromTheUuid) {
  auto zero_tail = result_identity::recording_identity(uuid_of("0123456789abcdef0000000000000000"));
  // The print id is the UUID's last 8 bytes as a decimal number, padded with zeros; the share code
  // is its first 21 hex digits, so it reaches 5 digits into those same bytes.
  EXPECT_EQ(zero_tail.printId, "img_0000000000000000000");
  EXPECT_EQ(zero_tail.shareCode, "0123456789abcdef00000");
  auto full = result_identity::recording_identity(uuid_of("ffffffff-ffff-4fff-bfff-ffffffffffff"));
  // The number must be treated as unsigned. The top bit of byte 8 is set in a version 4 UUID, so a
  // signed reading would put a minus sign in the id.
  EXPECT_EQ(full.printId, "img_13835058055282163711");  // 0xbfffffffffffffff: 20 digits
  EXPECT_EQ(full.shareCode, "ffffffffffff4fffbffff");
  EXPECT_EQ(result_identity::recording_identity(uuid_of("00000000-0000-4000-8000-000000000001")).printId,
            "img_9223372036854775809");
}

TEST(ResultIdentityTest, AiJobIdentityJoinsScopePrintIdKindAndVersion) {
  using result_identity::ai_job_identity;
  EXPECT_EQ(ai_job_identity("inst-1", "evt_9", "img_1700000000000123", "photo-ai", 0).value(),
            "inst-1_evt_9:img_1700000000000123:photo-ai:0:v1");
  EXPECT_EQ(ai_job_identity("inst-1", "evt_9", "img_1", "face-swap", std::nullopt).value(),
            "inst-1_evt_9:img_1:face-swap:v1");
  // The index 3 is dropped for this kind; of the kinds tried here, only photo-ai keeps its index,
  // and it does so even for 0.
  EXPECT_EQ(ai_job_identity("inst-1", "evt_9", "img_1", "review-ai", 3).value(), "inst-1_evt_9:img_1:review-ai:v1");
  // Characters outside A-Z a-z 0-9 - . _ ~ become "_", one per character (also multi-byte ones).
  EXPECT_EQ(ai_job_identity("i.d~", "a/b c\xC3\xA9", "p", "face-swap", std::nullopt).value(),
            "i.d~_a_b_c_:p:face-swap:v1");
  // The scope is cut to 80 characters before replacing.
  std::string long_event(100, 'e');
  auto cut = ai_job_identity("inst", long_event, "p", "face-swap", std::nullopt).value();
  // The underscore between installation and event counts towards the 80: "inst_" takes 5, which
  // leaves 75 for the event.
  EXPECT_EQ(cut, "inst_" + std::string(75, 'e') + ":p:face-swap:v1");
  // Each accented letter is two bytes. The cut counts characters, so 78 of them follow "x_"; a cut
  // at 80 bytes would leave only 39.
  std::string accents;
  for (int i = 0; i < 90; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(ai_job_identity("x", accents, "p", "face-swap", std::nullopt).value(),
            "x_" + std::string(78, '_') + ":p:face-swap:v1");
}

TEST(ResultIdentityTest, AiJobIdentityRejectsBadParts) {
  using result_identity::ai_job_identity;
  // Unlike the scope, whose odd characters are replaced, the print id and the kind are refused
  // outright. The print id takes 1 to 100 characters and allows "_" but not "/" or "."; the kind
  // takes 1 to 40 and allows "-" but not "_".
  struct Case {
    std::string installation, event, print, kind;
    bool ok;
  } cases[] = {
      {"i", "e", std::string(100, 'p'), std::string(40, 'k'), true},
      {"", "e", "p", "face-swap", false},
      {"i", "", "p", "face-swap", false},
      {"i", "e", "", "face-swap", false},
      {"i", "e", std::string(101, 'p'), "face-swap", false},
      {"i", "e", "img/1", "face-swap", false},
      {"i", "e", "img.1", "face-swap", false},
      {"i", "e", "p", "", false},
      {"i", "e", "p", std::string(41, 'k'), false},
      {"i", "e", "p", "face_swap", false},
  };
  for (const auto& c : cases) {
    auto r = ai_job_identity(c.installation, c.event, c.print, c.kind, std::nullopt);
    EXPECT_EQ(r.has_value(), c.ok) << c.print << " / " << c.kind;
    if (!r) {
      EXPECT_EQ(r.error().text, "Invalid AI job identity");
    }
  }
}

TEST(ResultIdentityTest, PhotoAiIdentitiesOnePerIndex) {
  // Arguments 0 and 3 give the indexes 0, 1 and 2. One bad part fails the whole call, so no
  // partial list is returned.
  auto list = result_identity::photo_ai_identities("i", "e", "img_5", 0, 3).value();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], "i_e:img_5:photo-ai:0:v1");
  EXPECT_EQ(list[2], "i_e:img_5:photo-ai:2:v1");
  auto bad = result_identity::photo_ai_identities("i", "e", "img 5", 0, 3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "Invalid AI job identity");
}

TEST(ResultIdentityTest, RecordIdCheck) {
  // Valid ids have 8 to 64 characters. Hyphens are allowed but underscores are not, so a print id
  // beginning with "img_" does not pass as a record id.
  for (auto [text, ok] : std::initializer_list<std::pair<std::string, bool>>{
           {std::string(7, 'a'), false},
           {std::string(8, 'a'), true},
           {std::string(64, 'Z'), true},
           {std::string(65, 'a'), false},
           {"tmpl-0001-abc", true},
           {"tmpl_0001_abc", false},
           {"tmpl 0001 abc", false},
       })
    EXPECT_EQ(results::is_valid_record_id(text), ok) << text;
}

}  // namespace
