#pragma once
// The account's Horoscope settings: the deck guests draw from ("random" mixes every enabled deck),
// whether guests enter a birth date, and the reading language. One compact document per account in
// the document store (data folder / account / horoscope-settings.json), checked against the catalog
// on every save and before every card round.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "horoscope/catalog.h"

namespace horoscope {

struct HoroscopeSettings {
  std::string deckId = "fortune-12";
  bool birthDateEnabled = true;
  std::string readingLanguage = "th";
  bool operator==(const HoroscopeSettings&) const = default;
};

inline constexpr std::size_t kMaxSettingsBytes = 4096;

HoroscopeSettings default_settings();
std::filesystem::path settings_key(const std::filesystem::path& data_dir, std::string_view account_id);
// The stored form: {"deckId":…,"birthDateEnabled":…,"readingLanguage":…}.
std::string settings_text(const HoroscopeSettings& settings);
// Exactly the three keys, once each, nothing after the object; the reader's text otherwise.
Result<HoroscopeSettings> parse_settings(std::string_view text);

// The defaults when nothing is stored; "Invalid account ID", "Horoscope settings too large", the
// reader's text or the store's error otherwise. The values are not checked against a catalog.
core::Result<HoroscopeSettings> load_settings(const std::filesystem::path& data_dir, std::string_view account_id);
core::Status save_settings(const HoroscopeSettings& settings, const std::filesystem::path& data_dir,
                           std::string_view account_id, const HoroscopeCatalog& catalog);
// "Horoscope deck unavailable" unless the deck is "random" or an enabled catalog deck; then
// "Invalid Horoscope reading language" unless th, en, zh, ja or ko.
core::Status validate_settings(const HoroscopeSettings& settings, const HoroscopeCatalog& catalog);

}  // namespace horoscope
