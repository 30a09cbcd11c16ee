#pragma once
// Reading and writing the geometry editor's numbers. Everything goes through std::from_chars and
// std::to_chars, which ignore the C locale: the window's process may run under a locale whose
// decimal separator is a comma.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zarn {

// The text without the characters of the Unicode White_Space property at either end (UTF-8).
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

// An optional "+" and one or more ASCII digits up to 4294967295, blanks around allowed;
// otherwise "<label> must be a positive whole number".
[[nodiscard]] std::expected<std::uint32_t, std::string> parse_pixel_count(std::string_view text,
                                                                          std::string_view label);

// A decimal number with an optional sign, point and exponent, or inf, infinity or nan in any
// case, blanks around allowed; the nearest double, so too large a value gives an infinity and
// too small a zero. Otherwise "Reference diagonal must be a number in inches".
[[nodiscard]] std::expected<double, std::string> parse_diagonal_inches(std::string_view text);

// The value with `decimals` places after the point ("1.50", "27.0").
void append_fixed(std::string& text, double value, int decimals);
void append_decimal(std::string& text, std::uint64_t value);

}  // namespace zarn
