#include "platform/cups_printing.h"

#include <cups/cups.h>
#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/lazy_cups.h"

namespace platform {

namespace {

std::string last_error_text() {
  const char* s = cupsLastErrorString();
  return (s && *s) ? std::string(s) : std::string("CUPS request failed");
}

struct HttpCloser {
  void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

struct DestFree {
  void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

struct InfoFree {
  void operator()(cups_dinfo_t* d) const { cupsFreeDestInfo(d); }
};
using Info = std::unique_ptr<cups_dinfo_t, InfoFree>;

struct IppFree {
  void operator()(ipp_t* i) const { ippDelete(i); }
};
using Ipp = std::unique_ptr<ipp_t, IppFree>;

core::Result<Http> connect() {
  if (const char* missing = cups_unavailable()) return core::fail_other(missing);
  // CUPS keeps the server name per thread; forget it so that CUPS_SERVER is read afresh.
  cupsSetServer(nullptr);
  http_t* h = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
  if (!h) return core::fail_other(fmt::format("Cannot reach the print service at {}", cupsServer()));
  return Http(h);
}

core::Result<Dest> named_dest(http_t* http, const std::string& name) {
  cups_dest_t* d = cupsGetNamedDest(http, name.c_str(), nullptr);
  if (!d) {
    if (cupsLastError() == IPP_STATUS_OK || cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
      return core::fail_not_found("The printer or class does not exist.");
    return core::fail_other(last_error_text());
  }
  return Dest(d);
}

std::string printer_uri(cups_dest_t* d, const std::string& name) {
  if (const char* u = cupsGetOption("printer-uri-supported", d->num_options, d->options)) return u;
  char uri[1024];
  httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, ("/printers/" + name).c_str());
  return uri;
}

std::vector<std::string> keywords(ipp_t* msg, const char* attr_name) {
  std::vector<std::string> out;
  if (ipp_attribute_t* a = ippFindAttribute(msg, attr_name, IPP_TAG_ZERO)) {
    for (int i = 0; i < ippGetCount(a); ++i)
      if (const char* s = ippGetString(a, i, nullptr)) out.emplace_back(s);
  }
  return out;
}

bool network_device(cups_dest_t* d) {
  if (const char* t = cupsGetOption("printer-type", d->num_options, d->options)) {
    const long type = std::strtol(t, nullptr, 10);
    if (type & CUPS_PRINTER_REMOTE) return true;
  }
  const char* dev = cupsGetOption("device-uri", d->num_options, d->options);
  if (!dev) return false;
  const std::string_view v(dev);
  for (std::string_view s : {"ipp:", "ipps:", "http:", "https:", "socket:", "lpd:", "dnssd:", "smb:"})
    if (v.starts_with(s)) return true;
  return false;
}

class CupsPrintSystem final : public PrintSystem {
 public:
  core::Result<std::vector<CupsDestination>> list_destinations() override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(http->get(), &dests);
    std::vector<CupsDestination> out;
    if (n == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
      cupsFreeDests(n, dests);
      return core::fail_other(last_error_text());
    }
    for (int i = 0; i < n; ++i) {
      if (dests[i].instance) continue;  // lpoptions instances are not printers of their own
      out.push_back({dests[i].name, network_device(&dests[i])});
    }
    cupsFreeDests(n, dests);
    return out;
  }

  core::Result<CupsPrinterStatus> printer_status(const std::string& name) override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    auto dest = named_dest(http->get(), name);
    if (!dest) return std::unexpected(dest.error());
    ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    const std::string uri = printer_uri(dest->get(), name);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    static const char* const kAttrs[] = {"printer-state", "printer-state-reasons", "printer-is-accepting-jobs",
                                         "printer-state-message"};
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kAttrs);
    Ipp resp(cupsDoRequest(http->get(), req, "/"));
    if (!resp || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return core::fail_other(last_error_text());
    CupsPrinterStatus st;
    if (auto* a = ippFindAttribute(resp.get(), "printer-state", IPP_TAG_ENUM)) st.state = ippGetInteger(a, 0);
    st.reasons = keywords(resp.get(), "printer-state-reasons");
    if (auto* a = ippFindAttribute(resp.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
      st.accepting_jobs = ippGetBoolean(a, 0) != 0;
    if (auto* a = ippFindAttribute(resp.get(), "printer-state-message", IPP_TAG_TEXT))
      if (const char* s = ippGetString(a, 0, nullptr)) st.message = s;
    return st;
  }

  core::Result<std::vector<CupsMediaSize>> media(const std::string& name) override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    auto dest = named_dest(http->get(), name);
    if (!dest) return std::unexpected(dest.error());
    Info info(cupsCopyDestInfo(http->get(), dest->get()));
    if (!info) return core::fail_other(last_error_text());
    std::vector<CupsMediaSize> out;
    const int n = cupsGetDestMediaCount(http->get(), dest->get(), info.get(), CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < n && i < 4096; ++i) {
      cups_size_t size{};
      if (!cupsGetDestMediaByIndex(http->get(), dest->get(), info.get(), i, CUPS_MEDIA_FLAGS_DEFAULT, &size)) continue;
      out.push_back({size.media, size.width, size.length, size.left, size.right, size.top, size.bottom});
    }
    return out;
  }

  core::Result<CupsMediaSize> default_media(const std::string& name) override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    auto dest = named_dest(http->get(), name);
    if (!dest) return std::unexpected(dest.error());
    Info info(cupsCopyDestInfo(http->get(), dest->get()));
    if (!info) return core::fail_other(last_error_text());
    cups_size_t size{};
    if (!cupsGetDestMediaDefault(http->get(), dest->get(), info.get(), CUPS_MEDIA_FLAGS_DEFAULT, &size))
      return core::fail_other("The printer reports no default paper");
    return CupsMediaSize{size.media, size.width, size.length, size.left, size.right, size.top, size.bottom};
  }

  core::Result<int> resolution_dpi(const std::string& name) override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    auto dest = named_dest(http->get(), name);
    if (!dest) return std::unexpected(dest.error());
    Info info(cupsCopyDestInfo(http->get(), dest->get()));
    if (!info) return core::fail_other(last_error_text());
    ipp_attribute_t* a = cupsFindDestDefault(http->get(), dest->get(), info.get(), "printer-resolution");
    if (!a) a = cupsFindDestSupported(http->get(), dest->get(), info.get(), "printer-resolution");
    if (!a || ippGetValueTag(a) != IPP_TAG_RESOLUTION) return 300;
    ipp_res_t units;
    int y = 0;
    int x = ippGetResolution(a, 0, &y, &units);
    if (units == IPP_RES_PER_CM) x = static_cast<int>(std::lround(x * 2.54));
    return x > 0 ? x : 300;
  }

  core::Result<int32_t> submit(const std::string& name, const CupsDocument& doc) override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    auto dest = named_dest(http->get(), name);
    if (!dest) return std::unexpected(dest.error());
    Info info(cupsCopyDestInfo(http->get(), dest->get()));
    if (!info) return core::fail_other(last_error_text());
    int num_options = 0;
    cups_option_t* options = nullptr;
    for (const auto& [k, v] : doc.options) num_options = cupsAddOption(k.c_str(), v.c_str(), num_options, &options);
    int job_id = 0;
    const ipp_status_t st =
        cupsCreateDestJob(http->get(), dest->get(), info.get(), &job_id, doc.title.c_str(), num_options, options);
    cupsFreeOptions(num_options, options);
    if (st > IPP_STATUS_OK_EVENTS_COMPLETE || job_id <= 0) return core::fail_other(last_error_text());
    // From here on a failure cancels the created job, so no half-sent document stays queued.
    auto abort_job = [&](std::string text) -> core::Result<int32_t> {
      cupsCancelDestJob(http->get(), dest->get(), job_id);
      return core::fail_other(std::move(text));
    };
    if (cupsStartDestDocument(http->get(), dest->get(), info.get(), job_id, doc.title.c_str(), doc.format.c_str(), 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE)
      return abort_job(last_error_text());
    const size_t chunk = 65536;
    for (size_t off = 0; off < doc.bytes.size(); off += chunk) {
      const size_t n = std::min(chunk, doc.bytes.size() - off);
      if (cupsWriteRequestData(http->get(), reinterpret_cast<const char*>(doc.bytes.data() + off), n) !=
          HTTP_STATUS_CONTINUE)
        return abort_job(last_error_text());
    }
    if (cupsFinishDestDocument(http->get(), dest->get(), info.get()) > IPP_STATUS_OK_EVENTS_COMPLETE)
      return abort_job(last_error_text());
    return static_cast<int32_t>(job_id);
  }

  core::Result<std::vector<CupsJob>> jobs(const std::string& name) override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    auto dest = named_dest(http->get(), name);
    if (!dest) return std::unexpected(dest.error());
    ipp_t* req = ippNewRequest(IPP_OP_GET_JOBS);
    const std::string uri = printer_uri(dest->get(), name);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", 1000);
    static const char* const kAttrs[] = {"job-id",
                                         "job-name",
                                         "job-state",
                                         "job-state-reasons",
                                         "job-printer-state-message",
                                         "job-impressions-completed",
                                         "job-impressions"};
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 7, nullptr, kAttrs);
    Ipp resp(cupsDoRequest(http->get(), req, "/"));
    if (!resp || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND && resp) return std::vector<CupsJob>{};
      return core::fail_other(last_error_text());
    }
    if (ippLength(resp.get()) > size_t(16) * 1024 * 1024) return core::fail_other("Print queue is too large");
    std::vector<CupsJob> out;
    CupsJob cur;
    bool have = false;
    auto flush = [&] {
      if (have && cur.id > 0) out.push_back(cur);
      cur = CupsJob{};
      have = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(resp.get()); a; a = ippNextAttribute(resp.get())) {
      const char* an = ippGetName(a);
      if (!an) {  // group separator between jobs
        flush();
        continue;
      }
      if (ippGetGroupTag(a) != IPP_TAG_JOB) continue;
      have = true;
      const std::string_view n(an);
      if (n == "job-id")
        cur.id = ippGetInteger(a, 0);
      else if (n == "job-name") {
        if (const char* s = ippGetString(a, 0, nullptr)) cur.title = s;
      } else if (n == "job-state")
        cur.state = ippGetInteger(a, 0);
      else if (n == "job-state-reasons") {
        for (int i = 0; i < ippGetCount(a); ++i)
          if (const char* s = ippGetString(a, i, nullptr)) cur.reasons.emplace_back(s);
      } else if (n == "job-printer-state-message") {
        if (const char* s = ippGetString(a, 0, nullptr)) cur.printer_message = s;
      } else if (n == "job-impressions-completed")
        cur.pages_completed = static_cast<uint32_t>(std::max(0, ippGetInteger(a, 0)));
      else if (n == "job-impressions")
        cur.total_pages = static_cast<uint32_t>(std::max(0, ippGetInteger(a, 0)));
    }
    flush();
    if (out.size() > 1000) out.resize(1000);
    return out;
  }

  core::Status job_command(const std::string& name, int32_t job_id, CupsJobCommand command) override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    auto dest = named_dest(http->get(), name);
    if (!dest) return std::unexpected(dest.error());
    const ipp_op_t op = command == CupsJobCommand::Hold      ? IPP_OP_HOLD_JOB
                        : command == CupsJobCommand::Release ? IPP_OP_RELEASE_JOB
                                                             : IPP_OP_CANCEL_JOB;
    ipp_t* req = ippNewRequest(op);
    const std::string uri = printer_uri(dest->get(), name);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    Ipp resp(cupsDoRequest(http->get(), req, "/jobs/"));
    if (!resp || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return core::fail_other(last_error_text());
    return {};
  }

  std::string printer_page_url(const std::string& name) override {
    cupsSetServer(nullptr);
    std::string server = cupsServer();
    if (server.empty() || server.front() == '/') server = "localhost";  // a domain socket: the web page is on 631
    if (server.find(':') == std::string::npos) server += fmt::format(":{}", ippPort());
    char uri[1024];
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "http", nullptr, "localhost", 0,
                    ("/printers/" + name).c_str());
    // Keep the server's host and port, and the encoded resource.
    const std::string_view u(uri);
    const auto res = u.find("/printers/");
    return fmt::format("http://{}{}", server, u.substr(res));
  }
};

CupsPrintSystem& cups_system() {
  static CupsPrintSystem s;
  return s;
}

std::atomic<PrintSystem*> g_override{nullptr};

}  // namespace

PrintSystem& print_system() {
  PrintSystem* p = g_override.load();
  return p ? *p : cups_system();
}

PrintSystem* set_print_system(PrintSystem* system) { return g_override.exchange(system); }

}  // namespace platform
