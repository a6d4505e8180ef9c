// The update feed: manifest parser, version rule, installer names, feed addresses, and the
// download against a fake feed on 127.0.0.1.
#include "core/auto_update.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "test_support.h"

namespace {

using auto_update::UpdateManifest;
namespace fs = std::filesystem;

const std::string kSha(88, 'A');  // shape of a Base64 SHA-512

struct ParseCase {
  const char* name;
  std::string text;
  std::string error;  // empty: success with the fields below
  std::string file = {};
  std::optional<std::uint64_t> size = {};
  std::string version = "0.10.9";
};

class ParseManifest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseManifest, Case) {
  const ParseCase& c = GetParam();
  auto m = auto_update::parse_manifest(c.text);
  if (!c.error.empty()) {
    ASSERT_FALSE(m) << m->file_name;
    EXPECT_EQ(m.error(), c.error);
    return;
  }
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, c.version);
  EXPECT_EQ(m->file_name, c.file);
  EXPECT_EQ(m->size, c.size);
  EXPECT_EQ(m->sha512, kSha);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseManifest,
    ::testing::Values(
        ParseCase{"top_level_wins_over_files",
                  "version: 0.10.9\nfiles:\n  - url: list.exe\n    sha512: " + kSha +
                      "\n    size: 5000\npath: top.exe\nsha512: " + kSha + "\nsize: 4000\n",
                  "", "top.exe", 4000},
        ParseCase{"first_complete_entry_of_list",
                  "version: '0.10.9'\nfiles:\n  - url: no-sum.exe\n  - url: a.exe\n    sha512: \"" + kSha +
                      "\"\n    size: +2048\n  - url: b.exe\n    sha512: " + kSha + "\n",
                  "", "a.exe", 2048},
        ParseCase{"crlf_comments_and_later_path_key",
                  "# feed\r\nversion: 0.10.9\r\nfiles:\r\n- url: x.exe\r\n  path: y.exe\r\n  sha512: " + kSha + "\r\n",
                  "", "y.exe", std::nullopt},
        ParseCase{"unparsable_size_is_absent", "version: 0.10.9\npath: a.exe\nsha512: " + kSha + "\nsize: 12kb\n", "",
                  "a.exe", std::nullopt},
        ParseCase{"indented_line_outside_files_ignored",
                  "version: 0.10.9\n  path: ignored.exe\npath: a.exe\nsha512: " + kSha + "\n", "", "a.exe",
                  std::nullopt},
        ParseCase{"no_installer", "version: 0.10.9\nfiles:\n  - url: a.exe\n",
                  "Update manifest has no installer entry"},
        ParseCase{"no_version", "path: a.exe\nsha512: " + kSha + "\n", "Update manifest version missing"},
        ParseCase{"version_not_numeric", "version: v1.0\npath: a.exe\nsha512: " + kSha + "\n",
                  "Update version is invalid"},
        ParseCase{"version_bad_char", "version: 1.0/2\npath: a.exe\nsha512: " + kSha + "\n",
                  "Update version is invalid"},
        ParseCase{"path_separator", "version: 0.10.9\npath: ../a.exe\nsha512: " + kSha + "\n",
                  "Update manifest file name is unsafe"},
        ParseCase{"short_checksum", "version: 0.10.9\npath: a.exe\nsha512: abc\n",
                  "Update manifest checksum is invalid"},
        ParseCase{"checksum_bad_char", "version: 0.10.9\npath: a.exe\nsha512: " + std::string(50, '!') + "\n",
                  "Update manifest checksum is invalid"},
        ParseCase{"size_zero", "version: 0.10.9\npath: a.exe\nsha512: " + kSha + "\nsize: 0\n",
                  "Update manifest size is invalid"},
        ParseCase{"size_too_big", "version: 0.10.9\npath: a.exe\nsha512: " + kSha + "\nsize: 536870913\n",
                  "Update manifest size is invalid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateVersion, Comparison) {
  struct C {
    const char* current;
    const char* candidate;
    bool newer;
  } cases[] = {
      {"0.10.8", "0.10.9", true},   {"0.10.8", "0.10.8", false},      {"0.10.8", "0.10.8-beta", false},
      {"0.10.8", "0.10.10", true},  {"0.10.8", "0.9.99", false},      {"0.10.8", "0.11", true},
      {"0.10", "0.10.0", false},    {"0.10.8", "1.0.0+build7", true}, {"0.10.8", "0.10.x", false},
      {"0.10.8", "0.10.8.1", true}, {"1.2.3", "1.2", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(auto_update::is_newer_version(c.current, c.candidate), c.newer) << c.current << " vs " << c.candidate;
}

TEST(UpdateInstallerName, Rule) {
  EXPECT_TRUE(auto_update::is_safe_installer_name("Pellandro-Setup-0.10.9.exe"));
  EXPECT_TRUE(auto_update::is_safe_installer_name("a."));          // empty extension
  EXPECT_TRUE(auto_update::is_safe_installer_name("a.12345678"));  // eight characters
  EXPECT_FALSE(auto_update::is_safe_installer_name("a.123456789"));
  EXPECT_FALSE(auto_update::is_safe_installer_name("dir/a.exe"));
  EXPECT_FALSE(auto_update::is_safe_installer_name("dir\\a.exe"));
  EXPECT_FALSE(auto_update::is_safe_installer_name(".."));
  EXPECT_FALSE(auto_update::is_safe_installer_name(".exe"));
  EXPECT_FALSE(auto_update::is_safe_installer_name("setup"));
  EXPECT_FALSE(auto_update::is_safe_installer_name("set up.exe"));
  EXPECT_FALSE(auto_update::is_safe_installer_name(std::string(197, 'a') + ".exe"));
  EXPECT_EQ(auto_update::unquote("'x'"), "x");
  EXPECT_EQ(auto_update::unquote("\"x'"), "\"x'");
  EXPECT_EQ(auto_update::unquote("\""), "\"");
}

TEST(UpdateFeed, BaseAddress) {
  EXPECT_EQ(auto_update::feed_base_url("https://h.example/release"), "https://h.example/release/");
  EXPECT_EQ(auto_update::feed_base_url("https://h.example/release//"), "https://h.example/release/");
  EXPECT_EQ(auto_update::feed_base_url("http://127.0.0.1:8080/r"), "http://127.0.0.1:8080/r/");
  EXPECT_EQ(auto_update::feed_base_url("http://localhost/r"), "http://localhost/r/");
  EXPECT_EQ(auto_update::feed_base_url("http://example.com/release").error(), "Update feed must use HTTPS");
  EXPECT_EQ(auto_update::feed_base_url("ftp://example.com/release").error(), "Update feed must use HTTPS");
  EXPECT_EQ(auto_update::feed_base_url("https://h.example/release?x=1").error(), "Update feed URL is invalid");
  EXPECT_EQ(auto_update::feed_base_url("https://h.example/release#top").error(), "Update feed URL is invalid");
  EXPECT_FALSE(auto_update::feed_base_url("not a url"));
}

std::string sha512_b64(std::string_view data) {
  unsigned char md[64];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha512(), nullptr);
  std::string out(88, '\0');
  out.resize(
      static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), md, static_cast<int>(n))));
  return out;
}

// A feed on 127.0.0.1 serving /release/latest.yml and installers.
class FakeFeed {
 public:
  FakeFeed() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakeFeed() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path = "/release") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  httplib::Server& server() { return server_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(UpdateFeed, FetchManifest) {
  FakeFeed feed;
  std::string manifest = "version: 0.10.9\npath: setup.exe\nsha512: " + kSha + "\n";
  feed.server().Get("/release/latest.yml",
                    [&](const httplib::Request&, httplib::Response& res) { res.set_content(manifest, "text/yaml"); });
  feed.server().Get("/big/latest.yml", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(65537, '#'), "text/yaml");
  });
  feed.server().Get("/down/latest.yml", [&](const httplib::Request&, httplib::Response& res) { res.status = 500; });

  for (const char* path : {"/release", "/release/"}) {
    auto m = auto_update::fetch_manifest(feed.url(path), "0.10.8");
    ASSERT_TRUE(m) << m.error();
    ASSERT_TRUE(m->has_value());
    EXPECT_EQ((*m)->file_name, "setup.exe");
  }
  auto same = auto_update::fetch_manifest(feed.url(), "0.10.9");
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->has_value());
  EXPECT_EQ(auto_update::fetch_manifest(feed.url("/big"), "0.10.8").error(), "Update manifest is too large");
  EXPECT_EQ(auto_update::fetch_manifest(feed.url("/down"), "0.10.8").error(),
            "Update feed returned 500 Internal Server Error");
  EXPECT_EQ(auto_update::fetch_manifest(feed.url("/missing"), "0.10.8").error(), "Update feed returned 404 Not Found");
}

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
  return out;
}

TEST(UpdateDownload, VerifiesSizeAndChecksumAndLeavesNoTemporaryFile) {
  test_support::TempDir dir;
  FakeFeed feed;
  const std::string body(3000, 'x');
  const std::string small(1023, 'y');
  feed.server().Get("/release/setup.exe", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  feed.server().Get("/release/small.exe", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(small, "application/octet-stream");
  });
  feed.server().Get("/release/stream.exe", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
      sink.write(body.data(), body.size());
      sink.done();
      return true;
    });
  });

  struct C {
    const char* name;
    UpdateManifest manifest;
    std::string error;
  } cases[] = {
      {"ok", {"0.10.9", "setup.exe", sha512_b64(body), 3000}, ""},
      {"ok_without_size", {"0.10.9", "setup.exe", sha512_b64(body), std::nullopt}, ""},
      {"checksum", {"0.10.9", "setup.exe", sha512_b64("other"), 3000}, "Update checksum does not match the feed"},
      {"declared_size",
       {"0.10.9", "setup.exe", sha512_b64(body), 2999},
       "Update installer size does not match the feed"},
      {"streamed_past_size", {"0.10.9", "stream.exe", sha512_b64(body), 1500}, "Update installer is too large"},
      {"too_small", {"0.10.9", "small.exe", sha512_b64(small), std::nullopt}, "Update installer is too small"},
      {"not_found", {"0.10.9", "gone.exe", sha512_b64(body), std::nullopt}, "Update download returned 404 Not Found"},
      {"unsafe", {"0.10.9", "../setup.exe", sha512_b64(body), std::nullopt}, "Update manifest file name is unsafe"},
      {"size_zero", {"0.10.9", "setup.exe", sha512_b64(body), 0}, "Update size is invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path updates = dir.path() / c.name / "updates";
    auto got = auto_update::download_installer(feed.url(), c.manifest, updates);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, updates / "update-0.10.9.exe");
      EXPECT_EQ(files_in(updates), std::vector<fs::path>{"update-0.10.9.exe"});
      EXPECT_EQ(fs::file_size(*got), body.size());
      EXPECT_NE(fs::status(*got).permissions() & fs::perms::owner_exec, fs::perms::none);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.error);
      EXPECT_TRUE(files_in(updates).empty());
    }
  }
}

TEST(UpdateDownload, ReplacesAnEarlierDownloadOfTheSameVersion) {
  test_support::TempDir dir;
  FakeFeed feed;
  const std::string body(2048, 'z');
  feed.server().Get("/release/setup.exe", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  fs::create_directories(dir.path() / "updates");
  { std::ofstream(dir.path() / "updates" / "update-0.10.9.exe") << "old"; }
  auto got = auto_update::download_installer(feed.url(), {"0.10.9", "setup.exe", sha512_b64(body), std::nullopt},
                                             dir.path() / "updates");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(fs::file_size(*got), body.size());
}

}  // namespace

namespace {

// A server on 127.0.0.1 that answers every request with one fixed head and closes the connection
// (a body the head declares and never sends).
class HeadOnlyServer {
 public:
  explicit HeadOnlyServer(std::string head) : head_(std::move(head)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(listener_, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = ::read(c, buf, sizeof buf);
          if (n <= 0) break;
          request.append(buf, static_cast<std::size_t>(n));
        }
        (void)!::write(c, head_.data(), head_.size());
        ::close(c);
      }
    });
  }
  ~HeadOnlyServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/release"; }

 private:
  std::string head_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

// A reply that declares more than the feed may send is too large, though no byte of it came.
TEST(UpdateFeed, AnOversizedDeclaredLengthIsTooLargeBeforeTheTransferEnds) {
  HeadOnlyServer oversized("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n");
  EXPECT_EQ(auto_update::fetch_manifest(oversized.url(), "0.10.8").error(), "Update manifest is too large");
  test_support::TempDir dir;
  auto got = auto_update::download_installer(oversized.url(), {"0.10.9", "setup.exe", kSha, std::nullopt},
                                             dir.path() / "updates");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Update installer is too large");
  EXPECT_TRUE(files_in(dir.path() / "updates").empty());
  // A length within the limits that never arrives stays the transfer's own failure.
  HeadOnlyServer short_body("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n");
  auto cut = auto_update::download_installer(short_body.url(), {"0.10.9", "setup.exe", kSha, std::nullopt},
                                             dir.path() / "updates");
  ASSERT_FALSE(cut);
  EXPECT_NE(cut.error().find("transfer closed"), std::string::npos) << cut.error();
  EXPECT_TRUE(files_in(dir.path() / "updates").empty());
}
