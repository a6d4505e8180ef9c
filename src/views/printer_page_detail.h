#pragma once
// Shared by the printer page's files: the reports of its stock controls to the kit's probe, and its
// drop-down host.
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/draw_slot.h"

namespace settings_ui::printer_detail {

// Reports the control just drawn (the last item's frame) under `id`.
void record_last(std::string_view id, bool enabled);
// Reports a frame given by the caller.
void record_frame(std::string_view id, ImVec2 min, ImVec2 max, bool enabled, std::string_view shown = {});
// The band in which an open drop-down drew `rows` option rows.
void record_rows(std::string_view id, float y0, float y1, int rows);

// A drop-down box `width` wide (≤ 0: the available width) identified by `id` with the closed text
// `shown`; while open, `rows()` adds the option rows and returns true when the choice changed the
// edited field. `rows_count` is how many rows it adds (reported with its band).
bool combo_box(const char* id, std::string_view probe_id, const std::string& shown, bool enabled, float width,
               int rows_count, ui::DrawSlot<bool()> rows);

}  // namespace settings_ui::printer_detail
