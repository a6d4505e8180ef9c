#pragma once
// What the in-process pairs report besides their timings: the median of a run's figures and the
// machine's load while it ran.
#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace pair_stats {

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// A pair's figures over its rounds (milliseconds) and their ratios, ours over the peer's.
struct PairRun {
  std::vector<double> ours, peer, ratios;
};

// One round: each side once, ours first in even rounds and the peer first in odd ones; each side
// returns the milliseconds it took.
template <class Ours, class Peer>
void alternate(int round, Ours&& ours, Peer&& peer, PairRun& run) {
  double a = 0, b = 0;
  if (round % 2 == 0) {
    a = std::forward<Ours>(ours)();
    b = std::forward<Peer>(peer)();
  } else {
    b = std::forward<Peer>(peer)();
    a = std::forward<Ours>(ours)();
  }
  run.ours.push_back(a);
  run.peer.push_back(b);
  run.ratios.push_back(a / b);
}

}  // namespace pair_stats
