#pragma once
// Times a peer program (ImageMagick and the like) over a benchmark's iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace bench_peer {

// Runs `argv` once per iteration; the mean wall time of one run in seconds, or nothing when the
// program failed (the benchmark is then marked skipped with the program's error text).
inline std::optional<double> mean_run_seconds(benchmark::State& state, const std::vector<std::string>& argv) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto r = platform::run_process(argv, {.timeout = std::chrono::milliseconds(120000)});
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r || r->exit_code != 0) {
      state.SkipWithError(r ? r->stderr_data.c_str() : r.error().text.c_str());
      return std::nullopt;
    }
  }
  return total / double(state.iterations());
}

}  // namespace bench_peer
