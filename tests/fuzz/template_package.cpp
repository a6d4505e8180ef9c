// The Template package reader: the ZIP archive (entries, names, sizes, the bomb limits) and its
// manifest.json envelope with the asset names the document refers to; then what the booth reads
// of an accepted package's document before it composes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include <nlohmann/json.hpp>

#include "templates/template_model.h"
#include "templates/template_package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto package = templates::read_template_package(std::span<const std::uint8_t>(data, size));
  if (!package) return 0;
  if (!package->document->is_object() || package->assets.size() >= templates::kMaxEntries) std::abort();
  std::size_t total = 0;
  for (const auto& [name, bytes] : package->assets) {
    if (!templates::is_asset_name(name) || bytes.size() > templates::kMaxAssetBytes) std::abort();
    total += bytes.size();
  }
  if (total > templates::kMaxTotalBytes) std::abort();
  (void)templates::template_shot_count(package->document);
  (void)templates::drawing_order(package->document);
  // What is read is what is written back, and reads again the same.
  auto written = templates::write_template_package(*package);
  if (written) {
    auto again = templates::read_template_package(*written);
    if (!again || again->document != package->document || again->assets != package->assets) std::abort();
  }
  return 0;
}
