// HarfBuzz's entry points, opened when text is first shaped into a picture (with GLib and
// Graphite, which it brings). The window's own text is FreeType's. See platform/lazy_library.h.
#include <hb-ot.h>
#include <hb.h>

#include "platform/lazy_library.h"

namespace {
// Connects the HarfBuzz calls used for shaping to a library opened on demand. All wrappers share
// this object, and each keeps the address it found on its first call. Callers follow HarfBuzz's
// usual chain: blob, face, font, then a buffer that is filled, shaped and read back. With the
// library missing, the creating calls return null, the steps between do nothing, and reading back
// yields no glyphs.
constinit platform::LazyLibrary g_harfbuzz_library("libharfbuzz.so.0", "The text shaping library (HarfBuzz)");
}  // namespace

// clang-format off
#define HB_ENTRY(fallback, ret, name, params, args) BOOTHDESK_LAZY_ENTRY(g_harfbuzz_library, fallback, ret, name, params, args)
// HarfBuzz itself answers a failed creation with an inert empty object, so null from the create
// calls is particular to these fallbacks. hb_blob_create's fallback does not call destroy, so
// user_data is still the caller's. A false from the glyph and metrics lookups leaves the output
// parameter unwritten, and the 0 for units per em cannot be used as a divisor.
HB_ENTRY(nullptr, hb_blob_t*, hb_blob_create, (const char* data, unsigned int length, hb_memory_mode_t mode,
         void* user_data, hb_destroy_func_t destroy), (data, length, mode, user_data, destroy))
HB_ENTRY(, void, hb_blob_destroy, (hb_blob_t* blob), (blob))
HB_ENTRY(nullptr, hb_face_t*, hb_face_create, (hb_blob_t* blob, unsigned int index), (blob, index))
HB_ENTRY(, void, hb_face_destroy, (hb_face_t* face), (face))
HB_ENTRY(0, unsigned int, hb_face_get_glyph_count, (const hb_face_t* face), (face))
HB_ENTRY(0, unsigned int, hb_face_get_upem, (const hb_face_t* face), (face))
HB_ENTRY(nullptr, hb_font_t*, hb_font_create, (hb_face_t* face), (face))
HB_ENTRY(, void, hb_font_destroy, (hb_font_t* font), (font))
HB_ENTRY(, void, hb_font_make_immutable, (hb_font_t* font), (font))
HB_ENTRY(false, hb_bool_t, hb_font_get_nominal_glyph, (hb_font_t* font, hb_codepoint_t unicode, hb_codepoint_t* glyph),
         (font, unicode, glyph))
HB_ENTRY(false, hb_bool_t, hb_ot_metrics_get_position, (hb_font_t* font, hb_ot_metrics_tag_t metrics_tag,
         hb_position_t* position), (font, metrics_tag, position))
HB_ENTRY(nullptr, hb_buffer_t*, hb_buffer_create, (void), ())
HB_ENTRY(, void, hb_buffer_destroy, (hb_buffer_t* buffer), (buffer))
HB_ENTRY(, void, hb_buffer_clear_contents, (hb_buffer_t* buffer), (buffer))
HB_ENTRY(, void, hb_buffer_add_utf8, (hb_buffer_t* buffer, const char* text, int text_length, unsigned int item_offset,
         int item_length), (buffer, text, text_length, item_offset, item_length))
HB_ENTRY(, void, hb_buffer_guess_segment_properties, (hb_buffer_t* buffer), (buffer))
HB_ENTRY(, void, hb_shape, (hb_font_t* font, hb_buffer_t* buffer, const hb_feature_t* features,
         unsigned int num_features), (font, buffer, features, num_features))
// No glyphs: the length the caller reads is set as the library would.
HB_ENTRY((length != nullptr ? void(*length = 0) : void(), nullptr), hb_glyph_info_t*, hb_buffer_get_glyph_infos,
         (hb_buffer_t* buffer, unsigned int* length), (buffer, length))
HB_ENTRY((length != nullptr ? void(*length = 0) : void(), nullptr), hb_glyph_position_t*,
         hb_buffer_get_glyph_positions, (hb_buffer_t* buffer, unsigned int* length), (buffer, length))
#undef HB_ENTRY
// clang-format on
