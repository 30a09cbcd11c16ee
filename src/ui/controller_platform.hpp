#pragma once
// What the Quick Access controller needs of the operating system besides the UI toolkit: the
// single-instance guard, the shutdown listener, the wait for the mapping worker's end, and the
// flyout's placement and focus queries. Implemented with Win32 calls (src/ui/*_win32.cpp,
// src/win32_flyout) and by fakes in tests.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/flyout_placement.hpp"

namespace zarn {

// The held single-instance guard (the tray mutex); released when dropped.
class TrayInstanceGuard {
public:
    virtual ~TrayInstanceGuard() = default;
};

// Set once by a thread at its very end; waited for by the thread that joins it.
class ThreadEndSignal {
public:
    virtual ~ThreadEndSignal() = default;
    virtual void notify_ended() noexcept = 0;
};

class ControllerPlatform {
public:
    virtual ~ControllerPlatform() = default;

    // The guard, or nothing when another controller of this session holds it already.
    // Error: "CreateMutexW(tray) failed: " + system error.
    [[nodiscard]] virtual std::expected<std::unique_ptr<TrayInstanceGuard>, std::string>
    acquire_tray_instance() = 0;

    // Creates the shutdown event and starts the detached listener thread, which waits for the
    // event, closes it and calls `on_signal` once. Errors: "CreateEventW(shutdown) failed: " +
    // system error, "failed to start shutdown listener: " + cause.
    [[nodiscard]] virtual std::expected<void, std::string> start_shutdown_listener(
        std::function<void()> on_signal) = 0;

    [[nodiscard]] virtual std::shared_ptr<ThreadEndSignal> make_thread_end_signal() = 0;
    // Waits until the signal is set. Messages that other threads send to this thread's windows
    // are answered meanwhile (a thread that broadcasts to every top-level window would wait for
    // this one forever otherwise); nothing posted is dispatched.
    virtual void wait_for_thread_end(ThreadEndSignal& signal) = 0;
};

// The monitor nearest to a point: its rectangle and its work area.
struct MonitorAreas {
    DisplayRect monitor;
    DisplayRect work_area;
};

// Native window handles travel as integers (Qt's WId, Win32's HWND).
using NativeWindow = std::uintptr_t;

class FlyoutPlatform {
public:
    virtual ~FlyoutPlatform() = default;

    [[nodiscard]] virtual std::optional<ScreenPoint> cursor_position() = 0;
    [[nodiscard]] virtual std::optional<MonitorAreas> monitor_nearest(ScreenPoint point) = 0;
    // The process of the foreground window's thread; nothing when no window is in the
    // foreground.
    [[nodiscard]] virtual std::optional<std::uint32_t> foreground_process_id() = 0;
    [[nodiscard]] virtual std::uint32_t current_process_id() = 0;
    // Result ignored, as the system may refuse.
    virtual void set_foreground(NativeWindow window) = 0;
    // Moves the window's top-left corner (physical pixels) without resizing, reordering or
    // activating it.
    virtual void move_window(NativeWindow window, ScreenPoint top_left) = 0;
    // The window's rectangle in physical pixels; nothing when the system cannot tell.
    [[nodiscard]] virtual std::optional<DisplayRect> window_rect(NativeWindow window) = 0;
    // Round corners (refused before Windows 11, ignored), kept off the taskbar and Alt+Tab.
    virtual void apply_window_attributes(NativeWindow window) = 0;
};

}  // namespace zarn
