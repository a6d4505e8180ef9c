/*
 * Keeps the account's Face Swap Styles, settings and thumbnails in step with the server, and runs
 * the page that edits them. Each kind of fetch has one receiver slot in FaceSwapArea, and no
 * second job starts while its slot is taken. Messages carry an account id, and one that arrives
 * after the account has changed is dropped. The Styles list feeds the booth's catalog, whose
 * thumbnails are fetched one at a time from the frame loop. Imported images wait in a crop queue
 * until an upload has sent them.
 */
#include "app/modes/face_swap/jobs_face_swap.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "ai/face_guide.h"
#include "base/fsutil.h"
#include "cloud/session.h"
#include "core/core.h"
#include "core/worker.h"
#include "faces/face_detect.h"
#include "image/codec.h"
#include "image/resample.h"
#include "platform/window.h"
#include "ui/textures.h"

namespace app {

namespace {

namespace vf = views::face_swap;
using face_swap::FaceSwapStyle;

// The limits on files and bytes are also written out in status texts ("at most 50 Styles", "25
// MB"; 26,214,400 is 25 x 1,048,576), so a change here needs the texts changed too.
constexpr std::size_t kMaxPending = 50;
constexpr std::uint64_t kMaxImportBytes = 26'214'400;
// Counts the marks of failed fetches as well as pictures.
constexpr std::size_t kMaxThumbnails = 120;

// The booth's view of the catalog follows the Styles list (the guest's Style choice reads it).
void sync_booth_catalog(FaceSwapArea& area) {
  // The cards are rebuilt from scratch, which invalidates pointers into the old list. Each card's
  // last field is the thumbnail URL, the key under which the thumbnails map stores its texture.
  auto& cards = area.catalog.styles;
  cards.clear();
  for (const FaceSwapStyle& s : area.styles) cards.push_back({s.id, s.owner_user_id, s.name, s.type, s.thumbnail_url});
}

// Makes the one change the request holds and returns its error text, or nothing when it succeeded
// or there was nothing to change.
std::optional<std::string> run_request(api::ApiClient& client, const std::string& account,
                                       const FaceSwapStyleRequest& request, FaceSwapStylesMessage& out) {
  auto text = [](const face_swap::StyleStatus& s) -> std::optional<std::string> {
    return s ? std::nullopt : std::optional<std::string>(s.error());
  };
  if (const auto* r = std::get_if<vf::SetType>(&request))
    return text(face_swap::set_face_swap_style_type(client, account, r->style_id, r->type));
  if (const auto* r = std::get_if<vf::Delete>(&request))
    return text(face_swap::delete_face_swap_style(client, account, r->style_id));
  if (const auto* r = std::get_if<vf::SaveOrder>(&request))
    return text(face_swap::save_face_swap_style_order(client, account, r->type, r->ordered_ids));
  if (const auto* r = std::get_if<vf::Upload>(&request)) {
    // Set before the call, and the count is copied out on failure too: an upload that stops
    // partway still reports how many Styles were sent, so that those can leave the queue.
    out.uploaded = true;
    std::size_t uploaded = 0;
    auto done = face_swap::upload_face_swap_styles(client, account, r->type, r->items, &uploaded);
    out.upload_count = uploaded;
    return done ? std::nullopt : std::optional<std::string>(done.error());
  }
  return std::nullopt;  // Refresh: nothing to change
}

// One file into the crop queue, or the reason it was skipped.
std::expected<vf::PendingStyle, std::string> import_one(const std::filesystem::path& path) {
  // The checks run from cheap to costly: size on disk, then the bytes, then the format, then a
  // decode with limits. A texture is made only for a file that passes them all.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::unexpected(ec.message());
  // Checked before the file is read: an oversized file is never loaded.
  if (size == 0 || size > kMaxImportBytes) return std::unexpected("Image exceeds 25 MB");
  // The limit is applied again while reading, because the file can change after its size was
  // taken.
  auto bytes = fsutil::read_file(path, kMaxImportBytes);
  if (!bytes) return std::unexpected(bytes.error().text);
  if (bytes->empty() || bytes->size() > kMaxImportBytes) return std::unexpected("Image exceeds 25 MB");
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  if (!face_swap::is_png_or_jpeg(data)) return std::unexpected("Choose PNG or JPG");
  auto decoded = face_swap::decode_bounded(data, face_swap::kMaxCropSide, face_swap::kMaxCropDecodeBytes);
  if (!decoded) return std::unexpected(decoded.error());
  // Fits the preview into 800 x 800 without enlarging. For 1600 x 1200 the factor is min(1, 0.5,
  // 0.667) = 0.5, giving 800 x 600. The floor of 1 keeps a very thin image from rounding to a side
  // of zero. The entry keeps the decoded size beside the smaller texture.
  const double fit = std::min({1.0, 800.0 / decoded->width, 800.0 / decoded->height});
  const auto tw = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(decoded->width * fit)));
  const auto th = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(decoded->height * fit)));
  auto texture = texture_from_picture(image::resize_lanczos3(*decoded, tw, th));
  if (!texture) return std::unexpected(texture.error());
  return vf::PendingStyle{path, decoded->width, decoded->height, std::move(*texture), {}};
}

// An empty string stands for success.
std::string outcome(const core::Status& saved) {
  return saved ? std::string() : "Could not save guide: " + saved.error().text;
}

// Carries out what the page asked for, after it has been drawn. Anything that talks to the server
// only starts a job here; its outcome arrives later through an apply step.
void carry_out(App& app, vf::FaceSwapPageAction action) {
  using Code = vf::FaceSwapPageAction::Code;
  FaceSwapArea& area = app.face_swap;
  switch (action.code) {
    case Code::GuideChanged:
    case Code::ResetGuide: {
      // The live guide changes before the save, so it applies for this run of the app even if it
      // cannot be stored. A reset takes the same path, with its values already in the action.
      app.booth.face_guide = FaceGuide{action.guide.scale, action.guide.offset_y};
      // A failed save is reported on either path (the reset too).
      if (auto text = outcome(ai::save_face_guide_settings(action.guide.scale, action.guide.offset_y)); !text.empty())
        area.status = std::move(text);
      break;
    }
    case Code::Refresh:
      start_face_swap_styles_refresh(app, vf::Refresh{});
      start_face_swap_settings_sync(app, kFaceSwapSettingsLoad);
      break;
    case Code::SetAdminStyles:
      start_face_swap_settings_sync(app, action.value ? 1 : 0);
      break;
    case Code::AddOneStyle:
      // When the picker returns no file, the queue and the status stay as they are.
      if (auto chosen = core::pick_image_file()) import_face_swap_files(app, {*chosen});
      break;
    case Code::AddManyStyles:
      if (auto chosen = core::pick_face_swap_image_files()) import_face_swap_files(app, *chosen);
      break;
    case Code::StylesJob:
      start_face_swap_styles_refresh(app, std::move(action.request));
      break;
  }
}

}  // namespace

// The gate before server work: no session in preview mode, offline, or without a complete account.
// Callers dereference account_id after a successful result, so the check for it here must stay.
std::optional<session::AccountSession> face_swap_worker_session(ModeReading ctx) {
  const AccountArea& a = ctx.account;
  if (ctx.shell.preview_mode || !a.backend_online) return std::nullopt;
  if (!a.account_name || !a.account_id || !a.client) return std::nullopt;
  return api::session_from_client(*a.client, *a.account_id, *a.account_name);
}

void start_face_swap_styles_refresh(App& app, FaceSwapStyleRequest request) {
  FaceSwapArea& area = app.face_swap;
  if (area.styles_rx) return;
  auto session = face_swap_worker_session(app);
  if (!session) return;
  // The time is noted at the start, not on success, so a failed fetch also waits for the 60
  // seconds in face_swap_page_refreshes. The early returns above leave it unset or old, and the
  // page then asks again on the next frame.
  area.styles_at = Clock::now();
  // The job owns its session, account id and request, so the account can change while it runs.
  start_job(area.styles_rx, [s = std::move(*session), id = *app.account.account_id, r = std::move(request)]() mutable {
    return face_swap_styles_worker(s, std::move(id), r);
  });
}

void refresh_face_swap_styles(App& app) { start_face_swap_styles_refresh(app, vf::Refresh{}); }

FaceSwapStylesMessage face_swap_styles_worker(const session::AccountSession& session, std::string account_id,
                                              const FaceSwapStyleRequest& request) {
  FaceSwapStylesMessage out;
  out.account_id = std::move(account_id);
  auto client = api::client_from_session(session);
  if (!client) {
    out.styles = std::unexpected(api::api_error_display(client.error()));
    return out;
  }
  // The error of the change is kept apart from the outcome of the list, because either can fail
  // without the other.
  out.operation_error = run_request(*client, out.account_id, request, out);
  // The list is fetched after every request, also after a failed change.
  out.styles = face_swap::fetch_face_swap_styles(*client, out.account_id);
  platform::wake_gui();
  return out;
}

// Turns downloaded bytes into a picture for a card. The dimensions are probed first, so that an
// image with a side over 2048 is refused before it is decoded.
std::optional<image::RgbaImage> face_swap_thumbnail_picture(std::span<const std::uint8_t> bytes) {
  auto info = image::probe(bytes);
  if (!info || info->width == 0 || info->height == 0 || info->width > 2048 || info->height > 2048) return std::nullopt;
  image::DecodeOptions options;
  options.max_bytes = 25'165'824;
  auto decoded = image::decode(bytes, options);
  if (!decoded) return std::nullopt;
  // Scales to fit 240 x 360, up as well as down. A 480 x 480 image gets min(0.5, 0.75) = 0.5 and
  // becomes 240 x 240; a 120 x 120 one gets min(2, 3) = 2 and also becomes 240 x 240.
  const double scale = std::min(240.0 / decoded->width, 360.0 / decoded->height);
  const auto w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(decoded->width * scale)));
  const auto h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(decoded->height * scale)));
  return image::resize_lanczos3(*decoded, w, h);
}

FaceSwapThumbnailMessage face_swap_thumbnail_worker(const session::AccountSession& session,
                                                    const FaceSwapStyle& style) {
  // The message starts without an image and is sent that way when the client, the download or the
  // decode fails; the receiver needs the key to mark that thumbnail as failed.
  FaceSwapThumbnailMessage out{session.userId, style.thumbnail_url, std::nullopt};
  if (auto client = api::client_from_session(session)) {
    auto bytes = api::download_face_swap_style_thumbnail(*client, {style.id, style.owner_user_id, style.thumbnail_url});
    if (bytes)
      out.image = face_swap_thumbnail_picture(
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  }
  platform::wake_gui();
  return out;
}

// Moves the downloads along by one step and is meant to be called on each frame: it takes in a
// finished thumbnail, then starts the next one missing for the filter. "all" matches each type.
void start_face_swap_thumbnails(App& app, std::string_view filter) {
  FaceSwapArea& area = app.face_swap;
  auto& thumbnails = app.face_swap.catalog.thumbnails;
  if (area.thumbnails_rx) {
    Polled<FaceSwapThumbnailMessage> polled = area.thumbnails_rx->try_recv();
    if (polled.empty()) return;  // the download still runs
    // The slot is freed even if the job ended without a message; otherwise no further download
    // could start.
    area.thumbnails_rx.reset();
    if (polled.message && app.account.account_id && polled.message->account_id == *app.account.account_id) {
      // An empty texture under the key keeps the search below from picking the same Style on each
      // frame. The mark lasts until the next Styles list arrives.
      platform::Texture texture;  // empty: the "failed" mark
      if (polled.message->image)
        if (auto made = texture_from_picture(*polled.message->image)) texture = std::move(*made);
      thumbnails.insert_or_assign(polled.message->key, std::move(texture));
    }
  }
  if (app.shell.preview_mode || !app.account.backend_online || area.thumbnails_rx) return;
  // At the cap no more downloads start until entries leave the map, through a new list or an
  // account change.
  if (thumbnails.size() >= kMaxThumbnails) return;
  auto next = std::find_if(area.styles.begin(), area.styles.end(), [&](const FaceSwapStyle& s) {
    return (filter == "all" || s.type == filter) && !thumbnails.count(s.thumbnail_url);
  });
  if (next == area.styles.end()) return;
  auto session = face_swap_worker_session(app);
  if (!session) return;
  start_job(area.thumbnails_rx,
            [s = std::move(*session), style = *next] { return face_swap_thumbnail_worker(s, style); });
}

// Loads the settings or writes the choice about admin Styles: request 1 turns it on, 0 turns it
// off, and kFaceSwapSettingsLoad only reads.
void start_face_swap_settings_sync(App& app, std::uint8_t request) {
  FaceSwapArea& area = app.face_swap;
  if (area.settings_rx) return;
  auto session = face_swap_worker_session(app);
  if (!session) return;
  const std::string id = *app.account.account_id;
  // Noted at the start, so face_swap_page_refreshes asks once for each account and does not repeat
  // a failed load on each frame.
  area.settings_account = id;
  start_job(area.settings_rx, [s = std::move(*session), id, request] {
    // The empty error only fills the field until one of the branches below sets the real result.
    AccountResult<face_swap::FaceSwapSettings> out{id, std::unexpected(std::string())};
    auto client = api::client_from_session(s);
    if (!client) {
      out.result = std::unexpected(api::api_error_display(client.error()));
    } else {
      auto got = request == kFaceSwapSettingsLoad ? face_swap::fetch_face_swap_settings(*client, id)
                                                  : face_swap::set_use_admin_styles(*client, id, request == 1);
      if (got)
        out.result = *got;
      else
        out.result = std::unexpected(got.error());
    }
    platform::wake_gui();
    return out;
  });
}

// Takes a worker's message into the area. When the list could not be loaded, the Styles already
// shown stay.
void apply_face_swap_styles_message(App& app, FaceSwapStylesMessage message) {
  if (!app.account.account_id || *app.account.account_id != message.account_id) return;
  FaceSwapArea& area = app.face_swap;
  if (message.uploaded) {
    auto& queue = area.page.pending;
    // Sent items leave from the front of the queue: with 5 waiting and 3 sent, the last 2 remain
    // for another try. The minimum guards against a queue shorter than the count.
    const auto sent = static_cast<std::size_t>(std::min<std::uint64_t>(message.upload_count, queue.size()));
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(sent));
    // Erasing shifts the positions, so the old selection could point past the end or at another
    // image.
    area.page.selected = 0;
  }
  const std::string note = message.operation_error.value_or("");
  if (!message.styles) {
    area.status = note + "; could not load Face Swap styles: " + message.styles.error();
    return;
  }
  // The error of a failed change takes the place of the count, although the fresh list is still
  // put in place below.
  area.status = message.operation_error ? note : fmt::format("{} Face Swap styles available", message.styles->size());
  // Failed marks go (they are fetched again), and so do thumbnails of Styles no longer listed.
  std::set<std::string> keys;
  // The keys are gathered before the list is moved from further down.
  for (const FaceSwapStyle& s : *message.styles) keys.insert(s.thumbnail_url);
  auto& thumbnails = app.face_swap.catalog.thumbnails;
  for (auto it = thumbnails.begin(); it != thumbnails.end();)
    it = (!it->second || !keys.count(it->first)) ? thumbnails.erase(it) : std::next(it);
  area.styles = std::move(*message.styles);
  sync_booth_catalog(area);
}

void apply_face_swap_settings_message(App& app, AccountResult<face_swap::FaceSwapSettings> message) {
  if (!app.account.account_id || *app.account.account_id != message.account_id) return;
  FaceSwapArea& area = app.face_swap;
  if (!message.result) {
    area.status = "Face Swap settings: " + message.result.error();
    return;
  }
  // The first settings for an account only fill the field. A new fetch of the list follows just
  // when a known choice has changed, since a first load changes nothing the guest has seen.
  const bool first = !area.settings;
  const bool before = area.settings ? area.settings->use_admin_styles : false;
  area.settings = *message.result;
  if (!first && before != area.settings->use_admin_styles) {
    // The list follows the new choice at once.
    area.styles_at.reset();
    refresh_face_swap_styles(app);
  }
}

// Drops what belongs to the previous account. The slots for Styles and settings are left running,
// because their apply steps compare account ids and ignore a late message.
void reset_face_swap_state(ModeContextOf<FaceSwapArea> ctx) {
  FaceSwapArea& area = ctx.area;
  area.styles.clear();
  area.settings.reset();
  area.settings_account.reset();
  area.styles_at.reset();
  // Letting go of the receiver leaves a late thumbnail unread, so it cannot enter the map cleared
  // below.
  area.thumbnails_rx.reset();
  area.jobs.clear();  // the job list is read for the new account (messages of the old one are dropped)
  area.jobs_account.reset();
  area.jobs_notice.clear();
  area.result_preview.reset();
  area.frame_rx.reset();
  area.frame_preview_rx.reset();
  area.frame_job_id.reset();
  area.frame_template_id.reset();
  area.frame_position = {50.0F, 50.0F};
  area.frame_changed_at.reset();
  area.frame_choices.clear();
  area.frame_hidden = 0;
  area.frame_preview.reset();
  area.catalog.thumbnails.clear();
  // Runs after the Styles are cleared, which empties the booth's cards too.
  sync_booth_catalog(area);
  if (ctx.shell.preview_mode) preview_sample_face_swap(ctx);  // the sample account keeps its samples
}

void load_face_guide(ModeContext ctx) {
  auto loaded = ai::load_face_guide_settings();
  // A guide that cannot be loaded gives the default settings, and no error is shown.
  const ai::FaceGuideSettings g = loaded ? *loaded : ai::FaceGuideSettings{};
  ctx.booth.face_guide = FaceGuide{g.scale, g.offset_y};
}

void import_face_swap_files(App& app, const std::vector<std::filesystem::path>& files) {
  FaceSwapArea& area = app.face_swap;
  if (files.empty()) return;
  // The whole batch is refused if it would not fit: with 48 waiting, 3 more make 51 and none is
  // added.
  if (area.page.pending.size() + files.size() > kMaxPending) {
    area.status = "Choose at most 50 Styles";
    return;
  }
  std::size_t added = 0;
  std::optional<std::string> skipped;
  for (const auto& path : files) {
    // A file that cannot be used is passed over, and the rest are still imported.
    auto entry = import_one(path);
    if (!entry) {
      skipped = fmt::format("{} added; image skipped: {}", added, entry.error());
      area.status = *skipped;
      continue;
    }
    area.page.pending.push_back(std::move(*entry));
    ++added;
  }
  if (added > 0) area.status = fmt::format("{} images ready to crop and upload", added);
}

void face_swap_page_refreshes(App& app, const Frame& frame) {
  // The booth needs current Styles only during a Face Swap session; the Face Swap page needs them
  // whenever it is open.
  const bool booth_session =
      app.shell.page_id == "booth" && app.booth.session && app.booth.session->mode == guest::BoothMode::FaceSwap;
  if (app.shell.page_id == "faceSwap" || booth_session) {
    const auto& at = app.face_swap.styles_at;
    // A list asked for 59 seconds ago is kept, one 60 seconds old is fetched again, and a cleared
    // time fetches at once.
    if (!at || seconds_between(*at, frame.now) >= 60) refresh_face_swap_styles(app);
  }
  // Compares the account last asked for with the current one, so a change of account loads its
  // settings, once, when the page is open.
  if (app.shell.page_id == "faceSwap" && app.account.account_id &&
      app.face_swap.settings_account != app.account.account_id)
    start_face_swap_settings_sync(app, kFaceSwapSettingsLoad);
}

void run_face_swap_page(App& app) {
  FaceSwapArea& area = app.face_swap;
  // The flag is set before the texture is made, so the sample is tried once and does not come back
  // after it is removed.
  if (app.shell.preview_mode && !area.preview_queue_made) {
    // Preview mode shows the crop queue with one sample image (made here, where textures can be).
    area.preview_queue_made = true;
    image::RgbaImage sample(900, 1200, 0, 0, 0, 255);
    for (std::uint32_t y = 0; y < sample.height; ++y)
      for (std::uint32_t x = 0; x < sample.width; ++x) {
        std::uint8_t* p = sample.at(x, y);
        // The distance from (450, 430), scaled by radii 180 and 230, marks an ellipse drawn in a
        // skin tone. Outside it the colours form a gradient: at y = 600 the red value is 40 + 600
        // * 120 / 1200 = 100.
        const double dx = (x - 450.0) / 180, dy = (y - 430.0) / 230;
        const bool face = dx * dx + dy * dy <= 1;
        p[0] = face ? 236 : static_cast<std::uint8_t>(40 + y * 120 / 1200);
        p[1] = face ? 200 : static_cast<std::uint8_t>(70 + x * 100 / 900);
        p[2] = face ? 170 : 150;
      }
    if (auto texture = texture_from_picture(image::resize_lanczos3(sample, 600, 800)))
      area.page.pending.push_back({"Sample portrait.png", 900, 1200, std::move(*texture), {}});
  }
  // Done before drawing, so a thumbnail that has just arrived is already in the map the view
  // shows.
  start_face_swap_thumbnails(app, area.page.type_filter);
  const auto& guide = app.booth.face_guide;
  vf::FaceSwapPageView view{area.status,
                            {guide.scale, guide.offset_y},
                            area.settings,
                            area.styles,
                            app.face_swap.catalog.thumbnails,
                            app.account.account_id.value_or(""),
                            app.account.backend_online && !app.shell.preview_mode,
                            app.shell.preview_mode,
                            area.styles_rx.has_value(),
                            area.settings_rx.has_value()};
  auto action = vf::draw_face_swap_page(view, area.page);
  if (!action) return;
  // The action is carried out after the page has been drawn, because it can change the status, the
  // guide and the queue that the view was built from.
  carry_out(app, std::move(*action));
  platform::wake_gui();  // the status line shows the outcome in the next frame
}

// Fills the area with made-up Styles that need no server. It appends, so the list must be empty
// beforehand, as reset_face_swap_state leaves it.
void preview_sample_face_swap(ModeContextOf<FaceSwapArea> ctx) {
  FaceSwapArea& area = ctx.area;
  const std::string owner = ctx.account.account_id.value_or("preview");
  const std::pair<const char*, const char*> samples[] = {{"Golden hour", "female"},
                                                         {"Royal court", "male"},
                                                         {"Wedding day", "couple"},
                                                         {"Space cadet", "female"},
                                                         {"Shared classic", "couple"}};
  std::size_t i = 0;
  for (const auto& [name, type] : samples) {
    const std::string id = "sample-" + std::to_string(++i);
    // The counter was raised just above, so 5 is the last sample, the one Style with a different
    // owner from the account.
    const std::string own = i == 5 ? std::string("platform") : owner;
    const std::string url = fmt::format("/api/face-swap-styles/{}/{}", own, id);
    area.styles.push_back({id, own, name, type, url, url + "?thumbnail=1"});
  }
  area.settings = face_swap::FaceSwapSettings{false, true, 1};
  // The cards are copies, so the booth would not see the samples without this.
  sync_booth_catalog(area);
}

}  // namespace app
