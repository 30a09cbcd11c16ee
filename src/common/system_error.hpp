#pragma once
// The error of a failing system call, held as an HRESULT together with the system's message
// for it (read when the error is made, without the trailing line break).

#include <cstdint>
#include <string>
#include <string_view>

namespace zarn {

struct SystemError {
    std::int32_t hresult = 0;
    std::string message;  // may be empty when the system has no text for the code

    // "message (0x80070005)", or "0x80070005" alone when there is no message.
    [[nodiscard]] std::string display() const;

    friend bool operator==(const SystemError&, const SystemError&) = default;
};

// HRESULT_FROM_WIN32: codes that are zero or already HRESULTs pass unchanged.
[[nodiscard]] std::int32_t hresult_from_win32(std::uint32_t win32_code);

// "0x" and eight upper-case hexadecimal digits.
[[nodiscard]] std::string hresult_hex(std::int32_t hresult);

// The text without trailing CR and LF characters (system messages end in CR LF).
[[nodiscard]] std::string_view trim_line_end(std::string_view text);

// The form a failing file-system operation takes: the message, " (os error ", the Win32 code in
// decimal and ")".
[[nodiscard]] std::string os_error_text(std::string_view message, std::uint32_t win32_code);

}  // namespace zarn
