/*
 * Binds the geometry editor's WindowState functions to the Quick Access window. Each window
 * overload reads the window state and lets the WindowState overload of the same name change a
 * copy. It then writes the copy back against the original, so only the fields that changed reach
 * the window. make_editor_handlers builds the window callbacks from the services, each holding a
 * weak handle to the window. The ones that need the display rows take the metadata lock for their
 * whole call and drop the event when the lock is already held. install_editor_handlers then moves
 * the handlers onto the window.
 */
#include "ui/editor_binding.hpp"

#include <type_traits>
#include <utility>

#include "ui/window_binding.hpp"

namespace zarn {
namespace {

// Runs `change` on the window's state and writes back what it changed; gives its result.
template <class Change>
auto change_window(QuickAccessWindow& window, Change&& change) {
    // The unchanged copy is kept so write_window_state can compare before with after and push only
    // the differences.
    const WindowState before = read_window_state(window);
    WindowState after = before;
    // The branch is chosen at compile time from the lambda's return type. A void change only
    // writes back; any other writes back first and then returns the value. Callers such as
    // save_planned_geometry therefore get their bool or EditorMemory after the window already
    // holds the change.
    if constexpr (std::is_void_v<decltype(change(after))>) {
        change(after);
        write_window_state(window, before, after);
    } else {
        auto result = change(after);
        write_window_state(window, before, after);
        return result;
    }
}

// A handler that runs `work(window, rows)` with the display metadata held.
template <class Work>
QuickAccessWindow::Handler with_rows(const std::shared_ptr<QuickAccessWindow>& window,
                                     std::shared_ptr<DisplayMetadata> metadata, Work work) {
    return [weak = as_weak(window), metadata = std::move(metadata),
            work = std::move(work)]() noexcept {
        // A window that is already gone turns the handler into a no-op.
        const auto strong = weak.upgrade();
        if (!strong) {
            return;
        }
        // try_lock fails when the metadata is already held, as by a handler re-entered while
        // another is still running. The event is then dropped rather than waited on.
        auto guard = metadata->try_lock();
        if (!guard) {
            return;
        }
        // The rows come from the guard, so they are used only while it lives; that is why work
        // runs inside this scope.
        work(*strong, guard->rows());
    };
}

}  // namespace

void refresh_plan_editor(QuickAccessWindow& window, std::span<const DisplayRow> rows,
                         const EditorMemory& memory, const SizingCalculation& calculate) {
    // The inner call resolves to the WindowState overload of the geometry editor, not to this
    // function; the same holds for the wrappers below.
    change_window(window,
                  [&](WindowState& state) { refresh_plan_editor(state, rows, memory, calculate); });
}

void show_sizing_preview(QuickAccessWindow& window, const SizingPlan& plan, bool publish) {
    change_window(window, [&](WindowState& state) { show_sizing_preview(state, plan, publish); });
}

void reset_plan_preview(QuickAccessWindow& window) {
    change_window(window, [](WindowState& state) { reset_plan_preview(state); });
}

void report_plan_problem(QuickAccessWindow& window, std::string_view message) {
    change_window(window, [&](WindowState& state) { report_plan_problem(state, message); });
}

bool save_planned_geometry(QuickAccessWindow& window, std::span<const DisplayRow> rows,
                           bool leave_planner, EditorMemory& memory, ConfigFileSystem& files,
                           const SizingCalculation& calculate) {
    // The bool comes from the WindowState overload and is returned only after the window holds the
    // changes.
    return change_window(window, [&](WindowState& state) {
        return save_planned_geometry(state, rows, leave_planner, memory, files, calculate);
    });
}

EditorMemory fill_editor_from_config(QuickAccessWindow& window, ConfigFileSystem& files,
                                     const SizingCalculation& calculate) {
    return change_window(window, [&](WindowState& state) {
        return fill_editor_from_config(state, files, calculate);
    });
}

bool apply_displays(QuickAccessWindow& window, DisplayMetadata& metadata,
                    std::vector<DisplayRow> rows, EditorMemory& memory,
                    const SizingCalculation& calculate) {
    // The window is updated before the lock is tried, so its lists change even when the rows
    // cannot be stored. rows is moved into the metadata only after this use.
    change_window(window,
                  [&](WindowState& state) { apply_displays(state, rows, memory, calculate); });
    auto guard = metadata.try_lock();
    if (!guard) {
        return false;
    }
    guard->replace(std::move(rows));
    return true;
}

EditorHandlers make_editor_handlers(const std::shared_ptr<QuickAccessWindow>& window,
                                    const EditorServices& services) {
    const auto& metadata = services.metadata;
    // With no memory in the services a fresh one is made here. It is shared by every handler built
    // in this call, but by nothing outside it.
    const std::shared_ptr<EditorMemory> memory =
        services.memory ? services.memory : std::make_shared<EditorMemory>();
    const auto schedule_replace = services.schedule_replace;
    ConfigFileSystem* files = services.files;
    const auto calculate = services.calculate;
    EditorHandlers handlers;

    handlers.plan_input_edited =
        with_rows(window, metadata, [memory, calculate](QuickAccessWindow& w, auto rows) {
            refresh_plan_editor(w, rows, *memory, calculate);
        });

    // The planner's strategy list raises plan_input_edited as well; on the main page a strategy
    // change waits for the next calculation.
    handlers.sizing_strategy_changed = [weak = as_weak(window),
                                        refresh = handlers.plan_input_edited]() noexcept {
        const auto strong = weak.upgrade();
        if (strong && strong->get_planner_open()) {
            refresh();
        }
    };

    // The page changes before the rows are taken; the flyout is placed again while they are
    // held.
    handlers.configure_reference_requested =
        [weak = as_weak(window),
         open = with_rows(window, metadata,
                          [memory, calculate, schedule_replace](QuickAccessWindow& w, auto rows) {
                              // Refreshes the editor for the planner page now shown, then asks for
                              // the flyout to be placed again, since the page change alters the
                              // window.
                              refresh_plan_editor(w, rows, *memory, calculate);
                              if (schedule_replace) {
                                  schedule_replace();
                              }
                          })]() noexcept {
            const auto strong = weak.upgrade();
            if (!strong) {
                return;
            }
            strong->set_planner_open(true);
            open();
        };

    handlers.calculate_geometry_requested =
        with_rows(window, metadata, [memory, files, calculate](QuickAccessWindow& w, auto rows) {
            (void)save_planned_geometry(w, rows, false, *memory, *files, calculate);
        });

    handlers.save_plan_requested =
        with_rows(window, metadata,
                  [memory, files, calculate, schedule_replace](QuickAccessWindow& w, auto rows) {
                      // The flyout is placed again only when the save succeeded and closed the
                      // planner; a failed save keeps the page with its message.
                      if (save_planned_geometry(w, rows, true, *memory, *files, calculate) &&
                          schedule_replace) {
                          schedule_replace();
                      }
                  });

    handlers.back_requested = [weak = as_weak(window), schedule_replace]() noexcept {
        const auto strong = weak.upgrade();
        if (!strong) {
            return;
        }
        // Leaving the planner needs no rows, so this handler neither takes the metadata lock nor
        // refreshes the editor.
        strong->set_planner_open(false);
        if (schedule_replace) {
            schedule_replace();
        }
    };

    // The user chose the target: a saved target listed again no longer takes its place.
    handlers.target_display_changed =
        with_rows(window, metadata, [memory](QuickAccessWindow& w, auto rows) {
            // Set before the lists are rebuilt, so later apply_displays calls stop restoring the
            // saved target over this choice.
            memory->target_chosen = true;
            change_window(w, [&](WindowState& state) {
                // The current reference is kept across the rebuild when it is still a candidate
                // for the new target; otherwise the first entry is selected.
                rebuild_reference_list(state, rows, current_reference_choice(state));
                refresh_reference_state(state, rows);
            });
        });

    // The user chose the reference: this pick, not the saved one, comes back with the saved
    // target.
    handlers.reference_display_changed =
        with_rows(window, metadata, [memory](QuickAccessWindow& w, auto rows) {
            change_window(w, [&](WindowState& state) {
                // Read inside the change, so it is the selection as the window state holds it
                // right now.
                memory->reference_pick = current_reference_choice(state);
                refresh_reference_state(state, rows);
            });
        });
    return handlers;
}

void install_editor_handlers(const std::shared_ptr<QuickAccessWindow>& window,
                             const EditorServices& services) {
    // Each handler is moved out, leaving the EditorHandlers value empty. sizing_strategy_changed
    // already holds its own copy of plan_input_edited.
    EditorHandlers handlers = make_editor_handlers(window, services);
    window->on_plan_input_edited(std::move(handlers.plan_input_edited));
    window->on_sizing_strategy_changed(std::move(handlers.sizing_strategy_changed));
    window->on_configure_reference_requested(std::move(handlers.configure_reference_requested));
    window->on_calculate_geometry_requested(std::move(handlers.calculate_geometry_requested));
    window->on_save_plan_requested(std::move(handlers.save_plan_requested));
    window->on_back_requested(std::move(handlers.back_requested));
    window->on_target_display_changed(std::move(handlers.target_display_changed));
    window->on_reference_display_changed(std::move(handlers.reference_display_changed));
}

}  // namespace zarn
