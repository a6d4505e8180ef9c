#pragma once
// Resumable transfers: tus 1.0.0 (creation, checksum and termination) on /api/desktop/transfers.
// A transfer is created with the content's length and metadata, filled chunk by chunk with PATCH,
// and after a failed chunk the back end is asked (HEAD) how much it holds, and the transfer goes on
// from there. Nothing is kept locally: a transfer lives inside one call.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/api.h"
#include "cloud/api_upload.h"

namespace api {

inline constexpr std::string_view kTransfersPath = "/api/desktop/transfers";
inline constexpr std::uint64_t kDefaultChunkBytes = 4194304;
inline constexpr std::uint64_t kMaxChunkBytes = 10485760;

// Reads `length` bytes at `offset` of the source (exactly that many, or an error).
using ChunkReader = std::function<Result<std::string>(std::uint64_t offset, std::size_t length)>;

// What a test may replace: the pause between recovery attempts.
struct TransferHooks {
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: sleep on this thread
};

// The transfer id; nothing when the back end offers no transfers (probe 404/405); or the error.
Result<std::optional<std::string>> transfer_resumable(ApiClient& client, std::string_view file_name,
                                                      std::string_view content_type, std::string_view bytes,
                                                      const UploadProgress& progress, const TransferHooks& hooks = {});
// The same over any source of `total` bytes (an open file); the caller has limited the size.
Result<std::optional<std::string>> transfer_resumable_from(ApiClient& client, std::string_view file_name,
                                                           std::string_view content_type, std::uint64_t total,
                                                           const ChunkReader& read, const UploadProgress& progress,
                                                           const TransferHooks& hooks = {});

// HEAD of the transfer URL: the back end's offset (0..total).
Result<std::uint64_t> fetch_transfer_offset(ApiClient& client, std::string_view transfer_url, std::string_view metadata,
                                            std::uint64_t total);
// DELETE of the transfer; sends nothing for an id that is not 64 hex digits. Never fails.
void delete_transfer(ApiClient& client, std::string_view transfer_id);

// ---- pieces (exposed for tests) ----
namespace transfer {
// "filename <b64>,filetype <b64>,sha256 <b64 of the 64 hex digits>".
std::string metadata_text(std::string_view file_name, std::string_view content_type, std::string_view sha256_hex);
bool valid_header_text(std::string_view value);
// Digits only, optionally after one '+'; fits 64 bits.
std::optional<std::uint64_t> parse_header_number(std::string_view value);
std::uint64_t chunk_size_from(const std::optional<std::string>& header);
bool is_transfer_id(std::string_view id);
std::uint8_t progress_at(std::uint64_t offset, std::uint64_t total);
}  // namespace transfer

}  // namespace api
