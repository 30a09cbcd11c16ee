#pragma once
// The console's control events (Ctrl+C, Ctrl+Break, closing the console, log-off, shutdown)
// turned into an ordered stop of whatever the process runs, instead of the system's immediate
// end of the process. Shared by `zarn map` and `zarn ui`.

#include <windows.h>

#include <chrono>

namespace zarn {

// How long the handler of a console close (and of log-off or shutdown) holds the process for its
// owner's ordered stop. Windows ends the process about 5 s after it sent a close, counted from
// the console host's sending, not from the start of our handler thread; a wait that ends just
// before that returns the end to the ordinary path (the handler returns, the system ends the
// process) instead of leaving it to the system's timeout, and a host that does not enforce the
// time (or grants more for log-off) is never held longer than a close would be.
inline constexpr std::chrono::milliseconds kConsoleCloseWait{4500};

// What a control event asks of the running command. Called on the system's handler thread, for
// every event while a ConsoleControlHandler is armed; it must return quickly and never wait for
// the command.
using ConsoleStopRequest = void (*)() noexcept;

// While it exists, every control event calls `request` and is swallowed. For Ctrl+C and
// Ctrl+Break the handler returns at once and the process goes on. For a close, log-off or
// shutdown the process ends when the handler returns, so the handler holds the system's thread
// until this object is destroyed (its owner has finished the stop), at most kConsoleCloseWait
// from the handler's start. The destructor releases that wait before it unregisters: the system
// holds its handler lock while a handler runs, so unregistering first would wait for the handler
// that waits for us. One at a time per process.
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
