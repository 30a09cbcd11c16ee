#include "main/map_console_win32.hpp"

#include <algorithm>
#include <atomic>

#include "common/system_error_win32.hpp"
#include "main/map_command.hpp"

namespace zarn {
namespace {

// Process-wide, never freed: the system's handler thread may still be inside the handler when
// the request is disarmed.
struct ControlState {
    ControlState()
        : stop_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          finished_event(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

    HANDLE stop_event;      // manual reset: the stop was requested
    HANDLE finished_event;  // manual reset: no command is stopping a session
    std::atomic<bool> armed{false};
    std::atomic<HANDLE> reader_thread{nullptr};  // the thread that reads standard input
    std::atomic<bool> reading{false};            // it is inside ReadFile
};

ControlState& control_state() {
    static ControlState* state = new ControlState();  // outlives every handler call
    return *state;
}

// Cancels the read on the reader thread until it has left ReadFile. The reader looks at the
// request after saying it reads and before it calls ReadFile, so a cancel that comes too early is
// repeated; about 5 s at most.
void cancel_read(ControlState& state) noexcept {
    for (int attempt = 0; attempt < 200 && state.reading.load(); ++attempt) {
        if (HANDLE thread = state.reader_thread.load(); thread != nullptr) {
            (void)::CancelSynchronousIo(thread);
        }
        ::Sleep(25);
    }
}

}  // namespace

BOOL WINAPI console_interrupt_handler(DWORD control_type) noexcept {
    ControlState& state = control_state();
    if (!state.armed.load()) {
        return FALSE;
    }
    switch (control_type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            (void)::SetEvent(state.stop_event);
            cancel_read(state);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The process ends when this returns: hold it until the session is stopped. The
            // system ends it anyway when its own time is up.
            (void)::SetEvent(state.stop_event);
            cancel_read(state);
            (void)::WaitForSingleObject(state.finished_event, INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

std::expected<std::size_t, IoError> Win32StandardInput::read(std::span<char> buffer) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        return 0;
    }
    ControlState& state = control_state();
    const bool on_reader_thread =
        ::GetCurrentThreadId() == ::GetThreadId(state.reader_thread.load());
    if (on_reader_thread) {
        state.reading.store(true);
        if (::WaitForSingleObject(state.stop_event, 0) == WAIT_OBJECT_0) {
            state.reading.store(false);
            return std::unexpected(IoError::from_os(kReadAborted, win32_message(kReadAborted)));
        }
    }
    DWORD count = 0;
    const BOOL read = ::ReadFile(input, buffer.data(),
                                 static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 16)),
                                 &count, nullptr);
    const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
    if (on_reader_thread) {
        state.reading.store(false);
    }
    if (!read) {
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return 0;
        }
        return std::unexpected(IoError::from_os(error, win32_message(error)));
    }
    return count;
}

Win32ConsoleInterrupt::Win32ConsoleInterrupt() {
    ControlState& state = control_state();
    HANDLE thread = nullptr;
    (void)::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                            &thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
    if (HANDLE old = state.reader_thread.exchange(thread); old != nullptr) {
        (void)::CloseHandle(old);
    }
    (void)::ResetEvent(state.stop_event);
    (void)::ResetEvent(state.finished_event);
    state.armed.store(true);
    (void)::SetConsoleCtrlHandler(console_interrupt_handler, TRUE);
}

Win32ConsoleInterrupt::~Win32ConsoleInterrupt() {
    ControlState& state = control_state();
    (void)::SetConsoleCtrlHandler(console_interrupt_handler, FALSE);
    state.armed.store(false);
    // The reader thread handle stays until the next request replaces it: a handler thread may
    // still be cancelling with it.
    (void)::SetEvent(state.finished_event);
}

bool Win32ConsoleInterrupt::requested() {
    return ::WaitForSingleObject(control_state().stop_event, 0) == WAIT_OBJECT_0;
}

bool Win32ConsoleInterrupt::wait_for(std::chrono::milliseconds duration) {
    // In waits the system can take (INFINITE excluded), so that no duration overflows.
    constexpr std::int64_t kLongestWait = 0xFFFFFFFE;
    std::int64_t left = std::max<std::int64_t>(duration.count(), 0);
    do {
        const auto chunk = static_cast<DWORD>(std::min(left, kLongestWait));
        if (::WaitForSingleObject(control_state().stop_event, chunk) == WAIT_OBJECT_0) {
            return true;
        }
        left -= chunk;
    } while (left > 0);
    return false;
}

std::expected<void, CommandError> run_console_map(const MapRequest& request,
                                                  SessionPlatform& platform,
                                                  ConfigFileSystem& config_files, OutputStream& out,
                                                  OutputStream& err) {
    Win32StandardInput input;
    Win32ConsoleInterrupt interrupt;
    MapServices services{platform, config_files, input, interrupt};
    return run_map(request, services, out, err);
}

}  // namespace zarn
