#include "app/modes/ai/ai_style_choice.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "app/modes/ai/jobs_ai.h"

namespace app {

namespace gc = views::guest_choice;

void pick_ai_style(App& app, std::string_view id) {
  if (app.booth.session) set_status(app, guest::choose_ai_style(*app.booth.session, id));
}

void draw_ai_style_choice(App& app) {
  if (auto chosen = gc::draw_ai_style_choice({app.booth.session->config.ai_styles})) pick_ai_style(app, chosen->id);
}

}  // namespace app
