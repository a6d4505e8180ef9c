/*
 * Imports camera originals into per-event folders, lists them, and finds the file to load for one
 * image. Import checks the source, copies it under a fresh id through a ".pending" name, flushes
 * file and folder, and only then writes a JSON record to the document store under a `metadata`
 * path; that record is what makes the image exist for readers. Listing goes the other way, from
 * the files in `originals` to their records, and leaves out an image whose record is absent,
 * unreadable as JSON or at odds with its files. Capture feeds a temporary JPEG through import, and
 * loading searches the listing. The mutable state shared here is two test hooks behind one mutex.
 */
#include "studio/originals.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/fsutil.h"
#include "base/ids.h"
#include "base/jsonutil.h"
#include "base/textutil.h"
#include "base/timefmt.h"
#include "base/uuid.h"
#include "core/core.h"
#include "store/store.h"
#include "studio/tone_recipe.h"

namespace studio_store {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr const char* kBadIds = "Invalid Studio account or Event";
constexpr const char* kSymlink = "Studio directory is a symlink";
constexpr const char* kBadFile = "Invalid Studio original file";
constexpr const char* kChanged = "Studio original changed during copy";

// Guards both hooks below. It is held only to set or copy a hook, not while one runs, so a hook
// may itself call the setters without deadlock.
std::mutex g_hook_lock;
std::function<void()> g_before_record;
std::function<void(const fs::path&)> g_during_copy;

// Owns one descriptor and closes it at scope end; a negative value means none. A copy would close
// the same number twice, so an Fd stays in the scope that opened it.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Decodes each sequence from its lead byte. For C3 A9, C3 >> 5 is 6, so n is 2 and cp starts as 3;
// A9 adds its low six bits, giving 0xE9. A stray continuation byte or a sequence cut off by the
// end of the text is refused; empty text is valid.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = cp << 6 | (d & 0x3f);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF. C0 AF, for example, decodes to
    // 0x2F, which belongs in one byte, so the n == 2 test rejects it.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += n;
  }
  return true;
}

// The name rule: valid text, at most 255 bytes, no C0 or C1 control character and no DEL.
bool valid_filename(std::string_view s) {
  if (s.empty() || s.size() > 255 || !valid_utf8(s)) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return false;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F. The lead byte has to be tested too, because
    // bytes 80 to 9F are also ordinary continuation bytes of other characters. C2 A0, the no-break
    // space, passes.
    if (c == 0xc2 && i + 1 < s.size()) {
      const unsigned char d = static_cast<unsigned char>(s[i + 1]);
      if (d >= 0x80 && d <= 0x9f) return false;
    }
  }
  return true;
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// lstat: the entry's own kind and size.
struct OwnInfo {
  bool link = false, dir = false, regular = false;
  std::uint64_t size = 0;
};
core::Result<OwnInfo> own_info(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return core::fail(core::Error::from_errno(errno, p.string()));
  return OwnInfo{S_ISLNK(st.st_mode), S_ISDIR(st.st_mode), S_ISREG(st.st_mode), std::uint64_t(st.st_size)};
}

// The fraction has no digits, three, six or nine, whichever is the shortest group that loses
// nothing: 120,000,000 ns gives ".120", 1,500,000 ns gives ".001500", and a whole second gives
// nothing.
std::string imported_at_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  const std::int64_t secs = ns / 1'000'000'000, frac = ns % 1'000'000'000;
  std::string text = timefmt::rfc3339_utc_seconds(secs);
  std::string f;
  if (frac != 0) {
    if (frac % 1'000'000 == 0)
      f = fmt::format(".{:03}", frac / 1'000'000);
    else if (frac % 1000 == 0)
      f = fmt::format(".{:06}", frac / 1000);
    else
      f = fmt::format(".{:09}", frac);
  }
  // The fraction goes before the last six characters, so the formatted time has to end in a
  // six-character offset such as "+00:00".
  return text.insert(text.size() - 6, f);
}

// Flushes the folder's entries. fsync on a file covers its contents, but a new or renamed name is
// part of the folder and needs its own flush.
core::Status sync_dir(const fs::path& dir) {
  Fd d{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd < 0 || ::fsync(d.fd) != 0) return core::fail(core::Error::from_errno(errno, dir.string()));
  return {};
}

// Copies `source` to the new file `target` and flushes it; the bytes copied must be `expected`. The
// source is opened without following a link and checked on the open descriptor.
core::Status copy_checked(const fs::path& source, const fs::path& target, std::uint64_t expected) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the S_ISREG test then
  // turns it away. With O_NOFOLLOW a link as the last path component fails with ELOOP, reported as
  // a bad file.
  Fd in{::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (in.fd < 0) {
    if (errno == ELOOP) return core::fail_other(kBadFile);
    return core::fail(core::Error::from_errno(errno, source.string()));
  }
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return core::fail(core::Error::from_errno(errno, source.string()));
  if (!S_ISREG(st.st_mode)) return core::fail_other(kBadFile);
  // `expected` is the size seen when the path was checked. Comparing it with the open descriptor
  // catches a file that was replaced or resized in between.
  if (std::uint64_t(st.st_size) != expected) return core::fail_other(kChanged);
  // A failure after this point leaves a partial target behind; import_original removes it.
  auto out_fd = fsutil::create_new_file(target, 0644);
  if (!out_fd) return core::fail(out_fd.error());
  Fd out{*out_fd};
  std::vector<char> buf(1 << 20);
  std::uint64_t copied = 0;
  // One byte over the limit is enough to notice a source that keeps growing: the loop stops there,
  // and the count then differs from `expected`, which import_original has already held to
  // kMaxOriginalBytes.
  const std::uint64_t cap = kMaxOriginalBytes + 1;
  bool first_chunk = true;
  while (copied < cap) {
    const std::size_t want = std::size_t(std::min<std::uint64_t>(buf.size(), cap - copied));
    const ssize_t n = ::read(in.fd, buf.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::fail(core::Error::from_errno(errno, source.string()));
    }
    if (n == 0) break;
    // write may take fewer bytes than asked, so the rest of the chunk is offered again from
    // `done`.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.fd, buf.data() + done, std::size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return core::fail(core::Error::from_errno(errno, target.string()));
      }
      done += w;
    }
    copied += std::uint64_t(n);
    // The hook runs once per copied file, after its first chunk is written, so a test can alter
    // the source while the copy is under way.
    if (first_chunk) {
      first_chunk = false;
      std::function<void(const fs::path&)> hook;
      {
        std::lock_guard<std::mutex> g(g_hook_lock);
        hook = g_during_copy;
      }
      if (hook) hook(source);
    }
  }
  if (copied != expected) return core::fail_other(kChanged);
  // Flushed before the caller renames it, so the final name is not given to data that has yet to
  // reach the disk.
  if (::fsync(out.fd) != 0) return core::fail(core::Error::from_errno(errno, target.string()));
  return {};
}

// Both names lie in the same folder, so the rename is a single step and the final name does not
// show a half-written file. An existing file at `to` would be replaced.
core::Status rename_into_place(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return core::fail(core::Error::from_errno(errno, to.string()));
  return {};
}

// Checks a record against the id taken from the file name and against the files themselves. A
// record that fails is skipped by list_originals.
bool valid_record(const Original& r, const std::string& stem, const fs::path& originals) {
  if (r.version != 1 || r.id != stem || r.bytes < 1 || r.bytes > kMaxOriginalBytes || !valid_filename(r.filename))
    return false;
  static const char* kExts[] = {"jpeg", "cr2", "cr3", "nef", "dng", "jpg"};
  bool ext_ok = false;
  // The stored name must be exactly the id plus a known extension. As load_original joins this
  // name to the folder, a record holding "../x.jpg" or another image's file is refused here.
  for (const char* e : kExts) ext_ok = ext_ok || r.original_file == r.id + "." + e;
  if (!ext_ok) return false;
  auto main = own_info(originals / r.original_file);
  if (!main || main->dir || main->link || main->size != r.bytes) return false;
  if (r.companion_file) {
    if (*r.companion_file != r.id + ".jpg") return false;
    auto comp = own_info(originals / *r.companion_file);
    // The record holds no size for the companion, so only the allowed range can be checked, not an
    // exact match as for the main file.
    if (!comp || comp->dir || comp->link || comp->size < 1 || comp->size > kMaxOriginalBytes) return false;
  }
  return true;
}

}  // namespace

// Keys keep the order they are set in, and `companionFile` is left out when there is none. The
// `replace` handler turns invalid UTF-8 into U+FFFD, where the default handler would throw.
std::string original_to_json(const Original& r) {
  json j;
  j["version"] = r.version;
  j["id"] = r.id;
  j["filename"] = r.filename;
  j["originalFile"] = r.original_file;
  if (r.companion_file) j["companionFile"] = *r.companion_file;
  j["bytes"] = r.bytes;
  j["importedAt"] = r.imported_at;
  return j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// Checks form and types only; whether the values make sense and match the files is left to
// valid_record. Unknown keys are ignored.
core::Result<Original> original_from_json(std::string_view text) {
  auto parsed = jsonutil::parse_strict(text);
  if (!parsed) return core::fail(parsed.error());
  const auto& o = *parsed;
  if (!o.is_object()) return core::fail_other("invalid type: expected struct Original");
  // Required keys are tested first, so that the defaults passed to the getters below do not stand
  // in for a missing field.
  for (const char* k : {"version", "id", "filename", "originalFile", "bytes", "importedAt"})
    if (!o.contains(k)) return core::fail_other(fmt::format("missing field `{}`", k));
  Original r;
  auto version = jsonutil::get_u32(o, "version", 0);
  if (!version) return core::fail(version.error());
  // Tested before narrowing to eight bits: 257 would become 1 and pass for a supported version.
  if (*version > 255) return core::fail_other(fmt::format("invalid value: integer `{}`, expected u8", *version));
  r.version = std::uint8_t(*version);
  auto text_field = [&](const char* k, std::string& out) -> core::Status {
    auto v = jsonutil::get_string(o, k, "");
    if (!v) return core::fail(v.error());
    out = std::move(*v);
    return {};
  };
  if (auto s = text_field("id", r.id); !s) return core::fail(s.error());
  if (auto s = text_field("filename", r.filename); !s) return core::fail(s.error());
  if (auto s = text_field("originalFile", r.original_file); !s) return core::fail(s.error());
  if (auto s = text_field("importedAt", r.imported_at); !s) return core::fail(s.error());
  // An absent key and an explicit null both mean that there is no companion.
  if (auto it = o.find("companionFile"); it != o.end() && !it->is_null()) {
    if (!it->is_string()) return core::fail_other("invalid type for `companionFile`: expected a string");
    r.companion_file = it->get<std::string>();
  }
  auto bytes = jsonutil::get_u64(o, "bytes", 0);
  if (!bytes) return core::fail(bytes.error());
  r.bytes = *bytes;
  return r;
}

core::Result<fs::path> originals_root() {
  auto dir = core::app_data_dir();
  if (!dir) return core::fail(dir.error());
  return *dir / "studio-originals";
}

// Both ids become folder names, so they have to pass is_safe_id before they are joined to the
// root. The other functions build their event paths through this check.
core::Result<fs::path> event_dir(const fs::path& root, const std::string& account_id, const std::string& event_id) {
  if (!root.is_absolute() || !ids::is_safe_id(account_id, 128) || !ids::is_safe_id(event_id, 86))
    return core::fail_other(kBadIds);
  return root / account_id / event_id;
}

// Returns the size that import_original later hands to copy_checked as the expected byte count, so
// the check and the copy are tied together.
core::Result<std::uint64_t> check_source_file(const fs::path& path) {
  if (!path.is_absolute()) return core::fail_other("Studio source path must be absolute");
  auto info = own_info(path);
  if (!info) return core::fail(info.error());
  // Only a regular file: a link, a folder, a FIFO or a device is no camera file.
  if (info->link || !info->regular || info->size == 0 || info->size > kMaxOriginalBytes)
    return core::fail_other(kBadFile);
  return info->size;
}

// Returns the extension in lower case without its dot: "IMG_1.CR2" gives "cr2". One that is not
// valid UTF-8 becomes empty and is refused like an unknown format, as is a name without an
// extension.
core::Result<std::string> original_extension(const fs::path& path, bool companion) {
  std::string ext = path.extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  ext = valid_utf8(ext) ? lower_ascii(ext) : std::string();
  static const std::set<std::string> kOriginal = {"cr2", "cr3", "nef", "dng", "jpg", "jpeg"};
  static const std::set<std::string> kCompanion = {"jpg", "jpeg"};
  if (!(companion ? kCompanion : kOriginal).contains(ext))
    return core::fail_other("Unsupported Studio original format");
  return ext;
}

core::Status check_not_symlink(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // A path that does not exist yet is accepted, as on the first import for an event.
    // import_original therefore looks again once the folders exist.
    if (errno == ENOENT) return {};
    return core::fail(core::Error::from_errno(errno, path.string()));
  }
  if (S_ISLNK(st.st_mode)) return core::fail_other(kSymlink);
  return {};
}

// All arguments are checked before anything is created. From then on the import either returns a
// stored record or tries to remove the files it made; folders it created stay.
core::Result<Original> import_original(const fs::path& root, const std::string& account_id, const std::string& event_id,
                                       const fs::path& source, const std::optional<fs::path>& companion) {
  auto event = event_dir(root, account_id, event_id);
  if (!event) return core::fail(event.error());
  auto ext = original_extension(source, false);
  if (!ext) return core::fail(ext.error());
  auto size = check_source_file(source);
  if (!size) return core::fail(size.error());
  std::uint64_t companion_size = 0;
  if (companion) {
    if (auto e = original_extension(*companion, true); !e) return core::fail(e.error());
    auto cs = check_source_file(*companion);
    if (!cs) return core::fail(cs.error());
    companion_size = *cs;
  }
  // The source's name is kept only as text in the record. The stored files are named by the id, so
  // two imports of the same name do not collide.
  const std::string name = source.filename().string();
  if (!valid_filename(name)) return core::fail_other("Invalid Studio filename");

  const fs::path originals = *event / "originals", metadata = *event / "metadata", account = root / account_id;
  // This has to come before create_directories, which would follow an existing link and create
  // folders at its target.
  for (const fs::path& p : {root, account, *event, originals, metadata})
    if (auto s = check_not_symlink(p); !s) return core::fail(s.error());
  std::error_code ec;
  fs::create_directories(originals, ec);
  if (ec) return core::fail(core::Error::from_error_code(ec, originals.string()));
  // Second pass, now that the folders exist and a missing one is an error. `metadata` is not in
  // the list because it is not created on disk: it only forms part of the record's key in the
  // store.
  for (const fs::path& p : {root, account, *event, originals}) {
    auto info = own_info(p);
    if (!info) return core::fail(info.error());
    if (info->link) return core::fail_other(kSymlink);
  }

  const std::string id = uuid::new_v4();
  const fs::path final_main = originals / (id + "." + *ext), pending_main = originals / (id + "." + *ext + ".pending");
  const fs::path final_comp = originals / (id + ".jpg"), pending_comp = originals / (id + ".jpg.pending");
  const fs::path record_key = metadata / (id + ".json");
  Original record;
  record.id = id;
  record.filename = name;
  record.original_file = id + "." + *ext;
  if (companion) record.companion_file = id + ".jpg";
  record.bytes = *size;

  // The order matters: copy, rename, flush the folder, then write the record. A crash before the
  // last step leaves at most files without a record, which the listing skips; the reverse order
  // could leave a record whose files are gone.
  auto finish = [&]() -> core::Status {
    if (auto s = copy_checked(source, pending_main, *size); !s) return s;
    if (auto s = rename_into_place(pending_main, final_main); !s) return s;
    if (companion) {
      if (auto s = copy_checked(*companion, pending_comp, companion_size); !s) return s;
      if (auto s = rename_into_place(pending_comp, final_comp); !s) return s;
    }
    if (auto s = sync_dir(originals); !s) return s;
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> g(g_hook_lock);
      hook = g_before_record;
    }
    if (hook) hook();
    record.imported_at = imported_at_now();
    return store::put_setting(record_key, original_to_json(record));
  };
  // Removes pending and final names alike, since the failure may have come at any step. Removing a
  // file that does not exist is no error, and other removal errors are dropped so that the caller
  // sees the first failure.
  if (auto done = finish(); !done) {
    std::error_code ignored;
    for (const fs::path& p : {pending_main, final_main}) fs::remove(p, ignored);
    if (companion)
      for (const fs::path& p : {pending_comp, final_comp}) fs::remove(p, ignored);
    return core::fail(done.error());
  }
  return record;
}

// Goes through a real file so that a capture passes the same checks as an imported photo. Its
// generated name, such as "Capture-20250102-030405.jpg" in UTC, becomes the record's filename.
// Empty input is refused by import_original as a file of size zero.
core::Result<Original> capture_original(const fs::path& root, const std::string& account_id,
                                        const std::string& event_id, std::span<const std::uint8_t> jpeg) {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) return core::fail(core::Error::from_error_code(ec, "temporary folder"));
  const fs::path work = tmp / ("brivantis-studio-" + uuid::new_v4());
  fs::create_directories(tmp, ec);
  if (auto made = fsutil::make_private_dir(work); !made) return core::fail(made.error());
  const auto now = std::chrono::system_clock::now();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const timefmt::CivilTime t = timefmt::utc(secs * 1000);
  const fs::path file = work / fmt::format("Capture-{:04}{:02}{:02}-{:02}{:02}{:02}.jpg", t.year, t.month, t.day,
                                           t.hour, t.minute, t.second);
  core::Result<Original> result = core::fail_other("Studio capture not written");
  auto fd = fsutil::create_new_file(file, 0600);
  if (!fd) {
    result = core::fail(fd.error());
  } else {
    Fd out{*fd};
    bool ok = true;
    for (std::size_t done = 0; ok && done < jpeg.size();) {
      const ssize_t w = ::write(out.fd, jpeg.data() + done, jpeg.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        result = core::fail(core::Error::from_errno(errno, file.string()));
        ok = false;
      } else {
        done += std::size_t(w);
      }
    }
    // The descriptor is still open here, but write does not buffer in the program, so the import
    // sees every byte.
    if (ok) result = import_original(root, account_id, event_id, file, std::nullopt);
  }
  // The file goes first, because fs::remove deletes a folder only when it is empty.
  fs::remove(file, ec);
  fs::remove(work, ec);
  return result;
}

// Returns the newest import first. An event with no `originals` folder yet gives an empty list,
// not an error.
core::Result<std::vector<Original>> list_originals(const fs::path& root, const std::string& account_id,
                                                   const std::string& event_id) {
  auto event = event_dir(root, account_id, event_id);
  if (!event) return core::fail(event.error());
  const fs::path originals = *event / "originals", metadata = *event / "metadata", account = root / account_id;
  for (const fs::path& p : {root, account, *event, originals, metadata})
    if (auto s = check_not_symlink(p); !s) return core::fail(s.error());
  std::vector<Original> out;
  std::error_code ec;
  fs::directory_iterator it(originals, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return out;
    return core::fail(core::Error::from_error_code(ec, originals.string()));
  }
  std::set<std::string> seen;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return core::fail(core::Error::from_error_code(ec, originals.string()));
    const fs::path entry = it->path();
    const std::string stem = entry.stem().string();
    if (!valid_utf8(stem) || !parse_image_id(stem)) continue;
    auto info = own_info(entry);
    if (!info || info->link || info->dir || !info->regular) continue;
    // A raw file and its companion share a stem: "<id>.cr2" and "<id>.jpg" lead to one record,
    // which is read and listed once.
    if (!seen.insert(stem).second) continue;
    const fs::path key = metadata / (stem + ".json");
    // The key is also a path on disk, which the file fallback of read_document_limited may open. A
    // link there fails the whole listing instead of skipping one image.
    if (auto s = check_not_symlink(key); !s) return core::fail(s.error());
    auto text = read_document_limited(key, kMaxRecordBytes, "Studio original record too large");
    if (!text) {
      // The limit error is recognised by its text, so this string must stay identical to the one
      // passed above. Other read errors, such as an unavailable store, end the listing rather than
      // make images seem to vanish.
      if (text.error().is_not_found() || text.error().text == "Studio original record too large") continue;
      return core::fail(text.error());
    }
    auto record = original_from_json(*text);
    if (!record || !valid_record(*record, stem, originals)) continue;
    out.push_back(std::move(*record));
  }
  // A failed increment turns the iterator into the end iterator, so the loop simply stops. Without
  // this test a partial listing would pass for a complete one.
  if (ec) return core::fail(core::Error::from_error_code(ec, originals.string()));
  std::stable_sort(out.begin(), out.end(), [](const Original& a, const Original& b) {
    // Comparing text works for the times imported_at_now writes in UTC: '+' sorts before '.' and
    // before the digits, so "05+00:00" comes before "05.120+00:00", and that before
    // "05.120500+00:00". Equal times are ordered by id to keep the result stable between calls.
    if (a.imported_at != b.imported_at) return a.imported_at > b.imported_at;
    return a.id > b.id;
  });
  return out;
}

// Prefers the companion: an image stored as "<id>.cr2" with "<id>.jpg" yields the JPEG. Searching
// the listing means that the record and its files have been validated at the time of the call.
core::Result<fs::path> load_original(const fs::path& root, const std::string& account_id, const std::string& event_id,
                                     const std::string& image_id) {
  if (!parse_image_id(image_id)) return core::fail_other("Invalid Studio image ID");
  auto all = list_originals(root, account_id, event_id);
  if (!all) return core::fail(all.error());
  // Needs no check of its own: list_originals has already accepted the same arguments through
  // event_dir.
  auto event = event_dir(root, account_id, event_id);
  for (const auto& r : *all)
    if (r.id == image_id) return *event / "originals" / (r.companion_file ? *r.companion_file : r.original_file);
  return core::fail_not_found("Studio original not found");
}

// Leaves either a complete, flushed file or an error. A failed create returns before the unlink
// below, so a file already at `path` is not removed.
core::Status write_new_file_synced(const fs::path& path, std::span<const std::uint8_t> bytes) {
  auto fd = fsutil::create_new_file(path, 0644);
  if (!fd) return core::fail(fd.error());
  int err = 0;
  for (std::size_t done = 0; err == 0 && done < bytes.size();) {
    const ssize_t w = ::write(*fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0)
      err = errno;
    else
      done += std::size_t(w);
  }
  // The error is saved at once, because the close and unlink that follow may overwrite errno.
  if (err == 0 && ::fsync(*fd) != 0) err = errno;
  ::close(*fd);
  if (err != 0) {
    ::unlink(path.c_str());
    return core::fail(core::Error::from_errno(err, path.string()));
  }
  return {};
}

// Reads the store first and, when it has no row and `file_fallback` is set, the file at the same
// path under the same limit. A store that cannot be locked or queried is returned as an error and
// does not lead to the file.
core::Result<std::string> read_document_limited(const fs::path& key, std::size_t max_bytes, const char* too_large,
                                                bool file_fallback) {
  {
    auto ls = store::lock_store();
    if (!ls) return core::fail(ls.error());
    // The cast makes length count bytes; for text it counts characters, so "é" would be 1 instead
    // of 2. The CASE yields NULL above the limit, so an oversized document is reported by its
    // length without being fetched.
    auto st = ls->statement(
        "SELECT length(CAST(value AS BLOB)), CASE WHEN length(CAST(value AS BLOB)) <= ?2 THEN value END "
        "FROM settings WHERE key = ?1");
    if (!st) return core::fail(st.error());
    const std::string k = store::key_of(key);
    // SQLITE_TRANSIENT makes SQLite copy the key, as the cached statement outlives `k`.
    sqlite3_bind_text(*st, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(*st, 2, sqlite3_int64(max_bytes));
    const int rc = sqlite3_step(*st);
    if (rc == SQLITE_ROW) {
      const auto n = sqlite3_column_int64(*st, 0);
      // A document of exactly max_bytes is still accepted, matching the <= in the query.
      if (n < 0 || std::uint64_t(n) > max_bytes) {
        sqlite3_reset(*st);
        return core::fail_other(too_large);
      }
      const unsigned char* v = sqlite3_column_text(*st, 1);
      // The text belongs to the statement and is valid only until the reset, so it is copied
      // first. Resetting also ends the read, which a cached statement would otherwise hold open.
      std::string out(reinterpret_cast<const char*>(v), std::size_t(sqlite3_column_bytes(*st, 1)));
      sqlite3_reset(*st);
      return out;
    }
    if (rc != SQLITE_DONE) return core::fail(ls->last_error());
  }
  // The block above has ended, so the store's lock is released before any file is read.
  if (!file_fallback) return core::fail_not_found("setting not found");
  return fsutil::read_file(key, max_bytes, too_large);
}

namespace testing {
// An empty function removes the hook, since callers test it before the call. This one runs after
// the files are in place and before the record is written, where a test can observe or disturb a
// half-finished import.
void set_before_record(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(g_hook_lock);
  g_before_record = std::move(hook);
}
void set_during_copy(std::function<void(const fs::path&)> hook) {
  std::lock_guard<std::mutex> g(g_hook_lock);
  g_during_copy = std::move(hook);
}
}  // namespace testing

}  // namespace studio_store
