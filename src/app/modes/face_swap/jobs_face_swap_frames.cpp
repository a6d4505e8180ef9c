/*
 * Keeps the frame choice being edited in app.face_swap, apart from the one stored on the job,
 * until apply_face_swap_frame writes it there. The preview and the offered frames are built by
 * workers that get copies of the ids, load the job and Templates from disk themselves and touch no
 * App state. Their messages carry the ids back, and an answer for another account or job is
 * dropped. take_frame_state_from_job has to run for the job on show before those answers arrive,
 * because they are compared with the frame_job_id it sets.
 */
#include "app/modes/face_swap/jobs_face_swap_frames.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/worker.h"
#include "effects/result_editor.h"
#include "face_swap/face_swap_job_frame.h"
#include "image/codec.h"
#include "image/resample.h"
#include "templates/template_sync.h"
#include "ui/textures.h"

namespace app {

namespace {

namespace fsj = face_swap_job;
using fsj::FaceSwapJob;

constexpr std::size_t kMaxChoices = 24;

// Dereferences the session without a test, so a caller has to check app.booth.session first.
bool offered_by_event(const App& app, const std::string& template_id) {
  const auto& ids = app.booth.session->config.photo_template_ids;
  return std::find(ids.begin(), ids.end(), template_id) != ids.end();
}

// The load has two layers: the outer one fails on a read error, the inner one is empty when there
// is no such job. Both become a text here, so callers have a single failure path.
WorkerResult<FaceSwapJob> load_job(const std::filesystem::path& root, const std::string& account_id,
                                   const std::string& job_id) {
  auto job = fsj::load_face_swap_job(root, account_id, job_id);
  if (!job) return std::unexpected(fsj::io_error_text(job.error()));
  if (!*job) return std::unexpected(std::string("Face Swap job missing"));
  return std::move(**job);
}

WorkerResult<templates::TemplatePackage> load_frame(const std::string& account_id, const std::string& template_id) {
  auto troot = template_sync::templates_root();
  if (!troot) return std::unexpected(troot.error().text());
  auto package = template_sync::load_template_package(*troot, account_id, template_id);
  if (!package) return std::unexpected(package.error().text());
  if (!*package) return std::unexpected(std::string("Frame Template is not downloaded"));
  return std::move(**package);
}

// The framed Result scaled into 120 × 160, as PNG; none when any step fails.
std::optional<std::vector<std::uint8_t>> frame_thumbnail(const FaceSwapJob& job, const std::filesystem::path& root,
                                                         const templates::TemplatePackage& frame) {
  // Thumbnails use this fixed position, not a.frame_position, so they stay valid while the guest
  // moves the frame.
  auto png = fsj::render_face_swap_frame(job, root, frame, {50.0F, 50.0F});
  if (!png) return std::nullopt;
  auto decoded = image::decode(*png);
  // A zero width or height would divide by zero in the next step.
  if (!decoded || decoded->width == 0 || decoded->height == 0) return std::nullopt;
  // The smaller ratio keeps the whole picture inside the box: 1200 × 1800 gives min(0.1, 0.0889),
  // so 107 × 160. The factor is not capped at 1, so a smaller picture is enlarged.
  const double k = std::min(120.0 / decoded->width, 160.0 / decoded->height);
  // A very flat picture can round to nothing: 4000 × 10 gives k = 0.03 and a height of 0.3, which
  // the lower limit raises to 1.
  const auto w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(decoded->width * k)));
  const auto h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(decoded->height * k)));
  auto small = image::encode_png(image::resize_lanczos3(*decoded, w, h));
  if (!small) return std::nullopt;
  return std::move(*small);
}

}  // namespace

bool take_frame_state_from_job(App& app, const FaceSwapJob& job) {
  FaceSwapArea& a = app.face_swap;
  // For the same job the guest's unsaved choice is kept, so this can be called repeatedly while
  // the job shows. A preview still running for the previous job needs no cancelling; its answer
  // fails the frame_job_id test.
  if (a.frame_job_id == job.id) return false;
  a.frame_job_id = job.id;
  a.frame_template_id = job.frame_template_id;
  a.frame_position = job.frame_position;
  a.frame_preview.reset();
  a.frame_changed_at.reset();
  a.frame_choices.clear();
  a.frame_hidden = 0;
  return true;
}

bool face_swap_frame_pending(const App& app, const FaceSwapJob& job) {
  const FaceSwapArea& a = app.face_swap;
  // The position counts even when neither side has a frame. The floats are compared exactly, so
  // the smallest move makes the choice pending.
  return a.frame_template_id != job.frame_template_id || a.frame_position != job.frame_position;
}

// ---- preview ----

void start_face_swap_frame_preview(App& app, const std::string& job_id) {
  FaceSwapArea& a = app.face_swap;
  const auto& s = app.booth.session;
  // The test of s has to stay ahead of offered_by_event, which dereferences the session. A request
  // turned down here is not remembered; the caller has to ask again.
  if (a.frame_preview_rx || !app.account.account_id || !a.frame_template_id || !s || s->job_id != job_id ||
      !offered_by_event(app, *a.frame_template_id))
    return;
  set_status(app, "Preparing Frame preview\u2026");
  start_job(a.frame_preview_rx, [account = *app.account.account_id, job_id, template_id = *a.frame_template_id,
                                 position = a.frame_position] {
    return face_swap_frame_preview_worker(account, job_id, template_id, position);
  });
}

FaceSwapFramePreviewMessage face_swap_frame_preview_worker(const std::string& account_id, const std::string& job_id,
                                                           const std::string& template_id,
                                                           std::array<float, 2> position) {
  // The ids and the position are filled in first, so a failure also carries what the apply
  // function matches against.
  FaceSwapFramePreviewMessage out{account_id, job_id, template_id, position};
  auto root = fsj::face_swap_processing_folder();
  if (!root) {
    out.png = std::unexpected(fsj::io_error_text(root.error()));
    return out;
  }
  auto job = load_job(*root, account_id, job_id);
  if (!job) {
    out.png = std::unexpected(std::move(job.error()));
    return out;
  }
  auto frame = load_frame(account_id, template_id);
  if (!frame) {
    out.png = std::unexpected(std::move(frame.error()));
    return out;
  }
  auto png = fsj::render_face_swap_frame(*job, *root, *frame, position);
  if (png)
    out.png = std::move(*png);
  else
    out.png = std::unexpected(std::move(png.error()));
  return out;
}

void apply_face_swap_frame_preview_message(App& app, FaceSwapFramePreviewMessage m) {
  FaceSwapArea& a = app.face_swap;
  // Only the answer to the choice still on screen.
  if (!app.account.account_id || *app.account.account_id != m.account_id || a.frame_job_id != m.job_id ||
      a.frame_template_id != m.template_id || a.frame_position != m.position)
    return;
  // A failed render also takes the earlier picture away, so it does not stand beside the error
  // text as if it showed the current choice.
  if (!m.png) {
    a.frame_preview.reset();
    set_status(app, "Could not preview Frame: " + m.png.error());
    return;
  }
  auto t = texture_from_image_bytes(ImGui::GetCurrentContext(), *m.png, "face-swap-frame-preview", 800);
  if (!t) {
    set_status(app, "Could not display Frame preview: " + t.error());
    return;
  }
  a.frame_preview = std::move(*t);
  set_status(app, "Frame preview ready; Apply Frame to save");
}

// ---- choices ----

void start_face_swap_frame_choices(App& app, const std::string& job_id, std::vector<std::string> template_ids) {
  if (!app.account.account_id) return;
  // Unlike the preview, this does not test whether the slot is taken.
  start_job(app.face_swap.frame_rx, [account = *app.account.account_id, job_id, ids = std::move(template_ids)] {
    return face_swap_frame_choices_worker(account, job_id, ids);
  });
}

FaceSwapFrameChoicesMessage face_swap_frame_choices_worker(const std::string& account_id, const std::string& job_id,
                                                           const std::vector<std::string>& template_ids) {
  FaceSwapFrameChoicesMessage out{account_id, job_id};
  // Starts with the ids beyond the limit; the loop adds the Templates it cannot use. With 30 ids
  // and 2 unusable ones among the first 24, hidden is 6 + 2 = 8 and 22 choices are sent.
  out.hidden = template_ids.size() > kMaxChoices ? template_ids.size() - kMaxChoices : 0;
  auto root = fsj::face_swap_processing_folder();
  auto troot = template_sync::templates_root();
  // Without either folder nothing can be offered, so all the ids count as hidden.
  if (!root || !troot) {
    out.hidden = template_ids.size();
    return out;
  }
  auto job = load_job(*root, account_id, job_id);
  if (!job) return out;
  for (std::size_t i = 0; i < std::min(kMaxChoices, template_ids.size()); ++i) {
    const std::string& id = template_ids[i];
    auto package = template_sync::load_template_package(*troot, account_id, id);
    if (!package || !*package || !result_editor::validate_frame_template((*package)->document)) {
      ++out.hidden;
      continue;
    }
    const templates::Json& doc = (*package)->document;
    // The label falls back to the Template's id when the document has no name or the name is not a
    // string.
    auto name = doc.find("name");
    FaceSwapFrameChoice choice{id, name != doc.end() && name->is_string() ? name->get<std::string>() : id, {}};
    // A failed thumbnail leaves this empty and the frame is still offered, without a picture.
    choice.thumbnail = frame_thumbnail(*job, *root, **package);
    out.choices.push_back(std::move(choice));
  }
  return out;
}

void apply_face_swap_frame_choices_message(App& app, FaceSwapFrameChoicesMessage m) {
  FaceSwapArea& a = app.face_swap;
  // The chosen frame and position are not compared, since the list depends only on the account and
  // the job.
  if (!app.account.account_id || *app.account.account_id != m.account_id || a.frame_job_id != m.job_id) return;
  a.frame_choices.clear();
  for (FaceSwapFrameChoice& c : m.choices) {
    FaceSwapFrameShown shown{std::move(c.template_id), std::move(c.label), std::nullopt};
    if (c.thumbnail)
      if (auto t = texture_from_image_bytes(ImGui::GetCurrentContext(), *c.thumbnail, "face-swap-frame-choice", 160))
        shown.thumbnail = std::move(*t);
    a.frame_choices.push_back(std::move(shown));
  }
  a.frame_hidden = m.hidden;
}

// ---- apply ----

void apply_face_swap_frame(App& app, Frame& frame, const std::string& job_id) {
  FaceSwapArea& a = app.face_swap;
  // Reports through the status text; each return through it comes before the session, texture and
  // print state are changed.
  auto fail = [&](const std::string& text) { set_status(app, "Could not apply Frame: " + text); };
  if (!app.account.account_id) return fail("Sign in to edit Frame");
  const std::string& account = *app.account.account_id;
  auto root = fsj::face_swap_processing_folder();
  if (!root) return fail(fsj::io_error_text(root.error()));
  auto job = load_job(*root, account, job_id);
  if (!job) return fail(job.error());
  std::filesystem::path shown;
  // No chosen frame means the stored one is taken away. This branch does not ask for a session or
  // a frame of the Event.
  if (!a.frame_template_id) {
    auto plain = fsj::clear_face_swap_frame(*job, *root);
    if (!plain) return fail(plain.error());
    shown = *plain;
  } else {
    auto& s = app.booth.session;
    if (!s) return fail("Booth session missing");
    // Tested again when saving, because the choice may have been copied from the job and not
    // picked from the Event's list.
    if (s->job_id != job_id || !offered_by_event(app, *a.frame_template_id))
      return fail("Frame is not selected for this Event");
    auto package = load_frame(account, *a.frame_template_id);
    if (!package) return fail(package.error());
    auto framed = fsj::set_face_swap_frame(*job, *root, *a.frame_template_id, *package, a.frame_position);
    if (!framed) return fail(framed.error());
    shown = fsj::face_swap_job_folder(*root, account, job_id).value() / fsj::kFramedFile;
  }
  BoothArea& b = app.booth;
  ResultsArea& r = app.results;
  // The branch without a frame gets here with no session test, so the session and its job are
  // checked before the path is set.
  if (b.session && b.session->job_id == job_id) b.session->result_path = shown;
  r.result_texture.reset();
  if (auto t = texture_from_preview_cache(ImGui::GetCurrentContext(), shown, "face-swap-framed-result"))
    r.result_texture = std::move(*t);
  a.frame_preview.reset();
  a.frame_preview_rx.reset();  // a preview still rendering is abandoned
  a.frame_changed_at.reset();
  b.result_shown_at = frame.now;
  // The picture has changed, so the print decision and the printed mark of the earlier one no
  // longer apply.
  r.print_decided = false;
  r.result_printed = false;
  a.upload_error.reset();
  set_status(app, "Face Swap Frame saved locally");
}

}  // namespace app
