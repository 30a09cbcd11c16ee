// One FrameReporter step after a present, without a report, costs well under 100 ns and
// allocates nothing: it runs between two frames of the draw worker.
#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>

#include "allocation_counter.hpp"
#include "renderer/frame_reporter.hpp"

namespace {

void run(benchmark::State& state, zarn::MonotonicClock clock) {
    auto startup = zarn::Channel<zarn::RendererResult>::make(0);
    zarn::FrameReporter reporter(startup.sender,
                                 zarn::make_status_callback([](const zarn::RendererStatus&) {}),
                                 std::move(clock));
    (void)reporter.frame_presented();  // the first frame's acknowledgement
    const std::size_t before = zarn::bench::allocation_count();
    for (auto _ : state) {
        auto counted = reporter.frame_presented();
        benchmark::DoNotOptimize(counted);
    }
    state.counters["allocations"] = static_cast<double>(zarn::bench::allocation_count() - before) /
                                    static_cast<double>(state.iterations());
}

// The production clock: a report may fall into a run about once a second.
void BM_FrameReporterSteadyClock(benchmark::State& state) {
    run(state, zarn::steady_monotonic_clock());
}

// A clock that stands still: never a report, only the step itself.
void BM_FrameReporterNoReport(benchmark::State& state) {
    const auto now = std::chrono::steady_clock::now();
    run(state, [now] { return now; });
}

BENCHMARK(BM_FrameReporterSteadyClock)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameReporterNoReport)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
