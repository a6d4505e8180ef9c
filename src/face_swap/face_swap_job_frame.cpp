/*
 * Renders the finished result.jpg inside a frame, and stores that choice on the job or takes it
 * back. Setting and clearing both start from fresh_frameable, which hands over the job's lock
 * together with the stored record, and they keep that pair until they return. Rendering takes no
 * lock and writes nothing, so it can serve as a bare preview as well as the first half of setting
 * a frame. The caller's `job` is overwritten only after the changed record has been saved, so a
 * refusal leaves it as it was.
 */
#include "face_swap/face_swap_job_frame.h"

#include <system_error>

#include "base/fsutil.h"
#include "effects/result_editor.h"
#include "faces/face_detect.h"
#include "image/codec.h"

namespace face_swap_job {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCannotFrame = "Face Swap Result can no longer be framed";
constexpr const char* kCannotChange = "Face Swap Frame can no longer be changed";

// A remote_result_id closes the job to framing even while its status still reads result-ready.
bool open_to_frame(const FaceSwapJob& job) { return job.status == kResultReady && !job.remote_result_id; }

// The stored record under the job's lock, when the lock is free and the job may still be framed.
face_swap::Outcome<std::pair<JobLock, FaceSwapJob>> fresh_frameable(const FaceSwapJob& job, const fs::path& root,
                                                                    const char* refusal) {
  auto lock = try_lock_face_swap_job(job.account_id, job.id);
  // A busy lock and a job past framing give the same text; only a failed read of the record brings
  // its own.
  if (!lock) return std::unexpected(std::string(refusal));
  auto loaded = load_face_swap_job(root, job.account_id, job.id);
  if (!loaded) return std::unexpected(io_error_text(loaded.error()));
  if (!*loaded || !open_to_frame(**loaded)) return std::unexpected(std::string(refusal));
  // The lock travels with the record: releasing it here would let another thread change the job
  // before the caller has saved.
  return std::pair(std::move(*lock), std::move(**loaded));
}

}  // namespace

face_swap::Outcome<std::vector<std::uint8_t>> render_face_swap_frame(const FaceSwapJob& job, const fs::path& root,
                                                                     const templates::TemplatePackage& frame,
                                                                     std::array<float, 2> position) {
  if (!open_to_frame(job)) return std::unexpected(std::string("Face Swap Frame preview is unavailable"));
  auto folder = face_swap_job_folder(root, job.account_id, job.id);
  if (!folder) return std::unexpected(io_error_text(folder.error()));
  const fs::path source = *folder / kResultFile;
  std::error_code ec;
  // symlink_status looks at the link itself, where a plain status call would follow it and report
  // on the target.
  if (fs::is_symlink(fs::symlink_status(source, ec)))
    return std::unexpected(std::string("Invalid Face Swap Result source"));
  auto bytes = fsutil::read_file(source, kMaxCaptureBytes, "Invalid Face Swap Result source");
  if (!bytes) return std::unexpected(io_error_text(bytes.error()));
  // Both limits count: a picture of 10,000 by 10,000 passes the side limit, yet at 3 bytes a pixel
  // it needs 300,000,000 bytes, more than the 209,715,200 allowed.
  auto decoded =
      face_swap::decode_bounded(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
                                kMaxResultSide, kMaxResultDecodeBytes);
  if (!decoded) return std::unexpected(image_error_text(decoded.error()));
  auto png = image::encode_png(*decoded);
  if (!png) return std::unexpected(image_error_text(png.error()));
  auto framed = result_editor::frame_result_photo(frame, *png, position[0], position[1]);
  if (!framed) return std::unexpected(framed.error());
  if (framed->size() > kMaxCaptureBytes) return std::unexpected(std::string("Framed Result is too large"));
  return std::move(*framed);
}

face_swap::Outcome<std::vector<std::uint8_t>> set_face_swap_frame(FaceSwapJob& job, const fs::path& root,
                                                                  std::string_view frame_template_id,
                                                                  const templates::TemplatePackage& frame,
                                                                  std::array<float, 2> position) {
  if (!is_valid_face_swap_id(frame_template_id)) return std::unexpected(std::string(kCannotFrame));
  auto fresh = fresh_frameable(job, root, kCannotFrame);
  if (!fresh) return std::unexpected(fresh.error());
  FaceSwapJob& stored = fresh->second;
  // Rendered from the stored record, not the caller's copy, so the status rule is checked on the
  // same data that is saved below.
  auto png = render_face_swap_frame(stored, root, frame, position);
  if (!png) return std::unexpected(png.error());
  auto folder = face_swap_job_folder(root, stored.account_id, stored.id);
  if (!folder) return std::unexpected(io_error_text(folder.error()));
  const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
  // The picture is written before the record names it, because face_swap_result_path picks the
  // framed file as soon as frame_template_id is set and fails when that file is not there.
  if (auto written = fsutil::write_file_atomic(*folder / kFramedFile, bytes); !written)
    return std::unexpected(io_error_text(written.error()));
  stored.frame_template_id = std::string(frame_template_id);
  stored.frame_position = position;
  if (auto saved = save_face_swap_job(stored, root); !saved) return std::unexpected(io_error_text(saved.error()));
  job = std::move(stored);
  return std::move(*png);
}

face_swap::Outcome<fs::path> clear_face_swap_frame(FaceSwapJob& job, const fs::path& root) {
  auto fresh = fresh_frameable(job, root, kCannotChange);
  if (!fresh) return std::unexpected(fresh.error());
  FaceSwapJob& stored = fresh->second;
  auto folder = face_swap_job_folder(root, stored.account_id, stored.id);
  if (!folder) return std::unexpected(io_error_text(folder.error()));
  std::error_code ec;
  // Removing a file that does not exist is no error, so clearing a job that has no frame succeeds
  // and simply saves the defaults again.
  fs::remove(*folder / kFramedFile, ec);
  if (ec) return std::unexpected(io_error_text(core::Error::from_error_code(ec, (*folder / kFramedFile).string())));
  stored.frame_template_id.reset();
  stored.frame_position = {50.0F, 50.0F};
  if (auto saved = save_face_swap_job(stored, root); !saved) return std::unexpected(io_error_text(saved.error()));
  job = std::move(stored);
  return *folder / kResultFile;
}

}  // namespace face_swap_job
