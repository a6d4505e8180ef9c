/*
 * Deals cards for a round, takes the guest's birth date and choice, and moves the round between
 * memory and its stored JSON. new_round starts a round; where birth dates are enabled,
 * set_birth_date has to come before select_card, because the first clears any choice and the
 * second refuses without a date. These calls change only the struct in memory, so a caller keeps a
 * change by calling save_round afterwards. On the way back load_active_round reads the pointer and
 * hands its id to load_round, which applies the same size limit and invariants as save_round.
 */
#include "horoscope/horoscope_session.h"

#include <openssl/rand.h>
#include <nlohmann/json.hpp>

#include <cstring>

#include "base/jsonutil.h"
#include "base/textutil.h"
#include "base/uuid.h"
#include "core/core.h"
#include "horoscope/json_fields.h"
#include "store/store.h"

namespace horoscope_session {

namespace jf = horoscope::json_fields;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using horoscope::fail;

// Only kMaxFolderId is checked against a value directly; the other limits feed the size sums
// below, so raising one also raises the document size that save_round and load_round accept.
constexpr std::size_t kMaxFolderId = 128;
constexpr std::size_t kMaxCatalogId = 64;
constexpr std::size_t kMaxNameChars = 100;
constexpr std::size_t kEscapedCharBytes = 6;  // \u00XX
constexpr std::size_t kLongestUuid = 45;      // urn:uuid: and 36 digits and hyphens
constexpr std::size_t kLanguageBytes = 2;
constexpr std::size_t kBirthDateBytes = 10;

bool is_folder_id(std::string_view id) { return api::is_id(id, kMaxFolderId); }

// Fisher-Yates from the end; a failed draw makes no swap.
template <class T>
void shuffle(std::vector<T>& list) {
  // Stops at 2 because a single remaining card has nothing to swap with; lists of 0 or 1 cards
  // pass through unchanged. The 64-bit draw is far larger than any list here, so the modulo bias
  // is negligible.
  for (std::size_t i = list.size(); i >= 2; --i) {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) continue;
    std::uint64_t r = 0;
    std::memcpy(&r, bytes, sizeof r);
    std::swap(list[i - 1], list[r % i]);
  }
}

ordered_json card_json(const OfferedCard& c) {
  ordered_json j;
  j["deckId"] = c.deckId;
  j["cardId"] = c.cardId;
  j["nameTh"] = c.nameTh;
  return j;
}

horoscope::Result<OfferedCard> read_card(const json& v) {
  OfferedCard c;
  // Pairs each key with a pointer to the field it fills, so the first missing or mistyped key ends
  // the read and the partly filled card is dropped.
  for (auto [key, field] : {std::pair{"deckId", &c.deckId}, {"cardId", &c.cardId}, {"nameTh", &c.nameTh}}) {
    auto t = jf::text(v, key);
    if (!t) return fail(t.error());
    *field = std::move(*t);
  }
  return c;
}

// Checked on both save and load. A round without a choice or date passes, so one still in progress
// can be stored. The chosen card must equal an offered one in all three fields, the name included.
bool holds_invariants(const HoroscopeRound& r) {
  return !r.cards.empty() && r.cards.size() <= kMaxRoundCards &&
         (!r.selectedCard || !card_not_yet_offered(r.cards, *r.selectedCard)) &&
         (r.birthDate.empty() || is_valid_birth_date(r.birthDate));
}

// True for an empty string; is_uuid_text fixes the lengths before it calls this.
bool is_hex(std::string_view s) {
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::size_t max_offered_card_json_bytes() {
  // The empty card is 37 bytes of keys and punctuation, so the limit is 37 + 2 * 64 + 100 * 6 =
  // 765. Six bytes per name character also covers unescaped UTF-8, which needs at most four.
  static const std::size_t n = card_json({}).dump().size() + 2 * kMaxCatalogId + kMaxNameChars * kEscapedCharBytes;
  return n;
}

std::size_t max_round_json_bytes() {
  static const std::size_t n = [] {
    HoroscopeRound empty;  // `false` is the longer of the two booleans
    // Measures the fixed text with the real writer, so a key added to round_json is counted by
    // itself, though the longest value of a new field must be added below. The "null" comes off
    // because a chosen card takes its place.
    std::size_t bytes = round_text(empty).size() - std::string_view("null").size();
    bytes += kLongestUuid + 2 * kMaxFolderId + kMaxCatalogId + kLanguageBytes + kBirthDateBytes;
    // 78 cards of 765 bytes and 77 commas come to 59747 bytes.
    bytes += kMaxRoundCards * max_offered_card_json_bytes() + (kMaxRoundCards - 1);  // the cards and their commas
    bytes += max_offered_card_json_bytes();                                          // the chosen card
    return bytes;
  }();
  return n;
}

ordered_json round_json(const HoroscopeRound& r) {
  ordered_json j;
  j["id"] = r.id;
  j["accountId"] = r.accountId;
  j["eventId"] = r.eventId;
  j["configuredDeckId"] = r.configuredDeckId;
  j["readingLanguage"] = r.readingLanguage;
  j["birthDateEnabled"] = r.birthDateEnabled;
  j["birthDate"] = r.birthDate;
  j["cards"] = ordered_json::array();
  for (const auto& c : r.cards) j["cards"].push_back(card_json(c));
  j["selectedCard"] = r.selectedCard ? card_json(*r.selectedCard) : ordered_json(nullptr);
  return j;
}

std::string round_text(const HoroscopeRound& r) {
  // Compact output with non-ASCII text left as UTF-8. The replace handler writes U+FFFD for
  // invalid UTF-8, where the default handler would throw.
  return round_json(r).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

horoscope::Result<HoroscopeRound> read_round(const json& v) {
  HoroscopeRound r;
  for (auto [key, field] : {std::pair{"id", &r.id},
                            {"accountId", &r.accountId},
                            {"eventId", &r.eventId},
                            {"configuredDeckId", &r.configuredDeckId},
                            {"readingLanguage", &r.readingLanguage}}) {
    auto t = jf::text(v, key);
    if (!t) return fail(t.error());
    *field = std::move(*t);
  }
  auto birth_enabled = jf::boolean(v, "birthDateEnabled");
  if (!birth_enabled) return fail(birth_enabled.error());
  r.birthDateEnabled = *birth_enabled;
  auto birth = jf::text(v, "birthDate");
  if (!birth) return fail(birth.error());
  r.birthDate = std::move(*birth);
  // The array may be empty or overlong at this point; load_round rejects such a round afterwards
  // through holds_invariants.
  auto cards = jf::member(v, "cards", true);
  if (!cards) return fail(cards.error());
  if (!(*cards)->is_array()) return fail(jf::wrong_type("an array", "cards"));
  for (const auto& c : **cards) {
    auto card = read_card(c);
    if (!card) return fail(card.error());
    r.cards.push_back(std::move(*card));
  }
  auto selected = jf::member(v, "selectedCard", false);
  // A missing key and an explicit null both leave the round without a choice.
  if (*selected && !(*selected)->is_null()) {
    auto card = read_card(**selected);
    if (!card) return fail(card.error());
    r.selectedCard = std::move(*card);
  }
  return r;
}

horoscope::Result<HoroscopeRound> parse_round(std::string_view text) {
  auto parsed = jsonutil::parse_strict(text);
  if (!parsed) return fail(parsed.error().text);
  return read_round(*parsed);
}

core::Result<std::filesystem::path> rounds_root() {
  auto dir = core::app_data_dir();
  if (!dir) return core::fail(dir.error());
  return *dir / "horoscope-rounds";
}

core::Result<std::filesystem::path> round_folder(const std::filesystem::path& root, std::string_view account_id,
                                                 std::string_view event_id) {
  // The ids become directory names, so they are checked before the path is built: no slash or dot
  // passes, and each stays a single component below root.
  if (!is_folder_id(account_id) || !is_folder_id(event_id))
    return core::fail_other("invalid Horoscope account or Event");
  return root / std::string(account_id) / std::string(event_id);
}

horoscope::Result<HoroscopeRound> new_round(std::string_view account_id, std::string_view event_id,
                                            const horoscope::HoroscopeCatalog& catalog,
                                            const horoscope::HoroscopeSettings& settings) {
  if (!is_folder_id(account_id) || !is_folder_id(event_id)) return fail("Invalid Horoscope account or Event");
  if (auto ok = horoscope::validate_settings(settings, catalog); !ok) return fail(ok.error().text);
  std::vector<OfferedCard> offer;
  // A configured deck is offered whole, while "random" mixes the enabled decks up to
  // kMaxRandomOffer cards.
  if (settings.deckId != "random") {
    const horoscope::Deck* deck = nullptr;
    for (const auto& d : catalog.decks)
      if (d.enabled && d.id == settings.deckId) {
        deck = &d;
        break;
      }
    if (!deck) return fail("Horoscope deck unavailable");
    for (const auto& c : deck->cards) offer.push_back({deck->id, c.id, c.nameTh});
  } else {
    std::vector<std::vector<OfferedCard>> per_deck;
    for (const auto& d : catalog.decks) {
      if (!d.enabled || d.cards.empty()) continue;
      auto& list = per_deck.emplace_back();
      for (const auto& c : d.cards) list.push_back({d.id, c.id, c.nameTh});
      shuffle(list);
    }
    if (per_deck.empty()) return fail("No enabled Horoscope cards");
    // Takes one card from each deck in turn, so the decks share the offer evenly until one runs
    // out. With decks of 2 and 30 cards, two passes give 2 + 2 and the larger deck fills the other
    // 8 places.
    while (offer.size() < kMaxRandomOffer) {
      bool drew = false;
      for (auto& list : per_deck) {
        if (list.empty()) continue;
        offer.push_back(std::move(list.back()));
        list.pop_back();
        drew = true;
        if (offer.size() == kMaxRandomOffer) break;
      }
      // A pass that drew nothing means every deck is empty, so the offer stays below 12; without
      // this exit the loop would never end.
      if (!drew) break;
    }
  }
  // Hides the catalog order of a single deck, and the deck-by-deck pattern of a random draw.
  shuffle(offer);
  HoroscopeRound r;
  r.id = uuid::new_v4();
  r.accountId = std::string(account_id);
  r.eventId = std::string(event_id);
  r.configuredDeckId = settings.deckId;
  r.readingLanguage = settings.readingLanguage;
  r.birthDateEnabled = settings.birthDateEnabled;
  r.cards = std::move(offer);
  return r;
}

horoscope::Result<void> select_card(HoroscopeRound& round, std::string_view deck_id, std::string_view card_id) {
  // A refused call leaves an earlier choice as it was.
  if (round.birthDateEnabled && round.birthDate.empty()) return fail("Choose date of birth first");
  for (const auto& c : round.cards)
    if (c.deckId == deck_id && c.cardId == card_id) {
      round.selectedCard = c;
      return {};
    }
  return fail("Card is not offered in this round");
}

horoscope::Result<void> set_birth_date(HoroscopeRound& round, std::string_view birth_date) {
  if (!round.birthDateEnabled) return fail("Birth date is disabled");
  if (!is_valid_birth_date(birth_date)) return fail("Choose a valid day and month");
  round.birthDate = std::string(birth_date);
  // The choice is dropped even when the same date is set again, so the guest has to pick a card
  // after each accepted date.
  round.selectedCard.reset();
  return {};
}

bool round_is_complete(const HoroscopeRound& round) {
  if (!round.selectedCard) return false;
  return !round.birthDateEnabled || is_valid_birth_date(round.birthDate);
}

bool is_valid_birth_date(std::string_view t) {
  // The exact length is tested first, which keeps the fixed positions read below within the text.
  if (t.size() != 10 || !t.starts_with("2000-") || t[7] != '-') return false;
  auto two = [&](std::size_t at) -> int {
    if (!std::isdigit(static_cast<unsigned char>(t[at])) || !std::isdigit(static_cast<unsigned char>(t[at + 1])))
      return -1;
    // A pair with a non-digit gives -1 instead, which the range test at the end rejects.
    return (t[at] - '0') * 10 + (t[at + 1] - '0');
  };
  const int month = two(5), day = two(8);
  // 2000 is a leap year, so "2000-02-29" is valid, while "2000-02-30" fails as 30 > kDays2000[1].
  static constexpr int kDays2000[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 && day >= 1 && day <= kDays2000[month - 1];
}

bool card_not_yet_offered(std::span<const OfferedCard> cards, const OfferedCard& card) {
  for (const auto& c : cards)
    if (c == card) return false;
  return true;
}

bool is_uuid_text(std::string_view t) {
  // Strips the wrapper so that the braced and urn forms go through the same 36-character test. A
  // wrapped 32-digit id matches neither length and is refused.
  if (t.size() == 38 && t.front() == '{' && t.back() == '}')
    t = t.substr(1, 36);
  else if (t.size() == 45 && t.starts_with("urn:uuid:"))
    t = t.substr(9);
  if (t.size() == 32) return is_hex(t);
  if (t.size() != 36) return false;
  for (std::size_t i : {8u, 13u, 18u, 23u})
    if (t[i] != '-') return false;
  return is_hex(t.substr(0, 8)) && is_hex(t.substr(9, 4)) && is_hex(t.substr(14, 4)) && is_hex(t.substr(19, 4)) &&
         is_hex(t.substr(24));
}

core::Status save_round(const HoroscopeRound& round, const std::filesystem::path& root) {
  if (!holds_invariants(round)) return core::fail_other("invalid Horoscope round");
  // The id becomes a file name, so its form is checked before any path is made from it.
  if (!is_uuid_text(round.id)) return core::fail_other("invalid Horoscope round ID");
  auto folder = round_folder(root, round.accountId, round.eventId);
  if (!folder) return core::fail(folder.error());
  const std::string text = round_text(round);
  if (text.size() > max_round_json_bytes()) return core::fail_other("Horoscope round too large");
  // The document and the pointer go to the store in one call, so saving a round also makes it the
  // active one for its account and Event.
  return store::put_settings_batch({*folder / (round.id + ".json"), text}, {*folder / "active.txt", round.id});
}

core::Result<HoroscopeRound> load_round(const std::filesystem::path& root, std::string_view account_id,
                                        std::string_view event_id, std::string_view round_id) {
  if (!is_uuid_text(round_id)) return core::fail_other("invalid Horoscope round ID");
  auto folder = round_folder(root, account_id, event_id);
  if (!folder) return core::fail(folder.error());
  auto text = store::get_setting_opt(*folder / (std::string(round_id) + ".json"));
  if (!text) return core::fail(text.error());
  if (text->size() > max_round_json_bytes()) return core::fail_other("Horoscope round too large");
  auto round = parse_round(*text);
  if (!round) return core::fail_other(round.error());
  // The ids inside the document must match those it was asked for under, character for character;
  // another spelling of the same UUID counts as a mismatch.
  if (round->accountId != account_id || round->eventId != event_id || round->id != round_id ||
      !holds_invariants(*round))
    return core::fail_other("Horoscope round identity or data mismatch");
  return std::move(*round);
}

core::Result<std::optional<HoroscopeRound>> load_active_round(const std::filesystem::path& root,
                                                              std::string_view account_id, std::string_view event_id) {
  auto folder = round_folder(root, account_id, event_id);
  if (!folder) return core::fail(folder.error());
  auto text = store::get_setting_opt(*folder / "active.txt");
  if (!text) {
    // Only a missing pointer means there is no active round. If the pointer exists but its round
    // is missing or invalid, the caller gets an error, not an empty result.
    if (text.error().is_not_found()) return std::optional<HoroscopeRound>{};
    return core::fail(text.error());
  }
  if (!textutil::valid_utf8(*text)) return core::fail_other("invalid utf-8 sequence in active round pointer");
  // Trimming lets a pointer with surrounding whitespace, such as a final newline, still pass the
  // UUID check in load_round.
  auto round = load_round(root, account_id, event_id, api::trim_unicode(*text));
  if (!round) return core::fail(round.error());
  return std::optional<HoroscopeRound>(std::move(*round));
}

}  // namespace horoscope_session
