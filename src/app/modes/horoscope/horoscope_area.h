#pragma once
// The Horoscope area of App: the account's catalog, card backs and Horoscope settings, the guest
// booth's current card round, the Horoscope page's view and status, the card layout editor, and
// the slots of the catalog sync, card back, and card layout load and save jobs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/channels.h"
#include "app/shell_area.h"
#include "horoscope/catalog.h"
#include "horoscope/horoscope_job.h"
#include "horoscope/horoscope_session.h"
#include "horoscope/layout_editor.h"
#include "horoscope/settings.h"
#include "image/image.h"
#include "platform/window.h"

namespace app {

// The catalog sync's message: the catalog, the card backs with the selected id, and whether
// either came from the selection cache.
struct HoroscopeCatalogMessage {
  horoscope::HoroscopeCatalog catalog;
  std::vector<horoscope::CardBack> backs;
  std::string selected_back_id;
  bool from_cache = false;
};

// The card layout load's message: the layout, the card picture's bytes, and the picture the
// worker decoded and scaled for the editor's texture (empty when the bytes could not be read).
struct CardLayoutLoaded {
  horoscope_card::SharedCardLayout layout;
  std::string image;
  image::RgbaImage picture;
};

// A Horoscope job's run or upload message: the job's id with "Card saved: …" (run) or the
// gallery Result id (upload), or the failure text.
struct HoroscopeJobMessage {
  std::string job_id;
  WorkerResult<std::string> text;
};

struct HoroscopeArea {
  std::optional<horoscope::HoroscopeCatalog> horoscope_catalog;
  std::vector<horoscope::CardBack> horoscope_backs;
  std::string horoscope_back_id;
  horoscope::HoroscopeSettings horoscope_settings = horoscope::default_settings();
  std::string horoscope_status;  // the Horoscope page's and the guest card screen's status line
  // The message about a Horoscope Result (set by the Horoscope job and upload runs and by the
  // upload at the end of a Horoscope Result) with the job it is about. The guest screens show it
  // only for the session's own job, so a later guest never sees the one before's.
  std::string result_status;
  std::optional<std::string> result_status_job;
  std::uint8_t page_view = 0;  // 0 Cards, 1 Card backs

  // The guest booth's current card round (a round of the booth session's Event).
  std::optional<horoscope_session::HoroscopeRound> horoscope_round;
  // The round whose capture was looked up on disk; emptied by a capture, so it is looked up again.
  std::optional<std::string> capture_checked_round;

  // The card layout editor, present while it is open.
  std::optional<horoscope_card::SharedCardLayout> card_layout;
  std::size_t card_layout_selection = 0;
  std::optional<platform::Texture> edit_card_texture;
  std::string edit_card_image;  // encoded bytes of the card picture
  std::optional<platform::Texture> card_preview_texture;
  std::string card_layout_status;

  // The signed-in account's saved Horoscope jobs, the account they were read for (none: read them
  // again), and the jobs ("<account>/<job id>") whose upload was resumed in this run of the program.
  std::vector<horoscope_job::HoroscopeJob> horoscope_jobs;
  std::optional<std::string> horoscope_jobs_account;
  std::set<std::string, std::less<>> resumed_uploads;
  std::optional<Instant> upload_scan_at;
  std::optional<std::pair<std::string, platform::Texture>>
      card_preview;  // a saved card shown on the Processing page  // when the finished cards were last offered to the
                     // upload queue

  Slot<AccountResult<HoroscopeJobMessage>> horoscope_job_rx;  // a job's reading, portrait and card
  Slot<AccountResult<HoroscopeJobMessage>> horoscope_run_rx;  // a job's gallery upload
  Slot<WorkerResult<HoroscopeCatalogMessage>> horoscope_settings_rx;
  Slot<WorkerResult<horoscope::CardBack>> card_back_rx;
  Slot<WorkerResult<CardLayoutLoaded>> card_layout_load_rx;
  Slot<WorkerResult<horoscope_card::SharedCardLayout>> card_layout_save_rx;
};

}  // namespace app
