/*
 * Turns the bytes of a ZIP archive into a TemplatePackage and back, with libzip working on memory
 * buffers. The reader first settles which entry counts for each name, then checks and unpacks the
 * entries under size limits, and last checks that the manifest's image names have entries behind
 * them. The writer packs the manifest and the assets with fixed settings, then passes its own
 * output through the reader before returning it. Each failure comes back as an error value, and
 * the archive handles are released on the way out.
 */
#include "templates/template_package.h"

#include <zip.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace templates {
namespace {

using E = TemplatePackageError;

// Closes by dropping changes, which suits the reader: its archive is opened read-only and has
// nothing to write back.
struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
// Gives up one reference, not the source as such; an archive that holds another reference keeps it
// alive.
struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Plain ASCII ranges, so the answer does not depend on the locale. Neither slash is in the set.
bool asset_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// A template document holding `key`: a string naming an entry of the map.
bool names_entry(const Json& value, const std::map<std::string, std::vector<std::uint8_t>, std::less<>>& assets) {
  // The type test must come first, since get_ref throws on a value that is not a string.
  return value.is_string() && assets.contains(value.get_ref<const std::string&>());
}

}  // namespace

// The names end up in the texts that TemplateError builds, so changing one changes what those
// texts say.
std::string_view package_error_name(TemplatePackageError e) {
  switch (e) {
    case E::InvalidArchive:
      return "InvalidArchive";
    case E::UnsafeEntry:
      return "UnsafeEntry";
    case E::TooLarge:
      return "TooLarge";
    case E::InvalidManifest:
      return "InvalidManifest";
    case E::MissingAsset:
      return "MissingAsset";
  }
  // Reached only by a value outside the enumerators.
  return "InvalidArchive";
}

// The least length of 8 is the 7 characters of the prefix plus one more: "assets/a" passes and
// "assets/" does not. As '/' is not an allowed character, "assets/a/b" fails too, which keeps the
// assets in one flat level.
bool is_asset_name(std::string_view name) {
  return name.size() >= 8 && name.substr(0, 7) == "assets/" && std::all_of(name.begin() + 7, name.end(), asset_char);
}

std::expected<TemplatePackage, TemplatePackageError> read_template_package(std::span<const std::uint8_t> bytes) {
  // An empty input gets the same error as one over the limit.
  if (bytes.empty() || bytes.size() > kMaxArchiveBytes) return std::unexpected(E::TooLarge);
  zip_error_t err;
  zip_error_init(&err);
  // The zero argument leaves ownership with the caller: libzip reads straight from `bytes`, which
  // must stay valid until this function returns.
  std::unique_ptr<zip_source_t, SourceFree> src(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err));
  if (!src) return std::unexpected(E::InvalidArchive);
  std::unique_ptr<zip_t, ArchiveCloser> za(zip_open_from_source(src.get(), ZIP_RDONLY, &err));
  zip_error_fini(&err);
  if (!za) return std::unexpected(E::InvalidArchive);
  zip_source_keep(src.get());  // the archive took a reference; ours is released by `src`

  // Entries by distinct name: a later listing replaces an earlier one, in the first one's place.
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  std::vector<std::string> order;
  std::map<std::string, zip_uint64_t, std::less<>> latest;
  for (zip_int64_t i = 0; i < count; ++i) {
    // Raw names are the stored bytes without character set conversion, so the checks below see
    // what the archive holds.
    const char* n = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (n == nullptr) return std::unexpected(E::InvalidArchive);
    auto [it, fresh] = latest.insert_or_assign(n, static_cast<zip_uint64_t>(i));
    if (fresh) order.push_back(n);
  }
  // Counts distinct names, so repeated listings of one name do not use up the limit.
  if (order.empty() || order.size() > kMaxEntries) return std::unexpected(E::InvalidArchive);

  std::map<std::string, std::vector<std::uint8_t>, std::less<>> entries;
  std::uint64_t total = 0;
  for (const std::string& name : order) {
    zip_uint64_t index = latest[name];
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), index, ZIP_FL_ENC_RAW, &st) != 0) return std::unexpected(E::InvalidArchive);
    // Only unencrypted entries, stored or deflated, go further; the `valid` bits tell which fields
    // libzip filled in.
    if (((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) ||
        ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE))
      return std::unexpected(E::InvalidArchive);
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return std::unexpected(E::UnsafeEntry);
    // The empty test has to stand before front(), which is undefined on an empty string.
    if (name.find("..") != std::string::npos || name.empty() || name.find('\\') != std::string::npos ||
        name.front() == '/')
      return std::unexpected(E::UnsafeEntry);
    std::size_t limit;
    if (name == "manifest.json") {
      limit = kMaxManifestBytes;
    } else if (is_asset_name(name)) {
      limit = kMaxAssetBytes;
    } else {
      return std::unexpected(E::UnsafeEntry);
    }
    // An early refusal by the declared size. That size may be absent or wrong, so the loop below
    // counts the real bytes as well.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limit) return std::unexpected(E::TooLarge);
    // Opened by index, because a lookup by name could land on an earlier listing of the same name.
    std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(za.get(), index, 0));
    if (!f) return std::unexpected(E::InvalidArchive);
    std::vector<std::uint8_t> data;
    std::uint8_t buf[65536];
    for (;;) {
      zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
      if (got < 0) return std::unexpected(E::InvalidArchive);
      if (got == 0) break;
      data.insert(data.end(), buf, buf + got);
      // Tested after each block, so an entry that unpacks to far more than it declared is dropped
      // at most one 64 KiB buffer past its limit.
      if (data.size() > limit) return std::unexpected(E::TooLarge);
    }
    total += data.size();
    if (total > kMaxTotalBytes) return std::unexpected(E::TooLarge);
    entries.insert_or_assign(name, std::move(data));
  }

  auto manifest_it = entries.find("manifest.json");
  if (manifest_it == entries.end()) return std::unexpected(E::InvalidManifest);
  Json manifest = Json::parse(manifest_it->second.begin(), manifest_it->second.end(), nullptr, false);
  // Comes after the parse, which still reads the entry's bytes. With the manifest gone the map
  // holds only assets, so an imageUrl of "manifest.json" cannot count as an image.
  entries.erase(manifest_it);
  // With exceptions off, broken JSON parses to a discarded value, which is no object and is caught
  // here.
  if (!manifest.is_object()) return std::unexpected(E::InvalidManifest);
  auto format = manifest.find("format");
  auto version = manifest.find("version");
  auto tpl = manifest.find("template");
  // The version has to be the plain integer 1: the parser does not store 1.0, -1 or "1" as
  // unsigned numbers.
  if (format == manifest.end() || !format->is_string() || format->get_ref<const std::string&>() != kTemplateFormat ||
      version == manifest.end() || !version->is_number_unsigned() || version->get<std::uint64_t>() != 1 ||
      tpl == manifest.end() || !tpl->is_object())
    return std::unexpected(E::InvalidManifest);

  TemplatePackage package;
  package.document = *tpl;
  auto image_url = package.document->find("imageUrl");
  if (image_url == package.document->end() || !names_entry(*image_url, entries))
    return std::unexpected(E::MissingAsset);
  auto layers = package.document->find("imageLayers");
  // A missing or non-array imageLayers is accepted as having no layers, while the main imageUrl is
  // required.
  if (layers != package.document->end() && layers->is_array()) {
    for (const auto& layer : *layers) {
      if (!layer.is_object()) return std::unexpected(E::MissingAsset);
      auto url = layer.find("imageUrl");
      if (url == layer.end() || !names_entry(*url, entries)) return std::unexpected(E::MissingAsset);
    }
  }
  package.assets = std::move(entries);
  return package;
}

std::expected<std::vector<std::uint8_t>, TemplatePackageError> write_template_package(const TemplatePackage& package) {
  // One entry of the limit is kept for the manifest, which leaves 127 for assets.
  if (!package.document->is_object() || package.assets.empty() || package.assets.size() > kMaxEntries - 1)
    return std::unexpected(E::InvalidManifest);
  std::string manifest;
  // dump() throws when a string in the document is not valid UTF-8.
  try {
    Json m = Json::object();
    m["format"] = kTemplateFormat;
    m["template"] = package.document;
    m["version"] = 1;
    manifest = m.dump();
  } catch (const std::exception&) {
    return std::unexpected(E::InvalidManifest);
  }
  if (manifest.size() > kMaxManifestBytes) return std::unexpected(E::TooLarge);

  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* raw = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (raw == nullptr) return std::unexpected(E::InvalidArchive);
  std::unique_ptr<zip_source_t, SourceFree> out(raw);
  zip_source_keep(out.get());  // keep the buffer alive after zip_close
  zip_t* za = zip_open_from_source(out.get(), ZIP_TRUNCATE, &err);
  zip_error_fini(&err);
  if (za == nullptr) {
    zip_source_free(out.get());  // the reference the archive would have taken
    return std::unexpected(E::InvalidArchive);
  }
  // The source only points at `data`, and libzip reads it in zip_close, so the manifest string and
  // the package's assets must stay unchanged until then.
  auto add = [&](const std::string& name, const void* data, std::size_t size) -> bool {
    zip_source_t* s = zip_source_buffer(za, data, size, 0);
    if (s == nullptr) return false;
    zip_int64_t idx = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      // zip_file_add takes over the source only on success; after a failure it is still ours to
      // free.
      zip_source_free(s);
      return false;
    }
    auto i = static_cast<zip_uint64_t>(idx);
    // A fixed level and a fixed time stamp keep the output independent of the clock. In DOS form
    // 0x0021 is day 1, month 1, year 0, that is 1 January 1980, at midnight.
    return zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 6) == 0 &&
           zip_file_set_dostime(za, i, 0x0000, 0x0021, 0) == 0;
  };
  bool ok = add("manifest.json", manifest.data(), manifest.size());
  // std::map iterates in ascending byte order of the names.
  for (const auto& [name, data] : package.assets) {
    if (!ok) break;
    if (!is_asset_name(name)) {
      // `za` is a raw pointer because zip_close frees it on success, so each early exit has to
      // discard it by hand.
      zip_discard(za);
      return std::unexpected(E::UnsafeEntry);
    }
    if (data.size() > kMaxAssetBytes) {
      zip_discard(za);
      return std::unexpected(E::TooLarge);
    }
    ok = add(name, data.data(), data.size());
  }
  if (!ok) {
    zip_discard(za);
    return std::unexpected(E::InvalidArchive);
  }
  if (zip_close(za) != 0) {
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    zip_discard(za);
    return std::unexpected(E::InvalidArchive);
  }
  std::vector<std::uint8_t> bytes;
  zip_stat_t st;
  if (zip_source_stat(out.get(), &st) != 0 || zip_source_open(out.get()) != 0)
    return std::unexpected(E::InvalidArchive);
  bytes.resize(static_cast<std::size_t>(st.size));
  zip_int64_t got = zip_source_read(out.get(), bytes.data(), bytes.size());
  zip_source_close(out.get());
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) return std::unexpected(E::InvalidArchive);

  // Catches what the checks above let through, such as an imageUrl without its asset, a total over
  // the limit, or the name "assets/a..b", which is_asset_name accepts and the reader refuses for
  // its "..".
  auto check = read_template_package(bytes);
  if (!check) return std::unexpected(check.error());
  return bytes;
}

}  // namespace templates
