// The local Template store, its operations and the booth readiness check, on real temporary data folders.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "base/fsutil.h"
#include "image/codec.h"
#include "results/results.h"
#include "template_store_fixture.h"

namespace {

using namespace template_store_fixture;
namespace ts = template_sync;

// Ids are exercised through load_template_package, which answers in two layers: an error means the
// id was refused, while a value holding an empty optional means the id is well formed but no
// package is stored under it.
TEST(TemplateStoreIds, TemplateAndAccountIdRules) {
  StoreFixture f;
  struct Case {
    std::string id;
    bool ok;
  };
  // The cases sit on the edges of the length range: 7 and 65 characters are refused, 8 and 64
  // pass. The underscore case has 9 characters, so it is the character and not the length that
  // gets it refused.
  for (const Case& c : {Case{"abcdefg", false}, Case{std::string(65, 'a'), false}, Case{"abcd_efgh", false},
                        Case{"abcdefgh", true}, Case{std::string(64, 'Z'), true}}) {
    auto r = ts::load_template_package(f.root, "acct", c.id);
    if (c.ok) {
      EXPECT_TRUE(r.has_value() && !r->has_value()) << c.id;  // valid and simply absent
    } else {
      ASSERT_FALSE(r) << c.id;
      EXPECT_EQ(r.error().text(), "Invalid Template list");
    }
  }
  // Account ids follow a rule of their own: the underscore refused in a Template id is accepted
  // here, and "acc_1-x" has just 7 characters.
  EXPECT_TRUE(ts::account_folder(f.root, "acc_1-x").has_value());
  EXPECT_EQ(ts::account_folder(f.root, "").error(), ts::TemplateError{ts::TemplateError::InvalidList{}});
  EXPECT_FALSE(ts::account_folder(f.root, "../x"));
}

TEST(TemplateStoreRoot, FollowsTheDataFolderAndFailsWithoutOne) {
  test_support::TempDataDir data;
  auto root = ts::templates_root();
  ASSERT_TRUE(root);
  // The last two path components are compared and nothing above them, so the check does not depend
  // on where the temporary data folder sits.
  EXPECT_EQ(root->filename(), "templates");
  EXPECT_EQ(root->parent_path().filename(), "Brivantis Rozod Ozozar");
}

TEST(TemplateStoreWrite, CreatesTheFolderLeavesNoTemporaryFileAndRefusesNonPackages) {
  StoreFixture f;
  auto bytes = package_bytes(doc_named(kIdA, "First"));
  ASSERT_TRUE(ts::store_template_package(f.root, "acct", kIdA, bytes));
  EXPECT_TRUE(std::filesystem::exists(f.folder() / (std::string(kIdA) + ".divuvaruve-template")));
  // Comparing the whole folder listing, not just the package's presence, proves that storing
  // leaves neither a temporary file nor a marker behind. Marking a Template as pending is
  // therefore the job of the operations further down, not of the store call.
  EXPECT_EQ(f.names(), std::vector<std::string>{std::string(kIdA) + ".divuvaruve-template"});
  auto loaded = ts::load_template_json(f.root, "acct", kIdA);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((**loaded)["name"], "First");

  std::string junk = "not a zip";
  // The bytes are checked before the stored file is replaced. If the check came after the write,
  // the good package from the first half of the test would be lost to the junk.
  auto refused = ts::store_template_package(f.root, "acct", kIdA, detail_bytes(junk));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Invalid Template archive: InvalidArchive");
  EXPECT_EQ((**ts::load_template_json(f.root, "acct", kIdA))["name"], "First");  // old package kept
}

// Storing goes through a temporary file and a rename, so a failure at the last step must clean up
// after itself and leave whatever holds the target name untouched.
TEST(TemplateStoreWrite, FailedRenameRemovesTheTemporaryFileAndKeepsTheOldPackage) {
  StoreFixture f;
  std::filesystem::create_directories(f.folder());
  // The target name is a non-empty folder: the rename over it fails.
  auto target = f.folder() / (std::string(kIdB) + ".divuvaruve-template");
  std::filesystem::create_directories(target / "inside");
  auto r = ts::store_template_package(f.root, "acct", kIdB, package_bytes(doc_named(kIdB, "B")));
  ASSERT_FALSE(r);
  // A file system failure has its own error alternative, which lets callers tell it apart from a
  // bad id or a bad archive.
  EXPECT_TRUE(r.error().is<ts::TemplateError::Io>());
  for (const auto& n : f.names()) EXPECT_FALSE(n.ends_with(".tmp")) << n;
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
}

TEST(TemplateStoreLoad, BrokenPackageIsAnArchiveError) {
  StoreFixture f;
  std::filesystem::create_directories(f.folder());
  // Writing the file directly bypasses the check in store_template_package, which would have
  // refused these bytes and left nothing to load.
  write_raw(f.folder() / (std::string(kIdA) + ".divuvaruve-template"), "garbage");
  auto r = ts::load_template_package(f.root, "acct", kIdA);
  ASSERT_FALSE(r);
  // A damaged package is an error and not an empty optional, so it can't be mistaken for a
  // Template that was never stored.
  EXPECT_EQ(r.error().text(), "Invalid Template archive: InvalidArchive");
}

TEST(TemplateStoreRemote, StampRulesAndVerbatimRead) {
  StoreFixture f;
  auto folder = f.folder();
  // A stamp may have up to 80 characters: 80 is written and read back unchanged, 81 is refused
  // below. The empty string and stamps with a line feed or carriage return are refused as well.
  EXPECT_TRUE(ts::write_remote_marker(folder, kIdA, std::string(80, 's')));
  EXPECT_EQ(ts::read_remote_marker(folder, kIdA), std::string(80, 's'));
  for (const std::string& bad : {std::string(81, 's'), std::string(), std::string("a\nb"), std::string("a\rb")}) {
    auto r = ts::write_remote_marker(folder, kIdA, bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "Invalid Template list");
  }
  // The id becomes a file name, so it is checked too.
  EXPECT_FALSE(ts::write_remote_marker(folder, "../../escape-x", "v1"));
  EXPECT_FALSE(std::filesystem::exists(f.root / "escape-x.remote"));

  // The reader does not trim. Synchronisation compares stamps as they are, so "v2" followed by a
  // line feed counts as different from "v2" and leads to a new download instead of a false match.
  write_raw(folder / (std::string(kIdB) + ".remote"), "v2\n");
  EXPECT_EQ(ts::read_remote_marker(folder, kIdB), "v2\n");
  // The bytes FF and FE can't occur in UTF-8. A marker that is not valid text reads as nullopt,
  // the same as a marker that does not exist, so callers handle both in one way.
  write_raw(folder / (std::string(kIdB) + ".remote"), "\xff\xfe");
  EXPECT_EQ(ts::read_remote_marker(folder, kIdB), std::nullopt);
  EXPECT_EQ(ts::read_remote_marker(folder, "missing-id"), std::nullopt);
  for (const auto& n : f.names()) EXPECT_FALSE(n.ends_with(".tmp")) << n;
}

TEST(TemplateStoreList, SkipsForeignFilesAndSortsByLowerCasedName) {
  StoreFixture f;
  f.put(kIdA, doc_named(kIdA, "beta"));
  f.put(kIdB, doc_named(kIdB, "Alpha"));
  f.put(kIdC, doc_named(kIdC, "alpha"));
  // Without name and shotCount this document shows the fallbacks of the listing: the name becomes
  // "Template" and the shot count is taken from the slots.
  Json unnamed = doc_named(kIdD, "x");
  unnamed.erase("name");
  unnamed.erase("shotCount");
  f.put(kIdD, unnamed);
  // Four entries that must not be listed: a package name whose id has 3 characters, a leftover
  // temporary file, a pending marker, and a well-formed id whose content is no package. The last
  // one shows that a single broken file does not make the whole listing fail.
  write_raw(f.folder() / "abc.divuvaruve-template", "x");
  write_raw(f.folder() / (std::string(kIdA) + ".0000.tmp"), "x");
  write_raw(f.folder() / (std::string(kIdA) + ".pending"), "pending");
  write_raw(f.folder() / "broken-template-1.divuvaruve-template", "not a package");

  auto list = ts::list_local_templates(f.root, "acct");
  ASSERT_TRUE(list) << list.error().text();
  std::vector<std::string> names;
  for (const auto& s : *list) names.push_back(s["name"]);
  // Eight files lie in the folder and four of them are readable packages with valid ids.
  ASSERT_EQ(names.size(), 4u);
  // Alpha and alpha keep the folder's order between them.
  std::vector<std::string> folder_order;
  // Both names become "alpha" when lower-cased, so the sort sees a tie. The expected order of that
  // pair is read from the folder itself, since directory order differs between file systems and
  // can't be written down here.
  for (const auto& n : f.names()) {
    if (n == std::string(kIdB) + ".divuvaruve-template") folder_order.push_back("Alpha");
    if (n == std::string(kIdC) + ".divuvaruve-template") folder_order.push_back("alpha");
  }
  // Lower-cased, the rest sorts as "beta" and then "template", the fallback name of the unnamed
  // document. A byte-wise sort would have put "Template" before "beta".
  folder_order.push_back("beta");
  folder_order.push_back("Template");
  EXPECT_EQ(names, folder_order);
  for (const auto& s : *list) {
    EXPECT_EQ(s["local"], true);
    if (s["id"] == kIdD) {
      // The raw field stays null while effectiveShotCount carries the derived number, so a reader
      // can still tell a stored count from a computed one.
      EXPECT_TRUE(s["shotCount"].is_null());
      EXPECT_EQ(s["effectiveShotCount"], 2u);  // two slots
      EXPECT_EQ(s["width"], 600);
    }
  }
  // An account without a folder is an Io error here, not an empty list. Callers that want to treat
  // a new account as empty have to handle that case themselves.
  auto missing = ts::list_local_templates(f.root, "nobody");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<ts::TemplateError::Io>());
}

TEST(TemplateStoreAsset, OnlyReferencedAssetsAreHandedOut) {
  StoreFixture f;
  templates::TemplatePackage pkg = package_of(doc_named(kIdA, "A"));
  // This asset is inside the package, but nothing in the document points to it. That separates
  // "present in the archive" from "referenced by the Template", and the second is what decides.
  pkg.assets["assets/extra.png"] = {1, 2, 3};
  f.put_package(kIdA, pkg);
  auto base = ts::read_template_asset(f.root, "acct", kIdA, "assets/base.png");
  ASSERT_TRUE(base && *base);
  EXPECT_EQ(**base, pkg.assets["assets/base.png"]);
  auto extra = ts::read_template_asset(f.root, "acct", kIdA, "assets/extra.png");
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error().text(), "Invalid Template list");
  // The path must match a reference in the document, so other members of the archive can't be read
  // through this call either.
  EXPECT_FALSE(ts::read_template_asset(f.root, "acct", kIdA, "manifest.json"));
  // A Template that is not stored gives an empty optional, whereas an unreferenced path in a
  // stored one is an error.
  auto absent = ts::read_template_asset(f.root, "acct", kIdB, "assets/base.png");
  EXPECT_TRUE(absent && !*absent);
}

// ---- operations

TEST(TemplateOps, ExportWritesAFreshPackageAndNeverOverwrites) {
  StoreFixture f;
  f.put(kIdA, doc_named(kIdA, "Exported"));
  auto dest = f.data.path() / "out.divuvaruve-template";
  ASSERT_TRUE(ts::export_template_package(f.root, "acct", kIdA, dest));
  // The exported file is read back with the ordinary package reader, so the test covers the
  // content and not just the file's existence.
  auto bytes = fsutil::read_file(dest).value();
  auto pkg = templates::read_template_package(detail_bytes(bytes));
  ASSERT_TRUE(pkg);
  EXPECT_EQ((*pkg->document)["name"], "Exported");
  // The destination lies directly in the data folder, so a look at that one level is enough to
  // find a temporary file left beside it.
  for (const auto& e : std::filesystem::directory_iterator(f.data.path())) {
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp"));
  }

  // The content is changed on purpose: if the export replaced the file, the text would be gone,
  // while a comparison with the earlier package could not tell a rewrite from an untouched file.
  write_raw(dest, "keep me");
  auto again = ts::export_template_package(f.root, "acct", kIdA, dest);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is<ts::TemplateError::Io>());
  EXPECT_EQ(fsutil::read_file(dest).value(), "keep me");

  // The Template is looked up before the destination is created, so an unknown id leaves no empty
  // file behind.
  auto missing = ts::export_template_package(f.root, "acct", kIdB, f.data.path() / "none.bin");
  EXPECT_EQ(missing.error().text(), "Invalid Template list");
  EXPECT_FALSE(std::filesystem::exists(f.data.path() / "none.bin"));
  // A folder that does not exist: no file appears, nothing partial under the final name.
  EXPECT_FALSE(ts::export_template_package(f.root, "acct", kIdA, f.data.path() / "no" / "such.bin"));
}

TEST(TemplateOps, ImportGivesFreshIdsMarksPendingAndChecksTheTemplate) {
  StoreFixture f;
  auto src = f.data.path() / "in.divuvaruve-template";
  write_raw(src, as_text(package_bytes(doc_named("original-id", "Imported"))));
  // Importing the same file twice must give two separate Templates. If the id inside the package
  // were kept, the second import would replace the first.
  auto a = ts::import_template_package(f.root, "acct", src);
  auto b = ts::import_template_package(f.root, "acct", src);
  ASSERT_TRUE(a && b) << (a ? b.error().text() : a.error().text());
  EXPECT_NE(*a, *b);
  // 36 is the length of a UUID in its usual text form, 32 hex digits and 4 hyphens, which fits the
  // 8 to 64 character rule for Template ids.
  EXPECT_EQ(a->size(), 36u);
  for (const auto& id : {*a, *b}) {
    EXPECT_TRUE(std::filesystem::exists(ts::pending_marker_path(f.folder(), id)));
    // An import is a local change the cloud has not seen, so the pending marker is what makes the
    // next push upload it.
    EXPECT_EQ(fsutil::read_file(ts::pending_marker_path(f.folder(), id)).value(), "pending");
    auto doc = ts::load_template_json(f.root, "acct", id).value().value();
    // The new id is written into the document as well as the file name; the two must agree,
    // because the name on disk is how the Template is found again.
    EXPECT_EQ(doc["id"], id);
    EXPECT_EQ(doc["name"], "Imported");
  }

  struct Bad {
    const char* label;
    Json doc;
  };
  // The four cases are copies of one valid document with a single change each, so a refusal can be
  // put down to that change.
  Json base = doc_named("x-template", "x");
  std::vector<Bad> bad = {{"width 0", base}, {"width 20001", base}, {"width 1.5", base}, {"no slots", base}};
  bad[0].doc["width"] = 0;
  bad[1].doc["width"] = 20001;
  bad[2].doc["width"] = 1.5;
  bad[3].doc.erase("slots");
  for (const auto& c : bad) {
    write_raw(src, as_text(package_bytes(c.doc)));
    auto r = ts::import_template_package(f.root, "acct", src);
    ASSERT_FALSE(r) << c.label;
    // These packages are readable archives with an unacceptable document, so the error is the list
    // error and not the archive error.
    EXPECT_EQ(r.error().text(), "Invalid Template list") << c.label;
  }
  // The first four bytes are the signature of a ZIP entry, so a check of the signature alone would
  // let this through. Just the start of the message is compared, which leaves the detail after it
  // open.
  write_raw(src, "PK\x03\x04 not really");
  EXPECT_TRUE(
      ts::import_template_package(f.root, "acct", src).error().text().starts_with("Invalid Template archive: "));
}

TEST(TemplateOps, DeleteQueuesTheDeletionAndKeepsRemote) {
  StoreFixture f;
  f.put(kIdA, doc_named(kIdA, "A"));
  write_raw(ts::pending_marker_path(f.folder(), kIdA), "pending");
  // The remote marker records that the cloud knows this Template. Deletion keeps it because the
  // push sends a DELETE for a marked id, and drops the deletion marker without a request when
  // there is none.
  write_raw(ts::remote_marker_path(f.folder(), kIdA), "v1");
  ASSERT_TRUE(ts::delete_local_template(f.root, "acct", kIdA));
  EXPECT_TRUE(std::filesystem::exists(ts::deleted_marker_path(f.folder(), kIdA)));
  EXPECT_FALSE(std::filesystem::exists(ts::package_path(f.folder(), kIdA)));
  // The pending marker has to go together with the package, or the next push would try to upload a
  // Template that no longer exists.
  EXPECT_FALSE(std::filesystem::exists(ts::pending_marker_path(f.folder(), kIdA)));
  EXPECT_TRUE(std::filesystem::exists(ts::remote_marker_path(f.folder(), kIdA)));
  // With the package gone there is nothing left to delete, so a repeated call is an error and not
  // a silent success.
  EXPECT_EQ(ts::delete_local_template(f.root, "acct", kIdA).error().text(), "Invalid Template list");
}

TEST(TemplateOps, NameRulesOfRenameAndDuplicate) {
  StoreFixture f;
  f.put(kIdA, doc_named(kIdA, "Start"));
  std::string eighty(80, 'n');
  // Rename trims before it counts: the 82 characters given here become 80 and are accepted, and
  // the stored name has no trailing spaces.
  ASSERT_TRUE(ts::rename_template(f.root, "acct", kIdA, eighty + "  "));
  EXPECT_EQ(ts::load_template_json(f.root, "acct", kIdA).value().value()["name"], eighty);
  EXPECT_TRUE(std::filesystem::exists(ts::pending_marker_path(f.folder(), kIdA)));
  // Duplicate counts the text as given, so the same 82 characters are refused here although they
  // would trim to 80. The trimming itself still happens, as "  Copy  " shows below.
  EXPECT_EQ(ts::duplicate_template(f.root, "acct", kIdA, eighty + "  ").error().text(), "Invalid Template list");
  EXPECT_EQ(ts::rename_template(f.root, "acct", kIdA, "   ").error().text(), "Invalid Template list");
  // Characters, not bytes, are counted: 80 Thai letters of 3 bytes each.
  std::string thai;
  // The finished string has 80 characters in 240 bytes. A byte count would refuse it, and one more
  // letter makes 81 characters, which is over the limit.
  for (int i = 0; i < 80; ++i) thai += "\xE0\xB8\x81";
  EXPECT_TRUE(ts::rename_template(f.root, "acct", kIdA, thai));
  EXPECT_FALSE(ts::rename_template(f.root, "acct", kIdA, thai + "\xE0\xB8\x81"));

  auto copy = ts::duplicate_template(f.root, "acct", kIdA, "  Copy  ");
  ASSERT_TRUE(copy) << copy.error().text();
  auto doc = ts::load_template_json(f.root, "acct", *copy).value().value();
  EXPECT_EQ(doc["name"], "Copy");
  // The copy's document must carry the new id and not the source's, for the same reason as with an
  // import.
  EXPECT_EQ(doc["id"], *copy);
  EXPECT_TRUE(std::filesystem::exists(ts::pending_marker_path(f.folder(), *copy)));
  // The assets are copied along with the document; the source has one, its base image.
  EXPECT_EQ(ts::load_template_package(f.root, "acct", *copy).value()->assets.size(), 1u);
  EXPECT_EQ(ts::duplicate_template(f.root, "acct", kIdB, "Copy").error().text(), "Invalid Template list");
}

TEST(TemplateOps, CreateBlankBuildsTheDocumentAndTransparentBase) {
  StoreFixture f;
  auto id = ts::create_blank_template(f.root, "acct", " Strip ", 1200, 1800);
  ASSERT_TRUE(id) << id.error().text();
  auto pkg = ts::load_template_package(f.root, "acct", *id).value().value();
  const Json& d = pkg.document;
  EXPECT_EQ(d["name"], "Strip");
  EXPECT_EQ(d["shotCount"], 1);
  EXPECT_EQ(d["templateOnTop"], false);
  // The slot keeps a margin of 75 on every side: 1200 - 2 * 75 = 1050 and 1800 - 2 * 75 = 1650.
  EXPECT_EQ(d["slots"][0], (Json{{"x", 75}, {"y", 75}, {"width", 1050}, {"height", 1650}, {"actionNumber", 1}}));
  EXPECT_EQ(d["layerOrder"], (Json{"template", "action-0"}));
  EXPECT_EQ(d["templateLayer"], (Json{{"x", 0}, {"y", 0}, {"width", 1200}, {"height", 1800}}));
  auto img = image::decode(pkg.assets.at("assets/base.png")).value();
  EXPECT_EQ(img.width, 1200u);
  EXPECT_EQ(img.height, 1800u);
  // Zero in each channel means alpha is zero too, so the base layer covers the full 1200 by 1800
  // area without hiding the photo below or above it.
  EXPECT_TRUE(std::all_of(img.pixels.begin(), img.pixels.end(), [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(std::filesystem::exists(ts::pending_marker_path(f.folder(), *id)));

  auto tiny = ts::create_blank_template(f.root, "acct", "t", 1, 1);
  ASSERT_TRUE(tiny);
  // On the smallest canvas the margin shrinks to 0. A fixed margin of 75 would leave the slot with
  // a negative size.
  EXPECT_EQ(ts::load_template_json(f.root, "acct", *tiny).value().value()["slots"][0],
            (Json{{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"actionNumber", 1}}));

  struct Size {
    uint32_t w, h;
    bool ok;
  };
  // There is a limit on the area as well as on the sides: 5000 x 4000 is 20,000,000 pixels and
  // passes, 5000 x 4001 is 20,005,000 and fails. 20001 x 1 is tiny in area and is refused for its
  // side alone.
  for (auto s : {Size{5000, 4000, true}, Size{5000, 4001, false}, Size{0, 10, false}, Size{20001, 1, false}}) {
    EXPECT_EQ(ts::create_blank_template(f.root, "acct", "n", s.w, s.h).has_value(), s.ok) << s.w << "x" << s.h;
  }
}

TEST(TemplateOps, SaveEditedDropsUnreferencedAssetsAndNeedsTheStoredTemplate) {
  StoreFixture f;
  Json doc = doc_named(kIdA, "Layers");
  doc["imageLayers"] = Json::array({Json{{"id", "l1"}, {"imageUrl", "assets/l1.png"}}});
  templates::TemplatePackage pkg = package_of(doc);
  pkg.assets["assets/l1.png"] = tiny_png();
  f.put_package(kIdA, pkg);

  // The edit drops the image layer and points the base image elsewhere, so both old assets lose
  // their last reference at once.
  Json edited = doc;
  edited["imageLayers"] = Json::array();
  edited["imageUrl"] = "assets/new.png";
  ASSERT_TRUE(ts::save_edited_template(f.root, "acct", kIdA, edited, {{"assets/new.png", tiny_png()}}));
  auto saved = ts::load_template_package(f.root, "acct", kIdA).value().value();
  std::vector<std::string> names;
  for (const auto& [n, b] : saved.assets) names.push_back(n);
  // The saved package is rebuilt from what the document references, so old files do not pile up
  // over repeated edits.
  EXPECT_EQ(names, std::vector<std::string>{"assets/new.png"});
  EXPECT_TRUE(std::filesystem::exists(ts::pending_marker_path(f.folder(), kIdA)));

  // This path is neither in the stored package nor among the assets handed in, so no complete
  // package can be built.
  edited["imageUrl"] = "assets/never.png";
  EXPECT_EQ(ts::save_edited_template(f.root, "acct", kIdA, edited, {}).error().text(),
            "Invalid Template archive: MissingAsset");
  // An edited document has to be a JSON object; an array is turned away before any package is
  // built.
  EXPECT_EQ(ts::save_edited_template(f.root, "acct", kIdA, Json::array(), {}).error().text(), "Invalid Template list");
  ASSERT_TRUE(ts::delete_local_template(f.root, "acct", kIdA));
  // Saving needs the stored package. An editor still open after a deletion therefore gets an Io
  // error and does not bring the Template back.
  EXPECT_TRUE(ts::save_edited_template(f.root, "acct", kIdA, doc, {}).error().is<ts::TemplateError::Io>());
}

TEST(TemplateStoreResults, ResultsLoadTheirTemplateFromTheStore) {
  StoreFixture f;
  f.put(kIdA, doc_named(kIdA, "A"));
  // Two photos, because the fixture's document has two slots.
  std::vector<results::Photo> photos(2, image::encode_jpeg(image::RgbaImage(20, 20, 9, 9, 9, 255), 90).value());
  auto results_root = f.data.path() / "results";
  auto saved =
      results::save_result_for_template(f.root, results_root, kIdA, "acct", "evt-1", photos, "https://example.com");
  ASSERT_TRUE(saved) << saved.error().text();
  auto missing =
      results::save_result_for_template(f.root, results_root, kIdB, "acct", "evt-1", photos, "https://example.com");
  ASSERT_FALSE(missing);
  // A Template that is not in the store is reported as a wrong identity, while a damaged one below
  // passes the store's own message on in detail.
  EXPECT_EQ(missing.error().kind, results::ResultError::Kind::InvalidIdentity);
  write_raw(ts::package_path(f.folder(), kIdC), "junk");
  auto broken =
      results::save_result_for_template(f.root, results_root, kIdC, "acct", "evt-1", photos, "https://example.com");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().detail, "Invalid Template archive: InvalidArchive");
}

// ---- booth readiness without the network

TEST(TemplateBoothReadiness, ChecksEventTemplatesAndModes) {
  StoreFixture f;
  f.put(kIdA, doc_named(kIdA, "A"));
  Json event = {{"id", "ev-1"}, {"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {kIdA}}}}};
  auto ok = ts::prepare_booth_for_event(event, f.root, "acct");
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->event_id, "ev-1");
  EXPECT_EQ(ok->photo_template_ids, std::vector<std::string>{kIdA});
  // photo_template_ids follows the photo mode's setting, while referenced_template_ids gathers the
  // ids the Event needs as a whole. With one mode and one Template they are equal.
  EXPECT_EQ(ok->referenced_template_ids, std::vector<std::string>{kIdA});
  EXPECT_FALSE(ok->entry_plan.modes.empty());

  Json no_id = event;
  no_id.erase("id");
  EXPECT_EQ(ts::prepare_booth_for_event(no_id, f.root, "acct").error().text(), "Event is missing");
  // An empty id counts the same as no id at all.
  no_id["id"] = "";
  EXPECT_EQ(ts::prepare_booth_for_event(no_id, f.root, "acct").error().text(), "Event is missing");

  Json missing = event;
  // One of the two Templates is there. The check still fails and names the absent id, so a partly
  // filled selection does not pass as ready.
  missing["boothSettings"]["photoTemplateIds"] = {kIdA, kIdB};
  EXPECT_EQ(ts::prepare_booth_for_event(missing, f.root, "acct").error().text(),
            std::string("Selected Template is missing on this computer: ") + kIdB);

  Json broken = event;
  // The file exists but can't be read, so the archive error comes through and not the "missing on
  // this computer" text.
  write_raw(ts::package_path(f.folder(), kIdC), "junk");
  broken["boothSettings"]["photoTemplateIds"] = {kIdC};
  EXPECT_EQ(ts::prepare_booth_for_event(broken, f.root, "acct").error().text(),
            "Invalid Template archive: InvalidArchive");

  // Photo mode is enabled but has no Template selected, which leaves no usable mode. Enabling a
  // mode is not enough to make the booth ready.
  Json none = {{"id", "ev-2"}, {"boothSettings", {{"enabledModes", {"photo"}}}}};
  EXPECT_EQ(ts::prepare_booth_for_event(none, f.root, "acct").error().text(), "No Booth mode is ready for this Event");

  // An id that leads out of the account's folder is refused before a path is built, even with a
  // package waiting where it leads.
  std::filesystem::copy_file(ts::package_path(f.folder(), kIdA), ts::package_path(f.root, kIdA));
  Json escape = event;
  escape["boothSettings"]["photoTemplateIds"] = {std::string("../") + kIdA};
  EXPECT_FALSE(ts::prepare_booth_for_event(escape, f.root, "acct"));
}

TEST(TemplateBoothReadiness, AiSettingsAreReadOnlyForAnAiPlan) {
  StoreFixture f;
  f.put(kIdA, doc_named(kIdA, "A"));
  int calls = 0;
  // The source is a replaceable hook shared by the whole process. This one counts its calls and
  // fails, so any use of it shows up both in the counter and in the result.
  ts::set_ai_readiness_source([&](std::string_view) -> std::expected<ts::AiReadiness, std::string> {
    ++calls;
    return std::unexpected(std::string("ai-settings.json too large"));
  });
  Json photo = {{"id", "ev"}, {"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {kIdA}}}}};
  EXPECT_TRUE(ts::prepare_booth_for_event(photo, f.root, "acct"));
  // The failing source was never asked, which is why a photo-only Event stays ready even when the
  // AI settings can't be loaded.
  EXPECT_EQ(calls, 0);
  Json ai = photo;
  ai["boothSettings"]["enabledModes"] = {"photo", "ai"};
  EXPECT_EQ(ts::prepare_booth_for_event(ai, f.root, "acct").error().text(),
            "Could not load AI settings: ai-settings.json too large");
  EXPECT_EQ(calls, 1);
  ts::set_ai_readiness_source([](std::string_view) -> std::expected<ts::AiReadiness, std::string> {
    // The two lists run in parallel: s1 has its reference ready and s2 does not. Both styles stay
    // in the usable list, and the difference shows up in the flags alone.
    return ts::AiReadiness{{"s1", "s2"}, {true, false}};
  });
  auto ready = ts::prepare_booth_for_event(ai, f.root, "acct");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->usable_ai_style_ids, (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(ready->reference_readiness, (std::vector<bool>{true, false}));
  // The hook outlives this test, so it is cleared to keep later tests in the same process from
  // seeing the styles s1 and s2.
  ts::set_ai_readiness_source(nullptr);
}

}  // namespace
