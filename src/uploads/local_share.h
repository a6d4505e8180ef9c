#pragma once
// The local share: a small HTTP/1.1 server (GET and HEAD) that offers one Event's photos and clips
// as a gallery page on the venue's network, behind an unguessable link.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"

namespace platform {
class TcpConnection;
class TcpListener;
}  // namespace platform

namespace local_share {

inline constexpr std::size_t kPageSize = 60;
inline constexpr int kMaxConnections = 16;

struct ShareFile {
  std::string name;           // addresses the file in a link; unique within the share
  std::string download_name;  // offered for saving
  std::filesystem::path path;
};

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

struct LocalShareContext {
  std::string token;
  std::string event_name;
  std::filesystem::path event_folder;
};

class LocalShareServer {
 public:
  ~LocalShareServer();  // stops the server and waits for its thread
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
                                                                      std::optional<std::string>);
  LocalShareServer() = default;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
};

core::Result<std::unique_ptr<LocalShareServer>> start_for_event(std::string_view account_id, std::string_view event_id,
                                                                std::string_view event_name);
// `address` replaces the LAN address probe (tests).
core::Result<std::unique_ptr<LocalShareServer>> start_server(const std::filesystem::path& event_folder,
                                                             std::string_view account_id, std::string_view event_id,
                                                             std::string_view event_name,
                                                             std::optional<std::string> address = std::nullopt);

std::optional<std::string> lan_address();
std::string new_share_token();

void serve_connections(std::unique_ptr<platform::TcpListener> listener,
                       const std::shared_ptr<const LocalShareContext>& context,
                       const std::shared_ptr<std::atomic<bool>>& stop);
void handle_connection(platform::TcpConnection& connection, const LocalShareContext& context);
core::Status write_response_head(platform::TcpConnection& connection, std::string_view status,
                                 const std::vector<std::pair<std::string, std::string>>& headers,
                                 std::uint64_t content_length);
core::Status write_response(platform::TcpConnection& connection, std::string_view status,
                            const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body);

std::optional<std::string> decode_file_name(std::string_view text);
std::optional<std::string> query_value(std::string_view query, std::string_view key);
// The text after "range: bytes=", or nothing when it names no usable range.
std::optional<ByteRange> parse_range(std::string_view spec);

// ---- the gallery ----
std::vector<ShareFolder> list_folders(const std::filesystem::path& event_folder);
std::optional<ShareFile> find_file_by_name(const ShareFolder& folder, std::string_view name);
std::optional<ShareFile> find_file(const std::filesystem::path& event_folder, std::string_view name);
std::string render_gallery_page(std::string_view event_name, std::string_view token,
                                const std::vector<ShareFolder>& folders, std::string_view query);
std::string escape_html(std::string_view text);
std::string content_type_for(const std::filesystem::path& path);
// The status line and byte span a file answer uses: {status, start, length} for a file of `size`.
struct FileSpan {
  bool partial = false;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};
FileSpan span_for(std::uint64_t size, const std::optional<ByteRange>& range);
void serve_file(platform::TcpConnection& connection, const ShareFile& file, std::string_view query,
                const std::optional<ByteRange>& range, bool head_only);

}  // namespace local_share
