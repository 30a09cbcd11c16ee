#include "common/system_error.hpp"

#include <array>
#include <charconv>

namespace zarn {

std::string SystemError::display() const {
    if (message.empty()) {
        return hresult_hex(hresult);
    }
    return message + " (" + hresult_hex(hresult) + ")";
}

std::int32_t hresult_from_win32(std::uint32_t win32_code) {
    if (static_cast<std::int32_t>(win32_code) <= 0) {
        return static_cast<std::int32_t>(win32_code);
    }
    return static_cast<std::int32_t>((win32_code & 0xFFFFu) | (7u << 16) | 0x80000000u);
}

std::string hresult_hex(std::int32_t hresult) {
    static constexpr char digits[] = "0123456789ABCDEF";
    auto value = static_cast<std::uint32_t>(hresult);
    std::string text = "0x00000000";
    for (int i = 9; i >= 2; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xFu];
        value >>= 4;
    }
    return text;
}

std::string_view trim_line_end(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string os_error_text(std::string_view message, std::uint32_t win32_code) {
    std::array<char, 16> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), win32_code);
    (void)ec;
    std::string text(message);
    text += " (os error ";
    text.append(digits.data(), end);
    text += ')';
    return text;
}

}  // namespace zarn
