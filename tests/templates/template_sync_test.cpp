// Template synchronisation against the fake back end's Template endpoints, on real data folders.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/fsutil.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_templates.h"
#include "template_store_fixture.h"

namespace {

using namespace template_store_fixture;
namespace ts = template_sync;

// Joins the local store with a fake cloud and a real API client. The members are built in the
// order they are declared, and both cloud and client need the running backend, so backend has to
// stay first. The small helpers plant markers directly, which lets a test start from any state an
// earlier or interrupted run could have left.
struct SyncFixture : StoreFixture {
  fakes::FakeBackend backend;
  fakes::FakeTemplateCloud cloud{backend};
  api::ApiClient client = api::new_client(backend.origin()).value();

  void pending(const std::string& id) { write_raw(ts::pending_marker_path(folder(), id), "pending"); }
  void remote(const std::string& id, const std::string& stamp) {
    write_raw(ts::remote_marker_path(folder(), id), stamp);
  }
  void cloud_put(const std::string& id, const std::string& name, const std::string& stamp,
                 Json extra = Json::object()) {
    Json record = {{"id", id}, {"name", name}, {"updatedAt", stamp}};
    // Fields in extra are added to the record or replace its defaults, which is how tests mark a
    // record as deleted or as merged into another one.
    record.update(extra);
    cloud.put(record, as_text(package_bytes(doc_named(id, name))));
  }
  std::optional<std::string> as_text_of(const std::string& id) const {
    // The read is capped at 1 << 26 bytes, which is 64 MiB. An unreadable package becomes nullopt,
    // so a comparison with the cloud's archive fails as a normal mismatch.
    auto bytes = fsutil::read_file(ts::package_path(folder(), id), 1 << 26);
    if (!bytes) return std::nullopt;
    return *bytes;
  }
  std::string local_name(const std::string& id) {
    // A missing or broken package makes value() throw, which ends the test as failed. Tests that
    // expect no package ask has() instead.
    return ts::load_template_json(root, account, id).value().value()["name"];
  }
  // "METHOD path" of every request, in order.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const auto& r : backend.requests()) out.push_back(r.method + " " + r.path);
    return out;
  }
};

// Has the same "METHOD path" form as the entries of calls(), so the two can be compared directly.
std::string put_of(const std::string& id) { return "PUT /api/desktop/templates/" + id; }

// ---- push

TEST(TemplatePush, NoAccountFolderContactsNothing) {
  SyncFixture f;
  // Here an account without a folder means nothing to push and gives 0, unlike
  // list_local_templates, which reports an Io error for it.
  EXPECT_EQ(ts::push_pending_changes(f.client, f.root, "acct").value(), 0u);
  EXPECT_TRUE(f.calls().empty());
}

TEST(TemplatePush, DeletionsFirstThenUploadsInByteOrder) {
  SyncFixture f;
  // In byte order the digit 0 (hex 30) comes before Z (hex 5A), which comes before a (hex 61). An
  // order that ignores case would put "atpl" before "Ztpl", so these three ids tell the two apart.
  const std::string digit = "0tpl-pending", upper = "Ztpl-pending", lower = "atpl-pending";
  // They are created in yet another order, so the expected result can't come from creation order.
  for (const auto& id : {lower, digit, upper}) {
    f.put(id, doc_named(id, id));
    f.pending(id);
  }
  f.cloud_put(kIdA, "gone-a", "v1");
  f.cloud_put(kIdB, "gone-b", "v1");
  for (const char* id : {kIdA, kIdB}) {
    write_raw(ts::deleted_marker_path(f.folder(), id), "pending");
    // Without a remote marker the push would treat these deletions as purely local and send no
    // DELETE.
    f.remote(id, "v1");
  }
  auto n = ts::push_pending_changes(f.client, f.root, "acct");
  ASSERT_TRUE(n) << n.error().text();
  // Two deletions and three uploads are counted together.
  EXPECT_EQ(*n, 5u);
  auto calls = f.calls();
  ASSERT_EQ(calls.size(), 5u);
  // The order of the two deletions is left open; what matters is that both come before the first
  // upload.
  EXPECT_TRUE(calls[0].starts_with("DELETE") && calls[1].starts_with("DELETE"));
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()),
            (std::vector<std::string>{put_of(digit), put_of(upper), put_of(lower)}));
  for (const auto& id : {lower, digit, upper}) {
    EXPECT_FALSE(f.has(id, ".pending"));
    // The stamp stored locally is the one the cloud gave in its answer. Anything else would make
    // the next synchronisation see a difference and download the Template just uploaded.
    EXPECT_EQ(ts::read_remote_marker(f.folder(), id), f.cloud.record(id).value()["updatedAt"].get<std::string>());
    // The bytes sent are the package file as it lies on disk, not a rebuilt one.
    EXPECT_EQ(f.cloud.archive(id), f.as_text_of(id));
  }
  EXPECT_FALSE(f.has(kIdA, ".deleted"));
  EXPECT_FALSE(f.cloud.record(kIdA));
  // Nothing left: a second push sends nothing.
  f.backend.clear_log();
  EXPECT_EQ(ts::push_pending_changes(f.client, f.root, "acct").value(), 0u);
  EXPECT_TRUE(f.calls().empty());
}

TEST(TemplatePush, FailedDeletionStopsThePushAndKeepsEveryMarker) {
  SyncFixture f;
  f.put(kIdC, doc_named(kIdC, "C"));
  f.pending(kIdC);
  for (const char* id : {kIdA, kIdB}) {
    write_raw(ts::deleted_marker_path(f.folder(), id), "pending");
    f.remote(id, "v1");
  }
  // The pattern matches each Template id, so whichever deletion is tried first fails.
  f.backend.fault("DELETE", "/api/desktop/templates/.*", fakes::Fault::status(500, {{"error", "boom"}}));
  auto r = ts::push_pending_changes(f.client, f.root, "acct");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<ts::TemplateError::Api>());
  EXPECT_EQ(r.error().text(), api::api_error_display(api::ApiError::Http{500, "boom"}));
  // Markers are the push's to-do list. Keeping the failed one, the other deletion and the waiting
  // upload means the next push can take up the whole work again.
  EXPECT_TRUE(f.has(kIdA, ".deleted") && f.has(kIdB, ".deleted") && f.has(kIdC, ".pending"));
  EXPECT_TRUE(f.cloud.uploads().empty());
}

TEST(TemplatePush, OfflineCreatedAndDeletedTemplateNeverBlocksLaterPushes) {
  SyncFixture f;
  // Made and deleted here before any upload: nothing to delete in the cloud.
  auto id = ts::create_blank_template(f.root, "acct", "Scratch", 100, 100).value();
  // Deleting removes the pending marker and leaves a deletion marker with no remote marker beside
  // it, and this combination tells the push that the cloud never had the Template.
  ASSERT_TRUE(ts::delete_local_template(f.root, "acct", id));
  // Synced once, deleted in the cloud meanwhile, then deleted here: the back end answers 404.
  write_raw(ts::deleted_marker_path(f.folder(), kIdA), "pending");
  f.remote(kIdA, "v1");
  f.put(kIdB, doc_named(kIdB, "Later edit"));
  f.pending(kIdB);

  auto n = ts::push_pending_changes(f.client, f.root, "acct");
  ASSERT_TRUE(n) << n.error().text();
  // The Scratch deletion is cleared without a request and is not counted. The 404 counts as done,
  // since the Template is gone from the cloud either way.
  EXPECT_EQ(*n, 2u);  // the 404 deletion and the upload
  EXPECT_EQ(f.cloud.deletions(), std::vector<std::string>{kIdA});
  EXPECT_FALSE(f.has(id, ".deleted"));
  EXPECT_FALSE(f.has(kIdA, ".deleted"));
  // If either deletion were treated as a failure, it would stop this push and all later ones, and
  // the edit of kIdB would never reach the cloud.
  EXPECT_EQ(f.cloud.uploads(), std::vector<std::string>{kIdB});
}

TEST(TemplatePush, MalformedUploadAnswersStopThePushAndKeepItPending) {
  struct Case {
    const char* label;
    Json answer;
    const char* text;
  };
  // Without a boolean `accepted` the client refuses the answer itself.
  std::vector<Case> cases = {
      {"no accepted", Json{{"template", {{"id", kIdA}, {"updatedAt", "v1"}}}}, "Invalid Template upload response"},
      {"accepted text", Json{{"accepted", "yes"}, {"template", {{"id", kIdA}, {"updatedAt", "v1"}}}},
       "Invalid Template upload response"},
      {"short id", Json{{"accepted", true}, {"template", {{"id", "abcdefg"}, {"updatedAt", "v1"}}}},
       "Invalid Template list"},
      {"no stamp", Json{{"accepted", true}, {"template", {{"id", kIdA}}}}, "Invalid Template list"},
      {"long stamp", Json{{"accepted", true}, {"template", {{"id", kIdA}, {"updatedAt", std::string(81, 'v')}}}},
       "Invalid Template list"},
  };
  // Each case gets a fresh fixture, because the markers and the request log would otherwise carry
  // over from the one before.
  for (const auto& c : cases) {
    SyncFixture f;
    f.put(kIdA, doc_named(kIdA, "A"));
    f.pending(kIdA);
    // The answer is copied into the handler, so the handler does not depend on the loop variable.
    f.cloud.on_upload(
        [a = c.answer](const std::string&, const std::string&) { return fakes::FakeReply::json(200, a); });
    auto r = ts::push_pending_changes(f.client, f.root, "acct");
    ASSERT_FALSE(r) << c.label;
    // Two layers speak here: a bad accepted field is refused by the client with its own text,
    // while a 7-character id, a missing stamp or an 81-character stamp fails the store's rules.
    EXPECT_EQ(r.error().text(), c.text) << c.label;
    EXPECT_TRUE(f.has(kIdA, ".pending")) << c.label;
    // No stamp is recorded from a bad answer. A wrong one would make this version look
    // synchronised although the upload was never confirmed.
    EXPECT_FALSE(f.has(kIdA, ".remote")) << c.label;
  }
}

TEST(TemplatePush, AcceptedUnderAnotherIdMovesThePackage) {
  SyncFixture f;
  f.put(kIdA, doc_named(kIdA, "Moved"));
  f.pending(kIdA);
  f.remote(kIdA, "old");
  // The cloud accepts the upload but answers with a different id, and from then on that id is the
  // Template's identity.
  f.cloud.on_upload([](const std::string&, const std::string&) {
    return fakes::FakeReply::json(200, Json{{"accepted", true}, {"template", {{"id", kIdB}, {"updatedAt", "v9"}}}});
  });
  ASSERT_EQ(ts::push_pending_changes(f.client, f.root, "acct").value(), 1u);
  // The package now loads under the new id with the answer's stamp beside it, so the next
  // synchronisation finds it up to date.
  EXPECT_EQ(f.local_name(kIdB), "Moved");
  EXPECT_EQ(ts::read_remote_marker(f.folder(), kIdB), "v9");
  // Nothing may stay under the old id: a leftover package would show up as a second Template, and
  // a leftover pending marker would upload it again.
  for (const char* suffix : {".divuvaruve-template", ".pending", ".remote"})
    EXPECT_FALSE(f.has(kIdA, suffix)) << suffix;
}

TEST(TemplatePush, RefusedUploadKeepsLocalEditsAsAConflictCopy) {
  SyncFixture f;
  // The ending " Conflict " plus 6 hex digits takes 16 of the 80 characters a name may have, which
  // leaves 64. The first 64 here are 60 letters and 4 spaces, so the test shows that the spaces at
  // the cut are dropped.
  std::string name = std::string(60, 'n') + "    " + std::string(6, 'z');  // 70 characters, spaces at 61..64
  f.put(kIdA, doc_named(kIdA, name));
  f.pending(kIdA);
  f.remote(kIdA, "v1");
  f.cloud_put(kIdA, "Cloud version", "v2");
  // A refusal is an ordinary 200 answer with accepted set to false, not an HTTP error, so it is
  // handled apart from failed requests.
  f.cloud.on_upload([](const std::string& id, const std::string&) {
    return fakes::FakeReply::json(
        200, Json{{"accepted", false}, {"template", {{"id", id}, {"name", "Cloud version"}, {"updatedAt", "v2"}}}});
  });
  auto r = ts::push_pending_changes(f.client, f.root, "acct");
  // The push reports an error even though both versions were kept, so that the operator learns
  // about the new copy. The error carries the two ids.
  ASSERT_FALSE(r);
  auto* conflict = r.error().get<ts::TemplateError::ConflictPreserved>();
  ASSERT_TRUE(conflict) << r.error().debug();
  EXPECT_EQ(conflict->original, kIdA);
  EXPECT_EQ(r.error().text(), std::string("Cloud has a newer Template ") + kIdA +
                                  "; local edits were kept as separate Template " + conflict->copy);
  // The refused id now mirrors the cloud version.
  EXPECT_EQ(f.local_name(kIdA), "Cloud version");
  EXPECT_EQ(ts::read_remote_marker(f.folder(), kIdA), "v2");
  EXPECT_FALSE(f.has(kIdA, ".pending"));
  // The conflict-copy marker exists just while a conflict is being settled. Left behind, it would
  // tie a later conflict to this old copy.
  EXPECT_FALSE(f.has(kIdA, ".conflict-copy"));
  // The copy holds the local edits under the cut name and waits for the next push.
  std::string copy_name = f.local_name(conflict->copy);
  EXPECT_EQ(copy_name.substr(0, 60), std::string(60, 'n'));
  // 60 letters and the 16-character ending make 76, which is within the name limit.
  ASSERT_EQ(copy_name.size(), 60u + 16u);
  EXPECT_EQ(copy_name.substr(60, 10), " Conflict ");
  // The last six characters must be hex digits in lower case; an upper-case digit would fail the
  // second half of the condition.
  EXPECT_TRUE(
      std::all_of(copy_name.end() - 6, copy_name.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
  EXPECT_TRUE(f.has(conflict->copy, ".pending"));

  // The next push uploads the copy as a new Template.
  f.cloud.on_upload(nullptr);
  // Clearing the handler gives the fake its normal behaviour back, which accepts the upload.
  EXPECT_EQ(ts::push_pending_changes(f.client, f.root, "acct").value(), 1u);
  EXPECT_EQ(f.cloud.uploads().back(), conflict->copy);
}

TEST(TemplatePush, InterruptedConflictReusesTheRecordedCopy) {
  SyncFixture f;
  f.put(kIdA, doc_named(kIdA, "Mine"));
  f.pending(kIdA);
  f.put(kIdB, doc_named(kIdB, "Mine Conflict 123abc"));
  f.pending(kIdB);
  // This is the state after a stop between making the copy and finishing the conflict: the marker
  // under the original id names the copy. The space and line feed around the id show that
  // whitespace is trimmed when the marker is read.
  write_raw(ts::conflict_marker_path(f.folder(), kIdA), std::string(" ") + kIdB + "\n");
  f.cloud_put(kIdA, "Theirs", "v5");
  f.cloud.on_upload([](const std::string& id, const std::string&) {
    if (id != kIdA)
      return fakes::FakeReply::json(200, Json{{"accepted", true}, {"template", {{"id", id}, {"updatedAt", "v1"}}}});
    return fakes::FakeReply::json(200, Json{{"accepted", false}, {"template", {{"id", id}, {"updatedAt", "v5"}}}});
  });
  // Counted before and after the push, because a second copy made on the retry would raise the
  // number by one.
  auto before = ts::list_local_templates(f.root, "acct").value().size();
  auto r = ts::push_pending_changes(f.client, f.root, "acct");
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().is<ts::TemplateError::ConflictPreserved>()) << r.error().debug();
  EXPECT_EQ(r.error().get<ts::TemplateError::ConflictPreserved>()->copy, kIdB);
  EXPECT_EQ(ts::list_local_templates(f.root, "acct").value().size(), before);
  // kIdB sorts after kIdA and stays pending for the next run.
  EXPECT_TRUE(f.has(kIdB, ".pending"));
}

// ---- full synchronisation

TEST(TemplateSync, PullsNewerDeletesAndSkipsPending) {
  SyncFixture f;
  f.cloud_put(kIdA, "A v2", "v2");  // newer than the local copy
  f.cloud_put(kIdB, "B", "v1");     // same stamp: not downloaded
  f.cloud_put(kIdC, "C v2", "v1");  // local stamp differs by a line feed
  f.cloud_put(kIdD, "D", "v1", {{"deleted", true}});
  f.cloud_put("tpl-eeee-0005", "E", "v3", {{"deleted", true}});
  f.cloud_put("tpl-ffff-0006", "New", "v1");  // only in the cloud
  f.put(kIdA, doc_named(kIdA, "A v1"));
  f.remote(kIdA, "v1");
  f.put(kIdB, doc_named(kIdB, "B local"));
  f.remote(kIdB, "v1");
  f.put(kIdC, doc_named(kIdC, "C v1"));
  // The trailing line feed makes the stored stamp differ from the cloud's "v1", so C is downloaded
  // again while B, with an exact match, is left alone.
  f.remote(kIdC, "v1\n");
  f.put(kIdD, doc_named(kIdD, "D"));
  f.remote(kIdD, "v1");
  f.put("tpl-eeee-0005", doc_named("tpl-eeee-0005", "E edited"));
  f.pending("tpl-eeee-0005");
  f.cloud.on_upload([](const std::string&, const std::string&) {
    return fakes::FakeReply::json(500, Json{{"error", "not now"}});
  });
  // A pending change that cannot be pushed stops the synchronisation before the list.
  auto blocked = ts::sync_templates(f.client, f.root, "acct");
  ASSERT_FALSE(blocked);
  // The push runs first and its failure ends the synchronisation. With the cloud's list applied
  // anyway, changes that had not been uploaded yet could be overwritten.
  EXPECT_EQ(f.backend.count("GET", "/api/desktop/templates"), 0);
  // With the push through, the cloud deletion must not remove the pending Template: script the
  // upload to be accepted but keep the record deleted.
  f.cloud.on_upload([](const std::string& id, const std::string&) {
    return fakes::FakeReply::json(200, Json{{"accepted", true}, {"template", {{"id", id}, {"updatedAt", "v4"}}}});
  });
  // G has neither a pending nor a remote marker and is not in the cloud's list. Its absence from
  // the list must not be read as a deletion.
  f.put("tpl-gggg-0007", doc_named("tpl-gggg-0007", "G"));
  auto sum = ts::sync_templates(f.client, f.root, "acct");
  ASSERT_TRUE(sum) << sum.error().text();
  // E is the one Template with a pending marker, which survived the blocked attempt above.
  EXPECT_EQ(sum->uploaded, 1u);
  EXPECT_EQ(sum->downloaded, 3u);  // A, C and the new one
  EXPECT_EQ(sum->removed, 2u);     // D and E (E's pending marker was cleared by its upload)
  EXPECT_EQ(f.local_name(kIdA), "A v2");
  EXPECT_EQ(ts::read_remote_marker(f.folder(), kIdA), "v2");
  EXPECT_EQ(f.local_name(kIdB), "B local");
  EXPECT_EQ(f.local_name(kIdC), "C v2");
  EXPECT_EQ(f.local_name("tpl-ffff-0006"), "New");
  EXPECT_FALSE(f.has(kIdD, ".divuvaruve-template"));
  // The stamp goes together with the package. A marker left alone would claim a version that is no
  // longer on disk.
  EXPECT_FALSE(f.has(kIdD, ".remote"));
  EXPECT_EQ(f.local_name("tpl-gggg-0007"), "G");  // unknown to the cloud: left alone
}

TEST(TemplateSync, CloudStateNeverOverwritesAPendingTemplate) {
  SyncFixture f;
  f.cloud_put(kIdA, "A", "v2", {{"deleted", true}});
  f.cloud_put(kIdB, "B cloud", "v2");
  f.put(kIdA, doc_named(kIdA, "A edited"));
  f.remote(kIdA, "v1");
  f.put(kIdB, doc_named(kIdB, "B edited"));
  f.remote(kIdB, "v1");
  f.put(kIdC, doc_named(kIdC, "C"));
  // C is there to give the push something to upload, because its upload is the moment at which the
  // handler below marks A and B.
  f.pending(kIdC);
  // The operator edits A and B while the push is running (after it collected its pending ids).
  auto folder = f.folder();
  // The folder path is captured by value, so the handler holds its own copy.
  f.cloud.on_upload([folder](const std::string& id, const std::string&) {
    write_raw(ts::pending_marker_path(folder, kIdA), "pending");
    write_raw(ts::pending_marker_path(folder, kIdB), "pending");
    return fakes::FakeReply::json(200, Json{{"accepted", true}, {"template", {{"id", id}, {"updatedAt", "v1"}}}});
  });
  auto sum = ts::sync_templates(f.client, f.root, "acct");
  ASSERT_TRUE(sum) << sum.error().text();
  // The pending markers have to be looked up again when the list is applied. Going by the ids
  // collected before the push, A would be removed for its deleted flag and B replaced by the
  // cloud's v2.
  EXPECT_EQ(sum->removed, 0u);
  EXPECT_EQ(sum->downloaded, 0u);
  EXPECT_EQ(f.local_name(kIdA), "A edited");
  EXPECT_EQ(f.local_name(kIdB), "B edited");
}

TEST(TemplateSync, MergeChainsAreResolvedAndTheirPackagesRemoved) {
  SyncFixture f;
  const std::string c = "tpl-cccc-target";
  // A leads to B and B leads to the target, so a correct result needs two steps from A.
  f.cloud_put(kIdA, "A", "v1", {{"mergedIntoId", kIdB}});
  f.cloud_put(kIdB, "B", "v1", {{"mergedIntoId", c}});
  f.cloud_put(c, "C", "v1");
  f.put(kIdA, doc_named(kIdA, "A"));
  f.remote(kIdA, "v0");
  f.put(kIdD, doc_named(kIdD, "D"));
  auto sum = ts::sync_templates(f.client, f.root, "acct");
  ASSERT_TRUE(sum) << sum.error().text();
  // Both entries name the end of the chain. Had A been mapped to B, a caller would have to look up
  // a second time and would land on a record that is itself merged.
  EXPECT_EQ(sum->merges, (std::unordered_map<std::string, std::string>{{kIdA, c}, {kIdB, c}}));
  // A had a local package and B had none, so one removal is counted although two records were
  // merged.
  EXPECT_EQ(sum->removed, 1u);
  EXPECT_FALSE(f.has(kIdA, ".divuvaruve-template"));
  EXPECT_FALSE(f.has(kIdA, ".remote"));
  EXPECT_EQ(f.local_name(c), "C");
  // D is local and unknown to the cloud, so it causes no download either.
  EXPECT_EQ(f.cloud.downloads(), std::vector<std::string>{c});  // nothing downloaded for merged records
}

TEST(TemplateSync, BadCloudListsStopBeforeAnyDownload) {
  struct Case {
    const char* label;
    std::vector<Json> list;
    const char* text;
  };
  std::vector<Case> cases = {
      {"duplicate id",
       {Json{{"id", kIdA}, {"updatedAt", "v1"}}, Json{{"id", kIdA}, {"updatedAt", "v2"}}},
       "Invalid Template list"},
      {"no id", {Json{{"id", kIdA}, {"updatedAt", "v1"}}, Json{{"updatedAt", "v2"}}}, "Invalid Template list"},
      {"merged into unlisted",
       {Json{{"id", kIdA}, {"updatedAt", "v1"}}, Json{{"id", kIdB}, {"mergedIntoId", kIdC}}},
       "Invalid Template list"},
      {"cycle",
       {Json{{"id", kIdA}, {"mergedIntoId", kIdB}}, Json{{"id", kIdB}, {"mergedIntoId", kIdA}}},
       "Invalid Template merge chain"},
      {"empty stamp", {Json{{"id", kIdA}, {"updatedAt", ""}}}, "Invalid Template list"},
  };
  for (const auto& c : cases) {
    SyncFixture f;
    f.cloud.set_list(c.list);
    // A working archive is offered for kIdA, so a download made too early would succeed and be
    // seen in the log, not fail unnoticed.
    f.cloud.set_archive(kIdA, as_text(package_bytes(doc_named(kIdA, "A"))));
    auto r = ts::sync_templates(f.client, f.root, "acct");
    ASSERT_FALSE(r) << c.label;
    // A cycle has its own message. The chain has to be followed with a check for ids already
    // visited, or A to B to A would never end.
    EXPECT_EQ(r.error().text(), c.text) << c.label;
    // The list's ids are checked before anything is fetched; merge targets in list order.
    if (std::string(c.label) != "merged into unlisted") {
      EXPECT_TRUE(f.cloud.downloads().empty()) << c.label;
    }
  }
}

// ---- synchronisation by ids

TEST(TemplateSyncById, LocalOnlyTemplatesNeedNoNetwork) {
  SyncFixture f;
  auto id = ts::create_blank_template(f.root, "acct", "Local", 50, 50).value();
  // The id is given twice on purpose; repeats must not lead to repeated work or an error.
  auto r = ts::sync_templates_by_id(f.client, f.root, "acct", {id, id});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->merges.empty());
  EXPECT_EQ(r->downloaded, 0u);
  // A Template that was made here and is still pending is ready as it is, so even the cloud's list
  // is not requested. This keeps a booth with local Templates usable offline.
  EXPECT_TRUE(f.calls().empty());
  // An empty selection succeeds with an empty result.
  EXPECT_TRUE(ts::sync_templates_by_id(f.client, f.root, "acct", {}).value().merges.empty());
}

TEST(TemplateSyncById, FollowsMergesDownloadsAndRefusesGoneTemplates) {
  SyncFixture f;
  f.cloud_put(kIdA, "A", "v1", {{"mergedIntoId", kIdB}});
  f.cloud_put(kIdB, "B", "v7");
  f.cloud_put(kIdC, "C", "v1", {{"deleted", true}});
  f.cloud_put(kIdD, "D cloud", "v2");
  f.put(kIdD, doc_named(kIdD, "D local edit"));
  f.pending(kIdD);
  f.remote(kIdD, "v1");

  // kIdA appears twice and leads to kIdB, so one merge entry and one download are expected, not
  // two.
  auto r = ts::sync_templates_by_id(f.client, f.root, "acct", {kIdA, kIdD, kIdA});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->merges, (std::unordered_map<std::string, std::string>{{kIdA, kIdB}}));
  EXPECT_EQ(r->downloaded, 1u);
  EXPECT_EQ(f.local_name(kIdB), "B");
  EXPECT_EQ(ts::read_remote_marker(f.folder(), kIdB), "v7");
  EXPECT_EQ(f.local_name(kIdD), "D local edit");  // pending with a package: never replaced
  // Ready now: a second call downloads nothing.
  EXPECT_EQ(ts::sync_templates_by_id(f.client, f.root, "acct", {kIdA}).value().downloaded, 0u);

  // A record marked as deleted and an id the cloud doesn't list give the same message, which names
  // the id that was asked for.
  EXPECT_EQ(ts::sync_templates_by_id(f.client, f.root, "acct", {kIdC}).error().text(),
            std::string("Selected Template is unavailable: ") + kIdC);
  EXPECT_EQ(ts::sync_templates_by_id(f.client, f.root, "acct", {"tpl-nowhere-1"}).error().text(),
            "Selected Template is unavailable: tpl-nowhere-1");
}

// ---- Event preparation

TEST(TemplateEventPrep, RewritesMergedIdsOnlyInThePreparation) {
  SyncFixture f;
  f.cloud_put(kIdA, "A", "v1", {{"mergedIntoId", kIdB}});
  f.cloud_put(kIdB, "B", "v1");
  f.cloud_put(kIdC, "Anim old", "v1", {{"mergedIntoId", kIdD}});
  f.cloud_put(kIdD, "Anim", "v1");
  Json event = {
      {"id", "ev-9"},
      {"boothSettings",
       {{"enabledModes", {"photo", "animated"}}, {"photoTemplateIds", {kIdA, kIdB}}, {"animatedTemplateId", kIdC}}}};
  // A copy is kept so the last check can show that the caller's Event still holds the old ids
  // after the call.
  const Json original = event;
  auto prep = ts::sync_event_templates(f.client, event, f.root, "acct");
  ASSERT_TRUE(prep) << prep.error().text();
  // The first id is rewritten from A to B while the second was B already. The list keeps its
  // length and order, so B appears twice.
  EXPECT_EQ(prep->photo_template_ids, (std::vector<std::string>{kIdB, kIdB}));
  // The overall list has each Template once and also includes D, the target of the animated
  // Template's merge.
  EXPECT_EQ(prep->referenced_template_ids, (std::vector<std::string>{kIdB, kIdD}));
  EXPECT_EQ(event, original);
}

TEST(TemplateEventPrep, MissingTemplatesAndEventsAreReported) {
  SyncFixture f;
  f.cloud_put(kIdA, "A", "v1");
  Json gone = {{"id", "ev-1"}, {"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {kIdA, kIdB}}}}};
  // One available Template does not make up for a missing one: the error names the id that could
  // not be found.
  EXPECT_EQ(ts::sync_event_templates(f.client, gone, f.root, "acct").error().text(),
            std::string("Selected Template is unavailable: ") + kIdB);
  Json no_id = {{"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {kIdA}}}}};
  EXPECT_EQ(ts::sync_event_templates(f.client, no_id, f.root, "acct").error().text(), "Event is missing");
  EXPECT_TRUE(f.has(kIdA, ".divuvaruve-template"));  // fetched before the check failed
  f.backend.fault("GET", "/api/desktop/templates", fakes::Fault::status(503, {{"error", "down"}}));
  // kIdC is not stored locally, so the preparation needs the cloud's list and runs into the 503.
  Json ok = {{"id", "ev-2"}, {"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {kIdC}}}}};
  auto r = ts::sync_event_templates(f.client, ok, f.root, "acct");
  ASSERT_FALSE(r);
  // A failed request is reported as a store error, apart from the "unavailable" text, because it
  // says nothing about whether the Template exists.
  EXPECT_TRUE(r.error().get<ts::BoothReadinessError::TemplateStore>());
}

}  // namespace
