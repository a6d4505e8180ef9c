// The Horoscope job's steps against the fake back end: the run from capture to result.png and its
// upload, resuming a cut-off portrait through the look-up or the stored portrait job id, the
// reading reply's checks, the failure statuses each step leaves, and the job lock between a step
// and an upload.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "base/fsutil.h"
#include "face_swap/face_fixtures.h"
#include "horoscope/horoscope_job.h"
#include "horoscope/horoscope_job_steps.h"
#include "horoscope_job_fixture.h"
#include "image/codec.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace hj = horoscope_job;
using hj::HoroscopeJob;
using horoscope_job_fixture::round_of;

using test_support::kData;
// A portrait step may ask for the status up to 120 times with no wait between two polls, so these
// tests reach the end without sleeping. The first number is the limit: with {2, 0 ms} further
// down, two unfinished statuses end the step.
const hj::PortraitPolling kQuickPortrait{120, std::chrono::milliseconds(0)};

// Every test builds its own instance, so the fake's counters start from zero and can be checked as
// exact numbers. The photo shows one person because the portrait step refuses a picture without a
// face.
struct Steps : horoscope_job_fixture::Backend {
  std::vector<std::uint8_t> photo = face_fixtures::one_person(kData);
  // The default argument is evaluated on each call, so two calls without arguments give two rounds
  // with different ids. That matters because a round can be captured once.
  HoroscopeJob job(const horoscope_session::HoroscopeRound& round = round_of()) {
    return hj::create_job(root, round, photo).value();
  }
  // Counts how often the portrait was sent under this job's own key, the job id plus ":portrait".
  // A key the fake has not seen counts as 0, so a job that failed before sending can be checked
  // the same way.
  int portrait_submissions(const HoroscopeJob& j) const {
    const auto by_key = ai.submissions_by_key();
    auto it = by_key.find(j.id + ":portrait");
    return it == by_key.end() ? 0 : it->second;
  }
};

TEST(HoroscopeJobSteps, FromCaptureToTheUploadedCardWithEveryRequestKeyed) {
  Steps s;
  const HoroscopeJob created = s.job(round_of("tarot-major", "star", "2000-02-29"));
  auto saved = hj::run_job(s.root, "acct", created.id, s.client, kQuickPortrait);
  ASSERT_TRUE(saved) << saved.error();
  // run_job takes an id and works on the stored record, so the object made at creation still holds
  // the captured state. The results have to be read back from the store.
  HoroscopeJob job = s.stored(created);
  const auto png = hj::result_png_path(job, s.root).value();
  EXPECT_EQ(*saved, "Card saved: " + png.string());
  EXPECT_EQ(job.status, "card-ready");
  EXPECT_FALSE(job.error);
  EXPECT_TRUE(fsutil::read_file(png).value().starts_with("\x89PNG"));
  // 29 February lies in the Pisces span, which ends on 20 March. It is also a date that exists
  // only in leap years, so it passes the date check on the way.
  EXPECT_EQ(job.signName, "Pisces");
  EXPECT_FALSE(job.cardLayers.empty());

  const auto readings = s.horoscope.reading_requests();
  ASSERT_EQ(readings.size(), 1u);
  const auto& body = readings[0];
  // The reading uses the bare job id as its key and the portrait adds a suffix, so the two
  // requests of one job stay apart while a repeat of either is recognizable.
  EXPECT_EQ(body["idempotencyKey"], job.id);
  EXPECT_EQ(body["birthDate"], "2000-02-29");
  EXPECT_EQ(body["tarot"], "star");
  EXPECT_EQ(body["deckId"], "tarot-major");
  EXPECT_EQ(body["language"], "th");
  EXPECT_EQ(body["eventId"], "ev1");
  // The limits are measured from the card's boxes and font, so the test checks their type and not
  // a fixed value. A negative or fractional number would fail here.
  EXPECT_TRUE(body["maxCharacters"].is_number_unsigned() && body["maxLines"].is_number_unsigned());

  const auto remote = s.ai.jobs();
  ASSERT_EQ(remote.size(), 1u);
  const auto& portrait = remote[0].body;
  EXPECT_EQ(portrait["idempotencyKey"], job.id + ":portrait");
  EXPECT_EQ(portrait["styleId"], "horoscope-tarot-major-star");
  EXPECT_EQ(portrait["horoscopeCard"], "star");
  EXPECT_EQ(portrait["horoscopeDeckId"], "tarot-major");
  // The type comes from the card's character, which card_character returns as "female" for this
  // card. The upload repeats it as photoType.
  EXPECT_EQ(portrait["type"], "female");
  EXPECT_EQ(job.portraitJobId, remote[0].id);
  EXPECT_TRUE(job.portraitReceipt && !job.portraitReceipt->empty());

  // Run again: every product exists, nothing is asked.
  EXPECT_EQ(hj::run_job(s.root, "acct", job.id, s.client, kQuickPortrait).value(), *saved);
  EXPECT_EQ(s.horoscope.reading_requests().size(), 1u);
  // The count is read after both runs, so it also proves that the second run did not poll the
  // finished portrait again.
  EXPECT_EQ(s.ai.jobs()[0].polls, 2u);

  // The upload: one POST with the fields in order, then the stored id.
  EXPECT_EQ(hj::upload_job(s.root, "acct", job.id, s.client).value(), "res_1");
  const auto results = s.uploads.results();
  ASSERT_EQ(results.size(), 1u);
  // A vector of pairs is compared, not a map, so a changed field order fails as well as a changed
  // value. The print id, share code, receipt and portrait id must be the ones in the stored job,
  // and aiJobIds is a JSON array written as text.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"userId", "acct"},
      {"eventId", "ev1"},
      {"mode", "horoscope"},
      {"printId", job.printId},
      {"shareCode", job.shareCode},
      {"serverAssignedPrintId", "true"},
      {"styleId", "horoscope-tarot-major-star"},
      {"styleName", "ดวงดาว"},
      {"photoType", "female"},
      {"processingReceipt", *job.portraitReceipt},
      {"aiJobIds", "[\"" + *job.portraitJobId + "\"]"},
  };
  EXPECT_EQ(results[0].fields, want);
  EXPECT_EQ(results[0].image_file_name, "result.png");
  EXPECT_EQ(s.stored(job).status, "uploaded");
  EXPECT_EQ(hj::upload_job(s.root, "acct", job.id, s.client).value(), "res_1");
  // The second call answered from the stored remote id. A repeated POST would have made this count
  // 2.
  EXPECT_EQ(s.uploads.results().size(), 1u);
}

TEST(HoroscopeJobSteps, APortraitCutOffAtAnyPointResumesWithoutASecondSubmission) {
  // Cut off between the submission and its save: the look-up finds the remote job.
  {
    Steps s;
    // The fake registers the portrait but its reply is lost, so the remote job exists while the
    // booth has no id for it.
    s.ai.drop_submission_replies(1);
    const HoroscopeJob job = s.job();
    EXPECT_FALSE(hj::run_job(s.root, "acct", job.id, s.client, kQuickPortrait));
    EXPECT_EQ(s.stored(job).status, "portrait-retryable-error");
    // Without a stored id the next run cannot poll directly. It has to find the portrait by its
    // key, and submitting blindly would raise the count checked below.
    EXPECT_FALSE(s.stored(job).portraitJobId);
    ASSERT_TRUE(hj::run_job(s.root, "acct", job.id, s.client, kQuickPortrait));
    EXPECT_EQ(s.portrait_submissions(job), 1);
    // One staged capture over both runs means that the photo was not sent again either.
    EXPECT_EQ(s.ai.captures_staged(), 1);
    EXPECT_EQ(s.stored(job).portraitJobId, s.ai.jobs()[0].id);
  }
  // Cut off during the poll: the stored portrait job id is polled again, nothing is sent.
  {
    Steps s;
    // The first run below may poll twice and uses up "pending" and "processing". The second run
    // continues with "processing" and "succeeded".
    s.ai.script_statuses({"pending", "processing", "processing", "succeeded"});
    const HoroscopeJob job = s.job();
    std::vector<std::string> seen;
    // The hook reads the stored job while a status request is under way, so it sees what would be
    // left on disk if the program stopped at that moment.
    s.ai.set_hook([&](const std::string& event) {
      if (event == "status") seen.push_back(s.stored(job).status);
    });
    auto first = hj::run_job(s.root, "acct", job.id, s.client, {2, std::chrono::milliseconds(0)});
    EXPECT_EQ(first.error(), "Horoscope portrait is still processing; resume later");
    // The first poll finds the status saved after the submission, the second finds the "pending"
    // of the first reply. So a reply is stored before the next poll goes out.
    EXPECT_EQ(seen, (std::vector<std::string>{"portrait-processing", "portrait-pending"}));
    EXPECT_EQ(s.stored(job).status, "portrait-retryable-error");
    ASSERT_TRUE(s.stored(job).portraitJobId);
    const int lookups = s.ai.lookups();
    ASSERT_TRUE(hj::run_job(s.root, "acct", job.id, s.client, kQuickPortrait));
    // With the portrait id stored, the resumed run goes straight to polling. A look-up by key is
    // needed only when the id was lost.
    EXPECT_EQ(s.ai.lookups(), lookups);
    EXPECT_EQ(s.portrait_submissions(job), 1);
    EXPECT_EQ(s.horoscope.reading_requests().size(), 1u);
  }
}

// The steps are called directly on a job object here, not through run_job, which shows that a step
// saves its own failure status and error text.
TEST(HoroscopeJobSteps, PortraitFailuresAndTheStatusTheyLeave) {
  Steps s;
  // No reading yet.
  HoroscopeJob fresh = s.job();
  EXPECT_EQ(hj::make_portrait(fresh, s.root, s.client, kQuickPortrait).error(), "Get the Horoscope reading first");
  EXPECT_EQ(s.stored(fresh).status, "portrait-retryable-error");

  // The remote job fails; "portrait-failed" survives a later network failure.
  s.ai.script_statuses({"failed"});
  s.ai.set_failure_error("Face not usable");
  HoroscopeJob job = s.job();
  // The reading has to come first, since make_portrait refuses a job without one before it
  // contacts the back end.
  ASSERT_TRUE(hj::fetch_reading(job, s.root, s.client));
  EXPECT_EQ(hj::make_portrait(job, s.root, s.client, kQuickPortrait).error(), "Face not usable");
  EXPECT_EQ(s.stored(job).status, "portrait-failed");
  s.backend.fault("GET", "/api/face-swap/jobs/.*", fakes::Fault::status(503, {{"error", "busy"}}));
  auto again = hj::make_portrait(job, s.root, s.client, kQuickPortrait);
  ASSERT_FALSE(again);
  EXPECT_EQ(s.stored(job).status, "portrait-failed");
  // The status and the error text are handled apart: the status stays at "portrait-failed", while
  // the text is replaced by that of the latest attempt.
  EXPECT_EQ(s.stored(job).error, again.error());
  EXPECT_EQ(s.portrait_submissions(job), 1);

  // A photo without a face stops before anything is sent.
  const auto grey = image::encode_jpeg(image::RgbaImage(640, 480, 128, 128, 128, 255), 90).value();
  // create_job accepts the grey picture because it is a proper JPEG. Faces are looked for later,
  // in the portrait step.
  HoroscopeJob faceless = hj::create_job(s.root, round_of(), grey).value();
  ASSERT_TRUE(hj::fetch_reading(faceless, s.root, s.client));
  // The earlier job in this test already staged its photo, so the count is compared with this
  // value and not with zero.
  const int staged = s.ai.captures_staged();
  EXPECT_EQ(hj::make_portrait(faceless, s.root, s.client, kQuickPortrait).error(),
            "Retake the Horoscope photo with one visible face");
  EXPECT_EQ(s.ai.captures_staged(), staged);
}

TEST(HoroscopeJobSteps, ReadingReplyChecks) {
  // Each of these characters takes three bytes in UTF-8, so the text has 120 characters but 360
  // bytes. It passes a limit of 120 only if characters are counted.
  const std::string thai120 = [] {
    std::string t;
    for (int i = 0; i < 120; ++i) t += "ก";
    return t;
  }();
  struct Case {
    nlohmann::json reply;
    std::string want;  // the trimmed reading, or the failure
  };
  // The reading is passed as JSON and not as a string, so that a case can put a number in its
  // place.
  const auto reply = [](std::string tarot, std::string language, nlohmann::json reading) {
    return nlohmann::json{{"tarot", tarot}, {"language", language}, {"reading", reading}};
  };
  const std::string other = "Horoscope reading returned another card or language";
  const std::string bad = "Horoscope reading missing or too long";
  // The length is checked after trimming: the first reading has 123 characters with its padding
  // and 120 without. The ideographic space U+3000 is trimmed like the ASCII ones, so a reading
  // made of such spaces counts as missing.
  const std::vector<Case> cases = {
      {reply("star", "th", "  " + thai120 + "\n"), thai120},
      {reply("star", "th", std::string(120, 'a')), std::string(120, 'a')},
      {reply("star", "th", std::string(121, 'a')), bad},
      {reply("sun", "th", std::string(121, 'a')), other},  // the card is checked first
      {reply("star", "en", "Fine"), other},
      {reply("star", "th", " \t\u3000 "), bad},
      {reply("star", "th", 5), bad},
      {nlohmann::json{{"tarot", "star"}, {"language", "th"}}, bad},
  };
  for (const auto& c : cases) {
    auto checked = hj::check_reading_reply(c.reply, "star", "th", 120);
    EXPECT_EQ(checked ? checked->reading : checked.error(), c.want) << c.reply.dump();
  }
}

TEST(HoroscopeJobSteps, ReadingStepStatusesAndStoredValues) {
  Steps s;
  // The catalog cannot be read: no layers, a retryable status with the back end's text.
  s.backend.fault("GET", "/api/horoscope/catalog", fakes::Fault::status(503, {{"error", "catalog down"}}));
  HoroscopeJob job = s.job(round_of("fortune-12", "f1"));
  auto failed = hj::fetch_reading(job, s.root, s.client);
  ASSERT_FALSE(failed);
  // The step may put its own words around the back end's text, so the test looks for the text
  // inside the error.
  EXPECT_NE(failed.error().find("catalog down"), std::string::npos) << failed.error();
  EXPECT_EQ(s.stored(job).status, "reading-retryable-error");
  EXPECT_EQ(s.stored(job).error, failed.error());
  EXPECT_TRUE(s.stored(job).cardLayers.empty());
  // The catalog is read before the reading is requested, because the card's layers set the limits
  // sent with that request. A failed catalog therefore costs no reading request.
  EXPECT_TRUE(s.horoscope.reading_requests().empty());

  // A reply for another card keeps the layers fetched so far; the retry sends the same key.
  s.horoscope.set_reading_reply([](const nlohmann::json&) {
    return nlohmann::json{{"tarot", "f2"}, {"language", "th"}, {"reading", "x"}};
  });
  EXPECT_EQ(hj::fetch_reading(job, s.root, s.client).error(), "Horoscope reading returned another card or language");
  EXPECT_FALSE(s.stored(job).cardLayers.empty());
  // The refused text must not be stored: a job that has a reading asks for nothing more, so the
  // wrong one would stay for good.
  EXPECT_FALSE(s.stored(job).reading);

  // A reply without a sign name clears the one an earlier attempt left; birth dates off send null.
  job.signName = "Old";
  s.horoscope.set_reading_reply([](const nlohmann::json& body) {
    return nlohmann::json{{"tarot", body["tarot"]}, {"language", body["language"]}, {"reading", "ดวงดี"}};
  });
  EXPECT_EQ(hj::fetch_reading(job, s.root, s.client).value(), "ดวงดี");
  EXPECT_EQ(s.stored(job).status, "reading-ready");
  EXPECT_FALSE(s.stored(job).signName);
  EXPECT_FALSE(s.stored(job).error);
  const auto requests = s.horoscope.reading_requests();
  // Three attempts made two requests: the catalog failure sent none, the reply for the wrong card
  // was the first and the accepted one the second.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& body : requests) {
    EXPECT_EQ(body["idempotencyKey"], job.id);
    EXPECT_TRUE(body["birthDate"].is_null());
  }
  // A job with its reading asks nothing.
  EXPECT_EQ(hj::fetch_reading(job, s.root, s.client).value(), "ดวงดี");
  EXPECT_EQ(s.horoscope.reading_requests().size(), 2u);
}

// The dates sit on both sides of a change of sign, where an error of one day would show. Capricorn
// runs across the new year, from 22 December to 19 January, so it is tested at both ends.
TEST(HoroscopeJobSteps, TheTestBackEndsSignFollowsTheBirthday) {
  Steps s;
  struct Case {
    std::string birth;
    std::optional<std::string> sign;
  };
  for (const Case& c : {Case{"2000-05-14", "Taurus"}, Case{"2000-07-22", "Cancer"}, Case{"2000-07-23", "Leo"},
                        Case{"2000-12-21", "Sagittarius"}, Case{"2000-12-22", "Capricorn"},
                        Case{"2000-01-19", "Capricorn"}, Case{"2000-01-20", "Aquarius"}, Case{"2000-03-20", "Pisces"},
                        Case{"2000-03-21", "Aries"}, Case{"", std::nullopt}}) {
    // Each date needs a job of its own, because a job that already has its reading would not ask
    // again and would keep the first sign.
    HoroscopeJob job = s.job(round_of("tarot-major", "star", c.birth));
    ASSERT_TRUE(hj::fetch_reading(job, s.root, s.client)) << c.birth;
    EXPECT_EQ(s.stored(job).signName, c.sign) << c.birth;
  }
}

TEST(HoroscopeJobSteps, ARetryAfterALostUploadReplyAdoptsTheRegisteredResult) {
  Steps s;
  HoroscopeJob job = s.job();
  ASSERT_TRUE(hj::run_job(s.root, "acct", job.id, s.client, kQuickPortrait));
  job = s.stored(job);
  const auto first = hj::upload_result(job, s.root, s.client);
  ASSERT_TRUE(first) << first.error();
  // The reply never reached the booth: the job kept its state before the upload.
  job.remoteResultId.reset();
  job.status = "upload-retryable-error";
  // upload_job loads the record by id, so the rolled-back state has to be on disk before the
  // retry. Otherwise it would find the remote id and return it without asking the back end.
  ASSERT_TRUE(hj::save_job(job, s.root));
  EXPECT_EQ(hj::upload_job(s.root, "acct", job.id, s.client).value(), *first);
  EXPECT_EQ(s.stored(job).status, "uploaded");
  EXPECT_EQ(s.stored(job).remoteResultId, *first);
  EXPECT_EQ(s.uploads.results().size(), 1u) << "the card is not sent again";
}

TEST(HoroscopeJobSteps, CardCharacterAndUploadRefusals) {
  Steps s;
  HoroscopeJob job = s.job();
  EXPECT_EQ(hj::card_character(job, s.client).value(), "female");
  HoroscopeJob retired = s.job(round_of("retired", "old"));
  // A card in the retired deck and an unlisted card in a known deck give the same refusal, so the
  // caller sees no difference between them.
  EXPECT_EQ(hj::card_character(retired, s.client).error(), "Horoscope card unavailable");
  HoroscopeJob unknown = s.job(round_of("tarot-major", "moon"));
  EXPECT_EQ(hj::card_character(unknown, s.client).error(), "Horoscope card unavailable");

  // Not ready for upload, and not for the automatic upload either.
  EXPECT_EQ(hj::upload_result(job, s.root, s.client).error(), "Horoscope portrait job missing");
  EXPECT_EQ(s.stored(job).status, "upload-retryable-error");
  EXPECT_EQ(hj::request_auto_upload(job, s.root).error(), "Horoscope Result is not ready for upload");

  // The failed upload above left "upload-retryable-error" on a job without a reading or a
  // portrait. That status does not stop the run, which still carries out the steps whose products
  // are missing.
  ASSERT_TRUE(hj::run_job(s.root, "acct", job.id, s.client, kQuickPortrait));
  job = s.stored(job);
  ASSERT_TRUE(hj::request_auto_upload(job, s.root));
  EXPECT_TRUE(s.stored(job).autoUploadRequested);

  // An earlier upload left a Result that is not finalized: nothing is sent.
  fakes::FakeUploads::StoredResult left;
  left.id = "res_9";
  left.user_id = "acct";
  left.event_id = "ev1";
  // The share code ties the back end's Result to this job, so the upload finds the leftover
  // through it before sending anything.
  left.share_code = job.shareCode;
  left.finalized = false;
  s.uploads.add_result(left);
  EXPECT_EQ(hj::upload_job(s.root, "acct", job.id, s.client).error(), "Existing Horoscope upload is not finalized");
  // The one Result is the leftover added above. This also shows that request_auto_upload only
  // recorded the wish and sent nothing.
  EXPECT_EQ(s.uploads.results().size(), 1u);
  EXPECT_EQ(s.stored(job).status, "upload-retryable-error");

  // While a step holds the job's lock, a trying upload leaves the job alone.
  {
    const auto held = hj::lock_job("acct", job.id);
    horoscope::Result<std::optional<std::string>> tried;
    // The upload runs on a second thread so that it meets a lock held by somebody else. The last
    // argument tells it not to wait, and the join comes inside the block so that the lock is still
    // held during the whole attempt.
    std::thread([&] { tried = hj::upload_job(s.root, "acct", job.id, s.client, false); }).join();
    ASSERT_TRUE(tried);
    // A busy job is a success with an empty value, not an error, so the caller can tell "try
    // later" from a failed upload.
    EXPECT_FALSE(*tried);
  }
  EXPECT_EQ(hj::upload_job(s.root, "nobody", job.id, s.client).error(), "Horoscope job missing");
}

TEST(HoroscopeJobSteps, ResultCardUsesTheStoredCardAndRefitsTheReading) {
  Steps s;
  HoroscopeJob job = s.job();
  // result.png present: returned without a reading or a portrait.
  const auto png = hj::result_png_path(job, s.root).value();
  std::ofstream(png) << "stored";
  job.status = "card-retryable-error";
  EXPECT_EQ(hj::render_result_card(job, s.root, s.client).value(), png);
  // With the file gone the step has to draw. The job lacks both a reading and a portrait, and the
  // error names the reading because that is checked first.
  fs::remove(png);
  EXPECT_EQ(hj::render_result_card(job, s.root, s.client).error(), "Horoscope reading missing");
  EXPECT_EQ(s.stored(job).status, "card-retryable-error");

  // A reading longer than the card holds is fitted and saved before the card is drawn.
  ASSERT_TRUE(hj::fetch_reading(job, s.root, s.client));
  ASSERT_TRUE(hj::make_portrait(job, s.root, s.client, kQuickPortrait));
  std::string long_reading;
  // The sentence has 28 characters with its space, so 150 of them make 4200, far above the 500
  // that wrapping accepts.
  for (int i = 0; i < 150; ++i) long_reading += "Luck is on your side today. ";
  job.reading = long_reading;
  ASSERT_TRUE(hj::save_job(job, s.root));
  auto drawn = hj::render_result_card(job, s.root, s.client);
  ASSERT_TRUE(drawn) << drawn.error();
  EXPECT_LT(s.stored(job).reading->size(), long_reading.size());
  // The fit only shortens: what is stored must be the beginning of the original text.
  EXPECT_TRUE(long_reading.starts_with(*s.stored(job).reading));
  EXPECT_EQ(s.stored(job).status, "card-ready");
}

}  // namespace
