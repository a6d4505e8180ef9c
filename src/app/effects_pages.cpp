/*
 * Connects the Filters and Stickers pages to the effects state held in App. A page draws from that
 * state and hands back at most one action, which is then carried out against the account's folder
 * and leaves its outcome in the shared status text. Preview mode and a missing account give no
 * folder, so nothing is saved or imported then. A change of account replaces the settings and
 * drops the pictures of uploaded Stickers.
 */
#include "app/effects_pages.h"

#include <imgui.h>

#include <algorithm>
#include <type_traits>
#include <variant>

#include "app/demo_window.h"
#include "core/core.h"
#include "image/image.h"
#include "platform/window.h"
#include "templates/template_media.h"

namespace app {

namespace {

// The sample photo of every Filter preview, reduced once.
const std::vector<std::uint8_t>& filter_sample() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // between frames.
  static const std::vector<std::uint8_t> png = [] {
    platform::RgbaImage sample = sample_photo();
    image::RgbaImage img;
    img.width = static_cast<std::uint32_t>(sample.width);
    img.height = static_cast<std::uint32_t>(sample.height);
    img.pixels = std::move(sample.pixels);
    return settings_ui::filter_sample_png(img);
  }();
  return png;
}

}  // namespace

std::optional<std::filesystem::path> effects_folder_or_none(std::string_view account_id) {
  auto folder = template_media::effects_folder(account_id);
  // The reason for the failure is dropped here; callers see only that there is no folder.
  if (!folder) return std::nullopt;
  return *folder;
}

std::optional<std::filesystem::path> effects_folder_of(const App& app) {
  if (app.shell.preview_mode || !app.account.account_id) return std::nullopt;
  return effects_folder_or_none(*app.account.account_id);
}

void apply_effects_page_action(App& app, const settings_ui::EffectsPageAction& action,
                               const std::optional<std::filesystem::path>& folder, const StickerFilePicker& pick) {
  EffectsArea& e = app.effects;
  // Checked before any action, so without a folder even a removal leaves the settings untouched.
  if (!folder) {
    e.status = "Effects storage unavailable";
    return;
  }
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, settings_ui::SaveEffects>) {
          auto saved = live_view::save_effects_settings(e.settings, *folder);
          e.status = saved ? std::string("Effects saved") : "Could not save Effects: " + saved.error().text;
        } else if constexpr (std::is_same_v<A, settings_ui::UploadSticker>) {
          // A caller's picker takes the place of the file dialog, which opens only when none is
          // given.
          auto file = pick ? pick() : core::pick_sticker_image_file();
          if (!file) return;  // cancelled: the status stays
          auto added = live_view::add_custom_sticker(e.settings, *folder, *file);
          e.status = added ? std::string("Sticker imported") : "Could not import Sticker: " + added.error().text;
        } else {
          // Every entry with this id goes, along with the picture cached under it. An id that is
          // not in the list removes nothing, yet the settings are still saved.
          std::erase_if(e.settings.customStickers, [&](const live_view::Sticker& s) { return s.id == a.id; });
          e.textures.uploaded_stickers.erase(a.id);
          live_view::set_sticker_source(e.settings, "custom");
          auto saved = live_view::save_effects_settings(e.settings, *folder);
          e.status =
              saved ? std::string("Sticker removed from selection") : "Could not save Stickers: " + saved.error().text;
        }
      },
      action);
}

bool run_effects_pages(App& app, std::string_view page_id) {
  if (page_id != "filters" && page_id != "stickers") return false;
  EffectsArea& e = app.effects;
  const auto folder = effects_folder_of(app);
  std::optional<settings_ui::EffectsPageAction> action;
  if (page_id == "filters") {
    const settings_ui::FiltersPageView view{filter_sample(), e.status};
    action = settings_ui::draw_filters_page(view, e.settings, e.draft, e.textures);
  } else {
    const settings_ui::StickersPageView view{!app.shell.preview_mode, folder, e.status};
    action = settings_ui::draw_stickers_page(view, e.settings, e.textures);
  }
  if (!action) return true;
  // The page has finished drawing by now, so the action can change settings, status and textures
  // that the page was using.
  apply_effects_page_action(app, *action, folder);
  platform::wake_gui();  // the outcome shows in the next frame
  return true;
}

void reload_account_effects(App& app) {
  EffectsArea& e = app.effects;
  const std::string now = app.account.account_id.value_or("");
  if (now == e.loaded_for) return;
  // Noted before the read, so a failed load is reported once and not repeated on every call for
  // the same account.
  e.loaded_for = now;
  // Defaults go in first, so signing out, preview mode or a failed read cannot leave the previous
  // account's settings in place.
  e.settings = live_view::default_effects_settings();
  e.textures.uploaded_stickers.clear();
  if (now.empty() || app.shell.preview_mode) return;
  auto loaded = template_media::load_account_effects(now);
  if (!loaded) {
    set_status(app, "Could not load Effects: " + loaded.error().text);
    return;
  }
  e.settings = std::move(*loaded);
}

const platform::Texture* builtin_sticker_texture(App& app, std::string_view id) {
  // Without a GUI context the texture cache is not touched and the caller gets null.
  if (!ImGui::GetCurrentContext()) return nullptr;
  return settings_ui::standard_sticker_texture(app.effects.textures, id);
}

}  // namespace app
