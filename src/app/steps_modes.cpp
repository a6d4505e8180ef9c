// Construction and per-frame steps of the AI, face-swap, Video AI and Horoscope modes.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
#include "ai/style_catalog.h"
#include "app/jobs_ai.h"
#include "app/jobs_ai_processing.h"
#include "app/jobs_face_swap.h"
#include "app/jobs_horoscope.h"
#include "app/jobs_horoscope_run.h"
#include "app/steps.h"

namespace app {

void construct_modes(App& app) {
  ai::install_readiness_source();
  load_face_guide(app);
  register_horoscope_queue_upload();
}
void frame_job_resumption(App&, Frame&) {}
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
void poll_face_swap_capture_rx(App&, Frame&) {}
void poll_video_ai_rx(App&, Frame&) {}
void poll_video_ai_gallery_rx(App&, Frame&) {}
void poll_horoscope_job_rx(App& app, Frame&) {
  poll_slot(app.horoscope.horoscope_job_rx,
            [&](AccountResult<HoroscopeJobMessage> m) { apply_horoscope_job_message(app, std::move(m)); });
}
void poll_horoscope_run_rx(App& app, Frame&) {
  poll_slot(app.horoscope.horoscope_run_rx,
            [&](AccountResult<std::string> m) { apply_horoscope_run_message(app, std::move(m)); });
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
void poll_face_swap_run_rx(App&, Frame&) {}
void poll_horoscope_settings_rx(App& app, Frame&) {
  poll_slot(app.horoscope.horoscope_settings_rx,
            [&](WorkerResult<HoroscopeCatalogMessage> m) { apply_horoscope_settings_message(app, std::move(m)); });
}
void poll_card_back_rx(App& app, Frame&) {
  poll_slot(app.horoscope.card_back_rx,
            [&](WorkerResult<horoscope::CardBack> m) { apply_card_back_message(app, std::move(m)); });
}
void frame_resume_open_mode_jobs(App& app, Frame&) { resume_horoscope_jobs(app); }
void poll_face_swap_frame_preview_rx(App&, Frame&) {}
void poll_face_swap_frame_rx(App&, Frame&) {}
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
