#pragma once
// The preview thread's work: live frames from the selected camera, reduced to 640 × 480 at most,
// offered one at a time to the screen (a frame that finds the slot full is dropped), until the
// stop flag is set or the source fails.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "camera/camera_channel.h"
#include "camera/camera_frame.h"
#include "camera/camera_helper.h"
#include "platform/capture.h"

namespace camera {

using FrameSender = chan::Sender<PreviewFrame>;
using FrameReceiver = chan::Receiver<PreviewFrame>;
using StopFlag = std::shared_ptr<std::atomic<bool>>;
// The GUI handle: asks the GUI loop for a repaint; callable from any thread.
using RepaintFn = std::function<void()>;

inline bool stop_requested(const StopFlag& stop) { return stop && stop->load(); }

// Where a camera loop's frames go and when it ends: `take` receives every frame (at most
// 640 × 480), `done` is asked at the top of every pass and right after the camera started. A loop
// that ends because `done` holds ends with success, whatever the camera did meanwhile.
struct FrameSink {
  std::function<void(PreviewFrame)> take;
  std::function<bool()> done;
};

// The frames of the selected camera (a Canon or Nikon id goes to its helper, anything else is a
// webcam) handed to the sink until it is done or the camera fails.
core::Status run_camera_frames(const std::optional<std::string>& camera_id, const FrameSink& sink);

core::Status run_camera_preview(const std::optional<std::string>& camera_id, const StopFlag& stop, FrameSender& frames,
                                const RepaintFn& repaint);

core::Status webcam_preview_loop(const std::optional<std::string>& camera_id, platform::CaptureDevice& device,
                                 const StopFlag& stop, FrameSender& frames, const RepaintFn& repaint);
core::Status webcam_preview_loop(const std::optional<std::string>& camera_id, platform::CaptureDevice& device,
                                 const FrameSink& sink);

// Offers a frame without waiting; asks for a repaint when it was taken.
void offer_frame(FrameSender& frames, PreviewFrame frame, const RepaintFn& repaint);

}  // namespace camera

namespace views::live_view {

inline constexpr std::uint64_t kMaxHelperFrameBytes = 16'777'216;

core::Status run_helper_live_view(std::string_view device, camera::CameraHelperKind kind, const camera::StopFlag& stop,
                                  camera::FrameSender& frames, const camera::RepaintFn& repaint);
// The helper's live view with its frames handed to a sink. A live-frame request that fails while
// the sink is done ends the view with success; the third failure in a row ends it with that text.
core::Status run_helper_live_view(std::string_view device, camera::CameraHelperKind kind,
                                  const camera::FrameSink& sink);

}  // namespace views::live_view
