#pragma once
// The guest's Template choice before the camera and after the photos, and what the modes' own
// choice screens share (app/modes/<mode>/*_choice.h). The pages are views/guest_choice's; the
// screens below build their view records from App and apply the tap, each through one booth
// session operation. The apply functions are what a tap does, so they are tested without drawing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "views/guest_choice.h"

namespace app {

// The requests of a mode's own screen in one frame (made by its `draw_phase` hook), carried out
// after the screen.
class ModeBoothRequests {
 public:
  virtual ~ModeBoothRequests() = default;
  // Carries them out; true when one asks for a repaint.
  virtual bool run(App& app) const = 0;
};

// The guest requests of one frame that the booth page carries out after the screen.
struct BoothRequests {
  bool mode_chosen = false;               // a mode choice succeeded: the photo Template prompt follows
  bool deferred_template_chosen = false;  // compose the Result with the Template chosen after capture
  // The requests of the mode whose screen drew this frame (none: nothing asked).
  std::shared_ptr<const ModeBoothRequests> mode_requests;
};

// The Template entries of a grid: the Template object of each id (`resolve_template_ids` over the
// session's summaries, then the local Template documents), or {"id": id, "name": id}.
std::vector<nlohmann::json> template_grid_entries(const App& app, const std::vector<std::string>& ids);
// The Template grid: previews from the Template store's loader (its finished message taken first),
// cards dealt into columns; the id tapped in this frame.
std::optional<std::string> template_choice_grid(App& app, const std::vector<nlohmann::json>& entries);

// "photoTemplatePrompt" of an Event's booth settings (or the Event itself), when a text.
std::optional<std::string> event_photo_template_prompt(const nlohmann::json& event);
bool prompt_is_end_or_random(const std::optional<std::string>& prompt);

// What each tap does.
void pick_template(App& app, std::string_view id);
void pick_deferred_template(App& app, std::string_view id, BoothRequests& out);
void discard_and_start_over(App& app);
// A refused choice's sentence on the status line (nothing for a choice taken).
void set_status(App& app, const guest::Outcome& ok);
// The automatic Template choice right after the photo mode was chosen (for a photo session only:
// the mode's frame requests run for the session's mode); `random` gives the start index.
void apply_photo_template_prompt(App& app, const std::function<std::uint64_t()>& random);

// The deferred Template choice's view: the photos taken and the session's Templates whose
// effective shot count is known and fits them.
views::guest_choice::DeferredTemplateChoiceView deferred_template_view(App& app);

// Screens of the choice phases (inside the booth page): the page drawn, then its tap applied.
void draw_template_choice(App& app);
void draw_deferred_template_choice(App& app, BoothRequests& out);

}  // namespace app
