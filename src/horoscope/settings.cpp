/*
 * Keeps one small settings document per account, converts it to and from JSON text and checks its
 * values. Loading runs the id check, the store read, the size check and strict parsing in that
 * order, and gives the defaults only when the store has nothing. Saving checks the id and the
 * values against the catalog before it writes, so a save refused by these checks leaves the stored
 * document as it was.
 */
#include "horoscope/settings.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "base/jsonutil.h"
#include "horoscope/json_fields.h"
#include "store/store.h"

namespace horoscope {

namespace {
constexpr std::array<std::string_view, 5> kLanguages{"th", "en", "zh", "ja", "ko"};
// The parser's whole vocabulary: a new setting has to be added here as well as in settings_text
// and parse_settings, or a saved document is refused for an unknown field.
constexpr std::array<std::string_view, 3> kKeys{"deckId", "birthDateEnabled", "readingLanguage"};
}  // namespace

HoroscopeSettings default_settings() { return {}; }

std::filesystem::path settings_key(const std::filesystem::path& data_dir, std::string_view account_id) {
  return data_dir / std::string(account_id) / "horoscope-settings.json";
}

std::string settings_text(const HoroscopeSettings& s) {
  nlohmann::ordered_json j;
  j["deckId"] = s.deckId;
  j["birthDateEnabled"] = s.birthDateEnabled;
  j["readingLanguage"] = s.readingLanguage;
  // Indent -1 writes one line, and the replace handler puts U+FFFD for invalid UTF-8 where the
  // default handler would throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<HoroscopeSettings> parse_settings(std::string_view text) {
  auto parsed = jsonutil::parse_strict(text);  // refuses repeated keys and trailing text
  if (!parsed) return std::unexpected(parsed.error().text);
  const auto& j = *parsed;
  if (!j.is_object()) return std::unexpected(std::string("invalid type: expected an object"));
  // Unknown keys are reported ahead of missing ones: an object with just the key `deck` gives
  // unknown field `deck`, not missing field `deckId`.
  for (const auto& [key, value] : j.items())
    if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end())
      return std::unexpected("unknown field `" + key + "`");
  HoroscopeSettings s;
  auto deck = json_fields::text(j, "deckId");
  if (!deck) return std::unexpected(deck.error());
  auto birth = json_fields::boolean(j, "birthDateEnabled");
  if (!birth) return std::unexpected(birth.error());
  auto lang = json_fields::text(j, "readingLanguage");
  if (!lang) return std::unexpected(lang.error());
  s.deckId = std::move(*deck);
  s.birthDateEnabled = *birth;
  s.readingLanguage = std::move(*lang);
  return s;
}

core::Result<HoroscopeSettings> load_settings(const std::filesystem::path& data_dir, std::string_view account_id) {
  if (!is_catalog_id(account_id)) return core::fail_other("Invalid account ID");
  auto text = store::get_setting(settings_key(data_dir, account_id));
  if (!text) {
    // Only a missing document means defaults; another store error is passed on, so that it is not
    // mistaken for a fresh account.
    if (text.error().is_not_found()) return default_settings();
    return core::fail(text.error());
  }
  if (text->size() > kMaxSettingsBytes) return core::fail_other("Horoscope settings too large");
  auto parsed = parse_settings(*text);
  if (!parsed) return core::fail_other(parsed.error());
  return *parsed;
}

core::Status validate_settings(const HoroscopeSettings& s, const HoroscopeCatalog& catalog) {
  // `random` passes without a look at the catalog; with an empty catalog it is the one deck
  // accepted.
  if (s.deckId != "random" && std::none_of(catalog.decks.begin(), catalog.decks.end(),
                                           [&](const Deck& d) { return d.enabled && d.id == s.deckId; }))
    return core::fail_other("Horoscope deck unavailable");
  if (std::find(kLanguages.begin(), kLanguages.end(), s.readingLanguage) == kLanguages.end())
    return core::fail_other("Invalid Horoscope reading language");
  return {};
}

core::Status save_settings(const HoroscopeSettings& s, const std::filesystem::path& data_dir,
                           std::string_view account_id, const HoroscopeCatalog& catalog) {
  if (!is_catalog_id(account_id)) return core::fail_other("Invalid account ID");
  if (auto ok = validate_settings(s, catalog); !ok) return ok;
  return store::put_setting(settings_key(data_dir, account_id), settings_text(s));
}

}  // namespace horoscope
