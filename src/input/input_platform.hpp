#pragma once
// The system calls of the input capture behind one interface, in portable types. The real
// implementation is in input_capture_win32.cpp; tests use tests/fakes/input_platform_fake.hpp.
//
// Calls made from the hooks (virtual_screen, send_mouse_input, post_release, is_key_down) must
// not allocate, write or wait. Calls that report a failure as false leave the system error to
// be read with last_error() right after them.

#include <cstdint>
#include <expected>
#include <string_view>

#include "common/system_error.hpp"
#include "display/display_record.hpp"  // DisplayRect
#include "input/point_transform.hpp"

namespace zarn {

// Opaque system handles (HWND, HHOOK) as the portable code carries them.
using WindowHandle = void*;
using HookHandle = void*;

// Window messages, flags and codes the capture decides on (values of the Win32 headers).
inline constexpr std::uint32_t kWmInput = 0x00FF;
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmKeyUp = 0x0101;
inline constexpr std::uint32_t kWmSysKeyDown = 0x0104;
inline constexpr std::uint32_t kWmSysKeyUp = 0x0105;
inline constexpr std::uint32_t kWmMouseMove = 0x0200;
inline constexpr std::uint32_t kWmLButtonDown = 0x0201;
inline constexpr std::uint32_t kWmLButtonUp = 0x0202;
inline constexpr std::uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr std::uint32_t kWmRButtonDown = 0x0204;
inline constexpr std::uint32_t kWmRButtonUp = 0x0205;
inline constexpr std::uint32_t kWmMButtonDown = 0x0207;
inline constexpr std::uint32_t kWmMButtonUp = 0x0208;
inline constexpr std::uint32_t kWmMouseWheel = 0x020A;
inline constexpr std::uint32_t kWmXButtonDown = 0x020B;
inline constexpr std::uint32_t kWmXButtonUp = 0x020C;
inline constexpr std::uint32_t kWmMouseHWheel = 0x020E;
// WM_APP + 1: posted to the mirror window with the release reason in lParam.
inline constexpr std::uint32_t kReleaseMessage = 0x8001;

inline constexpr std::uint32_t kVkSnapshot = 0x2C;
inline constexpr std::uint32_t kVkS = 0x53;
inline constexpr std::uint32_t kVkLWin = 0x5B;
inline constexpr std::uint32_t kVkRWin = 0x5C;
inline constexpr std::uint32_t kVkF8 = 0x77;
inline constexpr std::uint32_t kVkLShift = 0xA0;
inline constexpr std::uint32_t kVkRShift = 0xA1;

// MOUSEEVENTF_* of an injected event.
inline constexpr std::uint32_t kMouseMove = 0x0001;
inline constexpr std::uint32_t kMouseLeftDown = 0x0002;
inline constexpr std::uint32_t kMouseLeftUp = 0x0004;
inline constexpr std::uint32_t kMouseRightDown = 0x0008;
inline constexpr std::uint32_t kMouseRightUp = 0x0010;
inline constexpr std::uint32_t kMouseMiddleDown = 0x0020;
inline constexpr std::uint32_t kMouseMiddleUp = 0x0040;
inline constexpr std::uint32_t kMouseXDown = 0x0080;
inline constexpr std::uint32_t kMouseXUp = 0x0100;
inline constexpr std::uint32_t kMouseWheel = 0x0800;
inline constexpr std::uint32_t kMouseHWheel = 0x1000;
inline constexpr std::uint32_t kMouseVirtualDesk = 0x4000;
inline constexpr std::uint32_t kMouseAbsolute = 0x8000;

inline constexpr std::uint32_t kLlmhfInjected = 0x00000001;  // MSLLHOOKSTRUCT.flags
inline constexpr std::uint16_t kMouseMoveAbsolute = 0x0001;  // RAWMOUSE.usFlags
inline constexpr std::uint32_t kRimTypeMouse = 0;
inline constexpr std::uint32_t kRimInput = 0;       // WM_INPUT's wParam: input while in front
inline constexpr std::uint32_t kRawInputSize = 48;  // RAWINPUT with RAWMOUSE, 64-bit

// One INPUT_MOUSE for SendInput (count 1, structure size 40). `mouse_data` holds the DWORD's
// bits: a signed wheel delta widened with its sign.
struct MouseInjection {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int32_t mouse_data = 0;
    std::uint32_t flags = 0;
    std::uint64_t extra_info = 0;

    friend bool operator==(const MouseInjection&, const MouseInjection&) = default;
};

// The fields of MSLLHOOKSTRUCT the mouse hook reads.
struct MouseHookEvent {
    std::uint32_t mouse_data = 0;
    std::uint32_t flags = 0;
    std::uint64_t extra_info = 0;
};

// GetRawInputData's result and the fields of the RAWINPUT record the capture reads.
struct RawInputRead {
    std::uint32_t count = 0;  // bytes copied, 0xFFFFFFFF for the error value
    std::uint32_t type = 0;
    std::uint16_t flags = 0;  // RAWMOUSE.usFlags
    std::int32_t last_x = 0;
    std::int32_t last_y = 0;
    std::uint32_t extra_information = 0;  // RAWMOUSE.ulExtraInformation
};

enum class HookKind { mouse, keyboard };

class InputPlatform {
public:
    virtual ~InputPlatform() = default;

    // GetSystemMetrics of the four virtual-screen values, read at each call.
    virtual VirtualScreen virtual_screen() noexcept = 0;
    // 8 bytes of BCryptGenRandom (system-preferred generator) as a little-endian number, or the
    // negative NTSTATUS.
    virtual std::expected<std::uint64_t, std::int32_t> random_u64() noexcept = 0;
    virtual bool get_clip_cursor(DisplayRect& clip) noexcept = 0;
    // ClipCursor with the rectangle, or with none (the clip is removed).
    virtual bool clip_cursor(const DisplayRect* clip) noexcept = 0;
    virtual bool set_cursor_pos(std::int32_t x, std::int32_t y) noexcept = 0;
    // SendInput of one event; accepted when it returns 1.
    virtual bool send_mouse_input(const MouseInjection& input) noexcept = 0;
    // PostMessageW(window, kReleaseMessage, 0, reason).
    virtual bool post_release(WindowHandle window, std::intptr_t reason) noexcept = 0;
    // RegisterRawInputDevices for the generic desktop mouse with RIDEV_INPUTSINK to the window.
    virtual bool register_raw_mouse(WindowHandle window) noexcept = 0;
    // The same with RIDEV_REMOVE and no window.
    virtual bool unregister_raw_mouse() noexcept = 0;
    // SetWindowsHookExW of the low-level hook of that kind, for every thread; null on failure.
    virtual HookHandle install_hook(HookKind kind) noexcept = 0;
    virtual bool remove_hook(HookHandle hook) noexcept = 0;
    // GetRawInputData(handle, RID_INPUT, 48-byte buffer, 48, header size 24).
    virtual RawInputRead read_raw_input(std::intptr_t handle) noexcept = 0;
    // DefWindowProcW of a WM_INPUT already handled, for the system's cleanup; result ignored.
    virtual void default_raw_input(WindowHandle window, std::uintptr_t wparam,
                                   std::intptr_t lparam) noexcept = 0;
    // GetAsyncKeyState's high bit.
    virtual bool is_key_down(std::uint32_t virtual_key) noexcept = 0;
    // The calling thread's last system error.
    virtual SystemError last_error() = 0;
    // One warning line (the text without its line feed) for standard error. Called on the
    // thread that serves the hooks: it hands the line over and never waits for the write.
    virtual void write_line(std::string_view line) noexcept = 0;
};

}  // namespace zarn
