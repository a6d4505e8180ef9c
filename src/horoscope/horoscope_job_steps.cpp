/*
 * Carries a saved job through the reading, the portrait, the finished card and the upload, saving
 * the record along the way. run_job and upload_job take the job's lock, load the record under it
 * and pass it by reference through the steps, which change it in place. Each step first looks for
 * its own product (the reading text, portrait.jpg, result.png or the remote id) and returns it
 * when present, so a repeated run skips finished work. A failure inside a step goes through stop,
 * which stores the status and message before returning the message to the caller.
 */
#include "horoscope/horoscope_job_steps.h"

#include <nlohmann/json.hpp>
#include <thread>

#include "ai/processing_remote.h"
#include "base/fsutil.h"
#include "base/textutil.h"
#include "cloud/api_upload.h"
#include "face_swap/face_swap_job_remote.h"
#include "faces/face_detect.h"
#include "horoscope/card_render.h"
#include "horoscope/reading_fit.h"
#include "results/result_identity.h"

namespace horoscope_job {

namespace {

namespace fs = std::filesystem;
using horoscope::fail;
using horoscope::Result;

constexpr const char* kCardMissing = "Horoscope card missing";
// The eight bytes that a PNG begins with. The P is not a hex digit, so the first escape ends
// before it, and as there is no zero byte inside, the view covers the whole signature.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";

std::string api_text(const api::ApiError& e) { return api::api_error_display(e); }

// Saves the job; the save's text on failure.
Result<void> save(const HoroscopeJob& job, const fs::path& root) {
  if (auto saved = save_job(job, root); !saved) return fail(saved.error().text);
  return {};
}

// The failure path of a step: the status and the message stored, the message returned (or the
// save's own text when the job cannot be saved).
std::unexpected<std::string> stop(HoroscopeJob& job, const fs::path& root, std::string_view status,
                                  std::string message) {
  // The other members are saved as they stand, so progress such as a portraitJobId survives the
  // failure and the next run continues from it.
  job.status = std::string(status);
  job.error = message;
  if (auto saved = save_job(job, root); !saved) return fail(saved.error().text);
  return fail(std::move(message));
}

// The steps run while the arguments are evaluated, so the job already holds their changes here. On
// failure the given status replaces whatever progress status they had set; a success passes
// through without another save.
template <class T>
Result<T> ended(Result<T> outcome, HoroscopeJob& job, const fs::path& root, std::string_view failure_status) {
  if (outcome) return outcome;
  return stop(job, root, failure_status, std::move(outcome.error()));
}

// The chosen card's layout from the catalog, stored on the job and saved.
Result<void> fetch_layers(HoroscopeJob& job, const fs::path& root, api::ApiClient& client) {
  // The raw reply is needed because the Card that fetch_catalog returns carries no layers. The
  // selected card is dereferenced below without a test, so callers check it first.
  auto catalog = api::request_json(client, "GET", "/api/horoscope/catalog?userId=" + job.accountId);
  if (!catalog) return fail(api_text(catalog.error()));
  auto layers =
      horoscope_card::resolve_card_layers(*catalog, job.round.selectedCard->deckId, job.round.selectedCard->cardId);
  if (!layers) return fail(layers.error());
  job.cardLayers = std::move(*layers);
  // Storing the layout lets the reading and the card be worked out from the same layers, even when
  // the catalog changes between the two steps.
  return save(job, root);
}

// Takes the path still wrapped in its result, so a failure to build the path comes back as this
// function's own error.
Result<std::string> read_image(const core::Result<fs::path>& path) {
  if (!path) return fail(path.error().text);
  auto bytes = fsutil::read_file(*path, kMaxImageBytes);
  if (!bytes) return fail(bytes.error().text);
  return std::move(*bytes);
}

// The write must be atomic: the steps take the mere presence of the file as proof that the product
// is finished, so a half-written one would be reused.
Result<std::string> write_product(const core::Result<fs::path>& path, std::string_view bytes) {
  if (!path) return fail(path.error().text);
  if (auto written = fsutil::write_file_atomic(*path, bytes); !written) return fail(written.error().text);
  return path->string();
}

Result<std::string> reading_steps(HoroscopeJob& job, const fs::path& root, api::ApiClient& client) {
  if (!job.round.selectedCard) return fail(kCardMissing);
  const auto& card = *job.round.selectedCard;
  if (job.cardLayers.empty()) {
    // Saved before the request, so the record shows which stage was under way if the program stops
    // here.
    job.status = std::string(kReadingLayout);
    if (auto saved = save(job, root); !saved) return fail(saved.error());
    if (auto layers = fetch_layers(job, root, client); !layers) return fail(layers.error());
  }
  auto budget = horoscope_card::reading_character_limit(job.cardLayers, job.round.readingLanguage);
  if (!budget) return fail(budget.error());
  job.status = std::string(kReading);
  // Clears the message of an earlier attempt, so a retry in progress does not show an old failure.
  job.error.reset();
  if (auto saved = save(job, root); !saved) return fail(saved.error());
  // The members in the order written (a plain object keeps its keys sorted, which is that order).
  const api::Json body = {
      {"birthDate", job.round.birthDateEnabled ? api::Json(job.round.birthDate) : api::Json(nullptr)},
      {"deckId", card.deckId},
      {"eventId", job.eventId},
      {"idempotencyKey", job.id},
      {"language", job.round.readingLanguage},
      {"maxCharacters", budget->maxCharacters},
      {"maxLines", budget->maxLines},
      {"tarot", card.cardId},
      {"userId", job.accountId},
  };
  // The job id serves as the idempotency key, so a retry after a lost reply carries the same key
  // as the first request.
  auto reply = api::request_json(client, "POST", "/api/horoscope/reading", body);
  if (!reply) return fail(api_text(reply.error()));
  // The reply is held to the same character budget that was sent with the request.
  auto checked = check_reading_reply(*reply, card.cardId, job.round.readingLanguage, budget->maxCharacters);
  if (!checked) return fail(checked.error());
  auto fitted = horoscope_card::fit_reading(checked->reading, job.cardLayers, budget->maxCharacters);
  if (!fitted) return fail(fitted.error());
  // The sign name is optional: when it is missing or not text the reading still succeeds, and the
  // card is rendered with an empty sign.
  const auto sign = checked->reply.find("signName");
  job.signName =
      sign != checked->reply.end() && sign->is_string() ? std::optional(sign->get<std::string>()) : std::nullopt;
  // Copied and not moved, because the text is returned after the save. From here on fetch_reading
  // answers from the record and does not ask the server again.
  job.reading = *fitted;
  job.status = std::string(kReadingReady);
  if (auto saved = save(job, root); !saved) return fail(saved.error());
  return std::move(*fitted);
}

// The remote job id: an earlier submission under the portrait's key, else a new one.
Result<std::string> submit_portrait(HoroscopeJob& job, const fs::path& root, api::ApiClient& client,
                                    const std::string& key) {
  // The lookup covers a program that stopped after the server took the submission but before its
  // id was saved. The key is the same on each run, for example "<job id>:portrait", so the earlier
  // job is picked up and no second one is sent.
  job.status = std::string(kPortraitLookup);
  if (auto saved = save(job, root); !saved) return fail(saved.error());
  auto earlier = face_swap::lookup_face_swap_job(client, job.accountId, key);
  if (!earlier) return fail(earlier.error());
  if (*earlier) return std::move(**earlier);

  auto guest = read_image(guest_jpg_path(job, root));
  if (!guest) return fail(guest.error());
  // The span only views the bytes in guest, which must stay alive and unchanged until the crop is
  // done.
  const std::span photo(reinterpret_cast<const std::uint8_t*>(guest->data()), guest->size());
  auto faces = face_swap::detect_faces(photo);
  if (!faces) return fail(faces.error().message);
  if (faces->faces.empty()) return fail("Retake the Horoscope photo with one visible face");
  auto crop = face_swap::crop_face_for_swap(photo, *faces, 1);
  if (!crop) return fail(crop.error().message);
  // Only the cropped face is uploaded here, not the whole photo.
  auto capture_id = ai_processing::upload_capture(client, *crop);
  if (!capture_id) return fail(api_text(capture_id.error()));
  auto character = card_character(job, client);
  if (!character) return fail(character.error());
  const auto& card = *job.round.selectedCard;
  const api::Json body = {
      {"captureId", *capture_id},     {"eventId", job.eventId},
      {"horoscopeCard", card.cardId}, {"horoscopeDeckId", card.deckId},
      {"idempotencyKey", key},        {"styleId", style_id(job)},
      {"type", *character},           {"userId", job.accountId},
  };
  auto reply = api::request_json(client, "POST", "/api/face-swap", body);
  if (!reply) return fail(api_text(reply.error()));
  // A reply that is not an object is mapped to end(), so the single comparison below covers both
  // that case and a missing member.
  const auto id = reply->is_object() ? reply->find("jobId") : reply->end();
  // The id is checked before it reaches the record, because holds_invariants refuses to load a job
  // with an unsafe id.
  if (id == reply->end() || !id->is_string() || !is_safe_remote_id(id->get_ref<const std::string&>()))
    return fail("Horoscope portrait job ID missing");
  return id->get<std::string>();
}

Result<std::string> portrait_steps(HoroscopeJob& job, const fs::path& root, api::ApiClient& client,
                                   const PortraitPolling& polling) {
  if (!job.reading) return fail("Get the Horoscope reading first");
  auto portrait = portrait_jpg_path(job, root);
  if (!portrait) return fail(portrait.error().text);
  if (is_plain_file(*portrait)) return portrait->string();
  if (!job.round.selectedCard) return fail(kCardMissing);
  // A job that already has a remote id goes straight to polling, so resuming neither uploads nor
  // submits again.
  if (!job.portraitJobId) {
    auto remote = submit_portrait(job, root, client, job.id + ":portrait");
    if (!remote) return fail(remote.error());
    job.portraitJobId = std::move(*remote);
    job.status = std::string(kPortraitProcessing);
    // Saved before the first poll, so a restart during the wait can resume with the same remote
    // job.
    if (auto saved = save(job, root); !saved) return fail(saved.error());
  }
  face_swap::FaceSwapSucceeded done;
  // With max_polls at 3 and a portrait that stays in progress, the status is fetched three times
  // with a pause after each, and then the step gives up. The remote id stays on the job, so a
  // later run goes on polling.
  for (int poll = 1;; ++poll) {
    auto state = face_swap::fetch_face_swap_job_status(client, *job.portraitJobId);
    if (!state) return fail(state.error());
    if (auto* running = std::get_if<face_swap::FaceSwapInProgress>(&*state)) {
      // The server's own word becomes part of the status, so "processing" is stored as
      // "portrait-processing".
      job.status = "portrait-" + running->status;
      if (auto saved = save(job, root); !saved) return fail(saved.error());
      std::this_thread::sleep_for(polling.pause);
      if (poll >= polling.max_polls) return fail("Horoscope portrait is still processing; resume later");
      continue;
    }
    if (auto* failed = std::get_if<face_swap::FaceSwapFailed>(&*state)) {
      // make_portrait reads this status to tell a failure reported by the server from one that is
      // worth another try.
      job.status = std::string(kPortraitFailed);
      return fail(failed->error);  // stored by the failure path, which keeps "portrait-failed"
    }
    // Success is the alternative left after the two tests above. If the variant gained another,
    // std::get would throw here.
    done = std::get<face_swap::FaceSwapSucceeded>(std::move(*state));
    break;
  }
  // The address must name this account and this job: for account "a1" and job "j7" only
  // "/api/ai-output/a1/j7/image" is accepted. It is only compared; the download below is asked for
  // by the two ids.
  if (done.image_url != "/api/ai-output/" + job.accountId + "/" + *job.portraitJobId + "/image")
    return fail("Horoscope portrait output identity mismatch");
  auto image = api::download_ai_output(client, job.accountId, *job.portraitJobId);
  if (!image) return fail(api_text(image.error()));
  auto written = write_product(portrait, *image);
  if (!written) return fail(written.error());
  // The upload sends this receipt along with the card and refuses to start without it.
  job.portraitReceipt = std::move(done.processing_receipt);
  job.status = std::string(kPortraitReady);
  job.error.reset();
  if (auto saved = save(job, root); !saved) return fail(saved.error());
  return written;
}

Result<std::string> card_steps(HoroscopeJob& job, const fs::path& root, api::ApiClient& client) {
  auto result = result_png_path(job, root);
  if (!result) return fail(result.error().text);
  if (is_plain_file(*result)) return result->string();
  if (!job.reading) return fail("Horoscope reading missing");
  if (!job.round.selectedCard) return fail(kCardMissing);
  // The reading step normally stores the layers, so this fetch runs only for a job whose record
  // has none.
  if (job.cardLayers.empty())
    if (auto layers = fetch_layers(job, root, client); !layers) return fail(layers.error());
  auto portrait = read_image(portrait_jpg_path(job, root));
  if (!portrait) return fail(portrait.error());
  auto budget = horoscope_card::reading_character_limit(job.cardLayers, job.round.readingLanguage);
  if (!budget) return fail(budget.error());
  // Fitted again against the layers on the record, since the text drawn has to suit the layout it
  // is drawn on.
  auto fitted = horoscope_card::fit_reading(*job.reading, job.cardLayers, budget->maxCharacters);
  if (!fitted) return fail(fitted.error());
  // Saved only when the fit changed the text, so the record holds the same reading as the card.
  if (*fitted != *job.reading) {
    job.reading = *fitted;
    if (auto saved = save(job, root); !saved) return fail(saved.error());
  }
  auto png = horoscope_card::render_card(*portrait, *fitted, job.round.selectedCard->nameTh, job.signName.value_or(""),
                                         job.cardLayers);
  if (!png) return fail(png.error());
  // The view points into png without a copy, so png has to outlive the write.
  auto written = write_product(result, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  if (!written) return fail(written.error());
  job.status = std::string(kCardReady);
  job.error.reset();
  if (auto saved = save(job, root); !saved) return fail(saved.error());
  return written;
}

// True only for an HTTP reply with status 404. Other kinds of error give false, so a server that
// cannot be reached is never mistaken for one that has no such result.
bool is_not_found(const api::ApiError& error) {
  const auto* http = std::get_if<api::ApiError::Http>(&error.value);
  return http && http->status == 404;
}

Result<std::string> upload_steps(HoroscopeJob& job, const fs::path& root, api::ApiClient& client) {
  auto result = result_png_path(job, root);
  if (!result) return fail(result.error().text);
  if (!job.portraitJobId) return fail("Horoscope portrait job missing");
  if (!job.portraitReceipt) return fail("Horoscope processing receipt missing");
  if (job.portraitReceipt->empty() || !is_plain_file(*result)) return fail("Horoscope card is not ready for upload");
  // Saved before any request, so that a retry searches for the same share code that this attempt
  // may have registered.
  if (job.printId.empty() || job.shareCode.empty()) {
    const auto identity = result_identity::new_result_identity();
    job.printId = identity.printId;
    job.shareCode = identity.shareCode;
    if (auto saved = save(job, root); !saved) return fail(saved.error());
  }
  api::Json registered;
  // Asks first whether an earlier upload arrived although its reply was lost; in that case the
  // existing result is adopted and nothing is sent.
  auto existing = api::request_json(
      client, "GET",
      "/api/results?userId=" + job.accountId + "&eventId=" + job.eventId + "&shareCode=" + job.shareCode);
  if (existing) {
    // The object test must come first, because value() throws on other types. A missing member
    // reads as null, and null, the text "true" and the number 1 all differ from the boolean true,
    // so each is refused.
    if (!existing->is_object() || existing->value("finalized", api::Json()) != api::Json(true))
      return fail("Existing Horoscope upload is not finalized");
    registered = std::move(*existing);
  } else if (is_not_found(existing.error())) {
    // An unreadable file, one shorter than the signature and one with other leading bytes all end
    // in the same message.
    auto png = fsutil::read_file(*result, kMaxImageBytes, "Invalid Horoscope Result PNG");
    if (!png || png->size() < kPngSignature.size() || !png->starts_with(kPngSignature))
      return fail("Invalid Horoscope Result PNG");
    if (!job.round.selectedCard) return fail(kCardMissing);
    auto character = card_character(job, client);
    if (!character) return fail(character.error());
    // Form fields carry text only, so the flag is the word "true" and the job ids are a JSON array
    // written out, such as ["j7"].
    const std::vector<api::FormField> fields = {
        {"userId", job.accountId},
        {"eventId", job.eventId},
        {"mode", "horoscope"},
        {"printId", job.printId},
        {"shareCode", job.shareCode},
        {"serverAssignedPrintId", "true"},
        {"styleId", style_id(job)},
        {"styleName", job.round.selectedCard->nameTh},
        {"photoType", *character},
        {"processingReceipt", *job.portraitReceipt},
        {"aiJobIds", api::Json::array({*job.portraitJobId}).dump()},
    };
    auto reply =
        api::post_multipart(client, "POST", "/api/results", fields,
                            api::FormFile{"image", "result.png", "image/png", std::move(*png)}, kMaxImageBytes);
    if (!reply) return fail(api_text(reply.error()));
    registered = std::move(*reply);
  } else {
    // With any other error it is unknown whether the result exists, so nothing is uploaded and the
    // step can be tried again.
    return fail(api_text(existing.error()));
  }
  // Both ways of getting here, an adopted result and a new upload, leave their reply in registered
  // and pass the same id check.
  const auto id = registered.is_object() ? registered.find("id") : registered.end();
  if (id == registered.end() || !id->is_string() || !is_safe_remote_id(id->get_ref<const std::string&>()))
    return fail("Invalid Horoscope upload response");
  // Once this id is saved, upload_result and request_auto_upload return early and send nothing
  // more.
  job.remoteResultId = id->get<std::string>();
  job.status = std::string(kUploaded);
  job.error.reset();
  if (auto saved = save(job, root); !saved) return fail(saved.error());
  return *job.remoteResultId;
}

}  // namespace

Result<CheckedReading> check_reading_reply(const api::Json& reply, std::string_view card_id, std::string_view language,
                                           std::size_t limit) {
  const auto text_is = [&](const char* key, std::string_view want) {
    if (!reply.is_object()) return false;
    auto it = reply.find(key);
    return it != reply.end() && it->is_string() && it->get_ref<const std::string&>() == want;
  };
  // A reply that is not an object fails here too, so the find below works on an object.
  if (!text_is("tarot", card_id) || !text_is("language", language))
    return fail("Horoscope reading returned another card or language");
  auto reading = reply.find("reading");
  if (reading == reply.end() || !reading->is_string()) return fail("Horoscope reading missing or too long");
  const std::string trimmed(api::trim_unicode(reading->get_ref<const std::string&>()));
  // The limit counts characters and not bytes: 100 Thai letters take 300 bytes in UTF-8 but count
  // as 100.
  if (trimmed.empty() || textutil::utf8_length(trimmed) > limit) return fail("Horoscope reading missing or too long");
  return CheckedReading{trimmed, reply};
}

// A stored reading is returned as it is, without a request or a save.
Result<std::string> fetch_reading(HoroscopeJob& job, const fs::path& root, api::ApiClient& client) {
  if (job.reading) return *job.reading;
  return ended(reading_steps(job, root, client), job, root, kReadingError);
}

// Deck "d1" with card "c2" gives "horoscope-d1-c2". The portrait request and the upload both use
// this text, so the two name the same style. Without a card the result is empty.
std::string style_id(const HoroscopeJob& job) {
  if (!job.round.selectedCard) return {};
  return "horoscope-" + job.round.selectedCard->deckId + "-" + job.round.selectedCard->cardId;
}

// Asks for the catalog on each call, so a deck that has been switched off since the capture makes
// the card unavailable here.
Result<std::string> card_character(const HoroscopeJob& job, api::ApiClient& client) {
  auto catalog = horoscope::fetch_catalog(client, job.accountId);
  if (!catalog) return fail(catalog.error());
  if (!job.round.selectedCard) return fail(kCardMissing);
  const auto& chosen = *job.round.selectedCard;
  for (const auto& deck : catalog->decks) {
    if (deck.id != chosen.deckId || !deck.enabled) continue;
    for (const auto& card : deck.cards)
      if (card.id == chosen.cardId) return card.character;
    // Only the first enabled deck with the chosen id is searched; a card missing from it is not
    // looked for in later decks.
    break;
  }
  return fail("Horoscope card unavailable");
}

Result<fs::path> make_portrait(HoroscopeJob& job, const fs::path& root, api::ApiClient& client,
                               const PortraitPolling& polling) {
  auto done = portrait_steps(job, root, client, polling);
  if (!done) {
    // Read before stop overwrites the status. A failure reported by the server keeps
    // "portrait-failed", and other failures become the retryable error.
    const bool failed_remotely = job.status == kPortraitFailed;
    return stop(job, root, failed_remotely ? kPortraitFailed : kPortraitError, std::move(done.error()));
  }
  return fs::path(*done);
}

Result<fs::path> render_result_card(HoroscopeJob& job, const fs::path& root, api::ApiClient& client) {
  auto done = ended(card_steps(job, root, client), job, root, kCardError);
  if (!done) return fail(done.error());
  return fs::path(*done);
}

// Only records the wish to upload; nothing is sent from here. A job that is not ready is returned
// as an error without changing its record, and one already uploaded needs no mark.
Result<void> request_auto_upload(HoroscopeJob& job, const fs::path& root) {
  if (job.remoteResultId) return {};
  auto result = result_png_path(job, root);
  if (!result) return fail(result.error().text);
  if (!is_plain_file(*result) || !job.portraitReceipt || job.portraitReceipt->empty() || !job.portraitJobId)
    return fail("Horoscope Result is not ready for upload");
  job.autoUploadRequested = true;
  return save(job, root);
}

Result<std::string> upload_result(HoroscopeJob& job, const fs::path& root, api::ApiClient& client) {
  if (job.remoteResultId) return *job.remoteResultId;
  return ended(upload_steps(job, root, client), job, root, kUploadError);
}

namespace {

// load_job reports an absent job as an empty success; a step cannot go on without one, so here it
// becomes an error.
Result<HoroscopeJob> load_for_step(const fs::path& root, std::string_view account_id, std::string_view job_id) {
  auto loaded = load_job(root, account_id, job_id);
  if (!loaded) return fail(loaded.error().text);
  if (!*loaded) return fail("Horoscope job missing");
  return std::move(**loaded);
}

}  // namespace

Result<std::string> run_job(const fs::path& root, std::string_view account_id, std::string_view job_id,
                            api::ApiClient& client, const PortraitPolling& polling) {
  // Held until the function returns, which includes the pauses between portrait polls. The record
  // is loaded after the lock is taken, because one read earlier could be out of date and saving it
  // would undo another thread's changes.
  const auto lock = lock_job(account_id, job_id);
  auto job = load_for_step(root, account_id, job_id);
  if (!job) return fail(job.error());
  // The order matters: the portrait step requires the reading, and the card step requires both the
  // reading and portrait.jpg.
  if (auto reading = fetch_reading(*job, root, client); !reading) return fail(reading.error());
  if (auto portrait = make_portrait(*job, root, client, polling); !portrait) return fail(portrait.error());
  auto card = render_result_card(*job, root, client);
  if (!card) return fail(card.error());
  return "Card saved: " + card->string();
}

Result<std::optional<std::string>> upload_job(const fs::path& root, std::string_view account_id,
                                              std::string_view job_id, api::ApiClient& client, bool wait) {
  // Declared outside the branches so that the lock lasts through the load and the upload.
  std::optional<keyed_lock::Held> lock;
  if (wait) {
    lock = lock_job(account_id, job_id);
  } else {
    lock = try_lock_job(account_id, job_id);
    // An empty value is a success that means the job is busy, so the caller can tell it from a
    // failed upload.
    if (!lock) return std::optional<std::string>();
  }
  auto job = load_for_step(root, account_id, job_id);
  if (!job) return fail(job.error());
  auto id = upload_result(*job, root, client);
  if (!id) return fail(id.error());
  return std::optional(std::move(*id));
}

}  // namespace horoscope_job
