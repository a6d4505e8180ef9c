#pragma once
// The Screen page over App: the working records it edits (the machine's Screen and Live View
// settings, and a working copy of the active Event's booth settings), its guest screen previews'
// sample pictures, and what its Save, background import and Screen Saver preview do.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/app.h"
#include "app/frame.h"
#include "base/error.h"
#include "cloud/event_settings.h"

namespace app {

// The record of the active Event to send with `working`, or none: without working settings, when
// they belong to another Event, when the active Event is not listed, or when its booth settings
// read back equal to them (booth settings that fail to read count as changed).
std::optional<nlohmann::json> screen_event_to_save(const std::optional<event_settings::EventSettings>& working,
                                                   std::string_view active_event_id,
                                                   std::span<const nlohmann::json> events);

// Reads the working Event settings from the active Event's record when they are missing or belong
// to another Event (none when the active Event is not listed or its settings do not read).
void refresh_screen_event_settings(App& app);

// Save of the tab `tab`: Live View stores live-view.json only; Template only sends the Event's
// changed booth settings; Mode and Result store welcome.json and send them; the others store
// welcome.json only.
void save_screen_page(App& app, std::string_view tab);

// The background import after the file dialog: its answer (a path, or none when cancelled).
void import_screen_background(App& app, const std::optional<std::filesystem::path>& chosen);

// "Preview Screen Saver with local Event photos".
void preview_screen_saver(App& app, Instant now);

// The page body for the page id "screen".
void draw_screen_page(App& app, Frame& frame);

}  // namespace app
