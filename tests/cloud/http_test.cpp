/*
 * Exercises the HTTP client and the API layer above it against local servers that answer slowly,
 * wrongly, or not at all. A test sets up routes or faults, sends a request, and then checks two
 * sides: the result or error kind the caller gets, and the server's log of what really arrived.
 * That log is what proves a request was refused early, sent once, or kept away from a proxy. TLS
 * and proxy behaviour need their own setup, a certificate made on the spot and a changed
 * environment variable, and both are undone at the end of their tests.
 */
#include "cloud/http.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <thread>

#include "cloud/api.h"
#include "cloud/events.h"

#include "fakes/fake_backend.h"
#include "fakes/scripted_http.h"
#include "upload_test_support.h"

namespace {

using fakes::FakeReply;
using fakes::FakeRequest;
using namespace std::chrono_literals;

http::Client make(http::Options o = {}) { return std::move(http::Client::create(o).value()); }

http::Request get(const fakes::FakeBackend& b, const std::string& path) {
  http::Request r;
  // The origin ends in a slash and path begins with one, so the first character of path is dropped
  // to avoid a double slash.
  r.url = b.origin() + path.substr(1);
  return r;
}

TEST(Http, TimeLimitsEndSlowAnswers) {
  fakes::FakeBackend backend;
  backend.route("GET", "/slow-head", [](const FakeRequest&) {
    FakeReply r = FakeReply::json(200, {{"ok", true}});
    r.delay = 3s;  // nothing at all for three seconds
    return r;
  });
  backend.route("GET", "/slow-body", [](const FakeRequest&) {
    FakeReply r = FakeReply::bytes(200, std::string(1000, 'x'), "application/octet-stream");
    r.pause = 3s;  // half the body, then a long pause
    return r;
  });
  // A tenth of the 3 s waits above, so both the silent reply and the one that stalls halfway must
  // run into the limit.
  auto client = make({.timeout = 300ms});
  auto head = client.send(get(backend, "/slow-head"));
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().kind, http::ErrorKind::Timeout);

  std::size_t got = 0;
  // The first member is the callback for the response head; null means this caller does not want
  // it.
  http::StreamHandler h{nullptr, [&](std::string_view piece) {
                          got += piece.size();
                          return true;
                        }};
  auto streamed = client.send_streamed(get(backend, "/slow-body"), h);
  ASSERT_FALSE(streamed);
  EXPECT_EQ(streamed.error().kind, http::ErrorKind::Timeout);
  // Half of the 1000 bytes were sent before the pause. They reach the handler as they arrive, so a
  // caller can hold partial data even though the call ends in an error.
  EXPECT_EQ(got, 500u);

  // The same pause is fine under a limit longer than each wait.
  backend.route("GET", "/pause", [](const FakeRequest&) {
    FakeReply r = FakeReply::bytes(200, std::string(1000, 'x'), "application/octet-stream");
    r.pause = 200ms;
    return r;
  });
  auto patient = make({.timeout = 5s});
  auto ok = patient.send(get(backend, "/pause"));
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(ok->body.size(), 1000u);
}

TEST(Http, RedirectsOnlyWhenAllowed) {
  fakes::FakeBackend backend;
  backend.route("GET", "/from", [&](const FakeRequest&) {
    FakeReply r = FakeReply::json(302, {{"moved", true}});
    r.headers.emplace_back("Location", backend.origin() + "to");
    return r;
  });
  backend.route("GET", "/to", [](const FakeRequest&) { return FakeReply::json(200, {{"here", true}}); });
  auto plain = make();
  auto r = plain.send(get(backend, "/from"));
  // With default options a redirect is an ordinary successful result: the caller sees the 302
  // itself, and the target is not contacted.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(backend.count("GET", "/to"), 0);

  // Up to three hops are allowed and this route needs one, so the final reply is returned in place
  // of the 302.
  auto following = make({.max_redirects = 3});
  r = following.send(get(backend, "/from"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"here":true})");
}

TEST(Http, RefusesBadRequestsBeforeSending) {
  fakes::FakeBackend backend;
  auto client = make();
  auto req = get(backend, "/x");
  // A line break inside a value would end this header and start a second one on the wire, so the
  // whole request is refused.
  req.headers.push_back({"Cookie", "a=1\r\nX-Injected: 1"});
  EXPECT_EQ(client.send(req).error().kind, http::ErrorKind::InvalidRequest);
  // Assigning replaces the bad Cookie header, and the headers are cleared again before the TRACE
  // check. Each request therefore has a single defect, and a refusal can be put down to that one.
  req.headers = {{"Bad Name", "v"}};
  EXPECT_EQ(client.send(req).error().kind, http::ErrorKind::InvalidRequest);
  req.headers.clear();
  req.method = "TRACE";
  EXPECT_EQ(client.send(req).error().kind, http::ErrorKind::InvalidRequest);
  http::Request file;
  file.url = "file:///etc/passwd";
  EXPECT_EQ(client.send(file).error().kind, http::ErrorKind::InvalidRequest);
  // The error kind alone would not show when the refusal happened; the empty log shows that
  // nothing reached the server.
  EXPECT_TRUE(backend.requests().empty());
}

// Broken replies on one Client's later requests: each request starts clean of the one before (a
// header line that begins with a space once made libcurl read the previous reply's freed header),
// and a status line with a sign in place of digits gives no status.
TEST(Http, BrokenRepliesLeaveTheNextRequestsSound) {
  // One scripted reply per request, in order: three broken ones, then a sound one that the same
  // client must still be able to read.
  fakes::ScriptedHttpServer server(
      {"HTTP/.\n:\n", "HTTP/.\n :\n", "HTTP/ -1 \n\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
  auto client = make();
  http::Request req;
  req.url = server.origin() + "x";
  // A broken reply may come back as an error or as a response, and both are accepted. What may not
  // happen is a status below 100, such as one read from " -1", or a 200 that only the fourth reply
  // states.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto broken = client.send(req);
    // Nor a status the reply did not state in three digits.
    EXPECT_FALSE(broken && (broken->status < 100 || broken->status == 200)) << broken->status;
  }
  auto ok = client.send(req);
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "ok");
  // Four sends and four answers, so no broken reply made the client send its request a second
  // time.
  EXPECT_EQ(server.answered(), 4);
}

TEST(Http, StreamsBodiesBothWaysAndStopsOnRequest) {
  fakes::FakeBackend backend;
  backend.route("PUT", "/up", [](const FakeRequest& r) {
    return FakeReply::json(200, {{"size", r.body.size()}, {"type", r.header("Content-Type").value_or("")}});
  });
  auto client = make();
  std::string payload(300000, 'p');
  // Position of the reader in payload. It is not reset, so this body_reader serves one send; a
  // second would find no bytes left.
  std::size_t at = 0;
  http::Request up = get(backend, "/up");
  up.method = "PUT";
  up.headers = {{"Content-Type", "application/offset+octet-stream"}};
  up.body_size = payload.size();
  // Called repeatedly with room for n bytes. It copies the smaller of n and what remains, moves on
  // by that amount, and returns 0 once payload is used up.
  up.body_reader = [&](char* buf, std::size_t n) -> std::optional<std::size_t> {
    std::size_t k = std::min(n, payload.size() - at);
    std::memcpy(buf, payload.data() + at, k);
    at += k;
    return k;
  };
  auto r = client.send(up);
  ASSERT_TRUE(r) << r.error().text;
  // The handler reports the size it received, so 300000 shows that the pieces were joined without
  // loss, and the type shows that the caller's own header was sent.
  EXPECT_EQ(r->body, R"({"size":300000,"type":"application/offset+octet-stream"})");

  backend.route("GET", "/big", [](const FakeRequest&) {
    return FakeReply::bytes(200, std::string(1 << 20, 'b'), "application/octet-stream");
  });
  std::optional<std::uint64_t> declared;
  bool data_seen = false;
  // Returning false ends the transfer after the head. That is a successful result with stopped
  // set, not an error, and the data callback is not run. The length is already known by then: 1 <<
  // 20, or 1048576 bytes.
  http::StreamHandler stop_at_head{[&](const http::ResponseHead& h) {
                                     declared = h.content_length();
                                     return false;
                                   },
                                   [&](std::string_view) {
                                     data_seen = true;
                                     return true;
                                   }};
  auto s = client.send_streamed(get(backend, "/big"), stop_at_head);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->stopped);
  EXPECT_EQ(declared, 1u << 20);
  EXPECT_FALSE(data_seen);

  // A dropped connection is a connection error.
  backend.fault("GET", "/big", fakes::Fault::dropped());
  auto dropped = client.send(get(backend, "/big"));
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().kind, http::ErrorKind::Connection);
}

// A server may end a kept-alive connection just as a request arrives. The back end has acted on that
// request by then; sending it again on a new connection (as libcurl would, unasked) repeats what it
// did, so the request goes out once and the call fails with Transport.
TEST(HttpOnce, ARequestIsNotSentAgainWhenAKeptAliveConnectionClosesBeforeItsReply) {
  fakes::FakeBackend backend;
  api::ApiClient client = upload_test::signed_in_client(backend);
  struct Case {
    std::string method;
    std::string path;
    // Gives the error, or nullopt on success, so calls with different result types fit in one
    // table.
    std::function<std::optional<api::ApiError>()> call;
  };
  // Generic because each API call has its own result type; only the success test and error() are
  // used.
  auto outcome = [](const auto& result) -> std::optional<api::ApiError> {
    if (result) return std::nullopt;
    return result.error();
  };
  // One GET and one POST, since the single-send rule does not depend on the method.
  const Case cases[] = {
      {"GET", "/api/desktop/start", [&] { return outcome(api::desktop_start(client)); }},
      {"POST", "/api/admin/events", [&] { return outcome(cloud::create_event(client, "u1", "Gala")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    // Must come first in each pass: it leaves an open connection for the failing call to reuse.
    // The log is cleared afterwards so that this request is not counted below.
    ASSERT_TRUE(api::list_events(client, "u1"));  // the connection is kept alive after it
    backend.clear_log();
    backend.fault(c.method, c.path, fakes::Fault::closed_before_reply());

    auto failed = c.call();
    EXPECT_EQ(backend.count(c.method, c.path), 1);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->is<api::ApiError::Transport>()) << api::api_error_debug(*failed);
    ASSERT_EQ(backend.requests().size(), 1u);
    // The position of the request on its connection. A 1 would mean a fresh connection, and the
    // case under test would not have occurred.
    EXPECT_GE(backend.requests().front().on_connection, 2);  // it went on the kept-alive connection

    // The next call is answered on a new connection.
    auto next = c.call();
    EXPECT_FALSE(next) << api::api_error_debug(*next);
    // The failed call and this one. The fault applied once, so no further setup is needed for the
    // second to succeed.
    EXPECT_EQ(backend.count(c.method, c.path), 2);
  }
  // One Event for the reply that was lost, one for the call that was answered.
  EXPECT_EQ(backend.events_of("u1").size(), 2u);
}

}  // namespace

namespace {

// ---- TLS: verification cannot be turned off ----

TEST(HttpTls, AnUntrustedCertificateIsRefused) {
  // Key and certificate are made for this run, so no trust store can know them.
  EVP_PKEY* key = EVP_RSA_gen(2048);
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  ASSERT_EQ(ASN1_INTEGER_set(X509_get_serialNumber(cert), 1), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  // Valid from now for 3600 seconds, so expiry is not the reason for the refusal.
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same and the certificate is signed with its own key, so no outside
  // authority vouches for it.
  X509_set_issuer_name(cert, name);
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);

  httplib::SSLServer server(cert, key);
  server.Get("/api/desktop/start", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"contentVersion":"x"})", "application/json");
  });
  // Binding before the thread starts makes the port known here, where the URLs below need it.
  int port = server.bind_to_any_port("127.0.0.1");
  // listen_after_bind blocks until stop(), hence the separate thread. The loop below holds the
  // test back until the server is running.
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(1ms);

  auto client = make();
  http::Request req;
  req.url = "https://127.0.0.1:" + std::to_string(port) + "/api/desktop/start";
  auto r = client.send(req);
  ASSERT_FALSE(r);
  // The plain client names the cause as Tls, while the API layer checked next reports the same
  // failure as Transport.
  EXPECT_EQ(r.error().kind, http::ErrorKind::Tls) << r.error().text;

  auto api_client = api::new_client("https://127.0.0.1:" + std::to_string(port)).value();
  auto start = api::desktop_start(api_client);
  ASSERT_FALSE(start);
  EXPECT_TRUE(start.error().is<api::ApiError::Transport>());

  // Has to come before join(), which would otherwise wait for a server that keeps listening.
  server.stop();
  thread.join();
  X509_free(cert);
  EVP_PKEY_free(key);
}

}  // namespace

namespace {

TEST(HttpProxy, TakenFromTheEnvironmentButNeverForLoopback) {
  fakes::FakeBackend proxy;
  fakes::FakeBackend target;
  // The pattern matches any path, so whatever GET goes through the proxy gets this recognisable
  // reply.
  proxy.route("GET", ".*", [](const FakeRequest&) { return FakeReply::json(200, {{"via", "proxy"}}); });
  std::optional<std::string> old;
  // Copied into a string because the pointer from getenv may no longer be valid after setenv.
  if (const char* v = std::getenv("http_proxy")) old = v;
  ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  // Made after the variable is set, and the variable stays set until both requests are done.
  auto client = make();
  http::Request far;
  // Names under .invalid do not resolve, so an answer can come only through the proxy.
  far.url = "http://backend.invalid/api/x";
  auto via = client.send(far);
  http::Request near = get(target, "/y");
  auto direct = client.send(near);
  // Restored before the assertions, because a failing ASSERT leaves the test at once and later
  // tests would inherit the proxy.
  if (old)
    ::setenv("http_proxy", old->c_str(), 1);
  else
    ::unsetenv("http_proxy");
  ASSERT_TRUE(via) << via.error().text;
  EXPECT_EQ(via->body, R"({"via":"proxy"})");
  // One request, the far one; the loopback request would have made it two.
  ASSERT_EQ(proxy.requests().size(), 1u);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->status, 404);  // answered by the target itself, not the proxy
  EXPECT_EQ(target.count("GET", "/y"), 1);
}

}  // namespace
