/*
 * Runs the HTTP client against a fake backend whose routes can delay, pause, redirect or drop
 * their answers. Each test starts its own backend, registers handlers by method and path, and
 * builds requests from the backend's origin. Failures are told apart by error kind: time limit,
 * invalid request or connection. A redirect that isn't followed and a transfer stopped by a
 * handler both count as successful results. The backend's own counts and request log show what was
 * really sent.
 */
#include "http.h"

#include <gtest/gtest.h>

#include "fakes/fake_backend.h"

namespace {

using fakes::FakeReply;
using fakes::FakeRequest;
using namespace std::chrono_literals;

http::Client make(http::Options o = {}) { return std::move(http::Client::create(o).value()); }

// The origin already ends with a slash, so the path's leading one is dropped to avoid a double
// slash. The path must therefore start with "/", and an empty one would make substr throw.
http::Request get(const fakes::FakeBackend& b, const std::string& path) {
  http::Request r;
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
  auto client = make({.timeout = 300ms});
  auto head = client.send(get(backend, "/slow-head"));
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().kind, http::ErrorKind::Timeout);

  std::size_t got = 0;
  // There is no head callback here. Returning true asks for more data, so only the time limit can
  // end this transfer.
  http::StreamHandler h{nullptr, [&](std::string_view piece) {
                          got += piece.size();
                          return true;
                        }};
  auto streamed = client.send_streamed(get(backend, "/slow-body"), h);
  ASSERT_FALSE(streamed);
  EXPECT_EQ(streamed.error().kind, http::ErrorKind::Timeout);
  // The half sent before the pause, 500 of 1000 bytes, reaches the handler even though the call as
  // a whole ends in an error.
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
  // With default options a redirect is an ordinary answer: the caller gets the 302 itself, and the
  // count shows that the target was not requested.
  auto plain = make();
  auto r = plain.send(get(backend, "/from"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(backend.count("GET", "/to"), 0);

  // One hop is enough here, well within the three allowed. The result is the final answer, so the
  // status and body are those of /to.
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
  // A line break inside a value would end the header and start a second one on the wire.
  req.headers.push_back({"Cookie", "a=1\r\nX-Injected: 1"});
  EXPECT_EQ(client.send(req).error().kind, http::ErrorKind::InvalidRequest);
  // Replaces the whole list, so the space in the name is now the only fault. Clearing the headers
  // before the method check serves the same purpose.
  req.headers = {{"Bad Name", "v"}};
  EXPECT_EQ(client.send(req).error().kind, http::ErrorKind::InvalidRequest);
  req.headers.clear();
  req.method = "TRACE";
  EXPECT_EQ(client.send(req).error().kind, http::ErrorKind::InvalidRequest);
  http::Request file;
  file.url = "file:///etc/passwd";
  EXPECT_EQ(client.send(file).error().kind, http::ErrorKind::InvalidRequest);
  // None of the refused requests reached the backend, so the checks ran before anything was sent.
  EXPECT_TRUE(backend.requests().empty());
}

TEST(Http, StreamsBodiesBothWaysAndStopsOnRequest) {
  fakes::FakeBackend backend;
  backend.route("PUT", "/up", [](const FakeRequest& r) {
    return FakeReply::json(200, {{"size", r.body.size()}, {"type", r.header("Content-Type").value_or("")}});
  });
  auto client = make();
  std::string payload(300000, 'p');
  std::size_t at = 0;
  http::Request up = get(backend, "/up");
  up.method = "PUT";
  up.headers = {{"Content-Type", "application/offset+octet-stream"}};
  up.body_size = payload.size();
  // The client calls this repeatedly for up to n bytes. Each call copies what fits, moves the
  // position on and returns the count, which is 0 once the payload is used up. The position is not
  // reset, so this request can be sent only once.
  up.body_reader = [&](char* buf, std::size_t n) -> std::optional<std::size_t> {
    std::size_t k = std::min(n, payload.size() - at);
    std::memcpy(buf, payload.data() + at, k);
    at += k;
    return k;
  };
  auto r = client.send(up);
  ASSERT_TRUE(r) << r.error().text;
  // The backend reports what it received: all 300000 bytes and the content type unchanged.
  EXPECT_EQ(r->body, R"({"size":300000,"type":"application/offset+octet-stream"})");

  backend.route("GET", "/big", [](const FakeRequest&) {
    return FakeReply::bytes(200, std::string(1 << 20, 'b'), "application/octet-stream");
  });
  std::optional<std::uint64_t> declared;
  bool data_seen = false;
  // Returning false from the head callback ends the transfer before the body is delivered. The
  // declared length, 1 << 20 = 1048576 bytes, is known by then, so a caller can turn down a body
  // by its size.
  http::StreamHandler stop_at_head{[&](const http::ResponseHead& h) {
                                     declared = h.content_length();
                                     return false;
                                   },
                                   [&](std::string_view) {
                                     data_seen = true;
                                     return true;
                                   }};
  auto s = client.send_streamed(get(backend, "/big"), stop_at_head);
  // Stopping on request is a success marked by the stopped flag, unlike the dropped connection
  // below, which returns an error.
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

}  // namespace
