#pragma once
// UTF-8 and UTF-16 conversion. The lossy forms replace every ill-formed sequence (a lone
// surrogate, an invalid UTF-8 byte) with U+FFFD; the strict form reports it.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

[[nodiscard]] std::string utf16_to_utf8(std::u16string_view text);
[[nodiscard]] std::u16string utf8_to_utf16(std::string_view text);

// Fails with "invalid utf-16: lone surrogate found" on a surrogate without its partner.
[[nodiscard]] std::expected<std::string, std::string> utf16_to_utf8_strict(
    std::u16string_view text);

// One well-formed UTF-8 character at the start of a text: its code point and its length in
// bytes. Nothing when the text is empty or begins with an ill-formed sequence: a stray or
// missing continuation byte, an overlong form (C0 A0 for a space), a surrogate or a value above
// U+10FFFF.
struct Utf8Char {
    char32_t code_point = 0;
    std::size_t length = 0;
};
[[nodiscard]] std::optional<Utf8Char> decode_utf8_char(std::string_view text) noexcept;

// The part of a buffer before its first NUL (the whole buffer when it has none).
[[nodiscard]] std::u16string_view until_nul(std::u16string_view buffer);

}  // namespace zarn
