// The geometry editor on the real window (offscreen, software scene graph): one edit of the
// planner (the plan_input_edited handler reads the window, plans and writes back what changed
// while the planner page is shown), and a `Displays` update that brings the same displays again
// while the main page is shown (the worker's refresh when nothing changed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QQuickWindow>
#include <string>
#include <vector>

#include "controller/controller_test_support.hpp"
#include "fakes/config_file_system_fake.hpp"
#include "quick-access/quick_access_window.hpp"
#include "quick-access/ui_toolkit.hpp"
#include "ui/editor_binding.hpp"

namespace {

// A listed 27" 3840 × 2160 monitor with a device path of the usual length.
zarn::DisplayRow row(int i) {
    return zarn::test::row("\\\\?\\DISPLAY#GSM5B7F#5&1a2b3c4d&0&UID" + std::to_string(4352 + i) +
                               "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
                           "LG HDR 4K " + std::to_string(i));
}

void BM_PlanInputEdited(benchmark::State& state) {
    auto created = zarn::new_quick_access_window();
    if (!created) {
        state.SkipWithError(created.error().message.c_str());
        return;
    }
    const auto window = *created;
    zarn::fakes::FakeConfigFileSystem files;
    const auto metadata = std::make_shared<zarn::DisplayMetadata>();
    const auto memory = std::make_shared<zarn::EditorMemory>();
    const zarn::EditorHandlers handlers = zarn::make_editor_handlers(
        window, {metadata, memory, [] {}, &files, zarn::calculate_sizing_plan});
    zarn::apply_displays(*window, *metadata, {row(0), row(1)}, *memory);
    window->set_reference_index(static_cast<int>(window->get_reference_ids().size()));  // Manual
    handlers.reference_display_changed();
    handlers.configure_reference_requested();
    window->root_window_adapter()->show();
    window->set_width_text(QStringLiteral("5120"));
    window->set_diagonal_text(QStringLiteral("27"));
    QCoreApplication::processEvents();

    bool longer = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Typing the last digit of the height and taking it back again.
        window->set_height_text(longer ? QStringLiteral("2880") : QStringLiteral("288"));
        longer = !longer;
        QCoreApplication::processEvents();
        state.ResumeTiming();
        handlers.plan_input_edited();
    }
    if (window->get_plan_size_text().isEmpty()) {
        state.SkipWithError("the planner shows no plan");
    }
}
BENCHMARK(BM_PlanInputEdited)->Unit(benchmark::kMicrosecond);

void BM_UnchangedDisplaysUpdate(benchmark::State& state) {
    auto created = zarn::new_quick_access_window();
    if (!created) {
        state.SkipWithError(created.error().message.c_str());
        return;
    }
    const auto window = *created;
    zarn::DisplayMetadata metadata;
    zarn::EditorMemory memory;
    const std::vector<zarn::DisplayRow> rows{row(0), row(1), row(2)};
    zarn::apply_displays(*window, metadata, rows, memory);
    window->set_selected_display_index(1);
    window->root_window_adapter()->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // The copy of the rows is timed too (the update itself gets them moved in).
        zarn::apply_displays(*window, metadata, rows, memory);
    }
    if (window->get_selected_display_index() != 1) {
        state.SkipWithError("the update lost the selection");
    }
}
BENCHMARK(BM_UnchangedDisplaysUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    zarn::prepare_ui_toolkit();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
