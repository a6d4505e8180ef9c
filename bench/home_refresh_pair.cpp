// The welcome screen's look for the previous Result's QR code at 0, 10,000 and 30,000 Results in the
// active Event, paired in the same run with the look as the booth made it before: the whole listing
// of the Event (every Result's files, its metadata document from the store and its parse) and the
// newest picked from it, on the drawing thread, every 2 seconds.
//
// Now the drawing thread only starts the look on a worker (a thread started, its work not waited
// for), and the worker's look (results::LatestResultLook) reads the Event's Results only when the
// Event folder changed: between two guests it reads the folder's time and the Result it found
// before. Each round runs both, alternating which goes first, on the same Event, seconds after its
// last Result was saved. The worker's look just after a new Result (which reads every Result's
// picture time and the newest Result whole) is printed below the table. Printed per size: what one look costs the
// drawing thread (wall time), what it costs the process (processor time of the thread that does it), and the processor
// time of 7 s on the welcome screen (a look at once, then every 2 s: 4 looks), ours against the previous look.
//
// Goals (the welcome screen at 10,000 and 30,000 Results against the same screen at none): the
// drawing thread's time a look within 1.2× (+1 ms) of its time at 0 Results, and the looks'
// processor time over 7 s within 1.3× (+100 ms) of theirs at 0 Results. Exits 1 when one is missed.
//
//   build/bench/home_refresh_pair [ROUNDS]     (TMPDIR picks the disk; 9 rounds by default)
//   build/bench/home_refresh_pair --seed ACCOUNT EVENT COUNT
//       makes COUNT Results in that Event where the booth of this environment reads them (for a
//       run of the whole booth at a large Event)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/uuid.h"
#include "core/core.h"
#include "pair_stats.h"
#include "results/results.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using pair_stats::median;

constexpr const char* kAccount = "bench-account";
constexpr const char* kEvent = "event-spring-gala";

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Results as a save leaves them: the folder, result.png, two originals and the metadata document.
void add_results(const fs::path& root, std::size_t from, std::size_t to, fs::file_time_type t0,
                 const std::string& account = kAccount, const std::string& event_id = kEvent) {
  const fs::path event = root / account / event_id;
  for (std::size_t i = from; i < to; ++i) {
    const std::string id = uuid::new_v4();
    const fs::path folder = event / id;
    fs::create_directories(folder);
    write(folder / "result.png", "\x89PNG result");
    write(folder / "original-1.jpg", "\xFF\xD8\xFF one");
    write(folder / "original-2.jpg", "\xFF\xD8\xFF two");
    fs::last_write_time(folder / "result.png", t0 + std::chrono::seconds(i));
    nlohmann::json meta = {{"accountId", account},
                           {"eventId", event_id},
                           {"format", "png"},
                           {"id", id},
                           {"originalCount", 2},
                           {"printId", "img_" + std::to_string(1700000000000 + i)},
                           {"shareCode", "abcdefghijklmnopqrst" + std::string(1, char('A' + i % 26))},
                           {"templateId", "tpl-classic-4x6"}};
    // Not synced on each commit: the seeding is not what is measured.
    if (!store::put_setting_stamped(folder / "metadata.json", meta.dump(), store::WriteMode::Bulk)) {
      std::fprintf(stderr, "home_refresh_pair: could not store a Result's metadata\n");
      std::exit(2);
    }
  }
}

// The look as the booth made it before: the whole listing, then the newest (the last listed among
// equal times).
std::optional<std::string> previous_look(const fs::path& root) {
  auto listing = results::list_results(root, kAccount, kEvent);
  if (!listing || listing->empty()) return std::nullopt;
  return listing->front().shareCode;  // newest first; the bench's times are all different
}

// The looks the welcome screen keeps between them (one for the whole run, as the booth keeps one).
results::LatestResultLook& kept_looks() {
  static results::LatestResultLook looks;
  return looks;
}

std::optional<std::string> our_look(const fs::path& root) {
  auto latest = kept_looks().latest(root, kAccount, kEvent);
  if (!latest || !*latest) return std::nullopt;
  return (*latest)->shareCode;
}

struct Look {
  double drawing_ms = 0;  // what the drawing thread spent
  double cpu_ms = 0;      // processor time of the look, wherever it ran
};

// Ours: the drawing thread starts the worker and goes on; the worker's processor time is the look's.
Look ours_once(const fs::path& root, std::optional<std::string>& found) {
  Look out;
  double cpu = 0;
  auto start = Clock::now();
  std::thread worker([&] {
    double c0 = thread_cpu_ms();
    found = our_look(root);
    cpu = thread_cpu_ms() - c0;
  });
  out.drawing_ms = ms_since(start);
  worker.join();
  out.cpu_ms = cpu;
  return out;
}

// The previous look, on the drawing thread itself.
Look previous_once(const fs::path& root, std::optional<std::string>& found) {
  Look out;
  double c0 = thread_cpu_ms();
  auto start = Clock::now();
  found = previous_look(root);
  out.drawing_ms = ms_since(start);
  out.cpu_ms = thread_cpu_ms() - c0;
  return out;
}

struct Row {
  std::size_t results;
  double ours_drawing, previous_drawing, ours_cpu, previous_cpu;
  double after_new_cpu;  // ours, the look after a new Result
};

}  // namespace

int main(int argc, char** argv) {
  // The whole booth's run at a large Event: its Results made where the booth of this environment
  // (USERPROFILE, LOCALAPPDATA) reads them.
  if (argc == 5 && std::string(argv[1]) == "--seed") {
    auto root = core::results_dir();
    if (!root) return 2;
    add_results(*root, 0, std::size_t(std::atoll(argv[4])), fs::file_time_type::clock::now() - std::chrono::hours(48),
                argv[2], argv[3]);
    return 0;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const char* tmp = std::getenv("TMPDIR");
  fs::path work = fs::path(tmp && *tmp ? tmp : "/tmp") / ("home-refresh-pair-" + uuid::new_v4());
  fs::create_directories(work / "profile");
  fs::create_directories(work / "local");
  setenv("USERPROFILE", (work / "profile").c_str(), 1);
  setenv("LOCALAPPDATA", (work / "local").c_str(), 1);
  auto root = core::results_dir();
  if (!root) {
    std::fprintf(stderr, "home_refresh_pair: %s\n", root.error().text.c_str());
    return 2;
  }
  const auto t0 = fs::file_time_type::clock::now() - std::chrono::hours(48);
  std::vector<Row> rows;
  std::size_t have = 0;
  for (std::size_t n : {std::size_t(0), std::size_t(10'000), std::size_t(30'000)}) {
    add_results(*root, have, n, t0);
    have = n;
    // The look after a new Result reads them all (once a visit, not every 2 s): timed alone.
    std::optional<std::string> a, b;
    const Look after_new = ours_once(*root, a);
    (void)previous_once(*root, b);  // untimed: both read the same warm folder
    // The welcome screen between two guests: the last Result was saved seconds ago.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    if (a != b) {
      std::fprintf(stderr, "home_refresh_pair: the two looks disagree at %zu Results\n", n);
      return 2;
    }
    std::vector<double> od, pd, oc, pc;
    for (int r = 0; r < rounds; ++r) {
      auto run_ours = [&] {
        Look l = ours_once(*root, a);
        od.push_back(l.drawing_ms);
        oc.push_back(l.cpu_ms);
      };
      auto run_previous = [&] {
        Look l = previous_once(*root, b);
        pd.push_back(l.drawing_ms);
        pc.push_back(l.cpu_ms);
      };
      if (r % 2 == 0) {
        run_ours();
        run_previous();
      } else {
        run_previous();
        run_ours();
      }
    }
    rows.push_back({n, median(od), median(pd), median(oc), median(pc), after_new.cpu_ms});
  }
  std::error_code ec;
  fs::remove_all(work, ec);

  std::printf("the welcome screen's look for the previous Result (median of %d alternating rounds)\n", rounds);
  std::printf("%-8s %22s %22s %26s\n", "", "drawing thread a look", "processor a look", "processor over 7 s on Home");
  std::printf("%-8s %10s %11s %10s %11s %12s %13s\n", "results", "ours", "previous", "ours", "previous", "ours",
              "previous");
  for (const Row& r : rows)
    std::printf("%-8zu %8.3fms %9.3fms %8.3fms %9.3fms %10.1fms %11.1fms\n", r.results, r.ours_drawing,
                r.previous_drawing, r.ours_cpu, r.previous_cpu, 4 * r.ours_cpu, 4 * r.previous_cpu);
  std::printf("the worker's look just after a new Result (it reads every Result, once a visit):");
  for (const Row& r : rows) std::printf(" %zu: %.1f ms", r.results, r.after_new_cpu);
  std::printf("\n");
  bool missed = false;
  const Row& none = rows.front();
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const bool drawing_ok = r.ours_drawing <= 1.2 * none.ours_drawing + 1.0;
    const bool cpu_ok = 4 * r.ours_cpu <= 1.3 * 4 * none.ours_cpu + 100.0;
    std::printf(
        "at %zu: drawing thread %.3f ms ≤ 1.2 × %.3f + 1 ms: %s; processor over 7 s %.1f ms ≤ 1.3 × %.1f + "
        "100 ms: %s\n",
        r.results, r.ours_drawing, none.ours_drawing, drawing_ok ? "yes" : "NO", 4 * r.ours_cpu, 4 * none.ours_cpu,
        cpu_ok ? "yes" : "NO");
    missed = missed || !drawing_ok || !cpu_ok;
  }
  std::printf("load average: %s\n", pair_stats::load_average().c_str());
  return missed ? 1 : 0;
}
