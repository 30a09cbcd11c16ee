#pragma once
// The geometry editor and the display lists on the Quick Access window: each flow reads the
// window, runs the editor's logic and writes back only what changed; and the window's editor
// handlers. UI thread only.

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "config/config_file.hpp"
#include "config/sizing.hpp"
#include "quick-access/quick_access_window.hpp"
#include "ui/display_rows.hpp"
#include "ui/geometry_editor.hpp"

namespace zarn {

void refresh_plan_editor(QuickAccessWindow& window, std::span<const DisplayRow> rows,
                         const EditorMemory& memory,
                         const SizingCalculation& calculate = calculate_sizing_plan);
void show_sizing_preview(QuickAccessWindow& window, const SizingPlan& plan, bool publish);
void reset_plan_preview(QuickAccessWindow& window);
void report_plan_problem(QuickAccessWindow& window, std::string_view message);
// Gives true when the planner page was closed (the flyout must be placed again).
[[nodiscard]] bool save_planned_geometry(
    QuickAccessWindow& window, std::span<const DisplayRow> rows, bool leave_planner,
    EditorMemory& memory, ConfigFileSystem& files,
    const SizingCalculation& calculate = calculate_sizing_plan);
[[nodiscard]] EditorMemory fill_editor_from_config(
    QuickAccessWindow& window, ConfigFileSystem& files,
    const SizingCalculation& calculate = calculate_sizing_plan);

// A new display list, applied whole: display lists, selection, reference list and flags,
// status texts, the saved sizing's plan as the summary, then the rows stored in `metadata`.
// Gives false, storing nothing, when the metadata is held (only a re-entered handler can hold
// it on the UI thread); the window's lists are updated anyway.
bool apply_displays(QuickAccessWindow& window, DisplayMetadata& metadata,
                    std::vector<DisplayRow> rows, EditorMemory& memory,
                    const SizingCalculation& calculate = calculate_sizing_plan);

// What the editor's handlers use besides the window.
struct EditorServices {
    std::shared_ptr<DisplayMetadata> metadata;
    // What the editor keeps of the configuration; shared with the display updates.
    std::shared_ptr<EditorMemory> memory;
    // Places the flyout again after a page change (zero-delay timer of the runtime).
    std::function<void()> schedule_replace;
    // Must outlive the window.
    ConfigFileSystem* files = &default_config_file_system();
    SizingCalculation calculate = calculate_sizing_plan;
};

// The editor's eight window handlers. Each holds a weak handle of the window and does nothing
// on another thread or after the window is gone; those that read the rows hold the display
// metadata for their whole work.
struct EditorHandlers {
    QuickAccessWindow::Handler plan_input_edited;
    QuickAccessWindow::Handler sizing_strategy_changed;
    QuickAccessWindow::Handler configure_reference_requested;
    QuickAccessWindow::Handler calculate_geometry_requested;
    QuickAccessWindow::Handler save_plan_requested;
    QuickAccessWindow::Handler back_requested;
    QuickAccessWindow::Handler target_display_changed;
    QuickAccessWindow::Handler reference_display_changed;
};
[[nodiscard]] EditorHandlers make_editor_handlers(const std::shared_ptr<QuickAccessWindow>& window,
                                                  const EditorServices& services);

// Installs the eight handlers on the window's callbacks of the same names.
void install_editor_handlers(const std::shared_ptr<QuickAccessWindow>& window,
                             const EditorServices& services);

}  // namespace zarn
