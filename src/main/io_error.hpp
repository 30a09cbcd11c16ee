#pragma once
// The error of reading or writing the console's standard streams.

#include <cstdint>
#include <string>
#include <string_view>

namespace zarn {

// The operating system refused the read or write. (A line read is never decoded, so there is no
// invalid-data kind.)
struct IoError {
    std::uint32_t code = 0;  // the Win32 error number
    std::string kind;        // a bare word naming the class of failure, e.g. "BrokenPipe"
    std::string message;     // the system's message

    [[nodiscard]] static IoError from_os(std::uint32_t win32_code, std::string message);

    // "Os { code: 232, kind: BrokenPipe, message: "..." }".
    [[nodiscard]] std::string debug() const;

    friend bool operator==(const IoError&, const IoError&) = default;
};

// The class of failure of a Win32 error number ("NotFound", "BrokenPipe", ...; "Uncategorized"
// for the others).
[[nodiscard]] std::string_view io_error_kind(std::uint32_t win32_code);

}  // namespace zarn
