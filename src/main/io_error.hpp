#pragma once
// The error of reading or writing the console's standard streams.

#include <cstdint>
#include <string>
#include <string_view>

namespace zarn {

struct IoError {
    enum class Source {
        os,            // the operating system refused the read or write
        invalid_utf8,  // a line read was not valid UTF-8
    };
    Source source = Source::os;
    std::uint32_t code = 0;  // the Win32 error number (os only)
    std::string kind;        // a bare word naming the class of failure, e.g. "BrokenPipe"
    std::string message;     // the system's message, or the invalid-data text

    [[nodiscard]] static IoError from_os(std::uint32_t win32_code, std::string message);
    [[nodiscard]] static IoError invalid_utf8();

    // "Os { code: 232, kind: BrokenPipe, message: "..." }", or
    // "Error { kind: InvalidData, message: "stream did not contain valid UTF-8" }".
    [[nodiscard]] std::string debug() const;

    friend bool operator==(const IoError&, const IoError&) = default;
};

// The class of failure of a Win32 error number ("NotFound", "BrokenPipe", ...; "Uncategorized"
// for the others).
[[nodiscard]] std::string_view io_error_kind(std::uint32_t win32_code);

}  // namespace zarn
