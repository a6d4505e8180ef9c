// Little CMS's entry points, opened when a print is first colour-managed. See
// platform/lazy_library.h.
#include <lcms2.h>

#include "platform/lazy_library.h"

namespace {
// Passes the Little CMS calls on to a library opened at the first of them, through this shared
// object. Profiles are opened, joined into a transform and applied to pixels; without the library,
// no profile or transform is created.
constinit platform::LazyLibrary g_lcms_library("liblcms2.so.2", "The colour management library (Little CMS)");
}  // namespace

// clang-format off
#define LCMS_ENTRY(fallback, ret, name, params, args) BOOTHDESK_LAZY_ENTRY(g_lcms_library, fallback, ret, name, params, args)
// cmsGetColorSpace falls back to RGB, which is no sign of failure; a missing library shows in the
// null profile or transform. cmsDoTransform's fallback leaves the output buffer unwritten.
LCMS_ENTRY(nullptr, cmsHPROFILE, cmsOpenProfileFromMem, (const void* data, cmsUInt32Number size), (data, size))
LCMS_ENTRY(nullptr, cmsHPROFILE, cmsCreate_sRGBProfile, (void), ())
LCMS_ENTRY(FALSE, cmsBool, cmsCloseProfile, (cmsHPROFILE profile), (profile))
LCMS_ENTRY(cmsSigRgbData, cmsColorSpaceSignature, cmsGetColorSpace, (cmsHPROFILE profile), (profile))
LCMS_ENTRY(nullptr, cmsHTRANSFORM, cmsCreateTransform, (cmsHPROFILE input, cmsUInt32Number input_format,
           cmsHPROFILE output, cmsUInt32Number output_format, cmsUInt32Number intent, cmsUInt32Number flags),
           (input, input_format, output, output_format, intent, flags))
LCMS_ENTRY(, void, cmsDeleteTransform, (cmsHTRANSFORM transform), (transform))
LCMS_ENTRY(, void, cmsDoTransform, (cmsHTRANSFORM transform, const void* input, void* output, cmsUInt32Number size),
           (transform, input, output, size))
#undef LCMS_ENTRY
// clang-format on
