#include "uploads/local_share.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "base/uuid.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using local_share::ByteRange;
using local_share::RangeKind;

void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

void set_age(const fs::path& p, int seconds_ago) {
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

TEST(LocalShareRange, ParseTable) {
  struct Case {
    const char* spec;
    std::optional<ByteRange> range;
  } cases[] = {
      {"0-99", ByteRange{RangeKind::FromTo, 0, 99}},
      {" 5 - ", ByteRange{RangeKind::From, 5, 0}},
      {"-500", ByteRange{RangeKind::Suffix, 500, 0}},
      {"+7-+9", ByteRange{RangeKind::FromTo, 7, 9}},
      {"0-99, 200-299", ByteRange{RangeKind::From, 0, 0}},
      {"10-99999999999999999999999", ByteRange{RangeKind::From, 10, 0}},
      {"abc-1", std::nullopt},
      {"-", std::nullopt},
      {"12", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(local_share::parse_range(c.spec), c.range) << c.spec;
}

TEST(LocalShareRange, SpanTable) {
  struct Case {
    std::uint64_t size;
    std::optional<ByteRange> range;
    bool partial;
    std::uint64_t start, length;
  } cases[] = {
      {300, ByteRange{RangeKind::Suffix, 500, 0}, true, 0, 300},
      {300, ByteRange{RangeKind::Suffix, 100, 0}, true, 200, 100},
      {300, ByteRange{RangeKind::From, 400, 0}, false, 0, 300},
      {300, ByteRange{RangeKind::FromTo, 100, 50}, false, 0, 300},
      {300, ByteRange{RangeKind::FromTo, 100, 1000}, true, 100, 200},
      {0, ByteRange{RangeKind::From, 0, 0}, false, 0, 0},
      {300, std::nullopt, false, 0, 300},
  };
  for (const auto& c : cases) {
    auto s = local_share::span_for(c.size, c.range);
    EXPECT_EQ(s.partial, c.partial);
    EXPECT_EQ(s.start, c.start);
    EXPECT_EQ(s.length, c.length);
  }
}

TEST(LocalShareText, DecodingQueriesAndEscaping) {
  EXPECT_EQ(local_share::decode_file_name("a+b.png").value(), "a+b.png");
  EXPECT_EQ(local_share::decode_file_name("a%20b.png").value(), "a b.png");
  EXPECT_EQ(local_share::decode_file_name("%+A").value(), "\n");
  EXPECT_EQ(local_share::decode_file_name("%E0%B8%81").value(), "\xE0\xB8\x81");
  EXPECT_FALSE(local_share::decode_file_name("a%2"));
  EXPECT_FALSE(local_share::decode_file_name("a%zz"));
  EXPECT_FALSE(local_share::decode_file_name("%ff"));
  EXPECT_EQ(local_share::query_value("x&FOLDER=Originals&folder=Prints", "folder").value(), "Originals");
  EXPECT_FALSE(local_share::query_value("folder", "folder"));
  EXPECT_EQ(local_share::escape_html("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
  EXPECT_EQ(local_share::content_type_for("a.MOV"), "video/quicktime");
  EXPECT_EQ(local_share::content_type_for("a"), "application/octet-stream");
  std::string token = local_share::new_share_token();
  EXPECT_EQ(token.size(), 48u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
}

class LocalShareFolder : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  fs::path event() { return dir.path() / "event"; }
};

TEST_F(LocalShareFolder, ListsPrintsOriginalsAndClips) {
  std::string older = uuid::new_v4(), newer = uuid::new_v4();
  write(event() / older / "result.jpg", "j");
  write(event() / older / "ORIGINAL-2.JPG", "o");
  write(event() / older / "original-10.png", "o");
  write(event() / older / "original-3.jpeg", "o");
  write(event() / newer / "result.png", "p");
  write(event() / newer / "result.jpg", "j");
  write(event() / "not-a-uuid" / "result.png", "p");
  write(event() / "Animated" / "clip.MP4", "m");
  write(event() / "Animated" / "notes.txt", "t");
  set_age(event() / older, 100);
  set_age(event() / newer, 10);
  auto folders = local_share::list_folders(event());
  ASSERT_EQ(folders.size(), 3u);
  ASSERT_EQ(folders[0].files.size(), 2u);
  EXPECT_EQ(folders[0].files[0].name, newer + ".png");
  EXPECT_EQ(folders[0].files[0].download_name, "photo-1.png");
  EXPECT_EQ(folders[0].files[1].name, older + ".jpg");
  EXPECT_EQ(folders[0].files[1].download_name, "photo-2.jpg");
  ASSERT_EQ(folders[1].files.size(), 2u);
  EXPECT_EQ(folders[1].files[0].name, older + "-original-1.JPG");  // byte order: "ORIGINAL-2" < "original-10"
  EXPECT_EQ(folders[1].files[0].download_name, "original-2-1.JPG");
  EXPECT_EQ(folders[1].files[1].download_name, "original-2-2.png");
  ASSERT_EQ(folders[2].files.size(), 1u);
  EXPECT_EQ(folders[2].files[0].name, "clip.MP4");
  EXPECT_EQ(folders[2].files[0].download_name, "recording-1.MP4");
}

TEST_F(LocalShareFolder, PagesAndTabs) {
  for (int i = 0; i < 61; ++i) write(event() / uuid::new_v4() / "result.png", "p");
  auto folders = local_share::list_folders(event());
  auto page = [&](const char* q) { return local_share::render_gallery_page("Gala <1>", "tok", folders, q); };
  EXPECT_NE(page("").find("<span>1 / 2</span>"), std::string::npos);
  EXPECT_NE(page("page=0").find("<span>1 / 2</span>"), std::string::npos);
  EXPECT_NE(page("page=abc").find("<span>1 / 2</span>"), std::string::npos);
  std::string last = page("page=99");
  EXPECT_NE(last.find("<span>2 / 2</span>"), std::string::npos);
  EXPECT_NE(last.find("href=\"/tok/?page=1\">Previous</a>"), std::string::npos);
  EXPECT_EQ(last.find(">Next</a>"), std::string::npos);
  EXPECT_NE(last.find("<title>pellandro · Gala &lt;1&gt;</title>"), std::string::npos);
  EXPECT_NE(page("folder=originals").find("aria-current=\"true\">Prints"), std::string::npos);
  std::string originals = page("FOLDER=Originals");
  EXPECT_NE(originals.find("aria-current=\"true\">Originals <span>0</span>"), std::string::npos);
  EXPECT_NE(originals.find("No photos yet. Refresh after the next capture."), std::string::npos);
  EXPECT_NE(originals.find("href=\"/tok/?page=1&folder=Originals\">Refresh"), std::string::npos);
}

// A minimal client: sends raw bytes to 127.0.0.1:port and reads until the server closes.
std::string http_exchange(std::uint16_t port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return "connect failed";
  }
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  for (std::size_t i = 0; i < request.size(); i += 7) {  // in small pieces
    ::send(fd, request.data() + i, std::min<std::size_t>(7, request.size() - i), MSG_NOSIGNAL);
  }
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

TEST_F(LocalShareFolder, ServesOverHttp) {
  std::string id = uuid::new_v4();
  std::string body(300, 'x');
  write(event() / id / "result.png", body);
  auto server = local_share::start_server(event(), "acct", "ev1", "  Gala  ", "127.0.0.1");
  ASSERT_TRUE(server) << server.error().text;
  const std::string url = (*server)->urls.at(0);
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u);
  std::string base = url.substr(url.find('/', 7));
  std::uint16_t port = (*server)->port;
  EXPECT_EQ((*server)->event_name, "Gala");

  std::string page = http_exchange(port, "GET " + base + " HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\nConnection: close\r\nCache-Control: no-store\r\n", 0), 0u);
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(page.find(id + ".png"), std::string::npos);

  std::string ranged =
      http_exchange(port, "GET " + base + id + ".png?download=1 HTTP/1.1\r\nRange: bytes=-500\r\n\r\n");
  EXPECT_EQ(ranged.rfind("HTTP/1.1 206 Partial Content\r\n", 0), 0u);
  EXPECT_NE(ranged.find("Content-Range: bytes 0-299/300\r\n"), std::string::npos);
  EXPECT_NE(ranged.find("Content-Disposition: attachment; filename=\"photo-1.png\""), std::string::npos);
  EXPECT_EQ(ranged.substr(ranged.size() - 300), body);

  std::string head = http_exchange(port, "HEAD " + base + id + ".png HTTP/1.1\r\n\r\n");
  EXPECT_NE(head.find("Content-Length: 300\r\n"), std::string::npos);
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");

  EXPECT_EQ(http_exchange(port, "get " + base + " HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 405 Method Not Allowed", 0), 0u);
  EXPECT_NE(http_exchange(port, "POST / HTTP/1.1\r\n\r\n").find("Allow: GET, HEAD\r\n"), std::string::npos);
  EXPECT_EQ(
      http_exchange(port, "GET " + base.substr(0, base.size() - 1) + " HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 404", 0), 0u);
  EXPECT_EQ(http_exchange(port, "GET " + base + "missing.png HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 404", 0), 0u);
  EXPECT_EQ(http_exchange(port, std::string(8193, 'a')).rfind("HTTP/1.1 400 Bad Request", 0), 0u);

  // A new share gets a new port and token; the old one stops answering once dropped.
  auto second = local_share::start_server(event(), "acct", "ev1", "Gala", "127.0.0.1");
  ASSERT_TRUE(second);
  EXPECT_NE((*second)->urls[0], url);
  server->reset();
  EXPECT_EQ(http_exchange(port, "GET " + base + " HTTP/1.1\r\n\r\n"), "connect failed");
}

TEST(LocalShareStart, RefusesBadInput) {
  EXPECT_EQ(local_share::start_server("/tmp", "a/b", "ev", "Gala", "127.0.0.1").error().text, "Invalid Event");
  EXPECT_EQ(local_share::start_server("/tmp", "acct", "ev", "   ", "127.0.0.1").error().text, "Invalid Event");
}

}  // namespace
