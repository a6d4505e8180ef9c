// The IPP printer's answer to a Print-Job (the first 65536 bytes of its body are kept), and the
// printer address the operator types in, which names where that answer comes from.
#include <cstdint>
#include <span>
#include <string_view>

#include "print/print_ipp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  (void)print_queue::parse_ipp_response(std::span<const std::uint8_t>(data, size));
  (void)print_queue::parse_ipp_printer_url(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
