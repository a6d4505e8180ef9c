/*
 * Composes photos with Templates into MP4 or GIF clips, then lists, exports and uploads the saved
 * recordings. Both renderers write to a temporary name and give the clip its real name only once
 * it is complete, so a failure midway leaves nothing at the output. Recordings live in one folder
 * per account and event, and the UUID in a file's name is what listing, uploading and the Gallery
 * link all start from. A successful upload leaves a marker file holding the link, which the link
 * lookup later compares with a freshly built one.
 */
#include "clips/animated.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/fsutil.h"
#include "clips/clip_encoders.h"
#include "cloud/api_upload.h"
#include "results/result_identity.h"
#include "templates/composition.h"
#include "templates/template_edit.h"

namespace animated {

namespace {

using result_identity::Uuid;

// Moves `from` to the name `to` only when nothing has that name yet: an existing file, a link
// included, is never replaced (EEXIST).
core::Status rename_no_replace(const fs::path& from, const fs::path& to) {
  // The kernel tests and renames in one step, so no other process can create the name in between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
    // A file system without the flag: link() never replaces a name either.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return {};
    }
    // The error from link() replaces the first one, so a taken name is still reported as EEXIST
    // here.
    err = errno;
  }
  return core::fail(core::Error::from_errno(err, to.string()));
}

// A clip's output is created new: a file (or link) already at its name fails the clip before any work.
core::Status output_absent(const fs::path& output) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present too. This is only
  // the early test; the rename in commit() decides in the end.
  if (fs::exists(fs::symlink_status(output, ec))) return core::fail(core::Error::from_errno(EEXIST, output.string()));
  return {};
}

// A clip in the making: a hidden temporary name beside the output, removed unless the clip is
// moved into place; the move never replaces a file that appeared at the output's name meanwhile.
class PendingClip {
 public:
  explicit PendingClip(const fs::path& output) : output_(output), temp_(fsutil::temp_path_beside(output)) {}
  // Two copies would share one temporary name, and the first to be destroyed would remove the
  // other's file.
  PendingClip(const PendingClip&) = delete;
  PendingClip& operator=(const PendingClip&) = delete;
  ~PendingClip() {
    if (!done_) {
      std::error_code ec;
      fs::remove(temp_, ec);
    }
  }
  const fs::path& temp() const { return temp_; }
  core::Status commit() {
    if (auto moved = rename_no_replace(temp_, output_); !moved) return moved;
    // Set only after the move succeeded, so a failed commit still has its temporary file removed
    // by the destructor.
    done_ = true;
    return {};
  }

 private:
  fs::path output_;
  fs::path temp_;
  bool done_ = false;
};

// An MP4 clip encoded while its frames are composed, frame k shown as sample k: only the frame on
// show is kept. The size is the first frame's, rounded up to even sides.
class StreamedClip {
 public:
  // `fps` must not be zero, since add() divides by it; both callers clamp it to at least 1.
  // `frames` is the number of frames the caller plans to add, and it is passed to the writer with
  // each frame.
  StreamedClip(const fs::path& output, std::uint32_t fps, std::uint64_t frames)
      : clip_(output), fps_(fps), frames_(frames) {}
  core::Status add(const image::RgbaImage& composed) {
    // The writer is created on the first frame because the clip's size is not known earlier. Later
    // frames are converted to that same size.
    if (!writer_) {
      width_ = even_up(composed.width);
      height_ = even_up(composed.height);
      auto writer = Mp4Writer::create(clip_.temp(), width_, height_, fps_);
      if (!writer) return std::unexpected(writer.error());
      writer_.emplace(std::move(*writer));
    }
    // Start time in units of 100 ns. At 30 fps frames 1, 2 and 3 start at 333333, 666666 and
    // 1000000: multiplying the count before dividing keeps rounding errors from adding up.
    const std::uint64_t time = count_ * 10'000'000ull / fps_;
    if (auto ok = writer_->add_frame(time, rgba_to_yuv420(composed, width_, height_), frames_); !ok) return ok;
    ++count_;
    return {};
  }
  std::uint64_t count() const { return count_; }
  // Needs at least one successful add(), as there is no writer before that; callers test count()
  // first. The writer finishes the file before the commit gives it its final name.
  core::Status finish() {
    if (auto ok = writer_->finish(count_); !ok) return ok;
    return clip_.commit();
  }

 private:
  // Declared before the writer and so destroyed after it: on failure the writer goes first, then
  // the temporary file is removed.
  PendingClip clip_;
  std::uint32_t fps_;
  std::uint64_t frames_;
  std::optional<Mp4Writer> writer_;
  std::uint32_t width_ = 0, height_ = 0;
  std::uint64_t count_ = 0;
};

// The ids become folder names, so neither "/" nor "." is allowed: an id such as ".." cannot lead
// out of the results folder.
bool is_scope_id(std::string_view id) {
  return !id.empty() && id.size() <= 100 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Case matters: "x.MP4" is not taken for a recording.
bool clip_extension(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".mp4" || ext == ".gif";
}

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The recording's id: its stem as a UUID, when it is one.
std::optional<Uuid> recording_id(const fs::path& recording) {
  if (!clip_extension(recording)) return std::nullopt;
  return Uuid::parse(recording.stem().string());
}

// Built from the stem alone, so "x.mp4" and "x.gif" would share the marker "x.gallery".
fs::path marker_path(const fs::path& recording) {
  return recording.parent_path() / (recording.stem().string() + ".gallery");
}

// A symbolic link is not followed and gives false, as does a missing file or a failed query.
bool is_plain_file(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

// The "id" of a Gallery result reply: letters, digits, "-", "_" and "~".
bool is_gallery_id(const api::Json& reply, std::string& out) {
  if (!reply.is_object()) return false;
  auto it = reply.find("id");
  if (it == reply.end() || !it->is_string()) return false;
  const std::string& id = it->get_ref<const std::string&>();
  if (id.empty()) return false;
  for (char c : id) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~';
    if (!ok) return false;
  }
  out = id;
  return true;
}

// Writes the link to a fresh "<uuid>.tmp" in the folder and renames it to the marker; any failure
// removes the temporary file and is otherwise ignored.
void remember_link(const fs::path& folder, const fs::path& marker, const std::string& link) {
  // In the marker's own folder, so the rename stays within one file system and readers see either
  // the old marker or the full new one.
  const fs::path temp = folder / (Uuid::new_v4().hyphenated() + ".tmp");
  auto fd = fsutil::create_new_file(temp, 0600);
  if (!fd) return;
  bool ok = true;
  std::size_t done = 0;
  // write() may take only part of the text, so the loop goes on from `done`; an interrupted call
  // is repeated.
  while (ok && done < link.size()) {
    ssize_t n = ::write(*fd, link.data() + done, link.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // Flushed to disk before the rename, so the marker's name is not given to data that is still
  // unwritten.
  if (ok && ::fsync(*fd) != 0) ok = false;
  if (::close(*fd) != 0) ok = false;
  std::error_code ec;
  if (ok) fs::rename(temp, marker, ec);
  if (!ok || ec) fs::remove(temp, ec);
}

}  // namespace

// ---- Templates ----

// The Template is checked and resized as the Template editor would do it: a session opened on it
// refuses a canvas that is not 1 to 20000 pixels a side or has no list of slots, and its canvas
// resize scales every slot and layer with the canvas.
std::expected<templates::TemplatePackage, std::string> fit_animated_template(templates::TemplatePackage package) {
  auto editor = template_edit::TemplateEditor::open({}, *package.document);
  if (!editor) return std::unexpected(std::string("Invalid Animated Template"));
  const auto [w, h] = template_edit::canvas_size(*editor);
  // Fits the longer side to 640: a 1280x1920 canvas gets scale 1/3 and becomes 427x640.
  const double scale = 640.0 / static_cast<double>(std::max(w, h));
  // A canvas whose longer side is 640 or less is returned as it came, never enlarged.
  if (scale >= 1.0) return package;
  // The floor of 1 matters for extreme shapes: 10x20000 scales by 0.032, and the width 0.32 would
  // round to 0.
  const auto width =
      static_cast<std::uint64_t>(std::max<std::int64_t>(1, std::llround(static_cast<double>(w) * scale)));
  const auto height =
      static_cast<std::uint64_t>(std::max<std::int64_t>(1, std::llround(static_cast<double>(h) * scale)));
  if (!template_edit::resize_canvas(*editor, width, height))
    return std::unexpected(std::string("Cannot resize Animated Template"));
  package.document = std::move(*editor->document);
  return package;
}

// ---- Live-motion clip ----

core::Status compose_live_clip(const std::vector<LiveShot>& shots, const std::vector<templates::TemplatePackage>& tpls,
                               std::uint32_t fps, const fs::path& output) {
  std::size_t total = 0;
  for (const auto& s : shots) total += s.size();
  if (shots.empty() || tpls.empty() || total < 2) return fail_text("Live motion needs at least two frames");
  if (auto absent = output_absent(output); !absent) return absent;
  // The rate is kept within 1 to 60: 0 becomes 1, 90 becomes 60.
  const std::uint32_t rate = fps == 0 ? 1 : std::min<std::uint32_t>(fps, 60);
  StreamedClip clip(output, rate, total);
  for (std::size_t k = 0; k < shots.size(); ++k) {
    // The Template changes per shot, not per frame: with two Templates, shots 0 and 2 use the
    // first and shot 1 the second.
    const templates::TemplatePackage& tpl = tpls[k % tpls.size()];
    for (const auto& photo : shots[k]) {
      auto composed = composition::compose_result(tpl, photo);
      // Returning here destroys `clip`, which removes the partly written file.
      if (!composed) return fail_text(composed.error().to_text());
      if (auto ok = clip.add(*composed); !ok) return ok;
    }
  }
  if (clip.count() == 0) return fail_text("Live clip has no frames");
  return clip.finish();
}

// ---- Animated Template output ----

std::vector<std::size_t> boomerang_order(std::size_t n) {
  std::vector<std::size_t> order;
  order.reserve(n >= 3 ? 2 * n - 2 : n);
  for (std::size_t i = 0; i < n; ++i) order.push_back(i);
  // The guard also keeps n - 2 from wrapping around for n below 2.
  if (n >= 3)
    for (std::size_t i = n - 2; i >= 1; --i) order.push_back(i);
  return order;
}

core::Status render_animated_output(const std::vector<image::RgbaImage>& shots,
                                    const std::vector<templates::TemplatePackage>& tpls, std::string_view extension,
                                    double frame_duration, const fs::path& output) {
  if (shots.empty() || tpls.empty()) return fail_text("Animated output needs shots and Templates");
  if (auto absent = output_absent(output); !absent) return absent;
  // Infinity and NaN both become 0.75; NaN has to be caught first because clamp would pass it
  // through.
  const double p = std::isfinite(frame_duration) ? std::clamp(frame_duration, 0.75, 2.0) : 0.75;
  const std::vector<std::size_t> order = boomerang_order(shots.size());
  // The Template follows the position in the playing order, not the shot. With 4 shots and 3
  // Templates, shot 1 appears at positions 1 and 5, with Templates 1 and 2.
  auto compose_at = [&](std::size_t i) { return composition::compose_result(tpls[i % tpls.size()], shots[order[i]]); };

  if (extension == "gif") {
    PendingClip clip(output);
    auto writer = BufferedWriter::create_new(clip.temp());
    if (!writer) return std::unexpected(writer.error());
    // GIF delays count hundredths of a second: 0.75 s gives 75 and the longest, 2 s, gives 200,
    // well within 16 bits.
    const auto delay = static_cast<std::uint16_t>(std::lround(p * 100));
    std::uint32_t width = 0, height = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      auto composed = compose_at(i);
      if (!composed) return fail_text(composed.error().to_text());
      // The first composed frame sets the screen size, so the header has to wait for it.
      if (i == 0) {
        width = composed->width;
        height = composed->height;
        if (auto ok = write_gif_header(*writer, width, height); !ok) return ok;
      }
      // Every frame covers the logical screen exactly, as the MP4 output's frames do.
      if (auto ok = write_gif_frame(*writer, fit_by_edges(*composed, width, height), delay); !ok) return ok;
    }
    if (auto ok = writer->write_byte(kGifTrailer); !ok) return ok;
    // Buffered bytes must reach the file before commit() gives it the final name, or the clip
    // could appear cut short.
    if (auto ok = writer->flush(); !ok) return ok;
    return clip.commit();
  }

  const auto rate = static_cast<std::uint32_t>(std::clamp<long>(std::lround(1.0 / p), 1, 30));
  StreamedClip clip(output, rate, order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto composed = compose_at(i);
    if (!composed) return fail_text(composed.error().to_text());
    if (auto ok = clip.add(*composed); !ok) return ok;
  }
  if (clip.count() == 0) return fail_text("Animated output has no frames");
  return clip.finish();
}

// ---- recordings ----

core::Result<fs::path> recordings_folder(const fs::path& results_root, std::string_view account_id,
                                         std::string_view event_id) {
  // Both ids are checked before they are joined into a path. The folder itself is neither created
  // nor looked for.
  if (!is_scope_id(account_id) || !is_scope_id(event_id)) return fail_text("Invalid recording scope");
  return results_root / std::string(account_id) / std::string(event_id) / "Animated";
}

core::Result<std::vector<fs::path>> list_recordings(const fs::path& results_root, std::string_view account_id,
                                                    std::string_view event_id) {
  auto folder = recordings_folder(results_root, account_id, event_id);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  fs::directory_iterator it(*folder, ec);
  if (ec) {
    // A missing folder just means that nothing has been recorded yet, so the list is empty rather
    // than an error.
    if (ec == std::errc::no_such_file_or_directory) return std::vector<fs::path>{};
    return std::unexpected(core::Error::from_error_code(ec, folder->string()));
  }
  struct Entry {
    fs::file_time_type time;
    fs::path path;
  };
  std::vector<Entry> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    // Leaves out the other files kept here, such as ".png" previews, ".gallery" markers and ".tmp"
    // leftovers.
    if (!recording_id(p)) continue;
    // Kept apart from `ec`, so a file that vanishes during the listing is skipped without failing
    // the whole list.
    std::error_code e2;
    if (it->symlink_status(e2).type() != fs::file_type::regular || e2) continue;
    auto size = it->file_size(e2);
    if (e2 || size == 0) continue;
    auto time = it->last_write_time(e2);
    if (e2) continue;
    found.push_back({time, p});
  }
  // A failed increment turns the iterator into the end one and so ends the loop; this check keeps
  // a partial list from passing as complete.
  if (ec) return std::unexpected(core::Error::from_error_code(ec, folder->string()));
  // Newest first; equal times fall back to the path, in descending order, so the result does not
  // depend on the directory's order.
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.path > b.path;
  });
  std::vector<fs::path> out;
  out.reserve(found.size());
  for (auto& e : found) out.push_back(std::move(e.path));
  return out;
}

core::Status export_recording(const fs::path& recording, const fs::path& destination) {
  // The recording's own extension must be in lower case, but the destination may differ in case:
  // "x.mp4" can be exported to "copy.MP4".
  if (!clip_extension(recording) ||
      ascii_lower(destination.extension().string()) != ascii_lower(recording.extension().string()))
    return fail_text("Keep the recording's file extension");
  std::ifstream in(recording, std::ios::binary);
  if (!in) return std::unexpected(core::Error::from_errno(errno ? errno : ENOENT, recording.string()));
  // Created only after the recording has opened, so an unreadable recording leaves no empty
  // destination behind.
  auto fd = fsutil::create_new_file(destination);
  if (!fd) return std::unexpected(fd.error());
  // Closes and removes the partial copy. The error is built by the caller before close() or
  // remove() can change errno.
  auto fail_copy = [&](core::Error e) -> core::Status {
    ::close(*fd);
    std::error_code ec;
    fs::remove(destination, ec);
    return std::unexpected(std::move(e));
  };
  std::vector<char> buf(1 << 16);
  for (;;) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last read usually comes up short but still delivers data: 70000 bytes arrive as 65536
    // and then 4464. They are written before the end of file is tested.
    const std::streamsize got = in.gcount();
    for (std::streamsize done = 0; done < got;) {
      ssize_t n = ::write(*fd, buf.data() + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail_copy(core::Error::from_errno(errno ? errno : EIO, destination.string()));
      done += n;
    }
    // Tested before the general failure check, because a short read at the end of the file sets
    // the fail bit as well.
    if (in.eof()) break;
    if (!in) return fail_copy(core::Error::other(fmt::format("{}: read error", recording.string())));
  }
  if (::fsync(*fd) != 0) return fail_copy(core::Error::from_errno(errno, destination.string()));
  if (::close(*fd) != 0) {
    std::error_code ec;
    fs::remove(destination, ec);
    return std::unexpected(core::Error::from_errno(errno, destination.string()));
  }
  return {};
}

std::string io_error_text(const core::Error& error) { return error.text; }
std::string api_error_text(const api::ApiError& error) { return api::api_error_display(error); }

std::expected<std::string, std::string> upload_recording(api::ApiClient& client, const fs::path& results_root,
                                                         std::string_view account_id, std::string_view event_id,
                                                         const fs::path& recording) {
  using Fail = std::unexpected<std::string>;
  auto folder = recordings_folder(results_root, account_id, event_id);
  if (!folder) return Fail(io_error_text(folder.error()));
  // The paths are compared as written, without resolving links, and files in subfolders are
  // refused.
  if (recording.parent_path() != *folder) return Fail("Select a local Animated recording for this Event");
  auto id = recording_id(recording);
  if (!id || !is_plain_file(recording)) return Fail("Invalid recording ID");
  const result_identity::ResultIdentity identity = result_identity::recording_identity(*id);
  // Built before anything is sent, so an origin that gives no link stops the upload at the start.
  auto link = result_identity::result_share_url(client.origin, identity);
  if (!link) return Fail(io_error_text(link.error()));

  constexpr std::string_view kSizeText = "Recording must be nonempty and at most 25 MiB";
  auto bytes = fsutil::read_file(recording, kRecordingLimit, kSizeText);
  if (!bytes) return Fail(io_error_text(bytes.error()));
  if (bytes->empty()) return Fail(std::string(kSizeText));

  const std::vector<api::FormField> fields{
      {"userId", std::string(account_id)}, {"eventId", std::string(event_id)}, {"photoType", "event"},
      {"serverAssignedPrintId", "true"},   {"printId", identity.printId},      {"shareCode", identity.shareCode}};
  // recording_id() accepted only ".mp4" and ".gif", so the other branch is always a GIF.
  if (recording.extension() == ".mp4") {
    api::FormFile video{"resultVideo", "recording.mp4", "video/mp4", std::move(*bytes)};
    auto sent = api::post_multipart(client, "POST", "/api/results/animated-video", fields, video, kMp4PartLimit);
    if (!sent) return Fail(api_error_text(sent.error()));
  } else {
    fs::path preview = recording;
    // The preview sits beside the GIF under the same stem: "x.gif" needs "x.png".
    preview.replace_extension(".png");
    if (!is_plain_file(preview)) return Fail("This GIF has no saved Gallery preview. Record it again to upload.");
    auto png = fsutil::read_file(preview, kPreviewPartLimit, "Invalid GIF Gallery preview");
    if (!png || png->empty()) return Fail("Invalid GIF Gallery preview");
    api::FormFile image{"image", "preview.png", "image/png", std::move(*png)};
    // A GIF takes two requests: the preview creates the result, then the GIF is attached to the id
    // found in the reply. If the second fails, no marker is written, so the recording does not
    // count as uploaded.
    auto created = api::post_multipart(client, "POST", "/api/results", fields, image, kPreviewPartLimit);
    if (!created) return Fail(api_error_text(created.error()));
    std::string gallery_id;
    if (!is_gallery_id(*created, gallery_id)) return Fail("Invalid Gallery result ID");
    api::FormFile gif{"animated", "recording.gif", "image/gif", std::move(*bytes)};
    // Both ids have passed their character checks by now, so each stays a single path segment.
    const std::string path = fmt::format("/api/results/{}/{}/animated", account_id, gallery_id);
    auto attached = api::post_multipart(client, "POST", path, {}, gif, kGifPartLimit);
    if (!attached) return Fail(api_error_text(attached.error()));
  }
  // Reached only when every request succeeded. Failing to save the marker does not fail the
  // upload; the caller still gets the link.
  remember_link(*folder, marker_path(recording), *link);
  return *link;
}

// Gives the link only if the marker holds exactly what this recording and `site_origin` produce
// now, so a marker saved for another origin does not count.
std::optional<std::string> recording_gallery_link(const fs::path& recording, std::string_view site_origin) {
  auto id = recording_id(recording);
  if (!id) return std::nullopt;
  auto link = result_identity::result_share_url(site_origin, result_identity::recording_identity(*id));
  if (!link) return std::nullopt;
  // Read with a bound: a marker longer than the link cannot match it.
  auto marker = fsutil::read_file(marker_path(recording), link->size() + 1);
  if (!marker || *marker != *link) return std::nullopt;
  return *link;
}

}  // namespace animated
