#include "cloud/api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "cloud/session.h"
#include "fakes/fake_backend.h"
#include "test_support.h"

namespace {

using api::ApiError;
using fakes::FakeReply;
using fakes::FakeRequest;
using Json = nlohmann::json;

api::ApiClient client_for(const fakes::FakeBackend& b, http::Options o = {}) {
  auto c = api::new_client(b.origin(), o);
  EXPECT_TRUE(c) << (c ? "" : api::api_error_debug(c.error()));
  return std::move(*c);
}

TEST(ApiOrigin, AcceptsAndRefusesByTheRules) {
  struct Case {
    const char* origin;
    bool ok;
  };
  const Case cases[] = {
      {"https://backend.example", true},
      {"https://backend.example/", true},
      {"https://backend.example:8443", true},
      {"http://localhost", true},
      {"http://127.0.0.1:8080/", true},
      {"http://backend.example", false},
      {"http://10.0.0.1:80", false},
      {"ftp://backend.example", false},
      {"https://backend.example/base", false},
      {"https://backend.example/?q=1", false},
      {"https://backend.example/?", false},
      {"https://backend.example/#top", false},
      {"https://user:pass@backend.example", false},  // credentials in an origin are refused
      {"https://user@backend.example", false},
      {"backend.example", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto r = api::new_client(c.origin);
    EXPECT_EQ(r.has_value(), c.ok) << c.origin;
    if (!c.ok && !r) {
      EXPECT_TRUE(r.error().is<ApiError::InvalidOrigin>()) << c.origin;
    }
  }
  EXPECT_EQ(api::new_client("https://backend.example").value().origin, "https://backend.example/");
  EXPECT_EQ(api::new_client("https://backend.example/").value().origin, "https://backend.example/");
  EXPECT_EQ(api::new_client("http://127.0.0.1:8080").value().origin, "http://127.0.0.1:8080/");
}

TEST(ApiPath, JoinsOnlyApiPathsOnTheOrigin) {
  auto client = api::new_client("https://backend.example").value();
  for (const char* bad : {"api/x", "/apix", "/api/x#y", "/api/../x", "/api/a..b", "/api/%2e%2e/x", "/api/%2E%2e/admin",
                          "//evil.example/api/x", "https://evil.example/api/x", "/api"}) {
    auto r = api::join_api_path(client, bad);
    ASSERT_FALSE(r) << bad << " -> " << *r;
    EXPECT_TRUE(r.error().is<ApiError::InvalidPath>()) << bad;
  }
  EXPECT_EQ(api::join_api_path(client, "/api/x?y=1").value(), "https://backend.example/api/x?y=1");
  EXPECT_EQ(api::join_api_path(client, "/api/a/%2e%2e/x").value(), "https://backend.example/api/x");
}

TEST(ApiErrorText, EveryKindHasItsDisplayText) {
  const std::pair<ApiError, const char*> table[] = {
      {ApiError::InvalidPath{}, "only /api/* paths are allowed"},
      {ApiError::InvalidOrigin{}, "invalid backend origin"},
      {ApiError::InvalidResponse{"Invalid Template list"}, "Invalid Template list"},
      {ApiError::UpdateRequired{"0.10.8", "0.11.0"}, "Update required: 0.10.8 \u2192 0.11.0"},
      {ApiError::Local{"No such file or directory"}, "No such file or directory"},
      {ApiError::Transport{"Couldn't connect to server"}, "Couldn't connect to server"},
      {ApiError::Http{500, "boom"}, "500: boom"},
  };
  for (const auto& [error, text] : table) EXPECT_EQ(api::api_error_display(error), text);
  EXPECT_EQ(api::api_error_debug(ApiError::Http{500, "boom"}), "Http { status: 500, message: \"boom\" }");
  EXPECT_EQ(api::api_error_debug(ApiError::UpdateRequired{"a", "b"}),
            "UpdateRequired { current: \"a\", latest: \"b\" }");
}

TEST(ApiRequest, ReadsRepliesByOneRule) {
  fakes::FakeBackend backend;
  struct Case {
    FakeReply reply;
    std::optional<Json> value;
    std::optional<ApiError> error;
    bool transport = false;
  };
  auto html = FakeReply::html(502);
  FakeReply empty204 = FakeReply::bytes(204, "", "application/json");
  std::vector<Case> cases = {
      {FakeReply::json(200, {{"ok", true}}), Json{{"ok", true}}, {}},
      {empty204, {}, {}, true},
      {FakeReply::json(500, {{"error", "boom"}}), {}, ApiError::Http{500, "boom"}},
      {FakeReply::json(500, {{"error", 5}}), {}, ApiError::Http{500, "Backend request failed"}},
      {FakeReply::json(400, {{"error", ""}}), {}, ApiError::Http{400, ""}},
      {html, {}, {}, true},
      {FakeReply::json(426, {{"code", "DESKTOP_UPDATE_REQUIRED"}}),
       {},
       ApiError::UpdateRequired{"Current", "New version"}},
      {FakeReply::json(
           426, {{"code", "DESKTOP_UPDATE_REQUIRED"}, {"currentVersion", "0.10.8"}, {"latestVersion", "0.12.0"}}),
       {},
       ApiError::UpdateRequired{"0.10.8", "0.12.0"}},
      {FakeReply::json(426, {{"code", "OTHER"}}), {}, ApiError::Http{426, "Backend request failed"}},
      {FakeReply::json(302, {{"error", "moved"}}), {}, ApiError::Http{302, "moved"}},
  };
  cases.back().reply.headers.emplace_back("Location", backend.origin() + "api/elsewhere");
  auto client = client_for(backend);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    FakeReply reply = cases[i].reply;
    backend.route("GET", "/api/case", [reply](const FakeRequest&) { return reply; });
    auto r = api::request_json(client, "GET", "/api/case");
    if (cases[i].value) {
      ASSERT_TRUE(r) << i << ": " << api::api_error_debug(r.error());
      EXPECT_EQ(*r, *cases[i].value);
    } else if (cases[i].transport) {
      ASSERT_FALSE(r) << i;
      EXPECT_TRUE(r.error().is<ApiError::Transport>()) << i << ": " << api::api_error_debug(r.error());
    } else {
      ASSERT_FALSE(r) << i;
      EXPECT_EQ(r.error(), *cases[i].error) << i << ": " << api::api_error_debug(r.error());
    }
  }
  EXPECT_EQ(backend.count("GET", "/api/elsewhere"), 0);                          // the redirect was not followed
  EXPECT_EQ(backend.count("GET", "/api/case"), static_cast<int>(cases.size()));  // one request each, no retry
}

TEST(ApiRequest, SendsTheCommonHeadersAndBodyInOrder) {
  fakes::FakeBackend backend;
  backend.route("POST", "/api/echo", [](const FakeRequest&) { return FakeReply::json(200, Json::object()); });
  auto client = client_for(backend);
  ASSERT_TRUE(api::request_json(client, "POST", "/api/echo?x=1", Json{{"b", 2}, {"a", 1}}));
  auto r = backend.requests().back();
  EXPECT_EQ(r.params["x"], "1");
  EXPECT_EQ(r.body, R"({"a":1,"b":2})");
  EXPECT_EQ(r.header("Accept"), "application/json");
  EXPECT_EQ(r.header("X-Brivantis-Desktop-Version"), "0.10.8");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_FALSE(r.header("Authorization"));
  EXPECT_FALSE(r.header("Cookie"));
  EXPECT_FALSE(api::session_from_client(client, "u1", "Booth"));

  client.cookie = "sid=1";
  client.device_token = "bdt_abc";
  ASSERT_TRUE(api::request_json(client, "POST", "/api/echo"));
  r = backend.requests().back();
  EXPECT_EQ(r.header("Authorization"), "Bearer bdt_abc");
  EXPECT_EQ(r.header("Cookie"), "sid=1");
  EXPECT_FALSE(r.header("Content-Type"));
  // A token holding a line break is never sent: the request fails before anything goes out.
  backend.clear_log();
  client.device_token = "bdt_x\r\nX-Evil: 1";
  auto bad = api::request_json(client, "POST", "/api/echo");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().is<ApiError::Transport>());
  EXPECT_TRUE(backend.requests().empty());
}

TEST(ApiRequest, TakesTheFirstSetCookieOfEveryReply) {
  fakes::FakeBackend backend;
  std::vector<std::pair<int, std::vector<std::string>>> script = {
      {200, {"sid=abc; Path=/; HttpOnly"}}, {200, {"sid=second", "sid=third"}}, {401, {"sid=on401"}},
      {200, {"sid=bad\x01value"}},          {200, {"sid=caf\xc3\xa9"}},         {200, {""}},
  };
  std::size_t step = 0;
  backend.route("GET", "/api/c", [&](const FakeRequest&) {
    auto [status, cookies] = script[step++];
    FakeReply r = FakeReply::json(status, {{"error", "x"}});
    for (auto& c : cookies) r.headers.emplace_back("Set-Cookie", c);
    return r;
  });
  auto client = client_for(backend);
  const char* expected[] = {"sid=abc", "sid=second", "sid=on401", "sid=on401", "sid=on401", ""};
  std::optional<std::string> sent;
  for (std::size_t i = 0; i < script.size(); ++i) {
    (void)api::request_json(client, "GET", "/api/c");
    if (i > 0) {
      EXPECT_EQ(backend.requests().back().header("Cookie"), sent) << i;
    }
    ASSERT_TRUE(client.cookie) << i;
    EXPECT_EQ(*client.cookie, expected[i]) << i;
    sent = client.cookie;
  }
}

TEST(ApiEndpoints, ListsAndArgumentRules) {
  fakes::FakeBackend backend;
  auto client = client_for(backend);
  EXPECT_TRUE(api::delete_template(client, "abcdefg").error().is<ApiError::InvalidPath>());  // 7 characters
  EXPECT_TRUE(api::delete_template(client, "abcd_efgh").error().is<ApiError::InvalidPath>());
  EXPECT_TRUE(api::list_events(client, "").error().is<ApiError::InvalidPath>());
  EXPECT_TRUE(api::list_events(client, "a/b").error().is<ApiError::InvalidPath>());
  EXPECT_TRUE(backend.requests().empty());

  backend.route("GET", "/api/admin/events", [](const FakeRequest&) { return FakeReply::json(200, {{"items", 1}}); });
  auto ev = api::list_events(client, "u1");
  ASSERT_FALSE(ev);
  EXPECT_EQ(api::api_error_display(ev.error()), "200: Invalid Event response");
  EXPECT_EQ(backend.requests().back().params["desktop"], "1");
  EXPECT_EQ(backend.requests().back().params["includeResults"], "0");
  backend.route("GET", "/api/desktop/templates", [](const FakeRequest&) {
    return FakeReply::json(200, {{"templates", 3}});
  });
  EXPECT_EQ(api::list_templates(client).error(), ApiError(ApiError::InvalidResponse{"Invalid Template list"}));
  backend.route("GET", "/api/desktop/templates", [](const FakeRequest&) {
    return FakeReply::json(200, {{"templates", {{{"id", "t1"}}, 5}}});
  });
  EXPECT_EQ(api::list_templates(client).value().size(), 2u);
}

TEST(ApiSession, ClientAndSessionConvertBothWays) {
  auto client = api::new_client("http://127.0.0.1:9").value();
  client.cookie = "sid=1";
  client.device_token = "bdt_1";
  auto s = api::session_from_client(client, "u1", "Booth");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->origin, "http://127.0.0.1:9/");
  EXPECT_EQ(s->cookie, "sid=1");
  EXPECT_TRUE(s->cachedEvents.empty());
  auto back = api::client_from_session(*s);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cookie, "sid=1");
  EXPECT_EQ(back->device_token, "bdt_1");
  s->origin = "http://evil.example/";
  EXPECT_TRUE(api::client_from_session(*s).error().is<ApiError::InvalidOrigin>());
}

// ---- downloads ----
class ApiDownload : public ::testing::Test {
 protected:
  fakes::FakeBackend backend;
  test_support::TempDir dir;
  void serve(FakeReply reply) {
    backend.route("GET", "/api/ai-output/u1/j1/(image|video)", [reply](const FakeRequest&) { return reply; });
  }
};

TEST_F(ApiDownload, CapsAndChecksInMemory) {
  auto client = client_for(backend);
  const std::string cap(26214400, '\xFF');
  struct Case {
    FakeReply reply;
    std::optional<std::string> error;  // display text
  };
  auto jpeg = FakeReply::bytes(200, "\xFF\xD8\xFF", "image/jpeg");
  auto exact = FakeReply::bytes(200, "\xFF\xD8\xFF" + cap.substr(3), "image/jpeg");
  exact.declare_length = false;
  auto over = exact;
  over.body += "x";
  auto declared_over = FakeReply::bytes(200, std::string(26214401, 'x'), "image/jpeg");
  auto partial = FakeReply::bytes(206, "\xFF\xD8\xFF", "image/jpeg");
  auto cut = FakeReply::bytes(200, "\xFF\xD8\xFF" + std::string(5000, 'x'), "image/jpeg");
  cut.drop_after = 100;
  std::vector<Case> cases = {
      {jpeg, {}},
      {exact, {}},
      {over, "AI output is too large"},
      {declared_over, "AI output is too large"},
      {partial, "AI output response is incomplete"},
      {FakeReply::json(404, {{"error", "Not found"}}), "404: Not found"},
      {FakeReply::html(404), "404: AI output"},
      {FakeReply::json(426, {{"code", "DESKTOP_UPDATE_REQUIRED"}}), "Update required: Current \u2192 New version"},
      {FakeReply::bytes(200, "\xFF\xD8", "image/jpeg"), "Invalid AI output image"},
      {FakeReply::bytes(200, "GIF89a....", "image/gif"), "Invalid AI output image"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    serve(cases[i].reply);
    auto r = api::download_ai_output(client, "u1", "j1");
    if (!cases[i].error) {
      ASSERT_TRUE(r) << i << ": " << api::api_error_debug(r.error());
      EXPECT_EQ(r->size(), cases[i].reply.body.size());
    } else {
      ASSERT_FALSE(r) << i;
      EXPECT_EQ(api::api_error_display(r.error()), *cases[i].error) << i;
    }
  }
  serve(cut);
  auto r = api::download_ai_output(client, "u1", "j1");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<ApiError::Local>()) << api::api_error_debug(r.error());
  EXPECT_TRUE(api::download_ai_output(client, "u1", "j/1").error().is<ApiError::InvalidPath>());
}

TEST_F(ApiDownload, FileDownloadNeverLeavesAPartialFileUnderItsName) {
  auto client = client_for(backend);
  auto dest = dir.path() / "out" / "video.mp4";
  auto cut = FakeReply::bytes(200, "0000ftypisom" + std::string(5000, 'v'), "video/mp4");
  cut.drop_after = 200;
  serve(cut);
  auto r = api::download_video_ai_output(client, "u1", "j1", dest);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<ApiError::Local>());
  EXPECT_FALSE(std::filesystem::exists(dest));
  auto leftovers = std::distance(std::filesystem::directory_iterator(dest.parent_path()), {});
  EXPECT_EQ(leftovers, 0);

  serve(FakeReply::bytes(200, "0000ftypisom" + std::string(5000, 'v'), "video/mp4"));
  ASSERT_TRUE(api::download_video_ai_output(client, "u1", "j1", dest));
  EXPECT_EQ(std::filesystem::file_size(dest), 5012u);

  serve(FakeReply::bytes(200, "0000notanmp4xxxx", "video/mp4"));
  EXPECT_EQ(api::api_error_display(api::download_video_ai_output(client, "u1", "j1", dest).error()),
            "Invalid Video AI output");
  EXPECT_FALSE(std::filesystem::exists(dest));

  serve(FakeReply::bytes(200, "0123456789", "video/mp4"));  // too short to check: Local, the file stays
  EXPECT_TRUE(api::download_video_ai_output(client, "u1", "j1", dest).error().is<ApiError::Local>());
  EXPECT_TRUE(std::filesystem::exists(dest));

  auto partial = FakeReply::bytes(206, "0000ftypisom", "video/mp4");  // any 2xx is fine for a file
  serve(partial);
  EXPECT_TRUE(api::download_video_ai_output(client, "u1", "j1", dest));
}

TEST_F(ApiDownload, TypedDownloadsCheckTheirIdentifiers) {
  auto client = client_for(backend);
  EXPECT_TRUE(api::download_template_archive(client, std::string(65, 'a')).error().is<ApiError::InvalidPath>());
  EXPECT_TRUE(api::download_template_archive(client, "abcd_efgh").error().is<ApiError::InvalidPath>());
  api::FaceSwapStyleRef style{"s1", "u1", "/api/face-swap-styles/u1/s1?thumbnail=2"};
  EXPECT_TRUE(api::download_face_swap_style_thumbnail(client, style).error().is<ApiError::InvalidPath>());
  style.thumbnail_path = "/api/face-swap-styles/u1/s1?thumbnail=1&x=1";
  EXPECT_TRUE(api::download_face_swap_style_thumbnail(client, style).error().is<ApiError::InvalidPath>());
  EXPECT_TRUE(backend.requests().empty());
  backend.route("GET", "/api/horoscope/cards/d1/c1", [](const FakeRequest& r) {
    EXPECT_EQ(r.params.at("userId"), "u1");
    EXPECT_EQ(r.header("Accept"), "image/*");
    return FakeReply::json(404, {{"error", 1}});
  });
  EXPECT_EQ(api::api_error_display(api::download_horoscope_card_image(client, "u1", "d1", "c1").error()),
            "404: Horoscope card");
}

TEST(ApiDigest, HashesBytesAndFiles) {
  EXPECT_EQ(api::sha256_bytes_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  std::string big(200000, 'a');
  test_support::TempDir dir;
  auto p = dir.path() / "f.bin";
  std::ofstream(p, std::ios::binary) << big;
  EXPECT_EQ(api::sha256_file_hex(p).value(), api::sha256_bytes_hex(big));
  EXPECT_FALSE(api::sha256_file_hex(dir.path() / "missing"));
}

TEST(ApiText, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(api::trim_unicode("  a b \t\n"), "a b");
  EXPECT_EQ(api::trim_unicode("\u3000\u00a0op@example.com\u2003"), "op@example.com");
  EXPECT_EQ(api::trim_unicode("\xc3\xa9"), "\xc3\xa9");
  EXPECT_EQ(api::trim_unicode(" \xff "), "\xff");
  EXPECT_TRUE(api::is_valid_utf8("caf\xc3\xa9"));
  EXPECT_FALSE(api::is_valid_utf8("caf\xc3"));
  EXPECT_FALSE(api::is_valid_utf8("\xed\xa0\x80"));
}

}  // namespace
