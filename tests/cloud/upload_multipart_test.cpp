// Multipart requests, the allow-list of file parts and the routing of automatic uploads.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

#include "base/fsutil.h"
#include "cloud/api_transfer.h"
#include "cloud/api_upload.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_uploads.h"
#include "templates/template_sync.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

using api::ApiError;
using api::FormField;
using api::FormFile;
using api::FormFileOnDisk;
using fakes::FakeReply;
using fakes::FakeRequest;
using Json = nlohmann::json;

// Fixed so that the built bodies can be compared byte for byte. It has the length new_boundary
// gives: 10 characters of prefix and 32 hex digits make 42.
constexpr std::string_view kBoundary = "brivantis-0123456789abcdef0123456789abcdef";

std::string read_fixture(const char* name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/upload/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a streamed body to its end. body_reader fills part of the buffer and returns the count, 0
// at the end or nothing on failure; a failure also stops the loop, so callers compare the length
// to notice it.
std::string drain(http::Request& req) {
  std::string out;
  char buf[7];  // small reads cross every segment boundary
  while (auto n = req.body_reader(buf, sizeof buf)) {
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

// A line break followed by two dashes looks like the start of a delimiter; the content must still
// go through unchanged, since the full boundary does not occur in it.
const std::string kFileBytes = std::string("\x89PNG-bytes\r\n--not-a-boundary");
const std::vector<FormField> kFields{{"userId", "u1"}, {"note", "two\r\nlines \"quoted\""}};

TEST(MultipartBody, InMemoryAndStreamedFormsWriteTheFixtureBytes) {
  auto client = api::new_client("http://127.0.0.1:9").value();
  client.cookie = "sid=abc";
  client.device_token = "bdt_1";
  const std::string fixture = read_fixture("multipart_one_file.bin");
  ASSERT_FALSE(fixture.empty());

  auto mem = api::multipart::build_request(client, "POST", "/api/results", kFields,
                                           FormFile{"image", "result.png", "image/png", kFileBytes}, 1000, kBoundary);
  ASSERT_TRUE(mem) << api::api_error_debug(mem.error());
  EXPECT_EQ(*mem->body, fixture);
  // Vectors compare element by element, so the order of the headers is checked along with their
  // values.
  std::vector<http::Header> want{
      {"Accept", "application/json"},
      {"Content-Type", std::string("multipart/form-data; boundary=") + std::string(kBoundary)},
      {"X-Brivantis-Desktop-Version", "0.10.8"},
      {"Authorization", "Bearer bdt_1"},
      {"Cookie", "sid=abc"}};
  EXPECT_EQ(mem->headers, want);

  test_support::TempDataDir data;
  auto path = data.root() / "result.png";
  ASSERT_TRUE(fsutil::write_file_atomic(path, kFileBytes));
  auto streamed = api::multipart::build_streamed_request(client, "POST", "/api/results", kFields,
                                                         {FormFileOnDisk{"image", "result.png", "image/png", path}},
                                                         1000, kBoundary);
  ASSERT_TRUE(streamed) << api::api_error_debug(streamed.error());
  // body_size is known before the body is read, so it must match what drain then gets out, down to
  // the byte.
  EXPECT_EQ(streamed->body_size, fixture.size());
  EXPECT_EQ(drain(*streamed), fixture);
  EXPECT_EQ(streamed->headers, want);
}

TEST(MultipartBody, FieldsOnlyEndWithTheClosingLineAndEmptyRequestIsTheClosingLineAlone) {
  auto client = api::new_client("http://127.0.0.1:9").value();
  auto fields = api::multipart::build_request(client, "PATCH", "/api/results/u1/r1", {{"finalize", "true"}},
                                              std::nullopt, 0, kBoundary);
  ASSERT_TRUE(fields);
  // Spelled out, a field is the delimiter line, its header, an empty line and the value; the
  // closing line is the boundary with two more dashes. With no parts at all, that closing line is
  // the whole body.
  EXPECT_EQ(*fields->body, std::string("--") + std::string(kBoundary) +
                               "\r\nContent-Disposition: form-data; name=\"finalize\"\r\n\r\ntrue\r\n--" +
                               std::string(kBoundary) + "--\r\n");
  auto empty = api::multipart::build_request(client, "POST", "/api/results", {}, std::nullopt, 0, kBoundary);
  EXPECT_EQ(*empty->body, std::string("--") + std::string(kBoundary) + "--\r\n");
  EXPECT_EQ(api::multipart::new_boundary().size(), 42u);
  EXPECT_NE(api::multipart::new_boundary(), api::multipart::new_boundary());
}

TEST(MultipartBody, FieldAndFileChecks) {
  auto client = api::new_client("http://127.0.0.1:9").value();
  auto build = [&](std::vector<FormField> fields, std::optional<FormFile> file, std::uint64_t limit = 10) {
    return api::multipart::build_request(client, "POST", "/api/results", fields, file, limit, kBoundary);
  };
  const ApiError bad_field = ApiError::InvalidResponse{"Invalid upload field"};
  const ApiError bad_file = ApiError::InvalidResponse{"Invalid upload file"};
  // Names end at 80 characters and values at 4096; the next lines go one over each limit and then
  // try characters outside the accepted set and an empty name.
  EXPECT_TRUE(build({{std::string(80, 'a'), std::string(4096, 'v')}}, std::nullopt));
  EXPECT_EQ(build({{std::string(81, 'a'), "v"}}, std::nullopt).error(), bad_field);
  EXPECT_EQ(build({{"a", std::string(4097, 'v')}}, std::nullopt).error(), bad_field);
  EXPECT_EQ(build({{"a b", "v"}}, std::nullopt).error(), bad_field);
  EXPECT_EQ(build({{"a.b", "v"}}, std::nullopt).error(), bad_field);
  EXPECT_EQ(build({{"", "v"}}, std::nullopt).error(), bad_field);

  // The limit is inclusive: with the default of 10, ten bytes pass and eleven do not.
  EXPECT_TRUE(build({}, FormFile{"image", "result.png", "image/png", std::string(10, 'x')}));
  EXPECT_EQ(build({}, FormFile{"image", "result.png", "image/png", std::string(11, 'x')}).error(), bad_file);
  EXPECT_EQ(build({}, FormFile{"image", "result.png", "image/png", ""}).error(), bad_file);
  // File names with a space or a non-ASCII letter are refused, and image/webp fails the allow-list
  // for the image field.
  EXPECT_EQ(build({}, FormFile{"image", "my result.png", "image/png", "x"}).error(), bad_file);
  EXPECT_EQ(build({}, FormFile{"image", "r\xC3\xA9sult.png", "image/png", "x"}).error(), bad_file);
  EXPECT_EQ(build({}, FormFile{"image", "result.webp", "image/webp", "x"}).error(), bad_file);
  EXPECT_EQ(api::multipart::build_request(client, "POST", "/other/x", {}, std::nullopt, 0, kBoundary).error(),
            ApiError(ApiError::InvalidPath{}));

  test_support::TempDataDir data;
  // The path is wrong too, but the empty file list is what gets reported, so that check comes
  // first.
  EXPECT_EQ(api::multipart::build_streamed_request(client, "POST", "/nope", {}, {}, 10, kBoundary).error(), bad_file);
  auto missing = api::multipart::build_streamed_request(
      client, "POST", "/api/results", {}, {FormFileOnDisk{"image", "r.png", "image/png", data.root() / "none.png"}}, 10,
      kBoundary);
  // A file that cannot be opened is a Local error, which a caller can tell from input that broke a
  // rule.
  EXPECT_TRUE(missing.error().is<ApiError::Local>());
}

TEST(MultipartBody, AStreamedFileThatShrinksAbortsAndOneThatGrowsSendsOnlyItsFirstSize) {
  auto client = api::new_client("http://127.0.0.1:9").value();
  test_support::TempDataDir data;
  auto path = data.root() / "result.png";
  ASSERT_TRUE(fsutil::write_file_atomic(path, std::string(100, 'a')));
  FormFileOnDisk file{"image", "result.png", "image/png", path};

  // Building the request fixes the file's size at 100 bytes. Growth after that must not reach the
  // body, because body_size has already been computed from the first size.
  auto grows = api::multipart::build_streamed_request(client, "POST", "/api/results", {}, {file}, 1000, kBoundary);
  ASSERT_TRUE(grows);
  { std::ofstream(path, std::ios::app | std::ios::binary) << std::string(50, 'b'); }
  std::string body = drain(*grows);
  EXPECT_EQ(body.size(), grows->body_size);
  EXPECT_NE(body.find(std::string(100, 'a') + "\r\n--"), std::string::npos);
  // aab could occur only where appended bytes follow the first hundred; the boundary and the part
  // headers do not contain it.
  EXPECT_EQ(body.find("aab"), std::string::npos);

  auto shrinks = api::multipart::build_streamed_request(client, "POST", "/api/results", {}, {file}, 1000, kBoundary);
  ASSERT_TRUE(shrinks);
  // The request was built for 150 bytes and 10 are left, so the body can no longer reach its size.
  // The reader has to fail, because returning 0 would pass a short body off as complete.
  std::filesystem::resize_file(path, 10);
  char buf[4096];
  bool aborted = false;
  // The bound keeps a reader that neither fails nor ends from hanging the test.
  for (int i = 0; i < 100 && !aborted; ++i) {
    auto n = shrinks->body_reader(buf, sizeof buf);
    if (!n)
      aborted = true;
    else if (*n == 0)
      break;
  }
  EXPECT_TRUE(aborted);
}

TEST(AllowList, FilePartsByPathFieldAndType) {
  struct Case {
    const char* path;
    const char* field;
    const char* type;
    bool allowed;
  };
  // The ordinary image fields need no special path, and the field name is case-sensitive. Animated
  // parts need one of two path shapes, which differ in types: animated-video takes a GIF as
  // animated and an MP4 as resultVideo, while a path ending in /animated takes either type as
  // animated. Empty and .. segments before that ending are refused.
  const Case cases[] = {
      {"/api/anything", "image", "image/png", true},
      {"/api/anything", "file", "image/jpeg", true},
      {"/api/anything", "originals", "image/png", true},
      {"/api/anything", "image", "image/webp", false},
      {"/api/anything", "Image", "image/png", false},
      {"/api/results/animated-video", "animated", "image/gif", true},
      {"/api/results/animated-video", "resultVideo", "video/mp4", true},
      {"/api/results/animated-video", "animated", "video/mp4", false},
      {"/api/results/u1/r1/animated", "animated", "video/mp4", true},
      {"/api/results/u1/r1/animated", "animated", "image/gif", true},
      {"/api/results/u1/r1/animated", "animated", "video/webm", false},
      {"/api/results/x/animated", "animated", "video/mp4", true},
      {"/api/results//animated", "animated", "video/mp4", false},
      {"/api/results/../animated", "animated", "video/mp4", false},
      {"/api/results/u1/../animated", "animated", "video/mp4", false},
      {"/api/results/u1/r1/animated", "resultVideo", "video/mp4", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(results::is_allowed_upload_part(c.path, c.field, c.type), c.allowed) << c.path << " " << c.field;
  }
}

// ---- against the fake back end ----

class MultipartRoute : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeUploads uploads{backend};
  api::ApiClient client = upload_test::signed_in_client(backend);
};

TEST_F(MultipartRoute, ReplyRule) {
  auto post = [&] { return api::post_multipart(client, "POST", "/api/echo", {{"a", "1"}}, std::nullopt, 0); };
  backend.route("POST", "/api/echo", [](const FakeRequest& r) {
    FakeReply reply = FakeReply::json(200, Json{{"a", r.parts.at(0).content}});
    // Set-Cookie is ignored on this route: the client's cookie must be the same after a successful
    // reply. The video capture further down takes the cookie over.
    reply.headers.emplace_back("Set-Cookie", "sid=replaced; Path=/");
    return reply;
  });
  auto cookie_before = client.cookie;
  EXPECT_EQ(post().value(), (Json{{"a", "1"}}));
  EXPECT_EQ(client.cookie, cookie_before);

  // A reply that is not JSON is a Transport error, even though it came with an HTTP status of 502.
  backend.fault("POST", "/api/echo", fakes::Fault::html(502));
  EXPECT_TRUE(post().error().is<ApiError::Transport>());
  // 426 asks for an update only together with this code. The reply names no versions, so fixed
  // texts fill both; with another code it is an ordinary HTTP error.
  backend.fault("POST", "/api/echo", fakes::Fault::status(426, Json{{"code", "DESKTOP_UPDATE_REQUIRED"}}));
  EXPECT_EQ(post().error(), ApiError(ApiError::UpdateRequired{"Current", "New version"}));
  backend.fault("POST", "/api/echo", fakes::Fault::status(426, Json{{"code", "OTHER"}}));
  EXPECT_EQ(post().error(), ApiError(ApiError::Http{426, "Result upload failed"}));
  backend.fault("POST", "/api/echo", fakes::Fault::status(400, Json{{"error", "Bad thing"}}));
  EXPECT_EQ(post().error(), ApiError(ApiError::Http{400, "Bad thing"}));
  backend.fault("POST", "/api/echo", fakes::Fault::dropped());
  EXPECT_TRUE(post().error().is<ApiError::Transport>());
}

// Sizes around the resumable window. The caller's limit and the allow-list of file parts hold for the
// multipart route only: a file that goes by transfer reaches the final request as a name.
TEST_F(MultipartRoute, AutomaticUploadsChooseTheirRouteBySize) {
  struct Case {
    std::uint64_t size;
    std::uint64_t limit;
    std::string field;
    std::string file_name;
    std::string type;
    bool transfer;  // expected route
    bool ok;
  };
  const std::uint64_t MiB = 1048576;
  // The switch is at 4 MiB: one byte less goes as multipart, exactly 4 MiB goes by transfer. That
  // is why 3 MiB fails against a limit of 2 MiB while 30 MiB passes one of 25 MiB, and why
  // video/webm is refused at 3 MiB but accepted at 5 MiB.
  const Case cases[] = {
      {4 * MiB - 1, 30 * MiB, "image", "result.png", "image/png", false, true},
      {4 * MiB, 30 * MiB, "image", "result.png", "image/png", true, true},
      {3 * MiB, 2 * MiB, "image", "result.png", "image/png", false, false},
      {30 * MiB, 25 * MiB, "image", "result.png", "image/png", true, true},
      {5 * MiB, 100 * MiB, "animated", "animated.webm", "video/webm", true, true},
      {3 * MiB, 100 * MiB, "animated", "animated.webm", "video/webm", false, false},
      {5 * MiB, 30 * MiB, "image", "my result.png", "image/png", false, false},  // the file-name rule stays
  };
  backend.route("POST", "/api/sink", [](const FakeRequest& r) {
    Json names = Json::array();
    for (const auto& p : r.parts) names.push_back(p.name);
    return FakeReply::json(200, Json{{"parts", names}});
  });
  for (const auto& c : cases) {
    backend.clear_log();
    std::vector<int> progress;
    FormFile file{c.field, c.file_name, c.type, std::string(c.size, 'z')};
    auto reply = api::upload_file_auto(client, "POST", "/api/sink", {{"userId", "u1"}}, file, c.limit,
                                       [&](std::uint8_t p) { progress.push_back(p); });
    SCOPED_TRACE(c.size);
    SCOPED_TRACE(c.type);
    ASSERT_EQ(static_cast<bool>(reply), c.ok) << (reply ? "" : api::api_error_debug(reply.error()));
    EXPECT_EQ(backend.count("POST", "/api/desktop/transfers"), c.transfer ? 1 : 0);
    if (!c.ok) {
      EXPECT_EQ(reply.error(), ApiError(ApiError::InvalidResponse{"Invalid upload file"}));
      // Refusals happen before the probe: not even an OPTIONS request goes out.
      EXPECT_TRUE(backend.requests().empty());
      continue;
    }
    if (c.transfer) {
      // The sink sees a reference field in place of the file, so the file's own field name does
      // not appear among the parts.
      EXPECT_EQ((*reply)["parts"], (Json{"userId", "__brivantis_uploads"}));  // parts in the order sent
      EXPECT_EQ(progress.front(), 5);
      EXPECT_EQ(progress.back(), 100);
      auto transfers = uploads.transfers();
      // The fake is shared by all cases, so the matching transfer is searched for instead of taken
      // by position. It must also be deleted, since a registered transfer is no longer needed.
      EXPECT_TRUE(std::any_of(transfers.begin(), transfers.end(), [&](const auto& t) {
        return t.length == c.size && t.file_type == c.type && t.file_name == c.file_name && t.deleted;
      }));
    } else {
      EXPECT_EQ((*reply)["parts"], (Json{"userId", c.field}));
      EXPECT_TRUE(progress.empty());
    }
  }
}

TEST_F(MultipartRoute, NoTransfersOfferedSendsTheFileInOneRequestWithoutProgress) {
  uploads.set_transfers_offered(false);
  auto path = data.root() / "big.png";
  // 5 MiB is above the transfer threshold and below the limit of 26214400, so the multipart
  // fallback is allowed to carry it.
  ASSERT_TRUE(fsutil::write_file_atomic(path, std::string(5 * 1048576, 'q')));
  backend.route("POST", "/api/sink", [](const FakeRequest& r) {
    return FakeReply::json(200, Json{{"size", r.parts.at(0).content.size()}});
  });
  std::vector<int> progress;
  auto reply = api::upload_file_resumable(client, "POST", "/api/sink", {}, {"image", "big.png", "image/png", path},
                                          26214400, [&](std::uint8_t p) { progress.push_back(p); });
  ASSERT_TRUE(reply) << api::api_error_debug(reply.error());
  EXPECT_EQ((*reply)["size"], 5 * 1048576);
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(backend.count("POST", "/api/desktop/transfers"), 0);
}

TEST_F(MultipartRoute, RegistrationFieldAndCleanUpByOutcome) {
  const std::string id(64, 'a');
  std::vector<FormField> seen;
  backend.route("POST", "/api/final", [&](const FakeRequest& r) {
    for (const auto& p : r.parts) seen.push_back({p.name, p.content});
    return FakeReply::json(200, Json{{"ok", true}});
  });
  std::vector<int> progress;
  auto ok = api::register_transferred_file(client, "POST", "/api/final", {{"userId", "u1"}}, "image", id,
                                           [&](std::uint8_t p) { progress.push_back(p); });
  ASSERT_TRUE(ok);
  // The transfer itself ends at 90; the registration reports 95 and then 100.
  EXPECT_EQ(progress, (std::vector<int>{95, 100}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "userId");
  EXPECT_EQ(seen[1].name, "__brivantis_uploads");
  // The value is a compact JSON array that ties the form field the file stands for, image, to the
  // transfer's id.
  EXPECT_EQ(seen[1].value, "[{\"field\":\"image\",\"id\":\"" + id + "\"}]");
  EXPECT_EQ(backend.count("DELETE", "/api/desktop/transfers/" + id), 1);

  // After 503 the same id can be registered again, so the transfer is kept and the count stays at
  // 1; 400 is final and the transfer is deleted, giving 2. A 400 reply without error text gets the
  // fixed sentence.
  backend.fault("POST", "/api/final", fakes::Fault::status(503, Json{{"error", "later"}}));
  EXPECT_EQ(api::register_transferred_file(client, "POST", "/api/final", {}, "image", id, nullptr).error(),
            ApiError(ApiError::Http{503, "later"}));
  EXPECT_EQ(backend.count("DELETE", "/api/desktop/transfers/" + id), 1);  // left for a passing failure
  backend.fault("POST", "/api/final", fakes::Fault::status(400, Json{}));
  EXPECT_EQ(api::register_transferred_file(client, "POST", "/api/final", {}, "image", id, nullptr).error(),
            ApiError(ApiError::Http{400, "Result upload failed"}));
  EXPECT_EQ(backend.count("DELETE", "/api/desktop/transfers/" + id), 2);
}

TEST_F(MultipartRoute, VideoAiCaptureAndTemplateArchiveChecks) {
  // The length 12 is given because the literal starts with zero bytes, which would otherwise end
  // the string at once. The literal is split after the \x18 escape, since the f of ftyp is a hex
  // digit and would be read into it.
  std::string mp4 = std::string(
                        "\0\0\0\x18"
                        "ftypisom",
                        12) +
                    std::string(20, 'm');
  EXPECT_EQ(api::upload_video_ai_capture(client, "u 1", mp4).error(),
            ApiError(ApiError::InvalidResponse{"Invalid Video AI account"}));
  // 11 bytes are too few for the header; the next case has the 12 bytes but no ftyp in them.
  // Neither sends a request.
  EXPECT_EQ(api::upload_video_ai_capture(client, "u1", mp4.substr(0, 11)).error(),
            ApiError(ApiError::InvalidResponse{"Choose an MP4 video up to 50 MB"}));
  EXPECT_EQ(api::upload_video_ai_capture(client, "u1", std::string(12, 'x')).error(),
            ApiError(ApiError::InvalidResponse{"Choose an MP4 video up to 50 MB"}));
  EXPECT_EQ(backend.count("POST", "/api/video-ai/capture"), 0);

  std::string reply_id = "not-a-uuid";
  // The handler reads reply_id by reference, so the second call gets the UUID assigned below. It
  // answers 200 only for two parts and a boundary with the video prefix.
  backend.route("POST", "/api/video-ai/capture", [&](const FakeRequest& r) {
    bool shaped =
        r.parts.size() == 2 && r.header("Content-Type")->find("boundary=brivantis-video-") != std::string::npos;
    FakeReply reply = FakeReply::json(shaped ? 200 : 400, Json{{"videoCaptureId", reply_id}});
    reply.headers.emplace_back("Set-Cookie", "sid=video; Path=/");
    return reply;
  });
  EXPECT_EQ(api::upload_video_ai_capture(client, "u1", mp4).error(),
            ApiError(ApiError::InvalidResponse{"Video AI capture ID missing"}));
  // The cookie is taken over although the call failed for its missing ID, and without the Path
  // attribute.
  EXPECT_EQ(client.cookie, std::optional<std::string>("sid=video"));
  reply_id = "123e4567-e89b-42d3-a456-426614174000";
  EXPECT_EQ(api::upload_video_ai_capture(client, "u1", mp4).value(), reply_id);

  // The Template upload the synchronisation sends checks the id and the archive before it sends.
  auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  // Seven characters are too short and an underscore is not accepted; abcdefgh passes the id
  // check, so the two errors after it come from the archive.
  EXPECT_EQ(api::upload_template_archive(client, "abcdefg", bytes("zip")).error(), ApiError(ApiError::InvalidPath{}));
  EXPECT_EQ(api::upload_template_archive(client, "abcd_efgh", bytes("zip")).error(), ApiError(ApiError::InvalidPath{}));
  EXPECT_EQ(api::upload_template_archive(client, "abcdefgh", {}).error(),
            ApiError(ApiError::InvalidResponse{"Template archive is too large or empty"}));
  EXPECT_EQ(api::upload_template_archive(client, "abcdefgh", bytes("not a zip")).error(),
            ApiError(ApiError::InvalidResponse{"Invalid Template archive: InvalidArchive"}));
}

}  // namespace
