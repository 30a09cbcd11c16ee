// Every switch of the Quick Access window builds a fresh page: one round trip of
// `planner_open` false → true → false on the real window (offscreen, software scene graph)
// builds the planner page, drops it and builds the main page again. The drawn variant also
// renders each page once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QQuickWindow>
#include <cstdio>
#include <memory>

#include "quick-access/quick_access_window.hpp"

namespace {

std::shared_ptr<zarn::QuickAccessWindow> g_window;

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void round_trips(benchmark::State& state, bool drawn) {
    zarn::QuickAccessWindow& window = *g_window;
    QQuickWindow* shown = window.root_window_adapter();
    for (auto _ : state) {
        window.set_planner_open(true);
        settle();
        if (drawn) {
            benchmark::DoNotOptimize(shown->grabWindow());
        }
        window.set_planner_open(false);
        settle();
        if (drawn) {
            benchmark::DoNotOptimize(shown->grabWindow());
        }
    }
}

void BM_PlannerRoundTrip(benchmark::State& state) {
    round_trips(state, false);
}
BENCHMARK(BM_PlannerRoundTrip)->Unit(benchmark::kMillisecond);

void BM_PlannerRoundTripDrawn(benchmark::State& state) {
    round_trips(state, true);
}
BENCHMARK(BM_PlannerRoundTripDrawn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    zarn::prepare_ui_toolkit();
    QApplication application(argc, argv);
    auto made = zarn::new_quick_access_window();
    if (!made) {
        std::fprintf(stderr, "%s\n", made.error().message.c_str());
        return 1;
    }
    g_window = *made;
    g_window->root_window_adapter()->show();
    settle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window.reset();
    return 0;
}
