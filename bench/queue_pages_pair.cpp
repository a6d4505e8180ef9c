// The drawing thread's cost of one Upload page frame and one Print Queue frame after 0, 10,000 and
// 30,000 Results, paired in the same run with the frame as the pages drew it before: the account's
// whole queue read from the store, parsed, counted and filtered on the drawing thread, every frame.
//
// Now the drawing thread shows the last look at the queue, made on a worker (app/queue_look.h).
// Three kinds of frame are timed for ours: a frame between looks (the look on show, none due), the
// frame that starts a look (every 2 seconds: a thread started, its work not waited for) and the
// frame that takes a finished look that found a change (the old look handed to a thread to free).
// Each round changes one job of each queue first (untimed, as the upload or print worker does), so
// that every look finds a change and reads the whole document on its worker. Rounds alternate
// which side goes first. Printed per size and page: the median wall time of each kind of frame and
// of the previous frame, the drawing thread's processor time beside them, and how long the look
// took from its start to its frame (what a change waits for beyond the 2 seconds).
//
// The queues hold what the program keeps of that many Results: the upload queue drops its oldest
// uploaded jobs when its document would pass 4 MiB, and the print queue holds at most 1,000 jobs
// (its oldest submitted ones give way); the jobs held are printed.
//
// The Print Queue's history view ("history" rows) lists every submitted job, one card each: its
// frames still draw up to 1,000 cards, as before; printed, not judged.
//
// Goal: each kind of our frame of the Upload page and the Print Queue's queue view at 10,000 and
// 30,000 Results within 1.5× (+0.5 ms) of the same frame at 0 (median wall time); exits 1 when one
// is missed.
//
//   cmake --build build --target queue_pages_pair && build/bench/queue_pages_pair [ROUNDS]
#include <imgui.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/app.h"
#include "app/print_queue_page.h"
#include "app/steps.h"
#include "app/upload_page.h"
#include "base/memtune.h"
#include "base/uuid.h"
#include "core/core.h"
#include "pair_stats.h"
#include "platform/window.h"
#include "store/store.h"
#include "ui/theme.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using pair_stats::median;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

constexpr const char* kAccount = "bench";

// A photo Result's job as the booth writes them: the oldest uploaded, one in a hundred failed, the
// last 20 still waiting.
upload_queue::UploadJob upload_job(const fs::path& results, std::size_t i, std::size_t n) {
  upload_queue::UploadJob j;
  j.id = uuid::new_v4();
  j.event_id = "event-spring-gala";
  j.template_id = "tpl-classic-4x6";
  j.print_id = "img_" + std::to_string(1700000000000 + i);
  j.share_code = "abcdefghijklmnopqrstu";
  fs::path folder = results / kAccount / j.event_id / j.id;
  j.result_path = folder / "result.png";
  j.original_paths = {folder / "original-1.jpg", folder / "original-2.jpg"};
  if (i + 20 >= n) {
    j.status = std::string(upload_queue::kPending);
  } else if (i % 100 == 7) {
    j.status = std::string(upload_queue::kFailed);
    j.error = "503: Service Unavailable";
    j.attempts = 1;
  } else {
    j.status = std::string(upload_queue::kCompleted);
    j.remote_result_id = "res_" + std::to_string(i);
    j.attempts = 1;
    j.progress = 100;
  }
  return j;
}

print_queue::PrintJob print_job(const fs::path& results, std::size_t i, std::size_t n) {
  print_queue::PrintJob j;
  j.id = uuid::new_v4();
  j.result_path = results / kAccount / "event-spring-gala" / j.id / "result.png";
  j.printer = "DNP DS620";
  j.paper = print_queue::PrintPaper::Photo4x6;
  j.status = i + 3 >= n ? print_queue::JobStatus::Queued : print_queue::JobStatus::Submitted;
  j.attempts = j.status == print_queue::JobStatus::Submitted ? 1 : 0;
  j.created_at = print_queue::created_at_text(1700000000000 + std::int64_t(i) * 1000);
  return j;
}

// ---- the pages as they were drawn before: the whole queue read on every frame ----

void previous_upload_frame(app::App& app, app::Frame& frame) {
  namespace vu = views::upload;
  app::frame_queue_mode_results(app, frame);
  app::UploadsArea& u = app.uploads;
  vu::UploadPageView view{.status = u.upload_status};
  view.actions_allowed = app::upload_actions_allowed(app);
  const auto& account = app.account.account_id;
  view.signed_in = account.has_value();
  auto data = core::app_data_dir();
  core::Result<upload_queue::UploadQueue> loaded =
      data ? upload_queue::load_queue(*data, *account)
           : core::Result<upload_queue::UploadQueue>(std::unexpected(data.error()));
  if (!loaded) {
    view.read_error = loaded.error().text;
    vu::draw_upload_page(view);
    return;
  }
  const upload_queue::UploadQueue& queue = *loaded;
  view.waiting = app::count_waiting_uploads(queue.jobs);
  view.failed = app::count_failed_uploads(queue.jobs);
  view.completed = app::count_completed_uploads(queue.jobs);
  view.filter = u.upload_filter;
  const auto matching = app::filter_uploads_by_status(queue.jobs, u.upload_filter);
  view.pages = app::upload_page_count(matching.size());
  u.upload_page = app::clamp_upload_page(u.upload_page, view.pages);
  view.page = u.upload_page;
  const std::size_t start = static_cast<std::size_t>(u.upload_page - 1) * app::kUploadsPerPage;
  for (std::size_t i = start; i < matching.size() && i < start + app::kUploadsPerPage; ++i)
    view.cards.push_back({&matching[i], 0, false});
  frame.request_repaint_after(std::chrono::milliseconds(5000));
  (void)vu::draw_upload_page(view);
}

void previous_print_frame(app::App& app, app::Frame& frame) {
  namespace vp = views::printing;
  vp::PrintQueuePageView view{.status = app.shell.status};
  view.history = app.printing.print_history;
  view.signed_in = true;
  print_queue::QueueState queue;
  auto data = core::app_data_dir();
  auto loaded = data ? print_queue::load_queue(*data, *app.account.account_id)
                     : core::Result<print_queue::QueueState>(std::unexpected(data.error()));
  if (loaded) {
    queue = std::move(*loaded);
  } else {
    view.read_error = loaded.error().text;
  }
  std::vector<std::uint32_t> listed;
  if (!view.read_error) {
    view.paused = queue.paused;
    view.waiting = app::count_waiting_print_jobs(queue.jobs);
    view.submitted = app::count_submitted_print_jobs(queue.jobs);
    view.saved = queue.jobs.size();
    for (std::size_t i = 0; i < queue.jobs.size(); ++i)
      if (vp::print_job_listed(queue.jobs[i], view.history)) listed.push_back(static_cast<std::uint32_t>(i));
    view.all_jobs = queue.jobs;
    view.listed = listed;
    frame.request_repaint_after(std::chrono::seconds(2));
  }
  (void)vp::draw_print_queue_page(view);
}

// One ImGui frame around `draw`, in a page-sized window; the drawing thread's wall and processor ms.
struct Timed {
  double wall = 0, cpu = 0;
};
Timed frame_of(const std::function<void()>& draw) {
  const double c0 = thread_cpu_ms();
  const auto start = Clock::now();
  ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1120, 860));
  ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
  draw();
  ImGui::End();
  ImGui::Render();
  return {ms_since(start), thread_cpu_ms() - c0};
}

struct Kinds {
  std::vector<double> previous, between, starts, takes, look_ms;
  std::vector<double> previous_cpu, between_cpu, starts_cpu, takes_cpu;
};

// One round of ours on a page: the frame that starts a look, frames between until the look is
// taken (that frame timed apart), and three more frames between looks.
template <class Look>
void our_round(app::App& app, app::QueueLook<Look>& look, app::Instant& now,
               const std::function<void(app::App&, app::Frame&)>& page, Kinds& k) {
  now += app::kQueueLookEvery;
  auto draw = [&] {
    app::Frame f;
    f.now = now;
    page(app, f);
  };
  const auto started = Clock::now();
  const auto* before = look.shown.get();
  Timed t = frame_of(draw);
  k.starts.push_back(t.wall);
  k.starts_cpu.push_back(t.cpu);
  for (int i = 0; i < 20000; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    t = frame_of(draw);
    if (look.shown.get() != before) {
      k.takes.push_back(t.wall);
      k.takes_cpu.push_back(t.cpu);
      k.look_ms.push_back(ms_since(started));
      break;
    }
    k.between.push_back(t.wall);
    k.between_cpu.push_back(t.cpu);
  }
  for (int i = 0; i < 3; ++i) {
    t = frame_of(draw);
    k.between.push_back(t.wall);
    k.between_cpu.push_back(t.cpu);
  }
}

void previous_round(app::App& app, const std::function<void(app::App&, app::Frame&)>& page, Kinds& k) {
  Timed t = frame_of([&] {
    app::Frame f;
    page(app, f);
  });
  k.previous.push_back(t.wall);
  k.previous_cpu.push_back(t.cpu);
}

struct Row {
  const char* page;
  std::size_t results, jobs;
  double previous, between, starts, takes, look_ms;
  double previous_cpu, between_cpu, starts_cpu, takes_cpu;
};

}  // namespace

int main(int argc, char** argv) {
  memtune::keep_large_buffers();  // as the program does
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
  fs::path work = fs::temp_directory_path() / ("queue-pages-bench-" + uuid::new_v4());
  fs::create_directories(work / "local");
  setenv("LOCALAPPDATA", (work / "local").c_str(), 1);
  setenv("USERPROFILE", (work / "local").c_str(), 1);
  auto data = core::app_data_dir();
  auto results = core::results_dir();
  if (!data || !results) {
    std::fprintf(stderr, "queue_pages_pair: no data folder\n");
    return 2;
  }
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().DisplaySize = ImVec2(1440, 900);
  // As the window's OpenGL 3 renderer: more than 65,536 vertices a frame (a long history view).
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ui::apply_theme(ctx);
  platform::set_headless_textures(true);
  {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
  }

  std::vector<Row> rows;
  for (std::size_t n : {std::size_t{0}, std::size_t{10000}, std::size_t{30000}}) {
    upload_queue::UploadQueue uploads;
    for (std::size_t i = 0; i < n; ++i) uploads.jobs.push_back(upload_job(*results, i, n));
    if (auto s = upload_queue::save_queue(uploads, *data, kAccount); !s) {
      std::fprintf(stderr, "queue_pages_pair: %s\n", s.error().text.c_str());
      return 2;
    }
    print_queue::QueueState prints;
    const std::size_t held = std::min(n, print_queue::kMaxJobs);
    for (std::size_t i = n - held; i < n; ++i) prints.jobs.push_back(print_job(*results, i, n));
    if (auto s = print_queue::save_queue(*data, kAccount, prints); !s) {
      std::fprintf(stderr, "queue_pages_pair: %s\n", s.error().text.c_str());
      return 2;
    }
    const std::size_t upload_jobs = upload_queue::load_queue(*data, kAccount).value().jobs.size();

    // A change as the workers make them: one waiting job's progress, the last print job's attempts.
    auto change_queues = [&](int round) {
      (void)upload_queue::update_queue(*data, kAccount, [&](upload_queue::UploadQueue& q) {
        if (q.jobs.empty()) {
          q.jobs.push_back(upload_job(*results, 0, 1));  // the first Result of the event
          return true;
        }
        q.jobs.back().progress = static_cast<std::uint8_t>(round % 100);
        return true;
      });
      (void)print_queue::modify_queue(*data, kAccount, [&](print_queue::QueueState& q) -> core::Result<bool> {
        if (q.jobs.empty()) {
          q.jobs.push_back(print_job(*results, 0, 1));
          return true;
        }
        q.jobs.back().attempts = static_cast<std::uint32_t>(round);
        return true;
      });
    };

    // The history view of the Print Queue lists every submitted job: its own pair of Apps.
    app::App ours, previous, ours_history, previous_history;
    for (app::App* a : {&ours, &previous, &ours_history, &previous_history}) a->account.account_id = kAccount;
    for (app::App* a : {&ours_history, &previous_history}) a->printing.print_history = true;
    app::Instant now = app::Clock::now();
    Kinds up, pr, hi;
    // The first looks, untimed.
    for (int i = 0; i < 2; ++i) {
      our_round<app::UploadPageLook>(ours, ours.uploads.page_look, now, app::draw_upload_page, up);
      our_round<app::PrintQueueLook>(ours, ours.printing.queue_look, now, app::draw_print_queue_page, pr);
      our_round<app::PrintQueueLook>(ours_history, ours_history.printing.queue_look, now, app::draw_print_queue_page,
                                     hi);
    }
    up = {};
    pr = {};
    hi = {};
    for (int round = 0; round < rounds; ++round) {
      change_queues(round);
      auto run_ours = [&] {
        our_round<app::UploadPageLook>(ours, ours.uploads.page_look, now, app::draw_upload_page, up);
        our_round<app::PrintQueueLook>(ours, ours.printing.queue_look, now, app::draw_print_queue_page, pr);
        our_round<app::PrintQueueLook>(ours_history, ours_history.printing.queue_look, now, app::draw_print_queue_page,
                                       hi);
      };
      auto run_previous = [&] {
        previous_round(previous, previous_upload_frame, up);
        previous_round(previous, previous_print_frame, pr);
        previous_round(previous_history, previous_print_frame, hi);
      };
      if (round % 2 == 0) {
        run_ours();
        run_previous();
      } else {
        run_previous();
        run_ours();
      }
    }
    for (auto [name, jobs, k] :
         {std::tuple{"upload", upload_jobs, &up}, std::tuple{"print", held, &pr}, std::tuple{"history", held, &hi}}) {
      if (k->takes.empty()) {
        std::fprintf(stderr, "queue_pages_pair: no look of the %s queue was taken\n", name);
        return 2;
      }
      rows.push_back({name, n, jobs, median(k->previous), median(k->between), median(k->starts), median(k->takes),
                      median(k->look_ms), median(k->previous_cpu), median(k->between_cpu), median(k->starts_cpu),
                      median(k->takes_cpu)});
    }
  }

  std::printf("one page frame on the drawing thread: ours (the last look shown; looks on a worker) against the\n");
  std::printf("previous frame (the whole queue read on it); %d alternating rounds; load average %s\n", rounds,
              pair_stats::load_average().c_str());
  std::printf("median ms, wall (drawing thread's processor time)\n");
  std::printf("%-7s %7s %6s %17s %17s %17s %17s %9s\n", "page", "Results", "jobs", "previous", "ours between",
              "ours starts look", "ours takes look", "look ms");
  bool failed = false;
  for (const Row& r : rows) {
    std::printf("%-7s %7zu %6zu %8.3f (%6.3f) %8.3f (%6.3f) %8.3f (%6.3f) %8.3f (%6.3f) %9.2f\n", r.page, r.results,
                r.jobs, r.previous, r.previous_cpu, r.between, r.between_cpu, r.starts, r.starts_cpu, r.takes,
                r.takes_cpu, r.look_ms);
    const Row* zero = nullptr;
    for (const Row& z : rows)
      if (z.results == 0 && std::string(z.page) == r.page) zero = &z;
    auto within = [](double at_n, double at_0) { return at_n <= at_0 * 1.5 + 0.5; };
    if (zero && r.results > 0 && std::string(r.page) != "history" &&
        !(within(r.between, zero->between) && within(r.starts, zero->starts) && within(r.takes, zero->takes)))
      failed = true;
  }
  std::printf(
      "goal: each of our upload and print frames at 10,000 and 30,000 Results within 1.5x (+0.5 ms) of it at 0 "
      "(history printed, not judged): %s\n",
      failed ? "MISSED" : "met");
  // Let the threads that free the replaced looks end before the store closes.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ImGui::DestroyContext(ctx);
  store::testing::close_store();
  std::error_code ec;
  fs::remove_all(work, ec);
  return failed ? 1 : 0;
}
