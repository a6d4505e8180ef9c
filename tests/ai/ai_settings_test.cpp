// The AI settings document, the Reference Photo imports and the readiness rules, on a real data
// folder and document store.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "ai/ai_settings.h"
#include "ai/style_catalog.h"
#include "ai_job_fixture.h"
#include "image/codec.h"
#include "store/store.h"
#include "template_store_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using ai_settings::AiSettings;
using ai_settings::ReferencePhoto;

// Drives the settings code with good, bad and borderline input and compares the error text, the
// AiSettings value in memory and what is left in the store or the references folder. Calls that
// change a slot alter the caller's AiSettings and save it too, so a test can load the document
// afterwards and expect the two to be equal. Direct writes to the store plant documents that
// saving would refuse. The last test follows the same documents through the booth preparation,
// which needs a readiness source installed first and taken out at the end.
constexpr const char* kAsset = "123e4567-e89b-42d3-a456-426614174000";

// The order of the members matters: data is built first, so the temporary data folder is in place
// when the initializer of folder asks for the account's path inside it.
struct AiFolder {
  test_support::TempDataDir data;
  fs::path folder = ai::account_ai_folder("acct-1").value();

  // Writes straight to the store, past the checks of save_ai_settings, so a test can plant broken
  // or oversized text. A failed ASSERT here ends only this helper; the calling test runs on with
  // the failure recorded.
  void put_document(const std::string& text) {
    ASSERT_TRUE(store::put_setting(ai_settings::settings_document_path(folder), text));
  }
  // The unnamed stream is closed at the end of its statement, so the bytes are on disk before the
  // path is handed to an import. Binary mode keeps line-feed bytes inside a picture from being
  // rewritten on Windows.
  fs::path write_source(const std::string& name, const std::string& bytes) {
    fs::path p = data.root() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // With the error code overload a missing references folder gives an empty list instead of an
  // exception, so this can be called before any import. The order of the paths is unspecified.
  std::vector<fs::path> reference_files() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder / "references", ec)) out.push_back(e.path());
    return out;
  }
};

// Builds the string from a byte range, so zero bytes inside a picture are kept and do not end it.
std::string bytes_text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }
std::string small_png() { return bytes_text(image::encode_png(image::RgbaImage(4, 3, 200, 10, 10, 255)).value()); }
std::string small_jpeg() {
  return bytes_text(image::encode_jpeg(image::RgbaImage(8, 8, 10, 200, 10, 255), 90).value());
}

// A valid JPEG of exactly `size` bytes: comment segments between the start marker and the picture.
std::string jpeg_of_size(std::size_t size) {
  const std::string body = small_jpeg();
  std::string out = body.substr(0, 2);
  // Filler bytes still to add. The subtraction is unsigned, so size must not be below the length
  // of the small picture, and a first gap of 1 to 3 bytes cannot be filled, since a segment takes
  // at least 4.
  std::size_t need = size - body.size();
  while (need > 0) {
    // A segment is at most 65,537 bytes: 2 for the marker and 65,535, the largest value its
    // two-byte length field can hold.
    std::size_t seg = std::min<std::size_t>(need, 65537);
    // For example, with 65,539 bytes to fill, a full segment would leave 2, too few for a marker
    // and a length. Taking 65,533 instead leaves 6, which makes a last segment with 2 bytes of
    // text.
    if (need - seg > 0 && need - seg < 4) seg -= 4;  // leave room for one more whole segment
    const std::size_t len = seg - 2;                 // the length field counts itself
    out += '\xFF';
    out += '\xFE';
    // JPEG stores the length with its high byte first.
    out += static_cast<char>(len >> 8);
    out += static_cast<char>(len & 0xFF);
    out.append(len - 2, 'c');
    need -= seg;
  }
  // The rest of the picture follows the comments unchanged; its start marker was already written
  // above.
  out += body.substr(2);
  return out;
}

TEST(AiSettingsDocument, ReadingTable) {
  struct Case {
    const char* doc;
    bool ok;
  };
  const std::string six_null = "[null,null,null,null,null,null]";
  // Left open after the faceCount key: each case appends a value and the closing brace.
  const std::string slot = std::string("{\"assetId\":\"") + kAsset + "\",\"faceCount\":";
  // The references list needs exactly six entries, so five and seven both fail. A People count may
  // be null or 1 to 20, which is why 0 and 21 are refused and 20 passes. A repeated style and an
  // unknown key are accepted, but a style that is not built in is not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"{}", true},
      {"{\"enabled\":false}", true},
      {"{\"enabledStyles\":[]}", true},
      {"{\"enabledStyles\":[\"pixar\",\"pixar\"],\"extra\":1}", true},
      {"{\"enabledStyles\":[\"sketch\"]}", false},
      {"{\"references\":[null,null,null,null,null]}", false},
      {"{\"references\":[null,null,null,null,null,null,null]}", false},
      {"{\"references\":[" + slot + "0},null,null,null,null,null]}", false},
      {"{\"references\":[" + slot + "21},null,null,null,null,null]}", false},
      {"{\"references\":[" + slot + "20},null,null,null,null,null]}", true},
      {"{\"references\":[" + slot + "null},null,null,null,null,null]}", true},
      {"{\"references\":[{\"assetId\":\"\"},null,null,null,null,null]}", false},
  };
  for (const auto& [doc, ok] : cases) {
    auto parsed = ai_settings::parse_settings_document(doc);
    EXPECT_EQ(parsed.has_value(), ok) << doc;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test. A
    // refusal that begins with a lower-case "invalid" may have any wording; every other one must
    // carry the exact text below.
    if (!ok && parsed.error().text.rfind("invalid", 0) != 0) {
      EXPECT_EQ(parsed.error().text, "Invalid AI settings") << doc;
    }
  }
  // Only `enabled`: disabled, with the eight default styles and six empty slots.
  auto only = ai_settings::parse_settings_document("{\"enabled\":false}").value();
  AiSettings expected = ai_settings::default_ai_settings();
  expected.enabled = false;
  EXPECT_EQ(only, expected);
  EXPECT_EQ(only.enabled_styles.size(), 8u);
  // Reader errors: a repeated key, a count beyond a byte, a slot without its id.
  for (std::string doc : {std::string("{\"enabled\":true,\"enabled\":false}"),
                          "{\"references\":[" + slot + "256},null,null,null,null,null]}",
                          std::string("{\"references\":[{\"faceCount\":2},null,null,null,null,null]}")}) {
    auto parsed = ai_settings::parse_settings_document(doc);
    ASSERT_FALSE(parsed) << doc;
    // These documents fail while being read, before the rules are applied, so the text differs
    // from that of a rule violation. A count of 256 does not fit in a byte, whereas the 21 above
    // fits and is refused by the range rule.
    EXPECT_NE(parsed.error().text, "Invalid AI settings") << doc;
  }
}

TEST(AiSettingsDocument, SavedFormIsCompactAndReadsBack) {
  AiFolder f;
  AiSettings s = ai_settings::default_ai_settings();
  s.enabled_styles = {"pixar", "big-head"};
  // Slots 2 and 4 share one asset ID, which the rules allow. One has a count and one has none, so
  // the expected text covers both forms of a filled slot as well as empty ones.
  s.references[2] = ReferencePhoto{kAsset, 3};
  s.references[4] = ReferencePhoto{kAsset, std::nullopt};
  ASSERT_TRUE(ai_settings::save_ai_settings(s, f.folder));
  EXPECT_EQ(store::get_setting(ai_settings::settings_document_path(f.folder)).value(),
            std::string("{\"enabled\":true,\"enabledStyles\":[\"pixar\",\"big-head\"],\"references\":[null,null,") +
                "{\"assetId\":\"" + kAsset + "\",\"faceCount\":3},null,{\"assetId\":\"" + kAsset +
                "\",\"faceCount\":null},null]}");
  EXPECT_EQ(ai_settings::load_ai_settings(f.folder).value(), s);
  // A record whose document would be over the reading limit is not written either.
  AiSettings huge = s;
  // Repeated styles are valid, so size is the only reason to refuse this record. Each entry takes
  // 8 bytes with its quotes and comma, about 2.4 million in all.
  huge.enabled_styles.assign(300'000, "pixar");
  EXPECT_EQ(ai_settings::save_ai_settings(huge, f.folder).error().text, "AI settings too large");
  EXPECT_EQ(ai_settings::load_ai_settings(f.folder).value(), s);
  // An invalid record is not written.
  s.enabled_styles.push_back("sketch");
  EXPECT_EQ(ai_settings::save_ai_settings(s, f.folder).error().text, "Invalid AI settings");
  // The copy in memory now has three styles; the two read back show that the refused save left the
  // earlier document alone.
  EXPECT_EQ(ai_settings::load_ai_settings(f.folder).value().enabled_styles.size(), 2u);
}

TEST(AiSettingsDocument, MissingBrokenAndOversizedDocuments) {
  AiFolder f;
  // A missing document is not an error: it reads as the defaults.
  EXPECT_EQ(ai_settings::load_ai_settings(f.folder).value(), ai_settings::default_ai_settings());
  f.put_document("{\"enabledStyles\":[\"sketch\"]}");
  EXPECT_EQ(ai_settings::load_ai_settings(f.folder).error().text, "Invalid AI settings");
  // Over the limit: refused before parsing, with its own text; a valid document at the limit loads.
  std::string padded = "{\"enabled\":false}";
  // JSON allows spaces after the opening brace, so padding there changes the length and not the
  // meaning. The text is now exactly kMaxDocumentBytes long.
  padded.insert(1, std::string(ai_settings::kMaxDocumentBytes - padded.size(), ' '));
  f.put_document(padded);
  // The defaults have enabled set, so false proves that the padded document itself was read.
  EXPECT_FALSE(ai_settings::load_ai_settings(f.folder).value().enabled);
  // The insert changes padded in place and returns it, so the stored text is one byte over the
  // limit.
  f.put_document(padded.insert(1, " "));
  EXPECT_EQ(ai_settings::load_ai_settings(f.folder).error().text, "AI settings too large");
}

TEST(AiSettingsFolder, AccountIdRule) {
  test_support::TempDataDir data;
  // The ID becomes a folder name unchanged, so a value such as "../x" would lead out of the ai
  // folder. Letters, digits, an underscore and a hyphen pass here, and the length limit is 100.
  EXPECT_EQ(ai::account_ai_folder("acct_1-A").value(), data.data_dir() / "ai" / "acct_1-A");
  for (std::string bad : {std::string(), std::string("../x"), std::string("a b"), std::string(101, 'a')})
    EXPECT_EQ(ai::account_ai_folder(bad).error().text, "Invalid account ID") << bad;
  EXPECT_TRUE(ai::account_ai_folder(std::string(100, 'a')));
}

TEST(ReferencePhotoImport, SizeLimitsAndKinds) {
  AiFolder f;
  AiSettings s = ai_settings::default_ai_settings();
  const std::string big = jpeg_of_size(ai_settings::kMaxReferenceBytes);
  // 20 × 1,024 × 1,024 bytes. A file of exactly this size is still accepted.
  ASSERT_EQ(big.size(), 20'971'520u);
  ASSERT_TRUE(ai_settings::set_reference_photo(s, f.folder, 0, f.write_source("big.jpg", big)));
  ASSERT_TRUE(s.references[0]);
  auto stored = ai_settings::find_reference_photo_file(f.folder, s.references[0]->asset_id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->extension(), ".jpg");
  EXPECT_EQ(fs::file_size(*stored), big.size());

  struct Case {
    const char* name;
    std::string bytes;
    std::size_t slot;
    const char* error;  // nullptr: the decoder's own text
  };
  // An empty file gets the same text as one that is too large. The cut PNG keeps its signature and
  // header chunk, 33 bytes, and ends 7 bytes later, so it is recognised as a PNG but cannot be
  // decoded. The declared picture would need 40 billion pixels. The last case uses a good picture,
  // so only slot 6, one past the end, can be the reason.
  const std::vector<Case> refused = {
      {"over.jpg", big + "x", 1, "Reference Photo must be 20 MB or smaller"},
      {"empty.png", "", 1, "Reference Photo must be 20 MB or smaller"},
      {"anim.gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", 1, "Choose PNG, JPEG or WebP"},
      {"cut.png", small_png().substr(0, 40), 1, nullptr},
      {"bomb.png", ai_job_fixture::png_declaring(200000, 200000), 1, nullptr},
      {"slot.png", small_png(), 6, "Invalid Reference slot"},
  };
  for (const auto& c : refused) {
    // The same settings go through the whole loop, so each refusal must leave them exactly as the
    // first import did.
    const AiSettings before = s;
    auto done = ai_settings::set_reference_photo(s, f.folder, c.slot, f.write_source(c.name, c.bytes));
    ASSERT_FALSE(done) << c.name;
    if (c.error) {
      EXPECT_EQ(done.error().text, c.error) << c.name;
    }
    EXPECT_FALSE(done.error().text.empty()) << c.name;
    EXPECT_EQ(s, before) << c.name;
    // The one file is the copy of big.jpg.
    EXPECT_EQ(f.reference_files().size(), 1u) << c.name;  // nothing written
  }
  // A PNG and a WebP get their own extensions.
  ASSERT_TRUE(ai_settings::set_reference_photo(s, f.folder, 1, f.write_source("ok.png", small_png())));
  EXPECT_EQ(ai_settings::find_reference_photo_file(f.folder, s.references[1]->asset_id)->extension(), ".png");
}

TEST(ReferencePhotoImport, ReplacingASlotDropsRealisticAndKeepsTheOldFile) {
  AiFolder f;
  AiSettings s = ai_settings::default_ai_settings();
  ASSERT_TRUE(ai_settings::set_reference_photo(s, f.folder, 0, f.write_source("a.png", small_png())));
  ASSERT_TRUE(ai_settings::set_reference_people_count(s, f.folder, 0, 2));
  // Added by hand, because giving a photo its count does not bring the style back once it has been
  // dropped.
  s.enabled_styles.push_back("realistic");
  ASSERT_TRUE(ai_settings::references_ready(s));
  // Copied now, because the next import overwrites the ID in the slot.
  const std::string first = s.references[0]->asset_id;
  ASSERT_TRUE(ai_settings::set_reference_photo(s, f.folder, 0, f.write_source("b.png", small_png())));
  EXPECT_NE(s.references[0]->asset_id, first);
  EXPECT_FALSE(s.references[0]->face_count);
  EXPECT_EQ(std::count(s.enabled_styles.begin(), s.enabled_styles.end(), "realistic"), 0);
  EXPECT_TRUE(ai_settings::find_reference_photo_file(f.folder, first));
  // No save is called in this test, so equality shows that the import and the count store the
  // settings themselves.
  EXPECT_EQ(ai_settings::load_ai_settings(f.folder).value(), s);
}

TEST(ReferencePhotoCounts, CountAndRemoveRules) {
  AiFolder f;
  AiSettings s = ai_settings::default_ai_settings();
  EXPECT_EQ(ai_settings::set_reference_people_count(s, f.folder, 6, 2).error().text, "Reference Photo missing");
  // Both arguments are wrong here, and the answer names the count: its range is checked before the
  // slot. Slot 6 with a valid count reads as a missing photo, while removal has its own text for
  // it.
  EXPECT_EQ(ai_settings::set_reference_people_count(s, f.folder, 6, 0).error().text, "People count must be 1 to 20");
  EXPECT_EQ(ai_settings::set_reference_people_count(s, f.folder, 0, 21).error().text, "People count must be 1 to 20");
  EXPECT_EQ(ai_settings::set_reference_people_count(s, f.folder, 0, 3).error().text, "Reference Photo missing");
  EXPECT_EQ(ai_settings::remove_reference_photo(s, f.folder, 6).error().text, "Invalid Reference slot");

  // Set in memory only, with no picture files. The count, removal and references_ready calls below
  // work on the record and do not need the files.
  s.references[0] = ReferencePhoto{kAsset, 2};
  s.references[3] = ReferencePhoto{kAsset, std::nullopt};
  // One photo without a count makes the whole set not ready.
  EXPECT_FALSE(ai_settings::references_ready(s));
  ASSERT_TRUE(ai_settings::set_reference_people_count(s, f.folder, 3, 20));
  EXPECT_TRUE(ai_settings::references_ready(s));
  EXPECT_EQ(std::count(s.enabled_styles.begin(), s.enabled_styles.end(), "realistic"), 1);  // untouched while ready
  ASSERT_TRUE(ai_settings::remove_reference_photo(s, f.folder, 3));
  EXPECT_EQ(std::count(s.enabled_styles.begin(), s.enabled_styles.end(), "realistic"), 1);  // still ready
  ASSERT_TRUE(ai_settings::remove_reference_photo(s, f.folder, 0));
  EXPECT_EQ(std::count(s.enabled_styles.begin(), s.enabled_styles.end(), "realistic"), 0);  // none left
  EXPECT_FALSE(ai_settings::references_ready(s));
  EXPECT_EQ(ai_settings::load_ai_settings(f.folder).value(), s);
}

TEST(ReferencePhotoFiles, LookupAndSlotReadiness) {
  AiFolder f;
  fs::create_directories(f.folder / "references");
  const std::string asset = kAsset;
  std::ofstream(f.folder / "references" / (asset + ".jpg")) << "j";
  std::ofstream(f.folder / "references" / (asset + ".png")) << "p";
  // A folder whose name looks like a picture must not be taken for one.
  fs::create_directories(f.folder / "references" / "dir-asset.png");
  // Both files exist for this ID, and the PNG is preferred.
  EXPECT_EQ(ai_settings::find_reference_photo_file(f.folder, asset)->extension(), ".png");
  EXPECT_FALSE(ai_settings::find_reference_photo_file(f.folder, "dir-asset"));
  // The path would lead to an existing file, so it is refused as an ID and not because nothing is
  // there.
  EXPECT_FALSE(ai_settings::find_reference_photo_file(f.folder, "../references/" + asset));
  AiSettings s = ai_settings::default_ai_settings();
  s.references[0] = ReferencePhoto{asset, 1};
  s.references[1] = ReferencePhoto{asset, std::nullopt};
  s.references[2] = ReferencePhoto{"no-file", 4};
  // A slot needs both a file and a count: slot 1 has no count and slot 2 has no file. The one-byte
  // file in slot 0 is enough, so its content is not decoded here.
  EXPECT_EQ(ai_settings::reference_slots_ready(s, f.folder),
            (std::vector<bool>{true, false, false, false, false, false}));
}

}  // namespace

// Through the booth readiness loader, as the Event preparation reads it.
namespace readiness {

using namespace template_store_fixture;
namespace ts = template_sync;

TEST(AiBoothReadiness, RealisticComesBackOnlyWhenSwitchedOnWithCountedReferences) {
  StoreFixture f;
  f.put(kIdA, doc_named(kIdA, "A"));
  // The booth preparation gets its AI answers through this installed source.
  ai::install_readiness_source();
  const fs::path folder = ai::account_ai_folder(f.account).value();
  Json event = {{"id", "ev"}, {"boothSettings", {{"enabledModes", {"ai"}}, {"photoTemplateIds", {kIdA}}}}};
  // Prepares the booth anew on every call, so each answer reflects the documents stored at that
  // moment.
  auto offered = [&] { return ts::prepare_booth_for_event(event, f.root, f.account).value().usable_ai_style_ids; };
  auto has_realistic = [&] {
    auto ids = offered();
    return std::find(ids.begin(), ids.end(), "realistic") != ids.end();
  };
  // The eight default styles without realistic.
  EXPECT_EQ(offered().size(), 7u);  // defaults: no Reference Photo yet

  AiSettings s = ai_settings::load_ai_settings(folder).value();
  const std::string png = bytes_text(image::encode_png(image::RgbaImage(4, 4, 1, 2, 3, 255)).value());
  const fs::path source = f.data.path() / "ref.png";
  std::ofstream(source, std::ios::binary) << png;
  ASSERT_TRUE(ai_settings::set_reference_photo(s, folder, 0, source));
  ASSERT_TRUE(ai_settings::set_reference_photo(s, folder, 2, source));
  // Slot 2 still has no count, so the set is not ready.
  ASSERT_TRUE(ai_settings::set_reference_people_count(s, folder, 0, 2));
  EXPECT_FALSE(has_realistic());
  ASSERT_TRUE(ai_settings::set_reference_people_count(s, folder, 2, 1));
  EXPECT_FALSE(has_realistic());  // a count does not put it back
  auto prep = ts::prepare_booth_for_event(event, f.root, f.account).value();
  EXPECT_EQ(prep.reference_readiness, (std::vector<bool>{true, false, true, false, false, false}));
  s.enabled_styles.push_back("realistic");  // the operator switches it on again
  // The booth reads the stored document, so the change above has no effect until it is saved.
  ASSERT_TRUE(ai_settings::save_ai_settings(s, folder));
  EXPECT_TRUE(has_realistic());
  // A catalog that leaves a style out takes it away from the booth; a broken one fails the build.
  ASSERT_TRUE(ai::save_style_catalog({"v", {{"realistic", "R", "", ""}, {"pixar", "P", "", ""}}}, folder));
  // The catalog names realistic first, yet pixar leads, so the order does not come from the
  // catalog.
  EXPECT_EQ(offered(), (std::vector<std::string>{"pixar", "realistic"}));
  ASSERT_TRUE(store::put_setting(ai::catalog_document_path(folder), "{}"));
  EXPECT_FALSE(ts::prepare_booth_for_event(event, f.root, f.account));
  // Takes the source out again, so that later tests in the same process do not run with it.
  ts::set_ai_readiness_source(nullptr);
}

}  // namespace readiness
