#include "uploads/local_share.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <fstream>

#include "base/textutil.h"
#include "base/timefmt.h"
#include "base/uuid.h"
#include "core/core.h"
#include "platform/net.h"

namespace local_share {
namespace {

namespace fs = std::filesystem;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Any routable public address serves: connecting a UDP socket sends nothing.
constexpr const char* kProbeAddress = "192.0.2.1";
constexpr std::size_t kMaxHead = 8192;

const char* const kStyleRules[] = {
    R"(body{margin:0;background:#fff;color:#171717;font:14px system-ui,-apple-system,"Segoe UI",sans-serif})",
    R"(main{max-width:1100px;margin:auto;padding:24px 16px 48px})",
    R"(h1{margin:0 0 4px;font-size:28px})",
    R"(p{margin:6px 0;color:#737373;font-size:12px})",
    R"(.tabs{display:flex;gap:8px;flex-wrap:wrap;margin:16px 0})",
    R"(.tab{text-decoration:none;color:#171717;border:1px solid #e5e5e5;border-radius:999px;padding:6px 14px})",
    R"(.tab[aria-current="true"]{background:#9333ea;border-color:#9333ea;color:#fff})",
    R"(.grid{display:grid;grid-template-columns:repeat(2,minmax(0,1fr));gap:8px})",
    R"(.card{position:relative;border-radius:12px;overflow:hidden;background:#f5f5f5})",
    R"(.card img,.card video{display:block;width:100%;height:auto;object-fit:contain})",
    R"(.download{display:block;padding:8px;font-size:12px;color:#171717;text-decoration:none;text-align:center;border-top:1px solid #e5e5e5})",
    R"(.pagination{display:flex;align-items:center;justify-content:center;gap:16px;margin:24px 0})",
    R"(.button{border:1px solid #e5e5e5;border-radius:999px;padding:8px 16px;color:#171717;text-decoration:none})",
    R"(.empty{padding:48px 0;text-align:center;border:2px dashed #e5e5e5;border-radius:16px})",
    R"(@media(min-width:640px){.grid{grid-template-columns:repeat(3,minmax(0,1fr))}})",
    R"(@media(min-width:900px){.grid{grid-template-columns:repeat(4,minmax(0,1fr))}})",
};

bool is_share_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

bool iequals(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

// A decimal number with an optional leading '+', no overflow.
std::optional<std::uint64_t> parse_decimal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> mtime_seconds(const fs::path& p) {
  std::error_code ec;
  auto t = fs::last_write_time(p, ec);
  if (ec) return std::nullopt;
  auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

struct Dated {
  fs::path path;
  std::optional<std::int64_t> mtime;
};

void newest_first(std::vector<Dated>& v) {
  std::stable_sort(v.begin(), v.end(), [](const Dated& a, const Dated& b) {
    if (a.mtime && b.mtime) return *a.mtime > *b.mtime;
    return a.mtime.has_value() && !b.mtime.has_value();
  });
}

bool is_plain_file(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

std::string http_date(std::int64_t secs) {
  auto t = timefmt::utc(secs * 1000);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", timefmt::weekday_short_name(t.weekday), t.day,
                     timefmt::month_short_name(t.month), t.year, t.hour, t.minute, t.second);
}

bool constant_time_prefix(std::string_view path, std::string_view prefix) {
  if (path.size() < prefix.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < prefix.size(); ++i) diff |= static_cast<unsigned char>(path[i] ^ prefix[i]);
  return diff == 0;
}

}  // namespace

// ---- start and stop ----

LocalShareServer::~LocalShareServer() {
  if (stop_) stop_->store(true);
  if (thread_.joinable()) thread_.join();
}

std::optional<std::string> lan_address() { return platform::outgoing_ipv4_address(kProbeAddress); }

std::string new_share_token() {
  std::string hex;
  while (hex.size() < 48) {
    std::string u = uuid::new_v4();
    std::erase(u, '-');
    hex += u;
  }
  return hex.substr(0, 48);
}

core::Result<std::unique_ptr<LocalShareServer>> start_for_event(std::string_view account_id, std::string_view event_id,
                                                                std::string_view event_name) {
  auto results = core::results_dir();
  if (!results) return core::fail(results.error());
  return start_server(*results / std::string(account_id) / std::string(event_id), account_id, event_id, event_name);
}

core::Result<std::unique_ptr<LocalShareServer>> start_server(const fs::path& event_folder, std::string_view account_id,
                                                             std::string_view event_id, std::string_view event_name,
                                                             std::optional<std::string> address) {
  std::string name(textutil::trim_ascii(event_name));
  if (!is_share_id(account_id) || !is_share_id(event_id) || name.empty()) return core::fail_other("Invalid Event");
  if (!address) address = lan_address();
  if (!address) return core::fail_other("Connect this computer to Wi-Fi or a hotspot first.");
  auto listener = platform::TcpListener::bind_any(0);
  if (!listener) return core::fail(listener.error());
  auto context = std::make_shared<LocalShareContext>(LocalShareContext{new_share_token(), name, event_folder});
  std::unique_ptr<LocalShareServer> server(new LocalShareServer());
  server->event_id = std::string(event_id);
  server->account_id = std::string(account_id);
  server->event_name = name;
  server->port = (*listener)->port();
  server->urls = {fmt::format("http://{}:{}/{}/", *address, server->port, context->token)};
  server->stop_ = std::make_shared<std::atomic<bool>>(false);
  try {
    server->thread_ = std::thread(serve_connections, std::move(*listener), context, server->stop_);
  } catch (const std::exception& e) {
    return core::fail_other(e.what());
  }
  return server;
}

void serve_connections(std::unique_ptr<platform::TcpListener> listener,
                       const std::shared_ptr<const LocalShareContext>& context,
                       const std::shared_ptr<std::atomic<bool>>& stop) {
  if (!listener->set_nonblocking()) return;
  auto active = std::make_shared<std::atomic<int>>(0);
  while (!stop->load()) {
    auto accepted = listener->accept();
    if (!accepted) return;
    if (!accepted->has_value()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      continue;
    }
    std::unique_ptr<platform::TcpConnection> connection = std::move(**accepted);
    if (active->load() >= kMaxConnections) continue;  // closed at once, nothing sent
    if (!connection->set_blocking(true)) continue;
    active->fetch_add(1);
    std::thread([connection = std::move(connection), context, active]() mutable {
      try {
        handle_connection(*connection, *context);
      } catch (...) {  // NOLINT(bugprone-empty-catch): a request that fails drops only its own connection
      }
      connection.reset();
      active->fetch_sub(1);
    }).detach();
  }
}

// ---- one request ----

core::Status write_response_head(platform::TcpConnection& c, std::string_view status, const Headers& headers,
                                 std::uint64_t content_length) {
  std::string head = "HTTP/1.1 " + std::string(status) + "\r\n";
  head +=
      "Connection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: "
      "no-referrer\r\nContent-Security-Policy: default-src 'none'; img-src 'self'; media-src 'self'; style-src "
      "'unsafe-inline'; base-uri 'none'; frame-ancestors 'none'\r\n";
  head += "Content-Length: " + std::to_string(content_length) + "\r\n";
  for (const auto& [k, v] : headers) head += fmt::format("{}: {}\r\n", k, v);
  head += "\r\n";
  return c.write_all(head);
}

core::Status write_response(platform::TcpConnection& c, std::string_view status, const Headers& headers,
                            std::string_view body) {
  if (auto h = write_response_head(c, status, headers, body.size()); !h) return h;
  return c.write_all(body);
}

void handle_connection(platform::TcpConnection& c, const LocalShareContext& context) {
  if (!c.set_timeouts(std::chrono::seconds(10), std::chrono::seconds(30))) return;
  std::string received;
  std::size_t end = std::string::npos;
  char buf[512];
  for (;;) {
    auto n = c.read_some(buf, sizeof buf);
    if (!n) return;  // error or timeout: no answer
    if (*n == 0) {
      (void)write_response(c, "400 Bad Request", {}, "");
      return;
    }
    received.append(buf, *n);
    end = received.find("\r\n\r\n");
    if (end != std::string::npos) break;
    if (received.size() > kMaxHead) {
      (void)write_response(c, "400 Bad Request", {}, "");
      return;
    }
  }
  std::string head = textutil::to_valid_utf8(std::string_view(received).substr(0, end));
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0;;) {
    std::size_t nl = head.find("\r\n", pos);
    lines.emplace_back(std::string_view(head).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 2;
  }
  std::vector<std::string_view> words;
  {
    std::string_view line = lines.front();
    std::size_t i = 0;
    while (words.size() < 2 && i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > start) words.push_back(line.substr(start, i - start));
    }
  }
  if (words.size() < 2) {
    (void)write_response(c, "400 Bad Request", {}, "");
    return;
  }
  std::optional<ByteRange> range;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string l = lower(lines[i]);
    if (l.rfind("range: bytes=", 0) == 0) {
      range = parse_range(std::string_view(lines[i]).substr(13));
      break;
    }
  }
  std::string_view method = words[0], target = words[1];
  if (method != "GET" && method != "HEAD") {
    (void)write_response(c, "405 Method Not Allowed", {{"Allow", "GET, HEAD"}}, "");
    return;
  }
  bool head_only = method == "HEAD";
  std::size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
  std::string prefix = "/" + context.token + "/";
  if (!constant_time_prefix(path, prefix)) {
    (void)write_response(c, "404 Not Found", {}, "");
    return;
  }
  if (path.size() == prefix.size()) {
    std::string page =
        render_gallery_page(context.event_name, context.token, list_folders(context.event_folder), query);
    Headers h{{"Content-Type", "text/html; charset=utf-8"}};
    if (head_only) {
      (void)write_response_head(c, "200 OK", h, 0);
    } else {
      (void)write_response(c, "200 OK", h, page);
    }
    return;
  }
  auto name = decode_file_name(path.substr(prefix.size()));
  if (!name) {
    (void)write_response(c, "404 Not Found", {}, "");
    return;
  }
  auto file = find_file(context.event_folder, *name);
  if (!file) {
    (void)write_response(c, "404 Not Found", {}, "");
    return;
  }
  serve_file(c, *file, query, range, head_only);
}

std::optional<std::string> decode_file_name(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  auto hex = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    char a = text[i + 1], b = text[i + 2];
    int hi = a == '+' ? 0 : hex(a);  // a sign in the first place reads as a zero digit
    int lo = hex(b);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  if (!textutil::valid_utf8(out)) return std::nullopt;
  return out;
}

std::optional<std::string> query_value(std::string_view query, std::string_view key) {
  std::size_t pos = 0;
  while (pos <= query.size()) {
    std::size_t amp = query.find('&', pos);
    std::string_view part = query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    std::size_t eq = part.find('=');
    if (eq != std::string_view::npos && iequals(part.substr(0, eq), key)) return std::string(part.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return std::nullopt;
}

std::optional<ByteRange> parse_range(std::string_view spec) {
  std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string start(textutil::trim_ascii(spec.substr(0, dash)));
  std::string end(textutil::trim_ascii(spec.substr(dash + 1)));
  if (start.empty()) {
    auto n = parse_decimal(end);
    if (!n) return std::nullopt;
    return ByteRange{RangeKind::Suffix, *n, 0};
  }
  auto s = parse_decimal(start);
  if (!s) return std::nullopt;
  if (auto e = parse_decimal(end)) return ByteRange{RangeKind::FromTo, *s, *e};
  return ByteRange{RangeKind::From, *s, 0};
}

// ---- the gallery ----

std::vector<ShareFolder> list_folders(const fs::path& event_folder) {
  std::vector<ShareFolder> folders = {
      {"Prints", "Prints", {}}, {"Originals", "Originals", {}}, {"Animated", "Animated", {}}};
  std::error_code ec;
  std::vector<Dated> results;
  for (auto it = fs::directory_iterator(event_folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    auto st = it->symlink_status(ec);
    if (ec || st.type() != fs::file_type::directory) continue;
    if (!uuid::looks_like_uuid(it->path().filename().string())) continue;
    results.push_back({it->path(), mtime_seconds(it->path())});
  }
  newest_first(results);
  for (std::size_t n = 1; n <= results.size(); ++n) {
    const fs::path& dir = results[n - 1].path;
    std::string id = dir.filename().string();
    if (is_plain_file(dir / "result.png")) {
      folders[0].files.push_back({id + ".png", fmt::format("photo-{}.png", n), dir / "result.png"});
    } else if (is_plain_file(dir / "result.jpg")) {
      folders[0].files.push_back({id + ".jpg", fmt::format("photo-{}.jpg", n), dir / "result.jpg"});
    }
    std::vector<fs::path> originals;
    std::error_code e2;
    for (auto it = fs::directory_iterator(dir, e2); !e2 && it != fs::directory_iterator(); it.increment(e2)) {
      std::string fname = it->path().filename().string();
      std::string l = lower(fname);
      bool named =
          l.rfind("original-", 0) == 0 &&
          (l.size() >= 4 && (l.compare(l.size() - 4, 4, ".png") == 0 || l.compare(l.size() - 4, 4, ".jpg") == 0));
      if (named && is_plain_file(it->path())) originals.push_back(it->path());
    }
    std::sort(originals.begin(), originals.end());
    for (std::size_t i = 1; i <= originals.size(); ++i) {
      std::string ext = originals[i - 1].extension().string().substr(1);
      folders[1].files.push_back({fmt::format("{}-original-{}.{}", id, i, ext),
                                  fmt::format("original-{}-{}.{}", n, i, ext), originals[i - 1]});
    }
  }
  std::vector<Dated> clips;
  for (auto it = fs::directory_iterator(event_folder / "Animated", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::string ext = lower(it->path().extension().string());
    if ((ext == ".mp4" || ext == ".gif") && is_plain_file(it->path()))
      clips.push_back({it->path(), mtime_seconds(it->path())});
  }
  newest_first(clips);
  for (std::size_t i = 1; i <= clips.size(); ++i) {
    const fs::path& p = clips[i - 1].path;
    std::string ext = p.extension().string().substr(1);
    folders[2].files.push_back({p.filename().string(), fmt::format("recording-{}.{}", i, ext), p});
  }
  return folders;
}

std::optional<ShareFile> find_file_by_name(const ShareFolder& folder, std::string_view name) {
  for (const auto& f : folder.files)
    if (f.name == name) return f;
  return std::nullopt;
}

std::optional<ShareFile> find_file(const fs::path& event_folder, std::string_view name) {
  for (const auto& folder : list_folders(event_folder))
    if (auto f = find_file_by_name(folder, name)) return f;
  return std::nullopt;
}

std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string content_type_for(const fs::path& path) {
  std::string ext = lower(path.extension().string());
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".webp") return "image/webp";
  if (ext == ".gif") return "image/gif";
  if (ext == ".mp4") return "video/mp4";
  if (ext == ".mov") return "video/quicktime";
  if (ext == ".webm") return "video/webm";
  return "application/octet-stream";
}

std::string render_gallery_page(std::string_view event_name, std::string_view token,
                                const std::vector<ShareFolder>& folders, std::string_view query) {
  std::string base = "/" + std::string(token) + "/";
  std::size_t selected = 0;
  if (auto f = query_value(query, "folder")) {
    for (std::size_t i = 0; i < folders.size(); ++i)
      if (folders[i].key == *f) selected = i;
  }
  const ShareFolder& folder = folders[selected];
  std::string suffix = selected == 0 ? std::string() : "&folder=" + folder.key;
  std::uint64_t page = 1;
  if (auto p = query_value(query, "page")) {
    auto n = parse_decimal(*p);
    page = n && *n > 0 ? *n : 1;
  }
  std::uint64_t pages = std::max<std::uint64_t>(1, (folder.files.size() + kPageSize - 1) / kPageSize);
  page = std::min(page, pages);

  std::string tabs;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    tabs += fmt::format(R"(<a class="tab" href="{}?folder={}" aria-current="{}">{} <span>{}</span></a>)", base,
                        folders[i].key, i == selected ? "true" : "false", folders[i].label, folders[i].files.size());
  }
  std::string cards;
  std::size_t first = static_cast<std::size_t>((page - 1) * kPageSize);
  for (std::size_t i = first; i < folder.files.size() && i < first + kPageSize; ++i) {
    const ShareFile& f = folder.files[i];
    std::string link = fmt::format("{}{}?download=1{}", base, f.name, suffix);
    std::string escaped = escape_html(f.download_name);
    std::string media =
        content_type_for(f.path).rfind("video/", 0) == 0
            ? fmt::format(R"(<video src="{}{}" controls muted playsinline preload="metadata"></video>)", base, f.name)
            : fmt::format(R"(<img src="{}{}" alt="{}" loading="lazy" decoding="async">)", base, f.name, escaped);
    cards += fmt::format(R"(<article class="card">{}<a class="download" href="{}" download>Download {}</a></article>)",
                         media, link, escaped);
  }
  std::string empty =
      folder.files.empty() ? R"(<p class="empty">No photos yet. Refresh after the next capture.</p>)" : "";
  std::string paging;
  if (pages >= 2) {
    std::string prev =
        page > 1 ? fmt::format(R"(<a class="button" href="{}?page={}{}">Previous</a>)", base, page - 1, suffix) : "";
    std::string next =
        page < pages ? fmt::format(R"(<a class="button" href="{}?page={}{}">Next</a>)", base, page + 1, suffix) : "";
    paging = fmt::format(R"(<nav class="pagination">{}<span>{} / {}</span>{}</nav>)", prev, page, pages, next);
  }
  std::string refresh = base + "?page=" + std::to_string(page) + suffix;
  std::string name = escape_html(event_name);
  std::string out =
      R"(<!doctype html><html lang="th"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1"><title>pellandro · )";
  out += name + "</title><style>\n";
  for (const char* rule : kStyleRules) out += std::string(rule) + "\n";
  out += "</style></head><body><main><h1>" + name + "</h1><p>Local Gallery · ";
  out += std::to_string(folder.files.size());
  out +=
      " files · รับรูปผ่าน Wi-Fi</p><p>Everyone on this Wi-Fi with the link can view this Event's photos.</p><nav "
      "class=\"tabs\">";
  out += tabs + "</nav>" + empty + "<div class=\"grid\">" + cards + "</div>" + paging;
  out += "<p><a class=\"button\" href=\"" + refresh + "\">Refresh</a></p></main></body></html>";
  return out;
}

FileSpan span_for(std::uint64_t size, const std::optional<ByteRange>& range) {
  FileSpan whole{false, 0, size};
  if (!range || size == 0) return whole;
  std::uint64_t start = 0, end = size - 1;
  switch (range->kind) {
    case RangeKind::Suffix:
      if (range->first == 0) return whole;
      start = range->first >= size ? 0 : size - range->first;
      break;
    case RangeKind::From:
      if (range->first >= size) return whole;
      start = range->first;
      break;
    case RangeKind::FromTo:
      if (range->first >= size) return whole;
      start = range->first;
      end = std::min(range->second, size - 1);
      if (end < start) return whole;
      break;
  }
  return {true, start, end - start + 1};
}

void serve_file(platform::TcpConnection& c, const ShareFile& file, std::string_view query,
                const std::optional<ByteRange>& range, bool head_only) {
  std::error_code ec;
  auto st = fs::symlink_status(file.path, ec);
  if (ec) return;
  if (st.type() != fs::file_type::regular) {
    (void)write_response(c, "404 Not Found", {}, "");
    return;
  }
  std::uint64_t size = fs::file_size(file.path, ec);
  if (ec) return;
  Headers h{{"Content-Type", content_type_for(file.path)}};
  if (auto t = mtime_seconds(file.path); t && *t >= 0) h.emplace_back("Last-Modified", http_date(*t));
  bool download = false;
  for (std::size_t pos = 0; pos <= query.size();) {
    std::size_t amp = query.find('&', pos);
    std::string_view part = query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (iequals(part.substr(0, part.find('=')), "download")) download = true;
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  if (download) h.emplace_back("Content-Disposition", fmt::format("attachment; filename=\"{}\"", file.download_name));
  h.emplace_back("Accept-Ranges", "bytes");
  FileSpan span = span_for(size, range);
  if (span.partial)
    h.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", span.start, span.start + span.length - 1, size));
  if (!write_response_head(c, span.partial ? "206 Partial Content" : "200 OK", h, span.length) || head_only) return;
  std::ifstream in(file.path, std::ios::binary);
  if (!in) return;
  in.seekg(static_cast<std::streamoff>(span.start));
  std::uint64_t left = span.length;
  char buf[65536];
  while (left > 0 && in) {
    in.read(buf, static_cast<std::streamsize>(std::min<std::uint64_t>(left, sizeof buf)));
    std::streamsize got = in.gcount();
    if (got <= 0) return;
    if (!c.write_all(std::string_view(buf, static_cast<std::size_t>(got)))) return;
    left -= static_cast<std::uint64_t>(got);
  }
}

}  // namespace local_share
