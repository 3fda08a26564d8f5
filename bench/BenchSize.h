// The data sizes of a benchmark. CI runs every benchmark once on tiny data (KIV_BENCH_SMOKE set, by
// bench/smoke) to prove it starts and ends; a timed run uses the full sizes.
#pragma once

#include <algorithm>
#include <cstdlib>

inline bool BenchSmoke() {
  static const bool smoke = std::getenv("KIV_BENCH_SMOKE") != nullptr;
  return smoke;
}

// The full size, or the tiny one on a smoke run.
inline int BenchSize(int full, int tiny = 1000) { return BenchSmoke() ? std::min(full, tiny) : full; }
