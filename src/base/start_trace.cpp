#include "base/start_trace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace start_trace {

namespace {

long long clock_ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}
long long monotonic_ns() { return clock_ns(CLOCK_MONOTONIC); }

// The origin of the marks, or a negative value when tracing is off; read once, at the first mark.
long long origin_ns() {
  static const long long origin = [] {
    const char* value = std::getenv("BOOTHDESK_START_TRACE");
    if (value == nullptr || *value == '\0') return -1LL;
    char* end = nullptr;
    const long long given = std::strtoll(value, &end, 10);
    return (*end == '\0' && given > 1) ? given : monotonic_ns();
  }();
  return origin;
}

}  // namespace

void mark(const char* what) {
  const long long origin = origin_ns();
  if (origin < 0) return;
  std::fprintf(stderr, "start %s %.1f %.1f\n", what, static_cast<double>(monotonic_ns() - origin) / 1e6,
               static_cast<double>(clock_ns(CLOCK_THREAD_CPUTIME_ID)) / 1e6);
}

}  // namespace start_trace
