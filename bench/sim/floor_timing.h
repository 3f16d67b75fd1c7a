// Times an operation in alternation with its floor, the bare work it cannot avoid, so that both
// meet the same machine: on a shared machine either figure alone swings by a factor of two
// between runs, their ratio within one run far less.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

namespace sim_bench {

inline double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs `floor` and then `op` in every iteration, each timed on the thread's CPU clock. Reports
// cpu_ms (the operation), floor_ms and x_floor, their ratio. The benchmark's own times hold both.
template <typename Op, typename Floor>
void TimeAgainstFloor(benchmark::State& state, Op op, Floor floor) {
  double opMs = 0, floorMs = 0;
  for (auto _ : state) {
    const double start = ThreadCpuMs();
    floor();
    const double between = ThreadCpuMs();
    op();
    const double end = ThreadCpuMs();
    floorMs += between - start;
    opMs += end - between;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = opMs / n;
  state.counters["floor_ms"] = floorMs / n;
  state.counters["x_floor"] = floorMs > 0 ? opMs / floorMs : 0;
}

}  // namespace sim_bench
