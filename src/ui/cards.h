#pragma once
// Cards, tones and status widgets: the containers and status lines every operator page is built from.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "imgui.h"
#include "ui/widgets.h"

namespace ui {

enum class Tone : std::uint8_t { Neutral = 0, Info = 1, Success = 2, Warning = 3, Danger = 4, Accent = 5 };

struct ToneColours {
  ImU32 notice;  // dot and text of a notice line
  ImU32 pill_text;
  ImU32 pill_fill;
  ImU32 card_fill;    // message card
  ImU32 card_border;  // message card border and title
};
ToneColours tone_colours(Tone tone);

FrameLook section_card_look();
FrameLook info_card_look();
FrameLook message_card_look(Tone tone);
FrameLook stat_tile_look();

// Title 16 pt bold on the left of a row of interactive height; the caption (13 pt) at its right end.
void card_header(std::string_view title, std::optional<std::string_view> caption);

template <class Result>
struct CardResult {
  Response frame;
  Result body;
};

namespace detail {
// Runs a card's body inside the open frame and ends it: the frame's response, with the body's own
// value beside it when it returns one.
template <class Body>
auto body_then_end_frame(Body&& body) {
  if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
    body();
    return end_frame();
  } else {
    auto result = body();
    Response frame = end_frame();
    return CardResult<decltype(result)>{frame, std::move(result)};
  }
}
}  // namespace detail

// A white section card: header row, 8 px, then the caller's body (run once per draw).
template <class Body>
auto section_card(std::string_view title, std::optional<std::string_view> caption, Body&& body) {
  begin_frame(section_card_look());
  card_header(title, caption);
  space(8);
  return detail::body_then_end_frame(std::forward<Body>(body));
}

// The same frame without a header.
template <class Body>
auto plain_card(Body&& body) {
  begin_frame(section_card_look());
  return detail::body_then_end_frame(std::forward<Body>(body));
}

Response stat_tile(std::string_view label_text, std::string_view value);
Response info_card(std::string_view title, std::string_view text);
Response message_card(std::string_view title, std::string_view text, Tone tone);

// Nothing at all (no space taken) when `text` is empty.
std::optional<Response> notice_line(std::string_view text, Tone tone);
// A filled dot (radius 3.5 in an 8 × 8 cell) and a 12.5 pt label, both in `colour`.
Response dot_label(std::string_view text, ImU32 colour);
Response status_pill(std::string_view text, Tone tone);
// The text with its ASCII letters in upper case (pill texts, section labels).
std::string upper(std::string_view text);
Response labelled_status_pill(std::string_view label_text, std::string_view text, Tone tone);
void section_label(std::string_view text);
void section_separator();
void key_value_row(std::string_view key, std::string_view value);

struct TextureRef {
  ImTextureID id = nullptr;
  float width = 0, height = 0;
};
// A box `width` wide and min(width, 320) high with the texture fitted inside, then the label.
void thumbnail_box(float width, std::optional<TextureRef> texture, std::string_view label_text);
// Where a texture of `tex` size lands inside `box_min`..`box_max` (largest undistorted fit, centred).
std::pair<ImVec2, ImVec2> fit_rect(ImVec2 box_min, ImVec2 box_max, ImVec2 tex);

}  // namespace ui
