/*
 * Saves composed photo Results as folders on disk and reads them back as listings. The save
 * overloads lead to the one save_result that takes a Composer: it checks its inputs, composes the
 * PNG, fills a ".tmp" folder through write_result_folder, stores the metadata and then renames the
 * folder into place. Listings go the other way: they walk the Event folder and hand each candidate
 * to read_entry, which accepts it when name, metadata and result.png agree. latest_result picks
 * its candidates by file time before reading them, and LatestResultLook keeps its last answer
 * under a mutex for as long as the Event folder's time stands still.
 */
#include "results/results.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "base/fsutil.h"
#include "base/ids.h"
#include "base/timefmt.h"
#include "core/core.h"
#include "store/store.h"
#include "templates/composition.h"
#include "templates/template_sync.h"

namespace results {
namespace fs = std::filesystem;
using result_identity::ResultIdentity;

namespace {

// The limit for account, Event and Template ids; Result folder ids are checked as UUIDs instead.
constexpr std::size_t kMaxIdLength = 100;
// Longer metadata is skipped before it is parsed; a document of exactly 65,536 bytes is still
// read.
constexpr std::size_t kMaxMetadataBytes = 64 * 1024;

// Empty text gives false, so a bare "img_" is no print id. The comparison is by ASCII range and
// does not depend on the locale.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The length must match exactly, in bytes; a non-ASCII character fails the range test.
bool is_alnum_text(std::string_view s, std::size_t len) {
  return s.size() == len && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

// A print id as a save accepts it: "img_" and one or more digits.
bool save_print_id_ok(std::string_view p) { return p.starts_with("img_") && all_digits(p.substr(4)); }
// A stored print id as a listing reports it: "img_" and at least four digits.
bool listed_print_id_ok(std::string_view p) { return save_print_id_ok(p) && p.size() >= 8; }
// The same test guards a save and a listing, so a share code that a save accepted is reported
// again later.
bool share_code_ok(std::string_view s) { return is_alnum_text(s, 21); }

// Both ids become path components under the Results root, so this has to pass before any path is
// built from them.
Result<void> check_account_and_event(std::string_view account_id, std::string_view event_id) {
  if (!ids::is_safe_id(account_id, kMaxIdLength)) return std::unexpected(ResultError::invalid("Invalid account ID"));
  if (!ids::is_safe_id(event_id, kMaxIdLength)) return std::unexpected(ResultError::invalid("Invalid Event ID"));
  return {};
}

std::string io_text(const std::error_code& ec, std::string_view what) {
  return fmt::format("{}: {}", what, ec.message());
}

// A key for the document store, built from the final folder even while the files still sit in the
// temporary one. The rename therefore leaves the metadata where read_entry will look for it.
fs::path metadata_key(const fs::path& final_folder) { return final_folder / "metadata.json"; }

enum class PhotoFormat { Unknown, Png, Jpeg };

// Decides by the leading bytes alone: eight for PNG, three for JPEG. Shorter input is Unknown, and
// the size tests come first so that no byte past the end is read.
PhotoFormat sniff(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::equal(std::begin(png), std::end(png), b.begin())) return PhotoFormat::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return PhotoFormat::Jpeg;
  return PhotoFormat::Unknown;
}

// A view of the same bytes, not a copy; the span's data must outlive it.
std::string_view as_text(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// The wall clock in local time, cut to the minute; seconds are dropped because no code value shows
// them.
LocalTime local_now() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  timefmt::CivilTime t = timefmt::local(static_cast<std::int64_t>(ms));
  return LocalTime{t.year, t.month, t.day, t.hour, t.minute};
}

// A summary with the time it is sorted by. An empty time means that reading result.png's time
// failed, not that the Result is damaged.
struct Listed {
  ResultSummary summary;
  std::optional<fs::file_time_type> modified;
};

// Reads one candidate Result folder; nothing when it is not a complete, matching Result.
std::optional<Listed> read_entry(const fs::directory_entry& entry, std::string_view account_id,
                                 std::string_view event_id) {
  std::error_code ec;
  // The status is that of the entry itself, so a symbolic link to a folder is not followed and not
  // listed.
  if (entry.symlink_status(ec).type() != fs::file_type::directory || ec) return std::nullopt;
  std::string name = entry.path().filename().string();
  // The ".tmp" suffix makes a name no UUID, which keeps saves in progress out of the listings.
  if (!result_identity::Uuid::parse(name)) return std::nullopt;

  auto text = store::get_setting(metadata_key(entry.path()));
  if (!text || text->size() > kMaxMetadataBytes) return std::nullopt;
  // The last argument turns parse exceptions off; malformed text comes back as a discarded value,
  // and one bad document cannot end the whole listing.
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;

  // A missing key and a value of another type both give nothing, so the get below cannot throw.
  auto str = [&](const char* key) -> std::optional<std::string> {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto id = str("id");
  auto account = str("accountId");
  auto event = str("eventId");
  auto template_id = str("templateId");
  // The metadata must name this very folder, account and Event. A document that belongs to another
  // Result does not make this folder a valid one.
  if (!id || *id != name || !account || *account != account_id || !event || *event != event_id) return std::nullopt;
  if (!template_id || !ids::is_safe_id(*template_id, kMaxIdLength)) return std::nullopt;
  auto count_it = doc.find("originalCount");
  if (count_it == doc.end() || !count_it->is_number_integer()) return std::nullopt;
  // The parser keeps nonnegative integers as unsigned. Capping at 1000 before the cast keeps a
  // huge number within the signed range, and 1000 still fails the limit of 32 below: 5000000000
  // becomes 1000 and is refused, while -3 takes the signed branch and is refused as less than 1.
  std::int64_t count = count_it->is_number_unsigned()
                           ? static_cast<std::int64_t>(std::min<std::uint64_t>(count_it->get<std::uint64_t>(), 1000))
                           : count_it->get<std::int64_t>();
  if (count < 1 || count > static_cast<std::int64_t>(kMaxPhotos)) return std::nullopt;

  fs::path result_png = entry.path() / "result.png";
  if (!fs::is_regular_file(result_png, ec)) return std::nullopt;

  Listed out;
  out.summary.id = name;
  out.summary.resultPath = result_png;
  out.summary.templateId = *template_id;
  out.summary.originalCount = static_cast<std::uint32_t>(count);
  // A missing original does not reject the Result, it is just left out. With a count of 3 and no
  // original-2, the list holds originals 1 and 3, so a position in it does not tell the number n.
  for (std::uint32_t n = 1; n <= out.summary.originalCount; ++n)
    if (auto p = find_original(entry.path(), n)) out.summary.originalPaths.push_back(std::move(*p));
  // A print id or share code of the wrong form leaves its field empty; the Result itself is still
  // listed.
  if (auto p = str("printId"); p && listed_print_id_ok(*p)) out.summary.printId = std::move(*p);
  if (auto s = str("shareCode"); s && share_code_ok(*s)) out.summary.shareCode = std::move(*s);
  // A failure here leaves the time empty, and list_entries then sorts the Result behind those with
  // a time.
  auto modified = fs::last_write_time(result_png, ec);
  if (!ec) out.modified = modified;
  return out;
}

// Entries that read_entry refuses are passed over, but a failure to walk the folder itself fails
// the whole call: a partial list would look like a complete one.
Result<std::vector<Listed>> list_entries(const fs::path& root, std::string_view account_id, std::string_view event_id) {
  if (auto ok = check_account_and_event(account_id, event_id); !ok) return std::unexpected(ok.error());
  fs::path event_folder = root / std::string(account_id) / std::string(event_id);
  std::vector<Listed> out;
  std::error_code ec;
  fs::directory_iterator it(event_folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return out;
    return std::unexpected(ResultError::io(io_text(ec, "Could not read Event folder")));
  }
  // Stepped by hand because a range-based for would throw on a read error, where increment reports
  // it through ec.
  for (fs::directory_iterator end; it != end;) {
    if (auto listed = read_entry(*it, account_id, event_id)) out.push_back(std::move(*listed));
    it.increment(ec);
    if (ec) return std::unexpected(ResultError::io(io_text(ec, "Could not read Event folder")));
  }
  // Folder names are unique within an Event, so the id settles each tie and the order does not
  // depend on how the file system returns the entries. The comparison in latest_result relies on
  // this order; change the two together.
  std::stable_sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
    if (a.modified.has_value() != b.modified.has_value()) return a.modified.has_value();
    if (a.modified && *a.modified != *b.modified) return *a.modified > *b.modified;
    return a.summary.id > b.summary.id;
  });
  return out;
}

}  // namespace

// An InvalidIdentity leaves its detail out of this text; plain_text is where the reason shows.
std::string ResultError::text() const {
  switch (kind) {
    case Kind::InvalidIdentity:
      return "InvalidIdentity";
    case Kind::Compose:
      return fmt::format("Compose({})", detail);
    case Kind::Template:
      return fmt::format("Template({})", detail);
    case Kind::Io:
      return fmt::format("Io({})", detail);
  }
  // Reached when kind holds a value outside the enumerators.
  return "InvalidIdentity";
}

std::string ResultError::plain_text() const { return detail.empty() ? "The Result could not be saved" : detail; }

core::Result<fs::path> results_folder() { return core::results_dir(); }

bool is_valid_record_id(std::string_view text) {
  if (text.size() < 8 || text.size() > 64) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// For 7 March 2025 at 9:05 and "img_0012", the date is "03/07/25", the time "09:05" and the file
// "img_0012.jpg".
nlohmann::json code_values(const LocalTime& t, std::string_view print_id) {
  nlohmann::json v = nlohmann::json::object();
  // The remainder of a negative year is negative in C++, so 100 is added and the remainder taken
  // again: 2025 gives 25, and -1 gives 99. The result stays within two digits.
  v["%Date%"] = fmt::format("{:02}/{:02}/{:02}", t.month, t.day, ((t.year % 100) + 100) % 100);
  v["%MediumDate%"] = fmt::format("{:02} {} {}", t.day, timefmt::month_name(t.month), t.year);
  v["%Time24%"] = fmt::format("{:02}:{:02}", t.hour, t.minute);
  v["%File%"] = fmt::format("{}.jpg", print_id);
  v["%Filenameshort%"] = std::string(print_id);
  return v;
}

nlohmann::json prepare_template(const nlohmann::json& template_json, const LocalTime& time, std::string_view print_id,
                                std::string_view result_link) {
  nlohmann::json copy = template_json;
  // Indexing a JSON array, string or number by key throws, so a Template that is no object is
  // replaced by an empty one.
  if (!copy.is_object()) copy = nlohmann::json::object();
  // Indexing creates a missing key as null, which the next line turns into an object. The
  // reference points into the copy, so the caller's Template stays as it was.
  auto& codes = copy["codeValues"];
  if (!codes.is_object()) codes = nlohmann::json::object();
  // Held in a named value because items() refers to the object it walks and does not own it.
  const nlohmann::json values = code_values(time, print_id);
  for (const auto& [key, value] : values.items()) codes[key] = value;
  copy["qrValue"] = std::string(result_link);
  return copy;
}

// When both files exist, the .jpg is the one returned. A file whose status cannot be read counts
// as absent, since the error code is not looked at.
std::optional<fs::path> find_original(const fs::path& folder, std::uint32_t n) {
  std::error_code ec;
  for (const char* ext : {"jpg", "png"}) {
    fs::path p = folder / fmt::format("original-{}.{}", n, ext);
    if (fs::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

namespace {
// Built at its first use, so it can be set at any point of start-up. Access is not locked: set the
// hook while no save is running.
std::function<void()>& before_rename_hook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void testing::set_before_rename(std::function<void()> hook) { before_rename_hook() = std::move(hook); }

Result<SavedResult> write_result_folder(const fs::path& tmp_folder, const fs::path& final_folder,
                                        std::string_view account_id, std::string_view event_id,
                                        std::string_view template_id, std::string_view folder_id,
                                        const ResultIdentity& identity, std::span<const std::uint8_t> png,
                                        std::span<const Photo> photos) {
  // The photos are checked later, in the loop, so a refused photo can leave result.png and earlier
  // originals in the temporary folder for the caller to remove.
  if (auto w = fsutil::write_file_atomic(tmp_folder / "result.png", as_text(png)); !w)
    return std::unexpected(ResultError::io("Could not write result.png: " + w.error().text));

  // The paths handed back name the final folder although the files are written to the temporary
  // one; they hold once the rename below has succeeded.
  SavedResult saved;
  saved.id = std::string(folder_id);
  saved.printId = identity.printId;
  saved.shareCode = identity.shareCode;
  saved.resultPath = final_folder / "result.png";
  // Files are numbered from 1, so photos[0] becomes original-1. An original of exactly 26,214,400
  // bytes is accepted, one byte more is not.
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const Photo& photo = photos[i];
    if (photo.empty() || photo.size() > kMaxOriginalBytes)
      return std::unexpected(ResultError::invalid("Original must be nonempty and at most 25 MiB"));
    PhotoFormat format = sniff(photo);
    if (format == PhotoFormat::Unknown) return std::unexpected(ResultError::invalid("Original must be PNG or JPEG"));
    // The extension follows the bytes found, so find_original has to look for both.
    std::string name = fmt::format("original-{}.{}", i + 1, format == PhotoFormat::Png ? "png" : "jpg");
    if (auto w = fsutil::write_file_atomic(tmp_folder / name, as_text(photo)); !w)
      return std::unexpected(ResultError::io(fmt::format("Could not write {}: {}", name, w.error().text)));
    saved.originalPaths.push_back(final_folder / name);
  }

  // nlohmann::json keeps its keys sorted, which is the byte order the document is stored in.
  nlohmann::json meta = {
      {"accountId", std::string(account_id)}, {"eventId", std::string(event_id)},       {"format", "png"},
      {"id", std::string(folder_id)},         {"originalCount", photos.size()},         {"printId", identity.printId},
      {"shareCode", identity.shareCode},      {"templateId", std::string(template_id)},
  };
  // dump throws on text that is not valid UTF-8. Caught here, it becomes an Io error and the
  // caller still gets to remove the temporary folder; nothing is in the store yet.
  std::string text;
  try {
    text = meta.dump();
  } catch (const std::exception& e) {
    return std::unexpected(ResultError::io(fmt::format("invalid data: {}", e.what())));
  }
  // The metadata goes in before the rename: the other way round, a folder would already stand in
  // place while read_entry still refused it. If the process stops in between, the document belongs
  // to no folder, and listings do not see it because they start from the folders on disk.
  fs::path key = metadata_key(final_folder);
  if (auto put = store::put_setting(key, text); !put)
    return std::unexpected(ResultError::io("Could not store Result metadata: " + put.error().text));

  if (const auto& hook = before_rename_hook()) hook();
  std::error_code ec;
  // Both folders lie in the same Event folder, so this is a change of name and not a copy; the
  // files appear under the final name together.
  fs::rename(tmp_folder, final_folder, ec);
  // Takes back the metadata stored above. A failure to delete it is ignored, so that the caller
  // learns why the rename failed.
  if (ec) {
    (void)store::delete_setting(key);
    return std::unexpected(ResultError::io(io_text(ec, "Could not move Result folder into place")));
  }
  return saved;
}

// Nothing is written until the composition has succeeded, so a refused id or a composition error
// leaves no folder behind. The look for an existing Result comes after that, which means a repeat
// save runs the composer too and then drops its PNG.
Result<SavedResult> save_result(const fs::path& root, std::string_view account_id, std::string_view event_id,
                                std::string_view template_id, const nlohmann::json& template_json,
                                const Composer& compose, std::span<const Photo> photos, std::string_view site_origin,
                                std::string_view folder_id, const ResultIdentity& identity) {
  // 1. Inputs.
  if (auto ok = check_account_and_event(account_id, event_id); !ok) return std::unexpected(ok.error());
  if (!ids::is_safe_id(template_id, kMaxIdLength)) return std::unexpected(ResultError::invalid("Invalid Template ID"));
  // The folder must be a UUID because read_entry skips any other name: a Result saved under one
  // would not be listed.
  if (!result_identity::Uuid::parse(folder_id)) return std::unexpected(ResultError::invalid("Invalid Result ID"));
  if (!save_print_id_ok(identity.printId) || !share_code_ok(identity.shareCode))
    return std::unexpected(ResultError::invalid("Invalid Result identity"));
  // Only the number of photos is checked here. The size and format of each are checked in
  // write_result_folder, after the composer has had them.
  if (photos.empty() || photos.size() > kMaxPhotos)
    return std::unexpected(ResultError::invalid("A Result needs 1 to 32 photos"));

  // 2. The link the QR code carries.
  auto link = result_identity::result_share_url(site_origin, identity);
  if (!link) return std::unexpected(ResultError::invalid(link.error().text));

  // 3.-5. Code values, QR value, composition.
  nlohmann::json prepared = prepare_template(template_json, local_now(), identity.printId, *link);
  auto png = compose(prepared, photos);
  if (!png) return std::unexpected(ResultError::compose(png.error()));

  // 6. The Event folder.
  fs::path event_folder = root / std::string(account_id) / std::string(event_id);
  std::error_code ec;
  // An existing folder is no error here and merely returns false, so the error code decides and
  // not the return value.
  fs::create_directories(event_folder, ec);
  if (ec) return std::unexpected(ResultError::io(io_text(ec, "Could not create Event folder")));

  // 7. A repeat save returns the first one when it matches exactly.
  fs::path final_folder = event_folder / std::string(folder_id);
  // The link itself is looked at, not its target, so a dangling symbolic link also counts as a
  // taken name.
  if (fs::exists(fs::symlink_status(final_folder, ec))) {
    auto listing = list_results(root, account_id, event_id);
    if (!listing) return std::unexpected(listing.error());
    auto found = find_result_in_list(*listing, folder_id);
    // When the existing folder is damaged, found is empty and the save is refused. Each saved
    // original must still be on disk, but the photos' bytes are not compared: a repeat with other
    // pictures, equal in number, gets the first save back. An empty print id or share code
    // compares unequal, which is why both can be dereferenced below.
    if (found && found->templateId == template_id && found->originalCount == photos.size() &&
        found->originalPaths.size() == photos.size() && found->printId == identity.printId &&
        found->shareCode == identity.shareCode) {
      return SavedResult{found->id, *found->printId, *found->shareCode, found->resultPath, found->originalPaths};
    }
    return std::unexpected(ResultError::invalid("A different Result already has this ID"));
  }

  // 8. The temporary folder; a stale one from a crash blocks the save.
  fs::path tmp_folder = event_folder / (std::string(folder_id) + ".tmp");
  // For a folder that already exists create_directory returns false without an error, so
  // file_exists is filled in to give the message a reason. It also settles a race: of two saves
  // with the same id, one creates the folder and the other fails here.
  if (!fs::create_directory(tmp_folder, ec) || ec) {
    if (!ec) ec = std::make_error_code(std::errc::file_exists);
    return std::unexpected(ResultError::io(io_text(ec, "Could not create temporary Result folder")));
  }

  // 9.-10.
  auto saved = write_result_folder(tmp_folder, final_folder, account_id, event_id, template_id, folder_id, identity,
                                   *png, photos);
  // The folder was created by this call, so no other save's files are removed. A failed removal is
  // ignored and the write's own error is returned; what is left then blocks a later save under
  // this id.
  if (!saved) {
    std::error_code ignored;
    fs::remove_all(tmp_folder, ignored);
  }
  return saved;
}

Result<SavedResult> save_new_result(const fs::path& root, std::string_view account_id, std::string_view event_id,
                                    std::string_view template_id, const nlohmann::json& template_json,
                                    const Composer& compose, std::span<const Photo> photos,
                                    std::string_view site_origin) {
  // A fresh id for each call, so saving the same photos twice gives two Results. A caller that
  // retries and wants one Result has to keep the id and use save_result.
  std::string folder_id = result_identity::Uuid::new_v4().hyphenated();
  return save_result(root, account_id, event_id, template_id, template_json, compose, photos, site_origin, folder_id,
                     result_identity::new_result_identity());
}

Composer package_composer(templates::TemplatePackage& package) {
  // The package is captured by reference and its document overwritten at each call, so composers
  // of one package must not run at the same time.
  return [&package](const nlohmann::json& prepared,
                    std::span<const Photo> photos) -> std::expected<std::vector<std::uint8_t>, std::string> {
    package.document = prepared;
    auto png = composition::compose_result_png(package, photos);
    if (!png) return std::unexpected(png.error().to_text());
    return std::move(*png);
  };
}

Result<SavedResult> save_result(const fs::path& root, std::string_view account_id, std::string_view event_id,
                                std::string_view template_id, templates::TemplatePackage package,
                                std::span<const Photo> photos, std::string_view site_origin, std::string_view folder_id,
                                const ResultIdentity& identity) {
  // Moved out first, so that the Template JSON passed on is not the same object that the composer
  // overwrites.
  nlohmann::json document = std::move(package.document);
  // The package is this function's own parameter and the composer is called before save_result
  // returns, so the reference in the composer stays valid.
  return save_result(root, account_id, event_id, template_id, document, package_composer(package), photos, site_origin,
                     folder_id, identity);
}

Result<SavedResult> save_new_result(const fs::path& root, std::string_view account_id, std::string_view event_id,
                                    std::string_view template_id, templates::TemplatePackage package,
                                    std::span<const Photo> photos, std::string_view site_origin) {
  nlohmann::json document = std::move(package.document);
  return save_new_result(root, account_id, event_id, template_id, document, package_composer(package), photos,
                         site_origin);
}

namespace {
Result<templates::TemplatePackage> load_package(const TemplateLoader& load, std::string_view account_id,
                                                std::string_view template_id) {
  // The ids are checked before the store builds any path from them.
  if (!ids::is_safe_id(account_id, kMaxIdLength) || !ids::is_safe_id(template_id, kMaxIdLength))
    return std::unexpected(ResultError::invalid("Invalid account or Template ID"));
  // The answer has two layers: an error when the load failed, and an empty optional when there is
  // no such Template. The error has to be ruled out first, because the optional exists only on
  // success.
  auto loaded = load(account_id, template_id);
  if (!loaded) return std::unexpected(ResultError::template_error(loaded.error()));
  if (!*loaded) return std::unexpected(ResultError::invalid("Template is not on this computer"));
  return std::move(**loaded);
}
}  // namespace

Result<SavedResult> save_result_for_template(const TemplateLoader& load_template, const fs::path& root,
                                             std::string_view template_id, std::string_view account_id,
                                             std::string_view event_id, std::span<const Photo> photos,
                                             std::string_view site_origin) {
  // The Event id is not looked at yet; save_result checks it once the Template is loaded, so a bad
  // Template is reported before a bad Event.
  auto package = load_package(load_template, account_id, template_id);
  if (!package) return std::unexpected(package.error());
  return save_new_result(root, account_id, event_id, template_id, std::move(*package), photos, site_origin);
}

Result<SavedResult> save_result_with_identity(const TemplateLoader& load_template, const fs::path& root,
                                              std::string_view template_id, std::string_view account_id,
                                              std::string_view event_id, std::span<const Photo> photos,
                                              std::string_view site_origin, std::string_view folder_id,
                                              const ResultIdentity& identity) {
  auto package = load_package(load_template, account_id, template_id);
  if (!package) return std::unexpected(package.error());
  return save_result(root, account_id, event_id, template_id, std::move(*package), photos, site_origin, folder_id,
                     identity);
}

TemplateLoader template_store_loader(fs::path template_store_root) {
  // The lambda owns its copy of the path, so the loader may outlive the caller's variable.
  return [store = std::move(template_store_root)](
             std::string_view account_id,
             std::string_view template_id) -> std::expected<std::optional<templates::TemplatePackage>, std::string> {
    auto loaded = template_sync::load_template_package(store, account_id, template_id);
    if (!loaded) return std::unexpected(loaded.error().text());
    return std::move(*loaded);
  };
}

Result<SavedResult> save_result_for_template(const fs::path& template_store_root, const fs::path& root,
                                             std::string_view template_id, std::string_view account_id,
                                             std::string_view event_id, std::span<const Photo> photos,
                                             std::string_view site_origin) {
  // The loader is a temporary that lives until the whole call has returned, long enough for a
  // parameter taken by reference.
  return save_result_for_template(template_store_loader(template_store_root), root, template_id, account_id, event_id,
                                  photos, site_origin);
}

Result<SavedResult> save_result_with_identity(const fs::path& template_store_root, const fs::path& root,
                                              std::string_view template_id, std::string_view account_id,
                                              std::string_view event_id, std::span<const Photo> photos,
                                              std::string_view site_origin, std::string_view folder_id,
                                              const ResultIdentity& identity) {
  return save_result_with_identity(template_store_loader(template_store_root), root, template_id, account_id, event_id,
                                   photos, site_origin, folder_id, identity);
}

Result<std::vector<ResultSummary>> list_results(const fs::path& root, std::string_view account_id,
                                                std::string_view event_id) {
  auto entries = list_entries(root, account_id, event_id);
  if (!entries) return std::unexpected(entries.error());
  std::vector<ResultSummary> out;
  out.reserve(entries->size());
  // The times have done their work in the sort and are dropped here.
  for (auto& e : *entries) out.push_back(std::move(e.summary));
  return out;
}

// The listing's answer without reading every Result: each Result folder costs one look at its
// result.png's time, and only the newest (the last listed among equal times) is read whole; when it
// is not a complete Result, the next one is, and so on. The answer is the listing's, whatever the
// number of damaged Results.
Result<std::optional<ResultSummary>> latest_result(const fs::path& root, std::string_view account_id,
                                                   std::string_view event_id) {
  if (auto ok = check_account_and_event(account_id, event_id); !ok) return std::unexpected(ok.error());
  fs::path event_folder = root / std::string(account_id) / std::string(event_id);
  // The entry is copied because the iterator moves on before the candidate is read.
  struct Candidate {
    fs::file_time_type modified;
    fs::directory_entry entry;
  };
  std::vector<Candidate> candidates;
  std::error_code ec;
  fs::directory_iterator it(event_folder, ec);
  if (ec) {
    // An Event without a folder has no Result yet; that is an empty answer and not an error.
    if (ec == std::errc::no_such_file_or_directory) return std::optional<ResultSummary>{};
    return std::unexpected(ResultError::io(io_text(ec, "Could not read Event folder")));
  }
  for (fs::directory_iterator end; it != end;) {
    // The entry's type comes with the folder's listing; only folders are looked into.
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() == fs::file_type::directory && !type_ec) {
      std::error_code time_ec;
      auto modified = fs::last_write_time(it->path() / "result.png", time_ec);
      // A result.png whose time cannot be read is no regular file either: never listed.
      if (!time_ec) candidates.push_back({modified, *it});
    }
    it.increment(ec);
    if (ec) return std::unexpected(ResultError::io(io_text(ec, "Could not read Event folder")));
  }
  // The listing sorts equal times by id descending, so the last listed of the newest has the
  // smallest id.
  auto later = [](const Candidate& a, const Candidate& b) {
    // The heap keeps its greatest element on top, so "less" means older or, at equal times, the
    // larger name. Of two folders with the same time, one starting with "a" and one with "b", the
    // "a" folder comes out first.
    if (a.modified != b.modified) return a.modified < b.modified;
    return a.entry.path().filename().native() > b.entry.path().filename().native();
  };
  // Building the heap takes linear time, and each further candidate costs one pop. A full sort
  // would order entries that are not needed when the newest one is complete.
  std::make_heap(candidates.begin(), candidates.end(), later);
  while (!candidates.empty()) {
    // pop_heap moves the greatest candidate to the back, so it has to run before back() is read
    // and before pop_back() drops it.
    std::pop_heap(candidates.begin(), candidates.end(), later);
    if (auto listed = read_entry(candidates.back().entry, account_id, event_id))
      return std::optional<ResultSummary>{std::move(listed->summary)};
    candidates.pop_back();
  }
  return std::optional<ResultSummary>{};
}

// One full reading, filled in before it is published and const from then on. A look can therefore
// go on using its copy after it has released the mutex, even when another look replaces it.
struct LatestResultLook::Kept {
  fs::path event_folder;
  std::string account_id, event_id;
  fs::file_time_type folder_time;
  bool settled = false;  // the folder's time was old enough at the reading to tell any later change
  // Empty when the Event had no Result; that is remembered too, and an empty Event is not read
  // again at each look.
  std::optional<ResultSummary> answer;
  fs::file_time_type answer_time;  // its result.png's
};

namespace {
// Two changes of a folder within one tick of the system's coarse clock may leave it the same time;
// a time this close to a reading is read again at the next look.
constexpr auto kSettled = std::chrono::seconds(2);
}  // namespace

Result<std::optional<ResultSummary>> LatestResultLook::latest(const fs::path& root, std::string_view account_id,
                                                              std::string_view event_id) {
  if (auto ok = check_account_and_event(account_id, event_id); !ok) return std::unexpected(ok.error());
  fs::path event_folder = root / std::string(account_id) / std::string(event_id);
  std::error_code ec;
  const auto reading_started = fs::file_time_type::clock::now();
  // Taken before the Results are read. A Result renamed into place during the reading gives the
  // folder a later time than the one kept, so the next look reads again; a time taken afterwards
  // could hide that Result.
  const auto folder_time = fs::last_write_time(event_folder, ec);
  if (!ec) {
    std::shared_ptr<const Kept> kept;
    {
      // The lock covers just the copy of the pointer, so a slow disk does not hold up other looks.
      std::lock_guard lock(mutex_);
      kept = kept_;
    }
    // One reading is kept, not one for each Event: looks that alternate between two Events read in
    // full each time.
    if (kept && kept->settled && kept->folder_time == folder_time && kept->event_folder == event_folder &&
        kept->account_id == account_id && kept->event_id == event_id) {
      if (!kept->answer) return std::optional<ResultSummary>{};
      // The Result found before, as the listing would read it now.
      fs::directory_entry entry(kept->answer->resultPath.parent_path(), ec);
      std::optional<Listed> again;
      if (!ec) again = read_entry(entry, account_id, event_id);
      // A changed time, or a Result that no longer reads as complete, falls through to the full
      // reading. Damage inside a Result's folder may not alter the Event folder's time, which is
      // why the Result is checked at each look.
      if (again && again->modified == kept->answer_time) return std::optional<ResultSummary>{std::move(again->summary)};
    }
  }
  auto answer = latest_result(root, account_id, event_id);
  // A failed reading is passed on without touching what was kept or the count.
  if (!answer) return answer;
  auto next = std::make_shared<Kept>();
  next->event_folder = event_folder;
  next->account_id = std::string(account_id);
  next->event_id = std::string(event_id);
  next->folder_time = folder_time;
  // With a folder time of 10:00:00, a reading begun at 10:00:01 is not settled and the next look
  // reads again, while one begun at 10:00:03 is. When ec is set, as for a missing Event folder,
  // the reading is not relied on either.
  next->settled = !ec && folder_time + kSettled < reading_started;
  next->answer = *answer;
  if (*answer) {
    std::error_code time_ec;
    next->answer_time = fs::last_write_time((*answer)->resultPath, time_ec);
    // Without the answer's time a later look could not tell whether the Result is still the same
    // one.
    if (time_ec) next->settled = false;
  }
  // When two looks read at once, the last to arrive here stays. If the folder changed between them
  // and the older reading wins, its folder time no longer matches and the next look reads again.
  std::lock_guard lock(mutex_);
  kept_ = std::move(next);
  ++full_readings_;
  return answer;
}

// Counts the looks whose full reading succeeded, also those that found no Result.
std::size_t LatestResultLook::full_readings() const {
  std::lock_guard lock(mutex_);
  return full_readings_;
}

// The whole Event is listed for each page, so the cost follows the number of Results and not the
// page size.
Result<ResultPage> list_results_page(const fs::path& root, std::string_view account_id, std::string_view event_id,
                                     std::size_t page, std::size_t page_size) {
  auto listing = list_results(root, account_id, event_id);
  if (!listing) return std::unexpected(listing.error());
  ResultPage out;
  out.total = listing->size();
  std::size_t size = page_size == 0 ? 1 : std::min<std::size_t>(page_size, 100);
  // Rounded up: 25 Results at 10 a page give (25 + 9) / 10 = 3 pages. A request for page 7 becomes
  // page 3, which starts at index 20 and holds five entries. With no Results the division gives 0,
  // raised to 1, so page 1 exists and is empty.
  out.pageCount = std::max<std::size_t>(1, (out.total + size - 1) / size);
  out.page = std::min(std::max<std::size_t>(page, 1), out.pageCount);
  std::size_t start = (out.page - 1) * size;
  // The listing belongs to this call, so its entries can be moved out.
  for (std::size_t i = start; i < out.total && i < start + size; ++i) out.results.push_back(std::move((*listing)[i]));
  return out;
}

// Compares ids as exact text and returns a copy, which stays valid after the listing is gone.
std::optional<ResultSummary> find_result_in_list(std::span<const ResultSummary> listing, std::string_view id) {
  for (const auto& r : listing)
    if (r.id == id) return r;
  return std::nullopt;
}

}  // namespace results
