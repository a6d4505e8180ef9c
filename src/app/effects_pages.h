#pragma once
// The Filters and Stickers pages over App (page ids "filters" and "stickers"): the pages' view from
// App, and their action carried out (save the Effects settings, import or remove an uploaded
// Sticker) with its outcome in the Effects status text.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "views/effects_pages.h"

namespace app {

// The account's effects folder, or none when it cannot be resolved.
std::optional<std::filesystem::path> effects_folder_or_none(std::string_view account_id);
// Outside preview mode with an account: that account's effects folder.
std::optional<std::filesystem::path> effects_folder_of(const App& app);

using StickerFilePicker = std::function<std::optional<std::filesystem::path>()>;
void apply_effects_page_action(App& app, const settings_ui::EffectsPageAction& action,
                               const std::optional<std::filesystem::path>& folder, const StickerFilePicker& pick = {});

// The page body for "filters" or "stickers"; false for any other id.
bool run_effects_pages(App& app, std::string_view page_id);

// The account's Effects settings put in place when the signed-in account changes (the default
// without an account or when they cannot be read, with "Could not load Effects: …").
void reload_account_effects(App& app);

// The guest result screen's Sticker buttons (built-in Stickers with their 22 px picture).
const platform::Texture* builtin_sticker_texture(App& app, std::string_view id);

}  // namespace app
