#include "ai/style_catalog.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "base/ids.h"
#include "base/jsonutil.h"
#include "base/textutil.h"
#include "core/core.h"
#include "store/store.h"
#include "templates/template_sync.h"

namespace ai {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

namespace {

constexpr const char* kInvalidCatalog = "Invalid AI Style catalog";
constexpr const char* kIdentityError = "Invalid catalog cache identity";
constexpr std::string_view kIdentities[] = {"ai-styles", "face-swap-styles", "horoscope-catalog", "horoscope-backs"};

api::ApiError form_error(const std::string& text) {
  return api::ApiError::InvalidResponse{std::string(kInvalidCatalog) + ": " + text};
}

bool style_passes(const CatalogStyle& s) {
  if (!ai_settings::is_built_in_style(s.id)) return false;
  if (s.label.empty() || textutil::utf8_length(s.label) > 80) return false;
  if (textutil::utf8_length(s.description) > 500) return false;
  return s.sample_url.size() <= 2048;
}

// A required string member of a catalog object.
api::Result<std::string> text_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return api::fail(form_error(std::string("missing field `") + key + "`"));
  if (!it->is_string()) return api::fail(form_error(std::string("invalid type for `") + key + "`: expected a string"));
  return it->get<std::string>();
}

}  // namespace

core::Status validate_style_catalog(const StyleCatalog& catalog) {
  if (catalog.version.size() > 128 || catalog.styles.size() > 8) return core::fail_other(kInvalidCatalog);
  for (const auto& style : catalog.styles)
    if (!style_passes(style)) return core::fail_other(kInvalidCatalog);
  std::set<std::string> seen;
  for (const auto& style : catalog.styles) seen.insert(style.id);
  if (seen.size() != catalog.styles.size()) return core::fail_other("Duplicate AI Style");
  return {};
}

api::Result<StyleCatalog> parse_style_catalog(const Json& value) {
  if (!value.is_object()) return api::fail(form_error("invalid type: expected an object"));
  StyleCatalog catalog;
  auto version = text_member(value, "version");
  if (!version) return api::fail(version.error());
  catalog.version = std::move(*version);
  auto styles = value.find("styles");
  if (styles == value.end()) return api::fail(form_error("missing field `styles`"));
  if (!styles->is_array()) return api::fail(form_error("invalid type for `styles`: expected a list"));
  for (const auto& entry : *styles) {
    if (!entry.is_object()) return api::fail(form_error("invalid type for a style: expected an object"));
    CatalogStyle style;
    for (auto [key, field] :
         {std::pair{"id", &style.id}, std::pair{"label", &style.label}, std::pair{"description", &style.description},
          std::pair{"sampleUrl", &style.sample_url}}) {
      auto text = text_member(entry, key);
      if (!text) return api::fail(text.error());
      *field = std::move(*text);
    }
    catalog.styles.push_back(std::move(style));
  }
  if (auto valid = validate_style_catalog(catalog); !valid)
    return api::fail(api::ApiError::InvalidResponse{valid.error().text});
  return catalog;
}

std::string catalog_document_text(const StyleCatalog& catalog) {
  Ordered doc = Ordered::object();
  doc["version"] = catalog.version;
  Ordered styles = Ordered::array();
  for (const auto& s : catalog.styles) {
    Ordered o = Ordered::object();
    o["id"] = s.id;
    o["label"] = s.label;
    o["description"] = s.description;
    o["sampleUrl"] = s.sample_url;
    styles.push_back(std::move(o));
  }
  doc["styles"] = std::move(styles);
  return doc.dump();
}

fs::path catalog_document_path(const fs::path& ai_folder) { return ai_folder / "catalog.json"; }

core::Result<std::optional<StyleCatalog>> load_style_catalog(const fs::path& ai_folder) {
  auto text = store::get_setting(catalog_document_path(ai_folder));
  if (!text) {
    if (text.error().is_not_found()) return std::optional<StyleCatalog>{};
    return std::unexpected(text.error());
  }
  if (text->size() > kMaxCatalogDocumentBytes) return core::fail_other("AI Style catalog too large");
  auto doc = jsonutil::parse_strict(*text);
  if (!doc) return std::unexpected(doc.error());
  auto catalog = parse_style_catalog(*doc);
  if (!catalog) return core::fail_other(api::api_error_display(catalog.error()));
  return std::optional<StyleCatalog>(std::move(*catalog));
}

core::Status save_style_catalog(const StyleCatalog& catalog, const fs::path& ai_folder) {
  if (auto valid = validate_style_catalog(catalog); !valid) return valid;
  const std::string text = catalog_document_text(catalog);
  if (text.size() > kMaxCatalogDocumentBytes) return core::fail_other("AI Style catalog too large");
  return store::put_setting(catalog_document_path(ai_folder), text);
}

core::Result<fs::path> selection_cache_folder() {
  auto data = core::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / "selection-cache";
}

core::Result<fs::path> cached_catalog_key(const fs::path& folder, std::string_view account_id,
                                          std::string_view identity) {
  if (!ids::is_safe_id(account_id, 128)) return core::fail_other(kIdentityError);
  if (std::find(std::begin(kIdentities), std::end(kIdentities), identity) == std::end(kIdentities))
    return core::fail_other(kIdentityError);
  return folder / std::string(account_id) / (std::string(identity) + ".json");
}

core::Result<std::optional<Json>> read_cached_catalog(const fs::path& folder, std::string_view account_id,
                                                      std::string_view identity) {
  auto key = cached_catalog_key(folder, account_id, identity);
  if (!key) return std::unexpected(key.error());
  auto text = store::get_setting(*key);
  if (!text) {
    if (text.error().is_not_found()) return std::optional<Json>{};
    return std::unexpected(text.error());
  }
  if (text->size() > kMaxCachedCatalogBytes) return core::fail_other("Cached catalog is too large");
  auto value = jsonutil::parse_strict(*text);
  if (!value) return std::unexpected(value.error());
  return std::optional<Json>(std::move(*value));
}

core::Status write_cached_catalog(const fs::path& folder, std::string_view account_id, std::string_view identity,
                                  const Json& value) {
  auto key = cached_catalog_key(folder, account_id, identity);
  if (!key) return std::unexpected(key.error());
  const std::string text = value.dump();
  if (text.size() > kMaxCachedCatalogBytes) return core::fail_other("Catalog is too large to cache");
  return store::put_setting(*key, text);
}

bool is_transient(const api::ApiError& error) {
  if (error.is<api::ApiError::Transport>()) return true;
  if (const auto* http = error.get<api::ApiError::Http>()) {
    switch (http->status) {
      case 408:
      case 425:
      case 429:
      case 500:
      case 502:
      case 503:
      case 504:
        return true;
      default:
        return false;
    }
  }
  return false;
}

api::Result<FetchedCatalog> fetch_style_catalog(api::ApiClient& client, std::string_view account_id) {
  auto folder = selection_cache_folder();
  if (!folder) return api::fail(api::ApiError::Local{folder.error().text});
  auto reply = api::request_json(client, "GET", "/api/desktop/ai-styles");
  if (reply) {
    auto catalog = parse_style_catalog(*reply);
    if (!catalog) return api::fail(catalog.error());
    (void)write_cached_catalog(*folder, account_id, "ai-styles", *reply);  // a failed cache write changes nothing
    return FetchedCatalog{std::move(*catalog), false};
  }
  if (!is_transient(reply.error())) return api::fail(reply.error());
  auto cached = read_cached_catalog(*folder, account_id, "ai-styles");
  if (!cached || !*cached) return api::fail(reply.error());
  auto catalog = parse_style_catalog(**cached);
  if (!catalog) return api::fail(catalog.error());
  return FetchedCatalog{std::move(*catalog), true};
}

void install_readiness_source() {
  template_sync::set_ai_readiness_source(
      [](std::string_view account_id) -> std::expected<template_sync::AiReadiness, std::string> {
        auto folder = account_ai_folder(account_id);
        if (!folder) return std::unexpected(folder.error().text);
        auto settings = ai_settings::load_ai_settings(*folder);
        if (!settings) return std::unexpected(settings.error().text);
        auto catalog = load_style_catalog(*folder);
        if (!catalog) return std::unexpected(catalog.error().text);
        template_sync::AiReadiness out;
        out.usable_style_ids = ai_settings::usable_enabled_styles(*settings, *catalog);
        out.reference_readiness = ai_settings::reference_slots_ready(*settings, *folder);
        return out;
      });
}

}  // namespace ai

namespace ai_settings {

std::vector<std::string> usable_enabled_styles(const AiSettings& settings,
                                               const std::optional<ai::StyleCatalog>& catalog) {
  std::vector<std::string> out;
  if (!settings.enabled) return out;
  const bool ready = references_ready(settings);
  for (const auto& id : settings.enabled_styles) {
    if (id == kReferenceMergeId && !ready) continue;
    if (catalog && std::none_of(catalog->styles.begin(), catalog->styles.end(),
                                [&](const ai::CatalogStyle& s) { return s.id == id; }))
      continue;
    out.push_back(id);
  }
  return out;
}

}  // namespace ai_settings
