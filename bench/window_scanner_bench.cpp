// One window scanner pass over 200 top-level windows with nothing to move: 150 hidden, 40 on the
// virtual display, 10 on the target display that the candidate test skips. Counters: calls into
// the window-system interface per window and pass, in total and by kind.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/window_system_fake.hpp"
#include "window_migration/window_migration.hpp"

namespace {

using zarn::DisplayRect;
using zarn::fakes::FakeWindow;
using zarn::fakes::FakeWindowSystem;
using zarn::fakes::WindowCall;

void BM_ScannerPassNothingToMove(benchmark::State& state) {
    auto fake = std::make_shared<FakeWindowSystem>();
    const DisplayRect target_rect{0, 0, 1920, 1080};
    const DisplayRect virtual_rect{-1280, 0, 0, 1024};
    fake->add_monitor(target_rect);
    fake->add_monitor(virtual_rect);
    constexpr int kWindows = 200;
    for (int i = 0; i < kWindows; ++i) {
        FakeWindow w;
        w.process_id = 1000 + static_cast<std::uint32_t>(i);
        if (i < 150) {
            w.visible = false;
            w.normal = {10, 10, 400, 300};
        } else if (i < 190) {
            w.normal = {-1200, 10 + i, -400, 600 + i};
        } else if (i < 195) {
            w.normal = {10, 10, 400, 300};
            w.ex_style = zarn::kWsExToolWindow;
        } else {
            w.normal = {10, 10, 400, 300};
            w.cloak_value = 1;
        }
        fake->add_window(std::move(w));
    }
    const zarn::WindowMigrationServices services = FakeWindowSystem::services(fake);
    const zarn::WindowScannerContext context{std::make_shared<zarn::StopRequest>(),
                                             std::make_shared<zarn::WindowList>(), target_rect,
                                             virtual_rect};
    std::vector<std::string> errors;
    fake->reset_counters();
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarn::window_scanner_pass(services, context, errors));
    }
    if (!errors.empty() || !context.window_list->snapshot().empty()) {
        state.SkipWithError("the pass was expected to find nothing to move");
    }
    const double per_window = static_cast<double>(state.iterations()) * kWindows;
    state.counters["calls_per_window"] = fake->total_calls() / per_window;
    const std::pair<const char*, WindowCall> kinds[] = {
        {"visible", WindowCall::is_window_visible},
        {"thread_process", WindowCall::thread_process},
        {"monitor", WindowCall::monitor_from_window},
        {"iconic", WindowCall::is_iconic},
        {"class_name", WindowCall::class_name},
        {"cloaked", WindowCall::cloaked},
        {"ex_style", WindowCall::extended_style},
    };
    for (const auto& [name, call] : kinds) {
        state.counters[name] = fake->calls(call) / per_window;
    }
}
BENCHMARK(BM_ScannerPassNothingToMove)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace
