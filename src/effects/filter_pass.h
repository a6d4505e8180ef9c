#pragma once
// The Filter engine's pixel pass: a list of colour operations run over a run of RGBA pixels, each
// operation rounded back to bytes before the next. Operations on one channel at a time (Brightness,
// Contrast) become one byte table for a whole run of them; the mixing operations run on blocks of
// pixels in 32-bit floats with the same expressions, in the same order, as the per-pixel formula,
// so that the vectorised loops give the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "effects/result_editor.h"

namespace result_editor {
// apply_filter_ops on at most `max_threads` threads (0: as many as the processor has, at most 8);
// one thread for a measurement of the pass on one core.
void apply_filter_ops_on(image::RgbaImage& picture, std::span<const FilterOp> ops, unsigned max_threads);
}  // namespace result_editor

namespace result_editor::pass {

enum class Form : std::uint8_t { Table, Saturate, Sepia, Matrix };

struct Step {
  Form form = Form::Table;
  float a = 1;          // Saturate: the saturation (1 − amount for Grayscale); Sepia: the amount
  float m[9] = {};      // Matrix: the hue-rotate matrix, rows r', g', b'
  std::uint8_t t[256];  // Table: the byte each level becomes
};

// The steps of one list of operations, in order.
struct Program {
  std::vector<Step> steps;
};

// Runs the program over `count` pixels starting at `px` (4 bytes each; alpha untouched).
void run(const Program& program, std::uint8_t* px, std::size_t count);

}  // namespace result_editor::pass
