// One upload queue change (a status change, and an enqueue of a Result on disk) at 24, 100, 1,000
// and 6,000 jobs, paired in the same run with its floor: the store reading a twin of the same
// document (the same text under another key, so that neither disturbs the other) and writing it
// back with one status toggled in the text, unparsed, in the queue's own write mode (the store's
// own cost of such a change, its commit included; the store skips rewriting bytes that did not
// change, so the floor changes as many as ours). Each round runs ours, then the floor, alternating
// which goes first. Prints the medians, the median ratio with its min–max and the load average,
// and where the time of one change at 1,000 jobs goes (each step alone, median); exits 1 when one
// change at 1,000 jobs takes more than 5 ms (median).
// A warm change follows the queue's own last write, so the queue skips reading and parsing the
// document; a cold one follows another write of the document (made untimed before it, as after
// another writer or a restart), so the queue reads and parses it first. The cold rows are printed
// beside the warm ones and not judged.
//
//   build/bench/upload_queue_pair [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/memtune.h"
#include "base/uuid.h"
#include "core/core.h"
#include "pair_stats.h"
#include "store/store.h"
#include "uploads/upload_queue.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using pair_stats::load_average;
using pair_stats::median;

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// A job as the booth writes them: a photo Result with two originals, half of them uploaded.
upload_queue::UploadJob job_for(const fs::path& results, std::size_t i) {
  upload_queue::UploadJob j;
  j.id = uuid::new_v4();
  j.event_id = "event-spring-gala";
  j.template_id = "tpl-classic-4x6";
  j.print_id = "img_" + std::to_string(1700000000000 + i);
  j.share_code = "abcdefghijklmnopqrstu";
  fs::path folder = results / "bench" / j.event_id / j.id;
  j.result_path = folder / "result.png";
  j.original_paths = {folder / "original-1.jpg", folder / "original-2.jpg"};
  j.status = i % 2 ? std::string(upload_queue::kCompleted) : std::string(upload_queue::kPending);
  if (i % 2) {
    j.remote_result_id = "res_" + std::to_string(i);
    j.authorization_id = "auth_" + std::to_string(i);
    j.attempts = 1;
    j.progress = 100;
  }
  return j;
}

struct Row {
  std::size_t jobs;
  const char* what;
  double ours, floor, ratio, low, high;
};

// Each step of a change alone, on the stored document: reading it, parsing it, copying the parsed
// queue, writing its text, and storing the changed text synced on commit and as the queue does.
std::vector<std::pair<const char*, double>> time_steps(const fs::path& key, int rounds) {
  std::vector<double> read, parse, copy, write, durable, bulk;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    auto text = store::get_setting(key);
    read.push_back(ms_since(start));
    if (!text) std::exit(2);
    start = Clock::now();
    auto queue = upload_queue::from_json(*text);
    parse.push_back(ms_since(start));
    if (!queue) std::exit(2);
    start = Clock::now();
    upload_queue::UploadQueue copied = *queue;
    copy.push_back(ms_since(start));
    auto& status = copied.jobs[copied.jobs.size() / 2].status;
    status = status == "pending" ? "uploading" : "pending";
    start = Clock::now();
    std::string changed = upload_queue::to_json(copied);
    write.push_back(ms_since(start));
    start = Clock::now();
    if (!store::put_setting(key, changed)) std::exit(2);
    durable.push_back(ms_since(start));
    status = status == "pending" ? "uploading" : "pending";
    changed = upload_queue::to_json(copied);
    start = Clock::now();
    if (!store::put_setting_stamped(key, changed, store::WriteMode::Bulk)) std::exit(2);
    bulk.push_back(ms_since(start));
  }
  return {{"read the text from the store", median(read)},  {"parse it", median(parse)},
          {"copy the parsed queue", median(copy)},         {"write the text", median(write)},
          {"store it, synced on commit", median(durable)}, {"store it as the queue does (bulk write)", median(bulk)}};
}

}  // namespace

int main(int argc, char** argv) {
  memtune::keep_large_buffers();  // as the program does
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  fs::path work = fs::temp_directory_path() / ("queue-bench-" + uuid::new_v4());
  fs::create_directories(work / "local");
  setenv("LOCALAPPDATA", (work / "local").c_str(), 1);
  setenv("USERPROFILE", (work / "local").c_str(), 1);
  auto data = core::app_data_dir();
  auto results = core::results_dir();
  if (!data || !results) {
    std::fprintf(stderr, "upload_queue_pair: no data folder\n");
    return 2;
  }
  const std::string account = "bench";
  auto key = fs::path(upload_queue::queue_key(*data, account).value());
  auto twin = fs::path(upload_queue::queue_key(*data, "floor").value());

  // The Result that the enqueue adds (and the next round takes out again, untimed).
  upload_queue::LocalResult added{uuid::new_v4(), "img_12345678", "zyxwvutsrqponmlkjihgf", {}, {}};
  fs::path added_folder = *results / account / "event-spring-gala" / added.id;
  added.result_path = added_folder / "result.png";
  added.original_paths = {added_folder / "original-1.jpg"};
  touch(added.result_path);
  touch(added.original_paths[0]);

  std::vector<Row> rows;
  std::vector<std::pair<const char*, double>> steps;
  bool failed = false;
  for (std::size_t n : {24, 100, 1000, 6000}) {
    upload_queue::UploadQueue queue;
    for (std::size_t i = 0; i < n; ++i) queue.jobs.push_back(job_for(*results, i));
    if (auto s = upload_queue::save_queue(queue, *data, account); !s) {
      std::fprintf(stderr, "upload_queue_pair: %s\n", s.error().text.c_str());
      return 2;
    }
    if (!store::put_setting(twin, upload_queue::to_json(queue))) return 2;
    const std::string target = queue.jobs[n / 2].id;
    struct Op {
      const char* what;
      bool (*change)(upload_queue::UploadQueue&, const std::string&, const upload_queue::LocalResult&);
      bool cold;
    };
    auto toggle = [](upload_queue::UploadQueue& q, const std::string& id, const upload_queue::LocalResult&) {
      for (auto& j : q.jobs)
        if (j.id == id) j.status = j.status == "pending" ? "uploading" : "pending";
      return true;
    };
    auto enqueue = [](upload_queue::UploadQueue& q, const std::string&, const upload_queue::LocalResult& r) {
      auto added_now = upload_queue::enqueue_photo_result(q, r, "event-spring-gala", "tpl-classic-4x6");
      return added_now && *added_now;
    };
    const Op ops[] = {{"status change", toggle, false}, {"enqueue", enqueue, false}, {"status, cold", toggle, true}};
    for (const Op& op : ops) {
      pair_stats::PairRun run;
      for (int round = 0; round < rounds; ++round) {
        auto run_ours = [&] {
          if (op.cold) {  // another write of the same text: the queue cannot prove what it holds current
            auto text = store::get_setting(key);
            if (!text || !store::put_setting(key, *text)) std::exit(2);
          }
          auto start = Clock::now();
          auto r = upload_queue::update_queue(
              *data, account, [&](upload_queue::UploadQueue& q) { return op.change(q, target, added); });
          const double took = ms_since(start);
          if (!r || !*r) {
            std::fprintf(stderr, "upload_queue_pair: %s did nothing\n", op.what);
            std::exit(2);
          }
          return took;
        };
        auto run_floor = [&] {
          auto start = Clock::now();
          auto text = store::get_setting(twin);
          if (!text) std::exit(2);
          // The same change made in the text, unparsed: a status in the middle of the document
          // toggled, so that the store rewrites as much of it as for ours.
          const std::string waiting = R"("status":"pending")", running = R"("status":"uploading")";
          std::size_t p = text->find(waiting, text->size() / 2), u = text->find(running, text->size() / 2);
          if (p < u) {
            text->replace(p, waiting.size(), running);
          } else if (u != std::string::npos) {
            text->replace(u, running.size(), waiting);
          }
          if (!store::put_setting_stamped(twin, *text, store::WriteMode::Bulk)) std::exit(2);
          return ms_since(start);
        };
        pair_stats::alternate(round, run_ours, run_floor, run);
        if (op.change == ops[1].change) {  // take the added job out again for the next round, untimed
          (void)upload_queue::update_queue(
              *data, account, [&](upload_queue::UploadQueue& q) { return upload_queue::remove_job(q, added.id); });
        }
      }
      const auto& [ours, floor, ratios] = run;
      auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
      rows.push_back({n, op.what, median(ours), median(floor), median(ratios), *low, *high});
      if (n == 1000 && !op.cold && median(ours) > 5.0) failed = true;
    }
    if (n == 1000) steps = time_steps(key, rounds);
  }

  std::printf("upload queue: one change (load, change, save) vs the store reading and writing the same change;\n");
  std::printf("%d alternating rounds; load average %s\n", rounds, load_average().c_str());
  std::printf("%6s %-14s %10s %10s %8s %16s\n", "jobs", "change", "ours ms", "floor ms", "ratio", "ratio min-max");
  for (const Row& r : rows) {
    std::printf("%6zu %-14s %10.3f %10.3f %8.2f %7.2f-%-8.2f\n", r.jobs, r.what, r.ours, r.floor, r.ratio, r.low,
                r.high);
  }
  std::printf("where one change at 1,000 jobs goes, each step alone (median ms):\n");
  for (const auto& [what, ms] : steps) std::printf("  %-44s %8.3f\n", what, ms);
  std::printf("goal: one warm change at 1,000 jobs <= 5 ms (median): %s\n", failed ? "MISSED" : "met");
  store::testing::close_store();
  std::error_code ec;
  fs::remove_all(work, ec);
  return failed ? 1 : 0;
}
