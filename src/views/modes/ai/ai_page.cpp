/*
 * Draws the AI Booth settings page each frame from top to bottom. One optional action passes by
 * reference from part to part, and the page returns as soon as a finished part has set it, so a
 * frame reports at most one request. Checkbox edits land in the caller's settings at once and
 * SaveStyles only announces them, while the reference slots get the settings as const and can ask
 * for changes only through the action. The thumbnail cache belongs to the caller and is filled on
 * demand.
 */
#include "views/modes/ai/ai_page.h"

#include <imgui.h>

#include <algorithm>
#include <set>

#include "base/fsutil.h"
#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/textures.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/modes/ai/ai_style_samples.h"

namespace views::ai {

namespace {

using ai_settings::AiSettings;
using Code = AiPageAction::Code;

constexpr float kSampleHeight = 190;
constexpr std::uint32_t kThumbnailSide = 240;

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// A texture drawn to fit `box` (aspect kept) at the cursor; returns the drawn rectangle.
std::pair<ImVec2, ImVec2> fitted_image(const platform::Texture& tex, ImVec2 box) {
  // The smaller ratio wins, so both sides fit: an 800 x 400 picture in a 300 x 190 box gets
  // min(0.375, 0.475) = 0.375 and is drawn 300 x 150.
  const float scale = std::min(box.x / static_cast<float>(tex.width()), box.y / static_cast<float>(tex.height()));
  const ImVec2 size(static_cast<float>(tex.width()) * scale, static_cast<float>(tex.height()) * scale);
  // Read before Image, which moves the cursor past the picture.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Image(tex.id(), size);
  return {min, ImVec2(min.x + size.x, min.y + size.y)};
}

// One style card's body; true when its checkbox changed the settings.
bool draw_ai_style_card(AiSettings& settings, const ai_settings::BuiltInStyle& style, bool available) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (const platform::Texture* sample = guest::ai_style_sample_texture(ctx, style.id); sample && *sample) {
    auto [min, max] = fitted_image(*sample, ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), kSampleHeight));
    if (style.id == ai_settings::kReferenceMergeId) {
      if (const platform::Texture* badge = guest::ai_style_sample_texture(ctx, "reference"); badge && *badge) {
        // The badge takes 32% of the drawn width, up to 58 px: a picture 190 wide gives 60.8, cut
        // to 58, and one 100 wide gives 32. It goes straight to the draw list, so the layout
        // cursor does not move.
        const float side = std::min(0.32f * (max.x - min.x), 58.0f);
        const ImVec2 b_max(max.x - 5, max.y - 5);
        const ImVec2 b_min(b_max.x - side, b_max.y - side);
        ImGui::GetWindowDrawList()->AddImage(badge->id(), b_min, b_max);
      }
    }
  }
  bool selected = contains(settings.enabled_styles, style.id);
  ImGui::BeginDisabled(!available);
  // ImGui hides the text after ## but hashes it into the widget id, so the style id keeps
  // checkboxes distinct whatever their labels.
  const std::string label = std::string(style.label) + "##style-" + std::string(style.id);
  const bool changed = ui::checkbox(label.c_str(), selected);
  // Must directly follow the checkbox, since GetItemRectMin and GetItemRectMax describe the last
  // item submitted.
  ui::probe::record(ui::probe::Item::Kind::Text, style.label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                    available);
  ImGui::EndDisabled();
  if (changed) {
    auto& list = settings.enabled_styles;
    if (selected) {
      list.emplace_back(style.id);
    } else {
      // Removes every occurrence, so an id stored twice cannot leave the box ticked.
      list.erase(std::remove(list.begin(), list.end(), style.id), list.end());
    }
  }
  if (!available) ui::caption("Add a Reference Photo and confirm its People count");
  return changed;
}

void draw_ai_style_cards_row(AiSettings& settings, const std::vector<ai_settings::BuiltInStyle>& row, int columns,
                             bool references_ready, std::optional<AiPageAction>& action) {
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  // The gaps come off before the split: 1000 px, a gap of 8 and 4 columns give (1000 - 24) / 4 =
  // 244. Dividing by columns rather than row.size() keeps the card width the same in a short last
  // row.
  const float width =
      (ImGui::GetContentRegionAvail().x - gap * static_cast<float>(columns - 1)) / static_cast<float>(columns);
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    ui::FrameLook look = ui::section_card_look();
    look.width = std::max(width, 1.0f);
    ui::begin_frame(look);
    const bool available = row[i].id != ai_settings::kReferenceMergeId || references_ready;
    // The card stands left of && so that it is drawn even when an action is already set; the first
    // action is kept.
    if (draw_ai_style_card(settings, row[i], available) && !action) action = AiPageAction{Code::SaveStyles};
    ui::end_frame();
    ImGui::PopID();
  }
}

const platform::Texture* reference_thumbnail(const AiBoothPageView& view, ReferenceThumbnails& cache, std::size_t slot,
                                             const std::string& asset_id) {
  auto it = cache.find(asset_id);
  if (it == cache.end()) {
    platform::Texture loaded;
    if (const auto& file = view.reference_files[slot]) {
      auto bytes = fsutil::read_file(*file, ai_settings::kMaxReferenceBytes);
      if (bytes) {
        const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        auto tex = app::texture_from_image_bytes(ImGui::GetCurrentContext(), data,
                                                 "reference-" + std::to_string(slot + 1), kThumbnailSide);
        if (tex) loaded = std::move(*tex);
      }
    }
    // A failed load is cached as an empty texture too, otherwise a missing or undecodable file
    // would be tried again every frame. It is retried only after pruning has dropped its asset id.
    it = cache.emplace(asset_id, std::move(loaded)).first;
  }
  // The map's nodes do not move on insertion, so the pointer holds until this entry is erased.
  return it->second ? &it->second : nullptr;
}

}  // namespace

std::vector<ai_settings::BuiltInStyle> visible_styles(const std::optional<::ai::StyleCatalog>& catalog) {
  std::vector<ai_settings::BuiltInStyle> out;
  for (const auto& style : ai_settings::kBuiltInStyles) {
    // Without a catalog nothing is skipped; a loaded catalog with no styles hides every card.
    if (catalog && std::none_of(catalog->styles.begin(), catalog->styles.end(),
                                [&](const ::ai::CatalogStyle& s) { return s.id == style.id; }))
      continue;
    out.push_back(style);
  }
  return out;
}

int style_columns(float width) {
  if (width >= 700) return 4;
  if (width >= 400) return 2;
  return 1;
}

void prune_reference_thumbnails(ReferenceThumbnails& cache, const AiSettings& settings) {
  std::set<std::string> kept;
  for (const auto& slot : settings.references)
    if (slot) kept.insert(slot->asset_id);
  // erase returns the following iterator, hence no increment in the loop header. An asset shared
  // by two slots stays until both let it go.
  for (auto it = cache.begin(); it != cache.end();) it = kept.count(it->first) ? std::next(it) : cache.erase(it);
}

void draw_ai_styles_refresh_row(std::optional<AiPageAction>& action) {
  if (ui::add(ui::button("Refresh AI Styles from Backend")).clicked) action = AiPageAction{Code::RefreshCatalog};
}

void draw_ai_styles_section(AiSettings& settings, const std::optional<::ai::StyleCatalog>& catalog,
                            std::optional<AiPageAction>& action) {
  const bool switched = ui::checkbox("Enable AI Booth styles", settings.enabled);
  ui::probe::record(ui::probe::Item::Kind::Text, "Enable AI Booth styles", ImGui::GetItemRectMin(),
                    ImGui::GetItemRectMax());
  if (switched) {
    action = AiPageAction{Code::SaveStyles};
    return;
  }
  ui::space(6);
  ui::section_separator();
  ui::space(4);
  const auto styles = visible_styles(catalog);
  const int columns = style_columns(ImGui::GetContentRegionAvail().x);
  const bool ready = ai_settings::references_ready(settings);
  // Five styles in 2 columns make rows starting at 0, 2 and 4, the last with one card.
  // style_columns returns at least 1, so the loop advances.
  for (std::size_t first = 0; first < styles.size(); first += static_cast<std::size_t>(columns)) {
    std::vector<ai_settings::BuiltInStyle> row(
        styles.begin() + static_cast<std::ptrdiff_t>(first),
        styles.begin() +
            static_cast<std::ptrdiff_t>(std::min(styles.size(), first + static_cast<std::size_t>(columns))));
    // Card ids restart at 0 in each row; the row's first index keeps them apart.
    ImGui::PushID(static_cast<int>(first));
    draw_ai_style_cards_row(settings, row, columns, ready, action);
    ImGui::PopID();
  }
}

void draw_reference_photos_section(const AiBoothPageView& view, const AiSettings& settings,
                                   ReferenceThumbnails& thumbnails, std::optional<AiPageAction>& action) {
  ui::caption("Reference Photos stay on this PC. Confirm the number of people in each photo before using them.");
  ui::space(8);
  for (std::size_t i = 0; i < ai_settings::kReferenceSlots; ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (i > 0) {
      ui::space(6);
      ui::section_separator();
      ui::space(4);
    }
    ui::label("Photo " + std::to_string(i + 1), ui::TextLook{14, false, ui::colour::kText});
    // A references list shorter than the slot count reads as empty slots. The conditional yields a
    // temporary, which the const reference keeps alive for this pass.
    const auto& slot = i < settings.references.size() ? settings.references[i] : std::nullopt;
    if (!slot) {
      ui::caption("No Reference Photo");
    } else {
      if (const platform::Texture* thumb = reference_thumbnail(view, thumbnails, i, slot->asset_id))
        fitted_image(*thumb, ImVec2(160, 160));
      // Without a stored count the slider starts at 1, but nothing is reported until it is moved.
      int people = slot->face_count ? *slot->face_count : 1;
      const bool moved = ui::slider_int("People", people, 1, 20);
      ui::probe::record(ui::probe::Item::Kind::Text, "People", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      // The count is clamped before it is narrowed to eight bits, where 300 would wrap to 44.
      if (moved && !action)
        action = AiPageAction{Code::SetPeopleCount, i, static_cast<std::uint8_t>(std::clamp(people, 1, 20))};
      if (ui::add(ui::danger_button("Remove Reference")).clicked && !action)
        action = AiPageAction{Code::RemoveReference, i};
    }
    if (ui::add(ui::button("Choose PNG / JPEG / WebP\u2026")).clicked && !action)
      action = AiPageAction{Code::ChooseReference, i};
    ImGui::PopID();
  }
}

std::optional<AiPageAction> draw_ai_booth_page(const AiBoothPageView& view, AiSettings& settings,
                                               ReferenceThumbnails& thumbnails) {
  // Runs before any drawing: a thumbnail destroyed later in the frame could already have its id
  // queued in ImGui's draw list.
  prune_reference_thumbnails(thumbnails, settings);
  ui::settings_page_heading("ai");
  std::optional<AiPageAction> action;
  draw_ai_styles_refresh_row(action);
  if (action) return action;
  if (!view.status.empty()) {
    // rfind with position 0 tests the prefix only, so "Could not" further inside the text keeps
    // the accent tone.
    const bool failure = view.status.rfind("Could not", 0) == 0;
    ui::notice_line(view.status, failure ? ui::Tone::Danger : ui::Tone::Accent);
  }
  ui::space(10);
  ui::section_card("AI Styles", std::nullopt, [&] { draw_ai_styles_section(settings, view.catalog, action); });
  if (action) return action;
  ui::space(10);
  ui::section_card("Reference Merge", std::nullopt,
                   [&] { draw_reference_photos_section(view, settings, thumbnails, action); });
  return action;
}

}  // namespace views::ai
