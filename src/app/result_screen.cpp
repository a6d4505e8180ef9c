#include "app/result_screen.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "app/jobs_booth.h"
#include "app/jobs_results.h"
#include "app/result_sharing.h"
#include "cloud/api.h"
#include "core/core.h"
#include "print/print_settings.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "views/guest_widgets.h"

namespace guest {

using namespace std::chrono_literals;
using guest::BoothMode;

namespace {

const nlohmann::json* booth_settings_of(const nlohmann::json* event) {
  if (!event || !event->is_object()) return nullptr;
  auto it = event->find("boothSettings");
  if (it != event->end() && it->is_object()) return &*it;
  return nullptr;
}

bool flag(const nlohmann::json* bs, const char* key, bool fallback) {
  if (!bs) return fallback;
  auto it = bs->find(key);
  if (it == bs->end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

double seconds_between(app::Instant from, app::Instant to) { return std::chrono::duration<double>(to - from).count(); }

std::string origin_of(const app::App& app) {
  return app.account.client ? app.account.client->origin : api::backend_origin();
}

}  // namespace

ResultSettings result_settings(const nlohmann::json* event) {
  const nlohmann::json* bs = booth_settings_of(event);
  ResultSettings s;
  s.qr = flag(bs, "resultQrCodeEnabled", true);
  s.filter = flag(bs, "resultFilterEnabled", true);
  s.sticker = flag(bs, "resultStickerEnabled", true);
  s.draw = flag(bs, "resultDrawEnabled", true);
  s.frame = flag(bs, "resultFrameEnabled", true);
  s.download = flag(bs, "resultDownloadEnabled", false);
  s.print = flag(bs, "resultPrintEnabled", false);
  s.new_session = flag(bs, "resultNewSessionEnabled", false);
  if (bs)
    if (auto it = bs->find("autoPrint"); it != bs->end() && it->is_boolean()) s.auto_print = it->get<bool>();
  return s;
}

bool auto_print_on(const ResultSettings& s) {
  if (s.auto_print) return *s.auto_print;
  auto dir = core::app_data_dir();
  if (!dir) return true;
  auto on = print::load_auto_print(*dir);
  return on ? *on : true;
}

std::uint64_t idle_label_seconds(std::uint32_t timeout_sec, double elapsed_sec) {
  if (elapsed_sec < 0) elapsed_sec = 0;
  double whole = std::floor(elapsed_sec);
  std::int64_t n =
      static_cast<std::int64_t>(timeout_sec) - static_cast<std::int64_t>(whole) - (elapsed_sec > whole ? 1 : 0) + 1;
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

std::optional<std::string> preparing_label(std::optional<app::Instant> until, app::Instant now) {
  if (!until || *until <= now) return std::nullopt;
  auto left = static_cast<std::uint64_t>(std::ceil(seconds_between(now, *until)));
  return fmt::format("Preparing Result: {} sec", left);
}

void end_result(app::App& app, bool by_new_session, app::ResultScreenRequests& out) {
  app::BoothArea& b = app.booth;
  app::ResultsArea& r = app.results;
  if (b.session && b.session->job_id) {
    if (b.session->mode == BoothMode::FaceSwap) out.face_swap_session_ended = *b.session->job_id;
    if (b.session->mode == BoothMode::Horoscope) out.horoscope_session_ended = *b.session->job_id;
  }
  if (by_new_session) stop_local_share(app);
  out.stop_video = true;
  r.decoration_locked = true;
  r.result_final = true;
  if (b.session) restart_booth_session(*b.session);
  b.guest_started = false;
  r.result_texture.reset();
  r.shown_result.reset();
  b.result_shown_at.reset();
  b.after_last_photo_until.reset();
  if (!by_new_session) r.print_decided = false;
  set_status(app, "");
}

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
  if (s.print && presses.print && ready && !r.print_submit_running) {
    r.print_decided = true;
    out.print = true;
  }
  if (auto_print && s.print && !r.print_decided && presses.no_print && ready) {
    r.print_decided = true;
    set_status(app, "Auto print cancelled");
  }
  const std::uint32_t timeout = app.settings.timing.resultIdleTimeoutSec;
  const bool frame_pending = out.frame_changes_pending;
  if ((s.new_session || timeout == 0) && presses.new_session && ready && !frame_pending) {
    end_result(app, true, out);
    return std::nullopt;
  }
  if (timeout == 0 || !ready || frame_pending || !b.result_shown_at) return std::nullopt;
  const double elapsed = seconds_between(*b.result_shown_at, now);
  const bool will_print = auto_print && !r.print_decided && s.print && saved.has_value();
  if (static_cast<std::uint64_t>(std::floor(std::max(elapsed, 0.0))) >= timeout) {
    if (will_print) out.auto_print = *saved;
    end_result(app, false, out);
    return std::nullopt;
  }
  return fmt::format("{}{} sec", will_print ? "Auto print and new session in " : "New session in ",
                     idle_label_seconds(timeout, elapsed));
}

void request_result_print(app::App& app, const std::filesystem::path& result) {
  app::request_result_print(app, result);
}

bool decoration_editable(const app::App& app) { return static_cast<bool>(app.results.render_decoration); }

std::string filter_label(std::string_view id) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"none", "Original"}, {"vivid", "Vivid"},     {"warm", "Warm"},           {"cool", "Cool"},
      {"mono", "B&W"},      {"vintage", "Vintage"}, {"cinematic", "Cinematic"}, {"soft", "Soft"}};
  for (auto [key, label] : kLabels)
    if (key == id) return std::string(label);
  return std::string(id);
}

ImageRect result_image_rect(float tex_w, float tex_h, float area_x, float area_y, float area_w, float area_h) {
  ImageRect out;
  if (tex_w <= 0 || tex_h <= 0 || area_w <= 0 || area_h <= 0) return out;
  const float max_h = std::min(600.0f, area_h);
  const float scale = std::min(area_w / tex_w, max_h / tex_h);
  out.width = tex_w * scale;
  out.height = tex_h * scale;
  out.x = area_x + (area_w - out.width) / 2;
  out.y = area_y + (area_h - out.height) / 2;
  return out;
}

const upload_queue::UploadJob* result_upload_job(app::App& app, const std::filesystem::path& result, app::Instant now) {
  app::ResultsArea& r = app.results;
  if (!app.account.account_id) return nullptr;
  bool fresh = r.upload_lookup_key == result && r.upload_lookup_at && now - *r.upload_lookup_at < 2s;
  if (!fresh) {
    r.upload_lookup_key = result;
    r.upload_lookup_at = now;
    r.upload_job.reset();
    if (auto dir = core::app_data_dir())
      if (auto q = upload_queue::load_queue(*dir, *app.account.account_id))
        for (auto& j : q->jobs)
          if (j.result_path == result) {
            r.upload_job = j;
            break;
          }
  }
  return r.upload_job ? &*r.upload_job : nullptr;
}

namespace {

void draw_files_section(app::App& app, const std::filesystem::path& result) {
  if (!section_header("Files")) return;
  if (ui::add_button("Open Results folder").clicked && result.has_parent_path()) {
    auto ok = core::open_with_shell(result.parent_path().string());
    set_status(app, ok ? std::string("Opened Results folder") : "Could not open Results folder: " + ok.error().text);
  }
  std::error_code ec;
  for (const char* name : {"live.mp4", "animated.mp4", "animated.gif"}) {
    std::filesystem::path clip = result.parent_path() / name;
    if (!std::filesystem::is_regular_file(clip, ec)) continue;
    if (ui::add_button("Save animated clip as").clicked) {
      std::string ext = clip.extension().string().substr(1);
      if (auto to = core::save_animated_clip_dialog(ext)) {
        std::filesystem::copy_file(clip, *to, std::filesystem::copy_options::overwrite_existing, ec);
        set_status(app, ec ? "Could not save animated clip: " + ec.message() : "Saved animated clip: " + to->string());
      }
    }
    break;
  }
}

// The Draw section: while the result editor is missing its controls are shown but do not react.
void draw_drawing_tools(app::App& app) {
  app::ResultsArea& r = app.results;
  if (!section_header("Draw")) return;
  ImGui::BeginDisabled(!decoration_editable(app));
  ImGui::Checkbox("Draw on Result", &r.draw_mode);
  if (r.draw_mode) {
    float rgb[3] = {r.line_rgb[0] / 255.0f, r.line_rgb[1] / 255.0f, r.line_rgb[2] / 255.0f};
    if (ImGui::ColorEdit3("##line-colour", rgb, ImGuiColorEditFlags_NoInputs))
      for (int i = 0; i < 3; ++i)
        r.line_rgb[i] = static_cast<std::uint8_t>(std::lround(std::clamp(rgb[i], 0.0f, 1.0f) * 255));
    ImGui::SliderFloat("Line size", &r.line_size, 0.3f, 5.0f, "%.1f");
    if (ImGui::Button("Undo last line") && !r.strokes.empty()) {
      r.strokes.pop_back();
      app.booth.result_saved = false;
    }
  }
  ImGui::EndDisabled();
}

// The Sticker section: the Stickers come from the account's Effects settings, which arrive with
// the result editor; until then the list is empty and the placed rows cannot be changed.
void draw_sticker_tools(app::App& app) {
  app::ResultsArea& r = app.results;
  if (!section_header("Sticker")) return;
  ImGui::BeginDisabled(!decoration_editable(app));
  std::optional<std::size_t> remove;
  for (std::size_t n = 0; n < r.placed_stickers.size(); ++n) {
    app::PlacedSticker& p = r.placed_stickers[n];
    ImGui::PushID(static_cast<int>(n));
    ImGui::Text("Sticker %zu", n + 1);
    bool changed = ImGui::SliderFloat("X", &p.x, 0, 100, "%.0f");
    changed |= ImGui::SliderFloat("Y", &p.y, 0, 100, "%.0f");
    changed |= ImGui::SliderFloat("Size", &p.size, 6, 50, "%.0f");
    if (changed) app.booth.result_saved = false;
    if (ImGui::Button("Remove")) remove = n;
    ImGui::PopID();
  }
  if (remove) {
    r.placed_stickers.erase(r.placed_stickers.begin() + static_cast<std::ptrdiff_t>(*remove));
    app.booth.result_saved = false;
  }
  ImGui::EndDisabled();
}

// "Finish editing and upload", the Filter choice and "Save Result decoration" of a pending upload.
void draw_editing_buttons(app::App& app, const ResultSettings& s, app::ResultScreenRequests& out) {
  app::ResultsArea& r = app.results;
  const bool editable = decoration_editable(app);
  ImGui::BeginDisabled(!app.booth.result_saved);
  if (ImGui::Button("Finish editing and upload") && app.booth.result_saved) out.finish_editing = true;
  ImGui::EndDisabled();
  if (s.filter && section_header("Filter")) {
    ImGui::BeginDisabled(!editable);
    const std::string current = filter_label(r.result_filter);
    if (ImGui::BeginCombo("##result-filter", current.c_str())) {
      // The list is the account's enabled Filters (Effects settings): "Original" until they exist.
      if (ImGui::Selectable("Original", r.result_filter == "none") && r.result_filter != "none") {
        r.result_filter = "none";
        app.booth.result_saved = false;
      }
      ImGui::EndCombo();
    }
    ImGui::EndDisabled();
  }
  ImGui::BeginDisabled(!editable);
  if (ImGui::Button("Save Result decoration")) out.save_decoration = true;
  ImGui::EndDisabled();
}

void draw_upload_status(app::App& app, const ResultSettings& s, const std::filesystem::path& result, app::Frame& frame,
                        app::ResultScreenRequests& out) {
  const upload_queue::UploadJob* job = result_upload_job(app, result, frame.now);
  frame.request_repaint_after(2s);
  if (!job) return;
  const std::string status = job->status;
  const std::string print_id = job->print_id, share_code = job->share_code;
  if (s.qr) draw_gallery_qr(app, origin_of(app), print_id, share_code, status == "completed");
  if (status == "pending" && !app.results.decoration_locked && !app.uploads.upload_run_rx)
    draw_editing_buttons(app, s, out);
  if (status == "completed") {
    if (ui::add_button("Open share page").clicked) {
      auto link = gallery_link(origin_of(app), print_id, share_code);
      if (!link) {
        set_status(app, "Could not open share page: Invalid Result origin");
      } else if (auto failure = app::open_result_link(*link)) {
        set_status(app, "Could not open share page: " + *failure);
      } else {
        set_status(app, "Opened share page");
      }
    }
    return;
  }
  ImGui::TextWrapped("Share page available after upload \u00b7 %s", status.c_str());
}

// The Result picture in the media area with the unsaved decoration drawn over it.
void draw_result_image(app::App& app, const Rect& media) {
  app::ResultsArea& r = app.results;
  if (!r.result_texture || !*r.result_texture) return;
  ImageRect at =
      result_image_rect(static_cast<float>(r.result_texture->width()), static_cast<float>(r.result_texture->height()),
                        media.min.x, media.min.y, media.width(), media.height());
  if (at.width <= 0 || at.height <= 0) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 mn(at.x, at.y), mx(at.x + at.width, at.y + at.height);
  dl->AddImage(r.result_texture->id(), mn, mx);
  if (app.booth.result_saved) return;  // a saved decoration is part of the picture
  const float shorter = std::min(at.width, at.height);
  auto point = [&](std::pair<float, float> p) {
    return ImVec2(at.x + at.width * p.first / 100, at.y + at.height * p.second / 100);
  };
  for (const auto& stroke : r.strokes) {
    if (stroke.points.empty()) continue;
    ImU32 colour = IM_COL32(stroke.rgb[0], stroke.rgb[1], stroke.rgb[2], 255);
    if (stroke.points.size() == 1) {
      dl->AddCircleFilled(point(stroke.points[0]), std::max(1.0f, shorter * stroke.size / 200), colour);
      continue;
    }
    std::vector<ImVec2> pts;
    for (auto p : stroke.points) pts.push_back(point(p));
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), colour, 0, std::max(1.0f, shorter * stroke.size / 100));
  }
  for (const auto& placed : r.placed_stickers) {
    for (const auto& [id, tex] : r.sticker_textures) {
      if (id != placed.id || !tex) continue;
      const float side = shorter * placed.size / 100;
      ImVec2 c = point({placed.x, placed.y});
      dl->AddImage(tex.id(), ImVec2(c.x - side / 2, c.y - side / 2), ImVec2(c.x + side / 2, c.y + side / 2));
      break;
    }
  }
}

}  // namespace

void draw_result_screen(app::App& app, app::Frame& frame, app::ResultScreenRequests& out) {
  app::BoothArea& b = app.booth;
  app::ResultsArea& r = app.results;
  if (!b.session) return;
  const ResultSettings s = result_settings(app::booth_session_event(app));
  const bool auto_print = auto_print_on(s);
  const std::uint32_t timeout = app.settings.timing.resultIdleTimeoutSec;
  const bool animated = b.session->mode == BoothMode::Animated;
  if (animated && !b.result_shown_at) b.result_shown_at = frame.now;
  if (b.result_shown_at && timeout > 0 && (animated || b.result_saved)) {
    float left = 1.0f - static_cast<float>(seconds_between(*b.result_shown_at, frame.now) / timeout);
    ImGui::ProgressBar(std::clamp(left, 0.0f, 1.0f), ImVec2(-1, 4), "");
    if (animated) frame.request_repaint_after(250ms);
  }
  screen_title("YOUR RESULT");
  ResultPresses presses;
  const bool actions_first = app.settings.welcome_screen.resultActionsLeft;
  // The booth page draws the main status line under the screen: two lines are left free for it.
  const float status_room = 2 * (ui::font(ui::kBodySize)->FontSize + ImGui::GetStyle().ItemSpacing.y);
  result_layout(
      actions_first, [&](const Rect& media) { draw_result_image(app, media); },
      [&] {
        // The mode blocks of Horoscope, Face Swap and Video AI Results are drawn here from their saved
        // jobs; those job stores come with their modes, and a job that cannot be read hides its block.
        if (b.session->mode == BoothMode::Horoscope && !r.horoscope_status.empty())
          ImGui::TextWrapped("%s", r.horoscope_status.c_str());
        if (auto label = preparing_label(b.after_last_photo_until, frame.now)) {
          ImGui::TextUnformatted(label->c_str());
          frame.request_repaint_after(100ms);
          return;
        }
        if (!b.result_shown_at) {
          b.result_shown_at = frame.now;
          r.print_decided = false;
        }
        const std::optional<std::filesystem::path> saved = b.session->result_path;
        if (saved) ImGui::TextWrapped("Saved Result: %s", saved->string().c_str());
        if (!r.decoration_locked) {
          if (s.draw) draw_drawing_tools(app);
          if (s.sticker) draw_sticker_tools(app);
        }
        if (saved) {
          if (s.download && action_button("DOWNLOAD", ImGui::GetContentRegionAvail().x, 54, b.result_saved)) {
            if (auto to = core::save_result_png_dialog()) {
              std::error_code ec;
              std::filesystem::copy_file(*saved, *to, std::filesystem::copy_options::overwrite_existing, ec);
              set_status(app, ec ? "Could not save PNG: " + ec.message() : "Saved PNG: " + to->string());
            }
          }
          draw_files_section(app, *saved);
          if (app.account.account_id) draw_upload_status(app, s, *saved, frame, out);
        }
        draw_local_wifi_share(app, b.session->config.event_id, s.qr);
        if (s.print)
          presses.print =
              action_button("PRINT", ImGui::GetContentRegionAvail().x, 54, b.result_saved && !r.print_submit_running);
        if (auto_print && s.print && !r.print_decided)
          presses.no_print = action_button("NO PRINT", ImGui::GetContentRegionAvail().x, 54, b.result_saved);
        if (s.new_session || timeout == 0)
          presses.new_session = action_button("NEW SESSION", ImGui::GetContentRegionAvail().x, 54,
                                              b.result_saved && !out.frame_changes_pending);
        // The buttons' decisions, then the idle countdown under them.
        if (auto countdown = result_logic_frame(app, frame.now, s, auto_print, presses, out)) {
          ui::label(*countdown);
          frame.request_repaint_after(250ms);
        }
      },
      status_room);
}

void draw_result_screen(app::App& app, app::Frame& frame) {
  app::ResultScreenRequests requests;
  draw_result_screen(app, frame, requests);
  app::run_result_commands(app, frame, requests);
}

}  // namespace guest
