// FreeType's entry points, opened when the window's fonts are first baked (on the bake's own
// threads, while the window is made) or text is first drawn into a picture. See
// platform/lazy_library.h.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_SYNTHESIS_H

#include "platform/lazy_library.h"

namespace {
constinit platform::LazyLibrary g_freetype_library("libfreetype.so.6", "The font library (FreeType)");
// FreeType's "cannot open resource" error, for every call when the library is missing.
constexpr FT_Error kFreetypeMissing = 0x01;
}  // namespace

// clang-format off
#define FT_ENTRY(fallback, ret, name, params, args) BOOTHDESK_LAZY_ENTRY(g_freetype_library, fallback, ret, name, params, args)
FT_ENTRY((alibrary != nullptr ? void(*alibrary = nullptr) : void(), kFreetypeMissing), FT_Error, FT_Init_FreeType,
         (FT_Library* alibrary), (alibrary))
FT_ENTRY(kFreetypeMissing, FT_Error, FT_Done_FreeType, (FT_Library library), (library))
FT_ENTRY((alibrary != nullptr ? void(*alibrary = nullptr) : void(), kFreetypeMissing), FT_Error, FT_New_Library,
         (FT_Memory memory, FT_Library* alibrary), (memory, alibrary))
FT_ENTRY(kFreetypeMissing, FT_Error, FT_Done_Library, (FT_Library library), (library))
FT_ENTRY(, void, FT_Add_Default_Modules, (FT_Library library), (library))
FT_ENTRY((aface != nullptr ? void(*aface = nullptr) : void(), kFreetypeMissing), FT_Error, FT_New_Memory_Face,
         (FT_Library library, const FT_Byte* file_base, FT_Long file_size, FT_Long face_index, FT_Face* aface),
         (library, file_base, file_size, face_index, aface))
FT_ENTRY(kFreetypeMissing, FT_Error, FT_Done_Face, (FT_Face face), (face))
FT_ENTRY(kFreetypeMissing, FT_Error, FT_Select_Charmap, (FT_Face face, FT_Encoding encoding), (face, encoding))
FT_ENTRY(kFreetypeMissing, FT_Error, FT_Set_Char_Size, (FT_Face face, FT_F26Dot6 char_width, FT_F26Dot6 char_height,
         FT_UInt horz_resolution, FT_UInt vert_resolution),
         (face, char_width, char_height, horz_resolution, vert_resolution))
FT_ENTRY(kFreetypeMissing, FT_Error, FT_Request_Size, (FT_Face face, FT_Size_Request req), (face, req))
FT_ENTRY(0, FT_UInt, FT_Get_Char_Index, (FT_Face face, FT_ULong charcode), (face, charcode))
FT_ENTRY(kFreetypeMissing, FT_Error, FT_Load_Glyph, (FT_Face face, FT_UInt glyph_index, FT_Int32 load_flags),
         (face, glyph_index, load_flags))
FT_ENTRY(kFreetypeMissing, FT_Error, FT_Render_Glyph, (FT_GlyphSlot slot, FT_Render_Mode render_mode),
         (slot, render_mode))
FT_ENTRY(, void, FT_GlyphSlot_Embolden, (FT_GlyphSlot slot), (slot))
FT_ENTRY(, void, FT_GlyphSlot_Oblique, (FT_GlyphSlot slot), (slot))
#undef FT_ENTRY
// clang-format on

// The library's own text, or why it is not there.
extern "C" const char*(FT_Error_String)(FT_Error error_code) {
  static const auto entry =
      reinterpret_cast<decltype(&::FT_Error_String)>(g_freetype_library.symbol("FT_Error_String"));
  return entry ? entry(error_code) : g_freetype_library.failure();
}
