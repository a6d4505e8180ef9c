// Construction and per-frame steps of the AI, face-swap, Video AI and Horoscope modes.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
#include "ai/style_catalog.h"
#include "app/modes/ai/jobs_ai.h"
#include "app/modes/ai/jobs_ai_processing.h"
#include "app/modes/face_swap/jobs_face_swap.h"
#include "app/modes/face_swap/jobs_face_swap_frames.h"
#include "app/modes/face_swap/jobs_face_swap_run.h"
#include "app/modes/horoscope/jobs_horoscope.h"
#include "app/modes/horoscope/jobs_horoscope_run.h"
#include "app/modes/video_ai/jobs_video_ai.h"
#include "app/steps.h"

namespace app {

void construct_modes(App& app) {
  ai::install_readiness_source();
  load_face_guide(app);
  register_video_ai_mode_upload();
  install_face_swap_queue_upload();
  register_horoscope_queue_upload();
}
void frame_job_resumption(App& app, Frame& frame) {
  // At most every 30 seconds, while no mode job runs: one saved job still waiting on the back end is
  // started again, Video AI first, then the newest Face Swap job.
  if (!app.account.backend_online || app.shell.preview_mode || app.ai.ai_stop_flag || !app.account.account_id) return;
  if (app.video_ai.video_ai_rx || app.video_ai.video_ai_gallery_rx || !face_swap_jobs_idle(app)) return;
  auto& at = app.frame.job_resume_at;
  if (at && seconds_between(*at, frame.now) <= 29) return;
  at = frame.now;
  if (resume_video_ai_jobs(app)) return;
  resume_face_swap_job_run(app);
}
void poll_ai_catalog_rx(App& app, Frame&) {
  poll_slot(app.ai.ai_catalog_rx,
            [&](AccountResult<ai::FetchedCatalog> m) { apply_ai_catalog_message(app, std::move(m)); });
}
void poll_face_swap_styles_rx(App& app, Frame&) {
  poll_slot(app.face_swap.styles_rx,
            [&](FaceSwapStylesMessage m) { apply_face_swap_styles_message(app, std::move(m)); });
}
void poll_face_swap_settings_rx(App& app, Frame&) {
  poll_slot(app.face_swap.settings_rx,
            [&](AccountResult<face_swap::FaceSwapSettings> m) { apply_face_swap_settings_message(app, std::move(m)); });
}
void drain_ai_progress_rx(App& app, Frame&) {
  // Every copy waiting this frame, in order; the receiving end stays until the run's last message.
  if (!app.ai.ai_progress_rx) return;
  for (AiJobProgress& m : app.ai.ai_progress_rx->drain()) apply_ai_progress(app, std::move(m));
}
void poll_ai_processing_rx(App& app, Frame&) {
  poll_slot(app.ai.ai_processing_rx, [&](AccountResult<std::vector<ai_processing::ProcessingJob>> m) {
    apply_ai_processing_message(app, std::move(m));
  });
}
void poll_face_swap_capture_rx(App& app, Frame&) {
  poll_slot(app.face_swap.capture_rx, [&](FaceSwapRunMessage m) { apply_face_swap_run_message(app, std::move(m)); });
}
void poll_video_ai_rx(App& app, Frame&) {
  poll_slot(app.video_ai.video_ai_rx, [&](VideoAiRunMessage m) { apply_video_ai_run_message(app, std::move(m)); });
}
void poll_video_ai_gallery_rx(App& app, Frame&) {
  poll_slot(app.video_ai.video_ai_gallery_rx,
            [&](VideoAiGalleryMessage m) { apply_video_ai_gallery_message(app, std::move(m)); });
}
void poll_horoscope_job_rx(App& app, Frame&) {
  poll_slot(app.horoscope.horoscope_job_rx,
            [&](AccountResult<HoroscopeJobMessage> m) { apply_horoscope_job_message(app, std::move(m)); });
}
void poll_horoscope_run_rx(App& app, Frame&) {
  poll_slot(app.horoscope.horoscope_run_rx,
            [&](AccountResult<HoroscopeJobMessage> m) { apply_horoscope_run_message(app, std::move(m)); });
}
void poll_card_layout_load_rx(App& app, Frame&) {
  poll_slot(app.horoscope.card_layout_load_rx,
            [&](WorkerResult<CardLayoutLoaded> m) { apply_card_layout_load_message(app, std::move(m)); });
}
void poll_card_layout_save_rx(App& app, Frame&) {
  poll_slot(app.horoscope.card_layout_save_rx, [&](WorkerResult<horoscope_card::SharedCardLayout> m) {
    apply_card_layout_save_message(app, std::move(m));
  });
}
void poll_face_swap_run_rx(App& app, Frame&) {
  poll_slot(app.face_swap.run_rx, [&](FaceSwapUploadMessage m) { apply_face_swap_upload_message(app, std::move(m)); });
}
void poll_horoscope_settings_rx(App& app, Frame&) {
  poll_slot(app.horoscope.horoscope_settings_rx,
            [&](WorkerResult<HoroscopeCatalogMessage> m) { apply_horoscope_settings_message(app, std::move(m)); });
}
void poll_card_back_rx(App& app, Frame&) {
  poll_slot(app.horoscope.card_back_rx,
            [&](WorkerResult<horoscope::CardBack> m) { apply_card_back_message(app, std::move(m)); });
}
void frame_resume_open_mode_jobs(App& app, Frame&) {
  retry_face_swap_upload_request(app);
  resume_face_swap_jobs(app);
  resume_horoscope_jobs(app);
}
void poll_face_swap_frame_preview_rx(App& app, Frame&) {
  poll_slot(app.face_swap.frame_preview_rx,
            [&](FaceSwapFramePreviewMessage m) { apply_face_swap_frame_preview_message(app, std::move(m)); });
}
void poll_face_swap_frame_rx(App& app, Frame&) {
  poll_slot(app.face_swap.frame_rx,
            [&](FaceSwapFrameChoicesMessage m) { apply_face_swap_frame_choices_message(app, std::move(m)); });
}
void frame_mode_page_refreshes(App& app, Frame& frame) {
  // The AI Booth page keeps its catalog fresh: a refresh at most every 60 seconds while it is shown.
  if (app.shell.page_id == "ai") {
    const auto& at = app.ai.ai_catalog_at;
    if (!at || seconds_between(*at, frame.now) >= 60) start_ai_style_catalog_refresh(app);
  }
  face_swap_page_refreshes(app, frame);
  AiArea& ai = app.ai;
  if (!app.account.account_id) {
    ai.ai_jobs.clear();
    ai.ai_jobs_account.reset();
    ai.processing_page.selection.reset();
    ai.processing_photo.reset();
    return;
  }
  // The Processing page lists the signed-in account's jobs: loaded again for another account.
  if (app.shell.page_id == "processing" && ai.ai_jobs_account != app.account.account_id) {
    ai.ai_jobs.clear();
    start_ai_processing(app, AiJobRequest{});
  }
}

}  // namespace app
