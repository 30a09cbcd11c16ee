#include "common/console_control_win32.hpp"

#include <atomic>

namespace zarn {
namespace {

// Process-wide, never freed: the system's handler thread may still be inside the handler when
// its owner is gone.
struct ControlState {
    HANDLE finished_event = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);  // manual reset
    std::atomic<bool> armed{false};
    std::atomic<ConsoleStopRequest> request{nullptr};  // set before the first arming, never reset
};

ControlState& control_state() {
    static ControlState* state = new ControlState();  // outlives every handler call
    return *state;
}

}  // namespace

BOOL WINAPI console_control_handler(DWORD control_type) noexcept {
    const auto deadline = std::chrono::steady_clock::now() + kConsoleCloseWait;
    ControlState& state = control_state();
    if (!state.armed.load()) {
        return FALSE;
    }
    const ConsoleStopRequest request = state.request.load();
    switch (control_type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            request();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:      // never sent to a process that loaded user32, as ours do
        case CTRL_SHUTDOWN_EVENT: {  // (the header says what log-off and shutdown do instead)
            // The process ends when this returns: hold it while the owner stops, but never
            // beyond the time the system grants.
            request();
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() > 0) {
                (void)::WaitForSingleObject(state.finished_event, static_cast<DWORD>(left.count()));
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

ConsoleControlHandler::ConsoleControlHandler(ConsoleStopRequest request) {
    ControlState& state = control_state();
    state.request.store(request);
    (void)::ResetEvent(state.finished_event);
    state.armed.store(true);
    (void)::SetConsoleCtrlHandler(console_control_handler, TRUE);
}

ConsoleControlHandler::~ConsoleControlHandler() {
    ControlState& state = control_state();
    // Released before unregistering, which waits for every handler that runs.
    state.armed.store(false);
    (void)::SetEvent(state.finished_event);
    (void)::SetConsoleCtrlHandler(console_control_handler, FALSE);
}

}  // namespace zarn
