#pragma once
// The process's standard output and standard error, written one whole line at a time. Every
// line of the program goes through here, whichever thread writes it: its own output, the status
// lines of a session and the warning lines of the input capture and the window scanner.

#include <cstdint>
#include <expected>
#include <string_view>

namespace zarn {

enum class StandardStream { output, error };

// Writes the UTF-8 text and one line feed as one piece, under a lock per stream that keeps other
// lines of the process out until it is whole; nothing is buffered. On Windows a console gets the
// text as UTF-16 through WriteConsoleW, so that it shows whatever the console's code page, and a
// pipe or file gets the UTF-8 bytes through WriteFile; a process without the standard handle
// drops the line and succeeds. Elsewhere the bytes go to the C stream. The error is the system's
// error number (Win32 or errno).
[[nodiscard]] std::expected<void, std::uint32_t> write_standard_line(StandardStream stream,
                                                                     std::string_view text);

}  // namespace zarn
