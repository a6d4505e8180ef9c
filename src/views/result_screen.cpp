#include "views/result_screen.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "api.h"
#include "app/jobs_booth.h"
#include "core.h"
#include "print_settings.h"
#include "views/guest_widgets.h"
#include "views/result_sharing.h"

namespace guest {

using namespace std::chrono_literals;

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

double seconds_between(app::Instant from, app::Instant to) {
  return std::chrono::duration<double>(to - from).count();
}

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
  std::int64_t n = static_cast<std::int64_t>(timeout_sec) - static_cast<std::int64_t>(whole) -
                   (elapsed_sec > whole ? 1 : 0) + 1;
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

std::optional<std::string> preparing_label(std::optional<app::Instant> until, app::Instant now) {
  if (!until || *until <= now) return std::nullopt;
  auto left = static_cast<std::uint64_t>(std::ceil(seconds_between(now, *until)));
  return fmt::format("Preparing Result: {} sec", left);
}

void end_result(app::App& app, bool stop_share) {
  app::BoothArea& b = app.booth;
  app::ResultsArea& r = app.results;
  if (stop_share) stop_local_share(app);
  r.decoration_locked = true;
  if (b.session) restart_booth_session(*b.session);
  b.guest_started = false;
  r.result_texture.reset();
  r.shown_result.reset();
  b.result_shown_at.reset();
  b.after_last_photo_until.reset();
  r.print_decided = false;
  app.shell.status.clear();
}

void request_result_print(app::App& app, const std::filesystem::path& result) {
  if (app.results.print_hook) {
    app.results.print_hook(result);
    return;
  }
  app.results.print_requested = result;  // taken by the printing area
}

std::optional<std::string> result_logic_frame(app::App& app, app::Instant now, const ResultSettings& s, bool auto_print,
                                              const ResultPresses& presses) {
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
    if (saved) request_result_print(app, *saved);
  }
  if (auto_print && s.print && !r.print_decided && presses.no_print && ready) {
    r.print_decided = true;
    app.shell.status = "Auto print cancelled";
  }
  const std::uint32_t timeout = app.settings.timing.resultIdleTimeoutSec;
  if ((s.new_session || timeout == 0) && presses.new_session && ready) {
    end_result(app, true);
    return std::nullopt;
  }
  if (timeout == 0 || !ready || !b.result_shown_at) return std::nullopt;
  const double elapsed = seconds_between(*b.result_shown_at, now);
  const bool will_print = auto_print && !r.print_decided && s.print && saved.has_value();
  if (static_cast<std::uint64_t>(std::floor(std::max(elapsed, 0.0))) >= timeout) {
    if (will_print) request_result_print(app, *saved);
    end_result(app, false);
    return std::nullopt;
  }
  return fmt::format("{}{} sec", will_print ? "Auto print and new session in " : "New session in ",
                     idle_label_seconds(timeout, elapsed));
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
  if (!ImGui::CollapsingHeader("Files")) return;
  if (ImGui::Button("Open Results folder") && result.has_parent_path()) {
    auto ok = core::open_with_shell(result.parent_path().string());
    app.shell.status = ok ? std::string("Opened Results folder") : "Could not open Results folder: " + ok.error().text;
  }
  std::error_code ec;
  for (const char* name : {"live.mp4", "animated.mp4", "animated.gif"}) {
    std::filesystem::path clip = result.parent_path() / name;
    if (!std::filesystem::is_regular_file(clip, ec)) continue;
    if (ImGui::Button("Save animated clip as")) {
      std::string ext = clip.extension().string().substr(1);
      if (auto to = core::save_animated_clip_dialog(ext)) {
        std::filesystem::copy_file(clip, *to, std::filesystem::copy_options::overwrite_existing, ec);
        app.shell.status = ec ? "Could not save animated clip: " + ec.message() : "Saved animated clip: " + to->string();
      }
    }
    break;
  }
}

void draw_upload_status(app::App& app, const ResultSettings& s, const std::filesystem::path& result,
                        app::Frame& frame) {
  const upload_queue::UploadJob* job = result_upload_job(app, result, frame.now);
  frame.request_repaint_after(2s);
  if (!job) return;
  const std::string status = job->status;
  const std::string print_id = job->print_id, share_code = job->share_code;
  if (s.qr) draw_gallery_qr(app, origin_of(app), print_id, share_code, status == "completed");
  if (status == "completed") {
    if (ImGui::Button("Open share page")) {
      auto link = gallery_link(origin_of(app), print_id, share_code);
      if (!link) {
        app.shell.status = "Could not open share page: Invalid Result origin";
      } else {
        auto ok = core::open_with_shell(*link);
        app.shell.status = ok ? std::string("Opened share page") : "Could not open share page: " + ok.error().text;
      }
    }
    return;
  }
  ImGui::TextWrapped("Share page available after upload \u00b7 %s", status.c_str());
}

}  // namespace

void draw_result_screen(app::App& app, app::Frame& frame) {
  app::BoothArea& b = app.booth;
  app::ResultsArea& r = app.results;
  if (!b.session) return;
  const ResultSettings s = result_settings(app::booth_session_event(app));
  const bool auto_print = auto_print_on(s);
  const std::uint32_t timeout = app.settings.timing.resultIdleTimeoutSec;
  if (b.result_shown_at && timeout > 0 && b.result_saved) {
    float left = 1.0f - static_cast<float>(seconds_between(*b.result_shown_at, frame.now) / timeout);
    ImGui::ProgressBar(std::clamp(left, 0.0f, 1.0f), ImVec2(-1, 4), "");
  }
  screen_title("YOUR RESULT");
  ResultPresses presses;
  std::optional<std::string> countdown;
  bool preparing = false;
  const bool actions_first = app.settings.welcome_screen.resultActionsLeft;
  {
    ImVec2 o = ImGui::GetCursorScreenPos();
    ImVec2 avail = ImGui::GetContentRegionAvail();
    Rect media = result_areas(o, avail.x, avail.y, actions_first).areas.media;
    if (r.result_texture && *r.result_texture && media.width() > 0 && media.height() > 0) {
      float tw = static_cast<float>(r.result_texture->width()), th = static_cast<float>(r.result_texture->height());
      float scale = std::min(media.width() / std::max(tw, 1.0f), media.height() / std::max(th, 1.0f));
      ImVec2 size(tw * scale, th * scale);
      ImVec2 at(media.min.x + (media.width() - size.x) / 2, media.min.y + (media.height() - size.y) / 2);
      ImGui::GetWindowDrawList()->AddImage(r.result_texture->id(), at, ImVec2(at.x + size.x, at.y + size.y));
    }
  }
  result_layout(actions_first, [&](const Rect&, const Rect&) {
    if (auto label = preparing_label(b.after_last_photo_until, frame.now)) {
      preparing = true;
      ImGui::TextUnformatted(label->c_str());
      frame.request_repaint_after(100ms);
      return;
    }
    const std::optional<std::filesystem::path> saved = b.session->result_path;
    if (saved) {
      ImGui::TextWrapped("Saved Result: %s", saved->string().c_str());
      if (s.download && action_button("DOWNLOAD", ImGui::GetContentRegionAvail().x, 54, b.result_saved)) {
        if (auto to = core::save_result_png_dialog()) {
          std::error_code ec;
          std::filesystem::copy_file(*saved, *to, std::filesystem::copy_options::overwrite_existing, ec);
          app.shell.status = ec ? "Could not save PNG: " + ec.message() : "Saved PNG: " + to->string();
        }
      }
      draw_files_section(app, *saved);
      if (app.account.account_id) draw_upload_status(app, s, *saved, frame);
    }
    draw_local_wifi_share(app, b.session->config.event_id, s.qr);
    if (s.print) presses.print = action_button("PRINT", ImGui::GetContentRegionAvail().x, 54, b.result_saved && !r.print_submit_running);
    if (auto_print && s.print && !r.print_decided) presses.no_print = action_button("NO PRINT", ImGui::GetContentRegionAvail().x, 54, b.result_saved);
    if (s.new_session || timeout == 0) presses.new_session = action_button("NEW SESSION", ImGui::GetContentRegionAvail().x, 54, b.result_saved);
  });
  if (preparing) return;
  countdown = result_logic_frame(app, frame.now, s, auto_print, presses);
  if (countdown) {
    ImGui::TextUnformatted(countdown->c_str());
    frame.request_repaint_after(250ms);
  }
}

}  // namespace guest
