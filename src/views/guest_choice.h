#pragma once
// The guest's choice screens before the camera (AI style, Face Swap type and Style, Horoscope card,
// Template) and the Template choice after the photos. Each page draws its view record and returns
// the guest's tap; the booth applies it to the session.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/window.h"
#include "templates/template_preview.h"

namespace views::guest_choice {

// Label of an AI style id on its card (built-in ids have names; any other id is shown as it is).
std::string ai_style_label(std::string_view id);
// Columns of a Template grid: min(cards, clamp(floor(width / 240), 1, 4)).
int template_grid_columns(std::size_t cards, float width);
// Columns of the Face Swap Style grid: clamp(floor(width / 200), 1, 5).
int face_swap_style_columns(float width);

// One choice card (AI style, Face Swap Style): a white frame with the picture box and the name;
// true in the frame of a click.
bool choice_card(const char* id, float width, const platform::Texture* picture, std::string_view name);

// ---- AI style ("CHOOSE AI STYLE") ----
struct AiStyleChoiceView {
  std::vector<std::string> styles;  // style ids, in the Event's order
};
struct AiStyleChosen {
  std::string id;
};
std::optional<AiStyleChosen> draw_ai_style_choice(const AiStyleChoiceView& view);

// ---- Face Swap type ("CHOOSE FACE SWAP TYPE": Male, Female, Couple) ----
struct FaceSwapTypeChosen {
  std::string type;  // "male", "female" or "couple"
};
std::optional<FaceSwapTypeChosen> draw_face_swap_type_choice();

// ---- Face Swap Style ("CHOOSE FACE SWAP STYLE") ----
struct FaceSwapStyleChoice {
  std::string id;
  std::string name;
  const platform::Texture* picture = nullptr;  // the Style's thumbnail once it has arrived
};
struct FaceSwapStyleChoiceView {
  std::vector<FaceSwapStyleChoice> styles;  // the Styles of the chosen type, in catalog order
  bool online = false;                      // picks the text shown when there is no Style
};
struct FaceSwapStyleChosen {
  std::size_t index = 0;  // into `styles`
};
std::optional<FaceSwapStyleChosen> draw_face_swap_style_choice(const FaceSwapStyleChoiceView& view);

// ---- Horoscope card ("Choose a Horoscope card") ----
struct HoroscopeCardChoice {
  std::string id;
  std::string name;
  bool selected = false;
};
// The card round on show (a round of this Event).
struct HoroscopeRoundChoice {
  bool birth_date_enabled = false;
  bool birth_date_set = false;
  std::vector<HoroscopeCardChoice> offered;
  bool complete = false;  // a card is selected and, with birth dates on, the date is set
};
struct HoroscopeChoiceView {
  bool catalog_loaded = false;
  bool retry_offered = false;  // the catalog load failed: online, idle and a status to show
  std::string status;          // the Horoscope area's status line
  std::optional<HoroscopeRoundChoice> round;
};
struct RetryHoroscopeCatalog {};
struct UseBirthday {
  std::string date;  // "2000-" and the trimmed month and day typed
};
struct HoroscopeCardTapped {
  std::string id;
};
struct ContinueToHoroscopePhoto {};
struct ShuffleHoroscopeRound {};
using HoroscopeAction = std::variant<RetryHoroscopeCatalog, UseBirthday, HoroscopeCardTapped, ContinueToHoroscopePhoto,
                                     ShuffleHoroscopeRound>;
// `birthday_text` is the page's own field, edited in place.
std::optional<HoroscopeAction> draw_horoscope_choice(const HoroscopeChoiceView& view, std::string& birthday_text);

// ---- Template choice ("CHOOSE A TEMPLATE") ----
// The Template cards: one JSON entry per Template (at least its "id"; "name" when known), and what
// the preview loader needs to make a card's picture.
struct TemplateGridView {
  std::vector<nlohmann::json> entries;
  std::optional<std::filesystem::path> root;  // the Template store, when it is available
  std::optional<std::string> account_id;
};
struct TemplateChosen {
  std::string id;
};
// The cards dealt into columns, each drawn by the kit's Template card over the preview cache
// (which starts the preview loader for a card without a picture); "Templates unavailable" when
// there is none. A card whose entry has no text id takes its place but draws nothing.
std::optional<TemplateChosen> draw_template_grid(const TemplateGridView& view,
                                                 templates::TemplatePreviewCache& previews);
// Before the photos: the title and the grid.
std::optional<TemplateChosen> draw_template_choice(const TemplateGridView& view,
                                                   templates::TemplatePreviewCache& previews);

// After the photos, with the Template still to choose: the photo count, the Templates that fit
// it, and "Discard and start over".
struct DeferredTemplateChoiceView {
  std::size_t photos = 0;
  TemplateGridView grid;
};
struct StartOver {};
using DeferredTemplateAction = std::variant<TemplateChosen, StartOver>;
std::optional<DeferredTemplateAction> draw_deferred_template_choice(const DeferredTemplateChoiceView& view,
                                                                    templates::TemplatePreviewCache& previews);

}  // namespace views::guest_choice
