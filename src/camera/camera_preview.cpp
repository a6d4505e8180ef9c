/*
 * Pulls frames from a webcam or a camera helper process and hands them to a sink until the sink is
 * done or the source fails. The overloads that take a stop flag wrap it, the frame channel and the
 * repaint request into such a sink, so both kinds of caller run the same loops. Each loop works on
 * the calling thread: ask whether to end, fetch a frame, bring it to preview size, pass it on,
 * sleep. Both clean up their source after the loop and ask the sink once more before reporting an
 * error.
 */
#include "camera/camera_preview.h"

#include <nlohmann/json.hpp>

#include <thread>

#include "camera/camera.h"
#include "camera/camera_capture.h"
#include "camera/camera_jpeg.h"
#include "platform/helper_process.h"

namespace camera {

void offer_frame(FrameSender& frames, PreviewFrame frame, const RepaintFn& repaint) {
  // An empty repaint function is skipped, since calling an empty std::function throws.
  if (frames.try_send(std::move(frame)) == chan::SendStatus::Sent && repaint) repaint();
}

namespace {

FrameSink preview_sink(const StopFlag& stop, FrameSender& frames, const RepaintFn& repaint) {
  // The channel and the repaint function are held by reference, so they must outlive the sink; the
  // stop flag is held as a shared copy.
  return FrameSink{[&frames, &repaint](PreviewFrame f) { offer_frame(frames, std::move(f), repaint); },
                   [stop] { return stop_requested(stop); }};
}

}  // namespace

core::Status run_camera_preview(const std::optional<std::string>& camera_id, const StopFlag& stop, FrameSender& frames,
                                const RepaintFn& repaint) {
  return run_camera_frames(camera_id, preview_sink(stop, frames, repaint));
}

core::Status run_camera_frames(const std::optional<std::string>& camera_id, const FrameSink& sink) {
  if (camera_id) {
    if (auto dslr = parse_dslr_camera_id(*camera_id)) {
      return views::live_view::run_helper_live_view(dslr->second, dslr->first, sink);
    }
  }
  // Opening a device must not hang the loop for ever either.
  auto device = platform::run_with_deadline<std::unique_ptr<platform::CaptureDevice>>(
      [id = camera_id] { return platform::open_capture_device(id); }, helper_config().enumeration_timeout,
      "Camera did not open in time");
  if (!device) return std::unexpected(device.error());
  // The loop stops the device after running, but its early returns skip that. The stop after this
  // call covers them, so a device must accept being stopped twice.
  auto result = webcam_preview_loop(camera_id, **device, sink);
  (*device)->stop();
  return result;
}

core::Status webcam_preview_loop(const std::optional<std::string>& camera_id, platform::CaptureDevice& device,
                                 const StopFlag& stop, FrameSender& frames, const RepaintFn& repaint) {
  return webcam_preview_loop(camera_id, device, preview_sink(stop, frames, repaint));
}

core::Status webcam_preview_loop(const std::optional<std::string>& /*camera_id*/, platform::CaptureDevice& device,
                                 const FrameSink& sink) {
  // An empty `done` means the loop runs until the source fails; `take` has no such check and must
  // be set.
  auto done = [&] { return sink.done && sink.done(); };
  // Asked before the stream starts, so a view that is already over never starts the camera.
  if (done()) return {};
  const HelperConfig config = helper_config();
  // The stream closest to 1280 × 720 without exceeding it: enough for a 640 × 480 preview.
  std::vector<std::optional<platform::FrameSize>> offered;
  for (const auto& s : device.sizes()) offered.emplace_back(s);
  // The result is an index into `offered`, not a size; without one the device is started with no
  // size requested.
  auto best = best_photo_stream(offered, WebcamResolution::P720);
  core::Status started = best ? device.start(offered[*best]) : device.start(std::nullopt);
  if (!started) return started;

  // The stall clock starts here and not at the first frame, so a camera that never delivers also
  // ends with the stall error.
  auto last_frame = std::chrono::steady_clock::now();
  core::Status result;
  while (!done()) {
    // A zero wait only polls: the sleep at the end of the pass sets the pace, and an empty result
    // is not an error.
    auto frame = device.newest_frame(std::chrono::milliseconds(0));
    if (!frame) {
      result = std::unexpected(frame.error());
      break;
    }
    if (*frame) {
      const auto& f = **frame;
      // Checked before the frame is converted; a side of 4096 passes, 4097 ends the preview.
      if (f.width < 1 || f.width > 4096 || f.height < 1 || f.height > 4096) {
        result = core::fail_other("Camera preview dimensions are unsupported");
        break;
      }
      auto preview = capture_frame_to_preview(f);
      if (!preview) {
        result = std::unexpected(preview.error());
        break;
      }
      // Taken after the conversion, so the time spent converting does not count towards the stall
      // limit.
      last_frame = std::chrono::steady_clock::now();
      sink.take(std::move(*preview));
    }
    if (std::chrono::steady_clock::now() - last_frame > config.preview_stall) {
      result = core::fail_other("Camera preview stopped delivering frames");
      break;
    }
    std::this_thread::sleep_for(config.preview_interval);
  }
  device.stop();
  if (done()) return {};
  return result;
}

}  // namespace camera

namespace views::live_view {

using namespace camera;

core::Status run_helper_live_view(std::string_view device, CameraHelperKind kind, const StopFlag& stop,
                                  FrameSender& frames, const RepaintFn& repaint) {
  return run_helper_live_view(device, kind, preview_sink(stop, frames, repaint));
}

core::Status run_helper_live_view(std::string_view device, CameraHelperKind kind, const FrameSink& sink) {
  auto done = [&] { return sink.done && sink.done(); };
  const HelperConfig config = helper_config();
  auto tmp = camera_temp_dir();
  if (!tmp) return std::unexpected(tmp.error());
  auto folder = *tmp / ("brivantis-canon-live-" + random_uuid());
  if (auto made = platform::create_private_dir(folder); !made) return std::unexpected(made.error());
  std::error_code ec;
  // The resolved path is what both the helper and the check of each reported file get, so the two
  // work from the same root even when the temporary folder lies behind a symbolic link.
  auto root = std::filesystem::canonical(folder, ec);
  if (ec) {
    remove_folder(folder);
    return core::fail(core::Error::from_error_code(ec, folder.string()));
  }
  auto spawned = spawn_camera_helper(root, kind);
  if (!spawned) {
    remove_folder(folder);
    return std::unexpected(spawned.error());
  }
  platform::HelperProcess process = std::move(*spawned);
  LineReceiver lines;
  // Set once the reader owns the helper's output; before that no shutdown command is sent.
  bool pipes = false;

  // The session is a lambda so that each return in it, good or bad, goes on to the helper shutdown
  // and folder removal below.
  core::Status result = [&]() -> core::Status {
    if (!process.has_stdin()) return core::fail_other("Canon input unavailable");
    auto out = process.take_stdout();
    if (!out) return core::fail_other("Canon output unavailable");
    lines = start_line_reader(std::move(*out));
    pipes = true;

    auto started = helper_request(process, lines, {{"camera", std::string(device)}, {"command", "live-start"}});
    if (!started) return std::unexpected(started.error());
    if (done()) return {};
    int failures = 0;
    for (;;) {
      auto reply = helper_request(process, lines, {{"command", "live-frame"}});
      if (!reply) {
        if (done()) return {};
        // Only failed requests are retried: two failures, a good frame and another failure count
        // as one again. A bad path, an unreadable or oversized file or a picture that does not
        // decode ends the view at once.
        if (++failures >= 3) return std::unexpected(reply.error());
        std::this_thread::sleep_for(config.live_frame_interval);
        if (done()) return {};
        continue;
      }
      auto file = check_helper_file(*reply, "path", root);
      if (!file) return std::unexpected(file.error());
      std::error_code size_ec;
      auto size = std::filesystem::file_size(*file, size_ec);
      if (size_ec) return core::fail(core::Error::from_error_code(size_ec, file->string()));
      // Checked before the buffer is allocated from this size; a file of exactly the limit still
      // passes.
      if (size > kMaxHelperFrameBytes) return core::fail_other("Camera preview frame is too large");
      auto bytes = [&]() -> core::Result<std::vector<std::uint8_t>> {
        std::vector<std::uint8_t> b(static_cast<std::size_t>(size));
        FILE* f = std::fopen(file->c_str(), "rb");
        if (!f) return core::fail_other("Could not open " + file->string());
        std::size_t got = std::fread(b.data(), 1, b.size(), f);
        std::fclose(f);
        // The read stops at the size checked above even if the file has grown, and a file that has
        // shrunk leaves a shorter buffer.
        b.resize(got);
        return b;
      }();
      // Every frame file goes once it is read: the folder never fills up during a long view.
      std::filesystem::remove(*file, size_ec);
      // Looked at after the removal, so a file that could not be read is deleted as well.
      if (!bytes) return std::unexpected(bytes.error());
      // A helper frame smaller than the bound is enlarged to it, while webcam frames are only ever
      // reduced.
      auto frame = jpeg::decode_preview(*bytes, kPreviewMaxWidth, kPreviewMaxHeight, jpeg::PreviewFit::Always);
      if (!frame) return std::unexpected(frame.error());
      sink.take(std::move(*frame));
      failures = 0;
      std::this_thread::sleep_for(config.live_frame_interval);
      if (done()) return {};
    }
  }();

  // The result is ignored because a helper that misses the command also sees its input close, and
  // is killed if it stays.
  if (pipes) (void)process.write_stdin("{\"command\":\"shutdown\"}\n", std::chrono::milliseconds(100));
  lines.reset();
  process.close_stdin();
  bool exited = false;
  for (int i = 0; i < config.live_exit_checks; ++i) {
    auto e = process.has_exited();
    // A failed query ends the wait early and leaves `exited` false, which leads to the kill below.
    if (!e || *e) {
      exited = e.value_or(false);
      break;
    }
    std::this_thread::sleep_for(config.exit_poll);
  }
  if (!exited) {
    // Asked once more, as the helper may have ended during the last sleep; a state that cannot be
    // read counts as still running.
    auto e = process.has_exited();
    if (!e || !*e) process.kill_and_wait();
  }
  process.release();
  // Removed after the helper has been dealt with, so that it does not write new frames into a
  // folder being deleted.
  remove_folder(folder);
  if (done()) return {};
  return result;
}

}  // namespace views::live_view
