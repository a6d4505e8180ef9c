// The test back end refuses what a real one refuses, so a request the program builds wrongly fails
// its tests instead of passing against a lenient double.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "cloud/http.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_uploads.h"
#include "upload_test_support.h"

namespace {

// Sends hand-built requests through the plain HTTP client, since the program's own client would
// fill in the right headers itself. Accepted rows stand beside rows that differ in a header or the
// body, so the status shows which rule was broken.
TEST(BackendRules, RequestsAreCheckedBeforeTheirRoute) {
  fakes::FakeBackend backend;
  fakes::FakeUploads uploads{backend};
  // Used here as a source of a valid device token and cookie; it sends none of the requests in the
  // table.
  api::ApiClient signed_in = upload_test::signed_in_client(backend);
  const http::Header version{"X-Brivantis-Desktop-Version", "0.10.8"};
  const http::Header json{"Accept", "application/json"};
  const http::Header bearer{"Authorization", "Bearer " + signed_in.device_token.value()};
  const http::Header cookie{"Cookie", signed_in.cookie.value()};
  const http::Header tus{"Tus-Resumable", "1.0.0"};
  const http::Header json_body{"Content-Type", "application/json"};
  const std::string event = R"({"name":"Gala","user":"u1"})";
  // Nothing was uploaded under this id. The 401 rows therefore show that credentials are judged
  // without the transfer having to exist, and that the cookie does not replace the bearer token.
  const std::string transfer = "/api/desktop/transfers/" + std::string(64, 'a');
  // A well-formed form whose boundary matches the header of its row, so the 415 comes from the
  // type and not from a broken body.
  const std::string kForm = "--b\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nGala\r\n--b--\r\n";

  struct Case {
    const char* what;
    std::string method;
    std::string path;
    http::Headers headers;
    // No value sends no body, whereas an empty string is a body of length zero, as in the row that
    // creates a transfer.
    std::optional<std::string> body;
    int status;
  };
  // The accepted rows give the refusals their meaning. The download answered with 404 has passed
  // the header checks and merely found no image; the same path asking for JSON stops at 406.
  // Transfer requests follow the opposite rule from JSON calls: they carry Tus-Resumable and must
  // not send the JSON Accept header.
  const Case cases[] = {
      {"a JSON call as the program sends it", "GET", "/api/desktop/start", {json, version, bearer, cookie}, {}, 200},
      {"without the version header", "GET", "/api/desktop/start", {json, bearer, cookie}, {}, 400},
      {"with another version",
       "GET",
       "/api/desktop/start",
       {json, {"X-Brivantis-Desktop-Version", "0.10.7"}, bearer, cookie},
       {},
       400},
      {"without Accept", "GET", "/api/desktop/start", {version, bearer, cookie}, {}, 406},
      {"accepting anything", "GET", "/api/desktop/start", {{"Accept", "*/*"}, version, bearer, cookie}, {}, 406},
      {"a JSON body as the program sends it",
       "POST",
       "/api/admin/events",
       {json, version, bearer, cookie, json_body},
       event,
       201},
      {"a JSON body without its type", "POST", "/api/admin/events", {json, version, bearer, cookie}, event, 415},
      {"a form to a JSON call",
       "POST",
       "/api/admin/events",
       {json, version, bearer, cookie, {"Content-Type", "multipart/form-data; boundary=b"}},
       kForm,
       415},
      {"a JSON type on a body that is not JSON",
       "POST",
       "/api/admin/events",
       {json, version, bearer, cookie, json_body},
       "{",
       400},
      {"a JSON body to an upload", "POST", "/api/results", {json, version, bearer, cookie, json_body}, "{}", 415},
      {"a download with its own Accept",
       "GET",
       "/api/ai-output/u1/j1/image",
       {{"Accept", "image/jpeg"}, version, bearer, cookie},
       {},
       404},
      {"a download asking for JSON", "GET", "/api/ai-output/u1/j1/image", {json, version, bearer, cookie}, {}, 406},
      {"a transfer probe as the program sends it",
       "OPTIONS",
       "/api/desktop/transfers",
       {version, bearer, cookie, tus},
       {},
       204},
      {"a transfer request with Accept",
       "OPTIONS",
       "/api/desktop/transfers",
       {json, version, bearer, cookie, tus},
       {},
       406},
      {"a transfer request without Tus-Resumable",
       "OPTIONS",
       "/api/desktop/transfers",
       {version, bearer, cookie},
       {},
       412},
      {"a transfer request without credentials", "HEAD", transfer, {version, tus}, {}, 401},
      {"a transfer request with the cookie alone", "DELETE", transfer, {version, tus, cookie}, {}, 401},
      {"a transfer created without its digest",
       "POST",
       "/api/desktop/transfers",
       {version, bearer, cookie, tus, {"Upload-Length", "5"}, {"Upload-Metadata", "filename YS5wbmc="}},
       "",
       400},
      {"a chunk of another type",
       "PATCH",
       transfer,
       {version, bearer, cookie, tus, {"Content-Type", "application/octet-stream"}},
       "x",
       415},
  };
  auto client = http::Client::create().value();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    http::Request req;
    req.method = c.method;
    // The origin ends in a slash, so the leading one of the path is dropped.
    req.url = backend.origin() + c.path.substr(1);
    req.headers = c.headers;
    req.body = c.body;
    auto reply = client.send(req);
    // A refusal is still a reply; this stops on transport failures, where there is no status to
    // compare.
    ASSERT_TRUE(reply) << reply.error().text;
    EXPECT_EQ(reply->status, c.status) << reply->body;
    // In the tus protocol a 412 names the versions the server supports, so that a client can tell
    // what to speak.
    if (c.status == 412) {
      EXPECT_EQ(reply->header("Tus-Version"), std::optional<std::string>("1.0.0"));
    }
  }
}

}  // namespace
