/*
 * Runs the guest's result screen one frame at a time: it gathers the modes' blocks, builds a view
 * record, draws the page from it, applies the action the page returns and then lets the timers and
 * buttons decide. The booth and results areas of App hold the state between frames; result_saved
 * and result_shown_at there gate printing, leaving and the idle countdown. Work that must wait
 * until the page is drawn is written into the request record and carried out last. The blocks come
 * first because a frame change they report holds back both NEW SESSION and the timeout.
 */
#include "app/result_screen.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/effects_pages.h"
#include "app/jobs_booth.h"
#include "app/jobs_results.h"
#include "app/modes/registry.h"
#include "app/queue_look.h"
#include "app/result_sharing.h"
#include "cloud/api.h"
#include "core/core.h"
#include "print/print_settings.h"
#include "templates/template_media.h"
#include "ui/textures.h"

namespace guest {

using namespace std::chrono_literals;

namespace {

// The idle timeout of a shown, saved Result: how long it has shown, whether the timeout prints it
// and whether the time is up. None while no countdown runs (no timeout, an unsaved decoration, a
// pending frame change, or the Result not shown yet).
struct IdleCountdown {
  double elapsed = 0;
  bool will_print = false;
  bool expired = false;
};
std::optional<IdleCountdown> idle_countdown(const app::App& app, app::Instant now, const ResultSettings& s,
                                            bool auto_print, bool frame_pending) {
  const app::BoothArea& b = app.booth;
  const std::uint32_t timeout = app.settings.timing.resultIdleTimeoutSec;
  if (!b.session || timeout == 0 || !b.result_saved || frame_pending || !b.result_shown_at) return std::nullopt;
  IdleCountdown c;
  c.elapsed = app::seconds_between(*b.result_shown_at, now);
  // A print already chosen or cancelled sets print_decided, so the timeout then ends the Result
  // without printing.
  c.will_print = auto_print && !app.results.print_decided && s.print && b.session->result_path.has_value();
  // Whole seconds count: with a timeout of 30, 29.9 s floors to 29 and goes on, 30.0 s expires.
  // The clamp to 0 keeps a clock reading before the start from becoming a huge unsigned number.
  c.expired = static_cast<std::uint64_t>(std::floor(std::max(c.elapsed, 0.0))) >= timeout;
  return c;
}

}  // namespace

bool auto_print_on(const ResultSettings& s) {
  if (s.auto_print) return *s.auto_print;
  auto dir = core::app_data_dir();
  if (!dir) return true;
  auto on = print::load_auto_print(*dir);
  return on ? *on : true;
}

void end_result(app::App& app, bool by_new_session, app::ResultScreenRequests& out) {
  app::BoothArea& b = app.booth;
  app::ResultsArea& r = app.results;
  // The hook gets the session before restart_booth_session changes it, so it can still hand on the
  // Result just shown.
  if (const app::ModeHooks* m = app::session_mode_hooks(app); m && m->result_ended) m->result_ended(*b.session, out);
  if (by_new_session) app::stop_result_local_share(app);
  out.stop_video = true;
  r.decoration_locked = true;
  r.result_final = true;
  if (b.session) restart_booth_session(*b.session);
  r.result_texture.reset();
  r.shown_result.reset();
  // An empty start time makes the next Result shown begin its idle time afresh instead of
  // inheriting this one's.
  b.result_shown_at.reset();
  b.after_last_photo_until.reset();
  if (!by_new_session) r.print_decided = false;
  set_status(app, "");
}

// The presses are judged before the idle timeout, so a press in the very frame the time runs out
// still counts. Without a session, or while the Result is still being prepared, presses are
// dropped and no timer runs.
std::optional<std::string> result_logic_frame(app::App& app, app::Instant now, const ResultSettings& s, bool auto_print,
                                              const ResultPresses& presses, app::ResultScreenRequests& out) {
  app::BoothArea& b = app.booth;
  app::ResultsArea& r = app.results;
  if (!b.session) return std::nullopt;
  std::optional<std::filesystem::path> saved = b.session->result_path;
  const bool ready = b.result_saved;
  if (preparing_label(b.after_last_photo_until, now)) return std::nullopt;
  if (!b.result_shown_at) {
    b.result_shown_at = now;
    r.print_decided = false;
  }
  // Setting print_decided here also stops the idle timeout from printing the same Result again.
  if (s.print && presses.print && ready && !r.print_submit_running) {
    r.print_decided = true;
    out.print = true;
  }
  // A print press in the same frame wins over this one, because it has already set print_decided.
  if (auto_print && s.print && !r.print_decided && presses.no_print && ready) {
    r.print_decided = true;
    set_status(app, "Auto print cancelled");
  }
  const std::uint32_t timeout = app.settings.timing.resultIdleTimeoutSec;
  // With a timeout of 0 the button works even where the settings hide it; otherwise this function
  // would have no way to end the Result.
  if ((s.new_session || timeout == 0) && presses.new_session && ready && !out.frame_changes_pending) {
    end_result(app, true, out);
    return std::nullopt;
  }
  // Worked out after the presses: if PRINT is pressed at second 30 of 30, print_decided is already
  // set, will_print is false and the Result is requested once, not twice.
  const auto idle = idle_countdown(app, now, s, auto_print, out.frame_changes_pending);
  if (!idle) return std::nullopt;
  if (idle->expired) {
    // will_print implies that result_path had a value, so the dereference holds. The path is
    // handed over before end_result restarts the session.
    if (idle->will_print) out.auto_print = *saved;
    end_result(app, false, out);
    return std::nullopt;
  }
  return idle_countdown_label(idle->will_print, timeout, idle->elapsed);
}

void request_result_print(app::App& app, const std::filesystem::path& result) {
  app::request_result_print(app, result);
}

// The order comes from the presets and then the custom list, not from enabledFilters, which serves
// as a set of ids. If enabledFilters names a custom Filter before a preset, the preset is still
// listed first.
std::vector<FilterChoice> result_filter_choices(const live_view::EffectsSettings& effects) {
  std::vector<FilterChoice> out;
  auto enabled = [&](std::string_view id) {
    return std::find(effects.enabledFilters.begin(), effects.enabledFilters.end(), id) != effects.enabledFilters.end();
  };
  for (const auto& p : live_view::filter_presets())
    if (enabled(p.id)) out.push_back({std::string(p.id), std::string(p.label)});
  // A custom Filter that carries a preset's id is left out, so it cannot appear beside the preset
  // under the same id.
  for (const auto& f : effects.customFilters)
    if (enabled(f.id) && !live_view::is_preset_filter(f.id)) out.push_back({f.id, f.name});
  return out;
}

// Each failure sets a status and returns before a placement is added, so a Sticker is placed here
// only once its texture exists. Signed out, the call does nothing, as there is no account whose
// effects folder could be read.
void add_result_sticker(app::App& app, const std::string& id) {
  app::ResultsArea& r = app.results;
  // With 29 placed the thirtieth is accepted; with 30 placed the next is refused.
  if (r.placed_stickers.size() >= 30) {
    set_status(app, "Maximum 30 Result Stickers");
    return;
  }
  if (!app.account.account_id) return;
  auto fail = [&](const std::string& why) { set_status(app, "Could not add Sticker: " + why); };
  auto folder = template_media::effects_folder(*app.account.account_id);
  if (!folder) return fail(folder.error().text);
  auto bytes = live_view::sticker_image(app.effects.settings, *folder, id);
  if (!bytes) return fail(bytes.error().text);
  // Placements of one Sticker share a texture, found by id. An entry without a texture does not
  // count as loaded.
  const bool loaded =
      std::ranges::any_of(r.sticker_textures, [&](const auto& entry) { return entry.first == id && entry.second; });
  if (!loaded) {
    std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    auto tex = app::texture_from_image_bytes(ImGui::GetCurrentContext(), span, "result-sticker-" + id, 800);
    if (!tex) return fail(tex.error());
    // Growing this list may move its entries, so texture pointers in a view built earlier must not
    // be used after this point.
    r.sticker_textures.emplace_back(id, std::move(*tex));
  }
  r.placed_stickers.push_back({id, 50, 50, 20});
  // The new placement is not part of the saved Result yet: printing, NEW SESSION and the idle
  // countdown wait until result_saved is set again.
  app.booth.result_saved = false;
}

// Tells only whether the editor is there; whether this Result's decoration is locked is a separate
// check that callers make where it matters.
bool decoration_editable(const app::App& app) { return static_cast<bool>(app.results.render_decoration); }

std::string result_origin(const app::App& app) {
  return app.account.client ? app.account.client->origin : api::backend_origin();
}

// Both the page view and the share action come through here and share one look, so they agree on
// the job. Signing out drops the look, and with it the former account's job.
const upload_queue::UploadJob* result_upload_job(app::App& app, const std::filesystem::path& result, app::Instant now) {
  app::ResultsArea& r = app.results;
  if (!app.account.account_id) {
    app::drop_look(r.upload_look);
    return nullptr;
  }
  // The path serves as the look's key and as the predicate's test, and the two must name the same
  // Result: a changed key is what triggers a fresh lookup. The predicate holds its own copy
  // because it runs on a worker.
  return app::look_for_upload_job(r.upload_look, now, *app.account.account_id, result.native(),
                                  [result](const upload_queue::UploadJob& j) { return j.result_path == result; });
}

ModeResultBlocks mode_result_blocks(app::App& app, app::Frame& frame, const ResultSettings& s,
                                    app::ResultScreenRequests& out) {
  ModeResultBlocks blocks;
  if (!app.booth.session) return blocks;
  // The hooks of all modes are asked, not just those of the session's mode; a hook that returns
  // null adds no block.
  for (const app::ModeHooks* m : app::modes())
    if (m->result_block)
      if (auto block = m->result_block(app, frame, s, out)) blocks.push_back(std::move(block));
  return blocks;
}

namespace {

// The account's Effects the decoration tools offer.
void result_effect_choices(app::App& app, const ResultSettings& s, ResultPageView& v) {
  // Locking the decoration empties the Sticker list, while the Filter list is filled regardless.
  // Stickers that are not built in are offered with a null texture.
  if (!app.results.decoration_locked && s.sticker)
    for (auto& [id, name] : live_view::available_stickers(app.effects.settings))
      v.sticker_choices.push_back(
          {id, name, live_view::is_builtin_sticker_id(id) ? app::builtin_sticker_texture(app, id) : nullptr});
  v.filter_choices = result_filter_choices(app.effects.settings);
}

// The upload queue's job of the saved Result: its status, its Gallery QR, whether it may still change.
void result_upload_block(app::App& app, app::Frame& frame, const ResultSettings& s, ResultPageView& v) {
  // The caller must have checked that v.saved holds a path, as it is dereferenced below.
  if (!app.account.account_id) return;
  const upload_queue::UploadJob* job = result_upload_job(app, *v.saved, frame.now);
  // Asked for even when no job is known yet: the lookup ends on a worker, and an idle screen would
  // otherwise not draw the frame that picks up its answer.
  frame.request_repaint_after(2s);
  if (!job) return;
  ResultUploadView upload;
  upload.status = job->status;
  if (s.qr) upload.gallery_qr = app::gallery_qr(app, result_origin(app), job->print_id, job->share_code);
  // The job may still change while it is pending, the decoration is unlocked and no upload run is
  // under way.
  upload.editing = job->status == "pending" && !app.results.decoration_locked && !app.uploads.upload_run_rx;
  v.upload = std::move(upload);
}

}  // namespace

// Besides filling the view this may start the idle time, so it must run before the frame's timer
// decisions. The view keeps pointers into App's textures and has to be drawn before an action
// changes them.
ResultPageView result_page_view(app::App& app, app::Frame& frame, const ResultSettings& s, bool auto_print,
                                const app::ResultScreenRequests& out,
                                std::span<const std::unique_ptr<app::ModeResultBlock>> blocks) {
  app::BoothArea& b = app.booth;
  app::ResultsArea& r = app.results;
  ResultPageView v;
  if (!b.session) return v;
  const std::uint32_t timeout = app.settings.timing.resultIdleTimeoutSec;
  const app::ModeHooks* mode = app::session_mode_hooks(app);
  const bool idle_from_first_frame = mode && mode->result_idle_from_first_frame;
  if (idle_from_first_frame && !b.result_shown_at) b.result_shown_at = frame.now;
  if (b.result_shown_at && timeout > 0 && (idle_from_first_frame || b.result_saved)) {
    // The share of the idle time left: 12 s into a timeout of 30 gives 1 - 0.4 = 0.6. The
    // condition above requires a timeout over 0, which keeps the division valid.
    v.idle_left = 1.0f - static_cast<float>(app::seconds_between(*b.result_shown_at, frame.now) / timeout);
    if (idle_from_first_frame) frame.request_repaint_after(250ms);
  }
  v.actions_first = app.settings.welcome_screen.resultActionsLeft;

  if (r.result_texture && *r.result_texture) v.picture = &*r.result_texture;
  v.show_decoration = !b.result_saved;
  for (const auto& stroke : r.strokes)
    v.strokes.push_back({stroke.points, stroke.size, {stroke.rgb[0], stroke.rgb[1], stroke.rgb[2]}});
  for (const auto& placed : r.placed_stickers) {
    // The texture stays null when none is loaded for the placement's id; the placement itself is
    // still passed on.
    StickerView sticker{placed.x, placed.y, placed.size, nullptr};
    for (const auto& [id, tex] : r.sticker_textures)
      if (id == placed.id && tex) {
        sticker.texture = &tex;
        break;
      }
    v.stickers.push_back(sticker);
  }

  v.preparing = preparing_label(b.after_last_photo_until, frame.now);
  // While the Result is being prepared the view carries the picture and its decoration but no
  // saved path, tools or buttons. The short repaint lets the screen leave this state without
  // input.
  if (v.preparing) {
    frame.request_repaint_after(100ms);
    return v;
  }
  if (!b.result_shown_at) {
    b.result_shown_at = frame.now;
    r.print_decided = false;
  }
  v.saved = b.session->result_path;
  v.result_saved = b.result_saved;
  v.decoration_tools = !r.decoration_locked;
  v.draw_tools = s.draw;
  v.sticker_tools = s.sticker;
  v.editable = decoration_editable(app);
  v.draw_mode = r.draw_mode;
  v.drawing = s.draw && r.draw_mode && !r.decoration_locked && v.editable;
  result_effect_choices(app, s, v);
  v.line_rgb = {r.line_rgb[0], r.line_rgb[1], r.line_rgb[2]};
  v.line_size = r.line_size;
  v.filter_id = r.result_filter;
  v.filter_choice = s.filter;
  if (v.saved) {
    v.download = s.download;
    // A mode's block that shows its job's own QR and upload state: the upload queue's job of the
    // same Result would only show them a second time.
    const bool skip_lookup = std::ranges::any_of(blocks, [](const auto& m) { return m->skips_upload_lookup; });
    if (!skip_lookup) result_upload_block(app, frame, s, v);
  }
  v.local_share = app::local_share_view(app, b.session->config.event_id, s.qr);
  v.print = s.print;
  // These conditions mirror the ones in result_logic_frame, so that an enabled button is one whose
  // press is accepted. A change to either place needs the same change in the other.
  v.print_enabled = b.result_saved && !r.print_submit_running;
  v.no_print = auto_print && s.print && !r.print_decided;
  v.new_session = s.new_session || timeout == 0;
  v.new_session_enabled = b.result_saved && !out.frame_changes_pending;
  // In the frame the time is up no label is made, since the decisions that follow the drawing end
  // the Result.
  if (auto idle = idle_countdown(app, frame.now, s, auto_print, out.frame_changes_pending); idle && !idle->expired) {
    v.countdown = idle_countdown_label(idle->will_print, timeout, idle->elapsed);
    frame.request_repaint_after(250ms);
  }
  // Done last, so it also clears the upload part when the lookup above was not skipped.
  if (std::ranges::any_of(blocks, [](const auto& m) { return m->replaces_upload; })) v.upload.reset();
  return v;
}

namespace {

// One action of the guest applied to App: the buttons that the timers decide on become presses.
struct ActionApplier {
  app::App& app;
  app::Frame& frame;
  app::ResultScreenRequests& out;
  ResultPresses& presses;

  app::ResultsArea& results() { return app.results; }
  // Needs a session; apply_result_action returns early without one, before an applier is made.
  const std::optional<std::filesystem::path>& saved() { return app.booth.session->result_path; }
  // A change to the unsaved decoration (only where the result editor can save it).
  template <class Change>
  void change_decoration(Change&& change) {
    if (!decoration_editable(app)) return;
    // The callback tells whether it changed anything. Choosing the Filter already in use returns
    // false, so a saved Result stays saved and needs no second save.
    if (change()) app.booth.result_saved = false;
  }

  // The three presses are merely noted; result_logic_frame judges them later in the same frame,
  // where readiness and the order between them are settled.
  void operator()(const PrintResult&) { presses.print = true; }
  void operator()(const SkipAutoPrint&) { presses.no_print = true; }
  void operator()(const StartNewSession&) { presses.new_session = true; }
  void operator()(const DownloadResult&) {
    if (!saved() || !app.booth.result_saved) return;
    // A dialog closed without a path copies nothing and leaves the status as it was. An existing
    // file at the chosen path is replaced, and a failed copy is reported through the error code
    // instead of thrown.
    if (auto to = core::save_result_png_dialog()) {
      std::error_code ec;
      std::filesystem::copy_file(*saved(), *to, std::filesystem::copy_options::overwrite_existing, ec);
      set_status(app, ec ? "Could not save PNG: " + ec.message() : "Saved PNG: " + to->string());
    }
  }
  void operator()(const OpenResultsFolder&) {
    // A bare file name has no parent path, so there would be no folder to open.
    if (!saved() || !saved()->has_parent_path()) return;
    auto ok = core::open_with_shell(saved()->parent_path().string());
    set_status(app, ok ? std::string("Opened Results folder") : "Could not open Results folder: " + ok.error().text);
  }
  void operator()(const OpenSharePage&) {
    if (!saved()) return;
    // Looked up again instead of taken from the drawn view, because the job's status may have
    // changed since then. The pointer is valid until the next lookup, so nothing here may start
    // another while it is in use.
    const upload_queue::UploadJob* job = result_upload_job(app, *saved(), frame.now);
    if (!job || job->status != "completed") return;
    auto link = gallery_link(result_origin(app), job->print_id, job->share_code);
    if (!link) {
      set_status(app, "Could not open share page: Invalid Result origin");
    } else if (auto failure = app::open_result_link(*link)) {
      set_status(app, "Could not open share page: " + *failure);
    } else {
      set_status(app, "Opened share page");
    }
  }
  void operator()(const FinishEditing&) {
    if (app.booth.result_saved) out.finish_editing = true;
  }
  void operator()(const ChooseFilter& a) {
    change_decoration([&] {
      if (results().result_filter == a.id) return false;
      results().result_filter = a.id;
      return true;
    });
  }
  void operator()(const SaveDecoration&) {
    if (decoration_editable(app)) out.save_decoration = true;
  }
  void operator()(const SetDrawMode& a) {
    if (decoration_editable(app)) results().draw_mode = a.on;
  }
  void operator()(const SetLineColour& a) {
    if (decoration_editable(app)) std::copy(a.rgb.begin(), a.rgb.end(), results().line_rgb);
  }
  void operator()(const SetLineSize& a) {
    if (decoration_editable(app)) results().line_size = a.size;
  }
  void operator()(const UndoLastLine&) {
    change_decoration([&] {
      if (results().strokes.empty()) return false;
      results().strokes.pop_back();
      return true;
    });
  }
  void operator()(const MoveSticker& a) {
    change_decoration([&] {
      // The index comes from the page, so it is checked against the present list before use; one
      // out of range changes nothing.
      if (a.index >= results().placed_stickers.size()) return false;
      app::PlacedSticker& p = results().placed_stickers[a.index];
      p.x = a.x;
      p.y = a.y;
      p.size = a.size;
      return true;
    });
  }
  void operator()(const RemoveSticker& a) {
    change_decoration([&] {
      auto& placed = results().placed_stickers;
      if (a.index >= placed.size()) return false;
      placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(a.index));
      return true;
    });
  }
  void operator()(const BeginStroke& a) {
    // Drawing needs more than the editor: the decoration must be unlocked and draw mode on. Colour
    // and size are copied into the stroke, so later changes of the line settings leave it as
    // drawn.
    if (!decoration_editable(app) || results().decoration_locked || !results().draw_mode) return;
    app::ResultStroke stroke;
    // The stroke starts with one point, which is what lets ExtendStroke read the last point
    // without checking for an empty list.
    stroke.points.emplace_back(a.x, a.y);
    stroke.size = results().line_size;
    std::copy(results().line_rgb, results().line_rgb + 3, stroke.rgb);
    results().strokes.push_back(std::move(stroke));
    results().stroke_active = true;
    app.booth.result_saved = false;
  }
  void operator()(const ExtendStroke& a) {
    change_decoration([&] {
      auto& strokes = results().strokes;
      if (!results().stroke_active || strokes.empty()) return false;
      // A pointer held still adds nothing: after (40, 25) a second (40, 25) is dropped, and the
      // Result is not marked unsaved for it.
      if (strokes.back().points.back() == std::pair{a.x, a.y}) return false;
      strokes.back().points.emplace_back(a.x, a.y);
      return true;
    });
  }
  void operator()(const AddSticker& a) {
    if (decoration_editable(app) && !results().decoration_locked) add_result_sticker(app, a.id);
  }
  void operator()(const StartLocalShare& a) { app::apply_local_share(app, app.booth.session->config.event_id, a); }
  void operator()(const StopLocalShare& a) { app::apply_local_share(app, app.booth.session->config.event_id, a); }
};

}  // namespace

void apply_result_action(app::App& app, app::Frame& frame, const ResultSettings& s, bool auto_print,
                         const std::optional<ResultAction>& action, app::ResultScreenRequests& out,
                         std::span<const std::unique_ptr<app::ModeResultBlock>> blocks) {
  if (!app.booth.session) return;
  ResultPresses presses;
  // The blocks are drawn before the page's own buttons: a press of the page counts over theirs, and
  // of two blocks the later one's.
  const auto pressed = std::ranges::find_if(blocks.rbegin(), blocks.rend(), [](const auto& m) { return m->pressed(); });
  if (action) {
    std::visit(ActionApplier{app, frame, out, presses}, *action);
    frame.request_repaint_after(0ms);  // the screen shows the action's outcome at once
  } else if (pressed != blocks.rend()) {
    (*pressed)->apply(app, frame, out);
    frame.request_repaint_after(0ms);
  }
  // Runs in each frame with a session, with or without an action, because the idle timeout has to
  // advance without input. The returned label is not needed, as the view already carried the
  // countdown.
  result_logic_frame(app, frame.now, s, auto_print, presses, out);
}

void draw_result_screen(app::App& app, app::Frame& frame, app::ResultScreenRequests& out) {
  if (!app.booth.session) return;
  // A mode whose own screen returns true takes over the frame: the common page, its actions and
  // its timers below are skipped.
  if (const app::ModeHooks* mode = app::session_mode_hooks(app); mode && mode->result_screen)
    if (mode->result_screen(app, frame, out)) return;
  const ResultSettings s = result_settings(app::booth_session_event(app));
  // Read once and passed to both the view and the decisions, so the countdown shown and the print
  // that follows rest on the same answer.
  const bool auto_print = auto_print_on(s);
  // The modes' blocks first: a pending change of one holds back NEW SESSION and the idle timeout.
  const ModeResultBlocks blocks = mode_result_blocks(app, frame, s, out);
  const ResultPageView view = result_page_view(app, frame, s, auto_print, out, blocks);
  auto draw_blocks = [&] {
    for (const auto& block : blocks) block->draw();
  };
  auto draw_files = [&] {
    for (const auto& block : blocks) block->draw_files();
  };
  // The page draws the blocks through the two callbacks, so their presses are known only after
  // this call; apply_result_action reads them next.
  const std::optional<ResultAction> action = draw_result_page(view, draw_blocks, draw_files);
  apply_result_action(app, frame, s, auto_print, action, out, blocks);
}

void draw_result_screen(app::App& app, app::Frame& frame) {
  // A fresh record for each frame, so a request is carried out once and does not linger into the
  // next frame.
  app::ResultScreenRequests requests;
  draw_result_screen(app, frame, requests);
  app::run_result_commands(app, frame, requests);
}

}  // namespace guest
