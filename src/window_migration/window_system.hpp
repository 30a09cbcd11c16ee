#pragma once
// The top-level window calls the window migration makes, behind a small interface. Every call
// that can fail returns its result together with the thread's last error, read at once after the
// call (the real implementation clears it before each call, so a failure with last error 0 can be
// told apart from one with a code).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/system_error.hpp"
#include "display/display_record.hpp"

namespace zarn {

// Opaque handles of the system; zero is "none".
enum class WindowHandle : std::uintptr_t { none = 0 };
enum class MonitorHandle : std::uintptr_t { none = 0 };

struct WindowPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
};

// WINDOWPLACEMENT, 44 bytes on the system: length, flags, showCmd, ptMinPosition, ptMaxPosition,
// rcNormalPosition.
struct WindowPlacement {
    std::uint32_t length = 44;
    std::uint32_t flags = 0;
    std::uint32_t show_cmd = 0;
    WindowPoint min_position;
    WindowPoint max_position;
    DisplayRect normal_position;

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};
inline constexpr std::uint32_t kWindowPlacementLength = 44;

// WINDOWPLACEMENT flag: the system posts the placement to the window's thread instead of waiting
// for it, as SWP_ASYNCWINDOWPOS does for moves (a window whose thread hangs cannot hold the
// caller).
inline constexpr std::uint32_t kWpfAsyncWindowPlacement = 0x0004;
// WINDOWPLACEMENT flag of a minimised window: restoring it maximises it (it was minimised from the
// maximised state, or a placement asks for that).
inline constexpr std::uint32_t kWpfRestoreToMaximized = 0x0002;

// ShowWindow commands used here.
inline constexpr std::uint32_t kSwShowNormal = 1;
inline constexpr std::uint32_t kSwShowMinimized = 2;
inline constexpr std::uint32_t kSwShowMaximized = 3;
inline constexpr std::uint32_t kSwMinimize = 6;
inline constexpr std::uint32_t kSwShowMinNoActive = 7;
inline constexpr std::uint32_t kSwRestore = 9;

// SetWindowPos flags: SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS.
inline constexpr std::uint32_t kSwpNoZOrder = 0x0004;
inline constexpr std::uint32_t kSwpNoActivate = 0x0010;
inline constexpr std::uint32_t kSwpNoOwnerZOrder = 0x0200;
inline constexpr std::uint32_t kSwpAsyncWindowPos = 0x4000;
inline constexpr std::uint32_t kWindowMoveFlags =
    kSwpNoZOrder | kSwpNoActivate | kSwpNoOwnerZOrder | kSwpAsyncWindowPos;
static_assert(kWindowMoveFlags == 0x4214);

// Extended window styles read by the candidate test.
inline constexpr std::uint64_t kWsExToolWindow = 0x00000080;
inline constexpr std::uint64_t kWsExAppWindow = 0x00040000;
inline constexpr std::uint64_t kWsExNoActivate = 0x08000000;

// Win32 error codes the migration looks at.
inline constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;

// A call that reports success or failure, with the last error read right after it.
struct CallResult {
    bool ok = false;
    std::uint32_t last_error = 0;
};

template <class T>
struct ValueResult {
    bool ok = false;
    T value{};
    std::uint32_t last_error = 0;
};

// GetWindowThreadProcessId: the thread id is the return value (0 on failure); the process id
// starts at 0 and is whatever the call wrote.
struct WindowThreadProcess {
    std::uint32_t thread_id = 0;
    std::uint32_t process_id = 0;
};

// GetMonitorInfoW: the monitor's rectangle and its work area (without taskbar and application
// toolbars), both in screen coordinates.
struct MonitorAreas {
    DisplayRect monitor;
    DisplayRect work;

    friend bool operator==(const MonitorAreas&, const MonitorAreas&) = default;
};

// DwmGetWindowAttribute(DWMWA_CLOAKED): the HRESULT and the 4-byte value.
struct CloakedState {
    std::int32_t hresult = 0;
    std::uint32_t value = 0;
};

class WindowSystemApi {
public:
    virtual ~WindowSystemApi() = default;

    // EnumWindows; the callback returns true to go on. An exception thrown by the callback stops
    // the enumeration and is rethrown after the call returns.
    virtual CallResult enum_windows(const std::function<bool(WindowHandle)>& callback) = 0;
    virtual bool is_window(WindowHandle window) = 0;
    virtual bool is_window_visible(WindowHandle window) = 0;
    virtual bool is_iconic(WindowHandle window) = 0;
    virtual bool is_zoomed(WindowHandle window) = 0;
    // IsWindowArranged: whether the window is snapped to part of a display, a state like
    // maximised. None where the system lacks the call (before Windows 10 1903; it has no import
    // library and is looked up at run time).
    virtual std::optional<bool> is_window_arranged(WindowHandle window) = 0;
    virtual WindowHandle desktop_window() = 0;
    virtual WindowHandle shell_window() = 0;
    virtual std::uint32_t current_process_id() = 0;
    virtual WindowThreadProcess window_thread_process_id(WindowHandle window) = 0;
    // GetClassNameW into 256 UTF-16 units; the units copied, or failure.
    virtual ValueResult<std::u16string> class_name(WindowHandle window) = 0;
    virtual CloakedState cloaked(WindowHandle window) = 0;
    // GetWindowLongPtrW(GWL_EXSTYLE).
    virtual ValueResult<std::uint64_t> extended_style(WindowHandle window) = 0;
    // MonitorFromWindow / MonitorFromRect with MONITOR_DEFAULTTONULL.
    virtual MonitorHandle monitor_from_window(WindowHandle window) = 0;
    virtual MonitorHandle monitor_from_rect(const DisplayRect& rect) = 0;
    virtual ValueResult<MonitorAreas> monitor_areas(MonitorHandle monitor) = 0;
    virtual ValueResult<DisplayRect> window_rect(WindowHandle window) = 0;
    // GetWindowPlacement with the length set to 44. For a top-level window without
    // WS_EX_TOOLWINDOW the positions are in workspace coordinates: screen coordinates minus the
    // work-area inset of the monitor they lie on (rcWork's top-left corner minus rcMonitor's).
    // Only on the primary monitor, whose corner is 0,0, is that the offset from the corner of the
    // work area; a tool window's positions are screen coordinates.
    virtual ValueResult<WindowPlacement> window_placement(WindowHandle window) = 0;
    // SetWindowPlacement with the placement as given (its flags included).
    virtual CallResult set_window_placement(WindowHandle window,
                                            const WindowPlacement& placement) = 0;
    // SetWindowPos with no insert-after window.
    virtual CallResult set_window_pos(WindowHandle window, std::int32_t x, std::int32_t y,
                                      std::int32_t width, std::int32_t height,
                                      std::uint32_t flags) = 0;
    virtual CallResult show_window_async(WindowHandle window, std::uint32_t command) = 0;

    // The system error of a Win32 error code, as shown in messages.
    virtual SystemError system_error(std::uint32_t code) = 0;
};

}  // namespace zarn
