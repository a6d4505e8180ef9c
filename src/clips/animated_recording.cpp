/*
 * Films a camera for a bounded time and adds each frame to the clip as it arrives, so no list of
 * frames builds up in memory. record_animated_clip names the files and runs the camera loop with a
 * frame callback and a stop check, which share one RecordingControl. The callbacks return nothing,
 * so a frame failure is noted there, ends the loop and is read after the loop returns. The first
 * composed frame fixes the clip size and starts the clock. A scope guard deletes partial files
 * unless the final rename succeeds, and remove_abandoned_recordings sweeps up what a killed
 * process left behind.
 */
#include "clips/animated_recording.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/fsutil.h"
#include "clips/animated.h"
#include "image/codec.h"
#include "image/resample.h"
#include "results/result_identity.h"
#include "templates/composition.h"
#include "templates/template_sync.h"

namespace animated {

namespace {

// Both fields are needed: the flag makes recording_done end the capture, and the text makes
// record_animated_clip fail instead of saving a shortened clip.
void frame_failed(RecordingControl& control, std::string text) {
  control.error = std::move(text);
  control.failed = true;
}

// An empty result means the failure is already in the control, so callers just return.
std::optional<image::RgbaImage> compose(RecordingControl& control, const templates::TemplatePackage& tpl,
                                        const image::RgbaImage& frame) {
  auto composed = composition::compose_result(tpl, frame);
  if (!composed) {
    frame_failed(control, composed.error().to_text());
    return std::nullopt;
  }
  return std::move(*composed);
}

image::RgbaImage to_image(camera::PreviewFrame frame) {
  image::RgbaImage img;
  img.width = frame.width;
  img.height = frame.height;
  img.pixels = std::move(frame.pixels);
  return img;
}

// The camera loop with the frame work as its sink and the recording's stop check as its end.
template <class Take>
core::Status record_from_camera(const std::optional<std::string>& camera_id, RecordingControl& control, Take take) {
  // The callbacks borrow `control` and `take` by reference, so the sink must not be used after
  // this call.
  camera::FrameSink sink;
  // The clock is read before the frame is composed, so slow composition does not shift this
  // frame's place in the clip.
  sink.take = [&](camera::PreviewFrame f) { take(to_image(std::move(f)), RecordingClock::now()); };
  sink.done = [&] { return recording_done(control, RecordingClock::now()); };
  return camera::run_camera_frames(camera_id, sink);
}

// The recording's files: removed unless the clip was renamed into place.
class RecordingFiles {
 public:
  RecordingFiles(fs::path temp, fs::path final_path, std::optional<fs::path> preview)
      : temp_(std::move(temp)), final_(std::move(final_path)), preview_(std::move(preview)) {}
  // A copy would be a second owner whose destructor deletes the files of a clip still being
  // written.
  RecordingFiles(const RecordingFiles&) = delete;
  RecordingFiles& operator=(const RecordingFiles&) = delete;
  ~RecordingFiles() {
    if (done_) return;
    // Errors are ignored: a file that was never created is nothing to remove, and a destructor has
    // nobody to report to.
    std::error_code ec;
    fs::remove(temp_, ec);
    if (preview_) fs::remove(*preview_, ec);
  }
  core::Result<fs::path> commit() {
    std::error_code ec;
    // Both names are in the same folder, so the rename moves no data and the clip appears under
    // its final name in one step. If it fails, done_ stays false and the destructor removes the
    // temporary file.
    fs::rename(temp_, final_, ec);
    if (ec) return std::unexpected(core::Error::from_error_code(ec, final_.string()));
    done_ = true;
    return final_;
  }

 private:
  fs::path temp_, final_;
  std::optional<fs::path> preview_;
  bool done_ = false;
};

}  // namespace

bool recording_done(const RecordingControl& control, RecordingClock::time_point now) {
  if (control.failed || camera::stop_requested(control.stop)) return true;
  // A set deadline decides alone. take_gif_frame sets `deadline` and take_mp4_frame sets `start`,
  // so each kind of recording reaches its own rule.
  if (control.deadline) return now >= *control.deadline;
  if (control.start) {
    // The cast drops the fraction: with a duration of 3, 2.999 s counts as 2 and capture goes on,
    // while 3.000 s counts as 3 and ends it.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(now - *control.start).count();
    return whole >= static_cast<std::int64_t>(control.duration);
  }
  return false;
}

void take_gif_frame(RecordingControl& control, GifSink& sink, const image::RgbaImage& frame,
                    RecordingClock::time_point now) {
  auto composed = compose(control, *sink.tpl, frame);
  if (!composed) return;
  // An unset deadline marks the first frame. The preview, the clip size and the GIF header are
  // made once here, before any frame data.
  if (!control.deadline) {
    auto png = image::encode_png(*composed);
    if (!png) return frame_failed(control, "Could not save PNG: " + png.error());
    std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
    if (auto ok = fsutil::write_file_atomic(sink.preview_path, bytes); !ok)
      return frame_failed(control, ok.error().text);
    control.width = composed->width;
    control.height = composed->height;
    // Counted from the frame's arrival, so the time spent composing it and saving the preview is
    // part of the duration.
    control.deadline = now + std::chrono::seconds(control.duration);
    if (auto ok = write_gif_header(*sink.writer, control.width, control.height); !ok)
      return frame_failed(control, ok.error().text);
  }
  // The header already holds the canvas size, so a later frame of another size is scaled to it.
  if (composed->width != control.width || composed->height != control.height)
    *composed = image::resize_bilinear(*composed, control.width, control.height);
  // The delay is fixed at 0.07 s however far apart the frames arrived: 30 frames play for 2.1 s.
  if (auto ok = write_gif_frame(*sink.writer, *composed, kRecordingGifDelay); !ok)
    return frame_failed(control, ok.error().text);
  ++sink.frames_written;
}

void take_mp4_frame(RecordingControl& control, Mp4Sink& sink, const image::RgbaImage& frame,
                    RecordingClock::time_point now) {
  auto composed = compose(control, *sink.tpl, frame);
  if (!composed) return;
  if (!control.start) {
    // The encoder takes even sizes only. A composed width of 427 becomes 428, and rgba_to_yuv420
    // fills the extra column by repeating the edge pixel.
    control.width = even_up(composed->width);
    control.height = even_up(composed->height);
    // Set before the encoder opens, so the first frame has time 0 and the opening time counts
    // towards the recording.
    control.start = now;
    auto writer = Mp4Writer::create(sink.output, control.width, control.height, sink.fps);
    if (!writer) return frame_failed(control, writer.error().text);
    sink.writer.emplace(std::move(*writer));
  }
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *control.start).count();
  // Nanoseconds become the 100 ns units of Mp4Writer: 500,000,000 ns gives 5,000,000.
  const auto time = static_cast<std::uint64_t>(since) / 100;
  // The clip's length is only known at the end, but it is never shorter than the time of this frame.
  const std::uint64_t at_least =
      recording_sample_count(sink.fps, std::chrono::duration<double>(now - *control.start).count(), control.duration);
  // The limit stops a late frame from encoding past the longest possible clip, which would make
  // finish fail. At 30 fps with a duration of 3, a frame arriving at 3.05 s is limited to 90
  // samples, not 92.
  if (auto ok = sink.writer->add_frame(time, rgba_to_yuv420(*composed, control.width, control.height), at_least); !ok)
    return frame_failed(control, ok.error().text);
  ++sink.frames_taken;
}

core::Status record_gif_from_camera(const std::optional<std::string>& camera_id, RecordingControl& control,
                                    GifSink& sink) {
  return record_from_camera(camera_id, control, [&](const image::RgbaImage& f, RecordingClock::time_point now) {
    take_gif_frame(control, sink, f, now);
  });
}

core::Status record_frames_from_camera(const std::optional<std::string>& camera_id, RecordingControl& control,
                                       Mp4Sink& sink) {
  return record_from_camera(camera_id, control, [&](const image::RgbaImage& f, RecordingClock::time_point now) {
    take_mp4_frame(control, sink, f, now);
  });
}

std::uint64_t recording_sample_count(std::uint32_t fps, double elapsed_seconds, std::uint32_t duration) {
  // A negative time counts as 0 and an overrun as the full duration.
  const double elapsed = std::clamp(elapsed_seconds, 0.0, static_cast<double>(duration));
  // The small subtraction absorbs floating-point noise: 75.0000000001 gives 75 samples, not 76,
  // while 75.3 still gives 76.
  const double n = std::ceil(static_cast<double>(fps) * elapsed - 1e-9);
  const double cap = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  return static_cast<std::uint64_t>(std::clamp(n, 1.0, cap));
}

std::expected<templates::TemplatePackage, std::string> prepare_animated_template(std::string_view account_id,
                                                                                 std::string_view template_id) {
  auto root = template_sync::templates_root();
  if (!root) return std::unexpected(root.error().text());
  auto loaded = template_sync::load_template_package(*root, account_id, template_id);
  if (!loaded) return std::unexpected(loaded.error().text());
  // The result has two layers: an error means that loading failed, an empty value inside a success
  // means there is no such Template.
  if (!*loaded) return std::unexpected(std::string("Animated Template is missing"));
  return fit_animated_template(std::move(**loaded));
}

core::Result<fs::path> record_animated_clip(const fs::path& results_root, std::string_view account_id,
                                            std::string_view event_id, const std::optional<std::string>& camera_id,
                                            std::uint32_t duration, std::uint32_t fps,
                                            const templates::TemplatePackage& tpl, bool gif,
                                            const camera::StopFlag& stop) {
  if (duration < 1 || duration > 10 || (fps != 24 && fps != 30 && fps != 60))
    return fail_text("Invalid recording settings");
  auto folder = recordings_folder(results_root, account_id, event_id);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec, folder->string()));

  const std::string id = result_identity::Uuid::new_v4().hyphenated();
  const std::string ext = gif ? "gif" : "mp4";
  const fs::path temp = *folder / (id + ".tmp." + ext);
  std::optional<fs::path> preview;
  if (gif) preview = *folder / (id + ".png");
  // Made before either file exists, so every later return cleans up. It is also declared before
  // the writer and the sink, which are therefore destroyed first and close the file before it is
  // removed.
  RecordingFiles files(temp, *folder / (id + "." + ext), preview);

  RecordingControl control;
  control.stop = stop;
  control.duration = duration;
  if (gif) {
    auto writer = BufferedWriter::create_new(temp);
    if (!writer) return std::unexpected(writer.error());
    GifSink sink{&tpl, *preview, &*writer, 0};
    if (auto ran = record_gif_from_camera(camera_id, control, sink); !ran) return std::unexpected(ran.error());
    // A failed frame ends the camera loop as a success, so it is checked here, and before the
    // frame count, so that its own text is reported.
    if (control.error) return fail_text(*control.error);
    if (sink.frames_written == 0) return fail_text("Camera returned no GIF frames");
    // The order matters: the trailer ends the GIF, flush puts it on disk, and only then may the
    // clip get its final name.
    if (auto ok = writer->write_byte(kGifTrailer); !ok) return std::unexpected(ok.error());
    if (auto ok = writer->flush(); !ok) return std::unexpected(ok.error());
    return files.commit();
  }
  Mp4Sink sink{&tpl, temp, fps, std::nullopt, 0};
  if (auto ran = record_frames_from_camera(camera_id, control, sink); !ran) return std::unexpected(ran.error());
  if (control.error) return fail_text(*control.error);
  if (sink.frames_taken == 0 || !control.start || !sink.writer) return fail_text("Camera returned no MP4 frames");
  // Measured after the loop, so it is no shorter than the time of the last frame and the total
  // cannot fall below the samples already encoded. The last picture is held until then: stopping
  // after 1.2 s at 30 fps gives 36 samples.
  const double elapsed = std::chrono::duration<double>(RecordingClock::now() - *control.start).count();
  const std::uint64_t samples = recording_sample_count(fps, elapsed, duration);
  if (auto ok = sink.writer->finish(samples); !ok) return std::unexpected(ok.error());
  return files.commit();
}

namespace {

// The sub-folders of `folder` (not links), none when it cannot be read.
std::vector<fs::path> sub_folders(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code sec;
    // symlink_status describes the entry itself, so a link to a folder is not taken for a folder
    // and the clean-up stays inside the results tree.
    if (fs::is_directory(it->symlink_status(sec)) && !sec) out.push_back(it->path());
  }
  return out;
}

bool old_enough(const fs::directory_entry& entry, fs::file_time_type now, std::chrono::nanoseconds min_age) {
  std::error_code ec;
  const auto modified = entry.last_write_time(ec);
  // A file dated in the future, or whose time cannot be read, counts as too young and is kept.
  return !ec && modified <= now && now - modified >= min_age;
}

// The abandoned files of one recordings folder removed; their number.
std::size_t clean_recordings_folder(const fs::path& folder, std::chrono::nanoseconds min_age) {
  const auto now = fs::file_time_type::clock::now();
  // Candidates are collected first and deleted afterwards, so the folder does not change under the
  // iterator.
  std::vector<fs::directory_entry> temps, previews;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code sec;
    if (!fs::is_regular_file(it->symlink_status(sec)) || sec) continue;
    const std::string name = it->path().filename().string();
    // The part before the first dot must be a UUID, and the rest decides the kind:
    // "<uuid>.tmp.gif" leaves ".tmp.gif". A name without a dot is all stem and is skipped.
    const std::string_view stem = std::string_view(name).substr(0, name.find('.'));
    if (!result_identity::is_uuid(stem) || stem.size() == name.size()) continue;
    const std::string_view rest = std::string_view(name).substr(stem.size());
    if (rest == ".tmp.gif" || rest == ".tmp.mp4")
      temps.push_back(*it);
    else if (rest == ".png")
      previews.push_back(*it);
  }
  std::size_t removed = 0;
  // Temporary files go first: once an old "<uuid>.tmp.gif" is gone, its preview has no partner and
  // can go in the same pass.
  for (const auto& t : temps) {
    std::error_code rec;
    if (old_enough(t, now, min_age) && fs::remove(t.path(), rec) && !rec) ++removed;
  }
  for (const auto& p : previews) {
    const std::string stem = p.path().stem().string();
    std::error_code sec;
    // A finished GIF keeps its preview, and so does a temporary one that was too young to remove.
    if (fs::exists(fs::symlink_status(folder / (stem + ".gif"), sec))) continue;
    if (fs::exists(fs::symlink_status(folder / (stem + ".tmp.gif"), sec))) continue;
    std::error_code rec;
    if (old_enough(p, now, min_age) && fs::remove(p.path(), rec) && !rec) ++removed;
  }
  return removed;
}

}  // namespace

std::size_t remove_abandoned_recordings(const fs::path& results_root, std::chrono::nanoseconds min_age) {
  std::size_t removed = 0;
  for (const auto& account : sub_folders(results_root))
    for (const auto& event : sub_folders(account)) {
      // Only this sub-folder of an Event is cleaned, so files elsewhere in the Event are not
      // touched.
      const fs::path folder = event / "Animated";
      std::error_code ec;
      if (fs::is_directory(fs::symlink_status(folder, ec))) removed += clean_recordings_folder(folder, min_age);
    }
  return removed;
}

}  // namespace animated
