#pragma once
// The service behind the operator's card layout editor: loads the layout a card uses now with the
// version of its shared layout, and saves an edited layout for every device of the account with
// the version it started from, checking the back end's answer. Blocking: worker threads only.
#include <string>
#include <string_view>
#include <vector>

#include "cloud/api.h"
#include "horoscope/card_layers.h"

namespace horoscope_card {

struct SharedCardLayout {
  std::string deckId;
  std::string cardId;
  std::string version;  // empty for a card without a shared layout yet
  std::vector<CardLayer> layers;
  bool operator==(const SharedCardLayout&) const = default;
};

// 1..128 of A-Z a-z 0-9 _ -.
bool is_editor_id(std::string_view id);

horoscope::Result<SharedCardLayout> load_layout_editor(api::ApiClient& client, std::string_view account_id,
                                                       std::string_view deck_id, std::string_view card_id);
// The save request's body: deckId, cardId, imageLayers, expectedVersion.
nlohmann::ordered_json layout_save_body(const SharedCardLayout& layout);
horoscope::Result<SharedCardLayout> save_card_layout(api::ApiClient& client, std::string_view account_id,
                                                     const SharedCardLayout& layout);

}  // namespace horoscope_card
