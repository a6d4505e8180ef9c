#include "app/guest_choice.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <expected>

#include "app/jobs_booth.h"
#include "base/textutil.h"
#include "templates/template_model.h"
#include "ui/cards.h"
#include "ui/template_card.h"
#include "ui/widgets.h"
#include "views/guest_widgets.h"

namespace app {

using guest::BoothMode;
using guest::BoothPhase;

namespace {

// The name and the shot count a Template card shows, from the summaries (or preview's samples).
struct CardInfo {
  std::string name;
  std::optional<std::int64_t> effective_shots;
};
CardInfo card_info(const App& app, const std::string& id) {
  CardInfo info{id, std::nullopt};
  auto fill = [&](const nlohmann::json& doc) {
    if (const std::string* n = templates::read_text(doc, "name"); n && !n->empty()) info.name = *n;
    if (auto it = doc.find("effectiveShotCount"); it != doc.end() && it->is_number_integer())
      info.effective_shots = it->get<std::int64_t>();
  };
  for (const auto& t : app.booth.local_templates)
    if (t.id == id && t.document) fill(*t.document);
  for (const auto& j : app.booth.template_summaries)
    if (const std::string* sid = templates::read_text(j, "id"); sid && *sid == id) fill(j);
  return info;
}

// Reads the account's Template summaries once per account and session Event.
void refresh_summaries(App& app) {
  if (app.shell.preview_mode || !app.booth.session) return;
  std::string key = app.account.account_id.value_or("") + "/" + app.booth.session->config.event_id;
  if (app.booth.summaries_for == key) return;
  app.booth.summaries_for = key;
  app.booth.template_summaries.clear();
  auto root = template_sync::templates_root();
  if (!root || !app.account.account_id) return;
  if (auto list = template_sync::list_local_templates(*root, *app.account.account_id))
    app.booth.template_summaries = *list;
}

// The shot count of a Template on this computer, or the text shown instead.
std::expected<unsigned, std::string> template_shots(const App& app, std::string_view id) {
  auto doc = booth_load_template(app, id);
  if (!doc) return std::unexpected(doc.error());
  if (!*doc) return std::unexpected(std::string("Template is not downloaded"));
  return static_cast<unsigned>(std::min<std::uint64_t>(templates::template_shot_count(**doc), 1000));
}

void set_status(App& app, const guest::Outcome& ok) {
  if (!ok) set_status(app, std::string(ok.error()));
}

// Cards dealt into columns (card i into column i mod columns, 12 px after each); the clicked index.
template <class Card>
std::optional<std::size_t> column_grid(std::size_t count, int columns, Card&& card) {
  columns = std::max(columns, 1);
  float avail = ImGui::GetContentRegionAvail().x;
  float gap = 12;
  float col_w = std::max((avail - gap * static_cast<float>(columns - 1)) / static_cast<float>(columns), 1.0f);
  ImVec2 origin = ImGui::GetCursorScreenPos();
  std::vector<float> bottoms(static_cast<std::size_t>(columns), origin.y);
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < count; ++i) {
    auto c = i % static_cast<std::size_t>(columns);
    ImGui::SetCursorScreenPos(ImVec2(origin.x + static_cast<float>(c) * (col_w + gap), bottoms[c]));
    ImGui::PushID(static_cast<int>(i));
    ui::push_content_width(col_w);
    if (card(i, col_w)) clicked = i;
    ui::pop_content_width();
    ImGui::PopID();
    bottoms[c] = ImGui::GetCursorScreenPos().y + 12;
  }
  float bottom = *std::max_element(bottoms.begin(), bottoms.end());
  ImGui::SetCursorScreenPos(ImVec2(origin.x, bottom));
  ImGui::Dummy(ImVec2(std::max(avail, 1.0f), 0));
  return clicked;
}

}  // namespace

std::string ai_style_label(std::string_view id) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"realistic", "Reference Merge"},     {"anime-portrait", "Anime Portrait"}, {"big-head", "Big Head"},
      {"clean-line-art", "Clean Line Art"}, {"color-sketch", "Color Sketch"},     {"pixar", "Celestial Portrait"},
      {"comic-ink", "Comic Ink"},           {"oil-painting", "Soft 3D Portrait"},
  };
  for (const auto& [k, v] : kLabels)
    if (k == id) return std::string(v);
  return std::string(id);
}

int template_grid_columns(std::size_t cards, float width) {
  int by_width = std::clamp(static_cast<int>(std::floor(width / 240.0f)), 1, 4);
  return std::max(1, std::min(static_cast<int>(cards), by_width));
}

int face_swap_style_columns(float width) { return std::clamp(static_cast<int>(std::floor(width / 200.0f)), 1, 5); }

std::optional<std::string> event_photo_template_prompt(const nlohmann::json& event) {
  if (!event.is_object()) return std::nullopt;
  const nlohmann::json* src = &event;
  if (auto bs = event.find("boothSettings"); bs != event.end() && bs->is_object()) src = &*bs;
  auto it = src->find("photoTemplatePrompt");
  if (it == src->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool prompt_is_end_or_random(const std::optional<std::string>& p) { return p && (*p == "end" || *p == "random"); }

void pick_ai_style(App& app, std::string_view id) {
  if (app.booth.session) set_status(app, guest::choose_ai_style(*app.booth.session, id));
}

void pick_face_swap_type(App& app, std::string_view type) {
  if (app.booth.session) set_status(app, guest::choose_face_swap_type(*app.booth.session, type));
}

void pick_template(App& app, std::string_view id) {
  if (!app.booth.session) return;
  auto shots = template_shots(app, id);
  if (!shots) {
    set_status(app, shots.error());
    return;
  }
  auto ok = guest::choose_template(*app.booth.session, id, *shots);
  if (ok)
    set_status(app, "");
  else
    set_status(app, std::string(ok.error()));
}

void pick_deferred_template(App& app, std::string_view id, BoothRequests& out) {
  if (!app.booth.session || !booth_signed_in(app)) return;  // nothing happens without account or store
  if (!app.shell.preview_mode && !template_sync::templates_root()) return;
  auto shots = template_shots(app, id);
  if (!shots) {
    set_status(app, shots.error());
    return;
  }
  auto ok = guest::choose_deferred_template(*app.booth.session, id, *shots);
  if (!ok) {
    set_status(app, std::string(ok.error()));
    return;
  }
  set_status(app, "Composing Result with the selected Template\u2026");
  out.deferred_template_chosen = true;
}

void discard_and_start_over(App& app) {
  if (app.booth.session) guest::reset_booth_session(*app.booth.session);
  app.booth.capture_countdown_deadline.reset();
  set_status(app, "");
}

void apply_photo_template_prompt(App& app, const std::function<std::uint64_t()>& random) {
  BoothArea& b = app.booth;
  if (!b.session || b.session->mode != BoothMode::Photo || b.session->phase != BoothPhase::Templates ||
      !booth_signed_in(app))
    return;
  const nlohmann::json* event = booth_active_event(app);
  auto prompt = event ? event_photo_template_prompt(*event) : std::nullopt;
  if (!prompt_is_end_or_random(prompt)) return;
  struct Candidate {
    std::string id;
    unsigned shots;
  };
  std::vector<Candidate> candidates;
  if (b.session->config.photo_template_ids.empty()) {
    set_status(app, "No Photo Templates are prepared for this Event");
    return;
  }
  if (!app.shell.preview_mode && !template_sync::templates_root()) {
    set_status(app, "Template storage is unavailable");
    return;
  }
  for (const auto& id : b.session->config.photo_template_ids)
    if (auto shots = template_shots(app, id)) candidates.push_back({id, *shots});
  if (candidates.empty()) {
    set_status(app, "Photo Templates are not downloaded on this computer");
    return;
  }
  if (*prompt == "random") {
    std::size_t start = static_cast<std::size_t>(random() % candidates.size());
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      const Candidate& c = candidates[(start + k) % candidates.size()];
      if (guest::choose_template(*b.session, c.id, c.shots)) {
        set_status(app, "Random Template selected: " + c.id);
        return;
      }
    }
    set_status(app, "Random Template is unavailable on this computer");
    return;
  }
  const Candidate* best = &candidates.front();
  for (const auto& c : candidates)
    if (c.shots >= best->shots) best = &c;  // among equal counts the last one
  auto ok = guest::start_deferred_capture(*b.session, best->id, best->shots);
  set_status(app, ok ? "Capture photos; choose the Template afterwards" : std::string(ok.error()));
}

bool choice_card(const char* id, float width, const platform::Texture* picture, std::string_view name) {
  ImGui::PushID(id);
  ui::FrameLook look;
  look.fill = ui::colour::kWhite;
  look.stroke = std::nullopt;
  look.rounding = 12;
  look.left = look.right = look.top = look.bottom = 10;
  look.width = width;
  ui::begin_frame(look);
  std::optional<ui::TextureRef> tex;
  if (picture && *picture && picture->width() > 0 && picture->height() > 0)
    tex = ui::TextureRef{picture->id(), static_cast<float>(picture->width()), static_cast<float>(picture->height())};
  ui::thumbnail_box(std::max(ImGui::GetContentRegionAvail().x, 1.0f), tex, name);
  ui::Response frame = ui::end_frame();
  // The whole frame answers the pointer.
  ImGuiID bid = ImGui::GetID("choice-card");
  ImRect bb(frame.min, frame.max);
  bool hovered = false, held = false, pressed = false;
  if (ImGui::ItemAdd(bb, bid)) pressed = ImGui::ButtonBehavior(bb, bid, &hovered, &held);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::PopID();
  return pressed;
}

std::vector<nlohmann::json> template_grid_entries(const App& app, const std::vector<std::string>& ids) {
  std::vector<nlohmann::json> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    const nlohmann::json* found = nullptr;
    for (const auto& t : app.booth.local_templates)
      if (t.id == id && t.document) found = &*t.document;
    for (const auto& j : app.booth.template_summaries)
      if (const std::string* sid = templates::read_text(j, "id"); sid && *sid == id) found = &j;
    out.push_back(found ? *found : nlohmann::json{{"id", id}});
  }
  return out;
}

std::optional<std::string> template_choice_grid(App& app, const std::vector<nlohmann::json>& entries) {
  templates::TemplatePreviewCache& cache = app.templates.previews;
  templates::poll_template_preview_loader(cache);
  if (entries.empty()) {
    ui::message_card("Templates unavailable", "Enable a Template for this mode in Settings.", ui::Tone::Warning);
    return std::nullopt;
  }
  std::optional<std::filesystem::path> root;
  if (auto r = template_sync::templates_root()) root = *r;
  const std::optional<std::string>& account = app.account.account_id;
  int columns = template_grid_columns(entries.size(), ImGui::GetContentRegionAvail().x);
  auto hit = column_grid(entries.size(), columns, [&](std::size_t i, float) {
    ImVec2 top = ImGui::GetCursorScreenPos();
    bool clicked = templates::load_template_preview_texture(cache, entries[i], false, root, account, std::nullopt);
    if (const std::string* id = templates::read_text(entries[i], "id"); id && ImGui::GetCursorScreenPos().y > top.y)
      ui::probe::record(ui::probe::Item::Kind::Button, *id, top, ImGui::GetItemRectMax());
    return clicked;
  });
  if (!hit) return std::nullopt;
  const std::string* id = templates::read_text(entries[*hit], "id");
  if (!id) return std::nullopt;
  return *id;
}

std::vector<const guest::FaceSwapStyleCard*> styles_of_type(const guest::FaceSwapCatalogView& catalog,
                                                            const std::optional<std::string>& type) {
  std::vector<const guest::FaceSwapStyleCard*> out;
  if (!type) return out;
  for (const auto& s : catalog.styles)
    if (s.type == *type) out.push_back(&s);
  return out;
}

std::optional<std::string> draw_horoscope_card_grid(const guest::HoroscopeRoundView& round) {
  std::optional<std::string> tapped;
  for (const auto& card : round.offered) {
    ImGui::PushID(card.id.c_str());
    bool selected = round.selected_card == card.id;
    ui::Button b = selected ? ui::primary_button(card.name_th) : ui::button(card.name_th);
    b.min_size = ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 40);
    if (ui::add(b).clicked) tapped = card.id;
    ImGui::PopID();
  }
  return tapped;
}

void draw_ai_style_choice(App& app) {
  guest::centered_title("CHOOSE AI STYLE");
  const auto& styles = app.booth.session->config.ai_styles;
  int columns = styles.empty() ? 1 : static_cast<int>(std::min<std::size_t>(styles.size(), 3));
  // The style sample pictures come with the AI style catalog; until then the cards show the name.
  auto hit = column_grid(styles.size(), columns, [&](std::size_t i, float w) {
    return choice_card(styles[i].c_str(), w, nullptr, ai_style_label(styles[i]));
  });
  if (hit) pick_ai_style(app, styles[*hit]);
}

void draw_face_swap_type_choice(App& app) {
  guest::centered_title("CHOOSE FACE SWAP TYPE");
  static constexpr std::pair<const char*, const char*> kTypes[] = {
      {"Male", "male"}, {"Female", "female"}, {"Couple", "couple"}};
  float avail = ImGui::GetContentRegionAvail().x;
  float gap = 12, w = (avail - 2 * gap) / 3;
  ImVec2 o = ImGui::GetCursorScreenPos();
  for (int i = 0; i < 3; ++i) {
    ImGui::SetCursorScreenPos(ImVec2(o.x + static_cast<float>(i) * (w + gap), o.y));
    ImGui::PushID(i);
    if (guest::action_button(kTypes[i].first, w, 54, true)) pick_face_swap_type(app, kTypes[i].second);
    ImGui::PopID();
  }
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 54));
  ImGui::Dummy(ImVec2(std::max(avail, 1.0f), 8));
}

void pick_face_swap_style(App& app, const guest::FaceSwapStyleCard& style) {
  if (!app.booth.session) return;
  set_status(app, guest::choose_face_swap_style(*app.booth.session, style.owner_user_id, style.id, style.type));
}

void draw_face_swap_style_choice(App& app) {
  guest::centered_title("CHOOSE FACE SWAP STYLE");
  const guest::FaceSwapCatalogView& catalog = app.booth.face_swap_catalog;
  auto styles = styles_of_type(catalog, app.booth.session->face_swap_type);
  if (styles.empty()) {
    ui::label(app.account.backend_online ? "No Styles in this type" : "Connect to load Face Swap Styles");
    return;
  }
  int columns = face_swap_style_columns(ImGui::GetContentRegionAvail().x);
  auto hit = column_grid(styles.size(), columns, [&](std::size_t i, float w) {
    auto t = catalog.thumbnails.find(styles[i]->id);
    const platform::Texture* pic = t == catalog.thumbnails.end() ? nullptr : &t->second;
    return choice_card(styles[i]->id.c_str(), w, pic, styles[i]->name);
  });
  if (hit) pick_face_swap_style(app, *styles[*hit]);
}

void draw_horoscope_choice(App& app, BoothRequests& out) {
  BoothArea& b = app.booth;
  ui::label("Choose a Horoscope card", {.size = ui::kHeadingSize, .bold = true});
  if (!b.horoscope_catalog_loaded) {
    ui::label("Loading card decks\u2026");
    if (app.account.backend_online && !b.horoscope_catalog_loading) {
      if (b.horoscope_status.empty())
        out.load_horoscope_catalog = true;
      else if (ui::add_button("Retry card catalog").clicked)
        out.load_horoscope_catalog = true;
    }
    if (!b.horoscope_status.empty()) ui::label(b.horoscope_status);
    return;
  }
  // A round of another Event is never shown.
  if (b.horoscope_round && b.horoscope_round->event_id != b.session->config.event_id) b.horoscope_round.reset();
  if (const auto& round = b.horoscope_round) {
    if (round->birth_date_enabled) {
      ui::label("Birthday month and day (MM-DD)");
      ui::text_field("##horoscope-birthday", b.birthday_text, "");
      if (ui::add_button("Use birthday").clicked)
        out.use_birthday = "2000-" + std::string(textutil::trim_ascii(b.birthday_text));
    }
    if (!round->birth_date_enabled || round->birth_date) {
      ui::begin_scroll_area(ImGui::GetID("horoscope-cards"), std::min(380.0f, ImGui::GetContentRegionAvail().y));
      if (auto card = draw_horoscope_card_grid(*round)) out.horoscope_card = *card;
      ui::end_scroll_area();
    }
    if (round->complete() &&
        ui::add(ui::Button{.text = "Continue to Horoscope photo",
                           .min_size = ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 40)})
            .clicked) {
      auto ok = guest::choose_horoscope_card(*b.session);
      set_status(app, ok ? "Take one Horoscope photo" : std::string(ok.error()));
    }
  }
  if (ui::add_button("Shuffle new card round").clicked) out.shuffle_horoscope_round = true;
  if (!b.horoscope_status.empty()) ui::label(b.horoscope_status);
}

void draw_template_choice(App& app) {
  guest::centered_title("CHOOSE A TEMPLATE");
  refresh_summaries(app);
  if (auto id = template_choice_grid(app, template_grid_entries(app, app.booth.session->config.photo_template_ids)))
    pick_template(app, *id);
}

void draw_deferred_template_choice(App& app, BoothRequests& out) {
  guest::centered_title("CHOOSE A TEMPLATE");
  std::size_t photos = app.booth.session->captures.size();
  ui::label(std::to_string(photos) + " photo(s) captured");
  std::vector<std::string> fitting;
  refresh_summaries(app);
  for (const auto& id : app.booth.session->config.photo_template_ids) {
    auto n = card_info(app, id).effective_shots;
    if (n && *n >= 0 && static_cast<std::uint64_t>(*n) <= photos) fitting.push_back(id);
  }
  if (auto id = template_choice_grid(app, template_grid_entries(app, fitting))) pick_deferred_template(app, *id, out);
  if (ui::add_button("Discard and start over").clicked) discard_and_start_over(app);
}

}  // namespace app
