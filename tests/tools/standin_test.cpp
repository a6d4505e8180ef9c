// The stand-in back end as a program: what it keeps in its state folder across a restart.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>

#include "clips/animated.h"
#include "cloud/api.h"
#include "cloud/api_upload.h"
#include "cloud/http.h"
#include "e2e/screen_driver.h"
#include "image/codec.h"
#include "results/result_identity.h"
#include "test_support.h"
#include "uploads/upload_worker.h"
#include "views/settings_options.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Reads a whole file as bytes. A file that cannot be opened gives an empty string rather than an
// error, so the log can be quoted in a failure message whether or not the program got as far as
// writing one.
std::string standin_file_text(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A GET of the stand-in's gallery, as a phone that scanned the QR code sends it.
auto standin_get(const std::string& url) {
  http::Request req;
  req.method = "GET";
  req.url = url;
  auto http_client = http::Client::create();
  // The return type is deduced from this line, so the branch without a client has to build a value
  // of the very type that send returns.
  return http_client ? http_client->send(req) : decltype(http_client->send(req))();
}

// One run of the stand-in over a state folder, and a booth-like client signed in to it.
struct StandinRun {
  // Declared first so that it is destroyed last: the client goes before the process it talks to is
  // ended.
  screen_driver::Child child;
  // Ends with a slash: the tests append "s/" and a share code to it directly. It can differ from
  // one run to the next, so a link kept across a restart is stored without it.
  std::string origin;
  std::optional<api::ApiClient> client;

  // Starts the process, waits for its ready file, reads the origin from it, then signs in with the
  // account found in the state folder and registers a device. Two runs given the same state folder
  // model a restart.
  StandinRun(const fs::path& state, const fs::path& work) {
    const fs::path ready = work / "standin.ready";
    // A run before this one in the same work folder left its ready file behind. Were it kept, the
    // wait below would end at once and the client would be pointed at the origin of a process that
    // has ended.
    fs::remove(ready);
    child = screen_driver::Child({STANDIN_BIN, "serve", "--state", state.string(), "--ready-file", ready.string()}, {},
                                 work / "standin.log");
    // A child that exits early also ends the wait, so a failed start does not cost the full 60
    // seconds. The ready file is then missing, its text reads as empty, and the search for the
    // origin returns from the constructor.
    if (!screen_driver::wait_until([&] { return fs::exists(ready) || !child.running(); }, 60s)) return;
    std::smatch m;
    // The match results hold iterators into this string, so it has to be a named variable that
    // outlives the use of m.
    const std::string text = standin_file_text(ready);
    if (!std::regex_search(text, m, std::regex("origin=([^\\n]*)"))) return;
    origin = m[1];
    const Json account = Json::parse(standin_file_text(state / "account.json"));
    auto c = api::new_client(origin);
    if (!c) return;
    if (!api::login_with_password(*c, account["email"].get<std::string>(), account["password"].get<std::string>()))
      return;
    if (!api::register_device(*c, "123e4567-e89b-42d3-a456-426614174000", "BOOTH")) return;
    // Set as the last step, so a client that is present is signed in and its device is registered.
    client = std::move(*c);
  }
};

// Posts one file as a multipart form and returns the captureId from the reply. It gives an empty
// string when the request fails or the reply has no such field, so callers have to check the id
// before building on it. An empty user leaves the userId field out altogether.
std::string stage_upload(api::ApiClient& client, const char* path, const std::string& user, api::FormFile file) {
  std::vector<api::FormField> fields;
  if (!user.empty()) fields.push_back({"userId", user});
  auto reply = api::post_multipart(client, "POST", path, fields, file, 1u << 20);
  if (!reply) {
    // A fatal assertion needs a function returning void. This one returns a string, so the failure
    // is recorded and the caller carries on with an empty id.
    ADD_FAILURE() << path << ": " << api::api_error_debug(reply.error());
    return {};
  }
  return reply->value("captureId", "");
}

// Every Face Swap type a guest can choose on the booth has a Style in the stand-in's catalog.
TEST(Standin, OffersAFaceSwapStyleOfEveryType) {
  test_support::TempDir work;
  StandinRun run(work.path() / "state", work.path());
  ASSERT_TRUE(run.client) << standin_file_text(work.path() / "standin.log");
  const std::string user =
      Json::parse(standin_file_text(work.path() / "state" / "account.json"))["id"].get<std::string>();
  auto catalog = api::request_json(*run.client, "GET", "/api/face-swap-styles?userId=" + user);
  ASSERT_TRUE(catalog) << api::api_error_debug(catalog.error());
  for (std::string_view type : settings_ui::face_types()) {
    // If the reply object has no "styles", this yields a JSON null, which iterates as an empty
    // range: each type is then reported as missing with the catalog's text, instead of an
    // exception ending the test.
    const auto& styles = (*catalog)["styles"];
    EXPECT_TRUE(std::any_of(styles.begin(), styles.end(), [&](const Json& s) { return s.value("type", "") == type; }))
        << type << " in " << catalog->dump();
  }
}

// The first run stages two photos and a video and starts one job of each mode; the second run,
// over the same state folder, asks for those jobs by id, looks one up by its key and submits the
// photo that was left unused.
TEST(Standin, KeepsTheJobsOfEveryModeAndTheirCapturesAcrossARestart) {
  test_support::TempDir work;
  const fs::path state = work.path() / "state";
  std::string user;
  struct Job {
    // Names the job in failure messages and also picks the query of its status request below, so
    // the text "Face Swap" has to match in both places.
    const char* what;
    std::string status_path, id, status_after_restart;
  };
  std::vector<Job> jobs;
  std::string later_capture;
  {
    // Lives in a block of its own so that its process has been told to end before the second run
    // opens the same state folder. What the second half needs (user, jobs, later_capture) is
    // declared outside the block.
    StandinRun first(state, work.path());
    ASSERT_TRUE(first.client) << standin_file_text(work.path() / "standin.log");
    api::ApiClient& c = *first.client;
    user = Json::parse(standin_file_text(state / "account.json"))["id"].get<std::string>();
    auto png = image::encode_png(image::RgbaImage(8, 8, 200, 40, 40, 255)).value();
    const api::FormFile photo{"file", "capture.png", "image/png", std::string(png.begin(), png.end())};
    // No user is given here, so the form carries the file alone.
    const std::string capture = stage_upload(c, "/api/face-swap/capture", "", photo);
    later_capture = stage_upload(c, "/api/face-swap/capture", "", photo);
    // The length 4 is needed because the literal begins with zero bytes and would otherwise make
    // an empty string. The bytes are the start of an MP4 file: a box size of 0x18 = 24, the type
    // "ftyp" and the brand "mp42". With 32 zero bytes after them the upload is 4 + 8 + 32 = 44
    // bytes long.
    std::string mp4 = std::string("\0\0\0\x18", 4) + "ftypmp42" + std::string(32, '\0');
    auto staged_video = api::upload_video_ai_capture(c, user, mp4);
    ASSERT_TRUE(staged_video) << api::api_error_debug(staged_video.error());
    const std::string video = *staged_video;
    // A failed staging is recorded without ending the test, so the id is checked here before jobs
    // are started with it.
    ASSERT_FALSE(capture.empty());
    ASSERT_FALSE(video.empty());

    auto ai =
        api::request_json(c, "POST", "/api/process-shots", Json{{"idempotencyKey", "key-ai"}, {"captureId", capture}});
    // The idempotency key given here is the one the lookup after the restart searches by.
    auto fs_job = api::request_json(c, "POST", "/api/face-swap",
                                    Json{{"userId", user},
                                         {"eventId", "standin-event"},
                                         {"captureId", capture},
                                         {"styleId", "standin-solo"},
                                         {"styleOwnerUserId", user},
                                         {"type", "female"},
                                         {"idempotencyKey", "key-fs"}});
    auto va = api::request_json(c, "POST", "/api/review-ai",
                                Json{{"userId", user},
                                     {"eventId", "standin-event"},
                                     {"captureId", capture},
                                     {"videoCaptureId", video},
                                     {"audioMode", "none"},
                                     {"speech", ""},
                                     {"voice", ""},
                                     {"idempotencyKey", "key-va"}});
    ASSERT_TRUE(ai && fs_job && va);
    // The AI job is asked once before the restart: its progress is kept too.
    jobs = {{"AI", "/api/process-shots/jobs/", (*ai)["jobId"].get<std::string>(), "succeeded"},
            {"Face Swap", "/api/face-swap/jobs/", (*fs_job)["jobId"].get<std::string>(), "processing"},
            {"Video AI", "/api/review-ai/jobs/", (*va)["jobId"].get<std::string>(), "processing"}};
    // The expected statuses depend on how often a job has been asked. This is the AI job's first
    // request, so the one after the restart is its second and expects "succeeded"; the other two
    // are first asked after the restart and expect "processing". Another status request added here
    // would upset that count.
    ASSERT_TRUE(api::request_json(c, "GET", jobs[0].status_path + jobs[0].id));
  }  // SIGTERM: the stand-in saves its state and ends

  StandinRun second(state, work.path());
  ASSERT_TRUE(second.client) << standin_file_text(work.path() / "standin.log");
  api::ApiClient& c = *second.client;
  for (const auto& j : jobs) {
    // The label is made a std::string because comparing two char pointers would compare addresses
    // and not text.
    const std::string query = std::string(j.what) == "Face Swap" ? "?processOnly=true" : "";
    auto status = api::request_json(c, "GET", j.status_path + j.id + query);
    ASSERT_TRUE(status) << j.what << ": " << api::api_error_debug(status.error());
    EXPECT_EQ((*status)["status"], j.status_after_restart) << j.what;
  }
  // Finds the job by user, kind and idempotency key instead of by id, which shows that the link
  // from key to job was kept as well as the job itself.
  auto output =
      api::request_json(c, "GET", "/api/desktop/ai-jobs/lookup?userId=" + user + "&kind=face_swap&key=key-fs");
  ASSERT_TRUE(output);
  // Index 1 is the Face Swap entry of the list filled in above, so the order of that list matters.
  EXPECT_EQ((*output)["jobId"], jobs[1].id);
  // A photo staged before the restart can still be submitted.
  auto late = api::request_json(c, "POST", "/api/process-shots",
                                Json{{"idempotencyKey", "key-late"}, {"captureId", later_capture}});
  EXPECT_TRUE(late) << api::api_error_debug(late.error());
}

// A Result staged in one run and finalised in the next is finalised for good: a third run's
// gallery page shows it whole.
TEST(Standin, KeepsAResultFinalisedAfterARestartFinalised) {
  test_support::TempDir work;
  const fs::path state = work.path() / "state";
  const std::string code = "StagedResult123456789";
  // Fetches the Result's gallery page from the given run. No value means that no reply came; an
  // error page still counts as a reply, since the status is not looked at.
  auto page = [&](StandinRun& run) {
    http::Request req;
    req.method = "GET";
    req.url = run.origin + "s/" + code;
    auto http_client = http::Client::create();
    if (!http_client) return std::optional<std::string>();
    auto reply = http_client->send(req);
    return reply ? std::optional<std::string>(reply->body) : std::nullopt;
  };
  // Filled in during the first run. The stage lambda captures user by reference, so it may be
  // called only after that.
  std::string id, user;
  const auto png = image::encode_png(image::RgbaImage(8, 8, 20, 140, 40, 255)).value();
  // Registers a Result with its image but marked as staging, which leaves it unfinished until a
  // PATCH with finalize follows.
  auto stage = [&](StandinRun& run, const std::string& share_code) {
    return api::post_multipart(
        *run.client, "POST", "/api/results",
        {{"userId", user}, {"eventId", "standin-event"}, {"shareCode", share_code}, {"staging", "true"}},
        api::FormFile{"image", "result.png", "image/png", std::string(png.begin(), png.end())}, 1u << 20);
  };
  {
    StandinRun first(state, work.path());
    ASSERT_TRUE(first.client) << standin_file_text(work.path() / "standin.log");
    user = Json::parse(standin_file_text(state / "account.json"))["id"].get<std::string>();
    auto staged = stage(first, code);
    ASSERT_TRUE(staged) << api::api_error_debug(staged.error());
    id = (*staged)["id"].get<std::string>();
    // The fallback is chosen so that a missing reply fails the check: here the text must be found,
    // so the fallback lacks it, while the check after finalising wants it absent and so falls back
    // to the text itself.
    EXPECT_NE(page(first).value_or("").find("Still uploading"), std::string::npos);
  }
  {
    StandinRun second(state, work.path());
    ASSERT_TRUE(second.client) << standin_file_text(work.path() / "standin.log");
    // Finalising sends form fields alone, with no file, and names the Result by the id that the
    // first run handed out.
    auto finalized = api::post_multipart(*second.client, "PATCH", "/api/results/" + user + "/" + id,
                                         {{"finalize", "true"}, {"photoType", "event"}}, std::nullopt, 0);
    ASSERT_TRUE(finalized) << api::api_error_debug(finalized.error());
    EXPECT_EQ(page(second).value_or("Still uploading").find("Still uploading"), std::string::npos);
    // The next guest's Result, registered after the restart, gets an id of its own, so that its
    // finalising request and its clip reach it and not the Result kept from before.
    auto next = stage(second, "NextResult12345678901");
    ASSERT_TRUE(next) << api::api_error_debug(next.error());
    EXPECT_NE((*next)["id"].get<std::string>(), id);
  }
  StandinRun third(state, work.path());
  ASSERT_TRUE(third.client) << standin_file_text(work.path() / "standin.log");
  const auto shown = page(third);
  ASSERT_TRUE(shown);
  // Both checks are needed: an error page would also lack "Still uploading", so the finished
  // page's own text is required too.
  EXPECT_NE(shown->find("Your Result"), std::string::npos) << *shown;
  EXPECT_EQ(shown->find("Still uploading"), std::string::npos) << *shown;
}

// A guest's Animated MP4, uploaded as the booth uploads it, opens at its QR code's link, also after a
// restart; a link whose Result has not arrived yet answers with a page that loads itself again.
TEST(Standin, AnAnimatedRecordingOpensAtItsGalleryLink) {
  test_support::TempDir work;
  const fs::path state = work.path() / "state";
  const auto get = standin_get;
  std::string path;  // the link's path, the same whatever port the stand-in listens on
  {
    StandinRun run(state, work.path());
    ASSERT_TRUE(run.client) << standin_file_text(work.path() / "standin.log");
    const std::string user = Json::parse(standin_file_text(state / "account.json"))["id"].get<std::string>();
    const fs::path root = work.path() / "results";
    auto folder = animated::recordings_folder(root, user, "standin-event");
    ASSERT_TRUE(folder);
    fs::create_directories(*folder);
    constexpr const char* kRecording = "123e4567-e89b-42d3-a456-426614174001";
    // The recording's id is the file's name without its extension. The same id gives the identity
    // below, so the link can be worked out before anything is uploaded.
    const fs::path mp4 = *folder / (std::string(kRecording) + ".mp4");
    // Filler and not a playable video: the test compares the bytes that come back. The temporary
    // stream is closed at the end of this statement, so the file is complete when it is uploaded.
    std::ofstream(mp4, std::ios::binary) << std::string(2000, 'v');

    const auto identity = result_identity::recording_identity(*result_identity::Uuid::parse(kRecording));
    auto waiting = get(result_identity::result_share_url(run.client->origin, identity).value());
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->status, 404);
    EXPECT_NE(waiting->body.find("http-equiv=\"refresh\""), std::string::npos) << waiting->body;

    auto uploaded = animated::upload_recording(*run.client, root, user, "standin-event", mp4);
    ASSERT_TRUE(uploaded) << uploaded.error();
    // Fatal, because the next line cuts the origin off by its length, which gives a usable path
    // only if the link begins with it.
    ASSERT_TRUE(uploaded->starts_with(run.origin)) << *uploaded;
    path = uploaded->substr(run.origin.size());
    auto shown = get(*uploaded);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200) << shown->body;
    EXPECT_NE(shown->body.find("<video"), std::string::npos) << shown->body;
    // The waiting page reloaded itself through this tag; once the recording has arrived the page
    // must no longer do so.
    EXPECT_EQ(shown->body.find("http-equiv"), std::string::npos) << shown->body;
  }
  StandinRun again(state, work.path());
  ASSERT_TRUE(again.client) << standin_file_text(work.path() / "standin.log");
  // The kept path is joined to the new run's origin, since the link from the first run may name a
  // port that is no longer in use.
  auto clip = get(again.origin + path + "/video");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->status, 200);
  EXPECT_EQ(clip->body, std::string(2000, 'v'));
}

// A photo Result's Live clip, attached after the Result was finalised, plays at the Result's link,
// also after a restart.
TEST(Standin, APhotoResultsLateClipPlaysAtItsLinkAfterARestart) {
  test_support::TempDir work;
  const fs::path state = work.path() / "state";
  const std::string code = "LiveResult12345678901";
  const auto get = standin_get;
  {
    StandinRun run(state, work.path());
    ASSERT_TRUE(run.client) << standin_file_text(work.path() / "standin.log");
    const std::string user = Json::parse(standin_file_text(state / "account.json"))["id"].get<std::string>();
    auto png = image::encode_png(image::RgbaImage(8, 8, 20, 140, 40, 255)).value();
    auto staged = api::post_multipart(
        *run.client, "POST", "/api/results",
        {{"userId", user}, {"eventId", "standin-event"}, {"shareCode", code}, {"staging", "true"}},
        api::FormFile{"image", "result.png", "image/png", std::string(png.begin(), png.end())}, 1u << 20);
    ASSERT_TRUE(staged) << api::api_error_debug(staged.error());
    const std::string id = (*staged)["id"].get<std::string>();
    ASSERT_TRUE(api::post_multipart(*run.client, "PATCH", "/api/results/" + user + "/" + id,
                                    {{"finalize", "true"}, {"photoType", "event"}}, std::nullopt, 0));
    // The finalised photo is written to the state folder before its clip arrives.
    ASSERT_TRUE(screen_driver::wait_until(
        [&] {
          // Parsing with exceptions off turns a file that is missing or half written into a
          // discarded value. That is not an object, so the wait goes on polling instead of the
          // test ending in an exception.
          const Json meta = Json::parse(standin_file_text(state / "results" / code / "result.json"), nullptr, false);
          return meta.is_object() && meta.value("finalized", false);
        },
        30s));
    const fs::path clip = work.path() / "live.mp4";
    std::ofstream(clip, std::ios::binary) << std::string(3000, 'l');
    auto sent = upload_queue::upload_animated_clip(*run.client, user, id, clip);
    ASSERT_TRUE(sent) << sent.error();
    auto shown = get(run.origin + "s/" + code);
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->body.find("<video"), std::string::npos) << shown->body;
  }
  StandinRun again(state, work.path());
  ASSERT_TRUE(again.client) << standin_file_text(work.path() / "standin.log");
  auto clip = get(again.origin + "s/" + code + "/video");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->status, 200);
  // Comparing all 3000 bytes shows that the clip was kept whole, which the status alone would not.
  EXPECT_EQ(clip->body, std::string(3000, 'l'));
}

}  // namespace

namespace {

// What a phone that opens a Result's link sees: a photo as a picture with its own type, an Animated
// GIF as a picture (image/gif, the animation rather than its still), a clip that is video as a video,
// nothing else as one; every page says its language. The same after a restart.
TEST(Standin, AResultsPageShowsPicturesAsPicturesAndPlaysOnlyVideo) {
  test_support::TempDir work;
  const fs::path state = work.path() / "state";
  const auto png = image::encode_png(image::RgbaImage(8, 8, 20, 140, 40, 255)).value();
  const std::string photo(png.begin(), png.end());
  // The GIF signature followed by filler, 206 bytes in all; it is not a picture that can be
  // decoded.
  const std::string gif = "GIF89a" + std::string(200, 'g');
  struct Case {
    const char* code;
    std::optional<api::FormFile> clip;
    std::vector<std::pair<std::string, std::string>> served;  // path after the code, type
    std::vector<std::string> absent;                          // paths that answer 404
    // Whether the page must hold a video element. It also decides, together with clip, which
    // picture the page is expected to show.
    bool video;
  };
  // The waits before the restart pick the GIF and the Live photo as entries 1 and 2, so a new case
  // belongs at the end.
  const std::vector<Case> cases = {
      {"PhotoResult1234567890", std::nullopt, {{"/image", "image/png"}}, {"/video", "/animation"}, false},
      {"GifResult123456789012",
       api::FormFile{"animated", "recording.gif", "image/gif", gif},
       {{"/animation", "image/gif"}, {"/image", "image/png"}},
       {"/video"},
       false},
      {"LivePhoto123456789012",
       api::FormFile{"animated", "animated.mp4", "video/mp4", std::string(3000, 'l')},
       {{"/image", "image/png"}, {"/video", "video/mp4"}},
       {"/animation"},
       true},
  };
  auto check = [&](const std::string& origin, const Case& c) {
    SCOPED_TRACE(c.code);
    auto shown = standin_get(origin + "s/" + c.code);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200);
    EXPECT_NE(shown->body.find("<html lang=\"en\">"), std::string::npos) << shown->body;
    // With no clip the photo is shown (/image); the GIF case has a clip that is not video, so the
    // animation takes its place (/animation); the Live photo has a video clip, and its still
    // remains the picture (/image).
    const std::string picture = c.clip && !c.video ? "/animation" : "/image";
    EXPECT_NE(shown->body.find("<img src=\"/s/" + std::string(c.code) + picture + "\""), std::string::npos)
        << shown->body;
    // Compares in both directions: a missing player fails the Live photo, and a player on the page
    // fails the photo and the GIF.
    EXPECT_EQ(shown->body.find("<video") != std::string::npos, c.video) << shown->body;
    for (const auto& [path, type] : c.served) {
      auto got = standin_get(origin + "s/" + c.code + path);
      ASSERT_TRUE(got);
      EXPECT_EQ(got->status, 200) << path;
      EXPECT_EQ(got->header("Content-Type").value_or(""), type) << path;
    }
    for (const auto& path : c.absent) {
      auto got = standin_get(origin + "s/" + c.code + path);
      ASSERT_TRUE(got);
      EXPECT_EQ(got->status, 404) << path;
    }
  };
  {
    StandinRun run(state, work.path());
    ASSERT_TRUE(run.client) << standin_file_text(work.path() / "standin.log");
    const std::string user = Json::parse(standin_file_text(state / "account.json"))["id"].get<std::string>();
    for (const Case& c : cases) {
      // Sent without the staging field, so no finalising request follows, unlike in the tests
      // above.
      auto made = api::post_multipart(*run.client, "POST", "/api/results",
                                      {{"userId", user}, {"eventId", "standin-event"}, {"shareCode", c.code}},
                                      api::FormFile{"image", "result.png", "image/png", photo}, 1u << 20);
      ASSERT_TRUE(made) << api::api_error_debug(made.error());
      if (c.clip) {
        // GIF and MP4 clips go to the same path; they differ in the file name and content type of
        // the form's file.
        const std::string path = "/api/results/" + user + "/" + (*made)["id"].get<std::string>() + "/animated";
        ASSERT_TRUE(api::post_multipart(*run.client, "POST", path, {}, *c.clip, 1u << 20));
      }
      check(run.origin, c);
    }
    ASSERT_TRUE(
        screen_driver::wait_until([&] { return fs::exists(state / "results" / cases[2].code / "result.mp4"); }, 30s));
    ASSERT_TRUE(screen_driver::wait_until(
        [&] { return fs::exists(state / "results" / cases[1].code / "animation.gif"); }, 30s));
  }
  StandinRun again(state, work.path());
  ASSERT_TRUE(again.client) << standin_file_text(work.path() / "standin.log");
  for (const Case& c : cases) check(again.origin, c);
}

}  // namespace
