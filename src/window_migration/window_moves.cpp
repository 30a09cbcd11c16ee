/*
 * Finds the visible windows of other processes on a target monitor and moves them onto the virtual
 * display, waiting after each system call until the window shows the result.
 * enumerate_candidate_windows runs candidate_window_filter over each window the system lists and
 * keeps a MigratedWindow record for each one it accepts, holding its owner, class, rectangles,
 * placement and maximised and snapped state. migrate_window then checks that the record still
 * names the same window and takes the normal or the maximised path. Both paths measure the
 * window's offset from the target's corner and place it at that offset on the virtual rectangle.
 * They confirm each step through poll_window, and a wait that times out leaves a QueuedRequest on
 * the record naming the effect still expected.
 */
#include "window_migration/window_moves.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <thread>

#include "common/standard_stream.hpp"
#include "common/utf.hpp"

namespace zarn {
namespace {

using std::int32_t;
using std::int64_t;

// The taskbar and desktop window classes; a window of any of these classes is never a candidate,
// whatever its other properties.
constexpr std::array<std::string_view, 4> kShellClasses = {
    "Shell_TrayWnd", "Shell_SecondaryTrayWnd", "Progman", "WorkerW"};

// Two's complement subtraction and addition in 32 bits, wrapping on overflow.
int32_t wrap_sub(int32_t a, int32_t b) {
    // Going through unsigned makes overflow defined: wrap_sub(INT32_MIN, 1) gives INT32_MAX
    // instead of undefined behaviour.
    return static_cast<int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
// Same wrapping rule for addition: wrap_add(INT32_MAX, 1) gives INT32_MIN.
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Narrows a sum or difference computed in 64 bits; for example 2147483647 + 1 is out of range and
// gives nullopt, so the caller can report an overflow.
std::optional<int32_t> checked(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

// Width (or height) of a moved window: the smaller of the destination's and the window's extent,
// never below 1.
int32_t moved_extent(int32_t destination_extent, int32_t window_extent) {
    // Destination 1920 and window 2500 give 1920, and destination 1920 and window 800 give 800. A
    // zero or negative extent, from an empty or wrapped rectangle, becomes 1.
    const int32_t extent = std::min(destination_extent, window_extent);
    return extent < 2 ? 1 : extent;
}

// The system's description of a last-error code, used in every failure text below.
std::string error_text(WindowSystemApi& system, std::uint32_t code) {
    return system.system_error(code).display();
}

// Formats a rectangle as "left,top,right,bottom"; it is used only in the diagnostic of a maximised
// window that did not reach the virtual display.
std::string rect_text(const DisplayRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Exact, case-sensitive match against the four shell classes.
bool is_shell_class(std::string_view name) {
    return std::ranges::find(kShellClasses, name) != kShellClasses.end();
}

// A window that failed a call and turned out to be gone: its work ends without an error.
bool gone(WindowSystemApi& system, const MigratedWindow& window) {
    // Identity is checked again instead of relying on the failed call's code, so a reused handle
    // of another window does not count as gone.
    return !is_same_window(system, window);
}

}  // namespace

// Fills only the clock, the sleep and the warning writer, and only when they are empty; functions
// the caller supplied are kept as they are.
WindowMigrationServices with_default_services(WindowMigrationServices services) {
    if (!services.now) {
        services.now = [] { return WindowMigrationServices::Clock::now(); };
    }
    if (!services.sleep) {
        services.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    }
    if (!services.warning) {
        // The program's own standard error (a console gets the text as UTF-16); a failure
        // loses the line only.
        services.warning = [](std::string_view line) {
            (void)write_standard_line(StandardStream::error, line);
        };
    }
    return services;
}

// Produces text such as "window move failed: X (pid 42, class Y, maximized=false)", so every
// per-window error names its owner and state.
std::string with_window_context(std::string_view message, const MigratedWindow& window) {
    std::string text(message);
    text += " (pid ";
    text += std::to_string(window.process_id);
    text += ", class ";
    text += window.class_name;
    text += ", maximized=";
    text += window.was_maximized ? "true" : "false";
    text += ')';
    return text;
}

// An unreadable class name gives an empty string, not an error; the name is cut at the first NUL
// before conversion to UTF-8.
std::string read_class_name(WindowSystemApi& system, WindowHandle window) {
    ValueResult<std::u16string> name = system.class_name(window);
    if (!name.ok) {
        return {};
    }
    return utf16_to_utf8(until_nul(name.value));
}

// Enumeration callback: true goes on to the next window, false stops the enumeration. False is
// returned only after scan.error is set. The checks below skip a window without recording it, in
// this order: it is invisible, it is the desktop or shell window, it has no owning thread or
// belongs to this process, it is on another monitor, it is minimised, it has a shell class, it is
// cloaked, or it is a tool or no-activate window.
bool candidate_window_filter(WindowSystemApi& system, WindowHandle window, CandidateScan& scan) {
    if (!system.is_window_visible(window)) {
        return true;
    }
    if (window == scan.desktop_window || window == scan.shell_window) {
        return true;
    }
    const WindowThreadProcess owner = system.window_thread_process_id(window);
    // A zero thread id means the owner could not be read; such a window is skipped like one of
    // this process.
    if (owner.thread_id == 0 || owner.process_id == scan.own_process_id) {
        return true;
    }
    if (system.monitor_from_window(window) != scan.target_monitor) {
        return true;
    }
    if (system.is_iconic(window)) {
        return true;
    }
    std::string class_name = read_class_name(system, window);
    if (is_shell_class(class_name)) {
        return true;
    }
    const CloakedState cloak = system.cloaked(window);
    // A non-negative HRESULT means the query succeeded; only a successful query that reports
    // cloaking skips the window, and a failed query keeps it.
    if (cloak.hresult >= 0 && cloak.value != 0) {
        return true;
    }
    const std::uint64_t ex_style = system.extended_style(window).value;
    // A window with the app-window style is kept even when it also carries a tool or no-activate
    // style. The style value is read without checking the call's result.
    if ((ex_style & kWsExAppWindow) == 0 && (ex_style & (kWsExToolWindow | kWsExNoActivate)) != 0) {
        return true;
    }
    // Records the first real failure and returns false, which ends the enumeration at this window.
    const auto failure = [&](std::string_view call, std::uint32_t code) {
        scan.error = std::string(call) + " failed for pid " + std::to_string(owner.process_id) +
                     " class " + class_name + ": " + error_text(system, code);
        return false;
    };
    const ValueResult<DisplayRect> rect = system.window_rect(window);
    if (!rect.ok) {
        // A window closed since it was listed is no reason to fail the enumeration.
        return !system.is_window(window) || failure("GetWindowRect", rect.last_error);
    }
    // An empty or inverted outer rectangle is skipped without error.
    if (rect.value.right <= rect.value.left || rect.value.bottom <= rect.value.top) {
        return true;
    }
    const ValueResult<WindowPlacement> placement = system.window_placement(window);
    if (!placement.ok) {
        return !system.is_window(window) || failure("GetWindowPlacement", placement.last_error);
    }
    MigratedWindow found;
    found.class_name = std::move(class_name);
    found.hwnd = window;
    found.outer_rect = rect.value;
    found.process_id = owner.process_id;
    found.thread_id = owner.thread_id;
    found.placement = placement.value;
    // The maximised and snapped states are taken now, while the window is still on the target
    // monitor. `moved` stays false until migrate_window runs.
    found.was_maximized = system.is_zoomed(window);
    found.was_arranged = is_arranged(system, found, scan.target_monitor);
    found.moved = false;
    scan.windows.push_back(std::move(found));
    return true;
}

// The returned order is the enumeration order; start_window_migration moves windows in that order
// and return_windows walks them back from the last.
std::expected<std::vector<MigratedWindow>, std::string> enumerate_candidate_windows(
    WindowSystemApi& system, MonitorHandle target_monitor) {
    CandidateScan scan;
    scan.target_monitor = target_monitor;
    scan.own_process_id = system.current_process_id();
    scan.desktop_window = system.desktop_window();
    scan.shell_window = system.shell_window();
    const CallResult result = system.enum_windows(
        [&](WindowHandle window) { return candidate_window_filter(system, window, scan); });
    // scan.error is checked first: a callback that returned false stops the enumeration, and the
    // failed result that follows would otherwise hide the recorded text.
    if (scan.error) {
        return std::unexpected(std::move(*scan.error));
    }
    // A failed result with a zero last error is taken as a finished enumeration.
    if (!result.ok && result.last_error != 0) {
        return std::unexpected("EnumWindows failed: " + error_text(system, result.last_error));
    }
    return std::move(scan.windows);
}

// A handle can be reused by a later window, so identity also needs the recorded thread, process
// and class name to match. A window closed since it was recorded gives false.
bool is_same_window(WindowSystemApi& system, const MigratedWindow& window) {
    if (!system.is_window(window.hwnd)) {
        return false;
    }
    const WindowThreadProcess owner = system.window_thread_process_id(window.hwnd);
    if (owner.thread_id != window.thread_id || owner.process_id != window.process_id) {
        return false;
    }
    return read_class_name(system, window.hwnd) == window.class_name;
}

std::expected<DisplayRect, std::string> read_window_rect(WindowSystemApi& system,
                                                         const MigratedWindow& window) {
    const ValueResult<DisplayRect> rect = system.window_rect(window.hwnd);
    if (!rect.ok) {
        return std::unexpected(with_window_context(
            "GetWindowRect failed: " + error_text(system, rect.last_error), window));
    }
    return rect.value;
}

std::expected<WindowPlacement, std::string> read_window_placement(WindowSystemApi& system,
                                                                  const MigratedWindow& window) {
    const ValueResult<WindowPlacement> placement = system.window_placement(window.hwnd);
    if (!placement.ok) {
        return std::unexpected(with_window_context(
            "GetWindowPlacement failed: " + error_text(system, placement.last_error), window));
    }
    return placement.value;
}

// Each round checks identity first, then the condition, then the deadline and the stop request, so
// the condition is tested at least once. A condition met at the deadline still counts as met, and
// a stop request is reported as timed_out.
WaitOutcome poll_window(const WindowMigrationServices& services, const MigratedWindow& window,
                        const std::function<bool()>& condition) {
    const auto deadline = services.now() + kWindowWaitDeadline;
    for (;;) {
        if (!is_same_window(*services.system, window)) {
            return WaitOutcome::window_gone;
        }
        if (condition()) {
            return WaitOutcome::met;
        }
        if (services.now() >= deadline ||
            (services.stop != nullptr && services.stop->requested())) {
            return WaitOutcome::timed_out;
        }
        services.sleep(kWindowWaitPoll);
    }
}

WaitOutcome await_monitor(const WindowMigrationServices& services, const MigratedWindow& window,
                          MonitorHandle monitor) {
    return poll_window(services, window, [&] {
        return services.system->monitor_from_window(window.hwnd) == monitor;
    });
}

// The whole outer rectangle must match exactly; a failed read counts as not yet.
WaitOutcome await_outer_rect(const WindowMigrationServices& services, const MigratedWindow& window,
                             const DisplayRect& rect) {
    return poll_window(services, window, [&] {
        const ValueResult<DisplayRect> current = services.system->window_rect(window.hwnd);
        return current.ok && current.value == rect;
    });
}

// Compares the placement's normal position, which is in workspace coordinates, not the outer
// rectangle.
WaitOutcome await_normal_rect(const WindowMigrationServices& services, const MigratedWindow& window,
                              const DisplayRect& rect) {
    return poll_window(services, window, [&] {
        const ValueResult<WindowPlacement> current = services.system->window_placement(window.hwnd);
        return current.ok && current.value.normal_position == rect;
    });
}

WaitOutcome await_maximized(const WindowMigrationServices& services, const MigratedWindow& window) {
    return poll_window(services, window, [&] { return services.system->is_zoomed(window.hwnd); });
}

WaitOutcome await_not_maximized(const WindowMigrationServices& services,
                                const MigratedWindow& window) {
    return poll_window(services, window, [&] { return !services.system->is_zoomed(window.hwnd); });
}

WaitOutcome await_not_minimized(const WindowMigrationServices& services,
                                const MigratedWindow& window) {
    return poll_window(services, window, [&] { return !services.system->is_iconic(window.hwnd); });
}

// The wait_for_ wrappers fail only on timed_out; a window that vanished during the wait counts as
// done.
bool wait_for_monitor(const WindowMigrationServices& services, const MigratedWindow& window,
                      MonitorHandle monitor) {
    return await_monitor(services, window, monitor) != WaitOutcome::timed_out;
}

bool wait_for_outer_rect(const WindowMigrationServices& services, const MigratedWindow& window,
                         const DisplayRect& rect) {
    return await_outer_rect(services, window, rect) != WaitOutcome::timed_out;
}

bool wait_for_normal_rect(const WindowMigrationServices& services, const MigratedWindow& window,
                          const DisplayRect& rect) {
    return await_normal_rect(services, window, rect) != WaitOutcome::timed_out;
}

bool wait_for_maximized(const WindowMigrationServices& services, const MigratedWindow& window) {
    return await_maximized(services, window) != WaitOutcome::timed_out;
}

// Keeps the window's offset from the source corner, clamped so the window fits the destination.
// With source left 0, x 100, width 800 and destination 1920..3840, dx is 100, room is
// 3840-(800+1920)=1120, and new_x is 2020. An x of -50 clamps to offset 0 and gives 1920.
std::expected<WindowPoint, std::string> translate_window_origin(const MigratedWindow& window,
                                                                int32_t x, int32_t y, int32_t width,
                                                                int32_t height, int32_t source_left,
                                                                int32_t source_top,
                                                                const DisplayRect& destination) {
    const auto horizontal = [&] {
        return std::unexpected(
            with_window_context("horizontal window coordinate overflow", window));
    };
    const auto vertical = [&] {
        return std::unexpected(with_window_context("vertical window coordinate overflow", window));
    };
    // Both offsets from the source's edges first, so that a vertical offset that overflows is
    // named even when the horizontal position would overflow later.
    const std::optional<int32_t> dx = checked(static_cast<int64_t>(x) - source_left);
    if (!dx) {
        return horizontal();
    }
    const std::optional<int32_t> dy = checked(static_cast<int64_t>(y) - source_top);
    if (!dy) {
        return vertical();
    }
    // One axis: the offset clamped into [0, room], added to the destination's edge.
    const auto place = [](int32_t offset, int32_t extent, int32_t destination_start,
                          int32_t destination_end) {
        // A window wider than the destination gives a negative room, which becomes 0, so the
        // window is placed at the destination's left or top edge.
        const int32_t room =
            std::max(wrap_sub(destination_end, wrap_add(extent, destination_start)), 0);
        const int32_t clamped = offset < 0 ? 0 : std::min(offset, room);
        return checked(static_cast<int64_t>(destination_start) + clamped);
    };
    const std::optional<int32_t> new_x = place(*dx, width, destination.left, destination.right);
    if (!new_x) {
        return horizontal();
    }
    const std::optional<int32_t> new_y = place(*dy, height, destination.top, destination.bottom);
    if (!new_y) {
        return vertical();
    }
    return WindowPoint{*new_x, *new_y};
}

// Adds the asynchronous flag to a copy of the placement, so the caller's copy keeps its own flags
// and the call does not wait on the window's thread.
CallResult set_window_placement_async(WindowSystemApi& system, WindowHandle window,
                                      WindowPlacement placement) {
    placement.flags |= kWpfAsyncWindowPlacement;
    return system.set_window_placement(window, placement);
}

// Offset of the work area from the monitor's corner; a 40-pixel taskbar at the top gives (0,40).
// Tool windows get (0,0) because their normal position is in screen coordinates.
std::expected<WindowPoint, std::string> workspace_inset(WindowSystemApi& system,
                                                        const MigratedWindow& window,
                                                        MonitorHandle monitor) {
    if ((system.extended_style(window.hwnd).value & kWsExToolWindow) != 0) {
        return WindowPoint{0, 0};
    }
    const ValueResult<MonitorAreas> areas = system.monitor_areas(monitor);
    if (!areas.ok) {
        return std::unexpected(with_window_context(
            "GetMonitorInfoW failed: " + error_text(system, areas.last_error), window));
    }
    return WindowPoint{wrap_sub(areas.value.work.left, areas.value.monitor.left),
                       wrap_sub(areas.value.work.top, areas.value.monitor.top)};
}

// The system's answer is used when it has one. Otherwise a window that is neither maximised nor
// minimised counts as snapped when its normal position, shifted into screen coordinates, differs
// from its outer rectangle. An unreadable monitor gives false.
bool is_arranged(WindowSystemApi& system, const MigratedWindow& window, MonitorHandle monitor) {
    if (const std::optional<bool> arranged = system.is_window_arranged(window.hwnd)) {
        return *arranged;
    }
    if (window.was_maximized || system.is_iconic(window.hwnd)) {
        return false;
    }
    const auto inset = workspace_inset(system, window, monitor);
    if (!inset) {
        return false;
    }
    const DisplayRect& normal = window.placement.normal_position;
    const DisplayRect normal_on_screen{
        wrap_add(normal.left, inset->x), wrap_add(normal.top, inset->y),
        wrap_add(normal.right, inset->x), wrap_add(normal.bottom, inset->y)};
    return normal_on_screen != window.outer_rect;
}

namespace {

// Sizes the window to fit the virtual display, keeps its offset from the target's corner, moves it
// with one call and waits until the system reports it on the virtual monitor.
std::expected<void, std::string> migrate_normal_window(const WindowMigrationServices& services,
                                                       MigratedWindow& window,
                                                       MonitorHandle virtual_monitor,
                                                       const DisplayRect& target_rect,
                                                       const DisplayRect& virtual_rect) {
    WindowSystemApi& system = *services.system;
    const DisplayRect& outer = window.outer_rect;
    const int32_t width = moved_extent(wrap_sub(virtual_rect.right, virtual_rect.left),
                                       wrap_sub(outer.right, outer.left));
    const int32_t height = moved_extent(wrap_sub(virtual_rect.bottom, virtual_rect.top),
                                        wrap_sub(outer.bottom, outer.top));
    const auto origin = translate_window_origin(window, outer.left, outer.top, width, height,
                                                target_rect.left, target_rect.top, virtual_rect);
    if (!origin) {
        return std::unexpected(origin.error());
    }
    const CallResult moved =
        system.set_window_pos(window.hwnd, origin->x, origin->y, width, height, kWindowMoveFlags);
    // A failed call with a zero last error is treated as a move that took place; a failure on a
    // window that has since vanished is success.
    if (!moved.ok && moved.last_error != 0) {
        if (gone(system, window)) {
            return {};
        }
        return std::unexpected(with_window_context(
            "window move failed: " + error_text(system, moved.last_error), window));
    }
    // On a timeout the move may still land later, so the record keeps the expected effect.
    // window_gone is not a failure here.
    if (await_monitor(services, window, virtual_monitor) == WaitOutcome::timed_out) {
        window.queued = QueuedRequest{QueuedRequest::Effect::on_monitor, virtual_monitor};
        return std::unexpected(
            with_window_context("window did not move to the virtual display", window));
    }
    return {};
}

// Works in three phases. It restores the window on the target and reads its restored geometry. It
// writes a translated normal position with the restore command and waits for the virtual monitor.
// It then re-applies the recorded flags and show command and waits for the window to be maximised
// there.
std::expected<void, std::string> migrate_maximized_window(const WindowMigrationServices& services,
                                                          MigratedWindow& window,
                                                          MonitorHandle target_monitor,
                                                          MonitorHandle virtual_monitor,
                                                          const DisplayRect& target_rect,
                                                          const DisplayRect& virtual_rect) {
    WindowSystemApi& system = *services.system;
    const auto fail = [&](std::string message) -> std::expected<void, std::string> {
        return std::unexpected(with_window_context(message, window));
    };
    const std::string unstable = "window could not enter a stable restored state for migration";

    (void)system.show_window_async(window.hwnd, kSwRestore);
    // window_gone means the window closed; its migration ends without an error.
    WaitOutcome outcome = await_not_maximized(services, window);
    if (outcome == WaitOutcome::timed_out) {
        window.queued = QueuedRequest{QueuedRequest::Effect::restored, MonitorHandle::none};
        return fail(unstable);
    }
    if (outcome == WaitOutcome::window_gone) {
        return {};
    }
    // The translation below measures from the target's corner, so the restored window must first
    // be on the target monitor.
    outcome = await_monitor(services, window, target_monitor);
    if (outcome == WaitOutcome::timed_out) {
        return fail(unstable);
    }
    if (outcome == WaitOutcome::window_gone) {
        return {};
    }

    auto rect = read_window_rect(system, window);
    if (!rect) {
        return gone(system, window) ? std::expected<void, std::string>{}
                                    : std::unexpected(rect.error());
    }
    // The record now holds the restored rectangle in place of the maximised one.
    window.outer_rect = *rect;
    auto working = read_window_placement(system, window);
    if (!working) {
        return gone(system, window) ? std::expected<void, std::string>{}
                                    : std::unexpected(working.error());
    }

    // The normal rectangle is in workspace coordinates of the target's work area (screen
    // coordinates for a tool window): translated in screen coordinates, then taken into the
    // virtual display's workspace coordinates.
    const auto source_inset = workspace_inset(system, window, target_monitor);
    if (!source_inset) {
        return std::unexpected(source_inset.error());
    }
    const auto destination_inset = workspace_inset(system, window, virtual_monitor);
    if (!destination_inset) {
        return std::unexpected(destination_inset.error());
    }
    // With target (0,0,1920,1080), virtual (1920,0,3840,1080), normal (100,50,900,650), source
    // inset (0,40) and destination inset (0,0), the size is 800x600 and the screen origin
    // (100,90). The new normal position is (2020,90,2820,690).
    const DisplayRect normal = working->normal_position;
    const int32_t width = moved_extent(wrap_sub(virtual_rect.right, virtual_rect.left),
                                       wrap_sub(normal.right, normal.left));
    const int32_t height = moved_extent(wrap_sub(virtual_rect.bottom, virtual_rect.top),
                                        wrap_sub(normal.bottom, normal.top));
    const auto origin = translate_window_origin(
        window, wrap_add(normal.left, source_inset->x), wrap_add(normal.top, source_inset->y),
        width, height, target_rect.left, target_rect.top, virtual_rect);
    if (!origin) {
        return std::unexpected(origin.error());
    }
    const int32_t new_left = wrap_sub(origin->x, destination_inset->x);
    const int32_t new_top = wrap_sub(origin->y, destination_inset->y);
    working->normal_position =
        DisplayRect{new_left, new_top, wrap_add(new_left, width), wrap_add(new_top, height)};
    // The first placement keeps the window restored, so it lands on the virtual display before it
    // is maximised again.
    working->show_cmd = kSwRestore;
    CallResult placed = set_window_placement_async(system, window.hwnd, *working);
    if (!placed.ok) {
        if (gone(system, window)) {
            return {};
        }
        return fail("restored window move failed: " + error_text(system, placed.last_error));
    }
    (void)system.show_window_async(window.hwnd, kSwRestore);
    outcome = await_monitor(services, window, virtual_monitor);
    if (outcome == WaitOutcome::window_gone) {
        return {};
    }
    if (outcome == WaitOutcome::timed_out) {
        window.queued = QueuedRequest{QueuedRequest::Effect::on_monitor, virtual_monitor};
        // Extra detail for the error text; a rectangle or placement that cannot be read shows as a
        // default DisplayRect.
        const ValueResult<DisplayRect> now_rect = system.window_rect(window.hwnd);
        const ValueResult<WindowPlacement> now_placement = system.window_placement(window.hwnd);
        const DisplayRect outer = now_rect.ok ? now_rect.value : DisplayRect{};
        const DisplayRect now_normal =
            now_placement.ok ? now_placement.value.normal_position : DisplayRect{};
        return fail("restored window did not move to the virtual display (outer=" +
                    rect_text(outer) + ", normal=" + rect_text(now_normal) + ")");
    }

    // The recorded flags and show command bring back the maximised state;
    // set_window_placement_async adds the asynchronous flag to them again.
    working->flags = window.placement.flags;
    working->show_cmd = window.placement.show_cmd;
    placed = set_window_placement_async(system, window.hwnd, *working);
    if (!placed.ok) {
        if (gone(system, window)) {
            return {};
        }
        return fail("window state move failed: " + error_text(system, placed.last_error));
    }
    (void)system.show_window_async(window.hwnd, window.placement.show_cmd);
    // When the window is maximised again, it must also be reported on the virtual monitor. A
    // timeout in either wait fails, and window_gone ends without an error.
    outcome = await_maximized(services, window);
    if (outcome == WaitOutcome::timed_out) {
        window.queued = QueuedRequest{QueuedRequest::Effect::maximized_on_monitor, virtual_monitor};
    } else if (outcome == WaitOutcome::met) {
        outcome = await_monitor(services, window, virtual_monitor);
    }
    if (outcome == WaitOutcome::timed_out) {
        return fail("window did not restore its state on the virtual display");
    }
    return {};
}

}  // namespace

// A record that no longer matches its window is skipped without error. `moved` is set before any
// attempt, so a window left halfway still counts as moved, and any earlier queued request is
// cleared.
std::expected<void, std::string> migrate_window(const WindowMigrationServices& services,
                                                MigratedWindow& window,
                                                MonitorHandle target_monitor,
                                                MonitorHandle virtual_monitor,
                                                const DisplayRect& target_rect,
                                                const DisplayRect& virtual_rect) {
    if (!is_same_window(*services.system, window)) {
        return {};
    }
    window.moved = true;
    window.queued.reset();
    if (window.was_maximized) {
        return migrate_maximized_window(services, window, target_monitor, virtual_monitor,
                                        target_rect, virtual_rect);
    }
    return migrate_normal_window(services, window, virtual_monitor, target_rect, virtual_rect);
}

}  // namespace zarn
