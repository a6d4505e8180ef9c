/*
 * Loads and saves one card's layer layout through the API client. Loading fetches the account's
 * catalog, resolves the card's layers from it and picks up the version of the shared layout if
 * there is one. Saving sends the edited layers with that version and accepts the reply only after
 * checking its identity, version and layers. The version returned by a save is the one to hand to
 * the next save.
 */
#include "horoscope/layout_editor.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <set>

namespace horoscope_card {

namespace {
using horoscope::fail;
}  // namespace

bool is_editor_id(std::string_view id) { return api::is_id(id, 128); }

horoscope::Result<SharedCardLayout> load_layout_editor(api::ApiClient& client, std::string_view account_id,
                                                       std::string_view deck_id, std::string_view card_id) {
  // The ids are checked before account_id goes into the query string, which is built without any
  // escaping.
  if (!is_editor_id(account_id) || !is_editor_id(deck_id) || !is_editor_id(card_id))
    return fail("Invalid Horoscope editor identity");
  auto reply = api::request_json(client, "GET", fmt::format("/api/horoscope/catalog?userId={}", account_id));
  if (!reply) return fail(api::api_error_display(reply.error()));
  auto layers = resolve_card_layers(*reply, deck_id, card_id);
  if (!layers) return fail(layers.error());
  SharedCardLayout out{std::string(deck_id), std::string(card_id), {}, std::move(*layers)};
  // A reply without a matching shared layout or without a text version is no error: the version
  // stays empty and the resolved layers are still returned.
  if (reply->is_object() && reply->contains("layouts"))
    if (const auto* shared = find_card_layout((*reply)["layouts"], deck_id, card_id))
      if (auto v = shared->find("version"); v != shared->end() && v->is_string()) out.version = v->get<std::string>();
  return out;
}

nlohmann::ordered_json layout_save_body(const SharedCardLayout& layout) {
  nlohmann::ordered_json body;
  body["deckId"] = layout.deckId;
  body["cardId"] = layout.cardId;
  body["imageLayers"] = layers_json(layout.layers);
  body["expectedVersion"] = layout.version;
  return body;
}

horoscope::Result<SharedCardLayout> save_card_layout(api::ApiClient& client, std::string_view account_id,
                                                     const SharedCardLayout& layout) {
  std::set<std::string_view> ids;
  // A repeated id collapses in the set: layers a, b, a give 2 ids for 3 layers, and the save is
  // refused before a request goes out. The views point into `layout`, so no text is copied.
  for (const auto& l : layout.layers) ids.insert(l.id);
  if (!is_editor_id(account_id) || !is_editor_id(layout.deckId) || !is_editor_id(layout.cardId) ||
      !is_valid_layout(layout.layers) || ids.size() != layout.layers.size())
    return fail("Invalid Horoscope card layout");
  auto reply = api::request_json(client, "PUT", fmt::format("/api/horoscope/layout?userId={}", account_id),
                                 nlohmann::json::parse(layout_save_body(layout).dump()));
  if (!reply) return fail(api::api_error_display(reply.error()));
  if (!reply->is_object() || !reply->contains("layout")) return fail("Saved Horoscope layout missing");
  const auto& saved = (*reply)["layout"];
  // Looks before it indexes, because operator[] on a const JSON object needs the key to be there.
  // Passing both calls also proves that `saved` is an object, which the lookups below rely on.
  auto text_is = [&](const char* key, std::string_view want) {
    return saved.is_object() && saved.contains(key) && saved[key].is_string() &&
           saved[key].get_ref<const std::string&>() == want;
  };
  if (!text_is("deckId", layout.deckId) || !text_is("cardId", layout.cardId))
    return fail("Saved Horoscope card changed identity");
  if (!saved.contains("version") || !saved["version"].is_string() ||
      saved["version"].get_ref<const std::string&>().empty())
    return fail("Saved Horoscope version missing");
  if (!saved.contains("imageLayers")) return fail("Saved Horoscope layers missing");
  auto layers = read_layers(saved["imageLayers"]);
  if (!layers) return fail(layers.error());
  if (layers->size() != layout.layers.size() || !std::all_of(layers->begin(), layers->end(), is_valid_card_layer))
    return fail("Saved Horoscope layers invalid");
  return SharedCardLayout{layout.deckId, layout.cardId, saved["version"].get<std::string>(), std::move(*layers)};
}

}  // namespace horoscope_card
