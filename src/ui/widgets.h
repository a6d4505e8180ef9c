#pragma once
// The kit's text and button builders and the small toolkit helpers every page shares: frames around
// content, floating scroll areas, modals that close on an outside click, collapsing headers whose
// state survives restarts, and stock widgets with the theme's hover and pressed strokes. All draw into
// the current ImGui window and keep no state of their own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imgui.h"
#include "ui/theme.h"

namespace ui {

// What a drawn widget reports.
struct Response {
  bool clicked = false;
  bool hovered = false;
  ImVec2 min{0, 0}, max{0, 0};
};

// The last item's (or just-ended group's) rectangle and hover state, never a click.
Response last_item_bounds();

// ---- text ----
struct TextLook {
  float size = kBodySize;
  bool bold = false;
  std::optional<ImU32> colour;  // none: the theme's text colour
  bool wrap = true;
};
// A rich-text label (Thai marks placed, ui/thai.h).
Response label(std::string_view text, const TextLook& look = {});
// A label centred in the available width.
Response centered_label(std::string_view text, const TextLook& look = {});
ImVec2 text_size(std::string_view text, float size, bool bold = false, float wrap_width = -1.0f);
void space(float height);

// Title 24 pt bold; the subtitle (13 pt, secondary) after 1 px when not empty; then 16 px.
void page_heading(std::string_view title, std::string_view subtitle);
Response caption(std::string_view text);
Response caption_owned(const std::string& text);
Response caption_string(const std::string& text);

// ---- kit buttons ----
struct Button {
  std::string text;
  ImU32 fill = colour::kSurface;
  std::optional<ImU32> stroke = colour::kBorderStrong;  // none: explicitly no border
  ImU32 text_colour = colour::kText;
  float text_size = kButtonSize;
  float rounding = 8;
  ImVec2 min_size{0, 34};
};
Button button(std::string_view text);
Button button_owned(std::string text);
Button button_string(const std::string& text);
Button primary_button(std::string_view text);
Button danger_button(std::string_view text);
// Places the button; a disabled one is drawn faded and never reports a click.
Response add(const Button& b, bool enabled = true);
Response add_button(std::string_view text);
Response add_button_enabled(bool enabled, std::string_view text);
Response add_primary_button_enabled(bool enabled, std::string_view text);

// A button in the theme's default look (widget-state fills, strokes and text colours).
Response stock_button(std::string_view text, bool enabled = true);

// A floating area placed by the caller (its id, anchor pivot and position) holding one guest corner
// button; `clicked` is true only in the frame of the click.
struct FloatingArea {
  std::string id;
  ImVec2 pos{0, 0};
  ImVec2 pivot{0, 0};
};
struct FloatingResponse {
  Response area;
  bool clicked = false;
};
FloatingResponse floating_corner_button(const FloatingArea& area, bool enabled, std::string_view text);

// Opens a path or link with the desktop's handler; the failure's text, or nothing.
std::optional<std::string> open_in_shell(const std::string& target);

// ---- stock widgets with the theme's state strokes ----
// Single-line text field of `width` (≤ 0: the available width), optionally masked, with a hint.
bool text_field(const char* id, std::string& value, std::string_view hint, float width = 0, bool masked = false);
bool checkbox(const char* label, bool& value);
// A radio button of a row of choices after the item before it: on the same line while it fits in
// the column, else at the start of the next; true when pressed.
bool inline_radio(const char* label, bool on);
// Every slider of the program: a rail `width` wide (narrowed to leave its label room in a narrow
// column, never below 80) coloured from its start to the handle, with the state strokes; its number
// stands on the rail beside the handle, on the side away from it, and its label after the rail.
// A value typed in (Ctrl+click) is kept within the range.
bool slider_float(const char* label, float& value, float min, float max, const char* format = "%.2f",
                  float width = 220);
bool slider_int(const char* label, int& value, int min, int max, const char* format = "%d", float width = 220);
// Draws the hovered / pressed stroke of the last stock item over `min`..`max` (its frame).
void state_stroke(ImVec2 min, ImVec2 max, float rounding = 6);

// ---- containers ----
struct FrameLook {
  ImU32 fill = colour::kWhite;
  std::optional<ImU32> stroke = colour::kBorder;
  float rounding = 12;
  float left = 16, right = 16, top = 16, bottom = 16;
  float width = 0;  // outer width; ≤ 0: the available width
};
// A frame around content of unknown height: the content is laid out first, the fill and stroke are
// painted under it. Inside, the available width (and text wrapping) stop at the inner margin.
void begin_frame(const FrameLook& look);
Response end_frame();

// Narrows the available width of what follows to `width` (from the current cursor), until pop.
void push_content_width(float width);
void pop_content_width();

// A vertical scroll area with its own identity and a floating scroll bar (6 idle, 8 under the pointer,
// in the text colour); `height` ≤ 0 fills the rest of the window.
void begin_scroll_area(ImGuiID id, float height = 0);
void end_scroll_area();

// A modal window `width` wide, centred; `close_request` becomes true on Escape or a click outside it.
// Returns false (and draws nothing) only when the toolkit refused to open it.
bool begin_modal(const char* id, float width, bool& close_request);
// Ends it; closes it now when `close` is true.
void end_modal(bool close);

// A collapsing header whose identity is `id` (not its label). Its state defaults to `default_open`
// until the operator opens or closes it; from then on the remembered state holds, across runs too.
bool collapsing_header(std::string_view label, std::string_view id, bool default_open);

// ---- probes: an optional observer of the controls drawn ----
// The kit, and the pages that draw controls of their own, report each control they lay out: its kind,
// its label (or the id a page gives it), its frame and its state. Nothing is kept here; without an
// observer (the program sets none) a report costs one test of a pointer. A harness that drives the
// pages without a screen sets one to find what it clicks.
namespace probe {
struct Item {
  enum class Kind {
    Label,
    Button,
    NavItem,
    Pill,
    TextField,
    Header,
    Text,
    Control,     // a page's stock control (check box, drop-down, slider, field) under its id
    OptionRows,  // the band in which an open drop-down drew its `rows` option rows
    OptionRow,   // one row of an option list; `selected` says whether it is shown chosen
    PageButton,  // a page's own button, row or tile under its key
  } kind;
  std::string_view text;
  ImVec2 min, max;
  bool enabled = true;  // of a header: whether it is open
  bool selected = false;
  std::string_view shown = {};  // the closed text of a drop-down
  int rows = 0;
};
class Observer {
 public:
  virtual void drawn(const Item& item) = 0;

 protected:
  ~Observer() = default;
};
// `observer` receives every report from now on (null: none); it must outlive its use.
void set_observer(Observer* observer);
bool observed();
void record(const Item& item);
inline void record(Item::Kind kind, std::string_view text, ImVec2 min, ImVec2 max, bool enabled = true) {
  record(Item{kind, text, min, max, enabled});
}
}  // namespace probe

}  // namespace ui

namespace guest {
// The guest screens' large centred title: 12 px, the title at 30 pt bold, 16 px.
ui::Response centered_title(std::string_view title);
}  // namespace guest
