// What the Linux benchmarks share: timing of single calls and the pages shown in the parking
// pane of the program's own window (webkit_dom_bench.cpp holds main and creates that window).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace linux_bench {

using Clock = std::chrono::steady_clock;

inline void RecordPercentiles(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["p50_ms"] = samples[samples.size() / 2];
  state.counters["p90_ms"] = samples[samples.size() * 9 / 10];
}

// Times `call` alone; `prepare` runs before each call, outside the figures (the benchmark's own
// time includes it, the percentiles do not).
template <typename Call, typename Prepare>
void TimeCalls(benchmark::State& state, Call call, Prepare prepare) {
  std::vector<double> samples;
  samples.reserve(100000);
  for (auto _ : state) {
    prepare();
    const auto start = Clock::now();
    call();
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  RecordPercentiles(state, samples);
}

template <typename Call>
void TimeCalls(benchmark::State& state, Call call) {
  TimeCalls(state, call, [] {});
}

// Times `call` in alternation with `floor`, the bare work it cannot avoid, so that both meet the
// same machine: on a shared machine either figure alone swings by a factor of two between runs,
// their ratio within one run far less. Order in each iteration: floor, prepare (untimed), call.
// Reports p50_ms and p90_ms of the call, floor_p50_ms and floor_p90_ms, and the ratios x_p50
// (median to median) and x_p90 (90th percentile to 90th percentile).
template <typename Call, typename Floor, typename Prepare>
void TimeAgainstFloor(benchmark::State& state, Call call, Floor floor, Prepare prepare) {
  std::vector<double> calls, floors;
  const auto timed = [](auto&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  for (auto _ : state) {
    floors.push_back(timed(floor));
    prepare();
    calls.push_back(timed(call));
  }
  if (calls.empty()) return;
  std::sort(calls.begin(), calls.end());
  std::sort(floors.begin(), floors.end());
  const auto at = [](const std::vector<double>& samples, int percent) { return samples[samples.size() * percent / 100]; };
  state.counters["p50_ms"] = at(calls, 50);
  state.counters["p90_ms"] = at(calls, 90);
  state.counters["floor_p50_ms"] = at(floors, 50);
  state.counters["floor_p90_ms"] = at(floors, 90);
  state.counters["x_p50"] = at(calls, 50) / at(floors, 50);
  state.counters["x_p90"] = at(calls, 90) / at(floors, 90);
}

template <typename Call, typename Floor>
void TimeAgainstFloor(benchmark::State& state, Call call, Floor floor) {
  TimeAgainstFloor(state, call, floor, [] {});
}

// The demo site on its usual ports.
inline constexpr const char* kDemoHost = "127.0.0.1";
inline constexpr int kDemoPort = 8480;
inline const std::string kDemo = "http://127.0.0.1:8480";

// Navigates the parking pane and waits for its document (20 s at most).
bool ShowPage(const std::string& uri);
// 500 DIVs like the vendor's exit page, without the login pictures.
bool ShowBenchPage();

}  // namespace linux_bench
