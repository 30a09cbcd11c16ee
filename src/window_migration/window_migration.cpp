#include "window_migration/window_migration.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "common/error_texts.hpp"
#include "common/printable_text.hpp"
#include "common/thread_name.hpp"

namespace zarn {
namespace {

using std::int32_t;

// end - start, wrapping on overflow.
int32_t extent(int32_t start, int32_t end) {
    return static_cast<int32_t>(static_cast<std::uint32_t>(end) -
                                static_cast<std::uint32_t>(start));
}

std::expected<void, std::string> collected(const std::vector<std::string>& errors) {
    if (errors.empty()) {
        return {};
    }
    return std::unexpected(join_error_texts(errors));
}

// The per-window work of the stop-time operations: the window's record, where failures go, and
// the end of the work when a failed call or a wait shows the window is gone.
class WindowWork {
public:
    WindowWork(const WindowMigrationServices& services, MigratedWindow& window,
               std::vector<std::string>& errors)
        : services_(services), system_(*services.system), window_(window), errors_(errors) {}

    MigratedWindow& window() { return window_; }
    WindowSystemApi& system() { return system_; }
    const WindowMigrationServices& services() { return services_; }

    void record(std::string_view message) {
        errors_.push_back(with_window_context(message, window_));
    }
    void record_call(std::string_view message, std::uint32_t code) {
        record(std::string(message) + system_.system_error(code).display());
    }
    void record_text(std::string text) { errors_.push_back(std::move(text)); }

    // After a failed call: true (and `moved` cleared) when the window is gone.
    bool vanished() {
        if (is_same_window(system_, window_)) {
            return false;
        }
        window_.moved = false;
        return true;
    }
    // A SetWindowPos failure: a last error of 0 counts as success.
    static bool failed(const CallResult& result) { return !result.ok && result.last_error != 0; }

    CallResult move_to(const DisplayRect& r) {
        return system_.set_window_pos(window_.hwnd, r.left, r.top, extent(r.left, r.right),
                                      extent(r.top, r.bottom), kWindowMoveFlags);
    }

    // Runs a wait; `met` passes, `gone` clears `moved`, a time-out records `message`.
    // Returns true when the work may go on.
    bool wait(WaitOutcome outcome, std::string_view message) {
        switch (outcome) {
            case WaitOutcome::met:
                return true;
            case WaitOutcome::window_gone:
                window_.moved = false;
                return false;
            case WaitOutcome::timed_out:
                record(message);
                return false;
        }
        return false;
    }

private:
    const WindowMigrationServices& services_;
    WindowSystemApi& system_;
    MigratedWindow& window_;
    std::vector<std::string>& errors_;
};

// Up to three attempts of SetWindowPos to the recorded outer rectangle on `monitor`, each followed
// by the wait for it. A move onto a display of another scale lands at the requested top-left with
// the size the system suggested for that scale (per-monitor aware applications take it); a window
// that landed so is moved again at once, where a second move lands exactly. True when it settled;
// otherwise the failure is recorded, or the window is gone.
bool move_to_outer_rect(WindowWork& work, MonitorHandle monitor, std::string_view call_failed,
                        std::string_view not_restored) {
    MigratedWindow& window = work.window();
    WindowSystemApi& system = work.system();
    const DisplayRect& wanted = window.outer_rect;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ValueResult<DisplayRect> before = system.window_rect(window.hwnd);
        const CallResult moved = work.move_to(wanted);
        if (WindowWork::failed(moved)) {
            if (!work.vanished()) {
                work.record_call(call_failed, moved.last_error);
                work.record(not_restored);
            }
            return false;
        }
        bool rescaled = false;
        const WaitOutcome outcome = poll_window(work.services(), window, [&] {
            const ValueResult<DisplayRect> now = system.window_rect(window.hwnd);
            if (!now.ok) {
                return false;
            }
            if (now.value == wanted) {
                return true;
            }
            rescaled = now.value.left == wanted.left && now.value.top == wanted.top &&
                       (!before.ok || now.value != before.value) &&
                       system.monitor_from_window(window.hwnd) == monitor;
            return rescaled;
        });
        if (outcome == WaitOutcome::window_gone) {
            window.moved = false;
            return false;
        }
        if (outcome == WaitOutcome::met && !rescaled) {
            return true;
        }
    }
    work.record(not_restored);
    return false;
}

// A window whose thread may still hold a request of the start (its wait ran out, or the stop
// request ended it): standing where it was found does not make it back, since its thread will
// still move it onto the virtual display, and a move back made now would be handled after that,
// from the virtual display's scale. Requests are handled in order, so the queued one's effect is
// awaited first, in full (the stop request does not reach this wait); then the window is returned
// as any other. One that does not show it within the wait is named as not returned; a move back
// (for a maximised window, its placement as found) is queued behind its requests all the same, so
// that a late answer leaves it on the target rather than where the virtual display was.
// True when the return may go on.
bool await_queued_request(WindowWork& work) {
    MigratedWindow& window = work.window();
    if (!window.queued) {
        return true;
    }
    const QueuedRequest request = *window.queued;
    WindowSystemApi& system = work.system();
    const auto handled = [&] {
        switch (request.effect) {
            case QueuedRequest::Effect::restored:
                return !system.is_zoomed(window.hwnd);
            case QueuedRequest::Effect::on_monitor:
                return system.monitor_from_window(window.hwnd) == request.monitor;
            case QueuedRequest::Effect::maximized_on_monitor:
                return system.is_zoomed(window.hwnd) &&
                       system.monitor_from_window(window.hwnd) == request.monitor;
        }
        return false;
    };
    switch (poll_window(work.services(), window, handled)) {
        case WaitOutcome::met:
            window.queued.reset();
            return true;
        case WaitOutcome::window_gone:
            window.moved = false;
            return false;
        case WaitOutcome::timed_out:
            break;
    }
    work.record("window did not answer its move to the virtual display");
    if (window.was_maximized) {
        (void)set_window_placement_async(system, window.hwnd, window.placement);
    } else {
        (void)work.move_to(window.outer_rect);
    }
    return false;
}

// The texts of `return_in_state`: a refused placement, and a wait that ran out.
struct InStateTexts {
    std::string_view call_failed;
    std::string_view not_restored;
    bool call_failure_says_not_restored;  // a refused placement is followed by `not_restored`
};

// A window that the user minimised, or maximised, on the virtual display: moving it keeps its
// state and its restore rectangle, which would stay on the virtual display. Its placement takes the
// restore rectangle `normal` (workspace coordinates of the target) and keeps its state: a
// minimised one stays minimised without being activated (restoring it later gives the state it
// would have had, maximised where it was so), a maximised one is maximised again on the target.
// Then its state, restore rectangle and monitor are awaited.
void return_in_state(WindowWork& work, MonitorHandle target_monitor, const DisplayRect& normal,
                     const InStateTexts& texts) {
    const std::string_view not_restored = texts.not_restored;
    MigratedWindow& window = work.window();
    WindowSystemApi& system = work.system();
    const bool minimized = system.is_iconic(window.hwnd);
    if (!minimized) {
        // Restored on the virtual display, which no longer shows, then moved like a normal window:
        // neither the move of a maximised window nor a placement is relied on to change monitors.
        (void)system.show_window_async(window.hwnd, kSwRestore);
        if (!work.wait(await_not_maximized(work.services(), window), not_restored) ||
            !move_to_outer_rect(work, target_monitor,
                                "SetWindowPos restore failed: ", not_restored) ||
            !work.wait(await_monitor(work.services(), window, target_monitor), not_restored)) {
            return;
        }
    }
    auto placement = read_window_placement(system, window);
    if (!placement) {
        if (!work.vanished()) {
            work.record_text(placement.error());
        }
        return;
    }
    placement->normal_position = normal;
    placement->show_cmd = minimized ? kSwShowMinNoActive : kSwShowMaximized;
    const CallResult placed = set_window_placement_async(system, window.hwnd, *placement);
    if (!placed.ok) {
        if (!work.vanished()) {
            work.record_call(texts.call_failed, placed.last_error);
            if (texts.call_failure_says_not_restored) {
                work.record(not_restored);
            }
        }
        return;
    }
    const auto in_state = [&] {
        return minimized ? system.is_iconic(window.hwnd) : system.is_zoomed(window.hwnd);
    };
    if (work.wait(poll_window(work.services(), window, in_state), not_restored) &&
        work.wait(await_normal_rect(work.services(), window, normal), not_restored) &&
        work.wait(await_monitor(work.services(), window, target_monitor), not_restored)) {
        window.moved = false;
    }
}

// The recorded outer rectangle in workspace coordinates of the target: the restore rectangle that
// puts a window where it was found.
std::expected<DisplayRect, std::string> outer_rect_in_workspace(WindowWork& work,
                                                                MonitorHandle target_monitor) {
    const auto inset = workspace_inset(work.system(), work.window(), target_monitor);
    if (!inset) {
        return std::unexpected(inset.error());
    }
    const DisplayRect& r = work.window().outer_rect;
    return DisplayRect{extent(inset->x, r.left), extent(inset->y, r.top), extent(inset->x, r.right),
                       extent(inset->y, r.bottom)};
}

void return_normal_window(WindowWork& work, MonitorHandle target_monitor) {
    const std::string_view not_restored = "window placement was not restored";
    MigratedWindow& window = work.window();
    if (work.system().is_iconic(window.hwnd) || work.system().is_zoomed(window.hwnd)) {
        const auto normal = outer_rect_in_workspace(work, target_monitor);
        if (!normal) {
            work.record_text(normal.error());
            return;
        }
        return_in_state(work, target_monitor, *normal,
                        {"SetWindowPlacement restore failed: ", not_restored, true});
        return;
    }
    if (move_to_outer_rect(work, target_monitor, "SetWindowPos restore failed: ", not_restored) &&
        work.wait(await_monitor(work.services(), window, target_monitor), not_restored)) {
        window.moved = false;
    }
}

void return_maximized_window(WindowWork& work, MonitorHandle target_monitor) {
    MigratedWindow& window = work.window();
    WindowSystemApi& system = work.system();
    const DisplayRect& recorded_normal = window.placement.normal_position;

    // Minimised since: a restore would bring it back maximised (or un-maximise it), so it stays
    // minimised and only its restore rectangle comes back.
    if (system.is_iconic(window.hwnd)) {
        return_in_state(work, target_monitor, recorded_normal,
                        {"maximized placement restore failed: ",
                         "maximized window state was not restored", false});
        return;
    }
    (void)system.show_window_async(window.hwnd, kSwRestore);
    if (!work.wait(await_not_maximized(work.services(), window),
                   "maximized window could not be restored for migration")) {
        return;
    }
    const CallResult moved = work.move_to(window.outer_rect);
    if (WindowWork::failed(moved)) {
        if (!work.vanished()) {
            work.record_call("maximized window return move failed: ", moved.last_error);
        }
        return;
    }
    // The move is posted: read nothing before it landed, or the alignment below is computed from
    // the window still on the virtual display, in that display's workspace coordinates. Landed
    // means at the outer rectangle, or on the target (where a change of scale resized it); a move
    // that never lands is left to the alignment's own waits and texts.
    const WaitOutcome landed = poll_window(work.services(), window, [&] {
        const ValueResult<DisplayRect> current = system.window_rect(window.hwnd);
        return (current.ok && current.value == window.outer_rect) ||
               system.monitor_from_window(window.hwnd) == target_monitor;
    });
    if (landed == WaitOutcome::window_gone) {
        window.moved = false;
        return;
    }

    bool aligned = false;
    for (int attempt = 0; attempt < 3 && !aligned; ++attempt) {
        const auto placement = read_window_placement(system, window);
        if (!placement) {
            if (!work.vanished()) {
                work.record_text(placement.error());
            }
            return;
        }
        const DisplayRect current_normal = placement->normal_position;
        if (current_normal == recorded_normal) {
            aligned = true;
            break;
        }
        const auto outer = read_window_rect(system, window);
        if (!outer) {
            if (!work.vanished()) {
                work.record_text(outer.error());
            }
            return;
        }
        const auto shift = [](int32_t edge, int32_t wanted, int32_t current) {
            return static_cast<int32_t>(
                static_cast<std::uint32_t>(edge) +
                (static_cast<std::uint32_t>(wanted) - static_cast<std::uint32_t>(current)));
        };
        const DisplayRect shifted{
            shift(outer->left, recorded_normal.left, current_normal.left),
            shift(outer->top, recorded_normal.top, current_normal.top),
            shift(outer->right, recorded_normal.right, current_normal.right),
            shift(outer->bottom, recorded_normal.bottom, current_normal.bottom)};
        const CallResult aligned_move = work.move_to(shifted);
        if (WindowWork::failed(aligned_move)) {
            if (!work.vanished()) {
                work.record_call("normal rectangle alignment failed: ", aligned_move.last_error);
            }
            return;
        }
        const WaitOutcome outcome = await_normal_rect(work.services(), window, recorded_normal);
        if (outcome == WaitOutcome::window_gone) {
            window.moved = false;
            return;
        }
        aligned = outcome == WaitOutcome::met;
    }
    if (!aligned) {
        work.record("normal rectangle alignment did not settle");
        return;
    }

    if (!work.wait(await_monitor(work.services(), window, target_monitor),
                   "maximized window did not return to its original monitor")) {
        return;
    }
    const CallResult placed = set_window_placement_async(system, window.hwnd, window.placement);
    if (!placed.ok) {
        if (!work.vanished()) {
            work.record_call("maximized placement restore failed: ", placed.last_error);
        }
        return;
    }
    (void)system.show_window_async(window.hwnd, window.placement.show_cmd);
    const std::string_view not_restored = "maximized window state was not restored";
    if (work.wait(await_maximized(work.services(), window), not_restored) &&
        work.wait(await_normal_rect(work.services(), window, recorded_normal), not_restored) &&
        work.wait(await_monitor(work.services(), window, target_monitor), not_restored)) {
        window.moved = false;
    }
}

// A window that was snapped when found and still is neither minimised nor maximised: Windows has
// no call that snaps a window, and a placement re-applied to a snapped window ends the snap (it
// goes back to its pre-snap rectangle). SetWindowPos moves it without ending the snap or touching
// its pre-snap rectangle, so it is only moved, and only when it is not where it was found.
void finish_arranged_window(WindowWork& work, MonitorHandle target_monitor) {
    MigratedWindow& window = work.window();
    const ValueResult<DisplayRect> current = work.system().window_rect(window.hwnd);
    if ((!current.ok || current.value != window.outer_rect) &&
        !move_to_outer_rect(work, target_monitor, "final SetWindowPos failed: ",
                            "final outer rectangle was not restored")) {
        return;
    }
    if (work.wait(await_monitor(work.services(), window, target_monitor),
                  "final window placement was not restored")) {
        window.moved = false;
    }
}

void finish_one_window(WindowWork& work, MonitorHandle target_monitor) {
    MigratedWindow& window = work.window();
    WindowSystemApi& system = work.system();
    if (window.was_arranged && !system.is_iconic(window.hwnd) && !system.is_zoomed(window.hwnd)) {
        finish_arranged_window(work, target_monitor);
        return;
    }
    const CallResult placed = set_window_placement_async(system, window.hwnd, window.placement);
    if (!placed.ok) {
        if (!work.vanished()) {
            work.record_call("final SetWindowPlacement failed: ", placed.last_error);
        }
        return;
    }
    (void)system.show_window_async(window.hwnd, window.placement.show_cmd);
    const std::string_view state_text = "final window state was not restored";
    if (window.was_maximized) {
        if (!work.wait(await_maximized(work.services(), window), state_text)) {
            return;
        }
    } else {
        if (!work.wait(await_not_minimized(work.services(), window), state_text) ||
            !work.wait(await_not_maximized(work.services(), window), state_text)) {
            return;
        }
        if (!move_to_outer_rect(work, target_monitor, "final SetWindowPos failed: ",
                                "final outer rectangle was not restored")) {
            return;
        }
    }
    const std::string_view placement_text = "final window placement was not restored";
    // A window that was snapped when found but was minimised or maximised meanwhile: the
    // placement ended the snap and the move to its outer rectangle made that its normal one, so
    // the outer rectangle alone says it is back.
    if (!window.was_arranged &&
        !work.wait(await_normal_rect(work.services(), window, window.placement.normal_position),
                   placement_text)) {
        return;
    }
    if (work.wait(await_monitor(work.services(), window, target_monitor), placement_text)) {
        window.moved = false;
    }
}

}  // namespace

void record_distinct_error(std::vector<std::string>& errors, std::string text) {
    if (errors.size() >= kScannerErrorLimit || std::ranges::find(errors, text) != errors.end()) {
        return;
    }
    errors.push_back(std::move(text));
}

WindowList::Guard::Guard(WindowList& list)
    : list_(list),
      lock_(list.mutex_),
      exceptions_at_entry_(std::uncaught_exceptions()),
      was_poisoned_(list.poisoned_) {}

WindowList::Guard::~Guard() {
    if (std::uncaught_exceptions() > exceptions_at_entry_) {
        list_.poisoned_ = true;
    }
}

std::vector<MigratedWindow> WindowList::snapshot() {
    const std::lock_guard lock(mutex_);
    return windows_;
}

ScannerPass window_scanner_pass(const WindowMigrationServices& services,
                                const WindowScannerContext& context,
                                std::vector<std::string>& errors) {
    WindowSystemApi& system = *services.system;
    const MonitorHandle target_monitor = system.monitor_from_rect(context.target_rect);
    if (target_monitor == MonitorHandle::none) {
        record_distinct_error(errors, "scanner target rectangle is not attached to a monitor");
        return ScannerPass::go_on;
    }
    const MonitorHandle virtual_monitor = system.monitor_from_rect(context.virtual_rect);
    if (virtual_monitor == MonitorHandle::none) {
        record_distinct_error(errors,
                              "scanner virtual source rectangle is not attached to a monitor");
        return ScannerPass::go_on;
    }
    auto candidates = enumerate_candidate_windows(system, target_monitor);
    if (!candidates) {
        record_distinct_error(errors, std::move(candidates.error()));
        return ScannerPass::go_on;
    }
    WindowList::Guard guard = context.window_list->lock();
    if (guard.poisoned()) {
        record_distinct_error(errors, kPoisonedLockText);
        return ScannerPass::end;
    }
    std::vector<MigratedWindow>& known_windows = guard.windows();
    for (MigratedWindow& candidate : *candidates) {
        if (context.stop_flag->requested()) {
            break;
        }
        const auto known = std::ranges::find_if(known_windows, [&](const MigratedWindow& w) {
            return w.hwnd == candidate.hwnd && w.process_id == candidate.process_id &&
                   w.thread_id == candidate.thread_id && w.class_name == candidate.class_name;
        });
        const std::ptrdiff_t known_index =
            known == known_windows.end() ? -1 : known - known_windows.begin();
        auto moved = migrate_window(services, candidate, target_monitor, virtual_monitor,
                                    context.target_rect, context.virtual_rect);
        // What a pass's move left queued is not carried: the return comes long after most passes,
        // when a window the user moved on since would be waited for in vain, and a stop's final
        // restore puts right a window that handled its move only after the return.
        candidate.queued.reset();
        if (candidate.moved) {
            if (known_index >= 0) {
                known_windows[static_cast<std::size_t>(known_index)].moved = true;
            } else {
                known_windows.push_back(candidate);
            }
        }
        if (!moved) {
            record_distinct_error(errors, std::move(moved.error()));
        }
    }
    return ScannerPass::go_on;
}

ScannerOutcome window_scanner_main(const WindowMigrationServices& services,
                                   const WindowScannerContext& context) noexcept {
    ScannerOutcome outcome;
    try {
        while (!context.stop_flag->requested()) {
            if (context.stop_flag->wait_for(services.scanner_pause)) {
                break;
            }
            if (window_scanner_pass(services, context, outcome.errors) == ScannerPass::end) {
                break;
            }
        }
    } catch (...) {
        outcome.errors.clear();
        outcome.panicked = true;
    }
    return outcome;
}

WindowScannerHandle& WindowScannerHandle::operator=(WindowScannerHandle&& other) noexcept {
    if (this != &other) {
        if (thread_.joinable()) {
            thread_.detach();
        }
        thread_ = std::move(other.thread_);
        outcome_ = std::move(other.outcome_);
    }
    return *this;
}

WindowScannerHandle::~WindowScannerHandle() {
    if (thread_.joinable()) {
        thread_.detach();
    }
}

std::vector<std::string> WindowScannerHandle::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
    if (!outcome_) {
        return {};
    }
    if (outcome_->panicked) {
        return {kScannerPanickedText};
    }
    return std::move(outcome_->errors);
}

std::expected<WindowScannerHandle, std::string> start_window_scanner(
    const WindowMigrationServices& services, WindowScannerContext context) {
    auto outcome = std::make_shared<ScannerOutcome>();
    try {
        DetachableThread thread([services, context, outcome]() noexcept {
            try {
                (void)set_current_thread_name(kWindowScannerThreadName);
                *outcome = window_scanner_main(services, context);
            } catch (...) {
                outcome->panicked = true;
            }
        });
        return WindowScannerHandle(std::move(thread), std::move(outcome));
    } catch (const std::system_error& error) {
        return std::unexpected(std::string("failed to start window scanner: ") +
                               error.code().message());
    }
}

WindowMigration::WindowMigration(WindowMigration&& other) noexcept
    : services(std::move(other.services)),
      window_list(std::move(other.window_list)),
      stop_flag(std::move(other.stop_flag)),
      scanner(std::move(other.scanner)),
      target_monitor(other.target_monitor),
      target_rect(other.target_rect),
      active(std::exchange(other.active, false)) {
    other.scanner.reset();
}

WindowMigration& WindowMigration::operator=(WindowMigration&& other) noexcept {
    if (this != &other) {
        WindowMigration old(std::move(*this));
        services = std::move(other.services);
        window_list = std::move(other.window_list);
        stop_flag = std::move(other.stop_flag);
        scanner = std::move(other.scanner);
        other.scanner.reset();
        target_monitor = other.target_monitor;
        target_rect = other.target_rect;
        active = std::exchange(other.active, false);
    }
    return *this;
}

WindowMigration::~WindowMigration() {
    try {
        if (active) {
            const auto returned = return_windows(*this);
            if (!returned && services.warning) {
                services.warning(warning_line("incomplete window restore: " + returned.error()));
            }
        }
    } catch (...) {
        // The drop never fails; what could not be returned stays where it is.
    }
    if (scanner) {
        if (stop_flag) {
            stop_flag->request();
        }
        scanner.reset();
    }
}

std::expected<WindowMigration, std::string> start_window_migration(
    WindowMigrationServices services, const DisplayRecord& target_display,
    const DisplayRecord& virtual_display, StopSignal* stop,
    std::optional<std::string>* return_error) {
    services = with_default_services(std::move(services));
    services.stop = nullptr;  // the migration keeps these: its later waits run in full
    if (!services.system) {
        return std::unexpected("window migration has no window system to work with");
    }
    WindowSystemApi& system = *services.system;
    const DisplayRect& target_rect = target_display.rect;
    const DisplayRect& virtual_rect = virtual_display.rect;
    const MonitorHandle target_monitor = system.monitor_from_rect(target_rect);
    if (target_monitor == MonitorHandle::none) {
        return std::unexpected("target rectangle is not attached to a monitor");
    }
    const MonitorHandle virtual_monitor = system.monitor_from_rect(virtual_rect);
    if (virtual_monitor == MonitorHandle::none) {
        return std::unexpected("virtual source rectangle is not attached to a monitor");
    }
    auto candidates = enumerate_candidate_windows(system, target_monitor);
    if (!candidates) {
        return std::unexpected(std::move(candidates.error()));
    }
    WindowMigrationServices moving = services;
    moving.stop = stop;
    std::optional<std::string> failure;
    for (MigratedWindow& candidate : *candidates) {
        if (stop != nullptr && stop->requested()) {
            failure = "the window migration was stopped";
            break;
        }
        auto moved = migrate_window(moving, candidate, target_monitor, virtual_monitor,
                                    target_rect, virtual_rect);
        if (!moved) {
            failure = std::move(moved.error());
            break;
        }
    }

    WindowMigration migration;
    migration.services = services;
    migration.window_list = std::make_shared<WindowList>(std::move(*candidates));
    migration.target_monitor = target_monitor;
    migration.target_rect = target_rect;
    migration.active = true;
    if (!failure) {
        auto scanner = start_window_scanner(
            services, WindowScannerContext{migration.stop_flag, migration.window_list, target_rect,
                                           virtual_rect});
        if (scanner) {
            migration.scanner.emplace(std::move(*scanner));
            return migration;
        }
        failure = std::move(scanner.error());
    }
    // Rollback: return what was moved; the drop then has nothing left to do.
    const auto returned = return_windows(migration);
    if (!returned) {
        if (return_error != nullptr) {
            *return_error = returned.error();
        }
        return std::unexpected(*failure + "; rollback was incomplete: " + returned.error());
    }
    return std::unexpected(std::move(*failure));
}

std::vector<std::string> stop_window_scanner(WindowMigration& migration) {
    if (migration.stop_flag) {
        migration.stop_flag->request();
    }
    if (!migration.scanner) {
        return {};
    }
    WindowScannerHandle scanner = std::move(*migration.scanner);
    migration.scanner.reset();
    return scanner.join();
}

std::expected<void, std::string> return_windows(WindowMigration& migration) {
    std::vector<std::string> errors = stop_window_scanner(migration);
    {
        WindowList::Guard guard = migration.window_list->lock();
        if (guard.poisoned()) {
            errors.emplace_back(kPoisonedLockText);
        }
        std::vector<MigratedWindow>& windows = guard.windows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (!it->moved) {
                continue;
            }
            WindowWork work(migration.services, *it, errors);
            if (work.vanished() || !await_queued_request(work)) {
                continue;
            }
            if (it->was_maximized) {
                return_maximized_window(work, migration.target_monitor);
            } else {
                return_normal_window(work, migration.target_monitor);
            }
        }
    }
    migration.active = false;
    return collected(errors);
}

std::expected<void, std::string> finish_window_restore(
    WindowMigration& migration, const std::optional<DisplayRecord>& restored_target) {
    if (!restored_target) {
        return std::unexpected("restored target display could not be resolved by stable ID");
    }
    WindowSystemApi& system = *migration.services.system;
    migration.target_rect = restored_target->rect;
    const MonitorHandle monitor = system.monitor_from_rect(migration.target_rect);
    if (monitor == MonitorHandle::none) {
        return std::unexpected("restored target rectangle is not attached to a monitor");
    }
    migration.target_monitor = monitor;
    std::vector<std::string> errors = stop_window_scanner(migration);
    WindowList::Guard guard = migration.window_list->lock();
    if (guard.poisoned()) {
        errors.emplace_back(kPoisonedLockText);
    }
    std::vector<MigratedWindow>& windows = guard.windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        WindowWork work(migration.services, *it, errors);
        if (work.vanished()) {
            continue;
        }
        finish_one_window(work, monitor);
    }
    return collected(errors);
}

}  // namespace zarn
