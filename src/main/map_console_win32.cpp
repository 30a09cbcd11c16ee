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
    HANDLE stop_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset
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

// What every control event asks of `map`: stop waiting (for Enter or the hold time) and stop
// the session.
void request_map_stop() noexcept {
    ControlState& state = control_state();
    (void)::SetEvent(state.stop_event);
    cancel_read(state);
}

}  // namespace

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
    control_.emplace(request_map_stop);
}

// The reader thread handle stays until the next request replaces it: a handler thread may still
// be cancelling with it.
Win32ConsoleInterrupt::~Win32ConsoleInterrupt() = default;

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
