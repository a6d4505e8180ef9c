#pragma once
// The Template package: one ZIP file holding "manifest.json" (the Template document inside a small
// envelope) and the Template's images under "assets/". Reading and writing work on bytes in memory
// and touch no file; the same package always yields the same bytes.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "templates/template_model.h"

namespace templates {

enum class TemplatePackageError : std::uint8_t {
  InvalidArchive = 0,
  UnsafeEntry = 1,
  TooLarge = 2,
  InvalidManifest = 3,
  MissingAsset = 4,
};

std::string_view package_error_name(TemplatePackageError e);

inline constexpr std::string_view kTemplateFormat = "brivantis-booth-template";
inline constexpr std::string_view kPackageExtension = ".divuvaruve-template";
inline constexpr std::string_view kPackageContentType = "application/vnd.brivantis.template+zip";
inline constexpr std::size_t kMaxArchiveBytes = 104857600;
inline constexpr std::size_t kMaxEntries = 128;
inline constexpr std::size_t kMaxManifestBytes = 2097152;
inline constexpr std::size_t kMaxAssetBytes = 26214400;
inline constexpr std::size_t kMaxTotalBytes = 268435456;

std::expected<TemplatePackage, TemplatePackageError> read_template_package(std::span<const std::uint8_t> bytes);
std::expected<std::vector<std::uint8_t>, TemplatePackageError> write_template_package(const TemplatePackage& package);

// "assets/" followed by one or more of A-Z a-z 0-9 - . _
bool is_asset_name(std::string_view name);

}  // namespace templates
