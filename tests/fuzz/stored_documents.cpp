// The strict JSON readers of the documents the booth keeps (settings, queues, job documents,
// rounds, tone recipes, Effects): whatever is on the disk may be damaged or written by someone
// else. The first byte picks the reader; each reader sees only texts its loader lets through.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ai/ai_settings.h"
#include "ai/face_guide.h"
#include "ai/processing_job.h"
#include "base/jsonutil.h"
#include "booth/screen.h"
#include "booth/sound.h"
#include "booth/timing.h"
#include "camera/camera_capture.h"
#include "camera/camera_insta360.h"
#include "camera/live_view.h"
#include "core/kiosk.h"
#include "effects/effects_settings.h"
#include "face_swap/face_swap_job.h"
#include "fuzz_support.h"
#include "horoscope/horoscope_job.h"
#include "horoscope/horoscope_session.h"
#include "horoscope/settings.h"
#include "platform/synthetic_camera.h"
#include "print/print_queue.h"
#include "studio/originals.h"
#include "studio/studio_settings.h"
#include "studio/tone_recipe.h"
#include "uploads/upload_queue.h"
#include "video_ai/video_ai_job.h"
#include "video_ai/video_ai_settings.h"

namespace {

// Each entry ties a parser to the size limit its documents are held to. The lambdas capture
// nothing, so they convert to plain function pointers. They drop the parser's result, because a
// refused text is as good an outcome as an accepted one: only a crash, a sanitizer report or an
// escaping exception ends a run badly.
struct Reader {
  std::size_t max_bytes;  // what the document's loader reads at most
  void (*read)(std::string_view text);
};

// 1 << 20 is 1048576 bytes, the limit in the rows that name no constant of their own module.
constexpr std::size_t kMiB = 1 << 20;

// The position in this table is part of the input format, since the first byte is reduced modulo
// the number of rows. Adding, removing or moving a row sends saved inputs to other readers.
const Reader kReaders[] = {
    {kMiB, [](std::string_view t) { (void)jsonutil::parse_strict(t); }},
    {ai_settings::kMaxDocumentBytes, [](std::string_view t) { (void)ai_settings::parse_settings_document(t); }},
    {ai::kMaxFaceGuideDocumentBytes, [](std::string_view t) { (void)ai::parse_face_guide_document(t); }},
    {ai_processing::kMaxJobDocumentBytes, [](std::string_view t) { (void)ai_processing::parse_job_document(t); }},
    {live_view::kMaxEffectsDocumentBytes, [](std::string_view t) { (void)live_view::parse_effects_settings(t); }},
    {kMiB, [](std::string_view t) { (void)screen::decode(t); }},
    {kMiB, [](std::string_view t) { (void)sound::decode(t); }},
    {kMiB, [](std::string_view t) { (void)settings_ui::parse_timing_conf(t); }},
    {kMiB, [](std::string_view t) { (void)camera::parse_webcam_settings(t); }},
    {kMiB, [](std::string_view t) { (void)camera::parse_insta360_settings(t); }},
    {kMiB, [](std::string_view t) { (void)live_view::parse_live_view_settings(t); }},
    {kMiB, [](std::string_view t) { (void)settings_ui::parse_kiosk_settings_text(t); }},
    {face_swap_job::kMaxJobDocumentBytes, [](std::string_view t) { (void)face_swap_job::parse_job_document(t); }},
    {kMiB, [](std::string_view t) { (void)horoscope_job::parse_job(t); }},
    {kMiB, [](std::string_view t) { (void)horoscope_session::parse_round(t); }},
    {kMiB, [](std::string_view t) { (void)horoscope::parse_settings(t); }},
    {kMiB, [](std::string_view t) { (void)print_queue::parse_queue(t); }},
    {kMiB, [](std::string_view t) { (void)studio_store::original_from_json(t); }},
    {kMiB, [](std::string_view t) { (void)studio_store::studio_settings_from_json(t); }},
    {kMiB, [](std::string_view t) { (void)studio_store::recipe_from_json(t); }},
    {kMiB, [](std::string_view t) { (void)upload_queue::from_json(t); }},
    {kMiB, [](std::string_view t) { (void)video_ai_job::parse_job_document(t); }},
    {kMiB, [](std::string_view t) { (void)video_ai::parse_settings_document(t); }},
    {kMiB, [](std::string_view t) { (void)platform::parse_synthetic_config(t); }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no byte to pick a reader with, and size - 1 below would wrap round to a
  // huge length.
  if (size < 1) return 0;
  // With 24 rows, a first byte of 5 or 29 picks row 5, screen::decode.
  const Reader& reader = kReaders[data[0] % std::size(kReaders)];
  std::string_view text = fuzz::text_of(data + 1, size - 1);
  // The limit counts the text without the picking byte. A text of exactly max_bytes is still read,
  // one byte more is skipped, and a one-byte input reaches the reader as an empty text.
  if (text.size() > reader.max_bytes) return 0;
  reader.read(text);
  return 0;
}
