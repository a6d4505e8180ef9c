/*
 * Maps a job's account and id to a folder, and keeps its document as a settings row keyed by a
 * path inside that folder. Saving goes through job_folder, which checks both ids before joining
 * them to the root, and then put_job_document. Listing walks the account's folders on disk and
 * never asks the store, so a name it reports may have no document. The lock functions only build a
 * key and take it; saving here does not check that the lock is held.
 */
#include "store/job_document.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "base/ids.h"
#include "store/store.h"

namespace store {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDocumentName = "job.json";

}  // namespace

core::Status put_job_document(const fs::path& folder, std::string_view text) {
  std::error_code ec;
  // Succeeds when the folder already exists. Done first, so a folder that cannot be made leaves no
  // document stored.
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec, folder.string()));
  return put_setting(folder / kDocumentName, text);
}

core::Result<std::optional<std::string>> get_job_document(const fs::path& folder, std::size_t max_bytes,
                                                          std::string_view too_large_text) {
  auto text = get_setting(folder / kDocumentName);
  if (!text) {
    if (text.error().is_not_found()) return std::optional<std::string>();
    return std::unexpected(text.error());
  }
  if (text->size() > max_bytes) return core::fail_other(std::string(too_large_text));
  return std::optional<std::string>(std::move(*text));
}

// Also false when the store cannot be opened or queried, so false does not prove the document is
// absent.
bool has_job_document(const fs::path& folder) { return setting_exists(folder / kDocumentName); }

core::Result<fs::path> job_folder(const JobKind& kind, const fs::path& root, std::string_view account_id,
                                  std::string_view job_id) {
  if (!ids::is_safe_id(account_id, kind.max_account_bytes) || !kind.is_job_id(job_id))
    return core::fail_other(std::string(kind.invalid_identity));
  return root / fs::path(std::string(account_id)) / fs::path(std::string(job_id));
}

core::Status save_job_document(const JobKind& kind, const fs::path& root, std::string_view account_id,
                               std::string_view job_id, std::string_view text) {
  auto folder = job_folder(kind, root, account_id, job_id);
  if (!folder) return std::unexpected(folder.error());
  return put_job_document(*folder, text);
}

core::Status each_job_folder(const JobKind& kind, const fs::path& root, std::string_view account_id,
                             const JobListing& listing, const std::function<void(const std::string&)>& visit) {
  if (!ids::is_safe_id(account_id, kind.max_account_bytes)) return core::fail_other(std::string(kind.invalid_account));
  const fs::path account = root / fs::path(std::string(account_id));
  std::error_code ec;
  fs::directory_iterator it(account, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return {};
    return std::unexpected(core::Error::from_error_code(ec, account.string()));
  }
  std::size_t looked_at = 0;
  // A failed increment ends the loop with ec set, which the check after it reports; names already
  // visited stay visited. Skipped entries count too: with max_entries 2, a plain file followed by
  // two job folders yields one visit.
  for (; it != fs::directory_iterator() && looked_at < listing.max_entries; it.increment(ec), ++looked_at) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    if (listing.folders_only) {
      std::error_code sec;
      // The link test is needed because is_directory follows links. An entry whose type cannot be
      // read is passed over.
      if (entry.is_symlink(sec) || !entry.is_directory(sec)) continue;
    }
    const std::string name = entry.path().filename().string();
    if (!kind.is_job_id(name)) continue;
    visit(name);
  }
  if (ec) return std::unexpected(core::Error::from_error_code(ec, account.string()));
  return {};
}

std::string job_lock_key(const JobKind& kind, std::string_view account_id, std::string_view job_id) {
  // The root is not part of the key, so equal ids under two roots share one lock.
  return std::string(kind.lock_prefix) + std::string(account_id) + '/' + std::string(job_id);
}

keyed_lock::Held lock_job(const JobKind& kind, std::string_view account_id, std::string_view job_id) {
  return keyed_lock::acquire(job_lock_key(kind, account_id, job_id));
}

std::optional<keyed_lock::Held> try_lock_job(const JobKind& kind, std::string_view account_id,
                                             std::string_view job_id) {
  return keyed_lock::try_acquire(job_lock_key(kind, account_id, job_id));
}

}  // namespace store
