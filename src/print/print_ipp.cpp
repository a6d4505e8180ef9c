/*
 * Checks a printer address, packs a print job into IPP bytes, posts it with libcurl and sorts the
 * outcome into accepted, rejected or failed. parse_ipp_printer_url yields two forms of one
 * address: post_url is where the HTTP request goes, printer_uri is what the job's attributes name.
 * The body from encode_print_job carries request id 1, and parse_ipp_response refuses an answer
 * with another id, so the two must change together. send_ipp_request reads the IPP answer only
 * after the transfer and the HTTP status have both succeeded. No state is kept between calls.
 */
#include "print/print_ipp.h"

#include <curl/curl.h>

#include <fmt/format.h>
#include "base/urlutil.h"

#include <cstring>
#include <memory>

namespace print_queue {

namespace {

// The result is a view into the caller's text and must not outlive it. Text that is all blanks
// gives an empty view, which parse_ipp_printer_url refuses because it has no "://".
std::string_view trim_spaces(std::string_view s) {
  const auto ws = " \t\r\n\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

using UrlHandle = urlutil::UrlHandle;
using urlutil::url_part;

// A slash is not in the set, so the queue is a single path segment: "/printers/photo" passes,
// "/printers/photo/" and "/printers/a/b" do not.
bool is_queue_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// Folds ASCII letters only, whatever the locale, which suits host names: they compare without
// regard to case.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto l = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (l(a[i]) != l(b[i])) return false;
  }
  return true;
}

// resize + memcpy: g++ 12 warns falsely about vector::insert of byte ranges.
void append(std::vector<uint8_t>& out, const void* data, size_t n) {
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes. The
  // data must not lie inside out, since the resize can move its buffer.
  if (n == 0) return;
  const size_t old = out.size();
  out.resize(old + n);
  std::memcpy(out.data() + old, data, n);
}

// High byte first, as IPP wants: 300 becomes 0x01 0x2C. Just the low 16 bits are written, so a
// length must not exceed 65535.
void put16(std::vector<uint8_t>& out, size_t v) {
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}

// One attribute is the tag, the name's length and bytes, then the value's length and bytes. The
// reader finds the next attribute by these lengths alone, so they must match what is appended.
void put_attr(std::vector<uint8_t>& out, uint8_t tag, std::string_view name, std::span<const uint8_t> value) {
  out.push_back(tag);
  put16(out, name.size());
  append(out, name.data(), name.size());
  put16(out, value.size());
  append(out, value.data(), value.size());
}

void put_text(std::vector<uint8_t>& out, uint8_t tag, std::string_view name, std::string_view value) {
  put_attr(out, tag, name, std::span(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
}

// Going through uint32_t makes the shifts well defined for negative numbers too. A value of 2 is
// written as length 00 04 and bytes 00 00 00 02.
void put_int(std::vector<uint8_t>& out, uint8_t tag, std::string_view name, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  const uint8_t b[4] = {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
  put_attr(out, tag, name, b);
}

// The phrase is looked up from the number and not taken from the answer, so the message reads the
// same whatever wording the server used.
std::string_view reason_phrase(long code) {
  switch (code) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

}  // namespace

core::Result<IppPrinterUrl> parse_ipp_printer_url(std::string_view endpoint) {
  const std::string_view text = trim_spaces(endpoint);
  const auto refuse = [] { return core::fail_other(std::string(kIppUrlRule)); };
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return refuse();
  const std::string_view scheme = text.substr(0, sep);
  const bool ipp_scheme = scheme == "ipp" || scheme == "ipps";
  bool secure;
  if (scheme == "ipp" || scheme == "http") {
    secure = false;
  } else if (scheme == "ipps" || scheme == "https") {
    secure = true;
  } else {
    return refuse();
  }
  const std::string_view rest = text.substr(sep + 3);
  // libcurl's URL parser knows http and https but not ipp, so the scheme is swapped before parsing
  // and swapped back for printer_uri.
  const std::string rebuilt = std::string(secure ? "https://" : "http://") + std::string(rest);

  UrlHandle url(curl_url());
  if (!url) return core::fail_other("out of memory");
  if (auto rc = curl_url_set(url.get(), CURLUPART_URL, rebuilt.c_str(), 0); rc != CURLUE_OK)
    return core::fail_other(curl_url_strerror(rc));
  const auto host = url_part(url.get(), CURLUPART_HOST);
  if (!host || host->empty()) return refuse();
  const std::string_view authority = rest.substr(0, rest.find('/'));
  if (authority.find('@') != std::string_view::npos) return refuse();
  if (url_part(url.get(), CURLUPART_USER) || url_part(url.get(), CURLUPART_PASSWORD)) return refuse();
  if (rest.find('#') != std::string_view::npos || url_part(url.get(), CURLUPART_FRAGMENT)) return refuse();
  const auto path = url_part(url.get(), CURLUPART_PATH);
  constexpr std::string_view kPrefix = "/printers/";
  if (!path || !path->starts_with(kPrefix)) return refuse();
  const std::string_view queue = std::string_view(*path).substr(kPrefix.size());
  if (queue.empty()) return refuse();
  for (char c : queue)
    if (!is_queue_char(c)) return refuse();
  // Done before the full URL is read back, so both resulting addresses carry the current name.
  if (iequals(*host, kLegacyDnpPrintServerHost)) {
    const std::string current(kCurrentDnpPrintServerHost);
    if (auto rc = curl_url_set(url.get(), CURLUPART_HOST, current.c_str(), 0); rc != CURLUE_OK)
      return core::fail_other(curl_url_strerror(rc));
  }
  // 631 is the IPP port. An explicit port is kept, and an http or https address without one stays
  // on its scheme's own default.
  if (ipp_scheme && !url_part(url.get(), CURLUPART_PORT)) {
    if (auto rc = curl_url_set(url.get(), CURLUPART_PORT, "631", 0); rc != CURLUE_OK)
      return core::fail_other(curl_url_strerror(rc));
  }
  const auto full = url_part(url.get(), CURLUPART_URL);
  if (!full) return refuse();
  // Everything from "://" on is shared, so the two addresses differ in scheme alone.
  const auto after = full->find("://");
  IppPrinterUrl out;
  out.post_url = *full;
  out.printer_uri = std::string(secure ? "ipps" : "ipp") + full->substr(after);
  // Measured on the finished form, because the added ":631" and the host swap can lengthen what
  // was typed.
  if (out.printer_uri.size() > 1024) return refuse();
  return out;
}

// Runs the same parser as the submit step, so an address accepted here is not refused there for
// its form.
core::Status validate_ipp_printer_url(std::string_view endpoint) {
  auto r = parse_ipp_printer_url(endpoint);
  if (!r) return std::unexpected(r.error());
  return {};
}

std::vector<uint8_t> encode_print_job(const IppJobAttributes& a, std::span<const uint8_t> document) {
  std::vector<uint8_t> out;
  // Room for the attributes is an estimate that spares moving a large document; longer attributes
  // just make the buffer grow.
  out.reserve(512 + document.size());
  const uint8_t header[] = {0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01};
  append(out, header, sizeof header);
  // IPP expects the charset and the language as the first two attributes, in this order.
  put_text(out, 0x47, "attributes-charset", "utf-8");
  put_text(out, 0x48, "attributes-natural-language", "en");
  put_text(out, 0x45, "printer-uri", a.printer_uri);
  put_text(out, 0x42, "requesting-user-name", "brivantis");
  put_text(out, 0x42, "job-name", a.job_name);
  put_text(out, 0x49, "document-format", a.document_format);
  // Opens the job attributes; what follows describes the printout, what came before describes the
  // request.
  out.push_back(0x02);
  put_int(out, 0x21, "copies", a.copies);
  put_text(out, 0x44, "media", a.media);
  put_int(out, 0x23, "orientation-requested", a.orientation);
  put_text(out, 0x44, "print-color-mode", "color");
  put_text(out, 0x44, "print-scaling", "fill");
  // Ends the attributes. The document has no length field and runs to the end of the body, so
  // nothing may be appended after it.
  out.push_back(0x03);
  append(out, document.data(), document.size());
  return out;
}

IppReply parse_ipp_response(std::span<const uint8_t> body) {
  if (body.size() < 8) return IppFailure{"failed to fill whole buffer"};
  const uint8_t major = body[0];
  const uint16_t status = static_cast<uint16_t>((body[2] << 8) | body[3]);
  const uint32_t request_id =
      (uint32_t(body[4]) << 24) | (uint32_t(body[5]) << 16) | (uint32_t(body[6]) << 8) | body[7];
  // Tested before the status, so that a body that is not IPP is not read as one: a web page
  // starting with "<" has 60 as its first byte and fails here.
  if ((major != 1 && major != 2) || request_id != 1) return IppFailure{"Invalid IPP response"};
  // 0x0400 to 0x04FF means the printer refused the request. Up to 0x00FF counts as accepted,
  // including success with remarks such as 0x0001; others, such as 0x0500, become a failure naming
  // the status.
  if (status >= 0x0400 && status <= 0x04FF) return IppRejected{status};
  if (status <= 0x00FF) return IppAccepted{};
  return IppFailure{fmt::format("IPP printer status 0x{:04x}", status)};
}

std::string http_status_text(long code) {
  return fmt::format("IPP printer HTTP status {} {}", code, reason_phrase(code));
}

namespace {
struct Body {
  std::vector<uint8_t> bytes;
};
// libcurl ends the transfer with an error if the callback returns less than it was offered, so the
// full length is returned even for dropped bytes. With 65000 bytes held and 1000 offered, 536 are
// kept.
size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* b = static_cast<Body*>(user);
  const size_t len = size * n;
  // Only the first bytes matter; the rest is read and dropped so the printer is not cut off.
  const size_t keep = std::min(len, size_t(65536) - std::min(b->bytes.size(), size_t(65536)));
  append(b->bytes, data, keep);
  return len;
}
}  // namespace

// Blocks until the answer is in or a timeout expires. nothing_sent tells the caller whether the
// printer could already have the job, in which case sending it again might print it twice.
IppReply send_ipp_request(const IppRequest& request) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return IppFailure{"Could not create the HTTP client", true};
  CURL* h = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  Body body;
  struct curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/ipp");
  // Removes the "Expect: 100-continue" header that libcurl adds to larger posts, which can stall
  // the upload while it waits for a server that never replies to it.
  headers = curl_slist_append(headers, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_guard(headers, curl_slist_free_all);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying, so the request must stay unchanged until the
  // transfer ends. The explicit size is needed because the binary body contains zero bytes.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.body.data()));
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  // Overrides proxy settings from the environment, which libcurl would otherwise follow.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.client.connect_timeout_ms);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.client.total_timeout_ms);
  // Stops libcurl from using signals for its timeouts, which would be a hazard in a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(h);
  // Timeouts and broken transfers leave nothing_sent false, since the printer may already hold the
  // job.
  if (rc != CURLE_OK) {
    // Failures of name lookup, connection and TLS handshake come before any byte of the request.
    const bool nothing_sent = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_CONNECT ||
                              rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_PEER_FAILED_VERIFICATION ||
                              rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_URL_MALFORMAT;
    // libcurl may leave the buffer untouched, hence its zeroed start and the general text as a
    // fallback.
    return IppFailure{errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)), nothing_sent};
  }
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  // A transfer that ends in 404 is still CURLE_OK, so the status needs its own test. Redirects are
  // not followed and land here as failures.
  if (code < 200 || code > 299) return IppFailure{http_status_text(code)};
  return parse_ipp_response(body.bytes);
}

}  // namespace print_queue
