/*
 * Makes the moving version of a saved photo Result and attaches it to that Result's upload.
 * Live-view frames are kept at each shot and handed to its capture request; after the save, the
 * follow-up step picks either a live clip from the session's frames or an animation of its photos.
 * Both starters read the Templates on the calling thread, then give a self-contained request to a
 * worker, and both use one slot, so a second clip is not started while that slot is filled. The
 * applied outcome records the clip in the upload queue and, if the Result already has a remote id,
 * starts a separate upload of the clip.
 */
#include "app/modes/animated/jobs_clips.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/apply_camera.h"
#include "app/capture_screen.h"
#include "app/jobs_booth.h"
#include "camera/capture_pacing.h"
#include "clips/animated.h"
#include "clips/animated_recording.h"
#include "cloud/api.h"
#include "cloud/event_settings.h"
#include "core/core.h"
#include "core/worker.h"
#include "image/codec.h"
#include "results/results.h"
#include "templates/template_sync.h"
#include "uploads/upload_queue.h"
#include "uploads/upload_worker.h"

namespace app {

namespace fs = std::filesystem;
using guest::BoothMode;

namespace {

// Returns a pointer into `app.account.events`, or null when no object there has this text as its
// "id". With duplicate ids the first one wins.
const nlohmann::json* event_by_id(const App& app, std::string_view id) {
  for (const auto& e : app.account.events) {
    if (!e.is_object()) continue;
    auto it = e.find("id");
    if (it != e.end() && it->is_string() && it->get_ref<const std::string&>() == id) return &e;
  }
  return nullptr;
}

// Counts frames over all shots together, so shots with 0, 1 and 1 frames give 2 and meet the live
// clip's minimum even though no single shot has two.
std::size_t live_frame_count(const std::vector<std::vector<RgbaFrame>>& frames) {
  std::size_t n = 0;
  for (const auto& shot : frames) n += shot.size();
  return n;
}

// A missing, non-numeric or non-finite value gives the fallback, while a number out of range moves
// to the nearer limit: with 0.75 to 2.0, a setting of 5 gives 2.0 and 0.1 gives 0.75. Clamping
// happens in double, before the narrowing, so a huge number cannot overflow the float.
float clamped_number(const nlohmann::json& settings, const char* key, float low, float high, float fallback) {
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return fallback;
  return static_cast<float>(std::clamp(v, double(low), double(high)));
}

// The Animated Templates of the account by id, in order. An error text for the status line, or
// nothing when the start is to end silently (no Template store).
std::expected<std::vector<templates::TemplatePackage>, std::optional<std::string>> load_animated_templates(
    const App& app, const std::vector<std::string>& ids) {
  using Fail = std::unexpected<std::optional<std::string>>;
  // An empty loader means that the Template store is used, and only then is its root looked up.
  // Without a root the error is an empty optional, which callers take as "stop without a status
  // text".
  results::TemplateLoader loader = booth_template_loader(app);  // preview mode's samples
  std::optional<fs::path> root;
  if (!loader) {
    auto r = template_sync::templates_root();
    if (!r) return Fail(std::nullopt);
    root = *r;
  }
  const std::string& account = *app.account.account_id;
  std::vector<templates::TemplatePackage> out;
  for (const auto& id : ids) {
    std::optional<templates::TemplatePackage> package;
    if (loader) {
      auto loaded = loader(account, id);
      if (!loaded) return Fail("Could not read Animated Template: " + loaded.error());
      package = std::move(*loaded);
    } else {
      auto loaded = template_sync::load_template_package(*root, account, id);
      if (!loaded) return Fail("Could not read Animated Template: " + loaded.error().text());
      package = std::move(*loaded);
    }
    // One missing Template fails the whole load, so a clip is not made from only part of the
    // Event's list.
    if (!package) return Fail(std::string("An Animated Template is not downloaded on this computer"));
    out.push_back(std::move(*package));
  }
  return out;
}

// The Templates fitted for animation on the worker; the first that cannot be fitted is the error.
std::expected<std::vector<templates::TemplatePackage>, std::string> fitted(
    const std::vector<templates::TemplatePackage>& tpls) {
  std::vector<templates::TemplatePackage> out;
  out.reserve(tpls.size());
  for (const auto& t : tpls) {
    auto f = animated::fit_animated_template(t);
    if (!f) return std::unexpected(f.error());
    out.push_back(std::move(*f));
  }
  return out;
}

void remove_old(const fs::path& p) {
  // The `error_code` form keeps `remove` from throwing on a file system error; the result is
  // ignored on purpose.
  std::error_code ec;
  fs::remove(p, ec);  // nothing there is fine
}

}  // namespace

// Each setting falls back on its own, so one malformed value does not discard the others. An event
// that is not an object gives the plain defaults.
AnimatedSettings animated_settings(const nlohmann::json& event) {
  AnimatedSettings s;
  if (!event.is_object()) return s;
  const nlohmann::json* settings = &event;
  if (auto b = event.find("boothSettings"); b != event.end() && b->is_object()) settings = &*b;
  if (auto ids = settings->find("animatedTemplateIds"); ids != settings->end() && ids->is_array()) {
    // This counts elements of any type, while `template_ids` takes only texts. For `[7]` the flag
    // is true and the ids are empty, so code that needs a Template to load must test
    // `template_ids`.
    s.has_templates = !ids->empty();
    for (const auto& id : *ids)
      if (id.is_string()) s.template_ids.push_back(id.get<std::string>());
  }
  if (auto f = settings->find("animatedOutputFormat"); f != settings->end() && f->is_string())
    s.format = f->get<std::string>();
  s.frame_duration = clamped_number(*settings, "animatedFrameDuration", 0.75f, 2.0f, 0.75f);
  s.live_seconds = clamped_number(*settings, "animatedLiveSeconds", 1.5f, 3.0f, 1.5f);
  return s;
}

fs::path animated_output_path(const fs::path& folder, const std::string& extension) {
  return folder / ("animated." + extension);
}

void collect_shot_live_frames(App& app, Instant now) {
  auto& kept = app.animated.shot_live_frames;
  // Emptied before any check, so an early return cannot leave the previous shot's frames to be
  // handed over with this one.
  kept.clear();
  const BoothArea& b = app.booth;
  if (!b.session || b.session->mode != BoothMode::Photo) return;
  const nlohmann::json* event = booth_session_event(app);
  if (!event) return;
  AnimatedSettings s = animated_settings(*event);
  if (s.format != "live" || !s.has_templates) return;
  for (auto& f : collect_live_motion_frames(app.camera.camera_preview, s.live_seconds, now))
    kept.push_back(RgbaFrame{f.width, f.height, std::move(f.pixels)});
}

void hand_over_shot_live_frames(ModeContextOf<AnimatedArea> ctx, const guest::BoothSession& s, CaptureRequest& req) {
  auto& kept = ctx.area.shot_live_frames;
  // The frames are moved, not copied. The clear that follows runs in every mode: it drops frames
  // that a session of another mode must not receive, and gives the moved-from vector a definite
  // empty state.
  if (s.mode == BoothMode::Photo) req.live_frames = std::move(kept);
  kept.clear();
}

// ---- workers ----

WorkerResult<ClipOutcome> live_motion_worker(const LiveClipRequest& req) {
  // The old file goes first, so if composing fails, a clip from an earlier run is not left at this
  // path looking like the new one.
  remove_old(req.output);
  auto tpls = fitted(req.templates);
  if (!tpls) return std::unexpected(tpls.error());
  std::vector<animated::LiveShot> shots;
  shots.reserve(req.live_frames.size());
  for (const auto& shot : req.live_frames) {
    animated::LiveShot frames;
    for (const auto& f : shot) {
      image::RgbaImage img;
      img.width = f.width;
      img.height = f.height;
      img.pixels = f.rgba;
      // The pixel buffer must match the size that its width and height call for, or the composer
      // would be given an image whose dimensions do not fit its data.
      if (img.pixels.size() != img.byte_size()) continue;  // a damaged frame is left out
      frames.push_back(std::move(img));
    }
    // A shot is added even when no frame of it survived, which keeps the positions in `shots`
    // equal to those in `live_frames`.
    shots.push_back(std::move(frames));
  }
  if (auto ok = animated::compose_live_clip(shots, *tpls, 15, req.output); !ok) return std::unexpected(ok.error().text);
  return ClipOutcome{req.result_path, req.output};
}

WorkerResult<ClipOutcome> animated_output_worker(const AnimatedOutputRequest& req) {
  remove_old(req.output);
  std::vector<image::RgbaImage> shots;
  shots.reserve(req.photos.size());
  for (const auto& photo : req.photos) {
    // The span only views the bytes held in `photo`, so nothing is copied before decoding. One
    // photo that cannot be decoded ends the job, rather than giving a clip with a shot missing.
    auto decoded = image::decode(std::span(reinterpret_cast<const std::uint8_t*>(photo.data()), photo.size()));
    if (!decoded) return std::unexpected(decoded.error());
    shots.push_back(std::move(*decoded));
  }
  auto tpls = fitted(req.templates);
  if (!tpls) return std::unexpected(tpls.error());
  if (auto ok = animated::render_animated_output(shots, *tpls, req.format, req.frame_duration, req.output); !ok)
    return std::unexpected(ok.error().text);
  return ClipOutcome{req.result_path, req.output};
}

// ---- starters ----

void start_animated_output(App& app, const fs::path& result_path, std::vector<std::string> photos,
                           const std::string& event_id, const std::string& format, float frame_duration) {
  // A filled slot means that another clip job's message is still awaited; starting here would
  // replace its receiver, so this request is dropped.
  if (photos.empty() || app.animated.animated_rx || !app.account.account_id) return;
  const nlohmann::json* event = event_by_id(app, event_id);
  if (!event) return;
  AnimatedSettings s = animated_settings(*event);
  if (s.template_ids.empty()) return;
  auto tpls = load_animated_templates(app, s.template_ids);
  if (!tpls) {
    // The error is itself optional: a text goes to the status line, an empty one ends the start
    // silently.
    if (tpls.error()) set_status(app, *tpls.error());
    return;
  }
  // Every format other than "gif" becomes "mp4". The same value names the file and is passed as
  // the format, so the two cannot disagree.
  const std::string extension = format == "gif" ? "gif" : "mp4";
  if (!result_path.has_parent_path()) return;
  AnimatedOutputRequest req;
  req.output = animated_output_path(result_path.parent_path(), extension);
  req.photos = std::move(photos);
  req.templates = std::move(*tpls);
  req.format = extension;
  req.result_path = result_path;
  req.frame_duration = frame_duration;
  set_status(app, fmt::format("Composing Animated {}\u2026", extension == "gif" ? "GIF" : "MP4"));
  // The request is moved into the job and owns its photos and Templates, so the session may change
  // or end while the worker runs.
  start_job(app.animated.animated_rx, [req = std::move(req)] { return animated_output_worker(req); });
}

void start_live_clip(App& app, const fs::path& result_path) {
  const BoothArea& b = app.booth;
  if (!b.session || live_frame_count(b.session->capture_motion_frames) < 2 || app.animated.animated_rx ||
      !app.account.account_id)
    return;
  const nlohmann::json* event = booth_session_event(app);
  // Without an Event the default settings have no Template ids, so that case also ends in the
  // status text below.
  AnimatedSettings s = event ? animated_settings(*event) : AnimatedSettings{};
  if (s.template_ids.empty()) {
    set_status(app, "Live output needs an Animated Template");
    return;
  }
  auto tpls = load_animated_templates(app, s.template_ids);
  if (!tpls) {
    if (tpls.error()) set_status(app, *tpls.error());
    return;
  }
  LiveClipRequest req;
  req.output = result_path.parent_path() / "live.mp4";
  // Copied, because the session is read-only here and keeps its own frames.
  req.live_frames = b.session->capture_motion_frames;
  req.templates = std::move(*tpls);
  req.result_path = result_path;
  set_status(app, "Composing Live MP4\u2026");
  start_job(app.animated.animated_rx, [req = std::move(req)] { return live_motion_worker(req); });
}

void start_clip_follow_up(App& app, const fs::path& result_path) {
  const BoothArea& b = app.booth;
  if (!b.session || b.session->mode != BoothMode::Photo) return;
  const nlohmann::json* event = booth_session_event(app);
  if (!event) return;
  AnimatedSettings s = animated_settings(*event);
  if (!s.has_templates) return;
  // A "live" Event with fewer than two frames falls through to the photo animation. "live" is not
  // "gif", so with one frame the guest gets "animated.mp4" instead of "live.mp4".
  if (s.format == "live" && live_frame_count(b.session->capture_motion_frames) >= 2) {
    start_live_clip(app, result_path);
    return;
  }
  start_animated_output(app, result_path, b.session->captures, b.session->config.event_id,
                        s.format == "gif" ? "gif" : "mp4", s.frame_duration);
}

// ---- the clip's upload ----

void clip_upload_worker(const session::AccountSession& session, const std::string& account_id,
                        const std::string& remote_result_id, const std::filesystem::path& clip_path,
                        Sender<WorkerResult<std::monostate>> tx) {
  // Starts as success and is replaced only by a failure, so both error paths and the good one meet
  // at the single send below.
  WorkerResult<std::monostate> result = std::monostate{};
  if (auto client = api::client_from_session(session); !client) {
    result = std::unexpected(api::api_error_display(client.error()));
  } else if (auto sent = upload_queue::upload_animated_clip(*client, account_id, remote_result_id, clip_path); !sent) {
    result = std::unexpected(sent.error());
  }
  // The message is sent before the GUI is woken, so the poll that follows the wake-up can find it.
  tx.send(std::move(result));
  platform::wake_gui();
}

void start_clip_upload(AnimatedArea& area, session::AccountSession session, std::string account_id,
                       std::string remote_result_id, std::filesystem::path clip_path) {
  // The slot gets its new receiver before the worker starts, and the matching sender moves into
  // the thread, which owns copies of all it needs.
  auto tx = refill(area.clip_upload_rx);
  start_worker([s = std::move(session), account = std::move(account_id), remote = std::move(remote_result_id),
                clip = std::move(clip_path),
                tx = std::move(tx)]() mutable { clip_upload_worker(s, account, remote, clip, std::move(tx)); });
}

// ---- apply ----

void apply_clip_outcome(App& app, WorkerResult<ClipOutcome> message) {
  if (!message) {
    set_status(app, "Could not compose Live clip: " + message.error());
    return;
  }
  const ClipOutcome& clip = *message;
  // Filled from inside the queue callback, which captures it by reference, and read after the
  // update. It stays empty without an account, a data folder or a matching job.
  std::optional<std::string> remote_id;
  if (app.account.account_id) {
    if (auto dir = core::app_data_dir()) {
      // Read-modify-write under the queue's lock: a running upload's save keeps the clip.
      (void)upload_queue::update_queue(*dir, *app.account.account_id, [&](upload_queue::UploadQueue& q) {
        // When no job takes the clip, false tells the update that there is nothing to save. The
        // search for the remote id then has no use, as it matches on the path just set.
        if (!upload_queue::set_live_path(q, clip.result_path, clip.clip_path)) return false;
        for (const auto& j : q.jobs)
          if (j.mode == "photo" && j.live_path == clip.clip_path) {
            remote_id = j.remote_result_id;
            break;
          }
        return true;
      });
    }
  }
  set_status(app, "Live clip saved: " + clip.clip_path.string());
  // Without a remote id there is no Gallery Result to send to yet; the clip's path has been stored
  // with its upload job where one took it. The account checks guard the dereferences on the next
  // line.
  if (!remote_id || !app.account.account_name || !app.account.account_id || !app.account.client) return;
  auto session = api::session_from_client(*app.account.client, *app.account.account_id, *app.account.account_name);
  if (!session) return;
  start_clip_upload(app.animated, std::move(*session), *app.account.account_id, *remote_id, clip.clip_path);
}

void poll_animated_rx(App& app, Frame&) {
  // No callback is given for a worker that ended silently, so unlike a lost recording it changes
  // no status text here.
  poll_slot(app.animated.animated_rx, [&](WorkerResult<ClipOutcome> m) { apply_clip_outcome(app, std::move(m)); });
}

void poll_clip_upload_rx(App& app, Frame&) {
  // A worker that ended without a message leaves the slot filled until its starter replaces it.
  if (!app.animated.clip_upload_rx) return;
  auto polled = app.animated.clip_upload_rx->try_recv();
  // Two layers are tested in turn: first whether a message has arrived, then, at
  // `*polled.message`, whether it reports success or a failure text.
  if (!polled.message) return;
  // `polled` is a local that owns the message, so the slot can be emptied before the message is
  // read.
  app.animated.clip_upload_rx.reset();
  if (*polled.message) {
    set_status(app, "Live clip attached to the Gallery Result");
  } else {
    set_status(app, "Could not attach Live clip: " + polled.message->error());
  }
}

}  // namespace app
