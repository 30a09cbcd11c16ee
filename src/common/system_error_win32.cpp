#include "common/system_error_win32.hpp"

#include <windows.h>

#include "common/win32_text.hpp"

namespace zarn {
namespace {

std::string format_message(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
        return {};
    }
    std::string text = from_wide(std::wstring_view(buffer, length));
    ::LocalFree(buffer);
    return std::string(trim_line_end(text));
}

}  // namespace

std::string win32_message(std::uint32_t win32_code) {
    return format_message(win32_code);
}

SystemError system_error_from_hresult(std::int32_t hresult) {
    auto code = static_cast<std::uint32_t>(hresult);
    std::string message = format_message(code);
    if (message.empty() && ((code >> 16) & 0x1FFFu) == FACILITY_WIN32) {
        message = format_message(code & 0xFFFFu);
    }
    return SystemError{hresult, std::move(message)};
}

SystemError system_error_from_win32(std::uint32_t win32_code) {
    return SystemError{hresult_from_win32(win32_code), format_message(win32_code)};
}

SystemError last_system_error() {
    return system_error_from_win32(::GetLastError());
}

std::string win32_os_error_text(std::uint32_t win32_code) {
    return os_error_text(win32_message(win32_code), win32_code);
}

}  // namespace zarn
