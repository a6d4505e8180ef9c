// Operator changes to the local Template store: export, import, delete, rename, duplicate, create
// blank, save edited. Each leaves ".pending" (or ".deleted") for the next synchronisation; none talks
// to the back end.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "base/fsutil.h"
#include "image/codec.h"
#include "templates/template_edit.h"
#include "templates/template_sync.h"
#include "templates/template_sync_detail.h"

namespace template_sync {

namespace {

// Counted in characters by utf8_length, not in bytes, so accented or Thai names get the same
// allowance as ASCII ones.
constexpr std::size_t kMaxNameChars = 80;
constexpr std::uint64_t kMaxSide = 20000;

// The editing check of import and save: a document the editor can open.
bool passes_editing_check(const Json& doc) { return template_edit::TemplateEditor::open({}, doc).has_value(); }

// The trimmed name, or nothing when it is empty after trimming or `counted` has over 80 characters.
std::optional<std::string> checked_name(std::string_view name, bool count_trimmed) {
  // Rename counts the trimmed name, while duplicate and create blank count the text as given. With
  // 79 letters and two trailing spaces, rename accepts 79 characters and the other two refuse 81.
  std::string_view trimmed = detail::trim_unicode(name);
  if (trimmed.empty()) return std::nullopt;
  if (templates::utf8_length(count_trimmed ? trimmed : name) > kMaxNameChars) return std::nullopt;
  return std::string(trimmed);
}

// Stores a package under a new id and marks it pending (import, duplicate, create blank).
Result<std::string> store_new_pending(const fs::path& root, std::string_view account_id,
                                      templates::TemplatePackage& package, const std::string& id) {
  // The caller must already have written `id` into the document; here it only names the stored
  // package and its marker. The marker comes last, so a failed store does not leave a pending mark
  // for a package that was not written.
  auto bytes = detail::package_bytes(package);
  if (!bytes) return fail(bytes.error());
  if (auto st = store_template_package(root, account_id, id, *bytes); !st) return fail(st.error());
  auto folder = account_folder(root, account_id);
  if (!folder) return fail(folder.error());
  if (auto st = detail::write_marker(pending_marker_path(*folder, id)); !st) return fail(st.error());
  return id;
}

// Turns the loader's "no such package" result, an empty optional, into the invalid-list error, so
// callers handle a single failure path and get a package they own.
Result<templates::TemplatePackage> load_required(const fs::path& root, std::string_view account_id,
                                                 std::string_view template_id) {
  auto pkg = load_template_package(root, account_id, template_id);
  if (!pkg) return fail(pkg.error());
  if (!*pkg) return invalid_list();
  return std::move(**pkg);
}

// Writes a new file that must not exist yet, never leaving a partial file under its name: the bytes
// go to a temporary sibling first, which is then linked to the final name (the link fails when the
// name exists). Where the file system has no links, the file is created exclusively and removed
// again when writing it fails.
Status write_new_file(const fs::path& destination, std::string_view bytes) {
  auto write_all = [&](std::FILE* f) {
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may fail to reach the disk only at flush or close, so both results count.
    // Each call stands left of && so that it runs even after an earlier failure; otherwise the
    // file could stay open.
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    return ok;
  };
  std::error_code ec;
  // symlink_status does not follow links, so even a symbolic link whose target is missing counts
  // as an existing name.
  if (fs::exists(fs::symlink_status(destination, ec))) {
    return io_error(core::Error::from_error_code(std::make_error_code(std::errc::file_exists), destination.string()));
  }
  auto linked = fsutil::write_file_if_absent(destination, bytes);
  // True means the file was written, and false means the name was taken after the check above. An
  // error value goes on to the exclusive creation below.
  if (linked && *linked) return {};
  if (linked) {
    return io_error(core::Error::from_error_code(std::make_error_code(std::errc::file_exists), destination.string()));
  }
  // No hard links here (FAT and similar): exclusive creation, removed again on a failed write.
  std::FILE* f = std::fopen(destination.c_str(), "wbx");
  if (!f) return io_error(core::Error::from_errno(errno, destination.string()));
  if (!write_all(f)) {
    // errno is saved before the removal, which could overwrite it; EIO stands in when no code was
    // set. The exclusive open succeeded, so the file being removed is the one created here.
    int err = errno;
    detail::remove_quiet(destination);
    return io_error(core::Error::from_errno(err ? err : EIO, destination.string()));
  }
  return {};
}

}  // namespace

Status export_template_package(const fs::path& root, std::string_view account_id, std::string_view template_id,
                               const fs::path& destination) {
  // The package is loaded and serialised again instead of copying the stored file, so one that
  // cannot be parsed is not exported.
  auto pkg = load_required(root, account_id, template_id);
  if (!pkg) return fail(pkg.error());
  auto bytes = detail::package_bytes(*pkg);
  if (!bytes) return fail(bytes.error());
  return write_new_file(destination, detail::as_text(*bytes));
}

Result<std::string> import_template_package(const fs::path& root, std::string_view account_id, const fs::path& source) {
  auto raw = detail::read_package_file_required(source);
  if (!raw) return fail(raw.error());
  auto pkg = detail::parse_package(*raw);
  if (!pkg) return fail(pkg.error());
  // The check runs before anything is stored, so a refused import leaves the store as it was.
  if (!passes_editing_check(pkg->document)) return invalid_list();
  // The id in the imported file is replaced by a new one, so importing the same file twice gives
  // two separate Templates and overwrites neither.
  std::string id = detail::new_template_id();
  (*pkg->document)["id"] = id;
  return store_new_pending(root, account_id, *pkg, id);
}

Status delete_local_template(const fs::path& root, std::string_view account_id, std::string_view template_id) {
  // Both ids become parts of a path just below, so they are checked first.
  if (!is_template_id(template_id) || !is_account_id(account_id)) return invalid_list();
  fs::path folder = root / std::string(account_id);
  fs::path package = package_path(folder, template_id);
  std::error_code ec;
  // A missing package, or an error while looking, gives the invalid-list error, so deleting the
  // same Template twice fails the second time.
  if (!fs::is_regular_file(package, ec)) return invalid_list();
  // The deleted marker is written before the package goes. If the removal then fails, the deletion
  // is still on record; in the reverse order, a failed marker would lose the package with no trace
  // for the next synchronisation.
  if (auto st = detail::write_marker(deleted_marker_path(folder, template_id)); !st) return st;
  if (auto st = detail::remove_file(package); !st) return st;
  detail::remove_quiet(pending_marker_path(folder, template_id));
  return {};
}

Status rename_template(const fs::path& root, std::string_view account_id, std::string_view template_id,
                       std::string_view new_name) {
  auto name = checked_name(new_name, true);
  if (!name || !is_template_id(template_id)) return invalid_list();
  auto doc = load_template_json(root, account_id, template_id);
  if (!doc) return fail(doc.error());
  if (!*doc) return invalid_list();
  Json edited = std::move(**doc);
  edited["name"] = *name;
  // Saving with no new assets keeps the referenced ones from the stored package. A rename thus
  // passes the same editing check as an edit and also ends with a pending marker.
  return save_edited_template(root, account_id, template_id, std::move(edited), {});
}

Result<std::string> duplicate_template(const fs::path& root, std::string_view account_id, std::string_view template_id,
                                       std::string_view name) {
  if (!is_template_id(template_id)) return invalid_list();
  auto trimmed = checked_name(name, false);
  if (!trimmed) return invalid_list();
  // The whole package is loaded, so the copy carries its own assets; only id and name change, and
  // the source package is not written to.
  auto pkg = load_required(root, account_id, template_id);
  if (!pkg) return fail(pkg.error());
  std::string id = detail::new_template_id();
  (*pkg->document)["id"] = id;
  (*pkg->document)["name"] = *trimmed;
  return store_new_pending(root, account_id, *pkg, id);
}

Result<std::string> create_blank_template(const fs::path& root, std::string_view account_id, std::string_view name,
                                          std::uint32_t width, std::uint32_t height) {
  auto trimmed = checked_name(name, false);
  // The product is taken in 64 bits. 5000 × 4000 is exactly 20,000,000 and passes, while 20000 ×
  // 20000 is refused although each side is within its limit.
  if (!trimmed || width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
      std::uint64_t(width) * height > 20'000'000) {
    return invalid_list();
  }
  std::string id = detail::new_template_id();
  auto png = image::encode_png(image::RgbaImage(width, height, 0, 0, 0, 0));
  if (!png) return fail(TemplateError::Unavailable{png.error()});

  // A sixteenth of the shorter side, rounded down, is left free around the slot. A 1600 × 800
  // canvas gets an inset of 50 and a slot of 1500 × 700; below 16 pixels the inset is 0 and the
  // slot fills the canvas.
  std::uint32_t inset = std::min(width, height) / 16;
  auto inner = [&](std::uint32_t side) {
    return std::max<std::int64_t>(1, std::int64_t(side) - 2 * std::int64_t(inset));
  };
  Json doc = Json::object();
  doc["id"] = id;
  doc["name"] = *trimmed;
  doc["width"] = width;
  doc["height"] = height;
  doc["shotCount"] = 1;
  doc["imageUrl"] = "assets/base.png";
  doc["templateOnTop"] = false;
  doc["templateLayer"] = Json{{"x", 0}, {"y", 0}, {"width", width}, {"height", height}};
  // actionNumber is the photo number and starts at 1, while the layer key "action-0" below uses
  // the slot's index. Together they make template_shot_count return 1, matching shotCount.
  doc["slots"] = Json::array(
      {Json{{"x", inset}, {"y", inset}, {"width", inner(width)}, {"height", inner(height)}, {"actionNumber", 1}}});
  doc["imageLayers"] = Json::array();
  doc["layerOrder"] = Json::array({"template", "action-0"});

  templates::TemplatePackage pkg;
  pkg.document = std::move(doc);
  // The asset name must equal the document's imageUrl, or a later save_edited_template would fail
  // with MissingAsset.
  pkg.assets.emplace("assets/base.png", std::move(*png));
  return store_new_pending(root, account_id, pkg, id);
}

Status save_edited_template(const fs::path& root, std::string_view account_id, std::string_view template_id,
                            Json document, std::map<std::string, std::vector<std::uint8_t>, std::less<>> new_assets) {
  if (!is_template_id(template_id) || !document.is_object() || !is_account_id(account_id)) return invalid_list();
  fs::path folder = root / std::string(account_id);
  // The stored package must exist and parse, because its assets carry over; the caller passes only
  // new or replaced ones.
  auto raw = detail::read_package_file_required(package_path(folder, template_id));
  if (!raw) return fail(raw.error());
  auto pkg = detail::parse_package(*raw);
  if (!pkg) return fail(pkg.error());
  if (!passes_editing_check(document)) return invalid_list();

  pkg->document = std::move(document);
  // A new asset with the name of an old one replaces its bytes.
  for (auto& [name, bytes] : new_assets) pkg->assets[name] = std::move(bytes);

  // Collects the names still in use: the base picture and each image layer's imageUrl. Layers
  // without a text imageUrl add nothing.
  std::set<std::string, std::less<>> referenced;
  if (auto* url = templates::read_text(pkg->document, "imageUrl")) referenced.insert(*url);
  if (auto layers = pkg->document->find("imageLayers"); layers != pkg->document->end() && layers->is_array()) {
    for (const auto& layer : *layers)
      if (auto* url = templates::read_text(layer, "imageUrl")) referenced.insert(*url);
  }
  // Assets the edited document no longer names are dropped, so removing an image layer also
  // removes its picture unless another layer or the base uses it. Unused entries in new_assets go
  // the same way.
  std::erase_if(pkg->assets, [&](const auto& entry) { return !referenced.contains(entry.first); });
  // A named asset that neither the old package nor the new assets hold.
  for (const auto& name : referenced)
    if (!pkg->assets.contains(name)) return fail(TemplateError::Archive{templates::TemplatePackageError::MissingAsset});

  auto bytes = detail::package_bytes(*pkg);
  if (!bytes) return fail(bytes.error());
  // Every check above works in memory, so a refused edit leaves the stored package untouched. The
  // pending marker follows only after a successful store.
  if (auto st = store_template_package(root, account_id, template_id, *bytes); !st) return st;
  return detail::write_marker(pending_marker_path(folder, template_id));
}

}  // namespace template_sync
