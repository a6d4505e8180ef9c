/*
 * Exercises saving, listing, paging and finding the latest Result against a temporary data folder.
 * The fixture's save() hands a recording fake composer to save_result, so most tests check files,
 * metadata and errors without drawing a picture, while make_entry() plants folders by hand to
 * build states that a good save would not leave. Pictures are files but the metadata is a store
 * document keyed by a path inside the Result folder, so several tests damage one half and watch
 * what the listing makes of it. The crash test starts this same program again as a child, and an
 * environment variable decides whether the child's test case runs or skips.
 */
#include "results/results.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>

#include <fmt/format.h>

#include "core/core.h"
#include "image/codec.h"
#include "platform/env.h"
#include "platform/process.h"
#include "store/store.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using results::Photo;
using results::ResultError;
using Kind = results::ResultError::Kind;
using result_identity::ResultIdentity;

// No trailing slash: the QR link is expected to be this text followed by "/s/" and the share code.
const std::string kOrigin = "https://booth.example.com";
const std::string kFolderId = "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b";
// The print id is "img_" and 18 digits, the share code 21 letters. The bad-input test takes one
// character off the code, or puts a hyphen in, to get a refusal.
const ResultIdentity kIdentity{"img_170000000000012345", "AbCdEfGhIjKlMnOpQrStU"};

// Only the first three bytes are JPEG; the rest is filler. That is enough for a save that looks at
// the signature, but nothing can decode it, so it goes with FakeComposer and not with the real
// composer. The size must be at least 3.
Photo jpeg(std::size_t size = 64) {
  Photo p(size, 0x11);
  p[0] = 0xFF, p[1] = 0xD8, p[2] = 0xFF;
  return p;
}
// As jpeg(), with the eight-byte PNG signature, so the size must be at least 8. The different
// filler byte keeps the two photos distinguishable beyond their signatures.
Photo png(std::size_t size = 64) {
  Photo p(size, 0x22);
  const std::uint8_t sig[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::copy(std::begin(sig), std::end(sig), p.begin());
  return p;
}
// Takes a string_view so that a caller can give the length itself. The WebP case needs this: its
// 16 bytes contain zeros, and a view made from the bare literal would end at the first one.
Photo bytes_of(std::string_view s) { return Photo(s.begin(), s.end()); }

// A file that cannot be opened reads as an empty string, so comparing with non-empty expected
// bytes also fails when the file is missing.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// Creates the parent folders first, which lets a test plant a file deep in a tree that no save has
// made yet. The path must have a parent.
void write(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A composer that records what it was given and returns fixed "PNG" bytes (or fails).
struct FakeComposer {
  // One copy of the Template per call, failed calls included, so a test can count compositions and
  // inspect what the save passed on.
  std::vector<nlohmann::json> seen;
  // Changing this between two saves shows whether result.png was written again.
  std::string output = "\x89PNG\r\n\x1a\ncomposed";
  std::optional<std::string> fail;
  // The returned function points back at this object, so the FakeComposer must stay alive and in
  // place while the function is in use. Changes to output and fail after the call to fn() still
  // take effect.
  results::Composer fn() {
    return [this](const nlohmann::json& t,
                  std::span<const Photo>) -> std::expected<std::vector<std::uint8_t>, std::string> {
      seen.push_back(t);
      if (fail) return std::unexpected(*fail);
      return std::vector<std::uint8_t>(output.begin(), output.end());
    };
  }
};

class ResultsTest : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in order, and root below asks for the
  // results folder while the fixture is being built.
  test_support::TempDataDir data;
  fs::path root = core::results_dir().value();
  FakeComposer composer;
  // "%Date%" starts as "old" so that a save overwriting it in the caller's own object would show;
  // "%Text%" is a value the save has to carry over.
  nlohmann::json tmpl = {
      {"id", "tmpl-1"}, {"width", 600}, {"height", 400}, {"codeValues", {{"%Text%", "Hello"}, {"%Date%", "old"}}}};

  // Only builds the path. Nothing is created, which the tests for a missing Event folder depend
  // on.
  fs::path event_folder(const std::string& account = "acc_1", const std::string& event = "evt-1") {
    return root / account / event;
  }

  // The defaults describe one fixed Result, so two calls with the same photos are a repeat save of
  // the same folder id. A test that wants a second Result must pass another id.
  results::Result<results::SavedResult> save(std::vector<Photo> photos, std::string folder_id = kFolderId,
                                             ResultIdentity id = kIdentity, std::string template_id = "tmpl-1",
                                             std::string account = "acc_1", std::string event = "evt-1",
                                             std::string origin = kOrigin) {
    return results::save_result(root, account, event, template_id, tmpl, composer.fn(), photos, origin, folder_id, id);
  }

  // A Result folder written directly, as a save would leave it.
  fs::path make_entry(const std::string& id, fs::file_time_type mtime,
                      nlohmann::json overrides = nlohmann::json::object(), bool with_png = true) {
    fs::path folder = event_folder() / id;
    fs::create_directories(folder);
    // A complete document whose fields agree with the folder name, the Event and the single
    // original written below. A test overrides one field to make exactly that field wrong.
    nlohmann::json meta = {{"accountId", "acc_1"},
                           {"eventId", "evt-1"},
                           {"format", "png"},
                           {"id", id},
                           {"originalCount", 1},
                           {"printId", "img_17000000000001"},
                           {"shareCode", "AbCdEfGhIjKlMnOpQrStU"},
                           {"templateId", "tmpl-1"}};
    // A caller that writes {} for the overrides passes JSON null, not an empty object, and
    // update() throws on null. The check makes {} mean "no overrides".
    if (overrides.is_object()) meta.update(overrides);
    // The path is only the key of the store document; no metadata.json file appears in the folder.
    EXPECT_TRUE(store::put_setting(folder / "metadata.json", meta.dump()));
    write(folder / "original-1.jpg", "x");
    if (with_png) {
      write(folder / "result.png", "png");
      // The time is set on the picture, not on the folder, and it is set after the write because
      // writing would replace it. The ordering tests control the order through this value alone.
      fs::last_write_time(folder / "result.png", mtime);
    }
    return folder;
  }

  // A failed listing is recorded as a test failure and then treated as empty, so the caller's own
  // comparison still runs instead of an exception ending the test.
  std::vector<std::string> listed_ids() {
    std::vector<std::string> ids;
    auto listing = results::list_results(root, "acc_1", "evt-1");
    // The text after << is evaluated only when the check fails, so error() is not called on a
    // listing that succeeded.
    EXPECT_TRUE(listing) << listing.error().text();
    for (const auto& r : listing.value_or(std::vector<results::ResultSummary>{})) ids.push_back(r.id);
    return ids;
  }
};

// A day in the past, so the tests can add minutes or seconds and still stay behind the present.
const fs::file_time_type kT0 = fs::file_time_type::clock::now() - std::chrono::hours(24);
// The number is padded to twelve digits, so the text order of the ids is their numeric order:
// uuid_n(9) sorts before uuid_n(10).
std::string uuid_n(int n) { return fmt::format("00000000-0000-4000-8000-{:012}", n); }

TEST_F(ResultsTest, SaveWritesTheFolderAndTheMetadataDocument) {
  auto saved = save({jpeg(), png()});
  ASSERT_TRUE(saved) << saved.error().text();
  fs::path folder = event_folder() / kFolderId;
  EXPECT_EQ(saved->id, kFolderId);
  EXPECT_EQ(saved->printId, kIdentity.printId);
  EXPECT_EQ(saved->shareCode, kIdentity.shareCode);
  EXPECT_EQ(saved->resultPath, folder / "result.png");
  // The extension follows the bytes of each photo and the number its position, counted from 1: the
  // JPEG becomes original-1.jpg, the PNG original-2.png.
  EXPECT_EQ(saved->originalPaths, (std::vector<fs::path>{folder / "original-1.jpg", folder / "original-2.png"}));
  EXPECT_EQ(read(folder / "result.png"), composer.output);
  Photo second = png();
  EXPECT_EQ(read(folder / "original-2.png"), std::string(second.begin(), second.end()));
  // The save builds the Result under the ".tmp" name and renames it, so nothing may remain there
  // after success.
  EXPECT_FALSE(fs::exists(event_folder() / (kFolderId + ".tmp")));
  EXPECT_FALSE(fs::exists(folder / "metadata.json"));  // a store document, not a file
  // Compared as exact text. The keys come in alphabetical order because nlohmann::json keeps its
  // objects sorted.
  EXPECT_EQ(store::get_setting(folder / "metadata.json").value(),
            R"({"accountId":"acc_1","eventId":"evt-1","format":"png","id":")" + kFolderId +
                R"(","originalCount":2,"printId":"img_170000000000012345","shareCode":"AbCdEfGhIjKlMnOpQrStU",)"
                R"("templateId":"tmpl-1"})");

  auto listing = results::list_results(root, "acc_1", "evt-1").value();
  ASSERT_EQ(listing.size(), 1u);
  // Closes the circle: what the listing rebuilds from the folder and the store document must equal
  // what the save reported, field by field.
  EXPECT_EQ(listing[0], (results::ResultSummary{kFolderId, saved->resultPath, "tmpl-1", saved->originalPaths,
                                                kIdentity.printId, kIdentity.shareCode, 2}));
}

TEST_F(ResultsTest, SaveSetsCodeValuesAndTheQrLinkOnACopyOfTheTemplate) {
  auto saved = save({jpeg()});
  ASSERT_TRUE(saved) << saved.error().text();
  // Exactly one composition per save; composer.seen[0] below relies on it.
  ASSERT_EQ(composer.seen.size(), 1u);
  const auto& t = composer.seen[0];
  EXPECT_EQ(t["qrValue"], kOrigin + "/s/" + kIdentity.shareCode);
  const auto& codes = t["codeValues"];
  EXPECT_EQ(codes["%Text%"], "Hello");
  // Only the shape is checked, because the save uses the current time. The exact texts for fixed
  // times are checked through code_values.
  EXPECT_TRUE(std::regex_match(codes["%Date%"].get<std::string>(), std::regex(R"(\d\d/\d\d/\d\d)")));
  EXPECT_TRUE(std::regex_match(codes["%MediumDate%"].get<std::string>(),
                               std::regex(R"(\d\d (January|February|March|April|May|June|July|August|September|)"
                                          R"(October|November|December) \d{4})")));
  EXPECT_TRUE(std::regex_match(codes["%Time24%"].get<std::string>(), std::regex(R"(\d\d:\d\d)")));
  EXPECT_EQ(codes["%File%"], kIdentity.printId + ".jpg");
  EXPECT_EQ(codes["%Filenameshort%"], kIdentity.printId);
  EXPECT_EQ(tmpl["codeValues"]["%Date%"], "old");  // the caller's Template is untouched

  // codeValues that is not an object becomes a fresh object.
  tmpl["codeValues"] = "not an object";
  // A new folder id makes this a new save and not a repeat of the one above.
  ASSERT_TRUE(save({jpeg()}, uuid_n(2)));
  // Five are the values the save sets itself: "%Date%", "%MediumDate%", "%Time24%", "%File%" and
  // "%Filenameshort%". With "%Text%" carried over there would be six.
  EXPECT_EQ(composer.seen.back()["codeValues"].size(), 5u);
}

// The short date puts the month first and the medium date the day: 7 March 2026 gives "03/07/26"
// and "07 March 2026". The year 2000 must keep both digits as "00", and midnight must be "00:00".
TEST(ResultsCodeValuesTest, DatesUseTwoDigitFieldsAndEnglishMonthNames) {
  struct Case {
    results::LocalTime t;
    const char *date, *medium, *time;
  } cases[] = {
      {{2026, 3, 7, 9, 5}, "03/07/26", "07 March 2026", "09:05"},
      {{2000, 12, 31, 23, 59}, "12/31/00", "31 December 2000", "23:59"},
      {{2009, 1, 1, 0, 0}, "01/01/09", "01 January 2009", "00:00"},
  };
  for (const auto& c : cases) {
    auto v = results::code_values(c.t, "img_1");
    EXPECT_EQ(v["%Date%"], c.date);
    EXPECT_EQ(v["%MediumDate%"], c.medium);
    EXPECT_EQ(v["%Time24%"], c.time);
  }
}

TEST_F(ResultsTest, BadInputGivesInvalidIdentityAndWritesNothing) {
  struct Case {
    const char* name;
    // A function and not a ready result, so that each save runs inside the loop, right before the
    // checks on what it left behind.
    std::function<results::Result<results::SavedResult>()> run;
  } cases[] = {
      {"account id with a slash", [&] { return save({jpeg()}, kFolderId, kIdentity, "tmpl-1", "acc/1"); }},
      {"empty Event id", [&] { return save({jpeg()}, kFolderId, kIdentity, "tmpl-1", "acc_1", ""); }},
      {"101-character Template id", [&] { return save({jpeg()}, kFolderId, kIdentity, std::string(101, 't')); }},
      {"folder id not a UUID", [&] { return save({jpeg()}, "../escape"); }},
      {"print id without digits",
       [&] {
         return save({jpeg()}, kFolderId, {"img_", kIdentity.shareCode});
       }},
      {"print id with a letter",
       [&] {
         return save({jpeg()}, kFolderId, {"img_12a", kIdentity.shareCode});
       }},
      {"share code of 20",
       [&] {
         return save({jpeg()}, kFolderId, {kIdentity.printId, std::string(20, 'a')});
       }},
      {"share code with a hyphen",
       [&] {
         return save({jpeg()}, kFolderId, {kIdentity.printId, std::string(20, 'a') + "-"});
       }},
      {"no photos", [&] { return save({}); }},
      {"33 photos", [&] { return save(std::vector<Photo>(33, jpeg())); }},
      {"plain http origin",
       [&] { return save({jpeg()}, kFolderId, kIdentity, "tmpl-1", "acc_1", "evt-1", "http://x.com"); }},
      {"GIF photo",
       [&] {
         // The first photo is good and the second is not: every photo has to be checked before the
         // first byte is written, or the folder check in the loop fails.
         return save({jpeg(), bytes_of("GIF89a.......")});
       }},
      {"WebP photo", [&] { return save({bytes_of(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16))}); }},
      {"empty photo",
       [&] {
         return save({jpeg(), Photo{}});
       }},
      {"photo over 25 MiB", [&] { return save({jpeg(results::kMaxOriginalBytes + 1)}); }},
  };
  for (const auto& c : cases) {
    auto r = c.run();
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, Kind::InvalidIdentity) << c.name;
    EXPECT_EQ(r.error().text(), "InvalidIdentity") << c.name;
    // An Event folder that exists but is empty is accepted; the rule is that nothing may be left
    // in it.
    EXPECT_TRUE(!fs::exists(event_folder()) || fs::is_empty(event_folder())) << c.name;
    EXPECT_FALSE(fs::exists(root / "escape")) << c.name;
  }
  // The limit is inclusive: this size passes, one byte more was refused above. The save also shows
  // that the refused attempts did not use up kFolderId, which most of them shared.
  EXPECT_TRUE(save({jpeg(results::kMaxOriginalBytes)})) << "25 MiB exactly is allowed";
}

TEST_F(ResultsTest, ThirtyTwoPhotosAreNumberedOneToThirtyTwo) {
  std::vector<Photo> photos;
  // Even indexes are JPEG and odd ones PNG, so index 0 becomes original-1.jpg and index 31 becomes
  // original-32.png. With the 33-photo refusal this fixes 32 as the largest count.
  for (int i = 0; i < 32; ++i) photos.push_back(i % 2 ? png() : jpeg());
  auto saved = save(photos);
  ASSERT_TRUE(saved) << saved.error().text();
  ASSERT_EQ(saved->originalPaths.size(), 32u);
  EXPECT_EQ(saved->originalPaths[0].filename(), "original-1.jpg");
  EXPECT_EQ(saved->originalPaths[31].filename(), "original-32.png");
  // Compares order as well as content. Sorting by file name would put original-10.png before
  // original-2.png; the listing has to go by number.
  EXPECT_EQ(results::list_results(root, "acc_1", "evt-1").value()[0].originalPaths, saved->originalPaths);
}

TEST_F(ResultsTest, CompositionFailureWrapsItsText) {
  composer.fail = "MissingPhoto(2)";
  auto r = save({jpeg()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Compose(MissingPhoto(2))");
  // The failure must come before the final folder exists, so the same folder id stays free.
  EXPECT_FALSE(fs::exists(event_folder() / kFolderId));
}

TEST_F(ResultsTest, SaveComposesTheTemplatePackageWithThePhotos) {
  // The slot covers the whole 60 by 40 canvas, and the photo below has the same 3:2 shape, so the
  // centre of the result has to come from the photo.
  nlohmann::json slot = {{"x", 0}, {"y", 0}, {"width", 60}, {"height", 40}};
  templates::TemplatePackage package;
  package.document = {
      {"id", "tmpl-1"}, {"width", 60}, {"height", 40}, {"slots", {slot}}, {"imageUrl", "assets/base.png"}};
  package.assets["assets/base.png"] = image::encode_png(image::RgbaImage(60, 40, 0, 0, 0, 0)).value();
  // A real, decodable picture, because this test goes through the real composer and not through
  // FakeComposer.
  Photo red = image::encode_jpeg(image::RgbaImage(120, 80, 230, 20, 20, 255), 90).value();
  std::vector<Photo> photos{red};
  auto saved = results::save_new_result(root, "acc_1", "evt-1", "tmpl-1", package, photos, kOrigin);
  ASSERT_TRUE(saved) << saved.error().text();
  std::string png_text = read(saved->resultPath);
  // The span only points into png_text, so the string has to outlive the decoding.
  auto composed = image::decode(std::span(reinterpret_cast<const std::uint8_t*>(png_text.data()), png_text.size()));
  ASSERT_TRUE(composed);
  EXPECT_EQ(composed->width, 60u);
  EXPECT_EQ(composed->height, 40u);
  // JPEG is lossy, so the red channel at the centre may differ from 230 by up to 8.
  EXPECT_NEAR(composed->at(30, 20)[0], 230, 8);
  EXPECT_TRUE(result_identity::Uuid::parse(saved->id));
  EXPECT_TRUE(std::regex_match(saved->printId, std::regex("img_[0-9]{18}")));

  (*package.document)["slots"][0]["actionNumber"] = 2;
  // The slot now asks for photo 2 while only one is passed, so the real composer fails, and its
  // text is wrapped as in the FakeComposer test.
  auto missing = results::save_new_result(root, "acc_1", "evt-1", "tmpl-1", package, photos, kOrigin);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "Compose(MissingPhoto(2))");
  // The failed save added nothing to the listing: the first Result is still the only one.
  EXPECT_EQ(listed_ids(), std::vector<std::string>{saved->id});
}

TEST_F(ResultsTest, SavingForATemplateLoadsItsPackageFirst) {
  templates::TemplatePackage package;
  package.document = {{"width", 30},
                      {"height", 20},
                      {"slots", {{{"x", 0}, {"y", 0}, {"width", 30}, {"height", 20}}}},
                      {"imageUrl", "assets/base.png"}};
  package.assets["assets/base.png"] = image::encode_png(image::RgbaImage(30, 20, 0, 0, 0, 0)).value();
  // Records each load as "account/id", so the test can tell whether the loader was reached and
  // with what.
  std::vector<std::string> asked;
  std::optional<std::string> store_error;
  // Gives the three possible answers: an error text when the store fails, an empty optional for an
  // unknown Template, and otherwise the package. The captures are by reference, so setting
  // store_error later changes what the next call returns.
  results::TemplateLoader load =
      [&](std::string_view account,
          std::string_view id) -> std::expected<std::optional<templates::TemplatePackage>, std::string> {
    asked.push_back(std::string(account) + "/" + std::string(id));
    if (store_error) return std::unexpected(*store_error);
    if (id != "tmpl-1") return std::nullopt;
    return package;
  };
  std::vector<Photo> photos{image::encode_jpeg(image::RgbaImage(30, 20, 9, 9, 9, 255), 90).value()};

  auto saved = results::save_result_for_template(load, root, "tmpl-1", "acc_1", "evt-1", photos, kOrigin);
  ASSERT_TRUE(saved) << saved.error().text();
  // One load per save, with the account and Template in the order the loader expects. The save
  // itself takes them the other way round, Template first.
  EXPECT_EQ(asked, std::vector<std::string>{"acc_1/tmpl-1"});
  EXPECT_EQ(results::list_results(root, "acc_1", "evt-1").value()[0].templateId, "tmpl-1");

  // AI style Results: a given folder id and identity; the second save returns the first.
  auto first =
      results::save_result_with_identity(load, root, "tmpl-1", "acc_1", "evt-1", photos, kOrigin, kFolderId, kIdentity);
  auto second =
      results::save_result_with_identity(load, root, "tmpl-1", "acc_1", "evt-1", photos, kOrigin, kFolderId, kIdentity);
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(second) << second.error().text();
  // Both calls carry the same folder id and identity, so the second must report the stored Result
  // in every field.
  EXPECT_EQ(*first, *second);

  // The loader answers with an empty optional here: a Template that does not exist is reported
  // like a malformed id, not as a store failure.
  EXPECT_EQ(results::save_result_for_template(load, root, "tmpl-2", "acc_1", "evt-1", photos, kOrigin).error().kind,
            Kind::InvalidIdentity);
  // Emptied so that a load made by the next save would be visible.
  asked.clear();
  EXPECT_EQ(results::save_result_for_template(load, root, "../x", "acc_1", "evt-1", photos, kOrigin).error().kind,
            Kind::InvalidIdentity);
  EXPECT_TRUE(asked.empty()) << "the store never sees an unsafe id";
  // From here on each load fails, and its text has to come back wrapped in "Template(...)".
  store_error = "Template store unreadable";
  EXPECT_EQ(results::save_result_for_template(load, root, "tmpl-1", "acc_1", "evt-1", photos, kOrigin).error().text(),
            "Template(Template store unreadable)");
  // One Result from the first save and one from the pair sharing kFolderId; the repeat and the
  // three failures add none.
  EXPECT_EQ(listed_ids().size(), 2u);
}

TEST_F(ResultsTest, RepeatSaveReturnsTheFirstOnlyWhenEverythingMatches) {
  auto first = save({jpeg(), jpeg()});
  ASSERT_TRUE(first);
  // Different bytes from here on, so a repeat save that wrote the picture again would be caught by
  // the read below.
  composer.output = "\x89PNG\r\n\x1a\nsecond";
  auto again = save({jpeg(), jpeg()});
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(read(first->resultPath), "\x89PNG\r\n\x1a\ncomposed");  // nothing rewritten

  // Each of these three repeats differs from the first save in one respect: the Template, the
  // number of photos, then the print id. None may return the stored Result or replace it.
  EXPECT_EQ(save({jpeg(), jpeg()}, kFolderId, kIdentity, "tmpl-2").error().kind, Kind::InvalidIdentity);
  EXPECT_EQ(save({jpeg()}).error().kind, Kind::InvalidIdentity);
  EXPECT_EQ(save({jpeg(), jpeg()}, kFolderId, {"img_99", kIdentity.shareCode}).error().kind, Kind::InvalidIdentity);
  // An original lost since the first save: the stored Result no longer matches.
  fs::remove(first->originalPaths[1]);
  EXPECT_EQ(save({jpeg(), jpeg()}).error().kind, Kind::InvalidIdentity);
  // The Result with the lost original is still listed. A missing original only stops a repeat save
  // from matching; it does not make the Result incomplete for the listing.
  EXPECT_EQ(listed_ids(), std::vector<std::string>{kFolderId});
}

TEST_F(ResultsTest, StaleTemporaryFolderMakesTheSaveFailWithIo) {
  fs::create_directories(event_folder() / (kFolderId + ".tmp"));
  // Stands for the remains of an interrupted save. The bytes are checked again afterwards: the
  // save must neither clean up the folder nor write into it.
  write(event_folder() / (kFolderId + ".tmp") / "result.png", "half");
  auto r = save({jpeg()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::Io);
  EXPECT_TRUE(r.error().text().starts_with("Io(")) << r.error().text();
  EXPECT_EQ(read(event_folder() / (kFolderId + ".tmp") / "result.png"), "half");
  // A ".tmp" folder does not count as a Result, even with a result.png inside.
  EXPECT_TRUE(listed_ids().empty());
}

// A link planted at the temporary folder's name, to a folder outside or to nowhere, stops the save
// like a stale folder does; nothing is written through it.
TEST_F(ResultsTest, ALinkAtTheTemporaryFolderIsNeverWrittenThrough) {
  const fs::path outside = data.root() / "outside";
  fs::create_directories(outside);
  fs::create_directories(event_folder());
  // The second target does not exist. A check that follows links would report that temporary
  // folder as absent, so this pass shows that the link itself is noticed.
  for (const fs::path& target : {outside, data.root() / "nowhere"}) {
    SCOPED_TRACE(target.string());
    const fs::path link = event_folder() / (kFolderId + ".tmp");
    // Removes the link of the previous pass and not the folder it points to. On the first pass
    // there is nothing to remove, which is not an error.
    fs::remove(link);
    fs::create_directory_symlink(target, link);
    auto r = save({jpeg()});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Kind::Io);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(data.root() / "nowhere"));
    // The link also has to survive: the save may not swap it for a folder of its own.
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

TEST_F(ResultsTest, FailedRenameRemovesTheMetadataAgain) {
  fs::path tmp = event_folder() / (kFolderId + ".tmp");
  fs::path final_folder = event_folder() / kFolderId;
  // Made by hand because the test calls write_result_folder directly, with a final folder already
  // in the way, to reach the rename step.
  fs::create_directories(tmp);
  write(final_folder / "in-the-way", "x");  // a non-empty folder cannot be renamed over
  std::vector<Photo> photos{jpeg()};
  auto r = results::write_result_folder(tmp, final_folder, "acc_1", "evt-1", "tmpl-1", kFolderId, kIdentity,
                                        std::vector<std::uint8_t>{1, 2, 3}, photos);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::Io);
  // The document is keyed by the final folder, so one left behind would describe a Result that was
  // never put there.
  EXPECT_FALSE(store::setting_exists(final_folder / "metadata.json"));
}

TEST_F(ResultsTest, ListingSkipsEverythingThatIsNotACompleteResult) {
  make_entry(uuid_n(1), kT0);
  make_entry("not-a-uuid", kT0);
  // The id override repeats the folder name with its ".tmp", so the two agree and only the name
  // itself disqualifies the entry.
  make_entry(uuid_n(2) + ".tmp", kT0, {{"id", uuid_n(2) + ".tmp"}});
  make_entry(uuid_n(3), kT0, {}, /*with_png=*/false);
  make_entry(uuid_n(4), kT0, {{"accountId", "other"}});
  make_entry(uuid_n(5), kT0, {{"eventId", "other"}});
  // The document names another id than its folder. Accepting it would list uuid_n(1) twice.
  make_entry(uuid_n(6), kT0, {{"id", uuid_n(1)}});
  // This entry, the next two and the one with -1 mark out the count: a whole number from 1 to 32.
  // 0, 33, 1.5 and -1 are all refused.
  make_entry(uuid_n(7), kT0, {{"originalCount", 0}});
  make_entry(uuid_n(8), kT0, {{"originalCount", 33}});
  make_entry(uuid_n(9), kT0, {{"originalCount", 1.5}});
  make_entry(uuid_n(10), kT0, {{"templateId", "bad id"}});
  make_entry(uuid_n(11), kT0, {{"originalCount", -1}});
  fs::path broken = make_entry(uuid_n(12), kT0);
  // Replaces the good document that make_entry stored, so the folder is complete except for text
  // that does not parse.
  ASSERT_TRUE(store::put_setting(broken / "metadata.json", "{not json"));
  fs::path undocumented = make_entry(uuid_n(13), kT0);
  ASSERT_TRUE(store::delete_setting(undocumented / "metadata.json"));
  // A symbolic link to a valid Result folder is not a Result folder.
  fs::path target = make_entry(uuid_n(14), kT0);
  fs::create_directory_symlink(target, event_folder() / uuid_n(15));
  ASSERT_TRUE(store::put_setting(event_folder() / uuid_n(15) / "metadata.json",
                                 store::get_setting(target / "metadata.json").value()));
  // Both survivors have the same time, so the higher id comes first.
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{uuid_n(14), uuid_n(1)}));
}

TEST_F(ResultsTest, ListingReportsOnlyValidIdentityTextsAndExistingOriginals) {
  // Three originals are claimed, and neither identity text is valid. The entry must still be
  // listed: bad identity texts are left out of the summary, they do not hide the Result.
  fs::path folder = make_entry(uuid_n(1), kT0, {{"printId", "img_123"}, {"shareCode", "short"}, {"originalCount", 3}});
  write(folder / "original-3.png", "c");
  // Number 4 lies past the count of 3, so it must not be reported although the file is there.
  write(folder / "original-4.jpg", "beyond the count");
  make_entry(uuid_n(2), kT0, {{"printId", "img_1234"}});
  auto listing = results::list_results(root, "acc_1", "evt-1").value();
  ASSERT_EQ(listing.size(), 2u);
  // Both entries have the same time, and uuid_n(2) sorts first, so the damaged one is at index 1.
  const auto& damaged = listing[1];
  EXPECT_EQ(damaged.id, uuid_n(1));
  EXPECT_FALSE(damaged.printId);
  EXPECT_FALSE(damaged.shareCode);
  // The count is the one from the document and may exceed the number of paths: here original-2 is
  // missing, giving 3 against two paths.
  EXPECT_EQ(damaged.originalCount, 3u);
  EXPECT_EQ(damaged.originalPaths, (std::vector<fs::path>{folder / "original-1.jpg", folder / "original-3.png"}));
  // Four digits are enough for a print id to be shown, while the three of "img_123" above are not.
  EXPECT_EQ(listing[0].printId, "img_1234");
}

TEST_F(ResultsTest, NewestFirstThenIdDescendingAndLatestIsTheLastOfTheNewest) {
  using std::chrono::minutes;
  make_entry(uuid_n(1), kT0 + minutes(5));
  make_entry(uuid_n(2), kT0 + minutes(1));
  make_entry(uuid_n(3), kT0 + minutes(5));
  make_entry(uuid_n(4), kT0 + minutes(3));
  // Newest first: 3 and 1 share minute 5 and go by id descending, then 4 at minute 3 and 2 at
  // minute 1.
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{uuid_n(3), uuid_n(1), uuid_n(4), uuid_n(2)}));
  auto latest = results::latest_result(root, "acc_1", "evt-1").value();
  ASSERT_TRUE(latest);
  // On a tie the latest is the lowest id of the newest group, so uuid_n(1) and not the first
  // listed entry, uuid_n(3).
  EXPECT_EQ(latest->id, uuid_n(1));
}

// The latest Result is found without reading every Result: newer folders that are not complete
// Results are passed over one by one, and the answer is the one the whole listing gives.
TEST_F(ResultsTest, LatestPassesOverNewerFoldersThatAreNotResults) {
  using std::chrono::minutes;
  make_entry(uuid_n(20), kT0);
  make_entry(uuid_n(21), kT0 + minutes(1));  // the answer
  make_entry(uuid_n(22), kT0 + minutes(1));  // same time, listed before it
  // Together with uuid_n(21) this makes a tie at the newest complete time, so the search may not
  // stop at the first complete Result it meets.
  make_entry(uuid_n(1), kT0 + minutes(2), {{"accountId", "other"}});
  make_entry(uuid_n(2), kT0 + minutes(3), {{"eventId", "other"}});
  make_entry(uuid_n(3), kT0 + minutes(4), {{"id", uuid_n(21)}});
  make_entry(uuid_n(4), kT0 + minutes(5), {{"originalCount", 0}});
  make_entry(uuid_n(5), kT0 + minutes(6), {{"templateId", "bad id"}});
  make_entry("not-a-uuid", kT0 + minutes(7));
  ASSERT_TRUE(store::put_setting(make_entry(uuid_n(6), kT0 + minutes(8)) / "metadata.json", "{not json"));
  ASSERT_TRUE(store::delete_setting(make_entry(uuid_n(7), kT0 + minutes(9)) / "metadata.json"));
  make_entry(uuid_n(10), kT0 + minutes(11), {}, /*with_png=*/false);
  // Replaces the missing picture with a folder of that name and gives it the newest time of all. A
  // search that looks only at name and time would choose it.
  fs::create_directories(event_folder() / uuid_n(10) / "result.png");  // a folder, not the picture
  fs::last_write_time(event_folder() / uuid_n(10) / "result.png", kT0 + minutes(12));
  // A plain file whose name is a valid id: the name alone does not make it a Result folder.
  write(event_folder() / uuid_n(11), "a file");

  auto latest = results::latest_result(root, "acc_1", "evt-1").value();
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->id, uuid_n(21));
  auto listing = results::list_results(root, "acc_1", "evt-1").value();
  // Index 0 is uuid_n(22), with the same time and the higher id. at() throws if the listing is
  // shorter than expected.
  EXPECT_EQ(listing.at(1), *latest) << "the last listed of the newest";
  EXPECT_EQ(latest->shareCode, "AbCdEfGhIjKlMnOpQrStU");

  // Nothing complete at all: none.
  for (const auto& id : {uuid_n(20), uuid_n(21), uuid_n(22)})
    ASSERT_TRUE(store::delete_setting(event_folder() / id / "metadata.json"));
  // The three complete Results have lost their documents, so only the defective entries remain.
  // That is an empty answer and not an error.
  EXPECT_FALSE(results::latest_result(root, "acc_1", "evt-1").value());
}

// The welcome screen asks for the newest Result every 2 seconds: the kept look reads the Event's
// Results only when the Event folder changed, and otherwise answers from the Result it found, read
// again. Its answers are latest_result's.
TEST_F(ResultsTest, KeptLookReadsTheResultsOnlyWhenTheEventFolderChanged) {
  using std::chrono::minutes;
  results::LatestResultLook look;
  // Every look is compared with a fresh latest_result, so each step below also checks that the
  // kept answer has not gone stale.
  auto latest_id = [&] {
    auto found = look.latest(root, "acc_1", "evt-1").value();
    auto fresh = results::latest_result(root, "acc_1", "evt-1").value();
    EXPECT_EQ(found, fresh);
    return found ? found->id : std::string("none");
  };
  EXPECT_EQ(latest_id(), "none") << "no Event folder yet";
  make_entry(uuid_n(1), kT0);
  make_entry(uuid_n(2), kT0 + minutes(1));
  // The folder as it stands between two guests: last changed minutes ago.
  const auto settle = [&] { fs::last_write_time(event_folder(), fs::file_time_type::clock::now() - minutes(5)); };
  // Has to come after the entries: creating a subfolder changes the time of the Event folder, and
  // a time that recent would make the following looks read everything again.
  settle();
  EXPECT_EQ(latest_id(), uuid_n(2));
  // Taken after a look on the settled folder, so the full reading that found uuid_n(2) is already
  // counted and the three looks that follow must add none.
  const std::size_t read = look.full_readings();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(latest_id(), uuid_n(2));
  EXPECT_EQ(look.full_readings(), read) << "nothing changed: no Result read but the one found";

  // A new Result changes the folder: the next look reads them all and finds it.
  make_entry(uuid_n(3), kT0 + minutes(3));
  EXPECT_EQ(latest_id(), uuid_n(3));
  // Another one within the same tick of the folder's clock leaves its time as it was: a time that
  // close to the reading is not trusted, so the next look finds it all the same.
  const auto same_tick = fs::last_write_time(event_folder());
  make_entry(uuid_n(4), kT0 + minutes(4));
  // Puts back the time from before uuid_n(4) was made, so the change cannot be seen from the
  // folder's time alone.
  fs::last_write_time(event_folder(), same_tick);
  EXPECT_EQ(latest_id(), uuid_n(4));

  // The Result found loses its document: the one before it, at the next look.
  settle();
  EXPECT_EQ(latest_id(), uuid_n(4));
  // Deleting a store document leaves the Event folder and its time untouched. The look can notice
  // this only by reading the kept Result again, and then has to search for the next one.
  ASSERT_TRUE(store::delete_setting(event_folder() / uuid_n(4) / "metadata.json"));
  EXPECT_EQ(latest_id(), uuid_n(3));
  // Another Event has its own answer.
  auto other = look.latest(root, "acc_1", "evt-2").value();
  EXPECT_FALSE(other);
  // Asking for evt-2 in between must not overwrite or mix up the answer for evt-1.
  EXPECT_EQ(latest_id(), uuid_n(3));
}

TEST_F(ResultsTest, MissingEventFolderListsAsEmptyAndUnreadableOneIsIo) {
  EXPECT_TRUE(results::list_results(root, "acc_1", "evt-1").value().empty());
  EXPECT_FALSE(results::latest_result(root, "acc_1", "evt-1").value());
  // Asks for page 4 of nothing: the answer is page 1 of 1 with a total of 0, so the page number
  // stays within the page count even for an empty Event.
  auto page = results::list_results_page(root, "acc_1", "evt-1", 4, 20).value();
  EXPECT_EQ(page.total, 0u);
  EXPECT_EQ(page.pageCount, 1u);
  EXPECT_EQ(page.page, 1u);
  EXPECT_TRUE(page.results.empty());

  // Something that exists but cannot be read as a folder is an error, unlike the missing folder
  // above.
  write(event_folder(), "a file where the Event folder should be");
  auto r = results::list_results(root, "acc_1", "evt-1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::Io);
  EXPECT_EQ(results::list_results(root, "acc 1", "evt-1").error().kind, Kind::InvalidIdentity);
}

TEST_F(ResultsTest, PagingClampsPageAndSize) {
  // One second apart, so uuid_n(45) is the newest and a page position maps directly to a number.
  for (int i = 1; i <= 45; ++i) make_entry(uuid_n(i), kT0 + std::chrono::seconds(i));
  struct Case {
    std::size_t page, size;
    std::size_t got_page, page_count, count;
    int first;  // uuid number of the first entry on the page
  } cases[] = {
      {1, 20, 1, 3, 20, 45}, {3, 20, 3, 3, 5, 5},    {9, 20, 3, 3, 5, 5},    {0, 20, 1, 3, 20, 45},
      {2, 0, 2, 45, 1, 44},  {1, 500, 1, 1, 45, 45}, {1, 100, 1, 1, 45, 45}, {2, 99, 1, 1, 45, 45},
  };
  // With 45 entries in pages of 20 there are 3 pages; page 3 skips 40 and starts at uuid_n(5) with
  // 5 entries. Page 9 is brought back to 3 and page 0 up to 1. A size of 0 counts as 1, so page 2
  // holds only uuid_n(44). With size 99 everything fits on one page, so page 2 becomes page 1.
  for (const auto& c : cases) {
    auto page = results::list_results_page(root, "acc_1", "evt-1", c.page, c.size).value();
    EXPECT_EQ(page.total, 45u);
    EXPECT_EQ(page.page, c.got_page) << c.page << "/" << c.size;
    EXPECT_EQ(page.pageCount, c.page_count) << c.page << "/" << c.size;
    ASSERT_EQ(page.results.size(), c.count) << c.page << "/" << c.size;
    EXPECT_EQ(page.results[0].id, uuid_n(c.first)) << c.page << "/" << c.size;
  }
}

TEST(ResultsFindTest, FindsTheFirstEntryWithTheId) {
  std::vector<results::ResultSummary> list(3);
  list[0].id = "a";
  list[1].id = "b", list[1].templateId = "first";
  // The same id as the entry before it; the Template ids tell which of the two was returned.
  list[2].id = "b", list[2].templateId = "second";
  EXPECT_EQ(results::find_result_in_list(list, "b")->templateId, "first");
  EXPECT_FALSE(results::find_result_in_list(list, "c"));
}

}  // namespace

namespace {

// Set only for the child process. Without it the child's test case skips, so an ordinary run of
// all tests does not enter its endless loop.
constexpr const char* kCrashChildVar = "BOOTHDESK_RESULT_CRASH_CHILD";

// Run by KilledSavesLeaveNoResultOrAWholeOne in a child process of this test program: saves
// Results one after another, into the data folder of the parent, until it is killed ("loop"), or
// kills itself between the metadata write and the rename ("between").
TEST(ResultsCrashChild, SavesUntilKilled) {
  auto mode = platform::env(kCrashChildVar);
  if (!mode) GTEST_SKIP() << "only run as the child of the crash test";
  const fs::path root = core::results_dir().value();
  FakeComposer composer;
  const nlohmann::json tmpl = {{"id", "tmpl-1"}, {"width", 600}, {"height", 400}};
  // The hook runs after the metadata is written and before the folder gets its final name. SIGKILL
  // cannot be caught, so no destructor or clean-up code runs, as in a power cut for this process.
  if (*mode == "between") results::testing::set_before_rename([] { std::raise(SIGKILL); });
  const std::vector<Photo> photos{jpeg(), png()};
  for (;;) {
    // Generates a new id each time, so every round writes a new Result instead of returning an
    // earlier one.
    auto saved = results::save_new_result(root, "acc_1", "evt-1", "tmpl-1", tmpl, composer.fn(), photos, kOrigin);
    if (!saved) {
      ADD_FAILURE() << saved.error().text();
      // Ending the loop makes the child exit early, and the parent notices because it expects a
      // timeout.
      return;
    }
  }
}

}  // namespace

TEST_F(ResultsTest, KilledSavesLeaveNoResultOrAWholeOne) {
  // The path of the running test program, read from Linux's /proc, so the child is the same build
  // whatever the working folder is.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  auto child = [&](const char* mode, std::chrono::milliseconds timeout) {
    platform::RunOptions options;
    options.timeout = timeout;
    options.env = {{kCrashChildVar, mode}};
    // The filter limits the child to the saving loop. Without it the child would run the whole
    // suite, this test included.
    auto run = platform::run_process({self.string(), "--gtest_filter=ResultsCrashChild.*"}, options);
    EXPECT_TRUE(run) << (run ? "" : run.error().text);
    return run;
  };

  // Killed between the two steps: the temporary folder is all there is, and nothing is listed.
  auto between = child("between", std::chrono::seconds(60));
  ASSERT_TRUE(between);
  // A child killed by a signal is expected to report 128 plus the signal number, here 128 + 9 =
  // 137.
  EXPECT_EQ(between->exit_code, 128 + SIGKILL) << between->stdout_data;
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(event_folder())) left.push_back(e.path());
  // The child died in its first save, so there is one folder. The metadata, written just before,
  // is keyed by a final folder that does not exist, which is why nothing is listed.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].extension(), ".tmp");
  EXPECT_TRUE(fs::is_regular_file(left[0] / "result.png"));
  EXPECT_TRUE(listed_ids().empty());
  // The booth saves its next Result as usual.
  ASSERT_TRUE(save({jpeg()}));
  EXPECT_EQ(listed_ids(), std::vector<std::string>{kFolderId});

  // Killed at any moment while Results are being saved: every listed Result is whole.
  // (How many it saves before the kill does not matter; each one listed must be whole.)
  auto loop = child("loop", std::chrono::milliseconds(2000));
  ASSERT_TRUE(loop);
  // The loop has no normal end, so running into the timeout is the success case. False would mean
  // that the child stopped by itself, for example after a failed save.
  EXPECT_TRUE(loop->timed_out);
  auto listing = results::list_results(root, "acc_1", "evt-1");
  ASSERT_TRUE(listing);
  for (const auto& r : *listing) {
    // That Result was saved by this process with a single photo, so the two-photo checks below do
    // not apply to it.
    if (r.id == kFolderId) continue;
    SCOPED_TRACE(r.id);
    // The child's FakeComposer has the same default output as this one, so a picture cut short by
    // the kill would differ.
    EXPECT_EQ(read(r.resultPath), composer.output);
    EXPECT_EQ(r.originalCount, 2u);
    ASSERT_EQ(r.originalPaths.size(), 2u);
    EXPECT_EQ(bytes_of(read(r.originalPaths[0])), jpeg());
    EXPECT_EQ(bytes_of(read(r.originalPaths[1])), png());
  }
}
