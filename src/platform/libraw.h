#pragma once
// LibRaw's C entry points, taken from its thread-safe library when a RAW file is first read (the
// library and those it brings would otherwise be loaded at every start, before main).
//
//   const platform::LibRawApi* raw = platform::libraw().value();  raw->libraw_init(0) …
//
// The header is LibRaw's own, for its types; the table holds the functions the program calls, each
// with LibRaw's own signature and name. Loaded once, from any thread; the first failure is kept and
// answered to every later call.
#include <libraw/libraw.h>

#include "base/error.h"

// clang-format off
#define BOOTHDESK_LIBRAW_ENTRIES(X) \
  X(libraw_init) X(libraw_close) X(libraw_strerror) X(libraw_set_dataerror_handler) X(libraw_open_file) \
  X(libraw_unpack_thumb) X(libraw_unpack) X(libraw_dcraw_process) X(libraw_dcraw_make_mem_image) X(libraw_dcraw_clear_mem)
// clang-format on

namespace platform {

struct LibRawApi {
// The entry's name is a declarator here, which no parentheses may enclose.
#define BOOTHDESK_LIBRAW_ENTRY(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  BOOTHDESK_LIBRAW_ENTRIES(BOOTHDESK_LIBRAW_ENTRY)
#undef BOOTHDESK_LIBRAW_ENTRY
  // The two steps of libraw_dcraw_make_mem_image, so that the processed picture can go to memory of
  // the caller's (LibRaw's C interface offers only its own malloc'd copy): the picture's format,
  // then the picture written at `stride` bytes a row. Both are the LibRaw object's own methods,
  // called on the object behind a decoder (`data->parent_class`); null when this LibRaw lacks them.
  void (*get_mem_image_format)(const void* self, int* width, int* height, int* colors, int* bps) = nullptr;
  int (*copy_mem_image)(void* self, void* scan0, int stride, int bgr) = nullptr;
};

// The loaded table, or "The RAW decoder (LibRaw) is not available: …" with the library or entry
// point that is missing.
core::Result<const LibRawApi*> libraw();

}  // namespace platform
