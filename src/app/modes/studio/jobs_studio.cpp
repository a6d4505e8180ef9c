/*
 * Captures, imports, lists, previews and exports the originals of the active Event. The start
 * functions copy what a job needs out of App, hand it to start_job and leave the outcome to a poll
 * function, so the job bodies work on their request and never touch App. Capture and import share
 * the slot originals_rx, and the two export jobs share export_rx; a start returns at once while
 * its slot is taken. A finished capture or import clears originals_event, which makes the next
 * load_studio_originals list again and settle the selection. Selecting an original loads its
 * recipe and preview, from which the texture is rendered.
 */
#include "app/modes/studio/jobs_studio.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "app/jobs_capture.h"
#include "base/uuid.h"
#include "camera/camera.h"
#include "camera/camera_capture.h"
#include "cloud/api.h"
#include "core/core.h"
#include "core/worker.h"
#include "image/resample.h"
#include "results/result_identity.h"
#include "studio/previews.h"
#include "studio/studio_settings.h"
#include "studio/tone_render.h"
#include "ui/textures.h"
#include "uploads/upload_queue.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// Callers dereference account_id right after this check, so the has_value test has to stay part of
// it.
bool account_ready(const App& app) { return app.account.account_id.has_value() && signed_in(app.account); }

// The id, preview, texture and failure text belong to one original and are cleared together, so no
// picture outlives its id.
void drop_selection(StudioArea& st) {
  st.selected_id.clear();
  st.preview.reset();
  st.texture.reset();
  st.preview_failure.reset();
}

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space becomes "+".
std::string form_encode(std::string_view text) {
  // Works byte by byte on unsigned char: std::isalnum is undefined for negative values, and a
  // signed byte would not format as two hex digits. Under the default C locale "a b/é" in UTF-8
  // becomes "a+b%2F%C3%A9".
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// The ids travel back with the text so that poll_studio_export can tell whether the message still
// concerns what is on screen.
StudioExportMessage message_for(const StudioExportRequest& r, bool failure, std::string text) {
  return StudioExportMessage{r.account_id, r.event_id, r.image_id, failure, std::move(text)};
}

// The function stored in the studio area wins when one is set; an empty one falls back to the
// store's own root.
core::Result<fs::path> originals_root_of(const StudioArea& st) {
  return st.originals_root ? st.originals_root() : studio_store::originals_root();
}

}  // namespace

// Pictures already within 800 on both sides are returned at their own size, never enlarged. A 1600
// × 1200 picture becomes 800 × 600.
image::RgbaImage studio_preview_image(image::RgbaImage decoded) {
  auto [w, h] = fit_within(decoded.width, decoded.height, 800);
  if (decoded.width <= 800 && decoded.height <= 800) return decoded;
  return image::resize_lanczos3(image::RgbaView(decoded), w, h);
}

// Its outcome is collected by poll_studio_capture, since it occupies the same slot as a capture.
// The ids, paths and store functions are captured by value, so a later change of account or Event
// does not redirect a running import.
void start_studio_originals_import(App& app, const fs::path& original, const std::optional<fs::path>& companion) {
  StudioArea& st = app.studio;
  if (st.originals_rx || !account_ready(app)) return;
  start_job(st.originals_rx,
            [account = *app.account.account_id, event = app.account.active_event_id, root_of = st.originals_root,
             import = st.import_original, original, companion]() -> WorkerResult<studio_store::Original> {
              auto root = root_of ? root_of() : studio_store::originals_root();
              if (!root) return std::unexpected(root.error().text);
              auto record = import ? import(*root, account, event, original, companion)
                                   : studio_store::import_original(*root, account, event, original, companion);
              if (!record) return std::unexpected(record.error().text);
              return std::move(*record);
            });
}

// Lists once per Event: originals_event remembers what the list belongs to, and a repeated call
// for the same Event returns early. Without a ready account or an active Event, the list, its
// marker and the selection are emptied.
void load_studio_originals(App& app) {
  StudioArea& st = app.studio;
  const std::string& event = app.account.active_event_id;
  if (!account_ready(app) || event.empty()) {
    st.originals.clear();
    st.originals_event.clear();
    drop_selection(st);
    return;
  }
  if (st.originals_event == event) return;
  auto root = originals_root_of(st);
  auto listed = root ? studio_store::list_originals(*root, *app.account.account_id, event)
                     : core::Result<std::vector<studio_store::Original>>(core::fail(root.error()));
  if (listed) {
    st.originals = std::move(*listed);
  } else {
    st.originals.clear();
    st.studio_status = "Could not load Studio originals: " + listed.error().text;
  }
  // Set after a failed listing too, so the error is reported once and the read is not repeated
  // until originals_event is cleared or the Event changes.
  st.originals_event = event;
  // The first entry of the list is taken as the latest. With follow_latest on, a relisting after a
  // capture therefore moves the selection to it.
  if (st.form.settings.follow_latest && !st.originals.empty()) {
    select_studio_original(app, st.originals.front().id);
    return;
  }
  // Without follow_latest the earlier selection is kept if its id is still listed. It is selected
  // anew, which reads its recipe and preview again from the store.
  if (!st.form.settings.follow_latest) {
    const std::string previous = st.selected_id;
    for (const auto& o : st.originals)
      if (!previous.empty() && o.id == previous) {
        select_studio_original(app, previous);
        return;
      }
  }
  // Reached when the list is empty or the earlier original is not in it.
  drop_selection(st);
}

// Resets the previous original's state before anything is loaded, so every early return leaves
// this id selected with a default recipe and no picture, instead of another original's.
void select_studio_original(App& app, const std::string& image_id) {
  StudioArea& st = app.studio;
  st.selected_id = image_id;
  st.texture.reset();
  st.preview.reset();
  st.preview_failure.reset();
  st.form.recipe = {};
  st.form.paint_brush = false;
  st.form.stroke = {};
  if (!account_ready(app)) return;
  const std::string& account = *app.account.account_id;
  const std::string& event = app.account.active_event_id;
  auto root = originals_root_of(st);
  auto file = root ? studio_store::load_original(*root, account, event, image_id)
                   : core::Result<fs::path>(core::fail(root.error()));
  if (!file) {
    st.studio_status = "Could not open Studio original: " + file.error().text;
    return;
  }
  // A loaded file implies that root holds a value, so it can be dereferenced here. A recipe that
  // cannot be read is not fatal: the default one stays and the preview is still opened.
  if (auto recipe = studio_store::load_recipe(*root, account, event, image_id))
    st.form.recipe = std::move(*recipe);
  else
    st.studio_status = "Could not load Studio adjustments: " + recipe.error().text;
  auto preview = studio_store::load_preview_image(*file);
  if (!preview) {
    st.studio_status = "Could not preview Studio original: " + preview.error().text;
    // Kept apart from studio_status, which later messages overwrite; this text stays until the
    // selection changes or is dropped.
    st.preview_failure = preview.error().text;
    return;
  }
  st.preview = studio_preview_image(std::move(preview->image));
  // Must follow both the recipe and the preview, because the render reads the two of them.
  load_studio_original_texture(app);
  if (preview->embedded)
    st.studio_status = "Using embedded JPEG preview. If RAW export fails, import a JPEG companion.";
}

// Each call renders from the stored preview, not from the last rendered picture, so repeated
// adjustments do not add up.
void load_studio_original_texture(App& app) {
  StudioArea& st = app.studio;
  if (!st.preview) return;
  image::RgbaImage shown =
      st.form.show_original ? *st.preview : studio_store::render_tone_recipe(st.form.recipe, *st.preview);
  const int w = static_cast<int>(shown.width), h = static_cast<int>(shown.height);
  // A texture of the same size is updated in place. A different size or a failed update falls
  // through to a new texture, and if that fails too, none is left.
  if (st.texture && st.texture->width() == w && st.texture->height() == h) {
    if (st.texture->update(shown.pixels, w, h)) return;
  }
  st.texture.reset();
  if (auto tex = texture_from_picture(shown)) st.texture = std::move(*tex);
}

// Renders with the same call as the approved export, but reports just the dimensions and byte
// count; the JPEG is then dropped.
StudioExportMessage run_studio_export_check(const StudioExportRequest& r) {
  auto image = studio_store::export_original(r.root, r.account_id, r.event_id, r.image_id, r.recipe);
  if (!image) return message_for(r, true, image.error().text);
  return message_for(r, false,
                     fmt::format("JPEG render checked \u00b7 {} \u00d7 {} \u00b7 {} bytes", image->width, image->height,
                                 image->jpeg.size()));
}

std::pair<bool, std::string> queue_studio_export(const StudioApprovalRequest& req, std::span<const std::uint8_t> jpeg) {
  const StudioExportRequest& r = req.export_request;
  const std::string chosen = req.chosen.string();
  // Both ids become folder names below, so they are checked before any path is built from them.
  if (!upload_queue::is_valid_id(r.account_id) || !upload_queue::is_valid_id(r.event_id))
    return {false, "Invalid Studio account or Event"};
  // A new id per attempt gives the copy its own folder, so the clean-up can remove the whole
  // folder without touching another export's.
  const fs::path folder = req.data_dir / "studio-exports" / r.account_id / r.event_id / uuid::new_v4();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return {false, core::Error::from_errno(ec.value(), folder.string()).text};
  const fs::path result = folder / "result.jpg";
  // The chosen file was written before this step, hence a text that says the JPEG is saved. The
  // removal uses its own error code, so a failed clean-up does not hide the first error.
  auto failed = [&](const std::string& error) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return std::pair<bool, std::string>{false,
                                        fmt::format("JPEG saved to {}, but Gallery queue failed: {}", chosen, error)};
  };
  if (auto written = studio_store::write_new_file_synced(result, jpeg); !written) return failed(written.error().text);
  // One read-modify-write under the queue's lock: the duplicate check and the new entry see every
  // job another thread added meanwhile.
  core::Status inner;
  // The callback can return just a bool, so an enqueue error leaves through `inner`. That is
  // tested first; otherwise its false would read as the "already queued" case.
  auto added = upload_queue::update_queue(req.data_dir, r.account_id, [&](upload_queue::UploadQueue& queue) {
    auto enqueued = upload_queue::enqueue_studio_export(queue, r.image_id, r.event_id, result, [] {
      auto id = result_identity::new_result_identity();
      return std::make_pair(id.printId, id.shareCode);
    });
    if (!enqueued) {
      inner = core::fail(enqueued.error());
      return false;
    }
    return *enqueued;
  });
  if (!inner) return failed(inner.error().text);
  if (!added) return failed(added.error().text);
  // False without an error means the original already has an entry. The new copy is removed and
  // the export still counts as a success.
  if (!*added) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return {true, fmt::format("Saved JPEG to {}. This original already has a Gallery upload entry.", chosen)};
  }
  return {true, fmt::format("Saved JPEG to {} and queued for Gallery", chosen)};
}

// The client comes first, so an unusable session fails before the full render. The render precedes
// the request because the POST sends the JPEG's byte count, and the chosen path is written after
// authorization.
StudioExportMessage run_studio_export_approval(const StudioApprovalRequest& req) {
  const StudioExportRequest& r = req.export_request;
  auto client = api::client_from_session(req.session);
  if (!client) return message_for(r, true, api::api_error_display(client.error()));
  auto image = studio_store::export_original(r.root, r.account_id, r.event_id, r.image_id, r.recipe);
  if (!image) return message_for(r, true, image.error().text);
  api::Result<api::Json> reply =
      req.approve ? api::request_json(*client, "POST", "/api/desktop/studio-export",
                                      api::Json{{"eventId", r.event_id},
                                                {"exportBytes", static_cast<std::uint64_t>(image->jpeg.size())},
                                                {"imageId", r.image_id}})
                  : api::request_json(*client, "GET",
                                      fmt::format("/api/desktop/studio-export?eventId={}&imageId={}",
                                                  form_encode(r.event_id), form_encode(r.image_id)));
  if (!reply) return message_for(r, true, api::api_error_display(reply.error()));
  const auto authorized = reply->is_object() ? reply->find("authorized") : reply->end();
  // The object test stands first because the later ones rely on a found member. A missing,
  // non-boolean or false "authorized" all refuse the export.
  if (!reply->is_object() || authorized == reply->end() || !authorized->is_boolean() || !authorized->get<bool>())
    return message_for(r, true, "Backend has not approved this export");
  // After this failure the approval already exists, so a retry with approve false asks for it by
  // GET and sends no second POST.
  if (auto saved = studio_store::write_new_file_synced(req.chosen, image->jpeg); !saved)
    return message_for(r, true,
                       fmt::format("Export approved but could not save: {}. Use Save approved JPEG to try again.",
                                   saved.error().text));
  // Confirming an earlier approval ends with the saved file; the Gallery queue is left alone.
  if (!req.approve) return message_for(r, false, fmt::format("Saved JPEG to {}", req.chosen.string()));
  auto [ok, text] = queue_studio_export(req, image->jpeg);
  return message_for(r, !ok, std::move(text));
}

void start_studio_export_check(App& app) {
  StudioArea& st = app.studio;
  if (app.shell.preview_mode || st.export_rx || !app.account.account_id) return;
  auto root = originals_root_of(st);
  StudioExportRequest req{*app.account.account_id, app.account.active_event_id, st.selected_id, st.form.recipe,
                          root ? *root : fs::path()};
  st.studio_status = "Checking full-size export JPEG\u2026";
  if (!root) {
    // The job reports the missing root like any other render failure.
    start_job(st.export_rx, [req, error = root.error().text] { return message_for(req, true, error); });
    return;
  }
  start_job(st.export_rx, [req = std::move(req)] { return run_studio_export_check(req); });
}

void start_studio_export_approval(App& app, const fs::path& chosen, bool approve) {
  StudioArea& st = app.studio;
  const AccountArea& a = app.account;
  if (app.shell.preview_mode || st.export_rx || !signed_in(a) || !a.client) return;
  auto session = api::session_from_client(*a.client, *a.account_id, *a.account_name);
  if (!session) return;
  auto root = originals_root_of(st);
  auto dir = core::app_data_dir();
  StudioApprovalRequest req;
  // The account id is the session's userId, which poll_studio_export compares with the current
  // account's.
  req.export_request = {session->userId, a.active_event_id, st.selected_id, st.form.recipe, root ? *root : fs::path()};
  req.session = std::move(*session);
  req.chosen = chosen;
  req.approve = approve;
  req.data_dir = dir ? *dir : fs::path();
  st.studio_status = "Checking approval and preparing JPEG\u2026";
  // A missing folder is carried into the job, so its text arrives through the slot like other
  // failures. If both are missing, the data folder's text is shown.
  std::optional<std::string> error;
  if (!root) error = root.error().text;
  if (!dir) error = dir.error().text;
  start_job(st.export_rx, [req = std::move(req), error] {
    if (error) return message_for(req.export_request, true, *error);
    return run_studio_export_approval(req);
  });
}

void poll_studio_export(App& app, Frame&) {
  StudioArea& st = app.studio;
  poll_slot(
      st.export_rx,
      [&](const StudioExportMessage& m) {
        // A message for another account, Event or original is dropped without a status text; files
        // and queue entries the job made remain.
        if (!app.account.account_id || m.account_id != *app.account.account_id ||
            m.event_id != app.account.active_event_id || m.image_id != st.selected_id)
          return;
        st.studio_status = m.failure ? "Could not prepare JPEG: " + m.text : m.text;
      },
      [&] { st.studio_status = "Studio export preparation stopped"; });
}

void start_studio_capture(App& app) {
  CameraArea& c = app.camera;
  StudioArea& st = app.studio;
  const std::string format(studio_store::capture_format_text(st.form.settings.capture_format));
  // Both RAW formats need a DSLR; with another camera selected the start returns without a
  // message.
  const bool raw = format == "raw" || format == "jpeg-raw";
  if (operator_camera_job_running(c) || st.originals_rx || guest_capture_running(app) || c.camera_preview.running())
    return;
  if (raw && !camera::is_dslr_camera_id(c.selected_camera_id)) return;
  if (!app.account.account_id || app.account.active_event_id.empty()) return;
  StudioCaptureRequest req;
  req.account_id = *app.account.account_id;
  req.event_id = app.account.active_event_id;
  // An empty selection stays nullopt, which the RAW path of the worker turns back into an empty
  // id.
  if (!c.selected_camera_id.empty()) req.camera_id = c.selected_camera_id;
  req.capture_format = format;
  req.resolution = c.webcam_settings.resolution;
  req.capture_photo = app.results.capture_photo;
  req.originals_root = st.originals_root;
  req.capture_original = st.capture_original;
  req.import_original = st.import_original;
  st.studio_status = "Capturing Studio original\u2026";
  start_job(st.originals_rx, [req = std::move(req)] { return studio_capture_worker(req); });
}

WorkerResult<studio_store::Original> studio_capture_worker(const StudioCaptureRequest& req) {
  if (!req.originals_root || !req.capture_original || !req.import_original)
    return std::unexpected(std::string("Studio originals are not available on this computer"));
  if (req.capture_format == "raw" || req.capture_format == "jpeg-raw") {
    // The root is resolved before the RAW capture because the import runs inside the capture's
    // callback.
    auto root = req.originals_root();
    if (!root) return std::unexpected(root.error().text);
    // The callback has to return JSON, so the record is carried out through `stored`; the empty
    // object merely signals success.
    std::optional<studio_store::Original> stored;
    auto original = camera::capture_studio_photo(
        req.camera_id.value_or(""), req.capture_format == "jpeg-raw",
        [&](const std::filesystem::path& capture,
            const std::optional<std::filesystem::path>& companion) -> core::Result<nlohmann::json> {
          auto record = req.import_original(*root, req.account_id, req.event_id, capture, companion);
          if (!record) return core::fail(record.error());
          stored = *record;
          return nlohmann::json::object();
        });
    if (!original) return std::unexpected(original.error().text);
    // Covers a capture that reports success without having run the import.
    if (!stored) return std::unexpected(std::string("Studio operation stopped"));
    return std::move(*stored);
  }
  auto jpeg = take_photo(req.capture_photo, req.camera_id, req.resolution);
  if (!jpeg) return std::unexpected(jpeg.error().text);
  // Fitting comes before storing, so the Studio original holds the fitted JPEG.
  auto fitted = camera::fit_jpeg_to_resolution(*jpeg, req.resolution);
  if (!fitted) return std::unexpected(fitted.error().text);
  auto root = req.originals_root();
  if (!root) return std::unexpected(root.error().text);
  auto original = req.capture_original(*root, req.account_id, req.event_id, *fitted);
  if (!original) return std::unexpected(original.error().text);
  return std::move(*original);
}

// Failure and a stopped job clear originals_event as well, so the list is read again whatever the
// outcome.
void poll_studio_capture(App& app, Frame&) {
  StudioArea& st = app.studio;
  poll_slot(
      st.originals_rx,
      [&](WorkerResult<studio_store::Original> m) {
        st.studio_status = m ? "Saved Studio original: " + m->filename : "Studio original: " + m.error();
        st.originals_event.clear();
      },
      [&] {
        st.studio_status = "Studio original: Studio operation stopped";
        st.originals_event.clear();
      });
}

}  // namespace app
