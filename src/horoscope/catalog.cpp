/*
 * Gets the horoscope catalog and the card backs from the server and turns the replies into checked
 * records. The read functions take fields by presence and type, and validate_catalog and
 * validate_card_backs add the rules on ids, names, counts and repeats. refresh also keeps a copy
 * of each accepted reply on disk and falls back to it, while fetch and the two PUT calls leave
 * that copy alone. Each request first checks the account id, since it goes into the address.
 */
#include "horoscope/catalog.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ai/style_catalog.h"
#include "base/textutil.h"
#include "horoscope/json_fields.h"

namespace horoscope {

namespace jf = json_fields;
using nlohmann::json;

namespace {

// One failing element fails the whole list with that element's own error; `key` serves only the
// message for a value that isn't an array.
template <class T, class Reader>
Result<std::vector<T>> read_list(const json& value, std::string_view key, Reader reader) {
  if (!value.is_array()) return fail(jf::wrong_type("an array", key));
  std::vector<T> out;
  out.reserve(value.size());
  for (const auto& v : value) {
    auto item = reader(v);
    if (!item) return fail(item.error());
    out.push_back(std::move(*item));
  }
  return out;
}

constexpr std::string_view kInvalidAccount = "Invalid account ID";

}  // namespace

bool is_catalog_id(std::string_view id) { return api::is_id(id, 64); }

// Trimming is used only to refuse names made of blanks; the limit of 100 counts the untrimmed
// name.
bool is_valid_name(std::string_view name) {
  return !api::trim_unicode(name).empty() && textutil::utf8_length(name) <= 100;
}

// Accepts a path on the same host, such as /a.png. Two leading slashes are refused because a URL
// of that form names another host. The emptiness test must precede front().
bool is_valid_image_path(std::string_view path) {
  return !path.empty() && path.front() == '/' && !path.starts_with("//");
}

bool is_valid_card_back(const CardBack& back) {
  return is_catalog_id(back.id) && is_valid_name(back.nameTh) && is_valid_image_path(back.imageUrl);
}

// Checks presence and type only; validate_catalog tests the values, including the two allowed for
// character.
Result<Card> read_card(const json& v) {
  Card c;
  auto id = jf::text(v, "id");
  if (!id) return fail(id.error());
  auto name = jf::text(v, "nameTh");
  if (!name) return fail(name.error());
  auto character = jf::text(v, "character");
  if (!character) return fail(character.error());
  c.id = std::move(*id);
  c.nameTh = std::move(*name);
  c.character = std::move(*character);
  return c;
}

Result<Deck> read_deck(const json& v) {
  Deck d;
  auto id = jf::text(v, "id");
  if (!id) return fail(id.error());
  auto name = jf::text(v, "nameTh");
  if (!name) return fail(name.error());
  auto enabled = jf::boolean(v, "enabled");
  if (!enabled) return fail(enabled.error());
  auto cards = jf::member(v, "cards", true);
  if (!cards) return fail(cards.error());
  // The member comes back as a pointer inside a Result, hence the double dereference.
  auto list = read_list<Card>(**cards, "cards", read_card);
  if (!list) return fail(list.error());
  d.id = std::move(*id);
  d.nameTh = std::move(*name);
  d.enabled = *enabled;
  d.cards = std::move(*list);
  return d;
}

Result<CardBack> read_card_back(const json& v) {
  CardBack b;
  for (auto [key, field] :
       {std::pair{"id", &b.id}, {"nameTh", &b.nameTh}, {"imageUrl", &b.imageUrl}, {"imageVersion", &b.imageVersion}}) {
    auto t = jf::text(v, key);
    if (!t) return fail(t.error());
    *field = std::move(*t);
  }
  return b;
}

Result<HoroscopeCatalog> validate_catalog(const json& doc) {
  HoroscopeCatalog out;
  // A non-object document stops here too, with the same error; the lookups further down rely on
  // `doc` being an object.
  const json* version = doc.is_object() && doc.contains("version") ? &doc["version"] : nullptr;
  if (!version || !version->is_string()) return fail("Horoscope version missing");
  out.version = version->get<std::string>();
  if (out.version.empty() || out.version.size() > 256) return fail("Invalid Horoscope version");

  if (!doc.contains("decks")) return fail("Horoscope decks missing");
  auto decks = read_list<Deck>(doc["decks"], "decks", read_deck);
  if (!decks) return fail(decks.error());
  // Capping the count first bounds the pairwise search for repeats below, at most 4950 comparisons
  // for 100 decks. A list with no decks passes.
  if (decks->size() > 100) return fail("Invalid Horoscope deck count");
  for (std::size_t i = 0; i < decks->size(); ++i) {
    const Deck& d = (*decks)[i];
    bool repeated = false;
    // Compares only with earlier decks, so the second of two equal ids is the one that fails.
    for (std::size_t j = 0; j < i; ++j) repeated = repeated || (*decks)[j].id == d.id;
    if (!is_catalog_id(d.id) || repeated || !is_valid_name(d.nameTh) || d.cards.empty() || d.cards.size() > 78)
      return fail("Invalid Horoscope deck");
    // Card ids must be unique within their deck only, so two decks may use the same one.
    for (std::size_t k = 0; k < d.cards.size(); ++k) {
      const Card& c = d.cards[k];
      bool card_repeated = false;
      for (std::size_t j = 0; j < k; ++j) card_repeated = card_repeated || d.cards[j].id == c.id;
      if (!is_catalog_id(c.id) || card_repeated || !is_valid_name(c.nameTh) ||
          (c.character != "male" && c.character != "female"))
        return fail("Invalid Horoscope card");
    }
  }
  out.decks = std::move(*decks);

  // The back is optional: if it is absent or of the wrong type it is ignored, but a URL that is a
  // string and breaks the path rule fails the whole catalog.
  if (auto back = doc.find("back"); back != doc.end() && back->is_object()) {
    if (auto url = back->find("imageUrl"); url != back->end() && url->is_string()) {
      if (!is_valid_image_path(url->get_ref<const std::string&>())) return fail("Invalid Horoscope back URL");
      out.backImageUrl = url->get<std::string>();
    }
  }
  // Only the array itself is required. Its elements are neither checked nor copied into the
  // result; resolve_card_layers reads them from the raw document.
  if (auto layouts = doc.find("layouts"); layouts == doc.end() || !layouts->is_array())
    return fail("Horoscope layouts missing");
  // Without a boolean here the record keeps its own default.
  if (auto g = doc.find("globalEnabled"); g != doc.end() && g->is_boolean()) out.globalEnabled = g->get<bool>();
  return out;
}

Result<HoroscopeBacks> validate_card_backs(const json& reply) {
  if (!reply.is_object() || !reply.contains("backs")) return fail("Horoscope backs missing");
  auto backs = read_list<CardBack>(reply["backs"], "backs", read_card_back);
  if (!backs) return fail(backs.error());
  auto sel = reply.find("selectedId");
  if (sel == reply.end() || !sel->is_string()) return fail("Selected back missing");
  HoroscopeBacks out{std::move(*backs), sel->get<std::string>()};
  // Both flags are gathered in one pass: every back must be valid and the selected id must be
  // among them. Each such fault gives the same error text.
  bool found = false;
  bool all_valid = true;
  for (const auto& b : out.backs) {
    found = found || b.id == out.selectedId;
    all_valid = all_valid && is_valid_card_back(b);
  }
  if (!is_catalog_id(out.selectedId) || out.backs.empty() || out.backs.size() > 100 || !found || !all_valid)
    return fail("Invalid Horoscope backs");
  return out;
}

namespace {

// The id is inserted without escaping, so callers must have passed it through is_catalog_id first.
std::string catalog_path(std::string_view route, std::string_view account_id) {
  return fmt::format("/api/horoscope/{}?userId={}", route, account_id);
}

// The refresh of one list: a checked reply is cached; a transient failure falls back to the copy.
template <class T, class Check>
Result<Refreshed<T>> refresh(api::ApiClient& client, std::string_view account_id, std::string_view route,
                             std::string_view identity, Check check) {
  if (!is_catalog_id(account_id)) return fail(std::string(kInvalidAccount));
  // Found before the request is sent, so without a cache folder the refresh fails even when the
  // server can be reached.
  auto folder = ai::selection_cache_folder();
  if (!folder) return fail(folder.error().text);
  auto reply = api::request_json(client, "GET", catalog_path(route, account_id));
  if (reply) {
    // Checked before it is written, so a bad reply can't replace a good copy. It is also an error
    // in its own right and doesn't lead to the fallback.
    auto checked = check(*reply);
    if (!checked) return fail(checked.error());
    (void)ai::write_cached_catalog(*folder, account_id, identity, *reply);  // a failed write changes nothing
    // The flag tells the caller whether the data came from the copy: false here, true at the end.
    return Refreshed<T>{std::move(*checked), false};
  }
  // An error that isn't transient is reported at once, so an old copy can't hide it.
  if (!ai::is_transient(reply.error())) return fail(api::api_error_display(reply.error()));
  auto cached = ai::read_cached_catalog(*folder, account_id, identity);
  // With no usable copy the caller gets the request's error, not the cache's.
  if (!cached || !*cached) return fail(api::api_error_display(reply.error()));
  // The copy is the raw reply, so it goes through the same check as a fresh one.
  auto checked = check(**cached);
  if (!checked) return fail(checked.error());
  return Refreshed<T>{std::move(*checked), true};
}

// The same request and check as refresh, but with no copy kept or used, so any request error is
// final.
template <class T, class Check>
Result<T> fetch(api::ApiClient& client, std::string_view account_id, std::string_view route, Check check) {
  if (!is_catalog_id(account_id)) return fail(std::string(kInvalidAccount));
  auto reply = api::request_json(client, "GET", catalog_path(route, account_id));
  if (!reply) return fail(api::api_error_display(reply.error()));
  return check(*reply);
}

}  // namespace

// The last text names the cached copy and must differ from the one for the backs, or the two lists
// would share an entry.
Result<Refreshed<HoroscopeCatalog>> refresh_catalog(api::ApiClient& client, std::string_view account_id) {
  return refresh<HoroscopeCatalog>(client, account_id, "catalog", "horoscope-catalog", validate_catalog);
}

Result<Refreshed<HoroscopeBacks>> refresh_card_backs(api::ApiClient& client, std::string_view account_id) {
  return refresh<HoroscopeBacks>(client, account_id, "backs", "horoscope-backs", validate_card_backs);
}

Result<HoroscopeCatalog> fetch_catalog(api::ApiClient& client, std::string_view account_id) {
  return fetch<HoroscopeCatalog>(client, account_id, "catalog", validate_catalog);
}

// The reply's body is ignored and the cached catalog isn't updated, so a copy on disk keeps the
// old flag until the next refresh.
Result<void> set_catalog_enabled(api::ApiClient& client, std::string_view account_id, bool enabled) {
  if (!is_catalog_id(account_id)) return fail(std::string(kInvalidAccount));
  auto reply = api::request_json(client, "PUT", catalog_path("catalog", account_id), json{{"globalEnabled", enabled}});
  if (!reply) return fail(api::api_error_display(reply.error()));
  return {};
}

Result<CardBack> select_card_back(api::ApiClient& client, std::string_view account_id, std::string_view back_id) {
  if (!is_catalog_id(account_id) || !is_catalog_id(back_id)) return fail("Invalid Horoscope back selection");
  auto reply = api::request_json(client, "PUT", catalog_path("backs", account_id), json{{"id", back_id}});
  if (!reply) return fail(api::api_error_display(reply.error()));
  if (!reply->is_object() || !reply->contains("back")) return fail("Saved back missing");
  auto back = read_card_back((*reply)["back"]);
  if (!back) return fail(back.error());
  // A well-formed reply about another back counts as a failure, so success means the server named
  // the back that was asked for.
  if (back->id != back_id) return fail("Saved Horoscope back does not match selection");
  return back;
}

}  // namespace horoscope
