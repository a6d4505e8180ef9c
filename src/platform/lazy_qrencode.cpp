// libqrencode's entry points, opened when a QR code is first drawn into a Result. See
// platform/lazy_library.h.
#include <qrencode.h>

#include "platform/lazy_library.h"

namespace {
constinit platform::LazyLibrary g_qrencode_library("libqrencode.so.4", "The QR code library (libqrencode)");
}  // namespace

// clang-format off
#define QRENCODE_ENTRY(fallback, ret, name, params, args) \
  BOOTHDESK_LAZY_ENTRY(g_qrencode_library, fallback, ret, name, params, args)
QRENCODE_ENTRY(nullptr, QRinput*, QRinput_new2, (int version, QRecLevel level), (version, level))
QRENCODE_ENTRY(-1, int, QRinput_append, (QRinput* input, QRencodeMode mode, int size, const unsigned char* data),
               (input, mode, size, data))
QRENCODE_ENTRY(, void, QRinput_free, (QRinput* input), (input))
QRENCODE_ENTRY(nullptr, QRcode*, QRcode_encodeInput, (QRinput* input), (input))
QRENCODE_ENTRY(, void, QRcode_free, (QRcode* qrcode), (qrcode))
#undef QRENCODE_ENTRY
// clang-format on
