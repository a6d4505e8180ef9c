#include "cloud/installation_id.h"

#include <filesystem>
#include <system_error>

#include "base/fsutil.h"
#include "base/uuid.h"
#include "cloud/api.h"
#include "core/core.h"

namespace cloud {
namespace {

constexpr std::size_t kMaxFileBytes = 4096;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool hyphenated(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !is_hex(s[i])) return false;
  }
  return true;
}

bool simple(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s) {
    if (!is_hex(c)) return false;
  }
  return true;
}

bool uuid_text(std::string_view s) {
  if (simple(s) || hyphenated(s)) return true;
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') return hyphenated(s.substr(1, 36));
  if (s.starts_with("urn:uuid:")) return hyphenated(s.substr(9));
  return false;
}

core::Result<std::string> read_id(const std::filesystem::path& path) {
  auto text = fsutil::read_file(path, kMaxFileBytes, "invalid installation ID");
  if (!text) return core::fail(text.error());
  if (!api::is_valid_utf8(*text)) return core::fail_other("stream did not contain valid UTF-8");
  return validate_installation_id(*text);
}

}  // namespace

core::Result<std::string> validate_installation_id(std::string_view text) {
  std::string_view t = api::trim_unicode(text);
  if (!uuid_text(t)) return core::fail_other("invalid installation ID");
  return std::string(t);
}

core::Result<std::string> read_or_create_installation_id() {
  auto dir = core::app_data_dir();
  if (!dir) return core::fail(dir.error());
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return core::fail(core::Error::from_error_code(ec));
  std::filesystem::path path = *dir / "installation-id";
  auto existing = read_id(path);
  if (existing || !existing.error().is_not_found()) return existing;

  std::string id = uuid::new_v4();
  // Only one writer creates the file, and it appears whole.
  auto written = fsutil::write_file_if_absent(path, id);
  if (!written) return core::fail(written.error());
  if (!*written) return read_id(path);
  return id;
}

}  // namespace cloud
