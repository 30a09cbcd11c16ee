#include "common/console_control_win32.hpp"

#include <atomic>
#include <optional>
#include <system_error>

#include "common/message_wait_win32.hpp"
#include "common/thread_name.hpp"

namespace zarn {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const wchar_t* kEndSessionClass = L"ZARNEndSessionWindow";

// Process-wide, never freed: the system's handler thread may still be inside the handler when
// its owner is gone.
struct ControlState {
    HANDLE finished_event = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);  // manual reset
    std::atomic<bool> armed{false};           // requests are made: the session's end is taken
    std::atomic<bool> console_events{false};  // the console's control events are taken too
    std::atomic<ConsoleStopRequest> request{nullptr};  // set before the first arming, never reset
    std::atomic<HWND> end_session_window{nullptr};
    std::atomic<DWORD> window_thread_id{0};
};

ControlState& control_state() {
    static ControlState* state = new ControlState();  // outlives every handler call
    return *state;
}

// What is left until `deadline`, in whole milliseconds for a wait; 0 once it has passed.
DWORD milliseconds_until(Clock::time_point deadline) noexcept {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

// A close: the request, then the caller (a thread of the system's) held while the owner stops,
// but never beyond the time the system grants from the event's arrival.
void request_and_hold(ControlState& state, Clock::time_point arrived) noexcept {
    state.request.load()();
    if (const DWORD left = milliseconds_until(arrived + kConsoleCloseWait); left > 0) {
        (void)::WaitForSingleObject(state.finished_event, left);
    }
}

// The end of a WM_ENDSESSION hold on the window's thread, while one runs.
thread_local std::optional<Clock::time_point> t_end_session_deadline;

// WM_ENDSESSION held as a close is, on the window's thread, which keeps answering the messages
// sent to it: the owner's stop itself makes the system broadcast to every top-level window (a
// display change sends WM_DISPLAYCHANGE and waits for each answer), and a thread that only
// waited would stall it. Posted messages wait for the loop. A WM_ENDSESSION sent while one is
// held is answered no later than the first one.
void request_and_hold_end_session(ControlState& state, Clock::time_point arrived) noexcept {
    state.request.load()();
    const std::optional<Clock::time_point> outer = t_end_session_deadline;
    const Clock::time_point deadline = outer.value_or(arrived + kConsoleCloseWait);
    t_end_session_deadline = deadline;
    if (const DWORD left = milliseconds_until(deadline); left > 0) {
        (void)wait_answering_sent_messages(state.finished_event, left);
    }
    t_end_session_deadline = outer;
}

LRESULT CALLBACK end_session_proc(HWND window, UINT message, WPARAM wparam,
                                  LPARAM lparam) noexcept {
    switch (message) {
        case WM_QUERYENDSESSION:
            return TRUE;  // never in the way of a log-off or shutdown
        case WM_ENDSESSION: {
            // The process ends once every window of it has answered this: answer when the
            // owner's stop is done. FALSE: the log-off was cancelled and the session goes on.
            ControlState& state = control_state();
            if (wparam != FALSE && state.armed.load()) {
                request_and_hold_end_session(state, Clock::now());
            }
            return 0;
        }
        case WM_CLOSE: {
            // Another program asks this one to close (taskkill without /F posts this to every
            // top-level window of the process): the stop Ctrl+C asks for, held for nothing,
            // since the sender does not end the process. Never DefWindowProcW, which would
            // destroy the window: only the handler's end takes it down.
            ControlState& state = control_state();
            if (state.armed.load()) {
                state.request.load()();
            }
            return 0;
        }
        default:
            return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

// Body of the session-end window's thread: the window, hidden (never shown) and top-level, and
// its message loop until the handler's end posts WM_QUIT. `ready` is set once the window exists
// or could not be made.
void end_session_window_main(HANDLE ready) noexcept {
    ControlState& state = control_state();
    (void)set_current_thread_name("zarn-session-end");
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = end_session_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = kEndSessionClass;
    (void)::RegisterClassExW(&window_class);  // already registered by an earlier handler: fine
    HWND window = ::CreateWindowExW(0, kEndSessionClass, L"ZARN", WS_OVERLAPPED, 0, 0, 0, 0,
                                    nullptr, nullptr, instance, nullptr);
    state.window_thread_id.store(::GetCurrentThreadId());
    state.end_session_window.store(window);
    (void)::SetEvent(ready);
    if (window == nullptr) {
        return;
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        (void)::TranslateMessage(&message);
        (void)::DispatchMessageW(&message);
    }
    state.end_session_window.store(nullptr);
    (void)::DestroyWindow(window);
}

}  // namespace

BOOL WINAPI console_control_handler(DWORD control_type) noexcept {
    const auto arrived = Clock::now();
    ControlState& state = control_state();
    if (!state.console_events.load()) {
        return FALSE;
    }
    switch (control_type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            state.request.load()();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:    // never sent to a process that loaded user32, as ours do:
        case CTRL_SHUTDOWN_EVENT:  // the session-end window takes those
            // The process ends when this returns.
            request_and_hold(state, arrived);
            return TRUE;
        default:
            return FALSE;
    }
}

HWND end_session_window() noexcept {
    return control_state().end_session_window.load();
}

ConsoleControlHandler::ConsoleControlHandler(ConsoleStopRequest request, ControlEvents events) {
    ControlState& state = control_state();
    state.request.store(request);
    (void)::ResetEvent(state.finished_event);
    state.armed.store(true);
    if (events == ControlEvents::console_and_session_end) {
        state.console_events.store(true);
        (void)::SetConsoleCtrlHandler(console_control_handler, TRUE);
    }
    // Without the window (no thread, no window) a log-off or shutdown ends the process at once,
    // as it would without this handler.
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ready == nullptr) {
        return;
    }
    try {
        window_thread_ = std::thread([ready]() noexcept { end_session_window_main(ready); });
        (void)::WaitForSingleObject(ready, INFINITE);
    } catch (const std::system_error&) {
    }
    (void)::CloseHandle(ready);
}

ConsoleControlHandler::~ConsoleControlHandler() {
    ControlState& state = control_state();
    // Released before unregistering, which waits for every handler that runs, and before the
    // window's thread is joined, which may be holding a WM_ENDSESSION.
    const bool console_events = state.console_events.exchange(false);
    state.armed.store(false);
    (void)::SetEvent(state.finished_event);
    if (window_thread_.joinable()) {
        (void)::PostThreadMessageW(state.window_thread_id.load(), WM_QUIT, 0, 0);
        window_thread_.join();
    }
    if (console_events) {
        (void)::SetConsoleCtrlHandler(console_control_handler, FALSE);
    }
}

}  // namespace zarn
