#include "uploads/local_share.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "base/uuid.h"
#include "image/codec.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using local_share::ByteRange;
using local_share::RangeKind;

void put_file(const fs::path& p, const std::string& bytes) {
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

  // The share of the Event folder on the loopback address, as the tests of its connection slots
  // start it: its port and the path of its first page ("/<token>/").
  std::unique_ptr<local_share::LocalShareServer> share;
  std::uint16_t port = 0;
  std::string base;
  void start_share(local_share::Timeouts timeouts = {}) {
    auto server = local_share::start_server(event(), "acct", "ev1", "Gala", "127.0.0.1", timeouts);
    ASSERT_TRUE(server) << server.error().text;
    share = std::move(*server);
    port = share->port;
    const std::string& url = share->urls.at(0);
    base = url.substr(url.find('/', 7));
  }
  // A whole request head for the first page.
  std::string page_request() const { return "GET " + base + " HTTP/1.1\r\nHost: x\r\n\r\n"; }
};

TEST_F(LocalShareFolder, ListsPrintsOriginalsAndClips) {
  std::string older = uuid::new_v4(), newer = uuid::new_v4();
  put_file(event() / older / "result.jpg", "j");
  put_file(event() / older / "ORIGINAL-2.JPG", "o");
  put_file(event() / older / "original-10.png", "o");
  put_file(event() / older / "original-3.jpeg", "o");
  put_file(event() / newer / "result.png", "p");
  put_file(event() / newer / "result.jpg", "j");
  put_file(event() / "not-a-uuid" / "result.png", "p");
  put_file(event() / "Animated" / "clip.MP4", "m");
  put_file(event() / "Animated" / "notes.txt", "t");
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

// A file request looks only where its name can come from; it must find exactly what the full
// listing lists, and nothing else.
TEST_F(LocalShareFolder, FindsWhatTheListingListsAndNothingElse) {
  std::string both = uuid::new_v4(), jpg_only = uuid::new_v4(), bare = uuid::new_v4();
  std::string hex32 = uuid::new_v4();
  std::erase(hex32, '-');
  put_file(event() / both / "result.png", "p");
  put_file(event() / both / "result.jpg", "j");
  put_file(event() / both / "original-1.png", "o");
  put_file(event() / both / "ORIGINAL-2.JPG", "o");
  put_file(event() / jpg_only / "result.jpg", "j");
  put_file(event() / bare / "original-1.jpg", "o");
  put_file(event() / hex32 / "result.png", "p");
  put_file(event() / hex32 / "original-1.png", "o");
  put_file(event() / "not-a-uuid" / "result.png", "p");
  put_file(event() / "Animated" / "clip.mp4", "m");
  put_file(event() / "Animated" / "loop.GIF", "g");
  set_age(event() / both, 30);
  set_age(event() / jpg_only, 20);
  set_age(event() / bare, 10);
  set_age(event() / "Animated" / "clip.mp4", 50);

  std::size_t listed = 0;
  for (const auto& folder : local_share::list_folders(event())) {
    for (const auto& f : folder.files) {
      ++listed;
      auto found = local_share::find_file(event(), f.name);
      ASSERT_TRUE(found) << f.name;
      EXPECT_EQ(found->download_name, f.download_name) << f.name;
      EXPECT_EQ(found->path, f.path) << f.name;
    }
  }
  EXPECT_EQ(listed, 9u);
  for (const std::string& miss :
       {both + ".jpg", both + ".PNG", both + "-original-3.png", both + "-original-1.jpeg", jpg_only + ".png",
        bare + ".png", std::string("not-a-uuid.png"), both, both + "/result.png", std::string("clip.MP4"),
        std::string("Animated/clip.mp4"), std::string()}) {
    EXPECT_FALSE(local_share::find_file(event(), miss)) << miss;
  }
}

// The listing the share keeps between requests answers every page and file as a fresh listing
// made at that moment does, through every kind of change to the Event's folders.
TEST_F(LocalShareFolder, KeptListingAnswersAsAFreshOne) {
  auto index = local_share::ShareIndex::create(event());
  ASSERT_TRUE(index);  // the system gives folder watches
  std::string a = uuid::new_v4(), b = uuid::new_v4(), c = uuid::new_v4(), d = uuid::new_v4();
  auto same_as_fresh = [&](const std::string& step) {
    SCOPED_TRACE(step);
    auto fresh = local_share::list_folders(event());
    for (const char* q : {"", "page=2", "folder=Originals", "folder=Animated", "folder=Originals&page=2", "page=9"}) {
      auto kept = index->page("Gala", "tok", q);
      ASSERT_TRUE(kept) << q;
      EXPECT_EQ(*kept, local_share::render_gallery_page("Gala", "tok", fresh, q)) << q;
    }
    std::vector<std::string> names = {a + ".png", c + ".jpg", d + "-original-1.jpg", "clip.mp4", "gone.gif"};
    for (const auto& folder : fresh)
      for (const auto& f : folder.files) names.push_back(f.name);
    for (const auto& name : names) {
      auto kept = index->find(name);
      ASSERT_TRUE(kept) << name;
      auto expected = local_share::find_file(event(), name);
      ASSERT_EQ(kept->has_value(), expected.has_value()) << name;
      if (expected) {
        EXPECT_EQ((*kept)->download_name, expected->download_name) << name;
        EXPECT_EQ((*kept)->path, expected->path) << name;
      }
    }
  };
  same_as_fresh("no Event folder yet");
  put_file(event() / a / "result.png", "p");
  put_file(event() / a / "original-1.jpg", "o");
  put_file(event() / b / "result.jpg", "j");
  put_file(event() / "not-a-uuid" / "result.png", "p");
  set_age(event() / a, 300);
  set_age(event() / b, 200);
  same_as_fresh("two Results");
  for (int i = 0; i < 70; ++i) put_file(event() / uuid::new_v4() / "result.png", "p");
  same_as_fresh("seventy more, two pages");

  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a new Result", [&] { put_file(event() / c / "result.jpg", "j"); }},
      {"an original added to an old Result", [&] { put_file(event() / b / "original-1.png", "o"); }},
      {"a Result's time set back", [&] { set_age(event() / b, 500); }},
      // New entries move the old ones in the system's listing: what was noted to read again must
      // follow them.
      {"new Results and an original added to an old one at once",
       [&] {
         for (int i = 0; i < 5; ++i) put_file(event() / uuid::new_v4() / "result.png", "p");
         put_file(event() / b / "original-2.jpg", "o");
       }},
      {"a print removed, the JPG left",
       [&] {
         put_file(event() / a / "result.jpg", "j");
         fs::remove(event() / a / "result.png");
       }},
      {"a Result renamed", [&] { fs::rename(event() / b, event() / d); }},
      {"a Result replaced by a link",
       [&] {
         fs::remove_all(event() / c);
         fs::create_directory_symlink(event() / d, event() / c);
       }},
      {"a file replaced by a folder",
       [&] {
         fs::remove(event() / d / "original-1.png");
         fs::create_directories(event() / d / "original-1.png");
       }},
      {"a Result removed", [&] { fs::remove_all(event() / a); }},
      {"clips added",
       [&] {
         put_file(event() / "Animated" / "clip.mp4", "m");
         put_file(event() / "Animated" / "loop.gif", "g");
         set_age(event() / "Animated" / "clip.mp4", 100);
       }},
      {"a clip written again", [&] { std::ofstream(event() / "Animated" / "clip.mp4", std::ios::app) << "more"; }},
      {"a clip's time set back", [&] { set_age(event() / "Animated" / "loop.gif", 1000); }},
      {"the clips' folder replaced",
       [&] {
         fs::rename(event() / "Animated", dir.path() / "old-animated");
         put_file(event() / "Animated" / "new.gif", "g");
       }},
      {"the Event folder replaced",
       [&] {
         fs::rename(event(), dir.path() / "old-event");
         put_file(event() / a / "result.png", "p");
       }},
      {"the Event folder removed", [&] { fs::remove_all(event()); }},
      {"the Event folder back", [&] { fs::rename(dir.path() / "old-event", event()); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    same_as_fresh(what);
  }
}

// A first look at a large Event reads its Results on several threads: the kept listing still
// answers as a fresh one, pages, numbers and files alike, and follows the changes after it.
TEST_F(LocalShareFolder, KeptListingOfALargeEventAnswersAsAFreshOne) {
  std::vector<std::string> ids;
  for (int i = 0; i < 2600; ++i) {
    ids.push_back(uuid::new_v4());
    const fs::path r = event() / ids.back();
    if (i % 3 == 0) {
      put_file(r / "result.png", "p");
    } else if (i % 3 == 1) {
      put_file(r / "result.jpg", "j");
      put_file(r / "original-2.jpg", "o");
      put_file(r / "original-1.png", "o");
    } else {
      fs::create_directories(r);  // an empty Result
    }
    if (i % 7 == 0) set_age(r, 60 + i % 500);
  }
  put_file(event() / "Animated" / "clip.mp4", "m");
  auto index = local_share::ShareIndex::create(event());
  ASSERT_TRUE(index);
  auto same_as_fresh = [&](const std::string& step) {
    SCOPED_TRACE(step);
    auto fresh = local_share::list_folders(event());
    for (const char* q : {"", "page=2", "page=40", "folder=Originals&page=7", "folder=Animated"}) {
      auto kept = index->page("Gala", "tok", q);
      ASSERT_TRUE(kept) << q;
      EXPECT_EQ(*kept, local_share::render_gallery_page("Gala", "tok", fresh, q)) << q;
    }
    for (const auto& folder : fresh)
      for (std::size_t k = 0; k < folder.files.size(); k += 97) {
        auto kept = index->find(folder.files[k].name);
        ASSERT_TRUE(kept && *kept) << folder.files[k].name;
        EXPECT_EQ((*kept)->download_name, folder.files[k].download_name);
        EXPECT_EQ((*kept)->path, folder.files[k].path);
      }
  };
  // The first listing starts with the index, on a thread of its own: changes made while it reads
  // and the request that waits for it get the answer of a listing made after them.
  const std::string during = uuid::new_v4();
  put_file(event() / during / "result.png", "p");
  put_file(event() / ids[5] / "result.png", "p");  // an empty Result gets its print
  fs::remove_all(event() / ids[7]);
  set_age(event() / ids[9], 9000);
  same_as_fresh("changes while the first listing is read");
  same_as_fresh("first look again");
  put_file(event() / ids[2] / "result.png", "p");  // the empty Result gets its print
  fs::remove_all(event() / ids[1]);
  set_age(event() / ids[4], 5000);
  same_as_fresh("changes after the first look");
}

// Stopping the share while its first listing runs ends the listing at its next block of Results: the
// share's stop (and the index's destruction, which stops it) never waits for the whole Event. A
// request that waited for the listing gets no part of it: the connection closes unanswered.
TEST_F(LocalShareFolder, StopCutsTheFirstListingShort) {
  constexpr std::size_t kResults = 4096;
  fs::create_directories(event());
  std::string last;
  for (std::size_t i = 0; i < kResults; ++i) {  // empty Result folders, quick to make
    last = fmt::format("00000000-0000-4000-8000-{:012x}", i);
    ASSERT_EQ(::mkdir((event() / last).c_str(), 0755), 0);
  }
  put_file(event() / last / "result.png", "p");
  auto index = local_share::ShareIndex::create(event());
  ASSERT_TRUE(index);
  index->stop();
  EXPECT_FALSE(index->page("Gala", "tok", ""));  // waits for the listing thread to let go
  EXPECT_FALSE(index->find(last + ".png"));
  EXPECT_LT(index->results_read(), kResults - 64);
  const local_share::LocalShareContext context{"tok", "Gala", event(), index};
  EXPECT_TRUE(local_share::handle_connection("GET /tok/ HTTP/1.1", context).silent);
  EXPECT_TRUE(local_share::handle_connection("GET /tok/" + last + ".png HTTP/1.1", context).silent);
  EXPECT_FALSE(local_share::handle_connection("GET /other/ HTTP/1.1", context).silent);  // 404 as ever
}

TEST_F(LocalShareFolder, PagesAndTabs) {
  for (int i = 0; i < 61; ++i) put_file(event() / uuid::new_v4() / "result.png", "p");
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

// A connected socket to 127.0.0.1:port, or -1. A `receive_buffer` makes a slow reader.
int connect_to(std::uint16_t port, int receive_buffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whatever the peer sends until it closes (or `limit` passes).
std::string read_until_closed(int fd, std::chrono::milliseconds limit) {
  std::string out;
  auto until = std::chrono::steady_clock::now() + limit;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return out + "<still open>";
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::string body_of(const std::string& answer) {
  auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

TEST_F(LocalShareFolder, ServesOverHttp) {
  std::string id = uuid::new_v4();
  std::string body(300, 'x');
  put_file(event() / id / "result.png", body);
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

TEST_F(LocalShareFolder, SlowSendersLoseTheirSlotsAtTheHeadDeadline) {
  put_file(event() / uuid::new_v4() / "result.png", "p");
  local_share::Timeouts timeouts;
  timeouts.head = std::chrono::milliseconds(1500);  // the per-read limit stays 10 s
  ASSERT_NO_FATAL_FAILURE(start_share(timeouts));
  const std::string request = page_request();

  // Sixteen peers trickle one byte of a head every 100 ms, well inside the per-read limit.
  std::vector<int> slow;
  for (int i = 0; i < local_share::kMaxConnections; ++i) {
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    ::send(fd, "G", 1, MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done.load()) {
      for (int fd : slow) ::send(fd, "E", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  // Once the head deadline has passed, the slow peers are closed without an answer and a guest is
  // served although they keep sending.
  for (int fd : slow) EXPECT_EQ(read_until_closed(fd, std::chrono::seconds(10)), "");
  std::string answer = http_exchange(port, request);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 80);
  done.store(true);
  trickle.join();
  for (int fd : slow) ::close(fd);
}

// At the cap, a new connection takes the slot of the one that has waited longest for its request
// head; when every slot is being answered, the newcomer waits unread for the next slot that frees.
TEST_F(LocalShareFolder, AtTheCapTheOldestUnfinishedHeadMakesRoom) {
  std::string id = uuid::new_v4();
  put_file(event() / id / "result.png", std::string(8 << 20, 'b'));
  ASSERT_NO_FATAL_FAILURE(start_share());
  std::string page = "GET " + base + " HTTP/1.1\r\n\r\n";

  std::vector<int> slow;
  for (int i = 0; i < local_share::kMaxConnections; ++i) {
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    ::send(fd, "G", 1, MSG_NOSIGNAL);
    slow.push_back(fd);
    // A clear order of arrival, also when the share's loops are slow to be scheduled.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (std::size_t served = 0; served < 2; ++served) {
    std::string answer = http_exchange(port, page);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 80);
    // The guest took the slot of the oldest slow peer still there, closed without an answer ...
    EXPECT_EQ(read_until_closed(slow[served], std::chrono::seconds(5)), "") << served;
    // ... and another slow peer fills the slot the guest gave back.
    slow.push_back(connect_to(port));
    ASSERT_GE(slow.back(), 0);
    ::send(slow.back(), "G", 1, MSG_NOSIGNAL);
  }
  // ... and the others keep theirs.
  for (std::size_t i = 2; i < slow.size(); ++i)
    EXPECT_EQ(read_until_closed(slow[i], std::chrono::milliseconds(50)), "<still open>") << i;
  for (int fd : slow) ::close(fd);

  // Sixteen slow readers, each in the middle of an answer, are never cut for a newcomer.
  std::string download = "GET " + base + id + ".png HTTP/1.1\r\n\r\n";
  std::vector<int> readers;
  for (int i = 0; i < local_share::kMaxConnections; ++i) {
    int fd = connect_to(port, 4096);
    ASSERT_GE(fd, 0);
    ::send(fd, download.data(), download.size(), MSG_NOSIGNAL);
    char first[16];
    ASSERT_GT(::recv(fd, first, sizeof first, 0), 0);  // its answer is under way
    readers.push_back(fd);
  }
  int guest = connect_to(port);
  ASSERT_GE(guest, 0);
  ::send(guest, page.data(), page.size(), MSG_NOSIGNAL);
  EXPECT_EQ(read_until_closed(guest, std::chrono::milliseconds(500)), "<still open>") << "it waits, unanswered";
  ::close(readers[0]);  // a reader leaves: its slot passes to the guest
  std::string answer = read_until_closed(guest, std::chrono::seconds(5));
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 80);
  ::close(guest);
  for (std::size_t i = 1; i < readers.size(); ++i) ::close(readers[i]);
}

// A phone's browser opens six connections at once; eight phones opening the gallery together are
// 48 connections, three times the slots. With every slot in the middle of a download (none of them
// one to cut), the other 32 ask at once, as a browser does once connected: each waits for a slot
// instead of being closed, and is answered whole once the downloads end. A connection that waits
// past its head deadline is closed unanswered, so that none holds one of the share's sockets for
// ever.
TEST_F(LocalShareFolder, EightPhonesOpeningThePageAtOnceGetEveryPicture) {
  std::vector<std::string> ids;
  for (int i = 0; i < 40; ++i) {
    ids.push_back(uuid::new_v4());
    put_file(event() / ids.back() / "result.png", std::string(20'000 + i, 'p'));
  }
  const std::string large = uuid::new_v4();
  put_file(event() / large / "result.png", std::string(8 << 20, 'b'));
  set_age(event() / large, 1000);
  ASSERT_NO_FATAL_FAILURE(start_share());
  constexpr std::size_t kConnections = 8 * 6;
  std::vector<int> fds;
  const std::string download = "GET " + base + large + ".png HTTP/1.1\r\n\r\n";
  for (int i = 0; i < local_share::kMaxConnections; ++i) {
    fds.push_back(connect_to(port, 4096));  // a slow reader
    ASSERT_GE(fds.back(), 0);
    ::send(fds.back(), download.data(), download.size(), MSG_NOSIGNAL);
    char first[16];
    ASSERT_GT(::recv(fds.back(), first, sizeof first, 0), 0);  // its answer is under way
  }
  std::vector<std::string> expected(kConnections);
  for (std::size_t i = fds.size(); i < kConnections; ++i) {
    fds.push_back(connect_to(port));
    ASSERT_GE(fds.back(), 0);
    const bool page = i % 6 == 0;  // each phone asks for the page and five pictures
    const std::size_t k = i % ids.size();
    std::string request = page ? page_request() : "GET " + base + ids[k] + ".png HTTP/1.1\r\nHost: x\r\n\r\n";
    expected[i] = page ? std::string("</html>") : std::string(20'000 + k, 'p');
    ASSERT_EQ(::send(fds[i], request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  }
  EXPECT_EQ(read_until_closed(fds.back(), std::chrono::milliseconds(300)), "<still open>") << "it waits, unanswered";
  for (int i = 0; i < local_share::kMaxConnections; ++i) ::close(fds[i]);  // the downloads end
  int unanswered = 0;
  for (std::size_t i = local_share::kMaxConnections; i < kConnections; ++i) {
    std::string answer = read_until_closed(fds[i], std::chrono::seconds(10));
    const bool whole = answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0 && body_of(answer).ends_with(expected[i]);
    if (!whole) ++unanswered;
    EXPECT_TRUE(whole) << "connection " << i << ": " << answer.substr(0, 60);
    ::close(fds[i]);
  }
  EXPECT_EQ(unanswered, 0);

  // Sixteen slow readers, each in the middle of an answer, hold the slots; a guest behind them waits
  // no longer than its head deadline.
  share.reset();
  put_file(event() / ids[0] / "result.png", std::string(8 << 20, 'b'));
  local_share::Timeouts timeouts;
  timeouts.head = std::chrono::milliseconds(1500);
  ASSERT_NO_FATAL_FAILURE(start_share(timeouts));
  const std::string slow_download = "GET " + base + ids[0] + ".png HTTP/1.1\r\n\r\n";
  std::vector<int> readers;
  for (int i = 0; i < local_share::kMaxConnections; ++i) {
    readers.push_back(connect_to(port, 4096));
    ASSERT_GE(readers.back(), 0);
    ::send(readers.back(), slow_download.data(), slow_download.size(), MSG_NOSIGNAL);
    char first[16];
    ASSERT_GT(::recv(readers.back(), first, sizeof first, 0), 0);
  }
  int late = connect_to(port);
  ASSERT_GE(late, 0);
  const std::string request = page_request();
  ::send(late, request.data(), request.size(), MSG_NOSIGNAL);
  auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(read_until_closed(late, std::chrono::seconds(10)), "");
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1200));
  ::close(late);
  for (int fd : readers) ::close(fd);
}

// A guest whose head comes in pieces (a slow phone link) keeps its slot when newcomers arrive at the
// cap: the peers that have sent the least for their age go first, even when the guest is the oldest.
TEST_F(LocalShareFolder, AtTheCapAGuestPartWayThroughItsHeadOutlastsTricklers) {
  put_file(event() / uuid::new_v4() / "result.png", "p");
  ASSERT_NO_FATAL_FAILURE(start_share());
  const std::string request = page_request();
  int guest = connect_to(port);
  ASSERT_GE(guest, 0);
  ::send(guest, request.data(), 20, MSG_NOSIGNAL);
  std::vector<int> slow;
  for (int i = 0; i < local_share::kMaxConnections + 3; ++i) {  // the last four arrive at the cap
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    slow.push_back(connect_to(port));
    ASSERT_GE(slow.back(), 0);
    ::send(slow.back(), "G", 1, MSG_NOSIGNAL);
  }
  // The four oldest tricklers were cut, each without an answer.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(read_until_closed(slow[i], std::chrono::seconds(5)), "") << i;
  ::send(guest, request.data() + 20, request.size() - 20, MSG_NOSIGNAL);
  std::string answer = read_until_closed(guest, std::chrono::seconds(10));
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 80);
  ::close(guest);
  for (int fd : slow) ::close(fd);
}

// Peers that send a byte every 8 s and reconnect as soon as they are cut, as many as the slots and
// four times as many (three quarters of them waiting for a slot), never keep guests out: each cut
// brings one straight back to cut the next, and in that churn every guest is answered within 2 s,
// long before any head deadline frees a slot, also on two busy cores.
TEST_F(LocalShareFolder, GuestsAreServedAmongReconnectingSlowSenders) {
  put_file(event() / uuid::new_v4() / "result.png", "p");
  ASSERT_NO_FATAL_FAILURE(start_share());
  const std::string request = page_request();

  for (int senders_count : {local_share::kMaxConnections, 4 * local_share::kMaxConnections}) {
    std::atomic<bool> done{false};
    std::atomic<int> reconnects{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < senders_count; ++i) {
      senders.emplace_back([&] {
        while (!done.load()) {
          int fd = connect_to(port);
          if (fd < 0) break;
          auto next_byte = std::chrono::steady_clock::now();
          while (!done.load()) {
            if (std::chrono::steady_clock::now() >= next_byte) {
              ::send(fd, "G", 1, MSG_NOSIGNAL);
              next_byte += std::chrono::seconds(8);
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) break;  // cut (nothing is ever answered to half a head)
          }
          ::close(fd);
          reconnects.fetch_add(1);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // they hold every slot
    std::chrono::steady_clock::duration slowest{};
    for (int guest = 0; guest < 6; ++guest) {
      auto asked = std::chrono::steady_clock::now();
      std::string answer = http_exchange(port, request);
      auto took = std::chrono::steady_clock::now() - asked;
      slowest = std::max(slowest, took);
      EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u)
          << senders_count << " senders, guest " << guest << ": " << answer.substr(0, 80) << " after "
          << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
      EXPECT_LT(took, std::chrono::seconds(2)) << senders_count << " senders, guest " << guest;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    done.store(true);
    for (auto& t : senders) t.join();
    // Each guest cut one slow sender at least (which came straight back).
    EXPECT_GE(reconnects.load() - local_share::kMaxConnections, 6) << senders_count;
    std::printf("%d reconnecting senders: 6 guests answered, the slowest in %lld ms (%d reconnections)\n",
                senders_count,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()),
                reconnects.load());
  }
}

TEST_F(LocalShareFolder, AnswerUnderWayFinishesAfterTheShareStops) {
  std::string id = uuid::new_v4();
  std::string body(8 << 20, 'b');
  for (std::size_t i = 0; i < body.size(); i += 4096) body[i] = static_cast<char>('a' + (i / 4096) % 26);
  put_file(event() / id / "result.png", body);
  auto server = local_share::start_server(event(), "acct", "ev1", "Gala", "127.0.0.1");
  ASSERT_TRUE(server);
  std::uint16_t port = (*server)->port;
  std::string url = (*server)->urls.at(0);
  int fd = connect_to(port, 4096);  // a slow reader: the server meets a full socket buffer
  ASSERT_GE(fd, 0);
  std::string request = "GET " + url.substr(url.find('/', 7)) + id + ".png HTTP/1.1\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char first[16];
  ssize_t got = ::recv(fd, first, sizeof first, 0);
  ASSERT_GT(got, 0);
  server->reset();  // the link stops answering at once ...
  EXPECT_EQ(http_exchange(port, request), "connect failed");
  // ... while the download under way runs to its end.
  std::string rest =
      std::string(first, static_cast<std::size_t>(got)) + read_until_closed(fd, std::chrono::seconds(60));
  ::close(fd);
  EXPECT_NE(rest.find("Content-Length: 8388608\r\n"), std::string::npos);
  EXPECT_TRUE(body_of(rest) == body) << body_of(rest).size();
}

std::atomic<int> broken_pipe_signals{0};

// A guest who leaves in the middle of a file costs the share that answer only: the system's SIGPIPE
// for the file being sent to a gone peer never reaches the program (which, run without setting the
// signal aside, would end). The test process ignores SIGPIPE; here it counts the signal instead.
TEST_F(LocalShareFolder, GuestLeavingMidFileRaisesNoSignal) {
  std::string id = uuid::new_v4();
  put_file(event() / id / "result.png", std::string(8 << 20, 'b'));
  auto server = local_share::start_server(event(), "acct", "ev1", "Gala", "127.0.0.1");
  ASSERT_TRUE(server);
  std::string url = (*server)->urls.at(0);
  std::string request = "GET " + url.substr(url.find('/', 7)) + id + ".png HTTP/1.1\r\n\r\n";
  broken_pipe_signals = 0;
  struct sigaction counting {
  }, before{};
  counting.sa_handler = [](int) { broken_pipe_signals.fetch_add(1); };
  sigemptyset(&counting.sa_mask);
  ASSERT_EQ(::sigaction(SIGPIPE, &counting, &before), 0);
  for (int i = 0; i < 4; ++i) {
    int fd = connect_to((*server)->port, 4096);  // the share meets a full socket buffer
    ASSERT_GE(fd, 0);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char first[16];
    ASSERT_GT(::recv(fd, first, sizeof first, 0), 0);
    // The guest's end goes first, then the connection is reset with the answer unread: the share's
    // next send finds the pipe broken.
    ::shutdown(fd, SHUT_WR);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::close(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The share goes on answering.
  EXPECT_EQ(http_exchange((*server)->port, "HEAD " + url.substr(url.find('/', 7)) + id + ".png HTTP/1.1\r\n\r\n")
                .rfind("HTTP/1.1 200 OK\r\n", 0),
            0u);
  ::sigaction(SIGPIPE, &before, nullptr);
  EXPECT_EQ(broken_pipe_signals.load(), 0);
}

// While one thread swaps a Result's file (or its whole folder) with a link to a file outside the
// Event, requests for it get that Result's own bytes or "404 Not Found", never the outside file.
TEST_F(LocalShareFolder, FileSwappedForALinkIsNeverServed) {
  const std::string inside(3000, 'i');
  put_file(dir.path() / "outside" / "result.png", "outside secret");
  struct Case {
    const char* swapped;
    bool whole_folder;
  } cases[] = {{"the file", false}, {"its folder", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.swapped);
    std::string id = uuid::new_v4();
    put_file(event() / id / "result.png", inside);
    fs::path target = c.whole_folder ? event() / id : event() / id / "result.png";
    fs::path link = target.parent_path() / "swap-link";
    fs::create_symlink(c.whole_folder ? dir.path() / "outside" : dir.path() / "outside" / "result.png", link);

    auto server = local_share::start_server(event(), "acct", "ev1", "Gala", "127.0.0.1");
    ASSERT_TRUE(server);
    std::string url = (*server)->urls.at(0);
    std::string request = "GET " + url.substr(url.find('/', 7)) + id + ".png HTTP/1.1\r\n\r\n";
    std::atomic<bool> done{false};
    std::thread swapper([&] {
      while (!done.load()) ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    });
    int served = 0;
    for (int i = 0; i < 1000; ++i) {
      std::string answer = http_exchange((*server)->port, request);
      ASSERT_EQ(answer.find("outside"), std::string::npos) << answer;
      if (answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0) {
        ++served;
        EXPECT_NE(answer.find("Content-Length: 3000\r\n"), std::string::npos);
        EXPECT_EQ(body_of(answer), inside);
      } else if (!answer.empty()) {
        EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << answer.substr(0, 80);
      }
    }
    done.store(true);
    swapper.join();
    EXPECT_GT(served, 0);  // the Result was there part of the time: the race was real
    if (fs::is_symlink(target)) ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    fs::remove(link);
    fs::remove_all(event() / id);
  }
}

std::string png_of(std::uint32_t width, std::uint32_t height) {
  auto png = image::encode_png(image::RgbaImage(width, height, 200, 180, 160, 255)).value();
  return std::string(png.begin(), png.end());
}

// A JPEG whose frame header comes after 128 KiB of metadata, as a camera's preview picture puts it.
std::string jpeg_of(std::uint32_t width, std::uint32_t height) {
  auto jpeg = image::encode_jpeg(image::RgbaImage(width, height, 20, 40, 60, 255), 80).value();
  std::string out(jpeg.begin(), jpeg.begin() + 2);
  for (int segment = 0; segment < 2; ++segment) {
    out += "\xFF\xE1\xFF\xFF";
    out += std::string(0xFFFF - 2, 'e');
  }
  out.append(jpeg.begin() + 2, jpeg.end());
  return out;
}

// Every picture on a page carries its pixel size, so that a browser lays out the whole grid before
// any picture arrives and fetches only those near the screen; a file whose header cannot be read
// (and every clip) goes without.
TEST_F(LocalShareFolder, EveryPictureOnThePageCarriesItsSize) {
  std::string sized = uuid::new_v4(), unreadable = uuid::new_v4();
  put_file(event() / sized / "result.png", png_of(36, 24));
  put_file(event() / sized / "original-1.jpg", jpeg_of(40, 30));
  put_file(event() / sized / "original-2.png", png_of(12, 50));
  put_file(event() / unreadable / "result.png", "not a picture");
  set_age(event() / unreadable, 100);
  ASSERT_NO_FATAL_FAILURE(start_share());
  auto page = [&](const std::string& query) {
    return body_of(http_exchange(port, "GET " + base + query + " HTTP/1.1\r\n\r\n"));
  };
  // The kept listing's pages, each asked twice (the second from what it kept), and a fresh listing's.
  for (int round = 0; round < 2; ++round) {
    std::string prints = page(""), originals = page("?folder=Originals");
    EXPECT_NE(prints.find("alt=\"photo-1.png\" width=\"36\" height=\"24\" loading=\"lazy\""), std::string::npos)
        << prints;
    EXPECT_NE(prints.find("alt=\"photo-2.png\" loading=\"lazy\""), std::string::npos) << "no size: none given";
    EXPECT_NE(originals.find("alt=\"original-1-1.jpg\" width=\"40\" height=\"30\" loading"), std::string::npos)
        << originals;
    EXPECT_NE(originals.find("alt=\"original-1-2.png\" width=\"12\" height=\"50\" loading"), std::string::npos);
    EXPECT_EQ(prints, local_share::render_gallery_page("Gala", base.substr(1, base.size() - 2),
                                                       local_share::list_folders(event()), ""));
  }
  // A picture written again is sized again.
  put_file(event() / sized / "result.png", png_of(18, 12));
  EXPECT_NE(page("").find("width=\"18\" height=\"12\""), std::string::npos);
}

// The first listing reads the Results without watches of their own and answers the first request
// from that reading; only then do the watches go on. What changes around that is not lost: a
// Result changed after the listing read it and before the request came is in the first answer;
// between the first answer and the watches, a file made in a Result folder (which no watch on the
// Event folder tells), one removed, a picture written again in place (another size on the page) are
// in the next. A Result changed too shortly before its reading to tell a second change within the
// same clock tick is read again.
TEST_F(LocalShareFolder, FirstAnswerBeforeTheWatchesLosesNoChange) {
  std::vector<std::string> ids;
  for (int i = 0; i < 2100; ++i) {  // enough for the readings to go to several threads
    ids.push_back(uuid::new_v4());
    put_file(event() / ids.back() / "result.png", "p");
    if (i < 2) put_file(event() / ids.back() / "original-2.jpg", "o");
    set_age(event() / ids.back(), 100 + i);
  }
  const std::string sized = uuid::new_v4();
  put_file(event() / sized / "result.png", png_of(36, 24));
  set_age(event() / sized, 50);
  const std::chrono::milliseconds settled(1000);
  std::this_thread::sleep_for(settled + std::chrono::milliseconds(100));
  const std::string recent = uuid::new_v4();  // changed just before the first listing reads it
  put_file(event() / recent / "result.png", "p");
  const std::size_t all = ids.size() + 2;

  // The first listing's thread holds off its watches until the changes below are made (or the test
  // ends early).
  std::promise<void> release;
  struct Gate {
    std::promise<void>& p;
    bool open = false;
    void let_go() {
      if (!std::exchange(open, true)) p.set_value();
    }
    ~Gate() { let_go(); }
  };
  local_share::ShareIndex::Options options;
  options.settled = settled;
  options.before_watching = [ready = release.get_future().share()] { ready.wait(); };
  auto index = local_share::ShareIndex::create(event(), std::move(options));
  ASSERT_TRUE(index);
  Gate gate{release};
  for (int waited = 0; index->results_read() < all && waited < 20'000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(index->results_read(), all);

  put_file(event() / ids[2] / "original-1.jpg", "o");  // read already, the request not yet come
  auto first = index->page("Gala", "tok", "");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, local_share::render_gallery_page("Gala", "tok", local_share::list_folders(event()), ""));
  EXPECT_NE(first->find("width=\"36\" height=\"24\""), std::string::npos);
  // Read again: the Result changed and the one too recent to tell.
  const std::size_t read_first = index->results_read();
  EXPECT_EQ(read_first, all + 2);

  put_file(event() / ids[0] / "original-1.jpg", "o");
  fs::remove(event() / ids[1] / "original-2.jpg");
  put_file(event() / sized / "result.png", png_of(18, 12));
  gate.let_go();

  auto fresh = local_share::list_folders(event());
  for (const char* q : {"", "folder=Originals", "page=35"}) {
    auto kept = index->page("Gala", "tok", q);
    ASSERT_TRUE(kept) << q;
    EXPECT_EQ(*kept, local_share::render_gallery_page("Gala", "tok", fresh, q)) << q;
  }
  EXPECT_NE(index->page("Gala", "tok", "")->find("width=\"18\" height=\"12\""), std::string::npos);
  for (const auto& id : {ids[0], ids[2]}) {
    auto added = index->find(id + "-original-1.jpg");
    ASSERT_TRUE(added && *added);
    EXPECT_EQ((*added)->download_name, local_share::find_file(event(), id + "-original-1.jpg")->download_name);
  }
  auto removed = index->find(ids[1] + "-original-1.jpg");
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);
  // Read again once watched: the two Results changed in between, and the two too recent to tell.
  EXPECT_EQ(index->results_read(), read_first + 4);
}

TEST_F(LocalShareFolder, PageEscapesForeignNamesAndKeepsItsOwnBytes) {
  std::string id = uuid::new_v4();
  put_file(event() / id / "result.png", png_of(30, 20));
  const std::string clip = "x\"'><meta http-equiv=refresh content=0&.mp4";
  put_file(event() / "Animated" / clip, "m");
  auto folders = local_share::list_folders(event());
  ASSERT_EQ(folders[2].files.size(), 1u);
  EXPECT_EQ(folders[2].files[0].name, clip);

  std::string prints = local_share::render_gallery_page("Gala", "tok", folders, "");
  const std::string style =
      "body{margin:0;background:#fff;color:#171717;font:14px "
      "system-ui,-apple-system,\"Segoe UI\",sans-serif}\nmain{max-width:1100px;margin:auto;padding:24px 16px "
      "48px}\nh1{margin:0 0 4px;font-size:28px}\np{margin:6px "
      "0;color:#737373;font-size:12px}\n.tabs{display:flex;gap:8px;flex-wrap:wrap;margin:16px "
      "0}\n.tab{text-decoration:none;color:#171717;border:1px solid #e5e5e5;border-radius:999px;padding:6px "
      "14px}\n.tab[aria-current=\"true\"]{background:#9333ea;border-color:#9333ea;color:#fff}\n.grid{display:grid;"
      "grid-template-columns:repeat(2,minmax(0,1fr));gap:8px}\n.card{position:relative;border-radius:12px;overflow:"
      "hidden;background:#f5f5f5}\n.card img,.card "
      "video{display:block;width:100%;height:auto;object-fit:contain}\n.download{display:block;padding:8px;font-size:"
      "12px;color:#171717;text-decoration:none;text-align:center;border-top:1px solid "
      "#e5e5e5}\n.pagination{display:flex;align-items:center;justify-content:center;gap:16px;margin:24px "
      "0}\n.button{border:1px solid #e5e5e5;border-radius:999px;padding:8px "
      "16px;color:#171717;text-decoration:none}\n.empty{padding:48px 0;text-align:center;border:2px dashed "
      "#e5e5e5;border-radius:16px}\n@media(min-width:640px){.grid{grid-template-columns:repeat(3,minmax(0,1fr))}}\n@"
      "media(min-width:900px){.grid{grid-template-columns:repeat(4,minmax(0,1fr))}}\n";
  EXPECT_EQ(prints,
            "<!doctype html><html lang=\"th\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
            "content=\"width=device-width,initial-scale=1\"><title>pellandro · Gala</title><style>\n" +
                style +
                "</style></head><body><main><h1>Gala</h1><p>Local Gallery · 1 files · รับรูปผ่าน Wi-Fi</p><p>Everyone "
                "on this Wi-Fi with the link can view this Event's photos.</p><nav class=\"tabs\"><a class=\"tab\" "
                "href=\"/tok/?folder=Prints\" aria-current=\"true\">Prints <span>1</span></a><a class=\"tab\" "
                "href=\"/tok/?folder=Originals\" aria-current=\"false\">Originals <span>0</span></a><a "
                "class=\"tab\" href=\"/tok/?folder=Animated\" aria-current=\"false\">Animated "
                "<span>1</span></a></nav><div class=\"grid\"><article class=\"card\"><img src=\"/tok/" +
                id +
                ".png\" alt=\"photo-1.png\" width=\"30\" height=\"20\" loading=\"lazy\" decoding=\"async\"><a "
                "class=\"download\" href=\"/tok/" +
                id +
                ".png?download=1\" download>Download photo-1.png</a></article></div><p><a class=\"button\" "
                "href=\"/tok/?page=1\">Refresh</a></p></main></body></html>");

  std::string animated = local_share::render_gallery_page("Gala", "tok", folders, "folder=Animated");
  EXPECT_EQ(animated.find("<meta http-equiv"), std::string::npos);
  const std::string escaped = "x&quot;&#39;&gt;&lt;meta http-equiv=refresh content=0&amp;.mp4";
  EXPECT_NE(animated.find("<video src=\"/tok/" + escaped + "\" controls"), std::string::npos);
  EXPECT_NE(animated.find("href=\"/tok/" + escaped + "?download=1&folder=Animated\" download>"), std::string::npos);

  // The escaped link still leads to the clip: a browser sends the name percent-encoded.
  auto server = local_share::start_server(event(), "acct", "ev1", "Gala", "127.0.0.1");
  ASSERT_TRUE(server);
  std::string url = (*server)->urls.at(0);
  std::string answer =
      http_exchange((*server)->port, "GET " + url.substr(url.find('/', 7)) +
                                         "x%22%27%3E%3Cmeta%20http-equiv=refresh%20content=0&.mp4 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 80);
  EXPECT_NE(answer.find("Content-Type: video/mp4\r\n"), std::string::npos);
}

TEST(LocalShareStart, RefusesBadInput) {
  EXPECT_EQ(local_share::start_server("/tmp", "a/b", "ev", "Gala", "127.0.0.1").error().text, "Invalid Event");
  EXPECT_EQ(local_share::start_server("/tmp", "acct", "ev", "   ", "127.0.0.1").error().text, "Invalid Event");
}

}  // namespace
