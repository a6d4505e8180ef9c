#pragma once
// Creating an AI job from a guest session's captures, and its preparation: the Reference Merge
// images made from the account's Reference Photos, and the faces counted on every guest capture.
// Also the paths of the per-Action images of a job folder.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/processing_job.h"
#include "base/error.h"

namespace ai_processing {

// The JPEG (FF D8 FF) and PNG (its 8-byte signature) tests of every image an AI job keeps or sends.
bool is_jpeg_bytes(std::span<const std::uint8_t> bytes);
bool is_png_bytes(std::span<const std::uint8_t> bytes);

// Counts the faces on an encoded image: the number found, or the detector's failure text.
using FaceCounter = std::function<std::expected<std::size_t, std::string>(std::span<const std::uint8_t>)>;
// The counter the program uses: the face detector with its upscale retry, unless a test installed
// another one. Installing an empty one restores the detector.
void install_face_counter(FaceCounter counter);
FaceCounter installed_face_counter();

// Writes the job folder (captures as shot-<n>.jpg / .png) and its first document; fails with
// "Invalid AI capture" for bad input, writing nothing.
core::Result<ProcessingJob> create_processing_job(const std::filesystem::path& root, std::string_view account_id,
                                                  std::string_view event_id, std::string_view template_id,
                                                  std::string_view style_id,
                                                  const std::vector<std::vector<std::uint8_t>>& captures);

// Fills `guestFaceCounts`, saving after each counted Action; counts already present are kept.
core::Status count_guest_faces(ProcessingJob& job, const std::filesystem::path& root, const FaceCounter& counter = {});

// shot-<n>.jpg, else shot-<n>.png ("Invalid Action", "Action capture missing").
core::Result<std::filesystem::path> action_capture_path(const ProcessingJob& job, const std::filesystem::path& root,
                                                        std::size_t index);

}  // namespace ai_processing

namespace ai_settings {

// processed-<n>.png of the job folder, whether or not it exists ("Invalid Action").
core::Result<std::filesystem::path> processed_image_path(const ai_processing::ProcessingJob& job,
                                                         const std::filesystem::path& root, std::size_t index);
// reference-<n>.png ("Reference Action is not ready", "Reference snapshot missing").
core::Result<std::filesystem::path> reference_image_path(const ai_processing::ProcessingJob& job,
                                                         const std::filesystem::path& root, std::size_t index);
// For Reference Merge jobs: one reference-<n>.png per Action from the account's Reference Photos
// and their People counts; other styles and prepared jobs are left alone.
core::Status prepare_reference_merge(ai_processing::ProcessingJob& job, const std::filesystem::path& root,
                                     const std::filesystem::path& ai_folder);

}  // namespace ai_settings
