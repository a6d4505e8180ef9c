#pragma once
// A finished Face Swap Result placed in a frame Template chosen by the guest: the preview, and the
// choice stored on the job (result-framed.png) or taken back. Setting and clearing run on the GUI
// thread: they only try the job's lock (an upload may hold it for its network time) and refuse the
// change while it is held; the rules are checked on the freshly read record, and `job` is replaced
// by it as changed and saved.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "face_swap/face_swap_job.h"
#include "face_swap/face_swap_job_remote.h"
#include "templates/template_model.h"

namespace face_swap_job {

inline constexpr std::uint32_t kMaxResultSide = 10'000;
inline constexpr std::uint64_t kMaxResultDecodeBytes = 209'715'200;

// The framed Result as PNG; changes nothing.
face_swap::Outcome<std::vector<std::uint8_t>> render_face_swap_frame(const FaceSwapJob& job,
                                                                     const std::filesystem::path& root,
                                                                     const templates::TemplatePackage& frame,
                                                                     std::array<float, 2> position);
// Writes result-framed.png and stores the frame on the job; the PNG shown.
face_swap::Outcome<std::vector<std::uint8_t>> set_face_swap_frame(FaceSwapJob& job, const std::filesystem::path& root,
                                                                  std::string_view frame_template_id,
                                                                  const templates::TemplatePackage& frame,
                                                                  std::array<float, 2> position);
// Removes result-framed.png and the frame; the path of result.jpg.
face_swap::Outcome<std::filesystem::path> clear_face_swap_frame(FaceSwapJob& job, const std::filesystem::path& root);

}  // namespace face_swap_job
