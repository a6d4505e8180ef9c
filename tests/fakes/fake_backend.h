#pragma once
// A fake cloud back end for the tests: an HTTP server on 127.0.0.1 at a random port, with state
// (users, session cookies, device tokens, Events, Google flows), a request log and scripted faults.
//
// Routes: every request goes through one table, newest route first, so a test (or a later feature)
// adds or overrides an endpoint with one call:
//     backend.route("GET", "/api/desktop/templates", [](const fakes::FakeRequest& r) {
//       return fakes::FakeReply::json(200, {{"templates", nlohmann::json::array()}});
//     });
// The path pattern is a regular expression matched against the whole path (no query); its groups
// arrive in FakeRequest::matches.
//
// Faults: backend.fault("GET", "/api/desktop/start", fakes::Fault::status(503, {{"error","down"}}))
// makes the next matching request fail that way (`times` requests, or -1 for every one).
//
// Like a real back end, every request under /api/ is checked before its route sees it, and refused
// with an error reply (it is still logged):
//  - the version header "X-Brivantis-Desktop-Version" with a release's version, "0.10.8" or a
//    later one (400 without it);
//  - the Accept and Content-Type the route takes (406, 415): JSON calls carry "Accept:
//    application/json" and a JSON body; uploads a multipart/form-data body; downloads their own
//    Accept; transfer requests (/api/desktop/transfers) no Accept at all. A route the back end does
//    not know takes a JSON or a multipart body; expect() names what another route takes;
//  - on transfer requests, "Tus-Resumable: 1.0.0" (412 without it) and the signed-in user's cookie
//    with a device token issued to that user (401).
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace fakes {

using Json = nlohmann::json;

// n random lower-case hexadecimal digits (tokens, ids and secrets the fakes hand out).
std::string random_hex(std::size_t n);

// One part of a multipart/form-data request body (the server parses them; `body` is then empty).
struct FakePart {
  std::string name;
  std::string file_name;
  std::string content_type;
  std::string content;
};

struct FakeRequest {
  std::string method;
  std::string path;                           // without the query
  std::string target;                         // the request target as sent: path and query
  std::map<std::string, std::string> params;  // the query's members
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::vector<std::string> matches;  // the route pattern's groups
  std::vector<FakePart> parts;       // multipart/form-data parts (POST: in the order sent; others: by name)
  int on_connection = 0;             // 1 for the first request on its connection, 2 for the next …
  std::optional<std::string> header(std::string_view name) const;
  // The body as JSON; null when it is not JSON.
  Json json() const;
};

struct FakeReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers (Set-Cookie …)
  // How the body goes out: whole, cut off after `drop_after` bytes (the connection is dropped), or
  // in two halves with `pause` between them.
  std::optional<std::size_t> drop_after;
  std::chrono::milliseconds pause{0};
  std::chrono::milliseconds delay{0};  // before anything is sent
  bool declare_length = true;          // false: chunked, no Content-Length
  bool close_before_reply = false;     // the connection closes before the reply's first byte

  static FakeReply json(int status, const Json& body);
  static FakeReply bytes(int status, std::string body, std::string content_type);
  static FakeReply html(int status);
};

struct Fault {
  std::function<FakeReply(const FakeRequest&)> reply;  // empty: the normal reply, after delay_only
  std::chrono::milliseconds delay_only{0};
  bool reused_connections_only = false;  // matches only a request on a kept-alive connection
  static Fault status(int status, const Json& body);
  static Fault update_required(std::string current = "0.10.8", std::string latest = "0.11.0");
  static Fault html(int status = 502);
  static Fault dropped();                              // headers, then the connection closes mid-body
  static Fault slow(std::chrono::milliseconds delay);  // the normal reply, after a delay
  // A request on a kept-alive connection is acted on as usual (its route runs), then the connection
  // closes before the first byte of the reply, as when a server ends an idle connection just as a
  // request arrives. A request on a new connection is answered and leaves the fault in place.
  static Fault closed_before_reply();
};

// What a route takes besides its path (see expect()).
struct Expect {
  std::optional<std::string> accept = "application/json";  // nothing: the request carries no Accept
  // The media types its body may have; "multipart/form-data" needs a boundary, "application/json" a
  // JSON body. Empty: the request has no body and no Content-Type.
  std::vector<std::string> content_types = {"application/json"};
  bool transfer = false;  // Tus-Resumable and the device's credentials are required
};

class FakeBackend {
 public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;

  FakeBackend();
  ~FakeBackend();
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  // "http://127.0.0.1:<port>/"
  std::string origin() const;
  int port() const { return port_; }

  void route(std::string method, std::string path_pattern, Handler handler);
  void fault(std::string method, std::string path_pattern, Fault fault, int times = 1);
  void clear_faults();
  // What requests matching the pattern must carry; the newest matching expectation counts.
  void expect(std::string method, std::string path_pattern, Expect expect);

  // ---- state ----
  struct User {
    std::string id;
    std::string email;
    std::string password;
    Json record;  // the user record returned at sign-in ({"id","name","email"} when null)
  };
  void add_user(User user);
  void set_events(const std::string& user_id, std::vector<Json> events);
  // The user's processing history (GET /api/history): records as the reply lists them, each with
  // an "eventId" the query's filter matches and "creditsCharged" summed into the page's total.
  void set_history(const std::string& user_id, std::vector<Json> entries);
  std::vector<std::string> removed_events(const std::string& user_id) const;
  // The user's Events as the back end holds them now (after creates, renames and settings saves).
  std::vector<Json> events_of(const std::string& user_id) const;
  // The statuses the Google poll answers, in order; the last one repeats. "complete" signs in `user_id`.
  void script_google_poll(std::vector<std::string> statuses, std::string user_id);
  void set_content_version(std::string v);
  // The token of the latest device registration (empty before one).
  std::string last_device_token() const;
  std::string last_installation_id() const;
  std::string last_device_name() const;

  // ---- request log ----
  std::vector<FakeRequest> requests() const;
  int count(const std::string& method, const std::string& path) const;
  void clear_log();

  // Shared helpers for routes: the signed-in user of a request (by cookie), and whether it carries
  // a device token issued to that user.
  std::optional<std::string> user_of(const FakeRequest& r) const;
  bool has_device_token(const FakeRequest& r) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  void install_default_routes();
  // Events (create, rename, booth and Video AI settings, removal, public gallery) and billing
  // (quota, packages, bill history, checkout), with state.
  void install_event_routes();
};

}  // namespace fakes
