/*
 * Gets a remote job id for a capture, trying the cheapest answer first. An earlier submission
 * under the same idempotency key ends the work at once; otherwise the guest's faces are checked,
 * then a couple style's own picture, and only then is the crop uploaded and the job created. Local
 * refusals go through stop, which writes status and error to the record before returning the text.
 */
#include "face_swap/face_swap_job_preflight.h"

#include <fmt/core.h>

#include "ai/face_guide.h"
#include "ai/processing_remote.h"
#include "faces/face_detect.h"

namespace face_swap {

namespace {

using face_swap_job::FaceSwapJob;

// Records the refusal on the job and returns its text, or the save's failure when it cannot be saved.
std::unexpected<std::string> stop(FaceSwapJob& job, const std::filesystem::path& root, std::string_view status,
                                  std::string text) {
  job.status = std::string(status);
  job.error = text;
  if (auto saved = face_swap_job::save_face_swap_job(job, root); !saved)
    return std::unexpected(face_swap_job::io_error_text(saved.error()));
  return std::unexpected(std::move(text));
}

// Only the Retake category asks the guest for a new photo; any other face error becomes
// preflight-error.
std::unexpected<std::string> preparation_failed(FaceSwapJob& job, const std::filesystem::path& root,
                                                const FaceError& error) {
  const auto status =
      error.category == FaceError::Category::Retake ? face_swap_job::kNeedsRetake : face_swap_job::kPreflightError;
  return stop(job, root, status, "Face preparation: " + error.message);
}

}  // namespace

Outcome<std::string> preflight_and_submit(api::ApiClient& client, std::span<const std::uint8_t> capture,
                                          FaceSwapJob& job, const std::filesystem::path& root) {
  auto earlier = lookup_face_swap_job(client, job.account_id, job.idempotency_key);
  // A failed look-up ends the run here, because going on without knowing whether a remote job
  // exists could create a second one.
  if (!earlier) return std::unexpected(earlier.error());
  if (*earlier) return std::move(**earlier);

  const std::size_t wanted = face_swap_job::wanted_face_count(job.style_type);
  auto detection = detect_faces_with_upscale(capture, wanted);
  if (!detection) return preparation_failed(job, root, detection.error());
  const auto guide = ai::load_face_guide_settings().value_or(ai::FaceGuideSettings{});
  // Faces outside the guide are dropped before counting, so bystanders do not count. With a couple
  // style, three faces found and one inside the guide give inside = 1, which is below 2: no crop
  // is made, guest_face_count becomes 1 and the job ends as needs-retake.
  const FaceDetection kept = ai::faces_inside_face_guide(*detection, guide.scale, guide.offset_y);
  const std::size_t inside = kept.faces.size();
  std::vector<std::uint8_t> crop;
  if (inside >= wanted) {
    auto cropped = crop_face_for_swap(capture, kept, wanted);
    if (!cropped) return preparation_failed(job, root, cropped.error());
    crop = std::move(*cropped);
  }
  job.guest_face_count = inside;
  if (inside < wanted)
    return stop(job, root, face_swap_job::kNeedsRetake,
                fmt::format("Face Swap requires {} clearly visible face(s); retake the photo", wanted));

  // Only couple styles have their picture downloaded and its faces counted, as both guests need a
  // face to replace.
  if (job.style_type == "couple") {
    auto image = api::download_face_swap_style_image(client, job.style_owner_id, job.style_id);
    if (!image)
      return stop(job, root, face_swap_job::kPreflightError,
                  "Style face detection: " + face_swap_job::api_error_text(image.error()));
    auto faces = count_faces(std::span(reinterpret_cast<const std::uint8_t*>(image->data()), image->size()));
    if (!faces)
      return stop(job, root, face_swap_job::kPreflightError, "Style face detection: " + faces.error().message);
    if (*faces < 2)
      return stop(job, root, face_swap_job::kStyleInvalid,
                  "Couple Style needs two visible faces; choose another Style");
  }

  // Stores guest_face_count before the upload, so the count survives if a later network step
  // fails.
  if (auto saved = face_swap_job::save_face_swap_job(job, root); !saved)
    return std::unexpected(face_swap_job::io_error_text(saved.error()));
  auto capture_id = ai_processing::upload_capture(client, crop);
  if (!capture_id) return std::unexpected(face_swap_job::api_error_text(capture_id.error()));
  return submit_face_swap_job(client, job.account_id, job.event_id, *capture_id, job.style_id, job.style_owner_id,
                              job.style_type, job.idempotency_key);
}

}  // namespace face_swap
