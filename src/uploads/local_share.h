#pragma once
// The local share: a small HTTP/1.1 server (GET and HEAD) that offers one Event's photos and clips
// as a gallery page on the venue's network, behind an unguessable link.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/files.h"

namespace local_share {

inline constexpr std::size_t kPageSize = 60;
inline constexpr int kMaxConnections = 16;
// Connections beyond the slots wait, unread, for the next slot that frees (oldest first), at most
// until their head deadline; only beyond this many waiting is a newcomer closed without a byte. A
// phone's browser opens six connections at once: eight phones are 48.
inline constexpr std::size_t kMaxWaiting = 256;

struct PixelSize {
  std::uint32_t width = 0;  // 0 × 0: not known (a clip, or a picture whose header cannot be read)
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct ShareFile {
  std::string name;           // addresses the file in a link; unique within the share
  std::string download_name;  // offered for saving
  std::filesystem::path path;
  // A picture's size from its header: the page gives each image its size, so that a browser lays
  // the page out (and loads only the images near the screen) before any image arrives. The kept
  // listing reads it once, the first time a page shows the picture; list_folders leaves it unread
  // and render_gallery_page reads it for the cards it makes.
  PixelSize size;
};

// The pixel size in the header of a PNG or JPEG file inside `folder` (never through a link); 0 × 0
// when it cannot be read.
PixelSize read_pixel_size(const platform::Directory& folder, const std::string& name);

struct ShareFolder {
  std::string key;
  std::string label;
  std::vector<ShareFile> files;
};

enum class RangeKind { From, FromTo, Suffix };
struct ByteRange {
  RangeKind kind = RangeKind::From;
  std::uint64_t first = 0;   // From/FromTo: start; Suffix: length
  std::uint64_t second = 0;  // FromTo: end (inclusive)
  bool operator==(const ByteRange&) const = default;
};

class ShareIndex;

struct LocalShareContext {
  std::string token;
  std::string event_name;
  std::filesystem::path event_folder;
  // The listing kept between requests, when the system can watch the folders (else every request
  // lists the folders itself).
  std::shared_ptr<ShareIndex> index;
};

// How long a peer may take. A request head must arrive whole within `head`, with no gap between
// two reads longer than `read`; an answer is dropped when the peer takes no bytes for `write`.
struct Timeouts {
  std::chrono::milliseconds read{10'000};
  std::chrono::milliseconds head{20'000};
  std::chrono::milliseconds write{30'000};
};

struct ServeState;  // what the server's threads share

class LocalShareServer {
 public:
  // Stops accepting and closes the listener before it returns; answers already under way finish.
  ~LocalShareServer();
  LocalShareServer(const LocalShareServer&) = delete;
  LocalShareServer& operator=(const LocalShareServer&) = delete;

  std::string event_id;
  std::string account_id;
  std::string event_name;
  std::vector<std::string> urls;  // exactly one: http://<LAN address>:<port>/<token>/
  std::uint16_t port = 0;

 private:
  friend core::Result<std::unique_ptr<LocalShareServer>> start_server(const std::filesystem::path&, std::string_view,
                                                                      std::string_view, std::string_view,
                                                                      std::optional<std::string>, Timeouts);
  LocalShareServer() = default;
  std::shared_ptr<ServeState> state_;
};

core::Result<std::unique_ptr<LocalShareServer>> start_for_event(std::string_view account_id, std::string_view event_id,
                                                                std::string_view event_name);
// `address` replaces the LAN address probe, `timeouts` the peers' time limits (tests and benchmarks).
core::Result<std::unique_ptr<LocalShareServer>> start_server(const std::filesystem::path& event_folder,
                                                             std::string_view account_id, std::string_view event_id,
                                                             std::string_view event_name,
                                                             std::optional<std::string> address = std::nullopt,
                                                             Timeouts timeouts = {});

std::optional<std::string> lan_address();
std::string new_share_token();

// What one request is answered with: a head and a body from memory, or a head and a span of an open
// file; or nothing at all (the connection closes without an answer).
struct Reply {
  bool silent = false;
  std::string head;
  std::string body;
  std::optional<platform::ReadOnlyFile> file;
  std::uint64_t file_offset = 0;
  std::uint64_t file_length = 0;
};

// The answer to one complete request head (the bytes before its blank line).
Reply handle_connection(std::string_view head, const LocalShareContext& context);
using Header = std::pair<std::string_view, std::string_view>;
// Appends the response head to `out`.
void write_response_head(std::string& out, std::string_view status, std::span<const Header> headers,
                         std::uint64_t content_length);
// A reply with an empty body.
Reply write_response(std::string_view status, std::span<const Header> headers = {});

std::optional<std::string> decode_file_name(std::string_view text);
std::optional<std::string> query_value(std::string_view query, std::string_view key);
// The text after "range: bytes=", or nothing when it names no usable range.
std::optional<ByteRange> parse_range(std::string_view spec);

// ---- the gallery ----

// What a fresh listing of an Event folder would give, kept between requests: every folder it read
// is watched by the system, every request first takes the changes reported since the last one and
// re-reads what they touched (and checks that the Event folder's path still names the folder
// watched), so it never answers otherwise than a listing made at that moment. A request then reads
// nothing else: a page costs the same at 24 Results as at 30,000. Thread-safe.
//
// The first listing reads the Result folders without watches of their own, noting each folder's
// change time, so that the first request (a guest who opened the link at once) is answered from it
// without waiting for 30,000 watches; a Result it read before that request came has its folder's
// time looked at again. The listing's thread then puts each watch on and reads the folder's time
// again. Either way a folder whose time moved, or whose time was too close to its reading to tell a
// second change in the same clock tick, is read again. Until the watches are on no other request is
// answered: the next one waits for (or makes) that second pass.
struct ShareIndexOptions {
  // A folder changed this shortly before its reading without a watch is read again once watched.
  std::chrono::milliseconds settled{2000};
  // Runs on the first listing's thread after the first answer, before the watches go on (tests).
  std::function<void()> before_watching;
};

class ShareIndex {
 public:
  using Options = ShareIndexOptions;
  // Nothing when the system gives no watches. The first listing is made at once on a thread of its
  // own (a large Event takes a moment to read after a restart); a request made meanwhile waits for
  // it and then takes the changes since, as any request does.
  static std::shared_ptr<ShareIndex> create(std::filesystem::path event_folder, Options options = {});
  ~ShareIndex();
  ShareIndex(const ShareIndex&) = delete;
  ShareIndex& operator=(const ShareIndex&) = delete;

  // render_gallery_page(event_name, token, list_folders(event folder), query), as of now; nothing
  // once the watches ran out (the caller lists itself then).
  std::optional<std::string> page(std::string_view event_name, std::string_view token, std::string_view query);
  // find_file(event folder, name), as of now. The outer nothing: as for page.
  std::optional<std::optional<ShareFile>> find(std::string_view name);

  // The share stops: a listing under way ends at its next block of Results (its readings dropped),
  // and page and find give nothing from then on (the requests still waiting are closed unanswered).
  // Destroying the index stops it first, so it never waits for a whole listing.
  void stop();
  bool stopped() const;
  // How many Results the listings have read so far.
  std::size_t results_read() const;

  struct State;

 private:
  explicit ShareIndex(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  std::thread first_listing_;  // joined before the state goes
};

std::vector<ShareFolder> list_folders(const std::filesystem::path& event_folder);
std::optional<ShareFile> find_file_by_name(const ShareFolder& folder, std::string_view name);
std::optional<ShareFile> find_file(const std::filesystem::path& event_folder, std::string_view name);
std::string render_gallery_page(std::string_view event_name, std::string_view token,
                                const std::vector<ShareFolder>& folders, std::string_view query);
std::string escape_html(std::string_view text);
// The same into `out` (replacing what it held), for a buffer used again and again.
void escape_html_into(std::string& out, std::string_view text);
std::string content_type_for(const std::filesystem::path& path);
// The status line and byte span a file answer uses: {status, start, length} for a file of `size`.
struct FileSpan {
  bool partial = false;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};
FileSpan span_for(std::uint64_t size, const std::optional<ByteRange>& range);
// Opens the file without following a link and answers from the open descriptor: a file that is no
// longer the regular file listed is never sent.
Reply serve_file(const ShareFile& file, std::string_view query, const std::optional<ByteRange>& range, bool head_only);

}  // namespace local_share
