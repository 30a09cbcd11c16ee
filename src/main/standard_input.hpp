#pragma once
// What `map` waits on while a session runs: the console's standard input and the stop request
// (StopSignal) that Ctrl+C, Ctrl+Break, closing the console or the end of the Windows session
// sends; the session's start looks at the same request.

#include <chrono>
#include <cstddef>
#include <expected>
#include <span>

#include "common/stop_signal.hpp"
#include "main/io_error.hpp"

namespace zarn {

class StandardInput {
public:
    virtual ~StandardInput() = default;

    // Reads up to `buffer.size()` bytes as they arrive; 0 at the end of the input (also when the
    // process has no standard input). The bytes are not decoded.
    [[nodiscard]] virtual std::expected<std::size_t, IoError> read(std::span<char> buffer) = 0;
};

// Win32 errors of a read that the stop request aborted or cancelled.
inline constexpr std::uint32_t kReadAborted = 995;     // ERROR_OPERATION_ABORTED
inline constexpr std::uint32_t kReadCancelled = 1223;  // ERROR_CANCELLED

// Reads one line: bytes up to and including a line feed, or to the end of the input. What the
// line holds does not matter and is never decoded. A read that the stop request aborted, or a
// stop requested before a read, ends it like a line.
[[nodiscard]] std::expected<void, IoError> read_line(StandardInput& input, StopSignal& stop);

// Holds for an unsigned 64-bit count of milliseconds, as the remaining milliseconds and then
// whole seconds in bounded waits (a plain count of milliseconds in 64 signed bits would overflow);
// ends early when the stop is requested.
void hold_for(StopSignal& stop, std::uint64_t milliseconds);

// The longest single wait of hold_for.
inline constexpr std::chrono::seconds kLongestHoldWait{std::int64_t{1} << 40};

}  // namespace zarn
