#pragma once
// Console control events delivered the way the system delivers them: the console host starts a
// new thread in the process at kernelbase's CtrlRoutine with the event as its parameter, which
// runs the registered handlers under the system's handler lock. Under Wine no console host ends
// the process after a close, so the test sees when that thread returns.
//
// Never deliver an event while no handler of the program is armed: the system's default handler
// then ends the test process.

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

// Whether the handle (a thread, an event) is signalled within the time.
inline bool signalled_within(HANDLE handle, std::chrono::milliseconds time) {
    return ::WaitForSingleObject(handle, static_cast<DWORD>(time.count())) == WAIT_OBJECT_0;
}

}  // namespace zarn::testing
