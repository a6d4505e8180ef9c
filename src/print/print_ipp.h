#pragma once
// IPP printing: an IPP/2.0 Print-Job request posted straight to a network photo printer over HTTP
// or HTTPS. The request is encoded here (binary encoding, only the attributes this program sends);
// of the answer only the first 8 bytes are read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "print/print_queue.h"

namespace print_queue {

struct IppPrinterUrl {
  std::string post_url;     // http://… or https://…
  std::string printer_uri;  // ipp://… or ipps://…
};

inline constexpr std::string_view kIppUrlRule = "Use an IPP printer URL with a /printers/queue path and no credentials";
// A print server's legacy multicast-DNS name, and the name it answers to now.
inline constexpr std::string_view kLegacyDnpPrintServerHost = "dnp-printserver.local";
inline constexpr std::string_view kCurrentDnpPrintServerHost = "dnp-print-server.local";

core::Result<IppPrinterUrl> parse_ipp_printer_url(std::string_view endpoint);
core::Status validate_ipp_printer_url(std::string_view endpoint);

struct IppJobAttributes {
  std::string printer_uri;
  std::string job_name;
  std::string document_format;  // "image/jpeg" or "image/png"
  int32_t copies = 1;
  std::string media;        // "w288h432-div2" …
  int32_t orientation = 3;  // 3 portrait, 4 landscape
};

// The whole Print-Job body: header, operation and job attributes, end tag, document.
std::vector<uint8_t> encode_print_job(const IppJobAttributes& a, std::span<const uint8_t> document);

struct IppClientOptions {
  long connect_timeout_ms = 5000;
  long total_timeout_ms = 30000;
};

struct IppRequest {
  std::string url;
  std::vector<uint8_t> body;
  IppClientOptions client;
};

struct IppAccepted {};
struct IppRejected {
  uint16_t status = 0;
};
struct IppFailure {
  std::string message;
  // The request never left this machine (no connection could be made): nothing was printed.
  bool nothing_sent = false;
};
using IppReply = std::variant<IppAccepted, IppRejected, IppFailure>;

// From the answer's body (HTTP status already 2xx).
IppReply parse_ipp_response(std::span<const uint8_t> body);
// "IPP printer HTTP status 404 Not Found".
std::string http_status_text(long code);

// Reads the Result, converts it where the paper and the corrections ask for it, and encodes the
// request. Sends nothing.
core::Result<IppRequest> submit_ipp_print_job(std::string_view endpoint, const std::filesystem::path& result_path,
                                              PrintPaper paper, std::optional<DnpCutMode> cut_mode, int copies,
                                              std::string_view job_id, const print::ColorAdjustments& color,
                                              const print::PrintCalibration& calibration);
// POSTs the request (no proxy, no redirects) and reads the answer. Never retries.
IppReply send_ipp_request(const IppRequest& request);

}  // namespace print_queue
