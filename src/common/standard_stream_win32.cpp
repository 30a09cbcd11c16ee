#include "common/standard_stream.hpp"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "common/win32_text.hpp"

namespace zarn {
namespace {

constexpr std::size_t kMaxChunk = 1u << 20;  // stays well inside a DWORD

// Calls `write(data, count, &written)` until the whole text is written.
template <class Char, class Write>
std::expected<void, std::uint32_t> write_all(std::basic_string_view<Char> text, Write write) {
    std::size_t done = 0;
    while (done < text.size()) {
        const auto chunk = static_cast<DWORD>(std::min(text.size() - done, kMaxChunk));
        DWORD written = 0;
        if (!write(text.data() + done, chunk, &written)) {
            return std::unexpected(static_cast<std::uint32_t>(::GetLastError()));
        }
        if (written == 0) {
            return std::unexpected(static_cast<std::uint32_t>(ERROR_WRITE_FAULT));
        }
        done += written;
    }
    return {};
}

std::mutex& stream_lock(StandardStream stream) {
    static std::mutex output;
    static std::mutex error;
    return stream == StandardStream::output ? output : error;
}

}  // namespace

std::expected<void, std::uint32_t> write_standard_line(StandardStream stream,
                                                       std::string_view text) {
    std::string line(text);
    line += '\n';
    const std::lock_guard lock(stream_lock(stream));
    const HANDLE handle =
        ::GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    // Each line leaves the process in one write call, unless the system takes it in pieces.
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
