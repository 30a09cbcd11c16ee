// The sizing calculation allocates nothing on success and its aligned search stays below the
// alignment in steps. The allocation counter shows the first; the timings of the worst
// alignment against the best show the second.
#include <benchmark/benchmark.h>

#include "allocation_counter.hpp"
#include "config/sizing.hpp"

namespace {

zarn::SizingRequest request(std::uint32_t alignment, zarn::SizingStrategy strategy) {
    zarn::SizingRequest r;
    r.reference = {{3840, 2160}, zarn::DiagonalMm{685.8}, std::nullopt, zarn::Rotation::deg0};
    r.target = {{1366, 768}, zarn::DimensionsMm{256.0, 144.0}, std::nullopt, zarn::Rotation::deg0};
    r.strategy = strategy;
    r.alignment = alignment;
    r.preferred_refresh_millihz = 60000;
    return r;
}

void run(benchmark::State& state, zarn::SizingStrategy strategy) {
    const auto r = request(static_cast<std::uint32_t>(state.range(0)), strategy);
    const std::size_t before = zarn::bench::allocation_count();
    for (auto _ : state) {
        auto plan = zarn::calculate_sizing_plan(r);
        benchmark::DoNotOptimize(plan);
    }
    state.counters["allocations"] = static_cast<double>(zarn::bench::allocation_count() - before) /
                                    static_cast<double>(state.iterations());
}

void BM_MatchPhysicalSize(benchmark::State& state) {
    run(state, zarn::SizingStrategy::match_physical_size);
}
void BM_IntegerScale(benchmark::State& state) {
    run(state, zarn::SizingStrategy::integer_scale);
}

BENCHMARK(BM_MatchPhysicalSize)->Arg(1)->Arg(2)->Arg(8)->Arg(256);
BENCHMARK(BM_IntegerScale)->Arg(2)->Arg(256);

}  // namespace
