#pragma once
// The AI Style catalog the back end publishes per account (which built-in styles the account may
// offer, with a label, description and sample link each), its document in the account's AI folder,
// and the selection cache: the back end's last good reply of each catalog, kept per account and
// identity, which answers when the back end is unreachable or temporarily unable to answer.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ai/ai_settings.h"
#include "base/error.h"
#include "cloud/api.h"

namespace ai {

struct CatalogStyle {
  std::string id;           // one of the built-in style ids
  std::string label;        // 1..80 characters
  std::string description;  // at most 500 characters
  std::string sample_url;   // `sampleUrl`, at most 2,048 bytes
  bool operator==(const CatalogStyle&) const = default;
};

struct StyleCatalog {
  std::string version;               // at most 128 bytes
  std::vector<CatalogStyle> styles;  // at most 8, ids unique
  bool operator==(const StyleCatalog&) const = default;
};

// "Invalid AI Style catalog" for a broken rule, "Duplicate AI Style" for a repeated id (checked
// only once every style passes).
core::Status validate_style_catalog(const StyleCatalog& catalog);
// The reply's (or the document's) form: InvalidResponse "Invalid AI Style catalog: <reader's text>"
// for a wrong form, or the validation text.
api::Result<StyleCatalog> parse_style_catalog(const nlohmann::json& value);
std::string catalog_document_text(const StyleCatalog& catalog);

inline constexpr std::size_t kMaxCatalogDocumentBytes = 2'097'152;
std::filesystem::path catalog_document_path(const std::filesystem::path& ai_folder);
// Nothing while no document is stored; "AI Style catalog too large" above the limit.
core::Result<std::optional<StyleCatalog>> load_style_catalog(const std::filesystem::path& ai_folder);
core::Status save_style_catalog(const StyleCatalog& catalog, const std::filesystem::path& ai_folder);

// ---- selection cache ----
inline constexpr std::size_t kMaxCachedCatalogBytes = 2'097'152;
// The data folder joined with `selection-cache`.
core::Result<std::filesystem::path> selection_cache_folder();
// <folder>/<account>/<identity>.json; "Invalid catalog cache identity" unless the account id is
// 1..128 of A-Z a-z 0-9 - _ and the identity one of "ai-styles", "face-swap-styles",
// "horoscope-catalog", "horoscope-backs".
core::Result<std::filesystem::path> cached_catalog_key(const std::filesystem::path& folder, std::string_view account_id,
                                                       std::string_view identity);
core::Result<std::optional<nlohmann::json>> read_cached_catalog(const std::filesystem::path& folder,
                                                                std::string_view account_id, std::string_view identity);
core::Status write_cached_catalog(const std::filesystem::path& folder, std::string_view account_id,
                                  std::string_view identity, const nlohmann::json& value);

// True for a transport failure and the statuses 408, 425, 429, 500, 502, 503 and 504.
bool is_transient(const api::ApiError& error);

struct FetchedCatalog {
  StyleCatalog catalog;
  bool from_cache = false;
};
// GET /api/desktop/ai-styles; a good reply is cached. On a transient failure the cached copy
// answers (from_cache), when there is one.
api::Result<FetchedCatalog> fetch_style_catalog(api::ApiClient& client, std::string_view account_id);

// Registers the booth readiness loader with the Template store: for an account, the usable styles
// and per-slot reference readiness, read afresh from the store.
void install_readiness_source();

}  // namespace ai

namespace ai_settings {

// The enabled styles a guest is offered: none while `enabled` is off; "realistic" only while the
// references are ready; with a catalog, only the styles it lists. Order and repeats kept.
std::vector<std::string> usable_enabled_styles(const AiSettings& settings,
                                               const std::optional<ai::StyleCatalog>& catalog);

}  // namespace ai_settings
