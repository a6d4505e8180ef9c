/*
 * Draws cards, stat tiles, pills, rows and thumbnails in ImGui's immediate mode, with tone and
 * look helpers supplying their colours and padding. Most text here is painted straight into the
 * window's draw list, which takes no layout space, so such code saves the cursor, paints relative
 * to it and then reserves one rectangle for the whole row. Framed cards instead put their content
 * between begin_frame and end_frame and return the latter's Response. Nothing is kept between
 * calls; the shared state is ImGui's current window, cursor and last item, so the order of calls
 * decides both placement and hover.
 */
#include "ui/cards.h"

#include <string>

#include "imgui_internal.h"
#include "ui/thai.h"

namespace ui {

namespace {

// Draws text at a screen position without layout.
void draw_text(ImVec2 pos, std::string_view text, float size, bool bold, ImU32 c) {
  DisplayText shown(text);
  ImFont* f = font(size, bold);
  // GetColorU32 applies the current style alpha, so this text fades with the widgets around it.
  // The probe below gets the text as passed and a zero-size rectangle at its position.
  ImGui::GetWindowDrawList()->AddText(f, f->FontSize, pos, ImGui::GetColorU32(c), shown.begin(), shown.end());
  probe::record(probe::Item::Kind::Text, text, pos, pos);
}

// Reserves a rectangle at the cursor as one hover-only item; true when it is visible.
bool reserve(ImVec2 size, ImRect& bb) {
  // The rectangle is taken before ItemSize moves the cursor on. Space is consumed even when
  // ItemAdd reports the item as clipped, so scrolling does not change the layout.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  bb = ImRect(w->DC.CursorPos, w->DC.CursorPos + size);
  ImGui::ItemSize(size, 0);
  return ImGui::ItemAdd(bb, 0);
}

// Hover comes from ImGui's last item, not from bb, so call this after reserving that same
// rectangle and before submitting another item.
Response rect_response(const ImRect& bb) {
  Response r;
  r.min = bb.Min;
  r.max = bb.Max;
  r.hovered = ImGui::IsItemHovered();
  return r;
}

}  // namespace

// Changes ASCII letters only. Bytes of multi-byte UTF-8 characters lie outside a to z, so Thai
// text passes through intact and the length stays the same.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

ToneColours tone_colours(Tone tone) {
  using namespace colour;
  switch (tone) {
    case Tone::Neutral:
      return {kSecondary, kSecondary, kSurface, kAccentWash, kAccent};
    case Tone::Info:
      return {kAccent, kAccentDark, kAccentLight, kAccentWash, kAccent};
    case Tone::Success:
      return {kSuccess, kSuccess, kSuccessFill, kSuccessFill, kSuccess};
    case Tone::Warning:
      return {kWarning, kWarning, kWarningFill, kWarningFill, kWarning};
    case Tone::Danger:
      return {kDanger, kDanger, kDangerFill, kDangerFill, kDanger};
    case Tone::Accent:
      return {kAccent, kAccent, kAccentWash, kAccentWash, kAccent};
  }
  // Reached only by a value outside the enumerators, which then looks Neutral.
  return {kSecondary, kSecondary, kSurface, kAccentWash, kAccent};
}

FrameLook section_card_look() { return FrameLook{}; }

FrameLook info_card_look() {
  FrameLook l;
  l.top = l.bottom = 22;
  return l;
}

FrameLook message_card_look(Tone tone) {
  ToneColours t = tone_colours(tone);
  FrameLook l;
  l.fill = t.card_fill;
  l.stroke = t.card_border;
  l.top = l.bottom = 14;
  return l;
}

// stat_tile adds left and right to its content width, so larger padding here widens the tile
// instead of squeezing its text.
FrameLook stat_tile_look() {
  FrameLook l;
  l.fill = colour::kSurface;
  l.stroke = colour::kBorder;
  l.rounding = 10;
  l.left = l.right = 12;
  l.top = l.bottom = 10;
  return l;
}

void card_header(std::string_view title, std::optional<std::string_view> caption_text) {
  const float row_h = 34;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImVec2 start = w->DC.CursorPos;
  float avail = ImGui::GetContentRegionAvail().x;
  ImVec2 ts = text_size(title, 16, true);
  draw_text(ImVec2(start.x, IM_FLOOR(start.y + (row_h - ts.y) * 0.5f)), title, 16, true, colour::kText);
  if (caption_text && !caption_text->empty()) {
    ImVec2 cs = text_size(*caption_text, 13);
    // Right-aligned, but never over the title. With start 0, 300 available, a title of 100 and
    // spacing 8, a caption of 60 starts at max(108, 240) = 240; one of 250 starts at 108 and runs
    // past the right edge.
    float x = ImMax(start.x + ts.x + ImGui::GetStyle().ItemSpacing.x, start.x + avail - cs.x);
    draw_text(ImVec2(IM_FLOOR(x), IM_FLOOR(start.y + (row_h - cs.y) * 0.5f)), *caption_text, 13, false,
              colour::kSecondary);
  }
  ImRect bb;
  reserve(ImVec2(avail, row_h), bb);
}

Response stat_tile(std::string_view label_text, std::string_view value) {
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  ImVec2 ls = text_size(label_text, 11), vs = text_size(value, 19, true);
  // Short content is held at 112, so small tiles line up: 40 + 8 + 50 = 98 becomes 112, and the
  // frame is 112 + 12 + 12 = 136 wide.
  const float content_w = ImMax(112.0f, ls.x + gap + vs.x);
  FrameLook look = stat_tile_look();
  look.width = content_w + look.left + look.right;
  begin_frame(look);
  const float h = ImMax(ls.y, vs.y);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImVec2 start = w->DC.CursorPos;
  draw_text(ImVec2(start.x, IM_FLOOR(start.y + (h - ls.y) * 0.5f)), label_text, 11, false, colour::kFaint);
  draw_text(ImVec2(start.x + ls.x + gap, IM_FLOOR(start.y + (h - vs.y) * 0.5f)), value, 19, true, colour::kText);
  ImRect bb;
  reserve(ImVec2(content_w, h), bb);
  return end_frame();
}

Response info_card(std::string_view title, std::string_view text) {
  begin_frame(info_card_look());
  centered_label(title, {.size = 14, .bold = true, .colour = colour::kText});
  // An empty text drops the gap as well, leaving no spare space under the title.
  if (!text.empty()) {
    space(3);
    centered_label(text, {.size = 12, .colour = colour::kSecondary});
  }
  return end_frame();
}

Response message_card(std::string_view title, std::string_view text, Tone tone) {
  ToneColours t = tone_colours(tone);
  begin_frame(message_card_look(tone));
  label(title, {.size = 15, .bold = true, .colour = t.card_border});
  if (!text.empty()) {
    space(3);
    label(text, {.size = 12.5f, .colour = colour::kSecondary});
  }
  return end_frame();
}

Response dot_label(std::string_view text, ImU32 c) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // The group makes the cursor's column the base for Indent, so the text is offset from the dot
  // even when this does not start at the window's left edge. It also turns dot and text into one
  // item for the bounds read at the end.
  ImGui::BeginGroup();
  ImVec2 start = w->DC.CursorPos;
  const float line_h = font(12.5f)->FontSize;
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(start.x + 4, start.y + line_h * 0.5f), 3.5f, ImGui::GetColorU32(c),
                                              12);
  ImGui::Indent(8 + ImGui::GetStyle().ItemSpacing.x * 0.6f);
  label(text, {.size = 12.5f, .colour = c});
  ImGui::Unindent(8 + ImGui::GetStyle().ItemSpacing.x * 0.6f);
  ImGui::EndGroup();
  return ui::last_item_bounds();
}

std::optional<Response> notice_line(std::string_view text, Tone tone) {
  // Empty text submits no item at all, so the layout does not shift; the caller sees that as
  // nullopt.
  if (text.empty()) return std::nullopt;
  return dot_label(text, tone_colours(tone).notice);
}

Response status_pill(std::string_view text, Tone tone) {
  ToneColours t = tone_colours(tone);
  ImVec2 ts = text_size(text, 11);
  ImRect bb;
  // Painting is skipped when clipped, yet the probe record and the Response are still produced.
  // The width leaves 8 on each side of the text, and rounding 10 on height 20 gives half-round
  // ends.
  if (reserve(ImVec2(ts.x + 16, 20), bb)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(t.pill_fill), 10);
    ImVec2 c = bb.GetCenter();
    draw_text(ImVec2(IM_FLOOR(c.x - ts.x * 0.5f), IM_FLOOR(c.y - ts.y * 0.5f)), text, 11, false, t.pill_text);
  }
  probe::record(probe::Item::Kind::Pill, text, bb.Min, bb.Max);
  return rect_response(bb);
}

Response labelled_status_pill(std::string_view label_text, std::string_view text, Tone tone) {
  ImGui::BeginGroup();
  ImVec2 ls = text_size(label_text, 10.5f, true);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImVec2 start = w->DC.CursorPos;
  // Label and pill share the pill's vertical centre.
  draw_text(ImVec2(start.x, IM_FLOOR(start.y + (20 - ls.y) * 0.5f)), label_text, 10.5f, true, colour::kFaint);
  ImRect lbb;
  // SameLine places the pill relative to the previous item, so the painted label needs this
  // rectangle first.
  reserve(ImVec2(ls.x, 20), lbb);
  ImGui::SameLine(0, 6);
  status_pill(text, tone);
  ImGui::EndGroup();
  return ui::last_item_bounds();
}

void section_label(std::string_view text) {
  space(8);
  label(upper(text), {.size = 10.5f, .bold = true, .colour = colour::kFaint});
  space(2);
}

void section_separator() {
  space(6);
  // The toolkit's own separator runs to the window's edge, past the card around it: this one ends
  // where the card's content does.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImVec2 at = w->DC.CursorPos;
  // Zero height, but it ends the line and so adds the style's item spacing below. The line's
  // position had to be saved before this.
  ImGui::ItemSize(ImVec2(0, 0));
  // Drawing directly bypasses ItemAdd, so a collapsed or hidden window has to be checked for here.
  if (!w->SkipItems)
    w->DrawList->AddLine(at, ImVec2(ImMax(at.x, w->WorkRect.Max.x), at.y), ImGui::GetColorU32(ImGuiCol_Separator));
  space(4);
}

void key_value_row(std::string_view key, std::string_view value) {
  const float row_h = ImMax(font(12)->FontSize, font(12.5f)->FontSize);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImVec2 start = w->DC.CursorPos;
  float avail = ImGui::GetContentRegionAvail().x;
  ImVec2 ks = text_size(key, 12), vs = text_size(value, 12.5f);
  draw_text(ImVec2(start.x, IM_FLOOR(start.y + (row_h - ks.y) * 0.5f)), key, 12, false, colour::kFaint);
  // Same rule as the caption in card_header: flush right, but pushed after the key when both do
  // not fit.
  float vx = ImMax(start.x + ks.x + ImGui::GetStyle().ItemSpacing.x, start.x + avail - vs.x);
  draw_text(ImVec2(IM_FLOOR(vx), IM_FLOOR(start.y + (row_h - vs.y) * 0.5f)), value, 12.5f, false, colour::kText);
  ImRect bb;
  reserve(ImVec2(avail, row_h), bb);
}

std::pair<ImVec2, ImVec2> fit_rect(ImVec2 box_min, ImVec2 box_max, ImVec2 tex) {
  const float bw = box_max.x - box_min.x, bh = box_max.y - box_min.y;
  // Avoids dividing by zero; the result is an empty rectangle at the box's corner.
  if (tex.x <= 0 || tex.y <= 0) return {box_min, box_min};
  // The smaller ratio keeps the proportions and fits both sides, enlarging small images too. A 400
  // x 400 texture in a 200 x 100 box gets min(0.5, 0.25) = 0.25, so it is 100 x 100 with 50 free
  // on the left and right.
  const float scale = ImMin(bw / tex.x, bh / tex.y);
  ImVec2 size(tex.x * scale, tex.y * scale);
  ImVec2 centre((box_min.x + box_max.x) * 0.5f, (box_min.y + box_max.y) * 0.5f);
  return {ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f),
          ImVec2(centre.x + size.x * 0.5f, centre.y + size.y * 0.5f)};
}

void thumbnail_box(float width, std::optional<TextureRef> texture, std::string_view label_text) {
  ImGui::BeginGroup();
  const float avail = ImGui::GetContentRegionAvail().x;
  const float x0 = ImGui::GetCursorPosX();
  if (width < avail) ImGui::SetCursorPosX(x0 + IM_FLOOR((avail - width) * 0.5f));
  ImRect bb;
  // Square up to 320, then only wider: width 200 gives 200 x 200, width 500 gives 500 x 320.
  // Without a usable texture the plain surface remains as a placeholder.
  if (reserve(ImVec2(width, ImMin(width, 320.0f)), bb)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(colour::kSurface), 8);
    if (texture && texture->id) {
      auto [a, b] = fit_rect(bb.Min, bb.Max, ImVec2(texture->width, texture->height));
      dl->AddImage(texture->id, a, b);
    }
  }
  // Back to the unshifted column, so the label is centred from the same left edge as the box.
  ImGui::SetCursorPosX(x0);
  centered_label(label_text, {.size = kBodySize, .bold = true});
  ImGui::EndGroup();
}

}  // namespace ui
