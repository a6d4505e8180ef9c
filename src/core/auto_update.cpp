/*
 * Finds a newer release in an update feed, downloads its installer and starts it. fetch_manifest
 * resolves latest.yml against the feed folder, parses it and returns a manifest only when its
 * version is newer; download_installer takes that manifest and gives back a path for
 * run_installer. Both downloads go through http_get, which drives a Transfer whose callbacks judge
 * the reply and consume the body. Errors travel as plain text, and the first one ends the
 * operation. The installer is hashed while it is written to a temporary file, which gets its final
 * name only after the checksum matches.
 */
#include "core/auto_update.h"

#include <curl/curl.h>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>
#include "base/urlutil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <system_error>
#include <vector>

#include "base/fsutil.h"
#include "base/textutil.h"
#include "platform/process.h"

namespace auto_update {

namespace fs = std::filesystem;

namespace {

// Reads a decimal number with an optional leading '+'. Empty text, a lone "+", any other character
// and overflow all give nothing.
std::optional<std::uint64_t> parse_u64(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v never wraps. With v = 1844674407370955161, the digit 5 gives
    // exactly UINT64_MAX and passes; for the digit 6 the bound drops to 1844674407370955160 and
    // the number is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Strips the quotes first, so the limit of 1 to 260 applies to the text inside them and a quoted
// empty value counts as absent.
std::optional<std::string> limited(std::string_view value) {
  std::string_view v = unquote(value);
  std::size_t n = textutil::utf8_length(v);
  if (n < 1 || n > 260) return std::nullopt;
  return std::string(v);
}

using Url = urlutil::UrlHandle;
using urlutil::url_part;

// Resolves `name` against the feed's base folder.
std::expected<std::string, std::string> resolve(std::string_view feed_url, std::string_view name) {
  auto base = feed_base_url(feed_url);
  if (!base) return std::unexpected(base.error());
  Url u(curl_url());
  if (!u) return std::unexpected(std::string("out of memory"));
  if (auto rc = curl_url_set(u.get(), CURLUPART_URL, base->c_str(), 0); rc != CURLUE_OK)
    return std::unexpected(std::string(curl_url_strerror(rc)));
  // A name that is itself an absolute URL would replace the base altogether. download_installer
  // therefore checks the name with is_safe_installer_name, which allows neither ':' nor '/',
  // before it calls this.
  if (auto rc = curl_url_set(u.get(), CURLUPART_URL, std::string(name).c_str(), 0); rc != CURLUE_OK)
    return std::unexpected(std::string(curl_url_strerror(rc)));
  auto full = url_part(u.get(), CURLUPART_URL);
  if (!full) return std::unexpected(std::string("Update feed URL is invalid"));
  return *full;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// One GET: `on_start(status, declared_length)` is called once before the first byte of the body (or
// after the transfer when there is none) and may refuse; `on_chunk` gets the body.
struct Transfer {
  // Both callbacks return an error text to stop the transfer, or nothing to go on.
  std::function<std::optional<std::string>(long, std::optional<std::uint64_t>)> on_start;
  std::function<std::optional<std::string>(std::string_view)> on_chunk;
  std::optional<std::string> error;  // set by the callbacks
  bool started = false;
  // Borrowed from http_get, which owns the handle and frees it on return; use it only while that
  // call runs.
  CURL* curl = nullptr;

  // Runs on_start at most once. Later calls only repeat the verdict, so write can ask before each
  // chunk and http_get can ask again at the end.
  bool start() {
    if (started) return !error;
    started = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl reports -1 when the reply declares no length, as with chunked encoding; on_start
    // then gets no length and the limits rest on counting the bytes.
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> declared;
    if (length >= 0) declared = static_cast<std::uint64_t>(length);
    error = on_start(status, declared);
    return !error;
  }
  static std::size_t write(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::size_t n = size * count;
    // Returning fewer bytes than were offered makes libcurl abort with a write error. The real
    // reason stays in `error`, which http_get looks at first.
    if (!t->start()) return 0;
    if (auto e = t->on_chunk(std::string_view(data, n))) {
      t->error = std::move(e);
      return 0;
    }
    return n;
  }
};

std::optional<std::string> http_get(const std::string& url, long timeout_seconds, Transfer& transfer) {
  // A static initialiser runs once even when several threads arrive together, so the global set-up
  // is not repeated for each request.
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)initialised;
  Easy curl(curl_easy_init());
  if (!curl) return std::string("Could not start the HTTP client");
  transfer.curl = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errbuf);
  // This limits the whole transfer, body included, not just the connection. That is why the
  // manifest gets 20 seconds and the installer 900.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeout_seconds);
  // Keeps libcurl from using signals for its timeouts, which is needed when requests run on
  // threads other than the main one.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  // Plain http is allowed here for a feed on the local machine; feed_base_url refuses it for other
  // hosts.
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed, but never away from HTTPS.
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_BUFFERSIZE, 65536L);
  static const std::string agent = "boothdesk/" + std::string(kCurrentVersion);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Transfer::write);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
  CURLcode rc = curl_easy_perform(curl.get());
  // Must come before the check of rc: a refusal by a callback also shows up as a write error,
  // whose generic text would hide the cause.
  if (transfer.error) return transfer.error;
  if (rc != CURLE_OK) {
    // A reply that ended before its body began is judged by its status and declared length first:
    // an oversized declaration is "too large", whatever became of the transfer.
    long status = 0;
    // The status stays 0 when no reply arrived, for example after a failed connection. The
    // callbacks are then not asked and libcurl's own message is returned.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (!transfer.started && status >= 200 && status <= 299 && !transfer.start()) return transfer.error;
    return std::string(errbuf[0] ? errbuf : curl_easy_strerror(rc));
  }
  // A reply without a body never reaches write, so on_start runs here. An empty 404 is still
  // reported by its status, and after an empty 200 download_installer has an open file to flush.
  if (!transfer.start()) return transfer.error;
  return std::nullopt;
}

std::string base64(const unsigned char* data, std::size_t n) {
  // Four characters for each started group of three bytes: a 64-byte SHA-512 gives 4 * ((64 + 2) /
  // 3) = 88. EVP_EncodeBlock also writes a closing NUL, which falls on the string's own
  // terminator.
  std::string out(4 * ((n + 2) / 3), '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
  out.resize(static_cast<std::size_t>(written < 0 ? 0 : written));
  return out;
}

struct FileCloser {
  // The result of fclose is lost here, so this serves the error paths; a successful download
  // releases the file and closes it by hand.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string status_text(long status) {
  static const std::pair<long, const char*> kReasons[] = {{100, "Continue"},
                                                          {101, "Switching Protocols"},
                                                          {200, "OK"},
                                                          {201, "Created"},
                                                          {202, "Accepted"},
                                                          {204, "No Content"},
                                                          {206, "Partial Content"},
                                                          {300, "Multiple Choices"},
                                                          {301, "Moved Permanently"},
                                                          {302, "Found"},
                                                          {303, "See Other"},
                                                          {304, "Not Modified"},
                                                          {307, "Temporary Redirect"},
                                                          {308, "Permanent Redirect"},
                                                          {400, "Bad Request"},
                                                          {401, "Unauthorized"},
                                                          {402, "Payment Required"},
                                                          {403, "Forbidden"},
                                                          {404, "Not Found"},
                                                          {405, "Method Not Allowed"},
                                                          {406, "Not Acceptable"},
                                                          {408, "Request Timeout"},
                                                          {409, "Conflict"},
                                                          {410, "Gone"},
                                                          {411, "Length Required"},
                                                          {412, "Precondition Failed"},
                                                          {413, "Payload Too Large"},
                                                          {414, "URI Too Long"},
                                                          {415, "Unsupported Media Type"},
                                                          {416, "Range Not Satisfiable"},
                                                          {418, "I'm a teapot"},
                                                          {422, "Unprocessable Entity"},
                                                          {426, "Upgrade Required"},
                                                          {429, "Too Many Requests"},
                                                          {500, "Internal Server Error"},
                                                          {501, "Not Implemented"},
                                                          {502, "Bad Gateway"},
                                                          {503, "Service Unavailable"},
                                                          {504, "Gateway Timeout"},
                                                          {505, "HTTP Version Not Supported"}};
  for (const auto& [code, reason] : kReasons)
    if (code == status) return std::to_string(status) + " " + reason;
  // A code outside the table keeps its number: 299 gives "299 <unknown status code>".
  return std::to_string(status) + " <unknown status code>";
}

std::expected<std::string, std::string> feed_base_url(std::string_view feed_url) {
  std::string text(feed_url);
  while (!text.empty() && text.back() == '/') text.pop_back();
  Url u(curl_url());
  if (!u) return std::unexpected(std::string("out of memory"));
  if (auto rc = curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK)
    return std::unexpected(std::string(curl_url_strerror(rc)));
  std::string scheme = url_part(u.get(), CURLUPART_SCHEME).value_or("");
  std::string host = url_part(u.get(), CURLUPART_HOST).value_or("");
  // The exception for http is an exact match on these two names, so "[::1]" and other loopback
  // addresses need https.
  bool local_http = scheme == "http" && (host == "localhost" || host == "127.0.0.1");
  if (scheme != "https" && !local_http) return std::unexpected(std::string("Update feed must use HTTPS"));
  // A query or fragment would not survive resolving a file name against the folder, so such a feed
  // is refused instead of quietly losing part of its address.
  if (url_part(u.get(), CURLUPART_QUERY) || url_part(u.get(), CURLUPART_FRAGMENT))
    return std::unexpected(std::string("Update feed URL is invalid"));
  std::string path = url_part(u.get(), CURLUPART_PATH).value_or("");
  if (path.empty() || path.back() != '/') {
    path += '/';
    curl_url_set(u.get(), CURLUPART_PATH, path.c_str(), 0);
  }
  auto full = url_part(u.get(), CURLUPART_URL);
  if (!full) return std::unexpected(std::string("Update feed URL is invalid"));
  return *full;
}

// Removes one pair of matching quotes and leaves anything else alone, including a single quote
// character or an unequal pair. Escapes inside the quotes are not decoded. The result points into
// the argument, so that text must outlive it.
std::string_view unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// "url" and "path" fill the same field, so the later one wins, and a value that limited or
// parse_u64 refuses clears an earlier one. Unknown keys are ignored.
void apply_entry_key(FileEntry& entry, std::string_view key, std::string_view value) {
  if (key == "url" || key == "path") {
    entry.name = limited(value);
  } else if (key == "sha512") {
    entry.sha512 = limited(value);
  } else if (key == "size") {
    entry.size = parse_u64(value);
  }
}

// Walks the text once, line by line, with two pieces of state: whether it is inside `files`, and
// the entry being filled. Only after the last line are the installer chosen and its fields
// checked.
std::expected<UpdateManifest, std::string> parse_manifest(std::string_view text) {
  std::optional<std::string> version, top_path, top_sha;
  std::optional<std::uint64_t> top_size;
  std::vector<FileEntry> entries;
  std::optional<FileEntry> current;
  bool in_files = false;
  // Moves the open entry to the list. It runs before a new item, at a `files` key and after the
  // last line; without that last call the final entry would be lost.
  auto complete = [&] {
    if (current) entries.push_back(std::move(*current));
    current.reset();
  };

  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Without a newline, pos moves one past the end, which stops the loop even though it admits
    // pos == text.size(). A last line without a newline is therefore still read.
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view content = textutil::trim_ascii(line);
    if (content.empty() || content.front() == '#') continue;
    // Tested before the indentation, because YAML allows list items to start at the same column as
    // their `files` key.
    if (in_files && content.size() > 1 && content.substr(0, 2) == "- ") {
      complete();
      current = FileEntry{};
      std::string_view rest = content.substr(2);
      if (auto colon = rest.find(':'); colon != std::string_view::npos)
        apply_entry_key(*current, textutil::trim_ascii(rest.substr(0, colon)),
                        textutil::trim_ascii(rest.substr(colon + 1)));
      continue;
    }
    auto colon = content.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = textutil::trim_ascii(content.substr(0, colon));
    std::string_view value = textutil::trim_ascii(content.substr(colon + 1));
    // Looks at the line before trimming. It cannot be empty here, since its trimmed content is
    // not.
    const bool indented = line.front() == ' ' || line.front() == '\t' || line.front() == '\f' || line.front() == '\v';
    if (indented) {
      if (in_files) {
        if (!current) current = FileEntry{};
        // Indented keys outside `files` belong to nested blocks and are skipped, so they cannot
        // overwrite a top-level key of the same name.
        apply_entry_key(*current, key, value);
      }
      continue;
    }
    if (key == "files") {
      complete();
      in_files = true;
      continue;
    }
    // Any other key at the left margin ends the list; the indented lines after it no longer belong
    // to an entry.
    in_files = false;
    if (key == "version")
      version = std::string(unquote(value));
    else if (key == "sha512")
      top_sha = limited(value);
    else if (key == "path")
      top_path = limited(value);
    else if (key == "size")
      top_size = parse_u64(value);
  }
  complete();

  UpdateManifest m;
  // The top-level path and checksum are used only as a pair. If one is missing, name, checksum and
  // size all come from the first entry that has both name and checksum, so values of different
  // files are not mixed.
  if (top_path && top_sha) {
    m.file_name = *top_path;
    m.sha512 = *top_sha;
    m.size = top_size;
  } else {
    bool found = false;
    for (const auto& e : entries) {
      if (e.name && e.sha512) {
        m.file_name = *e.name;
        m.sha512 = *e.sha512;
        m.size = e.size;
        found = true;
        break;
      }
    }
    if (!found) return std::unexpected(std::string("Update manifest has no installer entry"));
  }
  if (!version) return std::unexpected(std::string("Update manifest version missing"));
  bool version_ok = !version->empty() && version->size() <= 32;
  for (char c : *version) version_ok = version_ok && (is_alnum(c) || c == '.' || c == '+' || c == '-');
  // The text before the first dot must be a number: "1.4.0-beta" passes through its 1, "v1.4" is
  // refused. With the character rule above, this also keeps path separators out of the file name
  // that download_installer builds from the version.
  if (version_ok) version_ok = parse_u64(std::string_view(*version).substr(0, version->find('.'))).has_value();
  if (!version_ok) return std::unexpected(std::string("Update version is invalid"));
  m.version = *version;
  if (!is_safe_installer_name(m.file_name)) return std::unexpected(std::string("Update manifest file name is unsafe"));
  // Checks only the form. The 88 characters of a Base64 SHA-512 fit this range; whether they match
  // the file is decided in download_installer.
  bool sha_ok = m.sha512.size() >= 40 && m.sha512.size() <= 200;
  for (char c : m.sha512) sha_ok = sha_ok && (is_alnum(c) || c == '+' || c == '/' || c == '=');
  if (!sha_ok) return std::unexpected(std::string("Update manifest checksum is invalid"));
  if (m.size && (*m.size < 1 || *m.size > kMaxInstallerBytes))
    return std::unexpected(std::string("Update manifest size is invalid"));
  return m;
}

// Accepts a plain file name that stays inside the feed folder when resolve appends it: no slash,
// colon, percent sign or space can pass.
bool is_safe_installer_name(std::string_view name) {
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  for (char c : name)
    if (!(is_alnum(c) || c == '+' || c == '-' || c == '.' || c == '_')) return false;
  std::size_t last_dot = name.rfind('.');
  if (last_dot == std::string_view::npos) return false;
  // Searching from index 1 demands a dot after the first character, so "setup.exe" passes and
  // ".exe" does not.
  if (name.find('.', 1) == std::string_view::npos) return false;
  // Limits the extension to 8 characters; "setup.exe" has 9 - 5 - 1 = 3.
  return name.size() - last_dot - 1 <= 8;
}

// Compares dotted parts as numbers, so "1.10" is newer than "1.9". The shorter version is padded
// with zeros, which makes "1.2" and "1.2.0" equal, and equal versions are not newer.
bool is_newer_version(std::string_view current, std::string_view candidate) {
  auto parts = [](std::string_view v) {
    // Cuts off everything from the first '-' or '+', so "1.2.0-beta" and "1.2.0" count as the same
    // version and neither updates to the other.
    v = v.substr(0, v.find_first_of("-+"));
    std::vector<std::uint64_t> out;
    std::size_t pos = 0;
    for (;;) {
      std::size_t dot = v.find('.', pos);
      // A part that is not a number counts as 0 instead of making the comparison fail.
      out.push_back(
          parse_u64(v.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos)).value_or(0));
      if (dot == std::string_view::npos) break;
      pos = dot + 1;
    }
    return out;
  };
  auto a = parts(current), b = parts(candidate);
  std::size_t n = std::max(a.size(), b.size());
  a.resize(n, 0);
  b.resize(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return b[i] > a[i];
  return false;
}

std::expected<std::optional<UpdateManifest>, std::string> fetch_manifest(std::string_view feed_url,
                                                                         std::string_view current_version) {
  auto url = resolve(feed_url, "latest.yml");
  if (!url) return std::unexpected(url.error());
  std::string body;
  Transfer t;
  t.on_start = [](long status, std::optional<std::uint64_t> declared) -> std::optional<std::string> {
    if (status < 200 || status > 299) return "Update feed returned " + status_text(status);
    if (declared && *declared > kMaxManifestBytes) return std::string("Update manifest is too large");
    return std::nullopt;
  };
  t.on_chunk = [&](std::string_view chunk) -> std::optional<std::string> {
    // The declared length may be absent, so the bytes that arrive are counted too, before they are
    // appended; body never grows past the limit.
    if (body.size() + chunk.size() > kMaxManifestBytes) return std::string("Update manifest is too large");
    body.append(chunk);
    return std::nullopt;
  };
  if (auto err = http_get(*url, 20, t)) return std::unexpected(*err);
  if (!textutil::valid_utf8(body)) return std::unexpected(std::string("Update manifest is not valid UTF-8"));
  auto manifest = parse_manifest(body);
  if (!manifest) return std::unexpected(manifest.error());
  if (is_newer_version(current_version, manifest->version)) return std::optional<UpdateManifest>(std::move(*manifest));
  return std::optional<UpdateManifest>();
}

std::expected<fs::path, std::string> download_installer(std::string_view feed_url, const UpdateManifest& manifest,
                                                        const fs::path& updates_dir) {
  // Repeats checks of parse_manifest, because a caller can fill in an UpdateManifest without going
  // through it.
  if (!is_safe_installer_name(manifest.file_name))
    return std::unexpected(std::string("Update manifest file name is unsafe"));
  auto url = resolve(feed_url, manifest.file_name);
  if (!url) return std::unexpected(url.error());
  if (manifest.size && (*manifest.size < 1 || *manifest.size > kMaxInstallerBytes))
    return std::unexpected(std::string("Update size is invalid"));
  std::error_code ec;
  fs::create_directories(updates_dir, ec);
  if (ec) return std::unexpected(ec.message());
  // The version went through the manifest's character rule: letters, digits, ".", "+", "-".
  fs::path final_path = updates_dir / ("update-" + manifest.version + ".exe");
  fs::path tmp_path;  // beside the final name, once created

  std::vector<char> buffer(8192);  // outlives the file that uses it
  std::unique_ptr<std::FILE, FileCloser> file;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha512(), nullptr) != 1)
    return std::unexpected(std::string("Could not start SHA-512"));
  // The tighter of the two limits applies: a manifest size of 5000 makes the 5001st byte an error,
  // and without a size the general maximum holds.
  const std::uint64_t limit = manifest.size ? std::min(*manifest.size, kMaxInstallerBytes) : kMaxInstallerBytes;
  std::uint64_t total = 0;
  bool created = false;

  // Closes the file before removing it. After file.release() the reset does nothing, so this also
  // serves the failures that follow the close.
  auto fail = [&](std::string text) -> std::expected<fs::path, std::string> {
    file.reset();
    if (created) {
      std::error_code rm;
      fs::remove(tmp_path, rm);
    }
    return std::unexpected(std::move(text));
  };

  Transfer t;
  t.on_start = [&](long status, std::optional<std::uint64_t> declared) -> std::optional<std::string> {
    if (status < 200 || status > 299) return "Update download returned " + status_text(status);
    if (declared && *declared > kMaxInstallerBytes) return std::string("Update installer is too large");
    if (declared && manifest.size && *declared != *manifest.size)
      return std::string("Update installer size does not match the feed");
    // The file is created only once status and length are accepted, so a refused reply leaves
    // nothing to remove. Placing it beside the final path keeps the later rename within one
    // folder.
    auto tmp = fsutil::create_temp_beside(final_path);
    if (!tmp) return tmp.error().text;
    tmp_path = tmp->path;
    // Set before fdopen, so that fail removes the file even if no stream can be opened on it.
    created = true;
    std::FILE* f = ::fdopen(tmp->fd, "wb");
    if (!f) {
      // Saved first, because close may change errno.
      int err = errno;
      ::close(tmp->fd);
      return std::error_code(err, std::generic_category()).message();
    }
    // From here the stream owns the descriptor, and closing the stream closes both.
    file.reset(f);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    return std::nullopt;
  };
  t.on_chunk = [&](std::string_view chunk) -> std::optional<std::string> {
    total += chunk.size();
    if (total > limit) return std::string("Update installer is too large");
    // Hashes the bytes in the order in which they are written, so the file need not be read again
    // for the check.
    EVP_DigestUpdate(digest.get(), chunk.data(), chunk.size());
    if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size())
      return std::error_code(errno, std::generic_category()).message();
    return std::nullopt;
  };
  if (auto err = http_get(*url, 900, t)) return fail(*err);
  if (std::fflush(file.get()) != 0) return fail(std::error_code(errno, std::generic_category()).message());
  std::FILE* raw = file.release();
  // Closing can be the first moment a write error shows up, so its result is checked before the
  // file is accepted. The pointer was released because the deleter would have closed it a second
  // time.
  if (std::fclose(raw) != 0) return fail(std::error_code(errno, std::generic_category()).message());
  if (total < kMinInstallerBytes) return fail("Update installer is too small");
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  EVP_DigestFinal_ex(digest.get(), md, &md_len);
  // Compares the text exactly, padding included. A SHA-512 written in hex has 128 characters and
  // passes the form check in parse_manifest, but never matches here.
  if (base64(md, md_len) != manifest.sha512) return fail("Update checksum does not match the feed");
  // Verified: the installer may now be run like any other program.
  fs::permissions(tmp_path, fs::perms::owner_exec, fs::perm_options::add, ec);
  std::error_code rm;
  // Makes way for the new file when the same version was downloaded before. Errors of this step go
  // to `rm` and are ignored; the rename decides the outcome.
  if (fs::exists(final_path, rm)) fs::remove(final_path, rm);
  fs::rename(tmp_path, final_path, ec);
  if (ec) return std::unexpected(ec.message());
  return final_path;
}

// For "/opt/app/booth" this looks for "/opt/app/PACKAGE-MANAGER". An empty path, or an error while
// looking, counts as no marker.
bool updates_from_package_manager(const fs::path& program) {
  std::error_code ec;
  return !program.empty() && fs::exists(program.parent_path() / kPackageManagerMarker, ec);
}

// Takes the path returned by download_installer, since size and checksum are compared there and
// not again here. If the execute permission cannot be set, nothing is started.
core::Status run_installer(const fs::path& installer) {
  // The download is written as a plain file; the installer is a program of its own, run by its owner.
  std::error_code ec;
  fs::permissions(installer, fs::perms::owner_exec, fs::perm_options::add, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec));
  return platform::spawn_detached({installer.string(), "/S", "--updated"});
}

}  // namespace auto_update
