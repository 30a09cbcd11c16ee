#pragma once
// Conversion between the UTF-8 text used inside the program and the UTF-16 of Win32 calls.

#include <string>
#include <string_view>

#include "common/utf.hpp"

namespace zarn {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

inline std::wstring to_wide(std::string_view text) {
    std::u16string units = utf8_to_utf16(text);
    return {units.begin(), units.end()};
}

inline std::string from_wide(std::wstring_view text) {
    return utf16_to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

inline std::u16string to_u16(std::wstring_view text) {
    return {text.begin(), text.end()};
}

}  // namespace zarn
