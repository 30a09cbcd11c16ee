/*
 * Binds the portable input capture to Win32. Each entry point the renderer thread calls builds a
 * Win32InputPlatform from the thread's module instance and passes it to the portable operation.
 * The two low-level hook procedures do the same before asking decide_mouse_hook or
 * decide_keyboard_hook whether to drop the event. start_input_capture must run first on a thread,
 * because it stores the instance that the hooks and the later entry points read. Warning lines
 * leave through one process-wide writer thread, to a sink that tests may replace; the writer and
 * the sink's holder are heap objects that are never freed.
 */
#include "input/input_capture_win32.hpp"

#include <bcrypt.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "common/line_writer.hpp"
#include "common/standard_stream.hpp"
#include "common/system_error_win32.hpp"
#include "input/input_capture.hpp"
#include "input/raw_input_win32.hpp"

namespace zarn {
namespace {

// These checks tie the portable constants of input_platform.hpp to the Win32 headers, so a value
// that differs fails the build instead of steering the capture's decisions wrongly at run time.
static_assert(kWmInput == WM_INPUT && kWmKeyDown == WM_KEYDOWN && kWmKeyUp == WM_KEYUP &&
              kWmSysKeyDown == WM_SYSKEYDOWN && kWmSysKeyUp == WM_SYSKEYUP);
static_assert(kWmMouseMove == WM_MOUSEMOVE && kWmLButtonDown == WM_LBUTTONDOWN &&
              kWmLButtonUp == WM_LBUTTONUP && kWmLButtonDblClk == WM_LBUTTONDBLCLK &&
              kWmRButtonDown == WM_RBUTTONDOWN && kWmRButtonUp == WM_RBUTTONUP &&
              kWmMButtonDown == WM_MBUTTONDOWN && kWmMButtonUp == WM_MBUTTONUP &&
              kWmMouseWheel == WM_MOUSEWHEEL && kWmXButtonDown == WM_XBUTTONDOWN &&
              kWmXButtonUp == WM_XBUTTONUP && kWmMouseHWheel == WM_MOUSEHWHEEL);
static_assert(kVkSnapshot == VK_SNAPSHOT && kVkLWin == VK_LWIN && kVkRWin == VK_RWIN &&
              kVkF8 == VK_F8 && kVkLShift == VK_LSHIFT && kVkRShift == VK_RSHIFT);
static_assert(kMouseMove == MOUSEEVENTF_MOVE && kMouseLeftDown == MOUSEEVENTF_LEFTDOWN &&
              kMouseLeftUp == MOUSEEVENTF_LEFTUP && kMouseRightDown == MOUSEEVENTF_RIGHTDOWN &&
              kMouseRightUp == MOUSEEVENTF_RIGHTUP && kMouseMiddleDown == MOUSEEVENTF_MIDDLEDOWN &&
              kMouseMiddleUp == MOUSEEVENTF_MIDDLEUP && kMouseXDown == MOUSEEVENTF_XDOWN &&
              kMouseXUp == MOUSEEVENTF_XUP && kMouseWheel == MOUSEEVENTF_WHEEL &&
              kMouseHWheel == MOUSEEVENTF_HWHEEL && kMouseVirtualDesk == MOUSEEVENTF_VIRTUALDESK &&
              kMouseAbsolute == MOUSEEVENTF_ABSOLUTE);
static_assert(kLlmhfInjected == LLMHF_INJECTED && kMouseMoveAbsolute == MOUSE_MOVE_ABSOLUTE &&
              kRimTypeMouse == RIM_TYPEMOUSE && kRimInput == RIM_INPUT);
// These are the sizes of the 64-bit layout, which MouseInjection and kRawInputSize describe;
// read_raw_input relies on RAWINPUT filling exactly kRawInputSize bytes.
static_assert(sizeof(INPUT) == 40 && sizeof(RAWINPUTDEVICE) == 16 && sizeof(RAWINPUTHEADER) == 24 &&
              sizeof(RAWINPUT) == kRawInputSize);

// The module instance of the calling thread's hooks, which run on the thread that installed
// them. Plain data: MinGW's emulated thread-local storage may free a thread's objects before
// their destructors run, so no thread-local object here has one.
thread_local HINSTANCE t_instance = nullptr;

// A negative code must go on to the next hook untouched. Otherwise the MSLLHOOKSTRUCT fields the
// decision needs are copied into portable form, and returning 1 drops the event before later hooks
// or any window see it.
LRESULT CALLBACK mouse_hook_proc(int code, WPARAM wparam, LPARAM lparam) noexcept {
    if (code >= 0) {
        const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
        const MouseHookEvent event{static_cast<std::uint32_t>(info->mouseData),
                                   static_cast<std::uint32_t>(info->flags),
                                   static_cast<std::uint64_t>(info->dwExtraInfo)};
        // The platform is built from the thread-local instance, which is the value
        // start_input_capture stored on this thread, since low-level hooks run on the thread that
        // installed them.
        Win32InputPlatform platform(t_instance);
        if (decide_mouse_hook(platform, code, static_cast<std::uint32_t>(wparam), event) ==
            HookDecision::swallow) {
            return 1;
        }
    }
    // Passing the event on lets the remaining hooks and the window under the cursor receive it.
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

// Same shape as the mouse hook. Only the virtual-key code of KBDLLHOOKSTRUCT is handed on, with
// wparam telling key-down from key-up and the system variants.
LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM wparam, LPARAM lparam) noexcept {
    if (code >= 0) {
        const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
        Win32InputPlatform platform(t_instance);
        if (decide_keyboard_hook(platform, code, static_cast<std::uint32_t>(wparam),
                                 static_cast<std::uint32_t>(info->vkCode)) ==
            HookDecision::swallow) {
            return 1;
        }
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

// The program's own standard error: a console gets the text as UTF-16, so a system message in
// the user's language shows whatever the console's code page. A failure loses the line only.
void write_standard_error(std::string_view line) {
    (void)write_standard_line(StandardStream::error, line);
}

// Where the warning lines go: standard error unless a test chose another writer. Never
// destroyed, as the writer thread that uses it.
struct LineDestination {
    // Guards chosen, which set_input_line_writer replaces on one thread while the hooks' thread
    // reads it.
    std::mutex mutex;
    // Null means no test writer is set, and lines go to standard_error.
    std::shared_ptr<const LineSink> chosen;
    const std::shared_ptr<const LineSink> standard_error =
        std::make_shared<const LineSink>(write_standard_error);
};

LineDestination& line_destination() {
    // The function-local static is initialized once, even when the first calls come from several
    // threads at the same time.
    static LineDestination* const destination = new LineDestination;
    return *destination;
}

// Returns a shared copy taken under the lock, so the sink sent with a queued line stays alive even
// if a test swaps the writer before that line is written.
std::shared_ptr<const LineSink> current_line_sink() {
    LineDestination& destination = line_destination();
    const std::lock_guard lock(destination.mutex);
    return destination.chosen ? destination.chosen : destination.standard_error;
}

// The summary line the writer puts in place of dropped lines: a count of 3 gives "warning: 3
// warning lines dropped", and a count of 1 gives the singular "line".
std::string dropped_warning_lines(std::uint64_t count) {
    return "warning: " + std::to_string(count) +
           (count == 1 ? " warning line dropped" : " warning lines dropped");
}

// The writer thread of the warning lines of every capture in the process, started with the
// first line. It is never joined: a renderer thread may send a line at any time, and a join
// waits as long as standard error blocks. It ends with the process.
LineWriterThread& warning_line_writer() {
    // At most kMaxQueuedInputLines lines wait in its queue; lines beyond that are counted and
    // reported through dropped_warning_lines.
    static LineWriterThread* const writer =
        new LineWriterThread(kMaxQueuedInputLines, dropped_warning_lines);
    return *writer;
}

}  // namespace

// Read fresh at each call, so a change in the monitor layout shows at the next mapping.
VirtualScreen Win32InputPlatform::virtual_screen() noexcept {
    return {::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
            ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// A negative NTSTATUS is a failure and is returned as the error.
std::expected<std::uint64_t, std::int32_t> Win32InputPlatform::random_u64() noexcept {
    unsigned char bytes[8] = {};
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
        return std::unexpected(static_cast<std::int32_t>(status));
    }
    std::uint64_t value = 0;
    // Assembled from the last byte down, so bytes[0] ends up least significant whatever the host's
    // byte order: bytes {1,0,0,0,0,0,0,0} give 1.
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// On failure, clip is left as the caller passed it.
bool Win32InputPlatform::get_clip_cursor(DisplayRect& clip) noexcept {
    RECT rect{};
    if (!::GetClipCursor(&rect)) {
        return false;
    }
    clip = {rect.left, rect.top, rect.right, rect.bottom};
    return true;
}

// A null rectangle removes the clip, leaving the cursor free on the whole virtual screen.
bool Win32InputPlatform::clip_cursor(const DisplayRect* clip) noexcept {
    if (clip == nullptr) {
        return ::ClipCursor(nullptr) != FALSE;
    }
    const RECT rect{clip->left, clip->top, clip->right, clip->bottom};
    return ::ClipCursor(&rect) != FALSE;
}

bool Win32InputPlatform::set_cursor_pos(std::int32_t x, std::int32_t y) noexcept {
    return ::SetCursorPos(x, y) != FALSE;
}

// A time of 0 lets the system stamp the event. dwExtraInfo carries the injection tag that the
// hooks use to recognize this process's own events. Success means SendInput inserted exactly one
// event.
bool Win32InputPlatform::send_mouse_input(const MouseInjection& input) noexcept {
    INPUT event{};
    event.type = INPUT_MOUSE;
    event.mi.dx = input.dx;
    event.mi.dy = input.dy;
    event.mi.mouseData = static_cast<DWORD>(input.mouse_data);
    event.mi.dwFlags = input.flags;
    event.mi.time = 0;
    event.mi.dwExtraInfo = static_cast<ULONG_PTR>(input.extra_info);
    return ::SendInput(1, &event, sizeof(INPUT)) == 1;
}

// Posted, not sent: the release runs later in the window procedure, outside the hook call that
// asked for it.
bool Win32InputPlatform::post_release(WindowHandle window, std::intptr_t reason) noexcept {
    return ::PostMessageW(static_cast<HWND>(window), kInputReleaseMessage, 0,
                          static_cast<LPARAM>(reason)) != FALSE;
}

// Usage page 1 with usage 2 is the HID generic desktop mouse. RIDEV_INPUTSINK delivers WM_INPUT to
// the window even when it is not in the foreground.
bool Win32InputPlatform::register_raw_mouse(WindowHandle window) noexcept {
    RAWINPUTDEVICE device{};
    device.usUsagePage = 1;
    device.usUsage = 2;
    device.dwFlags = RIDEV_INPUTSINK;
    device.hwndTarget = static_cast<HWND>(window);
    return ::RegisterRawInputDevices(&device, 1, sizeof(RAWINPUTDEVICE)) != FALSE;
}

// RIDEV_REMOVE requires a null target window. It ends raw mouse input for the whole process, not
// only for the mirror window.
bool Win32InputPlatform::unregister_raw_mouse() noexcept {
    RAWINPUTDEVICE device{};
    device.usUsagePage = 1;
    device.usUsage = 2;
    device.dwFlags = RIDEV_REMOVE;
    device.hwndTarget = nullptr;
    return ::RegisterRawInputDevices(&device, 1, sizeof(RAWINPUTDEVICE)) != FALSE;
}

// Thread id 0 makes the hook global. Any kind other than mouse installs the keyboard hook.
HookHandle Win32InputPlatform::install_hook(HookKind kind) noexcept {
    if (kind == HookKind::mouse) {
        return ::SetWindowsHookExW(WH_MOUSE_LL, mouse_hook_proc, instance_, 0);
    }
    return ::SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, instance_, 0);
}

bool Win32InputPlatform::remove_hook(HookHandle hook) noexcept {
    return ::UnhookWindowsHookEx(static_cast<HHOOK>(hook)) != FALSE;
}

// A failed call (count -1) or a record shorter than RAWINPUT returns with only count set. A record
// that is not a mouse record keeps its type but leaves the mouse fields at zero.
RawInputRead raw_input_read_from(UINT count, const RAWINPUT& record) noexcept {
    RawInputRead read;
    read.count = count;
    if (count == static_cast<UINT>(-1) || count < sizeof(RAWINPUT)) {
        return read;
    }
    read.type = record.header.dwType;
    if (read.type == RIM_TYPEMOUSE) {
        read.flags = record.data.mouse.usFlags;
        read.last_x = record.data.mouse.lLastX;
        read.last_y = record.data.mouse.lLastY;
        read.extra_information = record.data.mouse.ulExtraInformation;
    }
    return read;
}

RawInputRead Win32InputPlatform::read_raw_input(std::intptr_t handle) noexcept {
    RAWINPUT record{};
    // In and out: the buffer's capacity on entry, which GetRawInputData checks against the
    // record's size.
    UINT size = sizeof(RAWINPUT);
    const UINT count = ::GetRawInputData(reinterpret_cast<HRAWINPUT>(handle), RID_INPUT, &record,
                                         &size, sizeof(RAWINPUTHEADER));
    return raw_input_read_from(count, record);
}

// Passes a handled WM_INPUT to DefWindowProcW so that the system can release the input's
// resources.
void Win32InputPlatform::default_raw_input(WindowHandle window, std::uintptr_t wparam,
                                           std::intptr_t lparam) noexcept {
    (void)::DefWindowProcW(static_cast<HWND>(window), WM_INPUT, static_cast<WPARAM>(wparam),
                           static_cast<LPARAM>(lparam));
}

// GetAsyncKeyState returns a SHORT whose high bit means the key is down now. The cast to unsigned
// short keeps the test away from sign extension; for example, -32768 becomes 0x8000.
bool Win32InputPlatform::is_key_down(std::uint32_t virtual_key) noexcept {
    return (static_cast<unsigned short>(::GetAsyncKeyState(static_cast<int>(virtual_key))) &
            0x8000u) != 0;
}

SystemError Win32InputPlatform::last_error() {
    return last_system_error();
}

void Win32InputPlatform::write_line(std::string_view line) noexcept {
    // Runs on the thread that serves the system-wide hooks: hand the line over, never write.
    try {
        (void)warning_line_writer().sender().send(current_line_sink(), std::string(line));
    } catch (...) {
        // No writer thread or no memory: the line is lost, the capture goes on.
    }
}

std::expected<void, std::string> start_input_capture(HWND window, const DisplayRect& target,
                                                     const DisplayRect& virtual_display,
                                                     HINSTANCE instance) {
    // Stored before start_capture installs the hooks, since a hook may fire on this thread as soon
    // as it is in place and reads t_instance.
    t_instance = instance;
    Win32InputPlatform platform(t_instance);
    return start_capture(platform, window, target, virtual_display);
}

// Converts between Win32 and portable types in both directions; nothing means the window procedure
// goes on as usual.
std::optional<LRESULT> handle_mirror_input(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    Win32InputPlatform platform(t_instance);
    const auto handled = handle_input_message(
        platform, message, static_cast<std::uintptr_t>(wparam), static_cast<std::intptr_t>(lparam));
    if (!handled) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(*handled);
}

void resend_mapped_cursor() noexcept {
    Win32InputPlatform platform(t_instance);
    resend_cursor(platform);
}

void stop_input_capture() noexcept {
    Win32InputPlatform platform(t_instance);
    stop_capture(platform);
}

void set_input_line_writer(InputLineWriter writer) {
    // An empty writer becomes a null sink, which restores standard error; lines already queued
    // keep the sink they were sent with.
    auto chosen = writer ? std::make_shared<const LineSink>(std::move(writer)) : nullptr;
    LineDestination& destination = line_destination();
    const std::lock_guard lock(destination.mutex);
    destination.chosen = std::move(chosen);
}

bool wait_for_input_lines(std::chrono::milliseconds limit) {
    return warning_line_writer().wait_until_written(limit);
}

}  // namespace zarn
