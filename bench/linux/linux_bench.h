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

// The demo site on its usual ports.
inline constexpr const char* kDemoHost = "127.0.0.1";
inline constexpr int kDemoPort = 8480;
inline const std::string kDemo = "http://127.0.0.1:8480";

// Navigates the parking pane and waits for its document (20 s at most).
bool ShowPage(const std::string& uri);
// 500 DIVs like the vendor's exit page, without the login pictures.
bool ShowBenchPage();

}  // namespace linux_bench
