#include "main/console_output_win32.hpp"

#include <algorithm>
#include <string>

#include "common/system_error_win32.hpp"
#include "common/win32_text.hpp"

namespace zarn {

namespace {

IoError last_io_error() {
    const DWORD code = ::GetLastError();
    return IoError::from_os(code, win32_message(code));
}

constexpr std::size_t kMaxChunk = 1u << 20;  // stays well inside a DWORD

// Calls `write(data, count, &written)` until the whole text is written.
template <class Char, class Write>
std::expected<void, IoError> write_all(std::basic_string_view<Char> text, Write write) {
    std::size_t done = 0;
    while (done < text.size()) {
        const auto chunk = static_cast<DWORD>(std::min(text.size() - done, kMaxChunk));
        DWORD written = 0;
        if (!write(text.data() + done, chunk, &written)) {
            return std::unexpected(last_io_error());
        }
        if (written == 0) {
            return std::unexpected(
                IoError::from_os(ERROR_WRITE_FAULT, win32_message(ERROR_WRITE_FAULT)));
        }
        done += written;
    }
    return {};
}

}  // namespace

std::expected<void, IoError> Win32OutputStream::write_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    const std::lock_guard lock(mutex_);
    const HANDLE handle = ::GetStdHandle(which_);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    // Nothing is buffered here: each line leaves the process in one write call, unless the
    // system takes it in pieces, and the lock keeps other lines out until it is whole.
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        const std::wstring wide = to_wide(line);
        return write_all(std::wstring_view(wide),
                         [handle](const wchar_t* data, DWORD count, DWORD* written) {
                             return ::WriteConsoleW(handle, data, count, written, nullptr);
                         });
    }
    return write_all(std::string_view(line),
                     [handle](const char* data, DWORD count, DWORD* written) {
                         return ::WriteFile(handle, data, count, written, nullptr);
                     });
}

}  // namespace zarn
