#pragma once
// The tests' record of what the pages drew, kept from the reports of the kit's probe: the kit's own
// items of the frame, the rows of the option lists, and the pages' stock controls and buttons as drawn
// last. test_main installs the one recorder as the probe's observer for the whole run.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "imgui.h"
#include "ui/widgets.h"

namespace probe_log {

using Kind = ui::probe::Item::Kind;

// A kit item (label, button, header …) drawn while recording.
struct Item {
  using Kind = probe_log::Kind;
  Kind kind;
  std::string text;
  ImVec2 min, max;
  bool enabled = true;  // of a header: whether it is open
};
// A row of an option list drawn while recording: its label, whether it was shown chosen, its frame.
struct Row {
  std::string label;
  bool selected = false;
  ImVec2 min, max;
};
// A page's stock control as drawn last: its frame and whether it was enabled, and for an open
// drop-down the band its option rows were drawn in.
struct Control {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool enabled = true;
  int options = 0;  // rows of the open drop-down
  float rows_y0 = 0, rows_y1 = 0;
  std::string shown;  // closed text of a drop-down
};
// A page's button, row or tile as drawn last.
struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool enabled = false;
};

class Recorder final : public ui::probe::Observer {
 public:
  void drawn(const ui::probe::Item& item) override {
    switch (item.kind) {
      case Kind::Control: {
        auto& c = controls[std::string(item.text)];
        c.x0 = item.min.x;
        c.y0 = item.min.y;
        c.x1 = item.max.x;
        c.y1 = item.max.y;
        c.enabled = item.enabled;
        c.options = 0;
        c.shown = std::string(item.shown);
        return;
      }
      case Kind::OptionRows: {
        auto& c = controls[std::string(item.text)];
        c.rows_y0 = item.min.y;
        c.rows_y1 = item.max.y;
        c.options = item.rows;
        return;
      }
      case Kind::PageButton:
        buttons[std::string(item.text)] = {item.min.x, item.min.y, item.max.x, item.max.y, item.enabled};
        return;
      case Kind::OptionRow:
        if (recording) rows.push_back({std::string(item.text), item.selected, item.min, item.max});
        return;
      default:
        if (recording) items.push_back({item.kind, std::string(item.text), item.min, item.max, item.enabled});
        return;
    }
  }

  // Items and rows are kept only while recording (a test turns it on); controls and buttons always.
  bool recording = false;
  std::vector<Item> items;
  std::vector<Row> rows;
  std::map<std::string, Control, std::less<>> controls;
  std::map<std::string, Rect> buttons;
};

inline Recorder& recorder() {
  static Recorder r;
  return r;
}

// ---- the kit's items and the option rows: recorded only while on ----
inline void set_recording(bool on) { recorder().recording = on; }
// Empties the items and rows (call before each frame).
inline void clear() {
  recorder().items.clear();
  recorder().rows.clear();
}
inline const std::vector<Item>& items() { return recorder().items; }
// The first recorded item of `kind` whose text equals `text`, or null.
inline const Item* find(Kind kind, std::string_view text) {
  for (const auto& i : recorder().items)
    if (i.kind == kind && i.text == text) return &i;
  return nullptr;
}
inline void clear_rows() { recorder().rows.clear(); }
inline const std::vector<Row>& rows() { return recorder().rows; }

// ---- the pages' stock controls and buttons, as drawn last ----
inline const Control* control(std::string_view id) {
  auto it = recorder().controls.find(id);
  return it == recorder().controls.end() ? nullptr : &it->second;
}
inline void clear_controls() { recorder().controls.clear(); }
// Keyed by label, or by the key a page gave ("row:<id>", "tile:<id>").
inline std::map<std::string, Rect>& drawn_buttons() { return recorder().buttons; }

}  // namespace probe_log
