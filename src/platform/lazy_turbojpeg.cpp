// libjpeg-turbo's TurboJPEG entry points, opened when a JPEG is first read or written. See
// platform/lazy_library.h.
#include <turbojpeg.h>

#include "platform/lazy_library.h"

namespace {
// Shared by the entries and by tjGetErrorStr2 at the end, so the text a caller reads there belongs
// to the same load that made its call fail.
constinit platform::LazyLibrary g_turbojpeg_library("libturbojpeg.so.0", "The JPEG library (libjpeg-turbo)");
}  // namespace

// clang-format off
#define TJ_ENTRY(fallback, ret, name, params, args) BOOTHDESK_LAZY_ENTRY(g_turbojpeg_library, fallback, ret, name, params, args)
// Both init entries answer null, TurboJPEG's own sign of failure, so a caller that checks its
// handle goes no further. tjGetErrorCode answers TJERR_FATAL because TurboJPEG also returns -1 for
// mere warnings: a caller that keeps a picture after TJERR_WARNING must not do so when nothing was
// decoded.
TJ_ENTRY(nullptr, tjhandle, tjInitCompress, (void), ())
TJ_ENTRY(nullptr, tjhandle, tjInitDecompress, (void), ())
TJ_ENTRY(-1, int, tjDestroy, (tjhandle handle), (handle))
TJ_ENTRY(, void, tjFree, (unsigned char* buffer), (buffer))
TJ_ENTRY(TJERR_FATAL, int, tjGetErrorCode, (tjhandle handle), (handle))
TJ_ENTRY(-1, int, tjCompress2, (tjhandle handle, const unsigned char* srcBuf, int width, int pitch, int height,
         int pixelFormat, unsigned char** jpegBuf, unsigned long* jpegSize, int jpegSubsamp, int jpegQual, int flags),
         (handle, srcBuf, width, pitch, height, pixelFormat, jpegBuf, jpegSize, jpegSubsamp, jpegQual, flags))
TJ_ENTRY(-1, int, tjDecompressHeader3, (tjhandle handle, const unsigned char* jpegBuf, unsigned long jpegSize,
         int* width, int* height, int* jpegSubsamp, int* jpegColorspace),
         (handle, jpegBuf, jpegSize, width, height, jpegSubsamp, jpegColorspace))
TJ_ENTRY(-1, int, tjDecompress2, (tjhandle handle, const unsigned char* jpegBuf, unsigned long jpegSize,
         unsigned char* dstBuf, int width, int pitch, int height, int pixelFormat, int flags),
         (handle, jpegBuf, jpegSize, dstBuf, width, pitch, height, pixelFormat, flags))
TJ_ENTRY(-1, int, tjDecompressToYUVPlanes, (tjhandle handle, const unsigned char* jpegBuf, unsigned long jpegSize,
         unsigned char** dstPlanes, int width, int* strides, int height, int flags),
         (handle, jpegBuf, jpegSize, dstPlanes, width, strides, height, flags))
TJ_ENTRY(nullptr, tjscalingfactor*, tjGetScalingFactors, (int* numScalingFactors), (numScalingFactors))
TJ_ENTRY(-1, int, tjPlaneWidth, (int componentID, int width, int subsamp), (componentID, width, subsamp))
TJ_ENTRY(-1, int, tjPlaneHeight, (int componentID, int height, int subsamp), (componentID, height, subsamp))
#undef TJ_ENTRY
// clang-format on

// The library's own text, or why it is not there.
extern "C" char*(tjGetErrorStr2)(tjhandle handle) {
  // The lookup happens once, on the first call, and its result is kept even when null.
  static const auto entry = reinterpret_cast<decltype(&::tjGetErrorStr2)>(g_turbojpeg_library.symbol("tjGetErrorStr2"));
  // The cast only meets TurboJPEG's char* return type. Callers must neither write to the text nor
  // free it. The handle, null after a failed init, is not used on the fallback path.
  return entry ? entry(handle) : const_cast<char*>(g_turbojpeg_library.failure());
}
