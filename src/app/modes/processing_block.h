#pragma once
// The draw step of a mode's block on the processing screen (ModeHooks::draw_processing_block): the
// block's view record, as the mode's `processing_block` hook made it, drawn by the mode's `Draw`
// function of views/modes/<mode>/, and the press it returns handed on to `processing_press`.
#include <any>

namespace app {

template <class View, auto Draw>
std::any draw_processing_block_as(const std::any& block) {
  const auto* view = std::any_cast<View>(&block);
  if (!view) return {};
  if (auto press = Draw(*view)) return *press;
  return {};
}

}  // namespace app
