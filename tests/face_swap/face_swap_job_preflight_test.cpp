// The Face Swap preflight against the fake back end: adoption of an earlier submission, the local
// refusals recorded on the job, and the submission of the face-centred crop.
#include <gtest/gtest.h>

#include "face_swap/face_fixtures.h"
#include "face_swap/face_swap_job.h"
#include "face_swap/face_swap_job_preflight.h"
#include "face_swap_job_fixture.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_face_swap.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

namespace fs = std::filesystem;
using face_swap_job::FaceSwapJob;
using test_support::kData;

struct Preflight : face_swap_job_fixture::Backend {
  fakes::FakeFaceSwap styles{backend};

  Preflight() { styles.set_styles({{"style-1", "acct", "Duo", "couple"}, {"style-2", "acct", "Solo", "female"}}); }

  FaceSwapJob job(const std::vector<std::uint8_t>& capture, const std::string& type) {
    FaceSwapJob j = Backend::job(capture, type);
    j.status = std::string(face_swap_job::kSubmitting);
    return j;
  }
};

TEST(FaceSwapPreflight, SubmitsTheCropOnceAndAdoptsItOnTheNextRun) {
  Preflight p;
  const auto photo = face_fixtures::one_person(kData);
  FaceSwapJob job = p.job(photo, "female");
  auto id = face_swap::preflight_and_submit(p.client, photo, job, p.root);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(job.guest_face_count, 1u);
  EXPECT_EQ(p.stored(job).guest_face_count, 1u);
  EXPECT_EQ(p.stored(job).status, "submitting");
  ASSERT_EQ(p.fake.jobs().size(), 1u);
  EXPECT_EQ(p.fake.jobs()[0].body["idempotencyKey"], job.idempotency_key);
  EXPECT_EQ(p.fake.jobs()[0].body["type"], "female");
  EXPECT_LT(p.fake.jobs()[0].capture.size(), photo.size());  // the crop, not the whole photo

  // The reply was lost before it was saved: the next run finds the job by its key and uploads nothing.
  FaceSwapJob again = p.stored(job);
  auto adopted = face_swap::preflight_and_submit(p.client, photo, again, p.root);
  ASSERT_TRUE(adopted) << adopted.error();
  EXPECT_EQ(*adopted, *id);
  EXPECT_EQ(p.fake.captures_staged(), 1);
  EXPECT_EQ(p.fake.submissions_by_key().at(job.idempotency_key), 1);
}

TEST(FaceSwapPreflight, LocalRefusalsAreRecordedOnTheJob) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> photo;
    std::string type;
    std::string status, error;
    std::optional<std::uint64_t> faces;
  };
  const auto portrait = face_fixtures::portrait(kData);
  const std::vector<Case> cases = {
      {"no face", face_fixtures::jpeg(image::RgbaImage(640, 480, 128, 128, 128, 255)), "female", "needs-retake",
       "Face Swap requires 1 clearly visible face(s); retake the photo", 0},
      {"one guest for a couple", face_fixtures::one_person(kData), "couple", "needs-retake",
       "Face Swap requires 2 clearly visible face(s); retake the photo", 1},
      {"two guests, a couple style without two faces",
       face_fixtures::jpeg(face_fixtures::canvas_with(portrait, 360, {420, 1140}, 360)), "couple", "style-invalid",
       "Couple Style needs two visible faces; choose another Style", 2},
  };
  for (const auto& c : cases) {
    Preflight p;
    FaceSwapJob job = p.job(c.photo, c.type);
    auto r = face_swap::preflight_and_submit(p.client, c.photo, job, p.root);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    const FaceSwapJob stored = p.stored(job);
    EXPECT_EQ(stored.status, c.status) << c.what;
    EXPECT_EQ(stored.error, c.error) << c.what;
    EXPECT_EQ(stored.guest_face_count, c.faces) << c.what;
    EXPECT_TRUE(p.fake.jobs().empty()) << c.what;
    EXPECT_EQ(p.fake.captures_staged(), 0) << c.what;
  }
}

TEST(FaceSwapPreflight, ReconciliationStopsWithoutTouchingTheJob) {
  Preflight p;
  const auto photo = face_fixtures::one_person(kData);
  FaceSwapJob job = p.job(photo, "female");
  ASSERT_TRUE(face_swap_job::save_face_swap_job(job, p.root));
  p.fake.force_lookup_status("reconciliation_required");
  auto r = face_swap::preflight_and_submit(p.client, photo, job, p.root);
  EXPECT_EQ(r.error(), "Face Swap submission needs Backend reconciliation; do not submit again");
  EXPECT_EQ(p.stored(job), job);
  EXPECT_FALSE(job.guest_face_count);
  EXPECT_EQ(p.fake.captures_staged(), 0);
}

}  // namespace
