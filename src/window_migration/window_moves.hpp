#pragma once
// Candidate windows of a display and the move of one window onto the virtual display: the record
// kept per window, the enumeration and its filter, the same-window test, the readers, the
// bounded waits and the coordinate translation.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/stop_signal.hpp"
#include "display/display_record.hpp"
#include "window_migration/window_system.hpp"

namespace zarn {

// What the window migration needs from its surroundings: the window calls, a monotonic clock
// and a sleep for the polling waits, the scanner's pause and where warnings go.
struct WindowMigrationServices {
    using Clock = std::chrono::steady_clock;

    std::shared_ptr<WindowSystemApi> system;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep;  // defaults to the thread's sleep
    // Pause of the window scanner between passes; a stop request ends it early.
    std::chrono::milliseconds scanner_pause{250};
    // Receives one whole warning line, without its line break; defaults to standard error.
    std::function<void(std::string_view)> warning;
    // While the windows are moved at the start: a stop request ends every wait as its deadline
    // would. Never set for the scanner, the return and the final restore.
    StopSignal* stop = nullptr;
};

// Fills the clock, the sleep and the warning writer where they are empty.
[[nodiscard]] WindowMigrationServices with_default_services(WindowMigrationServices services);

// The polling rule of every wait: deadline 1.5 s after the first poll, 20 ms between polls.
inline constexpr std::chrono::milliseconds kWindowWaitDeadline{1500};
inline constexpr std::chrono::milliseconds kWindowWaitPoll{20};

// A request of the start that the window's thread may still hold: its wait ran out, or a stop
// ended it, before its effect was seen. Requests to a window's thread are handled in the order
// they were made, so once this one's effect shows, every earlier one was handled too.
struct QueuedRequest {
    enum class Effect {
        restored,              // the restore before a maximised window's move: not maximised
        on_monitor,            // the move: the window stands on `monitor`
        maximized_on_monitor,  // the maximise after the move: maximised on `monitor`
    };
    Effect effect = Effect::on_monitor;
    MonitorHandle monitor = MonitorHandle::none;

    friend bool operator==(const QueuedRequest&, const QueuedRequest&) = default;
};

// One top-level window found on the target display.
struct MigratedWindow {
    std::string class_name;  // empty when GetClassNameW failed
    WindowHandle hwnd = WindowHandle::none;
    DisplayRect outer_rect;  // a maximised window's restored rectangle once it was moved
    std::uint32_t process_id = 0;
    std::uint32_t thread_id = 0;
    WindowPlacement placement;  // as found
    bool was_maximized = false;
    // Snapped to part of the display when found: `outer_rect` is where it stood, while the
    // placement's normal rectangle is the one from before the snap.
    bool was_arranged = false;
    bool moved = false;
    // Set by `migrate_window` when a request it made was not seen handled: until its effect
    // shows, the window has not left where it was found although its thread will move it.
    std::optional<QueuedRequest> queued;

    friend bool operator==(const MigratedWindow&, const MigratedWindow&) = default;
};

// The state the enumeration hands to its filter.
struct CandidateScan {
    std::vector<MigratedWindow> windows;
    std::optional<std::string> error;
    MonitorHandle target_monitor = MonitorHandle::none;
    std::uint32_t own_process_id = 0;
    // The desktop and shell windows, read once per enumeration.
    WindowHandle desktop_window = WindowHandle::none;
    WindowHandle shell_window = WindowHandle::none;
};

// "{message} (pid {process_id}, class {class_name}, maximized={true|false})".
[[nodiscard]] std::string with_window_context(std::string_view message,
                                              const MigratedWindow& window);

// The class name as text (unpaired surrogates become U+FFFD); empty when the call fails.
[[nodiscard]] std::string read_class_name(WindowSystemApi& system, WindowHandle window);

// Every current candidate on the target display, in the system's enumeration order.
[[nodiscard]] std::expected<std::vector<MigratedWindow>, std::string> enumerate_candidate_windows(
    WindowSystemApi& system, MonitorHandle target_monitor);

// The enumeration's callback: true to go on; false only after storing an error in the scan.
bool candidate_window_filter(WindowSystemApi& system, WindowHandle window, CandidateScan& scan);

// The recorded window still exists and has the recorded thread, process and class.
[[nodiscard]] bool is_same_window(WindowSystemApi& system, const MigratedWindow& window);

[[nodiscard]] std::expected<DisplayRect, std::string> read_window_rect(
    WindowSystemApi& system, const MigratedWindow& window);
[[nodiscard]] std::expected<WindowPlacement, std::string> read_window_placement(
    WindowSystemApi& system, const MigratedWindow& window);

// How a wait ended: its condition held, the window is no longer the same window, or time ran out.
enum class WaitOutcome { met, window_gone, timed_out };

// Polls `condition` under the waiting rule, asking is_same_window first on every poll; a stop
// request in the services times it out at once.
[[nodiscard]] WaitOutcome poll_window(const WindowMigrationServices& services,
                                      const MigratedWindow& window,
                                      const std::function<bool()>& condition);

// The bounded waits: true when the condition was met or the window is gone, false on time-out.
[[nodiscard]] bool wait_for_monitor(const WindowMigrationServices& services,
                                    const MigratedWindow& window, MonitorHandle monitor);
[[nodiscard]] bool wait_for_outer_rect(const WindowMigrationServices& services,
                                       const MigratedWindow& window, const DisplayRect& rect);
[[nodiscard]] bool wait_for_normal_rect(const WindowMigrationServices& services,
                                        const MigratedWindow& window, const DisplayRect& rect);
[[nodiscard]] bool wait_for_maximized(const WindowMigrationServices& services,
                                      const MigratedWindow& window);

// The same as poll_window, one condition each.
[[nodiscard]] WaitOutcome await_monitor(const WindowMigrationServices& services,
                                        const MigratedWindow& window, MonitorHandle monitor);
[[nodiscard]] WaitOutcome await_outer_rect(const WindowMigrationServices& services,
                                           const MigratedWindow& window, const DisplayRect& rect);
[[nodiscard]] WaitOutcome await_normal_rect(const WindowMigrationServices& services,
                                            const MigratedWindow& window, const DisplayRect& rect);
[[nodiscard]] WaitOutcome await_maximized(const WindowMigrationServices& services,
                                          const MigratedWindow& window);
[[nodiscard]] WaitOutcome await_not_maximized(const WindowMigrationServices& services,
                                              const MigratedWindow& window);
[[nodiscard]] WaitOutcome await_not_minimized(const WindowMigrationServices& services,
                                              const MigratedWindow& window);

// Keeps the window's offset from the source display's top-left corner, clamped so that a window
// of the given size fits into the destination; fails on 32-bit overflow.
[[nodiscard]] std::expected<WindowPoint, std::string> translate_window_origin(
    const MigratedWindow& window, std::int32_t x, std::int32_t y, std::int32_t width,
    std::int32_t height, std::int32_t source_left, std::int32_t source_top,
    const DisplayRect& destination);

// SetWindowPlacement posted to the window's thread (the placement's flags plus
// WPF_ASYNCWINDOWPLACEMENT): a window whose thread does not answer cannot hold the caller; the
// waits that follow observe the effect.
CallResult set_window_placement_async(WindowSystemApi& system, WindowHandle window,
                                      WindowPlacement placement);

// How far the monitor's work area lies inside its top-left corner: workspace coordinates on that
// monitor plus this give screen coordinates. Zero for a tool window, whose placement is in screen
// coordinates; fails with "GetMonitorInfoW failed: {error}" + context.
[[nodiscard]] std::expected<WindowPoint, std::string> workspace_inset(WindowSystemApi& system,
                                                                      const MigratedWindow& window,
                                                                      MonitorHandle monitor);

// Whether a window found on `monitor` with this outer rectangle, placement and maximised state is
// arranged (snapped): IsWindowArranged where the system has it; elsewhere a window neither
// minimised nor maximised whose normal rectangle, in screen coordinates, differs from its outer
// rectangle (a work area that cannot be read counts as not arranged).
[[nodiscard]] bool is_arranged(WindowSystemApi& system, const MigratedWindow& window,
                               MonitorHandle monitor);

// Moves the window from the target display onto the virtual display and waits until it is there.
// A window that is gone (before or during the move) is left alone and counts as success. A wait
// that ends without its effect (time-out or stop request) leaves that request in `queued`, which
// the move starts empty.
[[nodiscard]] std::expected<void, std::string> migrate_window(
    const WindowMigrationServices& services, MigratedWindow& window, MonitorHandle target_monitor,
    MonitorHandle virtual_monitor, const DisplayRect& target_rect, const DisplayRect& virtual_rect);

}  // namespace zarn
