// The geometry editor's work per keystroke and the display lists' work per refresh, without the
// window: both are small enough to run on every event of the UI thread. The allocation counter
// shows what each iteration allocates.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "controller/controller_test_support.hpp"
#include "ui/geometry_editor.hpp"

namespace {

// A listed 27" 3840 × 2160 monitor with a device path of the usual length.
zarn::DisplayRow row(int i) {
    return zarn::test::row("\\\\?\\DISPLAY#GSM5B7F#5&1a2b3c4d&0&UID" + std::to_string(4352 + i) +
                               "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
                           "LG HDR 4K " + std::to_string(i));
}

void BM_Keystroke(benchmark::State& state) {
    const std::vector<zarn::DisplayRow> rows{row(0), row(1)};
    zarn::WindowState window;
    zarn::EditorMemory memory;
    zarn::apply_displays(window, rows, memory, zarn::calculate_sizing_plan);
    window.reference_index = static_cast<int>(window.reference_ids.size());  // Manual
    zarn::refresh_reference_state(window, rows);
    window.width_text = "5120";
    window.height_text = "28";
    window.diagonal_text = "27";
    const zarn::SizingCalculation calculate = zarn::calculate_sizing_plan;
    bool longer = false;
    const std::size_t before = zarn::bench::allocation_count();
    for (auto _ : state) {
        // Typing the last digit of the height and taking it back again.
        window.height_text = longer ? "2880" : "288";
        longer = !longer;
        zarn::refresh_plan_editor(window, rows, memory, calculate);
        benchmark::DoNotOptimize(window.plan_size_text.data());
    }
    state.counters["allocations"] = static_cast<double>(zarn::bench::allocation_count() - before) /
                                    static_cast<double>(state.iterations());
}
BENCHMARK(BM_Keystroke);

void BM_DisplayLists(benchmark::State& state) {
    std::vector<zarn::DisplayRow> rows;
    for (int i = 0; i < state.range(0); ++i) {
        rows.push_back(row(i));
    }
    zarn::WindowState window;
    zarn::EditorMemory saved;
    saved.saved_target_id = rows[3].id;
    saved.saved_reference = zarn::ReferenceSource::display(rows[5].id);
    zarn::apply_displays(window, rows, saved, zarn::calculate_sizing_plan);
    const std::size_t before = zarn::bench::allocation_count();
    for (auto _ : state) {
        const auto previous = zarn::selected_target_id(window, window.selected_display_index);
        auto choice = zarn::current_reference_choice(window);
        zarn::apply_display_models(window, rows, previous, std::nullopt);
        zarn::rebuild_reference_list(window, rows, std::move(choice));
        zarn::refresh_reference_state(window, rows);
        benchmark::DoNotOptimize(window.reference_index);
    }
    state.counters["allocations"] = static_cast<double>(zarn::bench::allocation_count() - before) /
                                    static_cast<double>(state.iterations());
}
BENCHMARK(BM_DisplayLists)->Arg(8);

}  // namespace
