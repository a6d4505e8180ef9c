#include "platform/libraw.h"

#include "platform/shared_library.h"

#define BOOTHDESK_LIBRAW_STRINGIFY(x) #x
#define BOOTHDESK_LIBRAW_SONAME(major) "libraw_r.so." BOOTHDESK_LIBRAW_STRINGIFY(major)

namespace platform {

namespace {

constexpr const char* kLibRaw = "The RAW decoder (LibRaw)";

core::Result<LibRawApi> load_libraw() {
  // The file of the headers' ABI (its library version, which this LibRaw keeps with no age).
  auto library = open_shared_library({BOOTHDESK_LIBRAW_SONAME(LIBRAW_SHLIB_CURRENT)}, kLibRaw);
  if (!library) return std::unexpected(library.error());
  LibRawApi api;
#define BOOTHDESK_LIBRAW_TAKE(name) \
  if (auto taken = take_symbol(*library, api.name, #name, kLibRaw); !taken) return std::unexpected(taken.error());
  BOOTHDESK_LIBRAW_ENTRIES(BOOTHDESK_LIBRAW_TAKE)
#undef BOOTHDESK_LIBRAW_TAKE
  // LibRaw::get_mem_image_format(int*, int*, int*, int*) const and LibRaw::copy_mem_image(void*,
  // int, int), by their C++ names; the caller falls back to the C copy without them.
  auto format = shared_library_symbol(*library, "_ZNK6LibRaw20get_mem_image_formatEPiS0_S0_S0_", kLibRaw);
  auto copy = shared_library_symbol(*library, "_ZN6LibRaw14copy_mem_imageEPvii", kLibRaw);
  if (format && copy) {
    api.get_mem_image_format = reinterpret_cast<decltype(api.get_mem_image_format)>(*format);
    api.copy_mem_image = reinterpret_cast<decltype(api.copy_mem_image)>(*copy);
  }
  return api;
}

}  // namespace

core::Result<const LibRawApi*> libraw() {
  // Loaded by the first caller; a concurrent first caller waits for it.
  static const core::Result<LibRawApi> loaded = load_libraw();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace platform
