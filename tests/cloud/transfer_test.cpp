// Resumable transfers against the fake back end and against a real tus server.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include <httplib.h>

#include "base/fsutil.h"
#include "base/jsonutil.h"
#include "cloud/api_transfer.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_uploads.h"
#include "platform/process.h"
#include "test_support.h"
#include "upload_test_support.h"

extern char** environ;

namespace {

using api::ApiError;
using fakes::FakeReply;
using fakes::FakeRequest;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::uint64_t MiB = 1048576;

// Builds repeatable random-looking content: the same size and seed give the same bytes in each
// run. Content without a simple pattern makes a chunk that is lost, repeated or put at the wrong
// offset show up when the stored data is compared with the original.
std::string pattern_bytes(std::size_t n, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

std::string hex64(char c = 'a') { return std::string(64, c); }

TEST(TransferPieces, HeaderNumbersChunkSizesAndMetadata) {
  using api::transfer::chunk_size_from;
  // A missing, zero or unreadable header gives the default of 4 MiB, and a value above 10 MiB is
  // cut to 10 MiB: 52428800 becomes 10485760. A leading plus sign is accepted, a leading space is
  // not.
  EXPECT_EQ(chunk_size_from(std::nullopt), 4194304u);
  EXPECT_EQ(chunk_size_from("0"), 4194304u);
  EXPECT_EQ(chunk_size_from("abc"), 4194304u);
  EXPECT_EQ(chunk_size_from(""), 4194304u);
  EXPECT_EQ(chunk_size_from("1048576"), 1048576u);
  EXPECT_EQ(chunk_size_from("+1048576"), 1048576u);
  EXPECT_EQ(chunk_size_from("52428800"), 10485760u);
  EXPECT_EQ(chunk_size_from(" 1048576"), 4194304u);
  EXPECT_EQ(api::transfer::parse_header_number("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(api::transfer::parse_header_number("18446744073709551616"), std::nullopt);
  EXPECT_EQ(api::transfer::parse_header_number("-1"), std::nullopt);
  EXPECT_FALSE(api::transfer::valid_header_text("a\x01"));
  EXPECT_TRUE(api::transfer::valid_header_text("a\tb c"));

  std::string meta = api::transfer::metadata_text("result.png", "image/png", hex64('b'));
  EXPECT_EQ(meta, "filename cmVzdWx0LnBuZw==,filetype aW1hZ2UvcG5n,sha256 " + jsonutil::base64_encode(hex64('b')));
  // The digest is encoded as its 64 hex characters, not as 32 raw bytes: 64 bytes make 22 groups
  // of three, the last one padded, and 22 * 4 = 88.
  EXPECT_EQ(jsonutil::base64_encode(hex64('b')).size(), 88u);
}

// Members are built in the order written here, and later ones use earlier ones: uploads and the
// signed-in client are both made for the same backend. progress collects the reports of each send,
// so a test that sends more than once has to clear it before checking it.
class Transfer : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeUploads uploads{backend};
  api::ApiClient client = upload_test::signed_in_client(backend);
  std::vector<int> progress;
  std::vector<long> sleeps;
  // Retry delays are recorded here instead of being waited for, which keeps the failure tests
  // quick and lets them check the exact delays.
  api::TransferHooks hooks{[this](std::chrono::milliseconds d) { sleeps.push_back(d.count()); }};

  // The result has three outcomes: an error, success with an id, or success with an empty optional
  // when the back end offers no transfers, which leaves the caller free to send the file another
  // way.
  api::Result<std::optional<std::string>> send(std::string_view bytes, std::string_view name = "result.png",
                                               std::string_view type = "image/png") {
    return api::transfer_resumable(
        client, name, type, bytes, [this](std::uint8_t p) { progress.push_back(p); }, hooks);
  }
  int methods(const std::string& method) {
    int n = 0;
    for (const auto& r : backend.requests()) n += r.method == method && r.path.starts_with("/api/desktop/transfers");
    return n;
  }
};

TEST_F(Transfer, TenMiBGoesInThreeChunksWithProgressAndTheDigestInItsMetadata) {
  const std::string bytes = pattern_bytes(10 * MiB);
  auto id = send(bytes);
  ASSERT_TRUE(id) << api::api_error_debug(id.error());
  ASSERT_TRUE(*id);
  // Progress starts at 5 and then follows 5 + offset * 85 / size. After 4 of 10 MiB that is 5 + 34
  // = 39, after 8 MiB 5 + 68 = 73, and at the end 90; the rest up to 100 belongs to the
  // registration, which is not called here.
  EXPECT_EQ(progress, (std::vector<int>{5, 39, 73, 90}));
  EXPECT_EQ(uploads.patch_sizes(), (std::vector<std::uint64_t>{4194304, 4194304, 2097152}));
  auto transfers = uploads.transfers();
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0].id, **id);
  EXPECT_EQ(transfers[0].data, bytes);
  EXPECT_EQ(transfers[0].metadata,
            api::transfer::metadata_text("result.png", "image/png", api::sha256_bytes_hex(bytes)));
  EXPECT_EQ(methods("HEAD"), 1);  // the creation reply named no offset
  for (const auto& r : backend.requests()) {
    if (!r.path.starts_with("/api/desktop/transfers")) continue;
    EXPECT_EQ(r.header("Tus-Resumable"), std::optional<std::string>("1.0.0")) << r.method;
    // Transfer requests carry no Accept at all.
    EXPECT_FALSE(r.header("Accept")) << r.method;
    EXPECT_TRUE(r.header("Authorization")) << r.method;
  }
}

TEST_F(Transfer, LocalChecksComeBeforeAnyRequest) {
  struct Case {
    std::string bytes, name, type, text;
  };
  // A name has 1 to 255 characters and no control characters. The bytes C2 85 are U+0085 in UTF-8,
  // a control character that a check for bytes below 0x20 would miss. The type must be one type
  // and one subtype, with no parameters and a limited length.
  const std::vector<Case> cases{
      {"", "a.png", "image/png", "Upload must be between 1 byte and 200 MB"},
      {"x", "", "image/png", "Invalid upload file name"},
      {"x", std::string(256, 'n'), "image/png", "Invalid upload file name"},
      {"x", "a\tb.png", "image/png", "Invalid upload file name"},
      {"x", "a\xC2\x85.png", "image/png", "Invalid upload file name"},
      {"x", "a.png", "image", "Invalid upload file type"},
      {"x", "a.png", "image/png; q=1", "Invalid upload file type"},
      {"x", "a.png", "a/b/c", "Invalid upload file type"},
      {"x", "a.png", std::string(150, 'a') + "/b", "Invalid upload file type"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send(c.bytes, c.name, c.type).error(), ApiError(ApiError::InvalidResponse{c.text})) << c.name;
  }
  EXPECT_TRUE(send("x", std::string(255, 'n') + "", "image/svg+xml"));
  backend.clear_log();
  EXPECT_EQ(send("", "a.png", "image/png").error(),
            ApiError(ApiError::InvalidResponse{"Upload must be between 1 byte and 200 MB"}));
  EXPECT_EQ(methods("OPTIONS"), 0);
}

TEST_F(Transfer, ProbeReplies) {
  uploads.set_transfers_offered(false);
  auto none = send("abc");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(methods("POST"), 0);

  // Replaces the probe's reply and sends again. The handler copies status and version with [=]
  // because it stays registered after this lambda has returned; references to the parameters would
  // dangle.
  auto probe_with = [&](int status, std::optional<std::string> version) {
    backend.route("OPTIONS", "/api/desktop/transfers", [=](const FakeRequest&) {
      FakeReply r = FakeReply::bytes(status, "", "text/plain");
      if (version) r.headers.emplace_back("Tus-Version", *version);
      return r;
    });
    return send("abc");
  };
  // 405 means the server has no transfers and is no error, while the 500 below is reported as one
  // even though its version header fits.
  EXPECT_FALSE(*probe_with(405, std::nullopt));
  EXPECT_EQ(probe_with(500, "1.0.0").error(), ApiError(ApiError::Http{500, "Resumable uploads unavailable"}));
  const ApiError old = ApiError::InvalidResponse{"Backend does not support resumable uploads; update Backend"};
  EXPECT_EQ(probe_with(204, "1.0.0,0.2.2").error(), old);
  EXPECT_EQ(probe_with(204, std::nullopt).error(), old);
  EXPECT_EQ(methods("POST"), 0);
}

TEST_F(Transfer, LocationRules) {
  std::string location;
  backend.route("POST", "/api/desktop/transfers", [&](const FakeRequest&) {
    FakeReply r = FakeReply::bytes(201, "", "text/plain");
    r.headers.emplace_back("Location", location);
    r.headers.emplace_back("Upload-Offset", "3");  // the whole content is there already
    return r;
  });
  struct Case {
    std::string location;
    std::optional<ApiError> error;
  };
  // Two kinds of refusal are kept apart. Another host, a query, a fragment or user details make
  // the address itself an InvalidPath; a path that is not the transfers folder plus exactly 64 hex
  // digits is an invalid upload ID. Relative and absolute forms are both accepted, and upper-case
  // hex digits too.
  const std::vector<Case> cases{
      {"/api/desktop/transfers/" + hex64('A'), std::nullopt},
      {backend.origin() + "api/desktop/transfers/" + hex64(), std::nullopt},
      {"http://127.0.0.2:" + std::to_string(backend.port()) + "/api/desktop/transfers/" + hex64(),
       ApiError::InvalidPath{}},
      {"/api/desktop/transfers/" + hex64() + "?x=1", ApiError::InvalidPath{}},
      {"/api/desktop/transfers/" + hex64() + "#f", ApiError::InvalidPath{}},
      {"http://user:pw@127.0.0.1:" + std::to_string(backend.port()) + "/api/desktop/transfers/" + hex64(),
       ApiError::InvalidPath{}},
      {"/api/desktop/transfers/" + std::string(63, 'a'), ApiError::InvalidResponse{"Invalid upload ID"}},
      {"/api/desktop/transfers/" + hex64() + "/", ApiError::InvalidResponse{"Invalid upload ID"}},
      {"/api/desktop/other/" + hex64(), ApiError::InvalidResponse{"Invalid upload ID"}},
      {"", ApiError::InvalidResponse{"Upload location missing"}},
  };
  for (const auto& c : cases) {
    location = c.location;
    progress.clear();
    auto r = send("abc");
    if (c.error) {
      EXPECT_EQ(r.error(), *c.error) << c.location;
    } else {
      ASSERT_TRUE(r) << c.location << " " << api::api_error_debug(r.error());
      // The offset 3 already equals the size of abc, so there is nothing to send and 90 is not
      // reported either.
      EXPECT_EQ(progress, std::vector<int>{5});  // finished without any chunk
    }
  }
  EXPECT_EQ(methods("PATCH"), 0);
  EXPECT_EQ(methods("HEAD"), 0);
}

TEST_F(Transfer, CreationFailureUsesTheReplyText) {
  backend.fault("POST", "/api/desktop/transfers", fakes::Fault::status(413, Json{{"error", "Too big"}}));
  EXPECT_EQ(send("abc").error(), ApiError(ApiError::Http{413, "Too big"}));
  backend.fault("POST", "/api/desktop/transfers", fakes::Fault::html(500));
  EXPECT_EQ(send("abc").error(), ApiError(ApiError::Http{500, "Resumable upload could not start"}));
}

TEST_F(Transfer, AnInterruptedChunkContinuesFromTheBackEndsOffset) {
  uploads.set_chunk_size_header("1048576");
  const std::string bytes = pattern_bytes(3 * MiB);
  // The first PATCH is sent as a full MiB, of which the back end keeps 300000 bytes. The client
  // goes on from there, so after two more full chunks 3145728 - 300000 - 2097152 = 748576 bytes
  // are left for the last one.
  uploads.interrupt_next_patch(300000);
  auto id = send(bytes);
  ASSERT_TRUE(id) << api::api_error_debug(id.error());
  EXPECT_EQ(uploads.transfers().at(0).data, bytes);
  // The first chunk is cut after 300,000 bytes; full chunks follow from the back end's offset.
  EXPECT_EQ(uploads.patch_sizes(), (std::vector<std::uint64_t>{MiB, MiB, MiB, 3 * MiB - 300000 - 2 * MiB}));
  // The progress formula in integer arithmetic: 300000 of 3145728 bytes give 5 + 8 = 13, and the
  // next two chunks give 41 and 69.
  auto at = [](std::uint64_t offset) { return static_cast<int>(5 + offset * 85 / (3 * MiB)); };
  EXPECT_EQ(progress, (std::vector<int>{5, at(300000), at(300000 + MiB), at(300000 + 2 * MiB), 90}));
  // The back end's offset had moved, so the recovery goes on at once; delays belong to recoveries
  // without progress.
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(methods("HEAD"), 2);  // the start offset, and after the interruption
}

TEST_F(Transfer, RepeatedFailuresWithoutProgressGiveUpAfterThreeOffsetChecks) {
  // Ten interruptions that keep no byte are more than the client will try, so the limit has to
  // come from the client.
  uploads.interrupt_next_patch(0, 10);
  backend.clear_log();
  auto r = send("abcdef");
  EXPECT_EQ(r.error(), ApiError(ApiError::InvalidResponse{"Upload could not recover after repeated offset checks"}));
  // The first attempt and three more make four PATCH requests. Each of the first three failures is
  // followed by an offset check and a delay that grows by 150 ms; the fourth ends the transfer
  // with no further HEAD.
  EXPECT_EQ(sleeps, (std::vector<long>{150, 300, 450}));
  EXPECT_EQ(methods("PATCH"), 4);
  EXPECT_EQ(methods("HEAD"), 1 + 3);  // the start offset, then one per recovery
}

TEST_F(Transfer, AcknowledgementAndOffsetReplies) {
  struct Case {
    std::string patch_offset;                // Upload-Offset of the 204 reply ("" for none)
    std::optional<std::string> head_offset;  // Upload-Offset of HEAD after a 409
    int patch_status;
    std::string text;
  };
  // The content is 6 bytes in one chunk, so a 204 must acknowledge exactly 6. A missing or
  // unreadable offset ends the transfer at once, while 409 makes the client ask with HEAD, where 7
  // lies beyond the end.
  const std::vector<Case> cases{
      {"5", std::nullopt, 204, "Upload offset acknowledgement is invalid"},
      {"", std::nullopt, 204, "Upload offset missing"},
      {"x", std::nullopt, 204, "Upload offset missing"},
      {"", "7", 409, "Upload offset is larger than the file"},
  };
  for (const auto& c : cases) {
    backend.route("PATCH", "/api/desktop/transfers/([0-9a-f]{64})", [c](const FakeRequest&) {
      FakeReply r = FakeReply::bytes(c.patch_status, "", "text/plain");
      if (!c.patch_offset.empty()) r.headers.emplace_back("Upload-Offset", c.patch_offset);
      return r;
    });
    // The counter is shared with the handler, which stays registered after this loop round. The
    // first HEAD asks for the start offset and must get 0; later ones get the case's value.
    auto heads = std::make_shared<int>(0);
    backend.route("HEAD", "/api/desktop/transfers/([0-9a-f]{64})", [c, heads](const FakeRequest&) {
      FakeReply r = FakeReply::bytes(200, "", "text/plain");
      r.headers.emplace_back("Upload-Offset", (*heads)++ == 0 ? "0" : c.head_offset.value_or("0"));
      return r;
    });
    EXPECT_EQ(send("abcdef").error(), ApiError(ApiError::InvalidResponse{c.text})) << c.text;
  }
  backend.route("HEAD", "/api/desktop/transfers/([0-9a-f]{64})", [](const FakeRequest&) {
    FakeReply r = FakeReply::bytes(200, "", "text/plain");
    r.headers.emplace_back("Upload-Offset", "0");
    return r;
  });
  backend.route("PATCH", "/api/desktop/transfers/([0-9a-f]{64})", [](const FakeRequest&) {
    return FakeReply::json(400, Json{{"error", "Checksum mismatch"}});
  });
  EXPECT_EQ(send("abcdef").error(), ApiError(ApiError::Http{400, "Checksum mismatch"}));
}

TEST_F(Transfer, OffsetMovingBackwardsIsRefused) {
  uploads.set_chunk_size_header("2");
  int heads = 0;
  backend.route("HEAD", "/api/desktop/transfers/([0-9a-f]{64})", [&](const FakeRequest&) {
    FakeReply r = FakeReply::bytes(200, "", "text/plain");
    // Two bytes have been acknowledged when the second PATCH gets 409, so an answer of 1 would
    // undo confirmed content. The client refuses this rather than sending those bytes again.
    r.headers.emplace_back("Upload-Offset", heads++ == 0 ? "0" : "1");
    return r;
  });
  int patches = 0;
  backend.route("PATCH", "/api/desktop/transfers/([0-9a-f]{64})", [&](const FakeRequest&) {
    if (patches++ == 0) {
      FakeReply r = FakeReply::bytes(204, "", "text/plain");
      r.headers.emplace_back("Upload-Offset", "2");
      return r;
    }
    return FakeReply::bytes(409, "", "text/plain");
  });
  EXPECT_EQ(send("abcdef").error(), ApiError(ApiError::InvalidResponse{"Upload offset moved backwards"}));
}

// A file that changes between its digest and its chunks reaches the back end whole, but not as the
// file its metadata named: the registration is refused and the transfer removed.
TEST_F(Transfer, AFileChangedAfterItsDigestIsRefusedAtRegistration) {
  const std::string bytes = pattern_bytes(5 * MiB);
  api::ChunkReader read = [&](std::uint64_t offset, std::size_t length) -> api::Result<std::string> {
    std::string piece = bytes.substr(offset, length);
    // The length tells the two passes apart: the digest is read in pieces of at most 65536 bytes,
    // while the chunks here are 4 MiB and 1 MiB. A change to either read size can break this test.
    // Flipping a bit keeps the length, so the digest alone can reveal the difference.
    if (length > 65536) piece[0] = static_cast<char>(piece[0] ^ 1);  // the chunks, read after the digest
    return piece;
  };
  auto id = api::transfer_resumable_from(client, "result.png", "image/png", bytes.size(), read, nullptr, hooks);
  ASSERT_TRUE(id) << api::api_error_debug(id.error());
  ASSERT_TRUE(*id);
  auto registered =
      api::register_transferred_file(client, "POST", "/api/results", {{"userId", "u1"}}, "image", **id, nullptr);
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error(), ApiError(ApiError::Http{400, "Transferred file does not match its digest"}));
  ASSERT_EQ(uploads.transfers().size(), 1u);
  EXPECT_TRUE(uploads.transfers()[0].deleted);
  EXPECT_TRUE(uploads.results().empty());
}

TEST_F(Transfer, DeleteSendsNothingForABadId) {
  api::delete_transfer(client, std::string(63, 'a'));
  api::delete_transfer(client, std::string(64, 'g'));
  EXPECT_EQ(methods("DELETE"), 0);
  api::delete_transfer(client, hex64());
  EXPECT_EQ(methods("DELETE"), 1);
}

TEST_F(Transfer, FileSourceReadsChunksByOffset) {
  const std::string bytes = pattern_bytes(9 * MiB, 3);
  auto path = data.root() / "clip.mp4";
  ASSERT_TRUE(fsutil::write_file_atomic(path, bytes));
  backend.route("POST", "/api/results/u1/r1/animated", [](const FakeRequest& r) {
    return FakeReply::json(200, Json{{"fields", r.parts.size()}});
  });
  auto reply = api::upload_file_resumable(client, "POST", "/api/results/u1/r1/animated", {},
                                          {"animated", "animated.mp4", "video/mp4", path}, 104857600,
                                          [this](std::uint8_t p) { progress.push_back(p); });
  ASSERT_TRUE(reply) << api::api_error_debug(reply.error());
  EXPECT_EQ(uploads.transfers().at(0).data, bytes);
  EXPECT_TRUE(uploads.transfers().at(0).deleted);
  EXPECT_EQ(progress.back(), 100);
}

// ---- a real tus server ----

class TusServer {
 public:
  // Starts the server script under node and waits for it to write its port number to a file.
  // Missing node or packages set skip_; a failed pipe or start leaves the port at 0, which the
  // test treats as a failure instead of a skip. The pipe on the server's standard input ties its
  // life to this object.
  TusServer() {
    script_ = std::filesystem::path(SOURCE_DIR) / "tests/fakes/tus/tus_server.js";
    if (!platform::program_available("node")) {
      skip_ = "node is not installed";
      return;
    }
    if (!std::filesystem::exists(script_.parent_path() / "node_modules/@tus/server")) {
      skip_ = "the tus server packages are not installed (run scripts/setup)";
      return;
    }
    auto port_file = dir_.path() / "port";
    std::filesystem::create_directories(dir_.path() / "store");
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // The child must not keep the writing end: with its own copy open, it would never see its
    // input close.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // argv holds pointers into these strings, so they have to stay alive until the spawn call has
    // returned.
    std::string store = (dir_.path() / "store").string(), port = port_file.string(), script = script_.string();
    std::vector<char*> argv{const_cast<char*>("node"), script.data(), store.data(), port.data(), nullptr};
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    // The writing end stays open for the life of the server. Close-on-exec keeps it out of
    // programs started later, whose copy would hold the pipe open after the destructor has closed
    // this one.
    stdin_ = fds[1];
    ::fcntl(stdin_, F_SETFD, FD_CLOEXEC);
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline && !std::filesystem::exists(port_file)) {
      std::this_thread::sleep_for(20ms);
    }
    std::ifstream in(port_file);
    in >> port_number_;
  }
  // Closing the input and SIGTERM both ask the server to end. waitpid then collects it before the
  // members are destroyed, so it is gone when dir_ goes.
  ~TusServer() {
    if (stdin_ >= 0) ::close(stdin_);  // the server ends when its input closes
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  const std::string& skip_reason() const { return skip_; }
  int port() const { return port_number_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_number_) + "/"; }

 private:
  test_support::TempDir dir_;
  std::filesystem::path script_;
  std::string skip_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_number_ = 0;
};

TEST(TusPeer, TransfersToARealTusServerAndResynchronisesItsOffset) {
  TusServer tus;
  REQUIRE_AVAILABLE(tus.skip_reason().empty(), tus.skip_reason());
  ASSERT_GT(tus.port(), 0) << "the tus server did not start";

  // Directly against the server.
  auto direct = api::new_client(tus.origin()).value();
  const std::string bytes = pattern_bytes(9 * MiB, 11);
  std::vector<int> progress;
  auto id =
      api::transfer_resumable(direct, "result.png", "image/png", bytes, [&](std::uint8_t p) { progress.push_back(p); });
  ASSERT_TRUE(id) << api::api_error_debug(id.error());
  ASSERT_TRUE(*id);
  // 9 MiB go in chunks of 4, 4 and 1 MiB: 340 / 9 gives 37 and 680 / 9 gives 75, so 42 and 80 lie
  // between 5 and 90.
  EXPECT_EQ(progress, (std::vector<int>{5, 5 + 4 * 85 / 9, 5 + 8 * 85 / 9, 90}));
  auto offset = api::fetch_transfer_offset(
      direct, tus.origin() + "api/desktop/transfers/" + **id,
      api::transfer::metadata_text("result.png", "image/png", api::sha256_bytes_hex(bytes)), bytes.size());
  EXPECT_EQ(offset.value(), bytes.size());

  // Through a loopback relay that hands the server only part of one chunk and then drops the
  // connection: the client must ask the real server for its offset and go on from there.
  fakes::FakeBackend relay;
  httplib::Client upstream("127.0.0.1", tus.port());
  std::atomic<int> patches{0};
  std::atomic<std::size_t> cut_at{0};
  auto forward = [&](const FakeRequest& r) {
    httplib::Headers headers;
    for (const auto& [k, v] : r.headers) {
      // Host and the address entries belong to the first connection. Content-Length and
      // Content-Type are set anew by the upstream call, since the body may have been shortened.
      if (k == "Host" || k == "Content-Length" || k == "Content-Type" || k == "REMOTE_ADDR" || k == "REMOTE_PORT" ||
          k == "LOCAL_ADDR" || k == "LOCAL_PORT")
        continue;
      headers.emplace(k, v);
    }
    std::string body = r.body;
    bool drop = false;
    // Only PATCH requests reach the counter, because && stops earlier for the others; the value 1
    // therefore means the second chunk.
    if (r.method == "PATCH" && patches++ == 1) {
      // A third of the 4 MiB chunk is 1398101 bytes; the server receives these although the client
      // will see a failure.
      cut_at = body.size() / 3;
      body.resize(cut_at);
      drop = true;
    }
    auto send = [&]() -> httplib::Result {
      if (r.method == "OPTIONS") return upstream.Options(r.path.c_str(), headers);
      if (r.method == "POST") return upstream.Post(r.path.c_str(), headers, body, "application/octet-stream");
      if (r.method == "HEAD") return upstream.Head(r.path.c_str(), headers);
      if (r.method == "PATCH") return upstream.Patch(r.path.c_str(), headers, body, "application/offset+octet-stream");
      return upstream.Delete(r.path.c_str(), headers);
    };
    httplib::Result res = send();
    if (!res) return FakeReply::bytes(502, "relay failed", "text/plain");
    if (drop) {
      // The body is far longer than the 10 bytes after which the connection drops, so the client
      // gets a broken reply and cannot tell how much arrived.
      FakeReply dropped = FakeReply::json(200, Json{{"padding", std::string(4096, 'x')}});
      dropped.drop_after = 10;
      return dropped;
    }
    FakeReply reply = FakeReply::bytes(res->status, res->body, "text/plain");
    for (const auto& [k, v] : res->headers) {
      if (k == "Content-Length" || k == "Content-Type" || k == "Connection" || k == "Keep-Alive" || k == "Date")
        continue;
      reply.headers.emplace_back(k, v);
    }
    return reply;
  };
  for (const char* m : {"OPTIONS", "POST", "HEAD", "PATCH", "DELETE"}) {
    relay.route(m, "/api/desktop/transfers(/[0-9a-f]{64})?", forward);
  }
  auto through = upload_test::signed_in_client(relay);
  progress.clear();
  auto resumed = api::transfer_resumable(through, "result.png", "image/png", bytes,
                                         [&](std::uint8_t p) { progress.push_back(p); });
  ASSERT_TRUE(resumed) << api::api_error_debug(resumed.error());
  ASSERT_TRUE(*resumed);
  // The client must resume at 4194304 + 1398101 = 5592405, which reports 5 + 50 = 55. The
  // remaining 3844779 bytes fit in one chunk, so the branch below adds nothing with these sizes
  // and the list is 5, 42, 55, 90.
  const std::uint64_t resync = 4 * MiB + cut_at;
  std::vector<int> expected{5, 5 + 4 * 85 / 9, static_cast<int>(5 + resync * 85 / (9 * MiB))};
  if (resync + 4 * MiB < 9 * MiB) expected.push_back(static_cast<int>(5 + (resync + 4 * MiB) * 85 / (9 * MiB)));
  expected.push_back(90);
  EXPECT_EQ(progress, expected);
  int heads_after_cut = 0;
  for (const auto& r : relay.requests()) heads_after_cut += r.method == "HEAD";
  EXPECT_EQ(heads_after_cut, 2);  // the start offset, and the resynchronisation
  // The server holds the whole content.
  auto final_offset = api::fetch_transfer_offset(
      direct, tus.origin() + "api/desktop/transfers/" + **resumed,
      api::transfer::metadata_text("result.png", "image/png", api::sha256_bytes_hex(bytes)), bytes.size());
  EXPECT_EQ(final_offset.value(), bytes.size());
}

}  // namespace
