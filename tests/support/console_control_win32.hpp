#pragma once
// Console control events delivered the way the system delivers them: the console host starts a
// new thread in the process at kernelbase's CtrlRoutine with the event as its parameter, which
// runs the registered handlers under the system's handler lock. Under Wine no console host ends
// the process after a close, so the test sees when that thread returns.
//
// Never deliver an event while no handler of the program is armed: the system's default handler
// then ends the test process. Also the end of the Windows session, as the system sends it to the
// program's windows, and WM_CLOSE at a window.

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "common/console_control_win32.hpp"
#include "common/unique_handle_win32.hpp"

namespace zarn::testing {

// The dispatcher thread, or no handle when kernelbase has no CtrlRoutine.
inline UniqueHandle send_console_control_event(DWORD control_type) {
    const HMODULE kernelbase = ::GetModuleHandleW(L"kernelbase.dll");
    if (kernelbase == nullptr) {
        return {};
    }
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(::GetProcAddress(kernelbase, "CtrlRoutine")));
    if (routine == nullptr) {
        return {};
    }
    return UniqueHandle(
        ::CreateThread(nullptr, 0, routine,
                       reinterpret_cast<void*>(static_cast<ULONG_PTR>(control_type)), 0, nullptr));
}

// Runs `body` on a thread of its own, whose exit code is what it returns; no handle when the
// thread could not start.
inline UniqueHandle run_on_new_thread(std::function<DWORD()> body) {
    auto* owned = new std::function<DWORD()>(std::move(body));
    const LPTHREAD_START_ROUTINE start = [](void* parameter) -> DWORD {
        const std::unique_ptr<std::function<DWORD()>> run(
            static_cast<std::function<DWORD()>*>(parameter));
        return (*run)();
    };
    HANDLE thread = ::CreateThread(nullptr, 0, start, owned, 0, nullptr);
    if (thread == nullptr) {
        delete owned;
    }
    return UniqueHandle(thread);
}

// The end of the Windows session as the system announces it to a program's windows:
// WM_QUERYENDSESSION, then WM_ENDSESSION saying whether the session ends, both sent to `window`
// from a thread of their own, since each send waits for the answer. The thread (returned; no
// handle when it could not start) ends once WM_ENDSESSION is answered; its exit code is 1 when
// WM_QUERYENDSESSION was answered yes.
inline UniqueHandle send_session_end(HWND window, bool ending) {
    return run_on_new_thread([window, ending]() -> DWORD {
        const LRESULT agreed = ::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        (void)::SendMessageW(window, WM_ENDSESSION, ending ? TRUE : FALSE, ENDSESSION_LOGOFF);
        return agreed != 0 ? 1 : 0;
    });
}

// The answer the thread of send_session_end got to WM_QUERYENDSESSION, once it has ended.
inline bool session_end_agreed(HANDLE thread) {
    DWORD code = 0;
    return ::GetExitCodeThread(thread, &code) && code == 1;
}

// WM_CLOSE to `window` from a thread of its own, posted as `taskkill` without /F does, or sent,
// which waits for the answer. The thread (returned; no handle when it could not start) ends
// once the message is posted or answered.
inline UniqueHandle close_window(HWND window, bool posted) {
    return run_on_new_thread([window, posted]() -> DWORD {
        if (posted) {
            return ::PostMessageW(window, WM_CLOSE, 0, 0) ? 1 : 0;
        }
        (void)::SendMessageW(window, WM_CLOSE, 0, 0);
        return 1;
    });
}

// Stand-ins for the requests to stop that are not console events, in tables of control events.
inline constexpr DWORD kSessionEndEvent = 0x100;    // log-off or shutdown: WM_ENDSESSION
inline constexpr DWORD kWindowClosePosted = 0x101;  // WM_CLOSE posted, as taskkill does
inline constexpr DWORD kWindowCloseSent = 0x102;

// A console control event as the system delivers it, or one of the stand-ins above at the
// session-end window of the process's console control handler.
inline UniqueHandle deliver_control_event(DWORD event) {
    switch (event) {
        case kSessionEndEvent:
            return send_session_end(end_session_window(), true);
        case kWindowClosePosted:
        case kWindowCloseSent:
            return close_window(end_session_window(), event == kWindowClosePosted);
        default:
            return send_console_control_event(event);
    }
}

// Whether `window` is a top-level window of this process, as the system sees the windows it
// sends the session's end to: its parent is the desktop and EnumWindows lists it. A message-only
// window is neither.
inline bool is_top_level_window_of_this_process(HWND window) {
    struct Search {
        HWND window;
        bool found;
    } search{window, false};
    (void)::EnumWindows(
        [](HWND listed, LPARAM data) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(data);
            DWORD process = 0;
            (void)::GetWindowThreadProcessId(listed, &process);
            if (listed == wanted.window && process == ::GetCurrentProcessId()) {
                wanted.found = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return window != nullptr && ::GetAncestor(window, GA_PARENT) == ::GetDesktopWindow() &&
           search.found;
}

// Whether the handle (a thread, an event) is signalled within the time.
inline bool signalled_within(HANDLE handle, std::chrono::milliseconds time) {
    return ::WaitForSingleObject(handle, static_cast<DWORD>(time.count())) == WAIT_OBJECT_0;
}

}  // namespace zarn::testing
