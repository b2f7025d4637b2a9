// One look of a waiting run against a full tab (200,000 stored characters): the record and a
// 12,000-character tail copied under the control session lock, next to copying the whole entry.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include "control_api/control_pipeline.h"
#include "control_api/control_session.h"

namespace {

using namespace marrowlark;

constexpr std::size_t kRunTailChars = 12000;  // the run route's default tail

void fill(ControlApiState& control) {
  register_session_tab(control, 1, "sh");
  std::string line = "build step finished, \u00e9\u4e2d ok\n";
  std::string output;
  while (output.size() < kControlOutputMaxChars * 2) output += line;
  append_session_output(control, 1, output);
}

void BM_LookCopiesTheEntry(benchmark::State& state) {
  ControlApiState control;
  fill(control);
  for (auto _ : state) {
    ControlSessionTab tab;
    {
      std::lock_guard lock(control.control_session.lock);
      tab = **find_selected_tab(control.control_session, "1");
    }
    auto tail = tail_chars(tab.output.text(), kRunTailChars).first;
    benchmark::DoNotOptimize(tail.data());
  }
}

void BM_LookCopiesTheTail(benchmark::State& state) {
  ControlApiState control;
  fill(control);
  for (auto _ : state) {
    std::lock_guard lock(control.control_session.lock);
    auto tab = find_selected_tab(control.control_session, "1");
    auto summary = tab_summary(**tab);
    auto tail = tail_chars((*tab)->output.text(), kRunTailChars).first;
    benchmark::DoNotOptimize(tail.data());
    benchmark::DoNotOptimize(summary.lastUpdatedAtMs);
  }
}

}  // namespace

BENCHMARK(BM_LookCopiesTheEntry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookCopiesTheTail)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
