#include "views/guest_choice.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/textutil.h"
#include "templates/template_model.h"
#include "ui/cards.h"
#include "ui/template_card.h"
#include "ui/widgets.h"
#include "views/guest_widgets.h"
#include "views/modes/ai/ai_style_samples.h"

namespace views::guest_choice {

namespace {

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

// The card buttons of a round's offered cards; the tapped card's id.
std::optional<std::string> horoscope_card_grid(const std::vector<HoroscopeCardChoice>& cards) {
  std::optional<std::string> tapped;
  for (const auto& card : cards) {
    ImGui::PushID(card.id.c_str());
    ui::Button b = card.selected ? ui::primary_button(card.name) : ui::button(card.name);
    b.min_size = ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 40);
    if (ui::add(b).clicked) tapped = card.id;
    ImGui::PopID();
  }
  return tapped;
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

std::optional<AiStyleChosen> draw_ai_style_choice(const AiStyleChoiceView& view) {
  guest::centered_title("CHOOSE AI STYLE");
  const auto& styles = view.styles;
  int columns = styles.empty() ? 1 : static_cast<int>(std::min<std::size_t>(styles.size(), 3));
  auto hit = column_grid(styles.size(), columns, [&](std::size_t i, float w) {
    return choice_card(styles[i].c_str(), w, guest::ai_style_sample_texture(ImGui::GetCurrentContext(), styles[i]),
                       ai_style_label(styles[i]));
  });
  if (!hit) return std::nullopt;
  return AiStyleChosen{styles[*hit]};
}

std::optional<FaceSwapTypeChosen> draw_face_swap_type_choice() {
  guest::centered_title("CHOOSE FACE SWAP TYPE");
  static constexpr std::pair<const char*, const char*> kTypes[] = {
      {"Male", "male"}, {"Female", "female"}, {"Couple", "couple"}};
  std::optional<FaceSwapTypeChosen> chosen;
  float avail = ImGui::GetContentRegionAvail().x;
  float gap = 12, w = (avail - 2 * gap) / 3;
  ImVec2 o = ImGui::GetCursorScreenPos();
  for (int i = 0; i < 3; ++i) {
    ImGui::SetCursorScreenPos(ImVec2(o.x + static_cast<float>(i) * (w + gap), o.y));
    ImGui::PushID(i);
    if (guest::action_button(kTypes[i].first, w, 54, true)) chosen = FaceSwapTypeChosen{kTypes[i].second};
    ImGui::PopID();
  }
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 54));
  ImGui::Dummy(ImVec2(std::max(avail, 1.0f), 8));
  return chosen;
}

std::optional<FaceSwapStyleChosen> draw_face_swap_style_choice(const FaceSwapStyleChoiceView& view) {
  guest::centered_title("CHOOSE FACE SWAP STYLE");
  const auto& styles = view.styles;
  if (styles.empty()) {
    ui::label(view.online ? "No Styles in this type" : "Connect to load Face Swap Styles");
    return std::nullopt;
  }
  int columns = face_swap_style_columns(ImGui::GetContentRegionAvail().x);
  auto hit = column_grid(styles.size(), columns, [&](std::size_t i, float w) {
    return choice_card(styles[i].id.c_str(), w, styles[i].picture, styles[i].name);
  });
  if (!hit) return std::nullopt;
  return FaceSwapStyleChosen{*hit};
}

std::optional<HoroscopeAction> draw_horoscope_choice(const HoroscopeChoiceView& view, std::string& birthday_text) {
  std::optional<HoroscopeAction> action;
  guest::centered_title("Choose a Horoscope card");
  if (!view.catalog_loaded) {
    ui::label("Loading card decks\u2026");
    if (view.retry_offered && ui::add_button("Retry card catalog").clicked) action = RetryHoroscopeCatalog{};
    if (!view.status.empty()) ui::label(view.status);
    return action;
  }
  if (const auto& round = view.round) {
    if (round->birth_date_enabled) {
      ui::label("Birthday month and day (MM-DD)");
      ui::text_field("##horoscope-birthday", birthday_text, "");
      if (ui::add_button("Use birthday").clicked)
        action = UseBirthday{"2000-" + std::string(textutil::trim_ascii(birthday_text))};
    }
    if (!round->birth_date_enabled || round->birth_date_set) {
      ui::begin_scroll_area(ImGui::GetID("horoscope-cards"), std::min(380.0f, ImGui::GetContentRegionAvail().y));
      if (auto card = horoscope_card_grid(round->offered)) action = HoroscopeCardTapped{*card};
      ui::end_scroll_area();
    }
    if (round->complete && ui::add(ui::Button{.text = "Continue to Horoscope photo",
                                              .min_size = ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 40)})
                               .clicked)
      action = ContinueToHoroscopePhoto{};
  }
  if (ui::add_button("Shuffle new card round").clicked) action = ShuffleHoroscopeRound{};
  if (!view.status.empty()) ui::label(view.status);
  return action;
}

std::optional<TemplateChosen> draw_template_grid(const TemplateGridView& view,
                                                 templates::TemplatePreviewCache& previews) {
  const auto& entries = view.entries;
  if (entries.empty()) {
    ui::message_card("Templates unavailable", "Enable a Template for this mode in Settings.", ui::Tone::Warning);
    return std::nullopt;
  }
  int columns = template_grid_columns(entries.size(), ImGui::GetContentRegionAvail().x);
  auto hit = column_grid(entries.size(), columns, [&](std::size_t i, float) {
    ImVec2 top = ImGui::GetCursorScreenPos();
    bool clicked =
        templates::load_template_preview_texture(previews, entries[i], false, view.root, view.account_id, std::nullopt);
    if (const std::string* id = templates::read_text(entries[i], "id"); id && ImGui::GetCursorScreenPos().y > top.y)
      ui::probe::record(ui::probe::Item::Kind::Button, *id, top, ImGui::GetItemRectMax());
    return clicked;
  });
  if (!hit) return std::nullopt;
  const std::string* id = templates::read_text(entries[*hit], "id");
  if (!id) return std::nullopt;
  return TemplateChosen{*id};
}

std::optional<TemplateChosen> draw_template_choice(const TemplateGridView& view,
                                                   templates::TemplatePreviewCache& previews) {
  guest::centered_title("CHOOSE A TEMPLATE");
  return draw_template_grid(view, previews);
}

std::optional<DeferredTemplateAction> draw_deferred_template_choice(const DeferredTemplateChoiceView& view,
                                                                    templates::TemplatePreviewCache& previews) {
  std::optional<DeferredTemplateAction> action;
  guest::centered_title("CHOOSE A TEMPLATE");
  ui::label(std::to_string(view.photos) + " photo(s) captured");
  if (auto chosen = draw_template_grid(view.grid, previews)) action = std::move(*chosen);
  if (ui::add_button("Discard and start over").clicked) action = StartOver{};
  return action;
}

}  // namespace views::guest_choice
