// The local Template store: paths, identifier rules, the write discipline, reads and the local list.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include <fmt/format.h>

#include "base/fsutil.h"
#include "base/textutil.h"
#include "base/uuid.h"
#include "core/core.h"
#include "templates/template_sync.h"
#include "templates/template_sync_detail.h"

namespace template_sync {

// ---- errors

std::string TemplateError::text() const {
  // The last branch takes whatever alternative is left, and it reads `original` and `copy`. A new
  // alternative without those fields therefore fails to compile until it gets a branch of its own.
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Api>) {
          return api::api_error_display(v.error);
        } else if constexpr (std::is_same_v<T, Archive>) {
          return fmt::format("Invalid Template archive: {}", templates::package_error_name(v.kind));
        } else if constexpr (std::is_same_v<T, Io>) {
          return v.error.text;
        } else if constexpr (std::is_same_v<T, InvalidList>) {
          return "Invalid Template list";
        } else if constexpr (std::is_same_v<T, Unavailable>) {
          return fmt::format("Selected Template is unavailable: {}", v.text);
        } else if constexpr (std::is_same_v<T, MergeCycle>) {
          return "Invalid Template merge chain";
        } else {
          return fmt::format("Cloud has a newer Template {}; local edits were kept as separate Template {}", v.original,
                             v.copy);
        }
      },
      value);
}

// Names the alternative and prints its strings with {:?}, which quotes and escapes them, so a line
// break inside an error text stays visible as \n. The doubled braces print as single ones.
std::string TemplateError::debug() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Api>) {
          return fmt::format("Api({})", api::api_error_debug(v.error));
        } else if constexpr (std::is_same_v<T, Archive>) {
          return fmt::format("Archive({})", templates::package_error_name(v.kind));
        } else if constexpr (std::is_same_v<T, Io>) {
          return fmt::format("Io({:?})", v.error.text);
        } else if constexpr (std::is_same_v<T, InvalidList>) {
          return "InvalidList";
        } else if constexpr (std::is_same_v<T, Unavailable>) {
          return fmt::format("Unavailable({:?})", v.text);
        } else if constexpr (std::is_same_v<T, MergeCycle>) {
          return "MergeCycle";
        } else {
          return fmt::format("ConflictPreserved {{ original: {:?}, copy: {:?} }}", v.original, v.copy);
        }
      },
      value);
}

// ---- identifiers

namespace {
// Shared by both identifier rules; the flag is their only difference in characters. Neither a dot
// nor a slash is allowed, so an accepted id can be neither ".." nor a path of several parts.
bool id_char(char c, bool underscore) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         (underscore && c == '_');
}
}  // namespace

// The length is 8 to 64 characters, and '_' is refused, unlike in an account id.
bool is_template_id(std::string_view id) {
  return id.size() >= 8 && id.size() <= 64 &&
         std::all_of(id.begin(), id.end(), [](char c) { return id_char(c, false); });
}

// Has no upper length, only at least one character.
bool is_account_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return id_char(c, true); });
}

// ---- paths

Result<fs::path> templates_root() {
  auto data = core::app_data_dir();
  if (!data) return io_error(data.error());
  return *data / "templates";
}

// Checks the id before it becomes a folder name. The folder is not created here; the writing
// functions do that.
Result<fs::path> account_folder(const fs::path& root, std::string_view account_id) {
  if (!is_account_id(account_id)) return invalid_list();
  return root / std::string(account_id);
}

namespace {
// Appends the suffix to the id as text and does not check the id, so is_template_id has to hold
// before an id from outside gets here.
fs::path with_suffix(const fs::path& folder, std::string_view id, std::string_view suffix) {
  std::string name(id);
  name += suffix;
  return folder / name;
}
}  // namespace

// The package and its markers lie side by side in the account's folder and differ only in the
// suffix. list_local_templates cuts this suffix off again to get the id back.
fs::path package_path(const fs::path& folder, std::string_view id) { return with_suffix(folder, id, kPackageSuffix); }
fs::path pending_marker_path(const fs::path& folder, std::string_view id) {
  return with_suffix(folder, id, kPendingSuffix);
}
fs::path deleted_marker_path(const fs::path& folder, std::string_view id) {
  return with_suffix(folder, id, kDeletedSuffix);
}
fs::path remote_marker_path(const fs::path& folder, std::string_view id) {
  return with_suffix(folder, id, kRemoteSuffix);
}
fs::path conflict_marker_path(const fs::path& folder, std::string_view id) {
  return with_suffix(folder, id, kConflictSuffix);
}

// ---- shared steps

namespace detail {

// For content that replaces an earlier file: packages and remote stamps go through here, while
// write_marker overwrites its file in place.
Status write_replacing(const fs::path& target, std::string_view bytes) {
  if (auto w = fsutil::write_file_atomic(target, bytes); !w) return io_error(w.error());
  return {};
}

// Empties an existing marker and writes the same fixed content again, so repeating the call gives
// the same file. The folder must already exist.
Status write_marker(const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return io_error(core::Error::from_errno(errno, "Could not write Template marker"));
  out.write(kMarkerContent.data(), static_cast<std::streamsize>(kMarkerContent.size()));
  // The stream buffers its output, so a full disk may show only at the flush. Without it the test
  // below could pass and the destructor would swallow the error.
  out.flush();
  if (!out) return io_error(core::Error::from_errno(errno, "Could not write Template marker"));
  return {};
}

// Does not follow symbolic links, so a link whose target is gone still counts as existing.
Result<bool> exists(const fs::path& path) {
  std::error_code ec;
  auto st = fs::symlink_status(path, ec);
  // A missing path is the answer false, not an error; something like a denied access is reported
  // instead of passing for absence.
  if (ec && ec != std::errc::no_such_file_or_directory) return io_error(core::Error::from_error_code(ec));
  return fs::exists(st);
}

// For clean-up where the outcome does not matter: a missing file and a failed removal are both
// ignored. remove_file is the strict form.
void remove_quiet(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

Status remove_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::remove(path, ec)) {
    // fs::remove returns false without an error code when there was nothing to remove; this turns
    // that case into a not-found error.
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return io_error(core::Error::from_error_code(ec));
  }
  return {};
}

// Keeps three outcomes apart: a missing file is an empty optional, an oversized one is an Archive
// error, and the rest are Io errors.
Result<std::optional<std::string>> read_package_file(const fs::path& path) {
  auto bytes = fsutil::read_file(path, templates::kMaxArchiveBytes, "Template archive too large");
  if (!bytes) {
    if (bytes.error().is_not_found()) return std::optional<std::string>{};
    // Recognises the size failure by its message, so this text must stay equal to the one passed
    // to read_file above. If only one changes, an oversized package is reported as an Io error.
    if (bytes.error().text == "Template archive too large")
      return fail(TemplateError::Archive{templates::TemplatePackageError::TooLarge});
    return io_error(bytes.error());
  }
  return std::optional<std::string>(std::move(*bytes));
}

// For callers that need the file: here a missing package is an Io error, and so is an oversized
// one.
Result<std::string> read_package_file_required(const fs::path& path) {
  auto bytes = fsutil::read_file(path, templates::kMaxArchiveBytes, "Template archive too large");
  if (!bytes) return io_error(bytes.error());
  return std::move(*bytes);
}

// Carries the reader's error kind over into an Archive error, as package_bytes does for the
// writer's. The package holds copies of its data, so `bytes` may go away afterwards.
Result<templates::TemplatePackage> parse_package(std::string_view bytes) {
  auto pkg = templates::read_template_package(as_bytes(bytes));
  if (!pkg) return fail(TemplateError::Archive{pkg.error()});
  return std::move(*pkg);
}

Result<std::vector<std::uint8_t>> package_bytes(const templates::TemplatePackage& package) {
  auto bytes = templates::write_template_package(package);
  if (!bytes) return fail(TemplateError::Archive{bytes.error()});
  return std::move(*bytes);
}

// Checks strictly, scalar by scalar, and accepts the empty string. For the bytes C3 A9, the lead
// byte gives a length of 2 and the bits 3, and the second byte adds 0x29: (3 << 6) | 0x29 = 0xE9.
bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // A length of 0 means that the byte cannot start a scalar; the second test catches text that
    // ends in the middle of one.
    if (n == 0 || i + n > s.size()) return false;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses values written with more bytes than needed (C0 80 decodes to 0), values past the
    // last code point (F4 90 80 80 gives 0x110000) and surrogates (ED A0 80 gives 0xD800).
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n;
  }
  return true;
}

namespace {
// The code points with the Unicode White_Space property. The zero width space U+200B lacks it and
// is not trimmed.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
// Decodes the scalar at `i` (length in `len`); invalid bytes count as one non-space unit.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  // Once this test has passed, the decoding below needs no checks of its own. A bad unit still has
  // length 1, so the loops in trim_unicode keep moving forward.
  if (n == 0 || i + n > s.size() || !is_valid_utf8(s.substr(i, n))) {
    len = 1;
    return 0xFFFD;
  }
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  len = n;
  return cp;
}
}  // namespace

// Cuts white space at both ends and returns a view into `s`, which must outlive it. For the bytes
// C2 A0 48 69 20, the first loop stops at 2 and the last non-space ends at 4, which leaves "Hi".
// Text of spaces alone gives an empty view.
std::string_view trim_unicode(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t len = 0;
    if (!is_unicode_space(decode_at(s, begin, len))) break;
    begin += len;
  }
  // Scan forward remembering the end of the last non-space scalar.
  std::size_t end = begin, i = begin;
  while (i < s.size()) {
    std::size_t len = 0;
    bool space = is_unicode_space(decode_at(s, i, len));
    i += len;
    if (!space) end = i;
  }
  return s.substr(begin, end - begin);
}

std::string new_template_id() { return uuid::new_v4(); }

// Returns the names in directory order, which is not sorted, and as raw bytes that need not be
// valid UTF-8. A missing folder is an error, not an empty list.
Result<std::vector<std::string>> list_names(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return io_error(core::Error::from_error_code(ec));
  std::vector<std::string> names;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return io_error(core::Error::from_error_code(ec));
    names.push_back(it->path().filename().native());
  }
  // A failing increment turns the iterator into the end iterator, so the loop stops before its own
  // test runs and the error has to be picked up here.
  if (ec) return io_error(core::Error::from_error_code(ec));
  return names;
}

}  // namespace detail

// ---- reads

Result<std::optional<templates::TemplatePackage>> load_template_package(const fs::path& root,
                                                                        std::string_view account_id,
                                                                        std::string_view template_id) {
  // Both ids become parts of a path in the next step, so they are checked first.
  if (!is_template_id(template_id) || !is_account_id(account_id)) return invalid_list();
  auto bytes = detail::read_package_file(package_path(root / std::string(account_id), template_id));
  if (!bytes) return fail(bytes.error());
  // No file is a normal answer, an empty optional; a damaged package is an error. Callers have to
  // test both levels.
  if (!*bytes) return std::optional<templates::TemplatePackage>{};
  auto pkg = detail::parse_package(**bytes);
  if (!pkg) return fail(pkg.error());
  return std::optional<templates::TemplatePackage>(std::move(*pkg));
}

Result<std::optional<Json>> load_template_json(const fs::path& root, std::string_view account_id,
                                               std::string_view template_id) {
  // The whole archive is read and checked, images included, although only the document is kept.
  auto pkg = load_template_package(root, account_id, template_id);
  if (!pkg) return fail(pkg.error());
  if (!*pkg) return std::optional<Json>{};
  return std::optional<Json>(std::move((*pkg)->document));
}

Result<std::optional<std::vector<std::uint8_t>>> read_template_asset(const fs::path& root, std::string_view account_id,
                                                                     std::string_view template_id,
                                                                     std::string_view asset_name) {
  // Settles what needs no file access, before the package is read and unpacked.
  if (!is_template_id(template_id) || !asset_name.starts_with("assets/") || !is_account_id(account_id)) {
    return invalid_list();
  }
  auto pkg = load_template_package(root, account_id, template_id);
  if (!pkg) return fail(pkg.error());
  if (!*pkg) return std::optional<std::vector<std::uint8_t>>{};
  const Json& doc = (*pkg)->document;
  // The file hands out only images that the document uses, either as its main picture or in one of
  // its layers. An asset that lies in the archive without such a reference is answered with
  // invalid_list.
  bool referenced = false;
  if (auto* url = templates::read_text(doc, "imageUrl"); url && *url == asset_name) referenced = true;
  if (!referenced && doc.is_object()) {
    auto layers = doc.find("imageLayers");
    if (layers != doc.end() && layers->is_array()) {
      for (const auto& layer : *layers) {
        if (auto* url = templates::read_text(layer, "imageUrl"); url && *url == asset_name) {
          referenced = true;
          break;
        }
      }
    }
  }
  if (!referenced) return invalid_list();
  const auto* asset = (*pkg)->find_asset(asset_name);
  if (!asset) return std::optional<std::vector<std::uint8_t>>{};
  // Copies the bytes, because the package they belong to is destroyed on return.
  return std::optional<std::vector<std::uint8_t>>(*asset);
}

Result<std::vector<Json>> list_local_templates(const fs::path& root, std::string_view account_id) {
  auto folder = account_folder(root, account_id);
  if (!folder) return fail(folder.error());
  auto names = detail::list_names(*folder);
  if (!names) return fail(names.error());
  std::vector<Json> out;
  for (const auto& name : *names) {
    // The folder also holds markers, and a name may be any bytes; only valid UTF-8 ending in the
    // package suffix goes on.
    if (!detail::is_valid_utf8(name) || !name.ends_with(kPackageSuffix)) continue;
    std::string_view id = std::string_view(name).substr(0, name.size() - kPackageSuffix.size());
    if (!is_template_id(id)) continue;
    auto doc = load_template_json(root, account_id, id);
    // A package that cannot be read or parsed is left out, so one damaged file does not empty the
    // whole list.
    if (!doc || !*doc) continue;
    const Json& d = **doc;
    // Gives null for a missing key, so the summaries all have the same keys.
    auto copy = [&](const char* key) -> Json {
      if (!d.is_object()) return nullptr;
      auto it = d.find(key);
      return it == d.end() ? Json(nullptr) : *it;
    };
    const std::string* nm = templates::read_text(d, "name");
    Json summary = Json::object();
    summary["id"] = std::string(id);
    summary["name"] = nm ? *nm : std::string("Template");
    summary["local"] = true;
    summary["width"] = copy("width");
    summary["height"] = copy("height");
    summary["shotCount"] = copy("shotCount");
    // Computed from the document, while shotCount above is passed on just as the document has it.
    summary["effectiveShotCount"] = templates::template_shot_count(d);
    out.push_back(std::move(summary));
  }
  // Sorts small pairs of lower-case name and position instead of the summaries themselves. The
  // names "beta", "Alpha", "alpha" give the order 1, 2, 0: the last two have equal keys, and the
  // stable sort leaves them in directory order.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    // get_ref cannot throw here, since each summary was given a string as its name above.
    keys.emplace_back(textutil::to_lower(out[i]["name"].get_ref<const std::string&>()), i);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Json> sorted;
  sorted.reserve(out.size());
  // Each position occurs once among the keys, so no summary is moved from twice.
  for (const auto& k : keys) sorted.push_back(std::move(out[k.second]));
  return sorted;
}

// ---- writes

Status store_template_package(const fs::path& root, std::string_view account_id, std::string_view template_id,
                              std::span<const std::uint8_t> bytes) {
  if (!is_template_id(template_id)) return invalid_list();
  // Parsed only as a check; the bytes are stored as they came. This runs before anything touches
  // the disk, so a refused package creates no folder and leaves an earlier file as it was.
  if (auto pkg = templates::read_template_package(bytes); !pkg) return fail(TemplateError::Archive{pkg.error()});
  auto folder = account_folder(root, account_id);
  if (!folder) return fail(folder.error());
  std::error_code ec;
  // A folder that already exists is not an error.
  fs::create_directories(*folder, ec);
  if (ec) return io_error(core::Error::from_error_code(ec));
  return detail::write_replacing(package_path(*folder, template_id), detail::as_text(bytes));
}

std::optional<std::string> read_remote_marker(const fs::path& folder, std::string_view template_id) {
  // Reads at most 1 MiB. A missing, oversized or unreadable marker, or one that is not UTF-8,
  // gives the same empty result; otherwise the text is returned untrimmed.
  auto text = fsutil::read_file(remote_marker_path(folder, template_id), 1 << 20);
  if (!text || !detail::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// Accepts 1 to 80 bytes (not characters) without a line break, and returns a copy that does not
// depend on the caller's text.
std::optional<std::string> valid_remote_stamp(std::optional<std::string_view> stamp) {
  if (!stamp || stamp->empty() || stamp->size() > 80) return std::nullopt;
  if (stamp->find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  return std::string(*stamp);
}

Status write_remote_marker(const fs::path& folder, std::string_view template_id, std::string_view stamp) {
  // A bad stamp is refused before the folder is created, so the call then leaves no trace on disk.
  if (!valid_remote_stamp(stamp)) return invalid_list();
  // The id becomes a file name: a malformed id from a back-end answer must not reach a path.
  if (!is_template_id(template_id)) return invalid_list();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return io_error(core::Error::from_error_code(ec));
  return detail::write_replacing(remote_marker_path(folder, template_id), stamp);
}

}  // namespace template_sync
