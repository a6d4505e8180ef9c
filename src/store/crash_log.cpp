/*
 * Cleans error texts of private data and records them. write_entry is the centre: it passes kind
 * and message through sanitize, stores them as a row, and writes a line to standard error whether
 * or not the row was stored. panic_hook, report_exception and the terminate handler installed by
 * init all end there, while write_line goes straight to standard error without cleaning or
 * storing. The hide_ functions each return a new string with markers in place of what they found,
 * and sanitize runs them in a fixed order.
 */
#include "store/crash_log.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/timefmt.h"
#include "platform/env.h"
#include "store/store.h"

namespace crash_log {
namespace {

// Counted in bytes, not characters, and applied after the hiding, so a value lying across the
// limit is still recognised whole.
constexpr std::size_t kMaxBytes = 4000;

// Decodes one UTF-8 character at i (returns its length; invalid bytes count as one).
std::size_t utf8_at(std::string_view s, std::size_t i, unsigned& cp) {
  // Needs i < s.size(). A character cut off by the end of the text also counts as a single byte.
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (len == 1 || i + len > s.size()) {
    cp = c;
    return 1;
  }
  // The mask keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four. C2 A0 gives 2, then (2 << 6) | 0x20 = 0xA0, the no-break space.
  cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return len;
}

// Takes a code point, not a byte, so callers decode with utf8_at first.
bool is_unicode_space(unsigned cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_token_char(char c) { return is_alnum(c) || c == '-' || c == '_'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// A keyword found at `at` starts a word when nothing alphanumeric stands before it, or when a
// lower-case letter is followed by the keyword's upper-case first letter (deviceToken, accessToken).
bool starts_word(std::string_view s, std::size_t at) {
  // An underscore is not alphanumeric, so "my_token" matches, while the "pin" in "shipping" does
  // not. Needs the text in its original case.
  if (at == 0 || !is_alnum(s[at - 1])) return true;
  return is_lower(s[at - 1]) && is_upper(s[at]);
}

std::string hide_urls(std::string_view s) {
  static constexpr std::string_view kSchemes[] = {"http://", "https://", "brivantis://"};
  std::string out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t best = std::string_view::npos;
    // Finds the leftmost scheme of the three; npos is the largest value, so a scheme that is
    // absent never wins.
    for (auto scheme : kSchemes) best = std::min(best, s.find(scheme, pos));
    if (best == std::string_view::npos) break;
    out.append(s.substr(pos, best - pos));
    std::size_t i = best;
    while (i < s.size()) {
      unsigned cp;
      std::size_t len = utf8_at(s, i, cp);
      // Only whitespace or a quote ends the address, so punctuation directly after it disappears
      // into the marker.
      if (is_unicode_space(cp) || cp == '"' || cp == '\'') break;
      i += len;
    }
    out.append("[url]");
    pos = i;
  }
  out.append(s.substr(std::min(pos, s.size())));
  return out;
}

std::string hide_device_tokens(std::string_view s) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t at = s.find(kDeviceTokenPrefix, pos);
    if (at == std::string_view::npos) break;
    out.append(s.substr(pos, at - pos));
    // The prefix is replaced even when no token character follows it.
    std::size_t i = at + kDeviceTokenPrefix.size();
    while (i < s.size() && is_token_char(s[i])) ++i;
    out.append("[device-token]");
    pos = i;
  }
  out.append(s.substr(pos));
  return out;
}

// The end of a plain credential value: the first whitespace, comma, semicolon or double quote.
std::size_t plain_value_end(std::string_view s, std::size_t i) {
  // Moves on by whole characters, so a Unicode space also ends the value. Returns i itself when
  // the value is empty.
  while (i < s.size() && !is_ascii_space(s[i]) && s[i] != ',' && s[i] != ';' && s[i] != '"') {
    unsigned cp;
    std::size_t len = utf8_at(s, i, cp);
    if (is_unicode_space(cp)) break;
    i += len;
  }
  return i;
}

// Byte offsets into the text, with end one past the last hidden byte.
struct Range {
  std::size_t start, end;
};

// Works in two phases: each keyword first collects the ranges of its values, then one pass
// replaces them. The text stays unchanged during the search, so the offsets remain valid.
std::string hide_credentials(std::string_view s) {
  static constexpr std::string_view kKeywords[] = {"authorization", "cookie", "password", "secret", "token", "pin"};
  static constexpr std::string_view kAuthSchemes[] = {"bearer", "basic", "digest", "negotiate", "token"};
  std::string lower(s);
  // Lowers ASCII letters only, which keeps the length, so a position in lower is the same position
  // in s.
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  std::vector<Range> ranges;
  for (auto kw : kKeywords) {
    std::size_t from = 0;
    for (;;) {
      std::size_t at = lower.find(kw, from);
      if (at == std::string::npos) break;
      // Moved on before the checks, so that each continue below resumes after this keyword and the
      // loop ends.
      from = at + kw.size();
      if (!starts_word(s, at)) continue;
      std::size_t i = at + kw.size();
      if (i < s.size() && s[i] == '"') ++i;  // a quoted key: "password": "x"
      while (i < s.size() && is_ascii_space(s[i])) ++i;
      if (i >= s.size()) break;
      // Without a separator the keyword is an ordinary word: "token expired" stays as it is.
      if (s[i] != '=' && s[i] != ':') continue;
      ++i;
      while (i < s.size() && is_ascii_space(s[i])) ++i;
      if (i >= s.size()) break;
      std::size_t start = i, end;
      if (s[i] == '"') {
        // A quoted value runs to its closing quote.
        start = i + 1;
        // A backslash takes the next character with it, so an escaped quote does not end the
        // value.
        end = start;
        while (end < s.size() && s[end] != '"') end += (s[end] == '\\' && end + 1 < s.size()) ? 2 : 1;
        end = std::min(end, s.size());
      } else {
        end = plain_value_end(s, start);
        // "Authorization: Bearer <credential>": the scheme stays, the credential is hidden.
        std::string_view word = std::string_view(lower).substr(start, end - start);
        bool scheme = std::find(std::begin(kAuthSchemes), std::end(kAuthSchemes), word) != std::end(kAuthSchemes);
        if (scheme && end < s.size() && s[end] == ' ') {
          std::size_t cred = end;
          while (cred < s.size() && s[cred] == ' ') ++cred;
          std::size_t cred_end = plain_value_end(s, cred);
          // With nothing after the scheme word, the word is itself the value and is hidden:
          // "password: basic" becomes "password: [redacted]".
          if (cred_end > cred) {
            start = cred;
            end = cred_end;
          }
        }
        // "Cookie: a=1; b=2": every pair of the header is hidden, not only the first.
        if (kw == "cookie") {
          // Each round extends end over one more "; name=value" and stops at anything else: "a=1;
          // b=2; c" is hidden up to the 2, and "; c" stays.
          for (;;) {
            std::size_t j = end;
            if (j >= s.size() || s[j] != ';') break;
            ++j;
            while (j < s.size() && s[j] == ' ') ++j;
            std::size_t name_end = j;
            while (name_end < s.size() && is_token_char(s[name_end])) ++name_end;
            if (name_end == j || name_end >= s.size() || s[name_end] != '=') break;
            end = plain_value_end(s, name_end + 1);
          }
        }
      }
      ranges.push_back({start, end});
      from = std::max(from, end);
    }
  }
  // The ranges were collected keyword by keyword, but the pass below needs them in text order.
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
  std::string out;
  std::size_t pos = 0;
  for (const Range& r : ranges) {
    // Skips empty values and ranges that begin inside one already replaced. In "Cookie: token=abc;
    // b=2" the cookie range covers 8 to 22, so the token range at 14 is dropped and one marker
    // remains.
    if (r.end <= r.start || r.start < pos) continue;
    out.append(s.substr(pos, r.start - pos));
    out.append("[redacted]");
    pos = r.end;
  }
  out.append(s.substr(pos));
  return out;
}

// Hyphen and full stop are not trimmed, so they stay part of the word at either end.
bool is_ascii_punct_trimmed(char c) {
  return c != '-' && c != '.' &&
         ((c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~'));
}

std::string hide_emails(std::string_view s) {
  std::string out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    // Splits at the plain space only and keeps it in the piece, so the spacing survives. Words
    // joined by a tab or line break form one piece and are replaced together.
    std::size_t sp = s.find(' ', pos);
    std::size_t piece_end = sp == std::string_view::npos ? s.size() : sp + 1;
    std::string_view piece = s.substr(pos, piece_end - pos);
    pos = piece_end;
    // Trailing whitespace (any Unicode whitespace).
    std::size_t body_end = piece.size();
    for (;;) {
      std::size_t k = body_end;
      if (k == 0) break;
      // Steps back over continuation bytes to the start of the last character, so a three-byte
      // space such as U+3000 is tested as a whole.
      std::size_t start = k - 1;
      while (start > 0 && (static_cast<unsigned char>(piece[start]) & 0xC0) == 0x80) --start;
      unsigned cp;
      utf8_at(piece, start, cp);
      if (!is_unicode_space(cp)) break;
      body_end = start;
    }
    std::string_view body = piece.substr(0, body_end);
    std::string_view trail = piece.substr(body_end);
    std::size_t a = 0, b = body.size();
    while (a < b && is_ascii_punct_trimmed(body[a])) ++a;
    while (b > a && is_ascii_punct_trimmed(body[b - 1])) --b;
    std::string_view core = body.substr(a, b - a);
    // An "@" and a full stop anywhere in the trimmed word are enough; no further address syntax is
    // checked.
    if (!core.empty() && core.find('@') != std::string_view::npos && core.find('.') != std::string_view::npos) {
      std::string replaced;
      std::size_t p = 0;
      // Replaces the trimmed word within the body, so brackets or commas around it remain. The
      // word is not empty, so p advances each time.
      for (;;) {
        std::size_t at = body.find(core, p);
        if (at == std::string_view::npos) break;
        replaced.append(body.substr(p, at - p));
        replaced.append("[email]");
        p = at + core.size();
      }
      replaced.append(body.substr(p));
      out.append(replaced);
    } else {
      out.append(body);
    }
    out.append(trail);
  }
  return out;
}

std::string cut_to_limit(std::string s) {
  if (s.size() <= kMaxBytes) return s;
  // s[cut] is the first byte dropped; if it continues a character, the cut moves back to that
  // character's start. With a two-byte character at 3999 and 4000, 3999 bytes remain.
  std::size_t cut = kMaxBytes;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  s.resize(cut);
  return s;
}

std::string timestamp_now() {
  auto ms = timefmt::now_ms();
  // Without a clock reading the stamp is that of second 0, and the entry is still written.
  return timefmt::rfc3339_utc_seconds(ms ? *ms / 1000 : 0);
}

// The text of a thrown value: what() of an exception, a thrown string, else "panic".
std::string exception_text(const std::exception_ptr& error) {
  std::string text = "panic";
  // rethrow_exception must not be given a null pointer. Rethrowing is how the handlers below learn
  // the type of the thrown value.
  if (!error) return text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& ex) {
    text = ex.what();
  } catch (const std::string& s) {
    text = s;
  } catch (const char* s) {
    text = s;
  } catch (...) {
    text = "panic";  // any other thrown value
  }
  return text;
}

[[noreturn]] void on_terminate() {
  // Null when terminate was reached without an exception in flight, for example by destroying a
  // joinable thread.
  std::exception_ptr e = std::current_exception();
  std::string text = e ? exception_text(e) : std::string("terminate called without an active exception");
  // The throw site is gone by now: the location is the terminate handler's own.
  panic_hook(text, std::source_location::current());
  // A terminate handler must not return.
  std::abort();
}

}  // namespace

// URLs go first, so a credential or "@" inside one vanishes with the whole address. The
// "[device-token]" marker contains the keyword "token", but the bracket after it is no separator,
// so the credential pass does not take it for a key.
std::string sanitize(std::string_view text) {
  std::string s = hide_urls(text);
  s = hide_device_tokens(s);
  s = hide_credentials(s);
  s = hide_emails(s);
  return cut_to_limit(std::move(s));
}

// One line of standard error: a line break or other control character inside a text becomes a space,
// so that a reader of the stream (the user's journal under the service unit) sees one entry a line.
namespace {
std::string one_line(std::string text) {
  // The cast keeps UTF-8 bytes from 0x80 up out of the test; as signed chars they would be
  // negative and turn into spaces.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}
}  // namespace

namespace {
// A line for standard error, with the priority in front when the journal reads it.
void write_stderr_line(int level, const std::string& line) {
  // Level 3 puts "<3>" in front. The finished line goes out in one direct write, with no stdio
  // buffer that std::abort could leave unflushed.
  const std::string out = platform::stderr_is_journal() ? "<" + std::to_string(level) + ">" + line : line;
  (void)!::write(2, out.data(), out.size());
}
}  // namespace

// Syslog levels: 6 is informational, 4 a warning, 3 an error. A kind not listed, "panic" included,
// counts as an error.
int priority(std::string_view kind) {
  if (kind == "upgrade" || kind == "auto-update") return 6;
  if (kind == "kiosk-settings" || kind == "event-cleanup" || kind == "session-save") return 4;
  return 3;
}

void write_entry(std::string_view kind, std::string_view message) {
  std::string k = sanitize(kind);
  std::string m = sanitize(message);
  const std::string stamp = timestamp_now();
  // A failed insert is not passed on to the caller; it only changes the line written below.
  auto r = store::insert_crash_entry(stamp, k, m);
  // Every entry also goes to standard error, already cleaned; a lost row says why.
  std::string line = r ? stamp + " " + one_line(k) + ": " + one_line(m) + "\n"
                       : "crash log: " + one_line(r.error().text) + ": " + one_line(k) + ": " + one_line(m) + "\n";
  // The level is chosen from the kind as given, since cleaning could alter the name.
  write_stderr_line(priority(kind), line);
}

// The text is not passed through sanitize, so the caller must leave out private data.
void write_line(int priority, std::string_view text) {
  write_stderr_line(priority, one_line(std::string(text)) + "\n");
}

void panic_hook(std::string_view payload, const std::source_location& where) {
  std::string file = where.file_name();
  if (auto slash = file.find_last_of('/'); slash != std::string::npos) file = file.substr(slash + 1);
  std::string message = std::string(payload) + " at " + file + ":" + std::to_string(where.line());
  write_entry("panic", message);
}

void report_exception(const std::exception_ptr& error, const std::source_location& where) {
  panic_hook(exception_text(error), where);
}

void init() {
  // A missing table does not stop the start: the handler is still installed, and entries still
  // reach standard error.
  if (auto r = store::ensure_crash_log_table(); !r) {
    write_stderr_line(3, "crash log: " + one_line(r.error().text) + "\n");
  }
  std::set_terminate(on_terminate);
}

}  // namespace crash_log
