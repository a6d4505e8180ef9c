// The update feed's latest.yml as the update check reads it (at most 65536 bytes arrive).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/textutil.h"
#include "core/auto_update.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > auto_update::kMaxManifestBytes) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!textutil::valid_utf8(text)) return 0;  // refused before it is read
  auto manifest = auto_update::parse_manifest(text);
  if (!manifest) return 0;
  // What the check does with an accepted feed before it downloads anything.
  (void)auto_update::is_newer_version(auto_update::kCurrentVersion, manifest->version);
  (void)auto_update::is_safe_installer_name(manifest->file_name);
  return 0;
}
