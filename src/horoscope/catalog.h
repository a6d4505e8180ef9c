#pragma once
// The Horoscope catalog as the back end serves it (decks with their cards, the back image, the
// shared-cards switch), the account's card back list, their checks, and the service that fetches
// them, keeps the last good reply in the selection cache and falls back to it when the back end is
// briefly unreachable or overloaded. The service calls block: worker threads only.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cloud/api.h"

namespace horoscope {

struct Card {
  std::string id;
  std::string nameTh;
  std::string character;  // "male" or "female"
  bool operator==(const Card&) const = default;
};

struct Deck {
  std::string id;
  std::string nameTh;
  bool enabled = false;
  std::vector<Card> cards;
  bool operator==(const Deck&) const = default;
};

struct CardBack {
  std::string id;
  std::string nameTh;
  std::string imageUrl;
  std::string imageVersion;
  bool operator==(const CardBack&) const = default;
};

struct HoroscopeCatalog {
  std::string version;
  std::vector<Deck> decks;
  std::optional<std::string> backImageUrl;
  bool globalEnabled = false;
  bool operator==(const HoroscopeCatalog&) const = default;
};

struct HoroscopeBacks {
  std::vector<CardBack> backs;
  std::string selectedId;
  bool operator==(const HoroscopeBacks&) const = default;
};

template <class T>
using Result = std::expected<T, std::string>;
// The failure of a Horoscope operation: its English text.
inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// 1..64 bytes of ASCII letters, digits, "-" and "_".
bool is_catalog_id(std::string_view id);
// Not blank after trimming Unicode white space, and at most 100 code points.
bool is_valid_name(std::string_view name);
// Not empty, begins with "/" but not with "//".
bool is_valid_image_path(std::string_view path);
bool is_valid_card_back(const CardBack& back);

// The record readers: the reader's text ("missing field `id`", "invalid type: …") on failure.
Result<Card> read_card(const nlohmann::json& value);
Result<Deck> read_deck(const nlohmann::json& value);
Result<CardBack> read_card_back(const nlohmann::json& value);

Result<HoroscopeCatalog> validate_catalog(const nlohmann::json& document);
Result<HoroscopeBacks> validate_card_backs(const nlohmann::json& reply);

template <class T>
struct Refreshed {
  T value;
  bool fromCache = false;
};

Result<Refreshed<HoroscopeCatalog>> refresh_catalog(api::ApiClient& client, std::string_view account_id);
Result<Refreshed<HoroscopeBacks>> refresh_card_backs(api::ApiClient& client, std::string_view account_id);
Result<HoroscopeCatalog> fetch_catalog(api::ApiClient& client, std::string_view account_id);
Result<void> set_catalog_enabled(api::ApiClient& client, std::string_view account_id, bool enabled);
Result<CardBack> select_card_back(api::ApiClient& client, std::string_view account_id, std::string_view back_id);

}  // namespace horoscope
