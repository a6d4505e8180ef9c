#include "views/guest_choice.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <expected>

#include "app/jobs_booth.h"
#include "template_model.h"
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
  if (auto list = template_sync::list_local_templates(*root, *app.account.account_id)) app.booth.template_summaries = *list;
}

// The shot count of a Template on this computer, or the text shown instead.
std::expected<unsigned, std::string> template_shots(const App& app, std::string_view id) {
  auto doc = booth_load_template(app, id);
  if (!doc) return std::unexpected(doc.error());
  if (!*doc) return std::unexpected(std::string("Template is not downloaded"));
  return static_cast<unsigned>(std::min<std::uint64_t>(templates::template_shot_count(**doc), 1000));
}

void set_status(App& app, const guest::Outcome& ok) {
  if (!ok) app.shell.status = std::string(ok.error());
}

// A white card with a picture box and the name; true when clicked.
bool choice_card(const char* id, float width, const platform::Texture* picture, std::string_view name) {
  ImGui::PushID(id);
  ImVec2 mn = ImGui::GetCursorScreenPos();
  float box_h = std::min(width - 20, 320.0f);
  float h = 10 + box_h + 8 + ImGui::GetTextLineHeight() + 10;
  bool clicked = ImGui::InvisibleButton("card", ImVec2(std::max(width, 1.0f), h));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(mn, ImVec2(mn.x + width, mn.y + h), IM_COL32(255, 255, 255, 255), 12);
  ImVec2 bmin(mn.x + 10, mn.y + 10), bmax(mn.x + width - 10, mn.y + 10 + box_h);
  dl->AddRectFilled(bmin, bmax, IM_COL32(248, 250, 252, 255), 8);
  if (picture && *picture && picture->width() > 0 && picture->height() > 0) {
    float s = std::min((bmax.x - bmin.x) / picture->width(), (bmax.y - bmin.y) / picture->height());
    ImVec2 c((bmin.x + bmax.x) / 2, (bmin.y + bmax.y) / 2), half(picture->width() * s / 2, picture->height() * s / 2);
    dl->AddImage(picture->id(), ImVec2(c.x - half.x, c.y - half.y), ImVec2(c.x + half.x, c.y + half.y));
  }
  dl->AddText(ImVec2(mn.x + 10, bmax.y + 8), IM_COL32(23, 32, 51, 255), name.data(), name.data() + name.size());
  ImGui::Dummy(ImVec2(1, 12));
  ImGui::PopID();
  return clicked;
}

// Cards dealt into columns (card i into column i mod columns); returns the clicked index.
template <class Card>
std::optional<std::size_t> column_grid(std::size_t count, int columns, Card&& card) {
  columns = std::max(columns, 1);
  float avail = ImGui::GetContentRegionAvail().x;
  float gap = 12;
  float col_w = (avail - gap * (columns - 1)) / columns;
  ImVec2 origin = ImGui::GetCursorScreenPos();
  std::vector<float> bottoms(static_cast<std::size_t>(columns), origin.y);
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < count; ++i) {
    auto c = static_cast<std::size_t>(i % static_cast<std::size_t>(columns));
    ImGui::SetCursorScreenPos(ImVec2(origin.x + c * (col_w + gap), bottoms[c]));
    ImGui::PushID(static_cast<int>(i));
    if (card(i, col_w)) clicked = i;
    ImGui::PopID();
    bottoms[c] = ImGui::GetCursorScreenPos().y;
  }
  float bottom = *std::max_element(bottoms.begin(), bottoms.end());
  ImGui::SetCursorScreenPos(ImVec2(origin.x, bottom));
  ImGui::Dummy(ImVec2(std::max(avail, 1.0f), 0));
  return clicked;
}

std::optional<std::string> template_grid(App& app, const std::vector<std::string>& ids) {
  if (ids.empty()) {
    guest::message_card("Templates unavailable", "Enable a Template for this mode in Settings.", guest::CardTone::Warning);
    return std::nullopt;
  }
  int columns = template_grid_columns(ids.size(), ImGui::GetContentRegionAvail().x);
  auto hit = column_grid(ids.size(), columns, [&](std::size_t i, float w) {
    std::string name = card_info(app, ids[i]).name;
    // Previews come from the template store's loader; without it the card says so.
    bool clicked = choice_card(ids[i].c_str(), w, nullptr, name);
    ImGui::TextDisabled("Preview unavailable");
    return clicked;
  });
  if (!hit) return std::nullopt;
  return ids[*hit];
}

}  // namespace

std::string ai_style_label(std::string_view id) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"realistic", "Reference Merge"},       {"anime-portrait", "Anime Portrait"}, {"big-head", "Big Head"},
      {"clean-line-art", "Clean Line Art"},   {"color-sketch", "Color Sketch"},     {"pixar", "Celestial Portrait"},
      {"comic-ink", "Comic Ink"},             {"oil-painting", "Soft 3D Portrait"},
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
    app.shell.status = shots.error();
    return;
  }
  auto ok = guest::choose_template(*app.booth.session, id, *shots);
  if (ok) app.shell.status.clear();
  else app.shell.status = std::string(ok.error());
}

void pick_deferred_template(App& app, std::string_view id, BoothRequests& out) {
  if (!app.booth.session || !booth_signed_in(app)) return;  // nothing happens without account or store
  if (!app.shell.preview_mode && !template_sync::templates_root()) return;
  auto shots = template_shots(app, id);
  if (!shots) {
    app.shell.status = shots.error();
    return;
  }
  auto ok = guest::choose_deferred_template(*app.booth.session, id, *shots);
  if (!ok) {
    app.shell.status = std::string(ok.error());
    return;
  }
  app.shell.status = "Composing Result with the selected Template\u2026";
  out.deferred_template_chosen = true;
}

void discard_and_start_over(App& app) {
  if (app.booth.session) guest::reset_booth_session(*app.booth.session);
  app.booth.capture_countdown_deadline.reset();
  app.shell.status.clear();
}

void apply_photo_template_prompt(App& app, const std::function<std::uint64_t()>& random) {
  BoothArea& b = app.booth;
  if (!b.session || b.session->mode != BoothMode::Photo || b.session->phase != BoothPhase::Templates || !booth_signed_in(app))
    return;
  const nlohmann::json* event = booth_active_event(app);
  auto prompt = event ? event_photo_template_prompt(*event) : std::nullopt;
  if (!prompt_is_end_or_random(prompt)) return;
  struct Candidate {
    std::string id;
    unsigned shots;
  };
  std::vector<Candidate> candidates;
  if (!app.shell.preview_mode && !template_sync::templates_root()) {
    app.shell.status = "Template storage is unavailable";
    return;
  }
  for (const auto& id : b.session->config.photo_template_ids)
    if (auto shots = template_shots(app, id)) candidates.push_back({id, *shots});
  if (candidates.empty()) {
    app.shell.status = "Photo Templates are not downloaded on this computer";
    return;
  }
  if (*prompt == "random") {
    std::size_t start = static_cast<std::size_t>(random() % candidates.size());
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      const Candidate& c = candidates[(start + k) % candidates.size()];
      if (guest::choose_template(*b.session, c.id, c.shots)) {
        app.shell.status = "Random Template selected: " + c.id;
        return;
      }
    }
    app.shell.status = "Random Template is unavailable on this computer";
    return;
  }
  const Candidate* best = &candidates.front();
  for (const auto& c : candidates)
    if (c.shots >= best->shots) best = &c;  // among equal counts the last one
  auto ok = guest::start_deferred_capture(*b.session, best->id, best->shots);
  app.shell.status = ok ? "Capture photos; choose the Template afterwards" : std::string(ok.error());
}

void draw_ai_style_choice(App& app) {
  guest::screen_title("CHOOSE AI STYLE");
  const auto& styles = app.booth.session->config.ai_styles;
  int columns = styles.empty() ? 1 : static_cast<int>(std::min<std::size_t>(styles.size(), 3));
  auto hit = column_grid(styles.size(), columns, [&](std::size_t i, float w) {
    return choice_card(styles[i].c_str(), w, nullptr, ai_style_label(styles[i]));
  });
  if (hit) pick_ai_style(app, styles[*hit]);
}

void draw_face_swap_type_choice(App& app) {
  guest::screen_title("CHOOSE FACE SWAP TYPE");
  static constexpr std::pair<const char*, const char*> kTypes[] = {{"Male", "male"}, {"Female", "female"}, {"Couple", "couple"}};
  float avail = ImGui::GetContentRegionAvail().x;
  float gap = 12, w = (avail - 2 * gap) / 3;
  ImVec2 o = ImGui::GetCursorScreenPos();
  for (int i = 0; i < 3; ++i) {
    ImGui::SetCursorScreenPos(ImVec2(o.x + i * (w + gap), o.y));
    ImGui::PushID(i);
    if (guest::action_button(kTypes[i].first, w, 54, true)) pick_face_swap_type(app, kTypes[i].second);
    ImGui::PopID();
  }
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 54));
  ImGui::Dummy(ImVec2(std::max(avail, 1.0f), 8));
}

void draw_face_swap_style_choice(App& app) {
  guest::screen_title("CHOOSE FACE SWAP STYLE");
  // The Style catalog comes with the Face Swap area; until it is loaded no Style matches the type.
  ImGui::TextUnformatted(app.account.backend_online ? "No Styles in this type" : "Connect to load Face Swap Styles");
}

void draw_horoscope_choice(App& app, BoothRequests& out) {
  ImGui::TextUnformatted("Choose a Horoscope card");
  // The card catalog comes with the Horoscope area; until it is loaded the screen waits for it.
  ImGui::TextUnformatted("Loading card decks\u2026");
  if (app.account.backend_online) out.load_horoscope_catalog = true;
}

void draw_template_choice(App& app) {
  guest::screen_title("CHOOSE A TEMPLATE");
  refresh_summaries(app);
  if (auto id = template_grid(app, app.booth.session->config.photo_template_ids)) pick_template(app, *id);
}

void draw_deferred_template_choice(App& app, BoothRequests& out) {
  guest::screen_title("CHOOSE A TEMPLATE");
  std::size_t photos = app.booth.session->captures.size();
  ImGui::Text("%zu photo(s) captured", photos);
  std::vector<std::string> fitting;
  refresh_summaries(app);
  for (const auto& id : app.booth.session->config.photo_template_ids) {
    auto n = card_info(app, id).effective_shots;
    if (n && *n >= 0 && static_cast<std::uint64_t>(*n) <= photos) fitting.push_back(id);
  }
  if (auto id = template_grid(app, fitting)) pick_deferred_template(app, *id, out);
  if (guest::action_button("Discard and start over", 220, 34, true)) discard_and_start_over(app);
}

}  // namespace app
