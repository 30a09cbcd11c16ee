#include "window_migration/window_system_win32.hpp"

#include <windows.h>

#include <dwmapi.h>

#include <array>
#include <exception>

#include "common/system_error_win32.hpp"

namespace zarn {
namespace {

static_assert(sizeof(WINDOWPLACEMENT) == kWindowPlacementLength);
static_assert(kSwShowNormal == SW_SHOWNORMAL && kSwShowMinimized == SW_SHOWMINIMIZED &&
              kSwShowMaximized == SW_SHOWMAXIMIZED && kSwMinimize == SW_MINIMIZE &&
              kSwShowMinNoActive == SW_SHOWMINNOACTIVE && kSwRestore == SW_RESTORE);
static_assert(kSwpNoZOrder == SWP_NOZORDER && kSwpNoActivate == SWP_NOACTIVATE &&
              kSwpNoOwnerZOrder == SWP_NOOWNERZORDER && kSwpAsyncWindowPos == SWP_ASYNCWINDOWPOS);
static_assert(kWsExToolWindow == WS_EX_TOOLWINDOW && kWsExAppWindow == WS_EX_APPWINDOW &&
              kWsExNoActivate == WS_EX_NOACTIVATE);
static_assert(kErrorInvalidWindowHandle == ERROR_INVALID_WINDOW_HANDLE);
static_assert(kWpfAsyncWindowPlacement == WPF_ASYNCWINDOWPLACEMENT);

HWND to_hwnd(WindowHandle window) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}
WindowHandle from_hwnd(HWND window) {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}
MonitorHandle from_hmonitor(HMONITOR monitor) {
    return static_cast<MonitorHandle>(reinterpret_cast<std::uintptr_t>(monitor));
}
HMONITOR to_hmonitor(MonitorHandle monitor) {
    return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(monitor));
}
RECT to_rect(const DisplayRect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}
DisplayRect from_rect(const RECT& r) {
    return DisplayRect{r.left, r.top, r.right, r.bottom};
}

CallResult call_result(BOOL ok) {
    const DWORD error = ::GetLastError();
    return CallResult{ok != FALSE, error};
}

// EnumWindows' callback state: the caller's callable and an exception it threw.
struct Enumeration {
    const std::function<bool(WindowHandle)>* callback = nullptr;
    std::exception_ptr failure;
};

BOOL CALLBACK enumeration_trampoline(HWND window, LPARAM param) noexcept {
    auto& enumeration = *reinterpret_cast<Enumeration*>(param);
    try {
        return (*enumeration.callback)(from_hwnd(window)) ? TRUE : FALSE;
    } catch (...) {
        enumeration.failure = std::current_exception();
        return FALSE;
    }
}

// IsWindowArranged has no import library; its shape is IsZoomed's.
using IsWindowArrangedFunction = BOOL(WINAPI*)(HWND);

}  // namespace

Win32WindowSystem::Win32WindowSystem(const char* arranged_export) {
    // user32 is loaded: the program imports it.
    if (HMODULE user32 = ::GetModuleHandleW(L"user32.dll"); user32 != nullptr) {
        is_window_arranged_ =
            reinterpret_cast<std::uintptr_t>(::GetProcAddress(user32, arranged_export));
    }
}

CallResult Win32WindowSystem::enum_windows(const std::function<bool(WindowHandle)>& callback) {
    Enumeration enumeration{&callback, nullptr};
    ::SetLastError(0);
    const BOOL ok = ::EnumWindows(enumeration_trampoline, reinterpret_cast<LPARAM>(&enumeration));
    const CallResult result = call_result(ok);
    if (enumeration.failure) {
        std::rethrow_exception(enumeration.failure);
    }
    return result;
}

bool Win32WindowSystem::is_window(WindowHandle window) {
    return ::IsWindow(to_hwnd(window)) != FALSE;
}

bool Win32WindowSystem::is_window_visible(WindowHandle window) {
    return ::IsWindowVisible(to_hwnd(window)) != FALSE;
}

bool Win32WindowSystem::is_iconic(WindowHandle window) {
    return ::IsIconic(to_hwnd(window)) != FALSE;
}

bool Win32WindowSystem::is_zoomed(WindowHandle window) {
    return ::IsZoomed(to_hwnd(window)) != FALSE;
}

std::optional<bool> Win32WindowSystem::is_window_arranged(WindowHandle window) {
    if (is_window_arranged_ == 0) {
        return std::nullopt;
    }
    const auto function = reinterpret_cast<IsWindowArrangedFunction>(is_window_arranged_);
    return function(to_hwnd(window)) != FALSE;
}

WindowHandle Win32WindowSystem::desktop_window() {
    return from_hwnd(::GetDesktopWindow());
}

WindowHandle Win32WindowSystem::shell_window() {
    return from_hwnd(::GetShellWindow());
}

std::uint32_t Win32WindowSystem::current_process_id() {
    return ::GetCurrentProcessId();
}

WindowThreadProcess Win32WindowSystem::window_thread_process_id(WindowHandle window) {
    // The process id starts at 0: for a dead handle the call leaves it untouched.
    DWORD process_id = 0;
    const DWORD thread_id = ::GetWindowThreadProcessId(to_hwnd(window), &process_id);
    return WindowThreadProcess{thread_id, process_id};
}

ValueResult<std::u16string> Win32WindowSystem::class_name(WindowHandle window) {
    std::array<wchar_t, 256> buffer{};
    ::SetLastError(0);
    const int length =
        ::GetClassNameW(to_hwnd(window), buffer.data(), static_cast<int>(buffer.size()));
    const DWORD error = ::GetLastError();
    if (length <= 0) {
        return {false, {}, error};
    }
    return {true, std::u16string(buffer.begin(), buffer.begin() + length), error};
}

CloakedState Win32WindowSystem::cloaked(WindowHandle window) {
    DWORD value = 0;
    const HRESULT result =
        ::DwmGetWindowAttribute(to_hwnd(window), DWMWA_CLOAKED, &value, sizeof(value));
    return CloakedState{result, value};
}

ValueResult<std::uint64_t> Win32WindowSystem::extended_style(WindowHandle window) {
    ::SetLastError(0);
    const LONG_PTR style = ::GetWindowLongPtrW(to_hwnd(window), GWL_EXSTYLE);
    const DWORD error = ::GetLastError();
    return {style != 0 || error == 0, static_cast<std::uint64_t>(style), error};
}

MonitorHandle Win32WindowSystem::monitor_from_window(WindowHandle window) {
    return from_hmonitor(::MonitorFromWindow(to_hwnd(window), MONITOR_DEFAULTTONULL));
}

MonitorHandle Win32WindowSystem::monitor_from_rect(const DisplayRect& rect) {
    const RECT r = to_rect(rect);
    return from_hmonitor(::MonitorFromRect(&r, MONITOR_DEFAULTTONULL));
}

ValueResult<MonitorAreas> Win32WindowSystem::monitor_areas(MonitorHandle monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::SetLastError(0);
    const CallResult result = call_result(::GetMonitorInfoW(to_hmonitor(monitor), &info));
    return {result.ok, MonitorAreas{from_rect(info.rcMonitor), from_rect(info.rcWork)},
            result.last_error};
}

ValueResult<DisplayRect> Win32WindowSystem::window_rect(WindowHandle window) {
    RECT r{};
    ::SetLastError(0);
    const CallResult result = call_result(::GetWindowRect(to_hwnd(window), &r));
    return {result.ok, from_rect(r), result.last_error};
}

ValueResult<WindowPlacement> Win32WindowSystem::window_placement(WindowHandle window) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(WINDOWPLACEMENT);
    ::SetLastError(0);
    const CallResult result = call_result(::GetWindowPlacement(to_hwnd(window), &wp));
    WindowPlacement placement;
    placement.length = wp.length;
    placement.flags = wp.flags;
    placement.show_cmd = wp.showCmd;
    placement.min_position = WindowPoint{wp.ptMinPosition.x, wp.ptMinPosition.y};
    placement.max_position = WindowPoint{wp.ptMaxPosition.x, wp.ptMaxPosition.y};
    placement.normal_position = from_rect(wp.rcNormalPosition);
    return {result.ok, placement, result.last_error};
}

CallResult Win32WindowSystem::set_window_placement(WindowHandle window,
                                                   const WindowPlacement& placement) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(WINDOWPLACEMENT);
    wp.flags = placement.flags;
    wp.showCmd = placement.show_cmd;
    wp.ptMinPosition = POINT{placement.min_position.x, placement.min_position.y};
    wp.ptMaxPosition = POINT{placement.max_position.x, placement.max_position.y};
    wp.rcNormalPosition = to_rect(placement.normal_position);
    ::SetLastError(0);
    return call_result(::SetWindowPlacement(to_hwnd(window), &wp));
}

CallResult Win32WindowSystem::set_window_pos(WindowHandle window, std::int32_t x, std::int32_t y,
                                             std::int32_t width, std::int32_t height,
                                             std::uint32_t flags) {
    ::SetLastError(0);
    return call_result(::SetWindowPos(to_hwnd(window), nullptr, x, y, width, height, flags));
}

CallResult Win32WindowSystem::show_window_async(WindowHandle window, std::uint32_t command) {
    ::SetLastError(0);
    return call_result(::ShowWindowAsync(to_hwnd(window), static_cast<int>(command)));
}

SystemError Win32WindowSystem::system_error(std::uint32_t code) {
    return system_error_from_win32(code);
}

WindowMigrationServices system_window_migration_services() {
    WindowMigrationServices services;
    services.system = std::make_shared<Win32WindowSystem>();
    return with_default_services(std::move(services));
}

}  // namespace zarn
