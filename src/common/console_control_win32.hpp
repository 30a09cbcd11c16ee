#pragma once
// The console's control events (Ctrl+C, Ctrl+Break, closing the console) and the end of the
// Windows session (log-off, shutdown, restart) turned into an ordered stop of whatever the
// process runs, instead of the system's immediate end of the process. Shared by `zarn map` and
// the Quick Access controller (`zarn ui`, `zarn_tray`).
//
// Log-off and shutdown do not come as console events. Windows calls a console handler for
// CTRL_LOGOFF_EVENT and CTRL_SHUTDOWN_EVENT only in a process that has not loaded user32 (a
// service, in practice); both programs load it, so the system treats them as windowed
// applications: it sends WM_QUERYENDSESSION and WM_ENDSESSION to their top-level windows and
// ends the process once every one of them has answered WM_ENDSESSION. The mirror window
// answers at once (DefWindowProcW), and so do Qt's windows (after commitDataRequest and
// aboutToQuit). So the handler keeps a hidden top-level window of its own (a message-only
// window would not be sent these messages) on a thread of its own, which treats WM_ENDSESSION
// like a close: it makes the request and answers only once the owner has finished its stop, at
// most kConsoleCloseWait after the message came. While it holds, it keeps answering the messages
// that other threads send to it: the stop's display changes broadcast WM_DISPLAYCHANGE to every
// top-level window and wait for each answer.
//
// The same window turns WM_CLOSE, which `taskkill` without /F posts to a program's top-level
// windows, into the request that Ctrl+C makes: an ordered stop, nothing held.

#include <windows.h>

#include <chrono>
#include <thread>

namespace zarn {

// How long the handler of a console close, and the window of a session's end, hold the process
// for its owner's ordered stop. Windows ends the process about 5 s after a close, counted from
// the moment the console host sends it, a little before our handler thread runs: a wait of the
// full 5 s would always be cut by the system, and a longer one serves nothing there. At a
// log-off or shutdown Windows offers the user to end the programs that have not answered after
// about 5 s. Where nothing ends the process (Wine's console), a stop that hangs must not hold it
// for ever either. Half a second below the system's time leaves room for the thread's start.
inline constexpr std::chrono::milliseconds kConsoleCloseWait{4500};

// What a control event asks of the running command. Called on the system's handler thread, for
// every event while a ConsoleControlHandler is armed; it must return quickly and never wait for
// the command.
using ConsoleStopRequest = void (*)() noexcept;

// Which events a ConsoleControlHandler takes.
enum class ControlEvents {
    console_and_session_end,  // the console's control events and the session's end
    session_end,              // the session's end only; console events stay the system's
};

// While it exists, every event it takes calls `request`; console events are swallowed. For
// Ctrl+C and Ctrl+Break the handler returns at once and the process goes on. For a close, and
// for WM_ENDSESSION ending the session, the process ends when the handler (the window procedure)
// returns, so it holds the system's thread until this object is destroyed (its owner has
// finished the stop), at most kConsoleCloseWait from the event's arrival. WM_QUERYENDSESSION is
// always answered yes, and a WM_ENDSESSION that says the session goes on changes nothing.
// WM_CLOSE at the window calls `request` and returns at once, whichever events are taken. The
// console's log-off and shutdown events are held like a close should they ever come (see
// above). The destructor releases that wait before it unregisters: the system holds its handler
// lock while a handler runs, so unregistering first would wait for the handler that waits for
// us. One at a time per process.
class ConsoleControlHandler {
public:
    explicit ConsoleControlHandler(ConsoleStopRequest request,
                                   ControlEvents events = ControlEvents::console_and_session_end);
    ConsoleControlHandler(const ConsoleControlHandler&) = delete;
    ConsoleControlHandler& operator=(const ConsoleControlHandler&) = delete;
    ~ConsoleControlHandler();

private:
    std::thread window_thread_;  // the session-end window's; absent when it could not start
};

// The handler that ConsoleControlHandler registers; exposed for the tests. Returns FALSE (the
// next handler, in the end the system's, runs) while none is armed.
BOOL WINAPI console_control_handler(DWORD control_type) noexcept;

// The hidden window that takes the session's end while a ConsoleControlHandler exists (tests
// send it the system's messages); null when there is none.
[[nodiscard]] HWND end_session_window() noexcept;

}  // namespace zarn
