#pragma once
// The saved photo Results of guest sessions.
//
// On disk, under the Results root:
//   <account id>/<Event id>/<Result folder id>/result.png        the composed Result (PNG)
//   <account id>/<Event id>/<Result folder id>/original-<n>.jpg|png  the n-th capture, n from 1
//   <account id>/<Event id>/<Result folder id>.tmp/              a save in progress
// and, in the document store, "<Result folder>/metadata.json" (not a file on disk).
//
// A save writes the temporary folder, stores the metadata and renames the folder into place, so a
// Result is listed exactly when its rename succeeded. Results are never changed in place.
//
// Plain functions, callable from worker threads; the store serialises its own access.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"
#include "results/result_identity.h"
#include "templates/template_model.h"

namespace results {

struct ResultError {
  enum class Kind { InvalidIdentity, Compose, Template, Io };
  Kind kind = Kind::InvalidIdentity;
  std::string detail;  // the wrapped error's text (Compose, Template, Io); why, for InvalidIdentity

  static ResultError invalid(std::string why = {}) { return {Kind::InvalidIdentity, std::move(why)}; }
  static ResultError compose(std::string e) { return {Kind::Compose, std::move(e)}; }
  static ResultError template_error(std::string e) { return {Kind::Template, std::move(e)}; }
  static ResultError io(std::string e) { return {Kind::Io, std::move(e)}; }

  // "InvalidIdentity", "Compose(<detail>)", "Template(<detail>)" or "Io(<detail>)".
  std::string text() const;
  // The sentence for a person: the wrapped error's text (or why), without the variant's name.
  std::string plain_text() const;
  bool operator==(const ResultError&) const = default;
};

template <class T>
using Result = std::expected<T, ResultError>;

// One entry of a listing.
struct ResultSummary {
  std::string id;
  std::filesystem::path resultPath;
  std::string templateId;
  std::vector<std::filesystem::path> originalPaths;  // the originals that exist, ascending n
  std::optional<std::string> printId;                // only when it is "img_" + 4 or more digits
  std::optional<std::string> shareCode;              // only when it is 21 ASCII letters or digits
  std::uint32_t originalCount = 0;

  bool operator==(const ResultSummary&) const = default;
};

struct ResultPage {
  std::vector<ResultSummary> results;
  std::size_t total = 0;
  std::size_t page = 1;       // 1-based page actually returned
  std::size_t pageCount = 1;  // at least 1
};

struct SavedResult {
  std::string id;
  std::string printId;
  std::string shareCode;
  std::filesystem::path resultPath;
  std::vector<std::filesystem::path> originalPaths;

  bool operator==(const SavedResult&) const = default;
};

// The encoded bytes of one capture (JPEG or PNG).
using Photo = std::vector<std::uint8_t>;

// The composition step of a save: the prepared Template JSON (code values and QR value already
// set) and the photos → the Result as PNG bytes, or the composition error's text.
using Composer = std::function<std::expected<std::vector<std::uint8_t>, std::string>(
    const nlohmann::json& template_json, std::span<const Photo> photos)>;

inline constexpr std::size_t kMaxPhotos = 32;
inline constexpr std::size_t kMaxOriginalBytes = 26'214'400;  // 25 MiB

// The Results root ("USERPROFILE unavailable", not-found, when the variable is missing).
core::Result<std::filesystem::path> results_folder();

// 8 to 64 characters, each an ASCII letter, digit or "-" (Template record ids).
bool is_valid_record_id(std::string_view text);

// The code values a save sets on the Template, from a local time:
// "%Date%" mm/dd/yy, "%MediumDate%" "dd <English month> yyyy", "%Time24%" HH:MM,
// "%File%" print id + ".jpg", "%Filenameshort%" print id.
struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
};
nlohmann::json code_values(const LocalTime& time, std::string_view print_id);

// The Template copy a save composes from: `codeValues` (made an object when it is missing or not
// one) gets the five code values, other keys stay; `qrValue` is the Result link.
nlohmann::json prepare_template(const nlohmann::json& template_json, const LocalTime& time, std::string_view print_id,
                                std::string_view result_link);

// Saves a Result under a given folder id (a UUID text) and identity. When the folder already exists
// with the same Template, photo count and identity, the first save is returned and nothing is written.
Result<SavedResult> save_result(const std::filesystem::path& root, std::string_view account_id,
                                std::string_view event_id, std::string_view template_id,
                                const nlohmann::json& template_json, const Composer& compose,
                                std::span<const Photo> photos, std::string_view site_origin, std::string_view folder_id,
                                const result_identity::ResultIdentity& identity);

// The same, composing with the Template package (its document is replaced by the prepared copy;
// pass it by move).
Result<SavedResult> save_result(const std::filesystem::path& root, std::string_view account_id,
                                std::string_view event_id, std::string_view template_id,
                                templates::TemplatePackage package, std::span<const Photo> photos,
                                std::string_view site_origin, std::string_view folder_id,
                                const result_identity::ResultIdentity& identity);

// As save_result, under a new random folder id and a new identity.
Result<SavedResult> save_new_result(const std::filesystem::path& root, std::string_view account_id,
                                    std::string_view event_id, std::string_view template_id,
                                    const nlohmann::json& template_json, const Composer& compose,
                                    std::span<const Photo> photos, std::string_view site_origin);

Result<SavedResult> save_new_result(const std::filesystem::path& root, std::string_view account_id,
                                    std::string_view event_id, std::string_view template_id,
                                    templates::TemplatePackage package, std::span<const Photo> photos,
                                    std::string_view site_origin);

// Loads a Template package from the Template store: the package, nothing when the store has no
// such Template, or the store's error text.
using TemplateLoader = std::function<std::expected<std::optional<templates::TemplatePackage>, std::string>(
    std::string_view account_id, std::string_view template_id)>;

// Loads the Template (a store error gives Template, a missing Template InvalidIdentity), then
// save_new_result.
Result<SavedResult> save_result_for_template(const TemplateLoader& load_template, const std::filesystem::path& root,
                                             std::string_view template_id, std::string_view account_id,
                                             std::string_view event_id, std::span<const Photo> photos,
                                             std::string_view site_origin);
// Loads the Template, then save_result under the given folder id and identity (AI style Results:
// saving twice returns the first save).
Result<SavedResult> save_result_with_identity(const TemplateLoader& load_template, const std::filesystem::path& root,
                                              std::string_view template_id, std::string_view account_id,
                                              std::string_view event_id, std::span<const Photo> photos,
                                              std::string_view site_origin, std::string_view folder_id,
                                              const result_identity::ResultIdentity& identity);

// The loader of the local Template store under `template_store_root`
// (template_sync::load_template_package; its error as text).
TemplateLoader template_store_loader(std::filesystem::path template_store_root);

// The same two saves, loading the Template from the local Template store under `template_store_root`.
Result<SavedResult> save_result_for_template(const std::filesystem::path& template_store_root,
                                             const std::filesystem::path& root, std::string_view template_id,
                                             std::string_view account_id, std::string_view event_id,
                                             std::span<const Photo> photos, std::string_view site_origin);
Result<SavedResult> save_result_with_identity(const std::filesystem::path& template_store_root,
                                              const std::filesystem::path& root, std::string_view template_id,
                                              std::string_view account_id, std::string_view event_id,
                                              std::span<const Photo> photos, std::string_view site_origin,
                                              std::string_view folder_id,
                                              const result_identity::ResultIdentity& identity);

// The composer of a Template package: composition::compose_result_png of the package with its
// document replaced by the prepared copy. The package must outlive the composer.
Composer package_composer(templates::TemplatePackage& package);

// Writes result.png, the originals and the metadata document for a save whose temporary folder
// exists, then renames it to the final folder. The caller removes the temporary folder on failure.
Result<SavedResult> write_result_folder(const std::filesystem::path& tmp_folder,
                                        const std::filesystem::path& final_folder, std::string_view account_id,
                                        std::string_view event_id, std::string_view template_id,
                                        std::string_view folder_id, const result_identity::ResultIdentity& identity,
                                        std::span<const std::uint8_t> png, std::span<const Photo> photos);

// The Results of an Event, newest first (by result.png's modification time; entries without one
// last; ties by id descending). A missing Event folder lists as empty; damaged Results are skipped.
Result<std::vector<ResultSummary>> list_results(const std::filesystem::path& root, std::string_view account_id,
                                                std::string_view event_id);

// The Result whose result.png is newest; among equal times the one listed last; none when empty.
// It reads only the newest Results whole (one look at each other Result's result.png): the welcome
// screen asks every 2 seconds, at any size of Event.
Result<std::optional<ResultSummary>> latest_result(const std::filesystem::path& root, std::string_view account_id,
                                                   std::string_view event_id);

// The newest Result of an Event, looked for again and again (the welcome screen's QR, every 2
// seconds): each look answers as latest_result does, but reads the Event's Results only when the
// Event folder itself changed since the last such reading (a Result renamed into place or removed;
// Results are never changed in place). Otherwise a look reads the folder's time and the Result it
// found before, so that it costs the same at 30,000 Results as at none. A folder time too close to
// the reading to tell a later change in the same clock tick is not relied on. Thread-safe.
class LatestResultLook {
 public:
  Result<std::optional<ResultSummary>> latest(const std::filesystem::path& root, std::string_view account_id,
                                              std::string_view event_id);
  // How many looks read every Result of the Event.
  std::size_t full_readings() const;

 private:
  struct Kept;
  mutable std::mutex mutex_;
  std::shared_ptr<const Kept> kept_;
  std::size_t full_readings_ = 0;
};

// One page of the listing: size 0 counts as 1 and is capped at 100; page 0 counts as 1, and a page
// past the end is lowered to the last page.
Result<ResultPage> list_results_page(const std::filesystem::path& root, std::string_view account_id,
                                     std::string_view event_id, std::size_t page, std::size_t page_size);

std::optional<ResultSummary> find_result_in_list(std::span<const ResultSummary> listing, std::string_view id);

// The n-th original in a Result folder: "original-<n>.jpg" if that is a regular file, else ".png".
std::optional<std::filesystem::path> find_original(const std::filesystem::path& folder, std::uint32_t n);

namespace testing {
// Runs between the metadata write and the rename of the temporary folder (crash tests stop the
// process there); empty: nothing.
void set_before_rename(std::function<void()> hook);
}  // namespace testing

}  // namespace results
