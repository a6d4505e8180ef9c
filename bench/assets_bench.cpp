/*
 * Times repeated lookups of one font path through assets::find, nothing else.
 */
#include <benchmark/benchmark.h>

#include "base/assets.h"

static void BM_AssetLookup(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(assets::find("fonts/Sarabun_700Bold.ttf"));
}
BENCHMARK(BM_AssetLookup);
