#pragma once
// Standard input and the console's stop request on the real system.

#include <windows.h>

#include <expected>
#include <optional>

#include "common/console_control_win32.hpp"
#include "config/config_file.hpp"
#include "main/command_error.hpp"
#include "main/console.hpp"
#include "main/output_stream.hpp"
#include "main/standard_input.hpp"
#include "mapping/session_platform.hpp"

namespace zarn {

// ReadFile on the process's standard input handle: a console in line mode, a pipe or a file.
// No handle, a closed pipe and the end of a file all count as the end of the input.
class Win32StandardInput final : public StandardInput {
public:
    std::expected<std::size_t, IoError> read(std::span<char> buffer) override;
};

// While it exists, Ctrl+C and Ctrl+Break request the stop instead of ending the process, and a
// read of Win32StandardInput on the thread that created it is cancelled, so that the command
// stops the session in full (a request before or during the start ends the start where it stands,
// undoing what it did, so that no session runs).
// On closing the console, and at a log-off or shutdown of Windows, the request is made the same
// way and the system's thread is held until this object is destroyed, that is until the command
// has stopped its session, for at most kConsoleCloseWait (ConsoleControlHandler). One at a time
// per process.
class Win32ConsoleInterrupt final : public StopSignal {
public:
    Win32ConsoleInterrupt();
    Win32ConsoleInterrupt(const Win32ConsoleInterrupt&) = delete;
    Win32ConsoleInterrupt& operator=(const Win32ConsoleInterrupt&) = delete;
    ~Win32ConsoleInterrupt() override;

    bool requested() override;
    bool wait_for(std::chrono::milliseconds duration) override;

private:
    std::optional<ConsoleControlHandler> control_;  // armed last, once the request is reset
};

// `zarn map`'s body on the given platform, with the process's standard input and the console's
// stop request (Win32StandardInput, Win32ConsoleInterrupt) for the command's whole duration.
[[nodiscard]] std::expected<void, CommandError> run_console_map(const MapRequest& request,
                                                                SessionPlatform& platform,
                                                                ConfigFileSystem& config_files,
                                                                OutputStream& out,
                                                                OutputStream& err);

}  // namespace zarn
