// libzip's entry points, opened when a Template package is first read or written (with the
// compression libraries it brings). See platform/lazy_library.h.
#include <zip.h>

#include "platform/lazy_library.h"

namespace {
// The number in the file name is the library's ABI and has to match the zip.h whose types the
// entries use.
constinit platform::LazyLibrary g_zip_library("libzip.so.4", "The ZIP library (libzip)");
}  // namespace

// clang-format off
#define ZIP_ENTRY(fallback, ret, name, params, args) BOOTHDESK_LAZY_ENTRY(g_zip_library, fallback, ret, name, params, args)
// Without the library no source or archive can be created, so the null from here stops a caller at
// its first step. zip_error_init and zip_stat_init then write nothing, so failure has to be read
// from the returned null or -1 and not from those structs. The counts and indexes are signed for
// the same reason: test zip_get_num_entries and zip_file_add for a negative value before using it
// as a zip_uint64_t, where -1 becomes the largest index. In zip_fread -1 is an error and 0 the end
// of the data. A failed zip_close leaves the archive with the caller, who still has to call
// zip_discard.
ZIP_ENTRY(nullptr, zip_source_t*, zip_source_buffer_create, (const void* data, zip_uint64_t length, int freep,
          zip_error_t* error), (data, length, freep, error))
ZIP_ENTRY(nullptr, zip_source_t*, zip_source_buffer, (zip_t* archive, const void* data, zip_uint64_t length,
          int freep), (archive, data, length, freep))
ZIP_ENTRY(-1, int, zip_source_open, (zip_source_t* source), (source))
ZIP_ENTRY(-1, zip_int64_t, zip_source_read, (zip_source_t* source, void* data, zip_uint64_t length),
          (source, data, length))
ZIP_ENTRY(-1, int, zip_source_stat, (zip_source_t* source, zip_stat_t* stat), (source, stat))
ZIP_ENTRY(-1, int, zip_source_close, (zip_source_t* source), (source))
ZIP_ENTRY(, void, zip_source_keep, (zip_source_t* source), (source))
ZIP_ENTRY(, void, zip_source_free, (zip_source_t* source), (source))
ZIP_ENTRY(nullptr, zip_t*, zip_open_from_source, (zip_source_t* source, int flags, zip_error_t* error),
          (source, flags, error))
ZIP_ENTRY(-1, int, zip_close, (zip_t* archive), (archive))
ZIP_ENTRY(, void, zip_discard, (zip_t* archive), (archive))
ZIP_ENTRY(, void, zip_error_init, (zip_error_t* error), (error))
ZIP_ENTRY(, void, zip_error_fini, (zip_error_t* error), (error))
ZIP_ENTRY(-1, zip_int64_t, zip_get_num_entries, (zip_t* archive, zip_flags_t flags), (archive, flags))
ZIP_ENTRY(nullptr, const char*, zip_get_name, (zip_t* archive, zip_uint64_t index, zip_flags_t flags),
          (archive, index, flags))
ZIP_ENTRY(, void, zip_stat_init, (zip_stat_t* stat), (stat))
ZIP_ENTRY(-1, int, zip_stat_index, (zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat),
          (archive, index, flags, stat))
ZIP_ENTRY(nullptr, zip_file_t*, zip_fopen_index, (zip_t* archive, zip_uint64_t index, zip_flags_t flags),
          (archive, index, flags))
ZIP_ENTRY(-1, zip_int64_t, zip_fread, (zip_file_t* file, void* data, zip_uint64_t length), (file, data, length))
ZIP_ENTRY(-1, int, zip_fclose, (zip_file_t* file), (file))
ZIP_ENTRY(-1, zip_int64_t, zip_file_add, (zip_t* archive, const char* name, zip_source_t* source, zip_flags_t flags),
          (archive, name, source, flags))
ZIP_ENTRY(-1, int, zip_file_set_dostime, (zip_t* archive, zip_uint64_t index, zip_uint16_t time, zip_uint16_t date,
          zip_flags_t flags), (archive, index, time, date, flags))
ZIP_ENTRY(-1, int, zip_set_file_compression, (zip_t* archive, zip_uint64_t index, zip_int32_t method,
          zip_uint32_t level), (archive, index, method, level))
#undef ZIP_ENTRY
// clang-format on
