#pragma once
// The Face Swap block of the result screen: the job's gallery QR and upload state, its upload
// button, and the Frames section in which the guest puts the Result into a frame. The block reads
// its view record and returns what the guest pressed; app/modes/face_swap carries it out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/window.h"

namespace guest {

// An offered frame of the Frames section: a one-photo Template of the Event.
struct FrameChoiceView {
  std::string template_id, label;
  const platform::Texture* thumbnail = nullptr;  // the guest's Result in it; none: not rendered
};

struct FaceSwapResultView {
  const platform::Texture* gallery_qr = nullptr;  // the share link's QR code (Event QR switch on)
  bool uploaded = false;                          // the job has its gallery Result
  bool upload_enabled = false;                    // online, no Face Swap run or upload under way
  bool frames = true;                             // the Event shows the Frames section
  bool frame_editing = false;                     // not uploaded and no Face Swap run under way
  std::optional<std::string> chosen_frame;        // none: "No Frame"
  std::array<float, 2> frame_position{50.0F, 50.0F};
  std::vector<FrameChoiceView> frame_choices;
  bool frames_loading = false;
  std::uint64_t frames_hidden = 0;                   // Event Templates that cannot frame the Result
  bool preview_running = false;                      // a frame preview renders
  const platform::Texture* frame_preview = nullptr;  // the last preview of the choice on screen
  bool frame_pending = false;                        // the choice differs from the stored one
};

struct UploadFaceSwapResult {};  // "Upload Result to Gallery"
struct ChooseFrame {             // a frame of the Frames section, or none ("No Frame")
  std::optional<std::string> template_id;
};
struct MoveFramePhoto {  // the photo's position in the frame ("Center photo": 50, 50)
  float x = 50, y = 50;
};
struct PreviewFrame {};  // "Preview Frame"
struct ApplyFrame {};    // "Apply Frame"
using FaceSwapResultAction = std::variant<UploadFaceSwapResult, ChooseFrame, MoveFramePhoto, PreviewFrame, ApplyFrame>;

// One offered frame of the chooser: its thumbnail (at most 64 × 88) and its selectable name.
void draw_frame_template_row(const FrameChoiceView& choice, const std::optional<std::string>& chosen_frame,
                             std::optional<FaceSwapResultAction>& action);
// The collapsible section "Frames": the frame chooser and the preview of the choice.
std::optional<FaceSwapResultAction> draw_face_swap_frames(const FaceSwapResultView& view);
// The whole block: the Frames section (when the Event shows it), gallery QR, upload state, and the
// upload while it is not done.
std::optional<FaceSwapResultAction> draw_face_swap_result_block(const FaceSwapResultView& view);

}  // namespace guest
