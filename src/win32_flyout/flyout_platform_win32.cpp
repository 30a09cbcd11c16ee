#include "win32_flyout/flyout_platform_win32.hpp"

#include <dwmapi.h>
#include <windows.h>

namespace zarn {

namespace {

// DWMWA_WINDOW_CORNER_PREFERENCE and DWMWCP_ROUND; older SDK headers lack both.
constexpr DWORD kCornerPreferenceAttribute = 33;
constexpr DWORD kRoundCorners = 2;

DisplayRect from_rect(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

HWND to_hwnd(NativeWindow window) {
    return reinterpret_cast<HWND>(window);
}

class Win32FlyoutPlatform final : public FlyoutPlatform {
public:
    std::optional<ScreenPoint> cursor_position() override {
        POINT point{};
        if (!::GetCursorPos(&point)) {
            return std::nullopt;
        }
        return ScreenPoint{point.x, point.y};
    }

    std::optional<MonitorAreas> monitor_nearest(ScreenPoint point) override {
        HMONITOR monitor = ::MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONEAREST);
        if (monitor == nullptr) {
            return std::nullopt;
        }
        MONITORINFO info{};
        static_assert(sizeof(MONITORINFO) == 40);
        info.cbSize = sizeof(info);
        if (!::GetMonitorInfoW(monitor, &info)) {
            return std::nullopt;
        }
        return MonitorAreas{from_rect(info.rcMonitor), from_rect(info.rcWork)};
    }

    std::optional<std::uint32_t> foreground_process_id() override {
        HWND foreground = ::GetForegroundWindow();
        if (foreground == nullptr) {
            return std::nullopt;
        }
        DWORD process = 0;
        if (::GetWindowThreadProcessId(foreground, &process) == 0) {
            return std::nullopt;
        }
        return process;
    }

    std::uint32_t current_process_id() override { return ::GetCurrentProcessId(); }

    void set_foreground(NativeWindow window) override {
        (void)::SetForegroundWindow(to_hwnd(window));
    }

    void move_window(NativeWindow window, ScreenPoint top_left) override {
        (void)::SetWindowPos(to_hwnd(window), nullptr, top_left.x, top_left.y, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }

    std::optional<DisplayRect> window_rect(NativeWindow window) override {
        RECT rect{};
        if (!::GetWindowRect(to_hwnd(window), &rect)) {
            return std::nullopt;
        }
        return from_rect(rect);
    }

    void apply_window_attributes(NativeWindow window) override {
        HWND hwnd = to_hwnd(window);
        const DWORD corners = kRoundCorners;
        // Windows 10 does not know the attribute and refuses it; square corners are fine there.
        (void)::DwmSetWindowAttribute(hwnd, kCornerPreferenceAttribute, &corners, sizeof(corners));
        // A tool window without the app-window style is listed neither on the taskbar nor in
        // Alt+Tab.
        const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
        const LONG_PTR wanted = (style | WS_EX_TOOLWINDOW) & ~LONG_PTR{WS_EX_APPWINDOW};
        if (wanted != style) {
            (void)::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, wanted);
            (void)::SetWindowPos(
                hwnd, nullptr, 0, 0, 0, 0,
                SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
    }
};

}  // namespace

std::unique_ptr<FlyoutPlatform> new_win32_flyout_platform() {
    return std::make_unique<Win32FlyoutPlatform>();
}

}  // namespace zarn
