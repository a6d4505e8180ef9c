#pragma once
// The guest's choices before the camera (AI style, Face Swap type and Style, Horoscope card,
// Template) and the Template choice after the photos. Each tap goes through one booth session
// operation; the apply functions below are what a tap does, so they are tested without drawing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "app/app.h"

namespace app {

// The guest requests of one frame that the booth page carries out after the screen.
struct BoothRequests {
  bool mode_chosen = false;               // a mode choice succeeded: the photo Template prompt follows
  bool deferred_template_chosen = false;  // compose the Result with the Template chosen after capture
  bool load_horoscope_catalog = false;    // start the Horoscope catalog load
  // For the Horoscope area's card round: the birthday to store, the card tapped, a new round asked for.
  std::optional<std::string> use_birthday;
  std::optional<std::string> horoscope_card;
  bool shuffle_horoscope_round = false;
};

// One choice card (AI style, Face Swap Style): a white frame with the picture box and the name;
// true in the frame of a click.
bool choice_card(const char* id, float width, const platform::Texture* picture, std::string_view name);

// The Template entries of a grid: the local Template JSON of each id, or {"id": id} when it is not
// on this computer.
std::vector<nlohmann::json> template_grid_entries(const App& app, const std::vector<std::string>& ids);
// The Template grid: previews from the Template store's loader, cards dealt into columns; the id
// tapped in this frame.
std::optional<std::string> template_choice_grid(App& app, const std::vector<nlohmann::json>& entries);

// The Face Swap Styles of a type, in catalog order.
std::vector<const guest::FaceSwapStyleCard*> styles_of_type(const guest::FaceSwapCatalogView& catalog,
                                                            const std::optional<std::string>& type);
// The card buttons of a round's offered cards; the tapped card's id.
std::optional<std::string> draw_horoscope_card_grid(const guest::HoroscopeRoundView& round);

// Label of an AI style id on its card (built-in ids have names; any other id is shown as it is).
std::string ai_style_label(std::string_view id);
// Columns of a Template grid: min(cards, clamp(floor(width / 240), 1, 4)).
int template_grid_columns(std::size_t cards, float width);
// Columns of the Face Swap Style grid: clamp(floor(width / 200), 1, 5).
int face_swap_style_columns(float width);
// "photoTemplatePrompt" of an Event's booth settings (or the Event itself), when a text.
std::optional<std::string> event_photo_template_prompt(const nlohmann::json& event);
bool prompt_is_end_or_random(const std::optional<std::string>& prompt);

// What each tap does.
void pick_ai_style(App& app, std::string_view id);
void pick_face_swap_type(App& app, std::string_view type);
void pick_face_swap_style(App& app, const guest::FaceSwapStyleCard& style);
void pick_template(App& app, std::string_view id);
void pick_deferred_template(App& app, std::string_view id, BoothRequests& out);
void discard_and_start_over(App& app);
// The automatic Template choice right after the photo mode was chosen; `random` gives the start index.
void apply_photo_template_prompt(App& app, const std::function<std::uint64_t()>& random);

// Screens of the choice phases (inside the booth page).
void draw_ai_style_choice(App& app);
void draw_face_swap_type_choice(App& app);
void draw_face_swap_style_choice(App& app);
void draw_horoscope_choice(App& app, BoothRequests& out);
void draw_template_choice(App& app);
void draw_deferred_template_choice(App& app, BoothRequests& out);

}  // namespace app
