// Stands in for a running Quick Access controller in the shutdown tests: creates the shutdown
// event, tells the test it is ready and waits for the signal.
// Usage: zarn_shutdown_listener_helper <ready event name>
// Exit codes: 0 signalled, 2 no signal within 60 s, 3 set-up failure.

#include <windows.h>

#include "ui/shutdown_signal.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return 3;
    }
    const HANDLE shutdown = ::CreateEventW(nullptr, FALSE, FALSE, zarn::kShutdownEventName);
    if (shutdown == nullptr) {
        return 3;
    }
    const HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
    if (ready == nullptr || !::SetEvent(ready)) {
        return 3;
    }
    ::CloseHandle(ready);
    const DWORD wait = ::WaitForSingleObject(shutdown, 60'000);
    ::CloseHandle(shutdown);
    return wait == WAIT_OBJECT_0 ? 0 : 2;
}
