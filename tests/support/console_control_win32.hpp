#pragma once
// Console control events delivered the way the system delivers them: the console host starts a
// new thread in the process at kernelbase's CtrlRoutine with the event as its parameter, which
// runs the registered handlers under the system's handler lock. Under Wine no console host ends
// the process after a close, so the test sees when that thread returns.
//
// Never deliver an event while no handler of the program is armed: the system's default handler
// then ends the test process. Also the end of the Windows session, as the system sends it to the
// program's windows.

#include <windows.h>

#include <chrono>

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

struct SessionEndMessages {
    HWND window;
    bool ending;
};

inline DWORD WINAPI send_session_end_messages(void* parameter) {
    const SessionEndMessages messages = *static_cast<SessionEndMessages*>(parameter);
    delete static_cast<SessionEndMessages*>(parameter);
    const LRESULT agreed =
        ::SendMessageW(messages.window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    (void)::SendMessageW(messages.window, WM_ENDSESSION, messages.ending ? TRUE : FALSE,
                         ENDSESSION_LOGOFF);
    return agreed != 0 ? 1 : 0;
}

// The end of the Windows session as the system announces it to a program's windows:
// WM_QUERYENDSESSION, then WM_ENDSESSION saying whether the session ends, both sent to `window`
// from a thread of their own, since each send waits for the answer. The thread (returned; no
// handle when it could not start) ends once WM_ENDSESSION is answered; its exit code is 1 when
// WM_QUERYENDSESSION was answered yes.
inline UniqueHandle send_session_end(HWND window, bool ending) {
    auto* messages = new SessionEndMessages{window, ending};
    HANDLE thread = ::CreateThread(nullptr, 0, send_session_end_messages, messages, 0, nullptr);
    if (thread == nullptr) {
        delete messages;
    }
    return UniqueHandle(thread);
}

// The answer the thread of send_session_end got to WM_QUERYENDSESSION, once it has ended.
inline bool session_end_agreed(HANDLE thread) {
    DWORD code = 0;
    return ::GetExitCodeThread(thread, &code) && code == 1;
}

// Whether the handle (a thread, an event) is signalled within the time.
inline bool signalled_within(HANDLE handle, std::chrono::milliseconds time) {
    return ::WaitForSingleObject(handle, static_cast<DWORD>(time.count())) == WAIT_OBJECT_0;
}

}  // namespace zarn::testing
