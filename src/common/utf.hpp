#pragma once
// UTF-8 and UTF-16 conversion. The lossy forms replace every ill-formed sequence (a lone
// surrogate, an invalid UTF-8 byte) with U+FFFD; the strict form reports it.

#include <expected>
#include <string>
#include <string_view>

namespace zarn {

[[nodiscard]] std::string utf16_to_utf8(std::u16string_view text);
[[nodiscard]] std::u16string utf8_to_utf16(std::string_view text);

// Fails with "invalid utf-16: lone surrogate found" on a surrogate without its partner.
[[nodiscard]] std::expected<std::string, std::string> utf16_to_utf8_strict(
    std::u16string_view text);

// The part of a buffer before its first NUL (the whole buffer when it has none).
[[nodiscard]] std::u16string_view until_nul(std::u16string_view buffer);

}  // namespace zarn
