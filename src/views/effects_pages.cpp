/*
 * Draws the Filters and Stickers pages and makes the pictures they show. Filter edits go straight
 * into the EffectsSettings, and the section helpers pass a changed flag up to draw_filters_page,
 * which turns it into one SaveEffects. On the Stickers page only the source is edited here;
 * uploading and removing are handed to the caller as actions. EffectsTextures carries the decoded
 * sample and the finished textures from frame to frame, so filtering and decoding run only when
 * the cache has no match.
 */
#include "views/effects_pages.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "base/textutil.h"
#include "base/uuid.h"
#include "effects/result_editor.h"
#include "image/codec.h"
#include "image/resample.h"
#include "templates/template_media.h"
#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/textures.h"
#include "ui/widgets.h"

namespace settings_ui {
namespace {

using live_view::EffectsSettings;

bool contains(const std::vector<std::string>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Ticks or clears an id in enabledFilters; true when it changed.
bool filter_checkbox(EffectsSettings& s, const std::string& id, const char* label, bool enabled) {
  // The list is the only state: the tick is worked out from it each frame. An id is appended only
  // when it was absent, so ticking adds no duplicate, and unticking erases every occurrence.
  bool on = contains(s.enabledFilters, id);
  ImGui::BeginDisabled(!enabled);
  const bool changed = ImGui::Checkbox(label, &on) && enabled;
  ImGui::EndDisabled();
  if (!changed) return false;
  if (on)
    s.enabledFilters.push_back(id);
  else
    std::erase(s.enabledFilters, id);
  return true;
}

// Cuts UTF-8 text after n code points without splitting one. Bytes of the form 10xxxxxx continue a
// character and are not counted. For "aéb" (4 bytes) and n = 2, 'a' and the first byte of 'é' are
// counted, its second byte is passed over, and the loop stops at 'b', giving the 3 bytes of "aé".
// Shorter text is returned whole.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t count = 0, i = 0;
  for (; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
      if (count == n) break;
      ++count;
    }
  return std::string(text.substr(0, i));
}

// Keeps the proportions and enlarges as well as shrinks: a 200 × 100 texture in a 300 × 130 box
// gets min(1.5, 1.3) = 1.3 and is drawn at 260 × 130. The size check prevents a division by zero.
void draw_texture_fitted(const platform::Texture& t, float max_w, float max_h) {
  if (t.width() <= 0 || t.height() <= 0) return;
  const float scale = std::min(max_w / static_cast<float>(t.width()), max_h / static_cast<float>(t.height()));
  ImGui::Image(t.id(), ImVec2(static_cast<float>(t.width()) * scale, static_cast<float>(t.height()) * scale));
}

// One built-in filter: its preview and its checkbox ("Original" stays checked).
bool draw_builtin_filter_card(EffectsSettings& s, EffectsTextures& textures, std::span<const std::uint8_t> sample,
                              std::string_view filter_id, std::string_view filter_label) {
  // ImGui takes terminated strings here, which a string_view does not promise, so both are copied.
  const std::string id(filter_id), label(filter_label);
  ImGui::PushID(id.c_str());
  draw_filter_preview(textures, sample, id, std::nullopt);
  const bool changed = filter_checkbox(s, id, label.c_str(), id != "none");
  ImGui::PopID();
  return changed;
}

bool draw_builtin_filters_section(EffectsSettings& s, EffectsTextures& textures, std::span<const std::uint8_t> sample) {
  const int columns = ImGui::GetContentRegionAvail().x >= 640 ? 4 : 2;
  bool changed = false;
  // ImGui allows EndTable only after a BeginTable that returned true, so a table that is not
  // visible returns early.
  if (!ImGui::BeginTable("builtin-filters", columns)) return false;
  for (const auto& preset : live_view::filter_presets()) {
    ImGui::TableNextColumn();
    // The call stands on the right of |= and so runs for each preset; a short-circuiting || would
    // stop drawing cards after the first change.
    changed |= draw_builtin_filter_card(s, textures, sample, preset.id, preset.label);
  }
  ImGui::EndTable();
  return changed;
}

// "Name" and the one-line field of the new filter's name.
void draw_custom_filter_name_row(std::string& name) {
  ImGui::TextUnformatted("Name");
  ImGui::SameLine();
  char buffer[256] = {};
  const std::size_t n = std::min(name.size(), sizeof(buffer) - 1);
  // At most 255 bytes are copied and the buffer starts zeroed, so it is terminated. The form's
  // name is rewritten only when the field reports an edit; until then a longer name stays whole.
  std::copy_n(name.data(), n, buffer);
  if (ImGui::InputText("##custom-filter-name", buffer, sizeof(buffer))) name = buffer;
}

bool draw_custom_filter_builder(EffectsSettings& s, CustomFilterForm& form, EffectsTextures& textures,
                                std::span<const std::uint8_t> sample) {
  draw_custom_filter_name_row(form.name);
  ui::slider_int("Brightness", form.brightness, 50, 150);
  ui::slider_int("Contrast", form.contrast, 50, 150);
  ui::slider_int("Saturation", form.saturation, 0, 200);
  ui::slider_int("Warmth", form.warmth, -100, 100);
  ui::slider_int("Fade", form.fade, 0, 100);
  // The fixed id gives the builder a single cache entry, which a moved slider replaces instead of
  // adding another. The array order (brightness, contrast, saturation, warmth, fade) must match
  // the indexes read in draw_filter_preview.
  draw_filter_preview(textures, sample, "custom-preview",
                      std::array<int, 5>{form.brightness, form.contrast, form.saturation, form.warmth, form.fade});
  ui::space(6);
  // add_custom_filter tests the same two conditions again; change the limit of 30 in both places,
  // or the button will be enabled for an addition that is refused.
  const bool can_add = !textutil::trim_ascii(form.name).empty() && s.customFilters.size() < 30;
  if (ui::add_primary_button_enabled(can_add, "Add Custom Filter").clicked) return add_custom_filter(s, form);
  return false;
}

// "Remove" on the row's line, against its right edge (after what the line holds when that is wider).
bool draw_remove_button() {
  const ui::Button remove = ui::danger_button("Remove");
  // The button's width must be known before it is drawn in order to place it: text plus 28 px, or
  // the minimum width if larger. With 52 px of text and a smaller minimum it is 80 px, so a right
  // edge at 500 puts it at 420.
  const float width = std::max(ui::text_size(remove.text, remove.text_size).x + 28, remove.min_size.x);
  ImGui::SameLine();
  const float right = ImGui::GetContentRegionMax().x - width;
  if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
  return ui::add(remove).clicked;
}

// One saved custom filter: its preview, its checkbox and "Remove" (which names it in `remove`).
bool draw_saved_custom_filter_row(EffectsSettings& s, EffectsTextures& textures, std::span<const std::uint8_t> sample,
                                  const live_view::CustomFilter& f, std::optional<std::string>& remove) {
  draw_filter_preview(textures, sample, f.id,
                      std::array<int, 5>{f.brightness, f.contrast, f.saturation, f.warmth, f.fade});
  const bool changed = filter_checkbox(s, f.id, f.name.c_str(), true);
  if (draw_remove_button()) remove = f.id;
  return changed;
}

bool draw_saved_custom_filters_section(EffectsSettings& s, EffectsTextures& textures,
                                       std::span<const std::uint8_t> sample) {
  if (s.customFilters.empty()) {
    ui::info_card("No custom filters yet", "");
    return false;
  }
  bool changed = false;
  // The row only notes the id. Erasing inside the loop would shift the elements under the index,
  // so the removal waits until all rows are drawn.
  std::optional<std::string> remove;
  for (std::size_t i = 0; i < s.customFilters.size(); ++i) {
    const live_view::CustomFilter f = s.customFilters[i];
    ImGui::PushID(static_cast<int>(i));
    if (i > 0) {
      ui::space(6);
      ImGui::Separator();
      ui::space(4);
    }
    changed |= draw_saved_custom_filter_row(s, textures, sample, f, remove);
    ImGui::PopID();
  }
  if (remove) {
    std::erase_if(s.customFilters, [&](const live_view::CustomFilter& f) { return f.id == *remove; });
    // The id must leave both lists; otherwise enabledFilters would go on naming a filter that no
    // longer exists.
    std::erase(s.enabledFilters, *remove);
    changed = true;
  }
  return changed;
}

// One built-in sticker: its image and its name; false for an emoji that is no built-in sticker.
bool draw_standard_sticker_cell(EffectsTextures& textures, std::string_view emoji) {
  auto sticker = template_media::builtin_sticker(emoji);
  if (!sticker) return false;
  ImGui::BeginGroup();
  if (const platform::Texture* t = standard_sticker_texture(textures, emoji)) ImGui::Image(t->id(), ImVec2(30, 30));
  ui::label(sticker->name);
  ImGui::EndGroup();
  return true;
}

void draw_standard_stickers_section(EffectsTextures& textures) {
  for (auto emoji : template_media::builtin_sticker_emoji()) {
    if (!draw_standard_sticker_cell(textures, emoji)) continue;
    ImGui::SameLine(0, 16);
  }
  // Each drawn cell is followed by SameLine, the last one included; this ends that line so that
  // what follows starts below the stickers.
  ImGui::NewLine();
}

const platform::Texture* uploaded_sticker_texture(EffectsTextures& textures, const EffectsSettings& s,
                                                  const std::optional<std::filesystem::path>& folder,
                                                  const std::string& id) {
  // Any failure, a missing folder included, is stored as an empty optional, so the picture is not
  // loaded and decoded again every frame. The returned pointer goes into a std::map node, which
  // later insertions do not move.
  auto it = textures.uploaded_stickers.find(id);
  if (it == textures.uploaded_stickers.end()) {
    std::optional<platform::Texture> made;
    if (folder)
      if (auto bytes = live_view::load_custom_sticker_image(s, *folder, id)) {
        std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        if (auto t = app::texture_from_image_bytes(ImGui::GetCurrentContext(), span, "uploaded-sticker" + id, 800))
          made = std::move(*t);
      }
    it = textures.uploaded_stickers.emplace(id, std::move(made)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// One uploaded sticker: its image (64 px), its name and "Remove" (which names it in `remove`).
void draw_uploaded_sticker_row(const StickersPageView& view, const EffectsSettings& s, EffectsTextures& textures,
                               const std::string& id, const std::string& name, std::optional<std::string>& remove) {
  // Without a texture an equally large blank is laid out, so the name and "Remove" keep their
  // places.
  if (const platform::Texture* t = uploaded_sticker_texture(textures, s, view.effects_folder, id))
    ImGui::Image(t->id(), ImVec2(64, 64));
  else
    ImGui::Dummy(ImVec2(64, 64));
  ImGui::SameLine();
  ui::label(name);
  if (draw_remove_button()) remove = id;
}

// Leaves the settings alone and returns the id whose "Remove" was clicked, which
// draw_stickers_page turns into an action.
std::optional<std::string> draw_uploaded_stickers_section(const StickersPageView& view, const EffectsSettings& s,
                                                          EffectsTextures& textures) {
  if (s.customStickers.empty()) {
    ui::info_card("No uploaded stickers", "");
    return std::nullopt;
  }
  std::optional<std::string> remove;
  for (std::size_t i = 0; i < s.customStickers.size(); ++i) {
    const auto& st = s.customStickers[i];
    ImGui::PushID(static_cast<int>(i));
    if (i > 0) {
      ui::space(6);
      ImGui::Separator();
      ui::space(4);
    }
    draw_uploaded_sticker_row(view, s, textures, st.id, st.name, remove);
    ImGui::PopID();
  }
  return remove;
}

}  // namespace

std::vector<std::uint8_t> filter_sample_png(const image::RgbaImage& sample) {
  if (sample.empty()) return {};
  // The smaller ratio fits both sides: 4000 × 3000 gives 0.05 and 200 × 150, while 100 × 50 gives
  // 2 and is enlarged to 200 × 100. The lower bound of 1 matters for extreme shapes: 10000 × 10
  // gives 0.02, and a height of 0.2 would round to 0. An empty sample or a failed encoding yields
  // no bytes.
  const double f = std::min(200.0 / sample.width, 200.0 / sample.height);
  const auto w = static_cast<std::uint32_t>(std::max(1.0, std::round(sample.width * f)));
  const auto h = static_cast<std::uint32_t>(std::max(1.0, std::round(sample.height * f)));
  auto png = image::encode_png(image::resize_lanczos3(sample, w, h));
  return png ? std::move(*png) : std::vector<std::uint8_t>{};
}

namespace {

// The sample's pixels, decoded again only when its bytes change; null when they do not decode.
const image::RgbaImage* decoded_sample(EffectsTextures& textures, std::span<const std::uint8_t> png) {
  if (!std::ranges::equal(textures.sample_png, png)) {
    // The bytes are remembered before decoding, so a sample that does not decode leaves an empty
    // image and is not decoded again until different bytes arrive.
    textures.sample_png.assign(png.begin(), png.end());
    auto decoded = image::decode(png);
    textures.sample = decoded ? std::move(*decoded) : image::RgbaImage{};
  }
  return textures.sample.empty() ? nullptr : &textures.sample;
}

}  // namespace

void draw_filter_preview(EffectsTextures& textures, std::span<const std::uint8_t> sample_png,
                         std::string_view filter_id, const std::optional<std::array<int, 5>>& custom) {
  // An entry counts only if its custom values match too: brightness going from 100 to 101 makes a
  // new texture under the same id. Built-in filters pass no values, so theirs match from then on.
  auto it = textures.previews.find(filter_id);
  if (it == textures.previews.end() || it->second.custom != custom) {
    const image::RgbaImage* sample = decoded_sample(textures, sample_png);
    if (!sample) return;  // tried again when the sample changes
    // A minimal record in which the Filter is enabled.
    EffectsSettings s = live_view::default_effects_settings();
    s.enabledFilters.emplace_back(filter_id);
    if (custom) {
      const auto& v = *custom;
      // The five values are filed under the same id that was just enabled, which ties the
      // temporary record to the filter being previewed.
      s.customFilters.push_back({std::string(filter_id), "Preview", v[0], v[1], v[2], v[3], v[4]});
    }
    // The filtered pixels go to the texture as they are: no codec between the Filter and the screen.
    auto filtered = result_editor::apply_filter_preview(*sample, filter_id, s);
    if (!filtered) return;  // tried again next frame
    auto tex = app::texture_from_picture(*filtered);
    if (!tex) return;
    ++textures.previews_made;
    // Replaces the old texture of this id, if there is one, and leaves `it` on the new entry for
    // the drawing below.
    it = textures.previews.insert_or_assign(std::string(filter_id), EffectsTextures::Preview{custom, std::move(*tex)})
             .first;
  }
  draw_texture_fitted(it->second.texture, ImGui::GetContentRegionAvail().x, 130);
}

// Unlike uploaded stickers, a failure here is not remembered, so the next call tries again. Null
// means an unknown emoji or a texture that could not be made.
const platform::Texture* standard_sticker_texture(EffectsTextures& textures, std::string_view emoji) {
  if (auto it = textures.standard_stickers.find(emoji); it != textures.standard_stickers.end()) return &it->second;
  auto sticker = template_media::builtin_sticker(emoji);
  if (!sticker) return nullptr;
  auto tex = app::texture_from_image_bytes(ImGui::GetCurrentContext(), sticker->png, emoji, 800);
  if (!tex) return nullptr;
  return &textures.standard_stickers.emplace(std::string(emoji), std::move(*tex)).first->second;
}

bool add_custom_filter(EffectsSettings& s, CustomFilterForm& form) {
  const std::string_view trimmed = textutil::trim_ascii(form.name);
  if (trimmed.empty() || s.customFilters.size() >= 30) return false;
  live_view::CustomFilter f{"custom-" + uuid::new_v4(),
                            first_chars(trimmed, 60),
                            form.brightness,
                            form.contrast,
                            form.saturation,
                            form.warmth,
                            form.fade};
  // The id is copied into the enabled list before f is moved from; the other order would enable
  // whatever string the move left behind.
  s.enabledFilters.push_back(f.id);
  s.customFilters.push_back(std::move(f));
  form = CustomFilterForm{};
  return true;
}

std::optional<EffectsPageAction> draw_filters_page(const FiltersPageView& view, EffectsSettings& settings,
                                                   CustomFilterForm& form, EffectsTextures& textures) {
  ui::settings_page_heading("filters");
  bool changed = ui::section_card("Built-in filters", std::nullopt, [&] {
                   return draw_builtin_filters_section(settings, textures, view.sample_png);
                 }).body;
  ui::space(10);
  // The builder runs before the saved list, so a filter added here already appears there in the
  // same frame.
  changed |= ui::section_card("Custom filters", std::nullopt, [&] {
               return draw_custom_filter_builder(settings, form, textures, view.sample_png);
             }).body;
  ui::space(10);
  changed |= ui::section_card("Saved custom filters", std::nullopt, [&] {
               return draw_saved_custom_filters_section(settings, textures, view.sample_png);
             }).body;
  if (!view.status.empty()) ui::label(view.status);
  // However many sections changed something this frame, one save covers them, since all edit the
  // same settings object.
  if (changed) return SaveEffects{};
  return std::nullopt;
}

void draw_sticker_source_section(std::string& source) {
  // Any source other than "custom" shows as "Standard Stickers" while the list is closed.
  const char* closed = source == "custom" ? "Uploaded Stickers" : "Standard Stickers";
  if (ImGui::BeginCombo("Sticker source", closed)) {
    if (ImGui::Selectable("Standard Stickers", source == "standard")) source = "standard";
    if (ImGui::Selectable("Uploaded Stickers", source == "custom")) source = "custom";
    ImGui::EndCombo();
  }
}

std::optional<EffectsPageAction> draw_stickers_page(const StickersPageView& view, EffectsSettings& settings,
                                                    EffectsTextures& textures) {
  ui::settings_page_heading("stickers");
  // The combo edits a copy, so a new choice can be noticed and applied through set_sticker_source.
  std::string source = settings.stickerSource;
  ui::section_card("Source", std::nullopt, [&] { draw_sticker_source_section(source); });
  if (source != settings.stickerSource) {
    live_view::set_sticker_source(settings, source);
    // The rest of the page is skipped for this frame; the next one draws the cards of the new
    // source.
    return SaveEffects{};
  }
  std::optional<EffectsPageAction> action;
  ui::space(10);
  if (ui::add(ui::primary_button("Upload PNG / JPG\u2026"), view.upload_enabled).clicked) action = UploadSticker{};
  ui::caption("Maximum 10 MB per image. Transparent PNG is recommended.");
  ui::space(10);
  if (settings.stickerSource == "standard") {
    ui::section_card("Standard Stickers", std::nullopt, [&] { draw_standard_stickers_section(textures); });
  } else {
    auto removed = ui::section_card("Uploaded Stickers", std::nullopt, [&] {
                     return draw_uploaded_stickers_section(view, settings, textures);
                   }).body;
    // Only one action leaves per frame, and an upload click takes precedence over a removal.
    if (removed && !action) action = RemoveSticker{*removed};
  }
  if (!view.status.empty()) ui::label(view.status);
  return action;
}

}  // namespace settings_ui
