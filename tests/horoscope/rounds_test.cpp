// Card rounds: the shuffle from the catalog and settings, birth dates and card choices, and the
// round store with its active pointer (restart-proof), including the size limit shared by save
// and load.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

#include "horoscope/horoscope_session.h"
#include "store/store.h"
#include "test_support.h"

namespace {

namespace hs = horoscope_session;
using horoscope::HoroscopeCatalog;

// Card ids carry the deck id as a prefix, so make_deck("a", 2) holds "a-c0" and "a-c1". Cards of
// different decks can therefore be told apart by id alone.
horoscope::Deck make_deck(const std::string& id, int cards, bool enabled = true) {
  horoscope::Deck d{id, "Deck " + id, enabled, {}};
  for (int i = 0; i < cards; ++i)
    d.cards.push_back({id + "-c" + std::to_string(i), "Card " + std::to_string(i), "male"});
  return d;
}
HoroscopeCatalog catalog_of(std::vector<horoscope::Deck> decks) { return {"v1", std::move(decks), std::nullopt, true}; }

// Counts the offered cards by deck. A deck that gave no card has no key at all, so comparing with
// an exact map also proves that a disabled or unchosen deck contributed nothing.
std::map<std::string, int> per_deck(const hs::HoroscopeRound& r) {
  std::map<std::string, int> out;
  for (const auto& c : r.cards) ++out[c.deckId];
  return out;
}

// Each row gives the catalog, the configured deck and the exact number of cards expected from each
// deck. "random" offers up to 12 cards shared between the enabled decks, and what a small deck
// can't fill goes to the others: 30, 2 and 1 cards give 9 + 2 + 1 = 12. With 5 cards in total, all
// 5 are offered. A named deck is offered whole, beyond 12 too, as the row with 78 shows.
TEST(HoroscopeRounds, ShuffleTable) {
  struct Case {
    std::vector<horoscope::Deck> decks;
    std::string deck_id;
    std::map<std::string, int> want;
  };
  const std::vector<Case> cases = {
      {{make_deck("a", 30), make_deck("b", 2), make_deck("c", 1)}, "random", {{"a", 9}, {"b", 2}, {"c", 1}}},
      {{make_deck("a", 10), make_deck("b", 10), make_deck("c", 10)}, "random", {{"a", 4}, {"b", 4}, {"c", 4}}},
      {{make_deck("a", 5)}, "random", {{"a", 5}}},
      {{make_deck("a", 50, false), make_deck("b", 3)}, "random", {{"b", 3}}},
      {{make_deck("a", 78)}, "a", {{"a", 78}}},
      {{make_deck("a", 1), make_deck("b", 4)}, "b", {{"b", 4}}},
  };
  for (const auto& c : cases) {
    auto round = hs::new_round("acct", "ev", catalog_of(c.decks), {c.deck_id, false, "en"});
    ASSERT_TRUE(round) << round.error();
    EXPECT_EQ(per_deck(*round), c.want) << c.deck_id;
    EXPECT_TRUE(hs::is_uuid_text(round->id));
    // The round keeps the setting as configured, so "random" stays "random" even when a single
    // deck supplied the cards.
    EXPECT_EQ(round->configuredDeckId, c.deck_id);
    EXPECT_FALSE(round->selectedCard);
  }
  // A fixed deck keeps every card, shuffled.
  auto all = hs::new_round("acct", "ev", catalog_of({make_deck("a", 78)}), {"a", true, "th"}).value();
  // A count of 78 could hide one card dealt twice in place of another. The set drops repeats, so
  // 78 distinct ids mean that each card is there once.
  std::set<std::string> ids;
  for (const auto& c : all.cards) ids.insert(c.cardId);
  EXPECT_EQ(ids.size(), 78u);

  // A catalog whose decks are all disabled ends in the same error as an empty one.
  EXPECT_EQ(hs::new_round("acct", "ev", catalog_of({make_deck("a", 3, false)}), {"random", true, "th"}).error(),
            "No enabled Horoscope cards");
  EXPECT_EQ(hs::new_round("acct", "ev", catalog_of({}), {"random", true, "th"}).error(), "No enabled Horoscope cards");
  EXPECT_EQ(hs::new_round("acct", "ev", catalog_of({make_deck("a", 3)}), {"a", true, "fr"}).error(),
            "Invalid Horoscope reading language");
  // Both sides of the account id limit: 128 characters pass, 129 are refused.
  EXPECT_TRUE(hs::new_round(std::string(128, 'a'), "ev", catalog_of({make_deck("a", 3)}), {"a", true, "th"}));
  EXPECT_EQ(hs::new_round(std::string(129, 'a'), "ev", catalog_of({make_deck("a", 3)}), {"a", true, "th"}).error(),
            "Invalid Horoscope account or Event");
}

TEST(HoroscopeRounds, BirthDatesAndChoices) {
  // The year is a fixed 2000, which is a leap year, so 29 February passes while 1999 is refused
  // whatever the day. Month and day need two digits each, and the day must exist in its month: 31
  // April fails.
  for (const auto& [text, valid] : std::vector<std::pair<std::string, bool>>{{"2000-02-29", true},
                                                                             {"2000-12-31", true},
                                                                             {"2000-02-30", false},
                                                                             {"2000-13-01", false},
                                                                             {"1999-01-01", false},
                                                                             {"2000-1-1", false},
                                                                             {"2000-04-31", false},
                                                                             {"2000-00-10", false}})
    EXPECT_EQ(hs::is_valid_birth_date(text), valid) << text;

  // The two decks hold 4 cards together, below the 12 that "random" offers, so every card is in
  // the round and the steps below can name cards without depending on the shuffle.
  auto round =
      hs::new_round("acct", "ev", catalog_of({make_deck("deck", 3), make_deck("deck-2", 1)}), {"random", true, "th"})
          .value();
  // With birth dates enabled the date must come first, even for a card that is on offer.
  EXPECT_EQ(hs::select_card(round, "deck", "deck-c0").error(), "Choose date of birth first");
  EXPECT_EQ(hs::set_birth_date(round, "2000-02-30").error(), "Choose a valid day and month");
  ASSERT_TRUE(hs::set_birth_date(round, "2000-02-29"));
  EXPECT_EQ(hs::select_card(round, "dec", "deck-c0").error(), "Card is not offered in this round") << "a prefix";
  ASSERT_TRUE(hs::select_card(round, "deck", "deck-c1"));
  EXPECT_TRUE(hs::round_is_complete(round));
  ASSERT_TRUE(hs::set_birth_date(round, "2000-07-14"));
  EXPECT_FALSE(round.selectedCard) << "a new birth date asks for the card again";
  EXPECT_FALSE(hs::round_is_complete(round));

  // From here the round takes no birth date. The last date change already removed the card choice,
  // so the round is complete again only because of the new selection, made without a date.
  round.birthDateEnabled = false;
  round.birthDate.clear();
  EXPECT_EQ(hs::set_birth_date(round, "2000-07-14").error(), "Birth date is disabled");
  ASSERT_TRUE(hs::select_card(round, "deck-2", "deck-2-c0"));
  EXPECT_TRUE(hs::round_is_complete(round));
}

// Members are initialised in the order they are declared. The data folder must come before root,
// because rounds_root() resolves to a path inside it. GoogleTest builds a new fixture for each
// test, so the tests share no rounds.
struct HoroscopeRoundStore : ::testing::Test {
  test_support::TempDataDir data;
  std::filesystem::path root = hs::rounds_root().value();
  hs::HoroscopeRound round = hs::new_round("acct", "ev-1", catalog_of({make_deck("a", 6)}), {"a", false, "en"}).value();
};

TEST_F(HoroscopeRoundStore, SavedRoundIsTheActiveOneAfterARestart) {
  EXPECT_EQ(root, data.data_dir() / "horoscope-rounds");
  // Having no pointer yet is a normal state: the call succeeds with an empty optional. A pointer
  // to an absent round, tested at the end, is an error instead.
  EXPECT_EQ(hs::load_active_round(root, "acct", "ev-1").value(), std::nullopt);
  // The fixture's round has birth dates disabled, so a card can be chosen straight away. The
  // choice is then part of what must survive the restart.
  ASSERT_TRUE(hs::select_card(round, "a", round.cards[2].cardId));
  ASSERT_TRUE(hs::save_round(round, root));
  store::testing::close_store();  // as after a restart
  EXPECT_EQ(hs::load_active_round(root, "acct", "ev-1").value(), round);

  // A newer round moves the pointer; the old one stays readable under its id.
  auto next = hs::new_round("acct", "ev-1", catalog_of({make_deck("a", 6)}), {"a", false, "en"}).value();
  ASSERT_TRUE(hs::save_round(next, root));
  EXPECT_EQ(hs::load_active_round(root, "acct", "ev-1").value(), next);
  EXPECT_EQ(hs::load_round(root, "acct", "ev-1", round.id).value(), round);

  const auto folder = hs::round_folder(root, "acct", "ev-1").value();
  ASSERT_TRUE(store::put_setting(folder / "active.txt", " " + round.id + "\r\n"));
  EXPECT_EQ(hs::load_active_round(root, "acct", "ev-1").value(), round) << "surrounding white space";
  // A well-formed id under which no round was saved, so the failure comes from the lookup and not
  // from the id check.
  ASSERT_TRUE(store::put_setting(folder / "active.txt", "0d6c1f0e-8b1c-4c35-9a59-0c7d13a9e001"));
  EXPECT_TRUE(hs::load_active_round(root, "acct", "ev-1").error().is_not_found()) << "a dangling pointer is an error";
}

TEST_F(HoroscopeRoundStore, IdFormsIdentityAndInvariants) {
  // The braced form of a UUID is accepted too, and the id is used as written: the file name keeps
  // the braces, with no conversion to the plain form.
  round.id = "{" + round.id + "}";
  ASSERT_TRUE(hs::save_round(round, root));
  const auto folder = hs::round_folder(root, "acct", "ev-1").value();
  EXPECT_TRUE(store::setting_exists(folder / (round.id + ".json")));
  EXPECT_EQ(hs::load_round(root, "acct", "ev-1", round.id).value(), round);
  EXPECT_EQ(hs::load_active_round(root, "acct", "ev-1").value(), round);
  for (std::string id : {"urn:uuid:0d6c1f0e-8b1c-4c35-9a59-0c7d13a9e001", "0d6c1f0e8b1c4c359a590c7d13a9e001"})
    EXPECT_TRUE(hs::is_uuid_text(id)) << id;
  // In turn: not a UUID at all, an opening brace without its closing one, and a last character
  // that is not a hex digit.
  for (std::string id : {"round-1", "{0d6c1f0e-8b1c-4c35-9a59-0c7d13a9e001", "0d6c1f0e-8b1c-4c35-9a59-0c7d13a9e00g"})
    EXPECT_FALSE(hs::is_uuid_text(id)) << id;

  // Each case starts again from the good round, so exactly one rule is broken at a time and the
  // message belongs to that rule.
  auto bad = round;
  bad.id = "round-1";
  EXPECT_EQ(hs::save_round(bad, root).error().text, "invalid Horoscope round ID");
  bad = round;
  bad.selectedCard = hs::OfferedCard{"a", "not-offered", "x"};
  EXPECT_EQ(hs::save_round(bad, root).error().text, "invalid Horoscope round");
  bad = round;
  bad.cards.clear();
  EXPECT_EQ(hs::save_round(bad, root).error().text, "invalid Horoscope round");
  bad = round;
  // An Event id becomes part of the storage path, so one with separators and ".." is refused
  // before a key is built from it.
  bad.eventId = "ev/../x";
  EXPECT_EQ(hs::save_round(bad, root).error().text, "invalid Horoscope account or Event");

  // A stored round of another Event, or without its birth date, is refused.
  auto other = round;
  other.eventId = "ev-2";
  // Written straight to the store, because save_round would file this round under its own Event.
  // The load must compare the ids inside the document with those asked for.
  ASSERT_TRUE(store::put_setting(folder / (round.id + ".json"), hs::round_text(other)));
  EXPECT_EQ(hs::load_round(root, "acct", "ev-1", round.id).error().text, "Horoscope round identity or data mismatch");
  auto doc = hs::round_json(round);
  // selectedCard may be absent and then reads as no choice made. birthDate is required even though
  // this round has birth dates disabled.
  doc.erase("selectedCard");
  ASSERT_TRUE(store::put_setting(folder / (round.id + ".json"), doc.dump()));
  EXPECT_FALSE(hs::load_round(root, "acct", "ev-1", round.id).value().selectedCard);
  doc.erase("birthDate");
  ASSERT_TRUE(store::put_setting(folder / (round.id + ".json"), doc.dump()));
  EXPECT_EQ(hs::load_round(root, "acct", "ev-1", round.id).error().text, "missing field `birthDate`");
}

TEST_F(HoroscopeRoundStore, EveryRoundSaveWritesLoadsBack) {
  // The largest round the catalog allows: 78 cards with 100-character names that JSON escapes
  // at their longest, 64-byte ids, the longest round id form and 128-byte account and Event ids.
  hs::HoroscopeRound big;
  big.id = "urn:uuid:0d6c1f0e-8b1c-4c35-9a59-0c7d13a9e001";
  big.accountId = std::string(128, 'a');
  big.eventId = std::string(128, 'e');
  big.configuredDeckId = std::string(64, 'd');
  big.readingLanguage = "th";
  // "false" takes one byte more than "true" in JSON, which counts when the size has to be the
  // largest possible.
  big.birthDateEnabled = false;
  big.birthDate = "2000-02-29";
  for (int i = 0; i < 78; ++i) {
    std::string id = std::to_string(i);
    big.cards.push_back({std::string(64, 'd'), id + std::string(64 - id.size(), 'c'), std::string(100, '\x01')});
  }
  // The choice has to be one of the offered cards, or save_round would refuse the round for that
  // reason.
  big.selectedCard = big.cards.back();
  const std::string text = hs::round_text(big);
  EXPECT_EQ(text.size(), hs::max_round_json_bytes()) << "the limit is the largest round";
  // A lower bound of its own: the equality above would also hold if the text and the limit shrank
  // together.
  EXPECT_GT(text.size(), 32000u);
  ASSERT_TRUE(hs::save_round(big, root));
  EXPECT_EQ(hs::load_round(root, big.accountId, big.eventId, big.id).value(), big);

  // One more escaped character is more than any catalog round: refused, nothing written.
  auto bigger = big;
  bigger.cards[0].nameTh += '\x01';
  // The new id has the same length, so the text grows by just the six bytes of the escaped
  // character. Being different, it also keeps the oversized document below from replacing the good
  // one.
  bigger.id = "urn:uuid:0d6c1f0e-8b1c-4c35-9a59-0c7d13a9e002";
  EXPECT_EQ(hs::save_round(bigger, root).error().text, "Horoscope round too large");
  EXPECT_EQ(hs::load_active_round(root, big.accountId, big.eventId).value(), big);
  const auto folder = hs::round_folder(root, big.accountId, big.eventId).value();
  // Stored past save_round so that the limit is tested on the loading side as well.
  ASSERT_TRUE(store::put_setting(folder / (bigger.id + ".json"), hs::round_text(bigger)));
  EXPECT_EQ(hs::load_round(root, big.accountId, big.eventId, bigger.id).error().text, "Horoscope round too large");
}

}  // namespace
