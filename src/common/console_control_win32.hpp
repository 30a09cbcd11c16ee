#pragma once
// The console's control events (Ctrl+C, Ctrl+Break, closing the console) turned into an ordered
// stop of whatever the process runs, instead of the system's immediate end of the process.
// Shared by `zarn map` and `zarn ui`.
//
// Log-off and shutdown do not come this way. Windows calls a console handler for
// CTRL_LOGOFF_EVENT and CTRL_SHUTDOWN_EVENT only in a process that has not loaded user32 (a
// service, in practice); both programs load it, so the system treats them as windowed
// applications: it sends WM_QUERYENDSESSION and WM_ENDSESSION to their top-level windows (the
// mirror window while a session maps; Qt's windows in `zarn ui` and `zarn_tray`) and ends the
// process once WM_ENDSESSION has been answered. No ordered stop runs then; what the next log-on
// finds is in the README ("Running a mapping session").

#include <windows.h>

#include <chrono>

namespace zarn {

// How long the handler of a console close holds the process for its owner's ordered stop.
// Windows ends the process about 5 s after a close, counted from the moment the console host
// sends it, a little before our handler thread runs: a wait of the full 5 s would always be cut
// by the system, and a longer one serves nothing there. Where nothing ends the process (Wine's
// console), a stop that hangs must not hold it for ever either. Half a second below the system's
// time leaves room for the thread's start.
inline constexpr std::chrono::milliseconds kConsoleCloseWait{4500};

// What a control event asks of the running command. Called on the system's handler thread, for
// every event while a ConsoleControlHandler is armed; it must return quickly and never wait for
// the command.
using ConsoleStopRequest = void (*)() noexcept;

// While it exists, every control event calls `request` and is swallowed. For Ctrl+C and
// Ctrl+Break the handler returns at once and the process goes on. For a close the process ends
// when the handler returns, so the handler holds the system's thread until this object is
// destroyed (its owner has finished the stop), at most kConsoleCloseWait from the handler's
// start. The log-off and shutdown events are held the same way should they ever come (they
// reach only processes without user32, see above). The destructor releases that wait before
// it unregisters: the system holds its handler lock while a handler runs, so unregistering
// first would wait for the handler that waits for us. One at a time per process.
class ConsoleControlHandler {
public:
    explicit ConsoleControlHandler(ConsoleStopRequest request);
    ConsoleControlHandler(const ConsoleControlHandler&) = delete;
    ConsoleControlHandler& operator=(const ConsoleControlHandler&) = delete;
    ~ConsoleControlHandler();
};

// The handler that ConsoleControlHandler registers; exposed for the tests. Returns FALSE (the
// next handler, in the end the system's, runs) while none is armed.
BOOL WINAPI console_control_handler(DWORD control_type) noexcept;

}  // namespace zarn
