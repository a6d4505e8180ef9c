#pragma once
// How a TurboJPEG decode call ended, for every decoder of the program that calls the library
// (the bounded decoder of image/codec.h and the live frames of camera/camera_jpeg.h).
//
// The library's error code cannot tell a warning from a fatal error that followed a warning: it
// says "warning" for both, although the fatal error stopped the decode and left the rest of the
// output unwritten. turbojpeg_decode tells them apart, so that a decode that ends in an error is
// that error whatever came before it, and a warning alone (stray bytes between markers, a
// cut-off tail the library pads) still gives the picture.
#include <turbojpeg.h>

#include <expected>
#include <string>
#include <utility>

namespace image {

// The library's text for the last failure on `handle`.
std::string turbojpeg_error_text(tjhandle handle);

// Runs one decode call, `decode(flags)` (tjDecompress2, tjDecompressToYUVPlanes …, on `handle`,
// into the caller's buffer, returning the call's result), with flags 0. Succeeds when it succeeded
// or met warnings only; then every output pixel was written. Otherwise fails with the library's
// text. A call that met a warning is run a second time, stopped at its first warning.
template <class Decode>
std::expected<void, std::string> turbojpeg_decode(tjhandle handle, Decode&& decode) {
  if (decode(0) == 0) return {};
  std::string text = turbojpeg_error_text(handle);
  if (tjGetErrorCode(handle) != TJERR_WARNING) return std::unexpected(std::move(text));
  // Of warnings alone the library keeps the first one's text; a fatal error puts its own text
  // in its place. A second run stopped at the first warning gives that warning's text, so a
  // different text after the first run is a fatal error's. (The second run writes the same
  // pixels as the first up to where it stops.)
  (void)decode(TJFLAG_STOPONWARNING);
  if (turbojpeg_error_text(handle) == text) return {};
  return std::unexpected(std::move(text));
}

}  // namespace image
