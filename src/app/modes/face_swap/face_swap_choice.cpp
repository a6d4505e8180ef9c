/*
 * Draws the booth's two Face Swap choice screens and turns a tap into a step of the booth session.
 * The Style screen first moves the thumbnail downloads along, then shows the catalog's Styles of
 * the session's type and maps the tap back to a card. The pick functions hand the choice to the
 * session and show the outcome as the app's status.
 */
#include "app/modes/face_swap/face_swap_choice.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "app/modes/face_swap/jobs_face_swap.h"

namespace app {

namespace gc = views::guest_choice;

std::vector<const FaceSwapStyleCard*> styles_of_type(const FaceSwapCatalogView& catalog,
                                                     const std::optional<std::string>& type) {
  // The pointers refer into catalog.styles and hold only until that list is rebuilt.
  std::vector<const FaceSwapStyleCard*> out;
  if (!type) return out;
  for (const auto& s : catalog.styles)
    if (s.type == *type) out.push_back(&s);
  return out;
}

void pick_face_swap_type(App& app, std::string_view type) {
  if (app.booth.session) set_status(app, guest::choose_face_swap_type(*app.booth.session, type));
}

void pick_face_swap_style(App& app, const FaceSwapStyleCard& style) {
  if (!app.booth.session) return;
  set_status(app, guest::choose_face_swap_style(*app.booth.session, style.owner_user_id, style.id, style.type));
}

void draw_face_swap_type_choice(App& app) {
  if (auto chosen = gc::draw_face_swap_type_choice()) pick_face_swap_type(app, chosen->type);
}

void draw_face_swap_style_choice(App& app) {
  if (app.booth.session->face_swap_type) start_face_swap_thumbnails(app, *app.booth.session->face_swap_type);
  const FaceSwapCatalogView& catalog = app.face_swap.catalog;
  auto styles = styles_of_type(catalog, app.booth.session->face_swap_type);
  gc::FaceSwapStyleChoiceView view;
  view.online = app.account.backend_online;
  for (const FaceSwapStyleCard* style : styles) {
    // A thumbnail can be absent (not fetched yet) or an empty texture (its fetch failed); both are
    // passed on as a null picture.
    auto t = catalog.thumbnails.find(style->thumbnail_key);
    const bool shown = t != catalog.thumbnails.end() && t->second;
    view.styles.push_back({style->id, style->name, shown ? &t->second : nullptr});
  }
  // The index counts within the filtered list, not the whole catalog.
  if (auto chosen = gc::draw_face_swap_style_choice(view); chosen && chosen->index < styles.size())
    pick_face_swap_style(app, *styles[chosen->index]);
}

}  // namespace app
