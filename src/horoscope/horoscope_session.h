#pragma once
// One guest's card round: the shuffled cards offered, the birth date where the settings ask for one,
// and the card chosen. Rounds are documents of the document store under
// horoscope-rounds/<account>/<Event>/<round id>.json, with active.txt naming the active round of
// each account and Event, so a restarted booth shows the same cards and choice again.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "horoscope/catalog.h"
#include "horoscope/settings.h"

namespace horoscope_session {

struct OfferedCard {
  std::string deckId;
  std::string cardId;
  std::string nameTh;
  bool operator==(const OfferedCard&) const = default;
};

struct HoroscopeRound {
  std::string id;
  std::string accountId;
  std::string eventId;
  std::string configuredDeckId;
  std::string readingLanguage;
  bool birthDateEnabled = false;
  std::string birthDate;  // empty, or "2000-MM-DD"
  std::vector<OfferedCard> cards;
  std::optional<OfferedCard> selectedCard;
  bool operator==(const HoroscopeRound&) const = default;
};

inline constexpr std::size_t kMaxRandomOffer = 12;
inline constexpr std::size_t kMaxRoundCards = 78;

// The longest round document save_round writes: 78 offered cards and a chosen one, each with
// 64-byte ids and a 100-character name written at its longest (every character escaped as \u00XX),
// the longest UUID form, 128-byte account and Event ids. Rounds up to this size load; save_round
// refuses a round whose document would be longer. A record that embeds a round derives its own
// limit from this one.
std::size_t max_offered_card_json_bytes();
std::size_t max_round_json_bytes();

// The round's stored form (nine keys in order, `selectedCard` null when none is chosen).
std::string round_text(const HoroscopeRound& round);
// Every key but `selectedCard` is required; unknown keys are ignored.
horoscope::Result<HoroscopeRound> parse_round(std::string_view text);
horoscope::Result<HoroscopeRound> read_round(const nlohmann::json& value);
nlohmann::ordered_json round_json(const HoroscopeRound& round);

core::Result<std::filesystem::path> rounds_root();
// "invalid Horoscope account or Event" unless both ids are 1..128 of A-Z a-z 0-9 - _.
core::Result<std::filesystem::path> round_folder(const std::filesystem::path& root, std::string_view account_id,
                                                 std::string_view event_id);

horoscope::Result<HoroscopeRound> new_round(std::string_view account_id, std::string_view event_id,
                                            const horoscope::HoroscopeCatalog& catalog,
                                            const horoscope::HoroscopeSettings& settings);
horoscope::Result<void> select_card(HoroscopeRound& round, std::string_view deck_id, std::string_view card_id);
horoscope::Result<void> set_birth_date(HoroscopeRound& round, std::string_view birth_date);
bool round_is_complete(const HoroscopeRound& round);
bool is_valid_birth_date(std::string_view text);
bool card_not_yet_offered(std::span<const OfferedCard> cards, const OfferedCard& card);
// The hyphenated, 32-digit, braced and "urn:uuid:" forms.
bool is_uuid_text(std::string_view text);

core::Status save_round(const HoroscopeRound& round, const std::filesystem::path& root);
core::Result<HoroscopeRound> load_round(const std::filesystem::path& root, std::string_view account_id,
                                        std::string_view event_id, std::string_view round_id);
core::Result<std::optional<HoroscopeRound>> load_active_round(const std::filesystem::path& root,
                                                              std::string_view account_id, std::string_view event_id);

}  // namespace horoscope_session
