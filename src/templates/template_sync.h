#pragma once
// The local Template store and its synchronisation with the back end.
//
// The store is the folder "templates" in the data folder, one sub-folder per account, and in it,
// per Template id: the package "<id>.divuvaruve-template" and the markers ".pending" (changed here,
// not yet accepted by the back end), ".deleted" (deletion still to be sent), ".remote" (the cloud
// `updatedAt` the package mirrors) and ".conflict-copy" (id of the copy that keeps refused edits).
// The files are the whole state: no cache, no lock; every call goes to the disk. Packages, ".remote"
// and ".conflict-copy" are written to a fresh temporary file beside their target and renamed over it.
//
// Layers: template_store.cpp (paths, reads, writes, list), template_ops.cpp (operator changes),
// template_cloud.cpp (push, full sync, sync by ids), template_event.cpp (Event preparation).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"
#include "cloud/api.h"
#include "cloud/event_settings.h"
#include "templates/template_model.h"
#include "templates/template_package.h"

namespace template_sync {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// The error of every store and synchronisation operation.
struct TemplateError {
  struct Api {
    api::ApiError error;
    bool operator==(const Api&) const = default;
  };
  struct Archive {
    templates::TemplatePackageError kind;
    bool operator==(const Archive&) const = default;
  };
  struct Io {
    core::Error error;
    bool operator==(const Io&) const = default;
  };
  struct InvalidList {
    bool operator==(const InvalidList&) const = default;
  };
  struct Unavailable {
    std::string text;
    bool operator==(const Unavailable&) const = default;
  };
  struct MergeCycle {
    bool operator==(const MergeCycle&) const = default;
  };
  struct ConflictPreserved {
    std::string original;
    std::string copy;
    bool operator==(const ConflictPreserved&) const = default;
  };
  using Variant = std::variant<Api, Archive, Io, InvalidList, Unavailable, MergeCycle, ConflictPreserved>;
  Variant value;

  template <class T>
  requires(!std::is_same_v<std::decay_t<T>, TemplateError> && std::is_constructible_v<Variant, T>) TemplateError(T v)
      : value(std::move(v)) {}  // NOLINT: implicit from each variant
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  bool operator==(const TemplateError&) const = default;

  // The operator's sentence ("Invalid Template list", "Invalid Template archive: MissingAsset" …).
  std::string text() const;
  // The variant's name, with ConflictPreserved's fields: ConflictPreserved { original: "…", copy: "…" }.
  std::string debug() const;
};

template <class T>
using Result = std::expected<T, TemplateError>;
using Status = std::expected<void, TemplateError>;

inline std::unexpected<TemplateError> fail(TemplateError e) { return std::unexpected<TemplateError>(std::move(e)); }
inline std::unexpected<TemplateError> invalid_list() { return fail(TemplateError::InvalidList{}); }
inline std::unexpected<TemplateError> io_error(core::Error e) { return fail(TemplateError::Io{std::move(e)}); }

inline constexpr std::string_view kPackageSuffix = ".divuvaruve-template";
inline constexpr std::string_view kPendingSuffix = ".pending";
inline constexpr std::string_view kDeletedSuffix = ".deleted";
inline constexpr std::string_view kRemoteSuffix = ".remote";
inline constexpr std::string_view kConflictSuffix = ".conflict-copy";
inline constexpr std::string_view kMarkerContent = "pending";

// ---- identifiers
// 8 to 64 characters of A-Z a-z 0-9 '-'.
bool is_template_id(std::string_view id);
// 1 or more characters of A-Z a-z 0-9 '_' '-'.
bool is_account_id(std::string_view id);

// ---- paths
// The data folder + "templates"; "LOCALAPPDATA unavailable" (not found) without a data folder.
Result<fs::path> templates_root();
Result<fs::path> account_folder(const fs::path& root, std::string_view account_id);
// No check, no disk access.
fs::path package_path(const fs::path& folder, std::string_view template_id);
fs::path pending_marker_path(const fs::path& folder, std::string_view template_id);
fs::path deleted_marker_path(const fs::path& folder, std::string_view template_id);
fs::path remote_marker_path(const fs::path& folder, std::string_view template_id);
fs::path conflict_marker_path(const fs::path& folder, std::string_view template_id);

// ---- reads (any thread)
Result<std::optional<templates::TemplatePackage>> load_template_package(const fs::path& root,
                                                                        std::string_view account_id,
                                                                        std::string_view template_id);
Result<std::optional<Json>> load_template_json(const fs::path& root, std::string_view account_id,
                                               std::string_view template_id);
// The bytes of one asset the Template refers to (its `imageUrl` or a layer's), nothing when the
// package or the asset is absent.
Result<std::optional<std::vector<std::uint8_t>>> read_template_asset(const fs::path& root, std::string_view account_id,
                                                                     std::string_view template_id,
                                                                     std::string_view asset_name);
// The account's LocalTemplateSummary objects ({id, name, local, width, height, shotCount,
// effectiveShotCount}) sorted by lower-cased name; a missing account folder is an Io error.
Result<std::vector<Json>> list_local_templates(const fs::path& root, std::string_view account_id);

// ---- writes
// Checks the bytes as a package, then writes them through a temporary file and a rename.
Status store_template_package(const fs::path& root, std::string_view account_id, std::string_view template_id,
                              std::span<const std::uint8_t> bytes);
// The ".remote" text unchanged, or nothing when it cannot be read for any reason.
std::optional<std::string> read_remote_marker(const fs::path& folder, std::string_view template_id);
Status write_remote_marker(const fs::path& folder, std::string_view template_id, std::string_view stamp);
// The stamp when it can be a ".remote" content: 1 to 80 bytes, no CR, no LF.
std::optional<std::string> valid_remote_stamp(std::optional<std::string_view> stamp);

// ---- operations on the operator's behalf (template worker)
Status export_template_package(const fs::path& root, std::string_view account_id, std::string_view template_id,
                               const fs::path& destination);
Result<std::string> import_template_package(const fs::path& root, std::string_view account_id, const fs::path& source);
Status delete_local_template(const fs::path& root, std::string_view account_id, std::string_view template_id);
Status rename_template(const fs::path& root, std::string_view account_id, std::string_view template_id,
                       std::string_view new_name);
Result<std::string> duplicate_template(const fs::path& root, std::string_view account_id, std::string_view template_id,
                                       std::string_view name);
Result<std::string> create_blank_template(const fs::path& root, std::string_view account_id, std::string_view name,
                                          std::uint32_t width, std::uint32_t height);
Status save_edited_template(const fs::path& root, std::string_view account_id, std::string_view template_id,
                            Json document, std::map<std::string, std::vector<std::uint8_t>, std::less<>> new_assets);

// ---- synchronisation with the back end (cloud template worker)
struct TemplateSyncSummary {
  std::unordered_map<std::string, std::string> merges;
  std::uint64_t uploaded = 0;
  std::uint64_t downloaded = 0;
  std::uint64_t removed = 0;
};
struct TemplateFetchResult {
  std::unordered_map<std::string, std::string> merges;
  std::uint64_t downloaded = 0;
};

Result<std::uint64_t> push_pending_changes(api::ApiClient& client, const fs::path& root, std::string_view account_id);
Result<TemplateSyncSummary> sync_templates(api::ApiClient& client, const fs::path& root, std::string_view account_id);
Result<TemplateFetchResult> sync_templates_by_id(api::ApiClient& client, const fs::path& root,
                                                 std::string_view account_id, const std::vector<std::string>& ids);
Result<std::string> preserve_conflict_copy(const fs::path& root, std::string_view account_id,
                                           std::string_view template_id, const fs::path& folder);
Result<bool> is_unsynced_local_template(const fs::path& root, std::string_view account_id, const fs::path& folder,
                                        std::string_view template_id);

// ---- Event preparation and booth readiness
struct BoothPreparation {
  std::string event_id;
  event_settings::BoothEntryPlan entry_plan;
  std::vector<std::string> referenced_template_ids;
  std::vector<std::string> photo_template_ids;
  std::vector<std::string> usable_ai_style_ids;
  std::vector<bool> reference_readiness;
};

struct BoothReadinessError {
  struct TemplateStore {
    TemplateError error;
    bool operator==(const TemplateStore&) const = default;
  };
  struct EventMissing {
    bool operator==(const EventMissing&) const = default;
  };
  struct TemplateMissing {
    std::string template_id;
    bool operator==(const TemplateMissing&) const = default;
  };
  struct NoBoothModeReady {
    bool operator==(const NoBoothModeReady&) const = default;
  };
  struct AiSettingsUnavailable {
    std::string text;  // the loader's error text
    bool operator==(const AiSettingsUnavailable&) const = default;
  };
  using Variant = std::variant<TemplateStore, EventMissing, TemplateMissing, NoBoothModeReady, AiSettingsUnavailable>;
  Variant value;

  template <class T>
  requires(!std::is_same_v<std::decay_t<T>, BoothReadinessError> && std::is_constructible_v<Variant, T>)
      BoothReadinessError(T v)
      : value(std::move(v)) {}  // NOLINT: implicit from each variant
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  bool operator==(const BoothReadinessError&) const = default;
  std::string text() const;
};

template <class T>
using Readiness = std::expected<T, BoothReadinessError>;

// What the AI settings give the booth when the plan has the AI mode: the usable style ids and, per
// reference photo slot, whether its reference is ready; or the loaders' error text.
struct AiReadiness {
  std::vector<std::string> usable_style_ids;
  std::vector<bool> reference_readiness;
};
using AiReadinessSource = std::function<std::expected<AiReadiness, std::string>(std::string_view account_id)>;
// The AI module registers its loader here; without one the AI mode counts no usable styles and no
// references.
void set_ai_readiness_source(AiReadinessSource source);

Readiness<BoothPreparation> prepare_booth_for_event(const Json& event, const fs::path& root,
                                                    std::string_view account_id);
Readiness<BoothPreparation> sync_event_templates(api::ApiClient& client, const Json& event, const fs::path& root,
                                                 std::string_view account_id);

}  // namespace template_sync

// The Template upload call of the back-end client (PUT "/api/desktop/templates/<id>" with the
// package bytes): the whole JSON reply with a boolean `accepted` and a `template`, or the error.
namespace api {
Result<Json> upload_template_archive(ApiClient& client, std::string_view template_id,
                                     std::vector<std::uint8_t> archive);
}
