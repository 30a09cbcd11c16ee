#pragma once
// Standard output and standard error of the process: a console gets UTF-16 text through
// WriteConsoleW, a pipe or file gets the UTF-8 bytes through WriteFile.

#include <windows.h>

#include <mutex>

#include "main/output_stream.hpp"

namespace zarn {

class Win32OutputStream final : public OutputStream {
public:
    // `which` is STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
    explicit Win32OutputStream(DWORD which) noexcept : which_(which) {}

    // Without a standard handle (a process started without one) the line is dropped and the
    // write succeeds.
    std::expected<void, IoError> write_line(std::string_view text) override;

private:
    DWORD which_;
    std::mutex mutex_;  // one line at a time, whole
};

}  // namespace zarn
