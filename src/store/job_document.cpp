#include "store/job_document.h"

#include <system_error>

#include "store/store.h"

namespace store {

core::Status put_job_document(const std::filesystem::path& folder, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec, folder.string()));
  return put_setting(folder / "job.json", text);
}

core::Result<std::optional<std::string>> get_job_document(const std::filesystem::path& folder, std::size_t max_bytes,
                                                          std::string_view too_large_text) {
  auto text = get_setting(folder / "job.json");
  if (!text) {
    if (text.error().is_not_found()) return std::optional<std::string>();
    return std::unexpected(text.error());
  }
  if (text->size() > max_bytes) return core::fail_other(std::string(too_large_text));
  return std::optional<std::string>(std::move(*text));
}

}  // namespace store
