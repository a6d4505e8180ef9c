// libcups's entry points, opened on the first call to the print system (the library brings Avahi,
// GnuTLS, Kerberos …). See platform/lazy_library.h.
#include "platform/lazy_cups.h"

#include <cups/cups.h>

#include "platform/lazy_library.h"

namespace {
// Forwards the program's libcups calls to a library opened at run time, with this object holding
// the handle and the failure text for all of them. A wrapper looks up its own address on its first
// call and keeps it; the first such call, or cups_unavailable(), opens the library. When that
// fails, the wrappers return their fallbacks, and cupsLastErrorString() gives the reason in place
// of the library's text. Code that wants to tell a missing library from an empty printer list asks
// cups_unavailable().
constinit platform::LazyLibrary g_cups_library("libcups.so.2", "The printing library (libcups)");
}  // namespace

namespace platform {

// available() has to run before failure(): it makes the attempt to open, and until then there is
// no reason to read. The answer concerns the library as a whole. If libcups opened but one
// function was missing from it, failure() has a text, yet this still returns null because the
// handle is there. The returned text lies in g_cups_library, so the caller must not free it.
const char* cups_unavailable() noexcept { return g_cups_library.available() ? nullptr : g_cups_library.failure(); }

}  // namespace platform

// clang-format off
#define CUPS_ENTRY(fallback, ret, name, params, args) BOOTHDESK_LAZY_ENTRY(g_cups_library, fallback, ret, name, params, args)
// The fallbacks are picked so that ordinary calling code ends cleanly. cupsAddOption returns the
// count it was given: with 2 options already in the array, a failed add gives 2, which still
// matches the untouched array, where 0 would lose both. Counts of 0 end loops over printers, media
// and values. cupsServer and cupsUser give real strings, never null. Status calls return an error
// code, since IPP_STATUS_OK is 0 and a zero would read as success. Output parameters such as
// dests, job_id and size are not written, so they mean nothing unless the result reports success.
CUPS_ENTRY(nullptr, http_t*, httpConnect2, (const char* host, int port, http_addrlist_t* addrlist, int family,
           http_encryption_t encryption, int blocking, int msec, int* cancel),
           (host, port, addrlist, family, encryption, blocking, msec, cancel))
CUPS_ENTRY(, void, httpClose, (http_t* http), (http))
CUPS_ENTRY(HTTP_URI_STATUS_BAD_ARGUMENTS, http_uri_status_t, httpAssembleURI, (http_uri_coding_t encoding, char* uri,
           int urilen, const char* scheme, const char* username, const char* host, int port, const char* resource),
           (encoding, uri, urilen, scheme, username, host, port, resource))
CUPS_ENTRY(HTTP_ENCRYPTION_IF_REQUESTED, http_encryption_t, cupsEncryption, (void), ())
CUPS_ENTRY("localhost", const char*, cupsServer, (void), ())
CUPS_ENTRY(, void, cupsSetServer, (const char* server), (server))
CUPS_ENTRY("", const char*, cupsUser, (void), ())
CUPS_ENTRY(IPP_STATUS_ERROR_INTERNAL, ipp_status_t, cupsLastError, (void), ())
CUPS_ENTRY(num_options, int, cupsAddOption, (const char* name, const char* value, int num_options,
           cups_option_t** options), (name, value, num_options, options))
CUPS_ENTRY(nullptr, const char*, cupsGetOption, (const char* name, int num_options, cups_option_t* options),
           (name, num_options, options))
CUPS_ENTRY(, void, cupsFreeOptions, (int num_options, cups_option_t* options), (num_options, options))
CUPS_ENTRY(0, int, cupsGetDests2, (http_t* http, cups_dest_t** dests), (http, dests))
CUPS_ENTRY(nullptr, cups_dest_t*, cupsGetNamedDest, (http_t* http, const char* name, const char* instance),
           (http, name, instance))
CUPS_ENTRY(, void, cupsFreeDests, (int num_dests, cups_dest_t* dests), (num_dests, dests))
CUPS_ENTRY(nullptr, cups_dinfo_t*, cupsCopyDestInfo, (http_t* http, cups_dest_t* dest), (http, dest))
CUPS_ENTRY(, void, cupsFreeDestInfo, (cups_dinfo_t* dinfo), (dinfo))
CUPS_ENTRY(nullptr, ipp_attribute_t*, cupsFindDestDefault, (http_t* http, cups_dest_t* dest, cups_dinfo_t* dinfo,
           const char* option), (http, dest, dinfo, option))
CUPS_ENTRY(nullptr, ipp_attribute_t*, cupsFindDestSupported, (http_t* http, cups_dest_t* dest, cups_dinfo_t* dinfo,
           const char* option), (http, dest, dinfo, option))
CUPS_ENTRY(0, int, cupsGetDestMediaCount, (http_t* http, cups_dest_t* dest, cups_dinfo_t* dinfo, unsigned flags),
           (http, dest, dinfo, flags))
CUPS_ENTRY(0, int, cupsGetDestMediaByIndex, (http_t* http, cups_dest_t* dest, cups_dinfo_t* dinfo, int n,
           unsigned flags, cups_size_t* size), (http, dest, dinfo, n, flags, size))
CUPS_ENTRY(0, int, cupsGetDestMediaDefault, (http_t* http, cups_dest_t* dest, cups_dinfo_t* dinfo, unsigned flags,
           cups_size_t* size), (http, dest, dinfo, flags, size))
CUPS_ENTRY(IPP_STATUS_ERROR_INTERNAL, ipp_status_t, cupsCreateDestJob, (http_t* http, cups_dest_t* dest,
           cups_dinfo_t* info, int* job_id, const char* title, int num_options, cups_option_t* options),
           (http, dest, info, job_id, title, num_options, options))
CUPS_ENTRY(HTTP_STATUS_ERROR, http_status_t, cupsStartDestDocument, (http_t* http, cups_dest_t* dest,
           cups_dinfo_t* info, int job_id, const char* docname, const char* format, int num_options,
           cups_option_t* options, int last_document),
           (http, dest, info, job_id, docname, format, num_options, options, last_document))
CUPS_ENTRY(HTTP_STATUS_ERROR, http_status_t, cupsWriteRequestData, (http_t* http, const char* buffer, size_t length),
           (http, buffer, length))
CUPS_ENTRY(IPP_STATUS_ERROR_INTERNAL, ipp_status_t, cupsFinishDestDocument, (http_t* http, cups_dest_t* dest,
           cups_dinfo_t* info), (http, dest, info))
CUPS_ENTRY(IPP_STATUS_ERROR_INTERNAL, ipp_status_t, cupsCancelDestJob, (http_t* http, cups_dest_t* dest, int job_id),
           (http, dest, job_id))
CUPS_ENTRY(nullptr, ipp_t*, cupsDoRequest, (http_t* http, ipp_t* request, const char* resource),
           (http, request, resource))
CUPS_ENTRY(631, int, ippPort, (void), ())
CUPS_ENTRY(nullptr, ipp_t*, ippNewRequest, (ipp_op_t op), (op))
CUPS_ENTRY(, void, ippDelete, (ipp_t* ipp), (ipp))
CUPS_ENTRY(0, size_t, ippLength, (ipp_t* ipp), (ipp))
CUPS_ENTRY(nullptr, ipp_attribute_t*, ippAddInteger, (ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag,
           const char* name, int value), (ipp, group, value_tag, name, value))
CUPS_ENTRY(nullptr, ipp_attribute_t*, ippAddString, (ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag,
           const char* name, const char* language, const char* value), (ipp, group, value_tag, name, language, value))
CUPS_ENTRY(nullptr, ipp_attribute_t*, ippAddStrings, (ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag,
           const char* name, int num_values, const char* language, const char* const* values),
           (ipp, group, value_tag, name, num_values, language, values))
CUPS_ENTRY(nullptr, ipp_attribute_t*, ippFindAttribute, (ipp_t* ipp, const char* name, ipp_tag_t value_tag),
           (ipp, name, value_tag))
CUPS_ENTRY(nullptr, ipp_attribute_t*, ippFirstAttribute, (ipp_t* ipp), (ipp))
CUPS_ENTRY(nullptr, ipp_attribute_t*, ippNextAttribute, (ipp_t* ipp), (ipp))
CUPS_ENTRY(nullptr, const char*, ippGetName, (ipp_attribute_t* attr), (attr))
CUPS_ENTRY(0, int, ippGetCount, (ipp_attribute_t* attr), (attr))
CUPS_ENTRY(IPP_TAG_ZERO, ipp_tag_t, ippGetGroupTag, (ipp_attribute_t* attr), (attr))
CUPS_ENTRY(IPP_TAG_ZERO, ipp_tag_t, ippGetValueTag, (ipp_attribute_t* attr), (attr))
CUPS_ENTRY(0, int, ippGetBoolean, (ipp_attribute_t* attr, int element), (attr, element))
CUPS_ENTRY(0, int, ippGetInteger, (ipp_attribute_t* attr, int element), (attr, element))
CUPS_ENTRY(0, int, ippGetResolution, (ipp_attribute_t* attr, int element, int* yres, ipp_res_t* units),
           (attr, element, yres, units))
CUPS_ENTRY(nullptr, const char*, ippGetString, (ipp_attribute_t* attr, int element, const char** language),
           (attr, element, language))
#undef CUPS_ENTRY
// clang-format on

extern "C" const char*(cupsLastErrorString)(void) {
  // Resolved on the first call and kept; C++ makes the initialisation of a local static run once
  // even when several threads arrive together. decltype takes the signature from the CUPS header
  // without evaluating the name, so the cast stays in step with the declaration. The parentheses
  // around the function's name in the definition keep a macro of that name with arguments from
  // expanding there.
  static const auto entry =
      reinterpret_cast<decltype(&::cupsLastErrorString)>(g_cups_library.symbol("cupsLastErrorString"));
  // A null entry means symbol() has already recorded a reason, so the caller gets a text either
  // way. It is the first failure recorded for the library: if another function was found missing
  // earlier, the text is about that one.
  return entry ? entry() : g_cups_library.failure();
}
