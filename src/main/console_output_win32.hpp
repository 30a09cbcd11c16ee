#pragma once
// Standard output and standard error of the process as the console's streams: a console gets
// UTF-16 text through WriteConsoleW, a pipe or file gets the UTF-8 bytes through WriteFile
// (write_standard_line, shared with the warning lines written outside the console program's
// commands).

#include <windows.h>

#include "main/output_stream.hpp"

namespace zarn {

class Win32OutputStream final : public OutputStream {
public:
    // `which` is STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
    explicit Win32OutputStream(DWORD which) noexcept : which_(which) {}

    // One line at a time per stream, whole, in the whole process. Without a standard handle (a
    // process started without one) the line is dropped and the write succeeds.
    std::expected<void, IoError> write_line(std::string_view text) override;

private:
    DWORD which_;
};

}  // namespace zarn
