/*
 * Parses and formats the geometry editor's numbers. It trims Unicode white space from UTF-8 text
 * and parses pixel counts strictly as unsigned values. The diagonal parser checks its own decimal
 * grammar before handing the text to std::from_chars. The two appenders are built on
 * std::to_chars. The magnitude computed by the grammar check lets an out-of-range diagonal become
 * infinity or zero instead of an error.
 */
#include "ui/editor_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "common/utf.hpp"

namespace zarn {
namespace {

// The code points of the White_Space property.
bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_continuation(unsigned char byte) noexcept {
    // UTF-8 continuation bytes have the form 10xxxxxx.
    return (byte & 0xC0) == 0x80;
}

// Whether the text begins with a well-formed character of the White_Space property of exactly
// `length` bytes; malformed UTF-8 (an overlong space such as C0 A0) is not white space.
bool white_space_of_length(std::string_view text, std::size_t length) noexcept {
    const auto decoded = decode_utf8_char(text);
    // The decoded length must equal the span counted back, so a character that does not start
    // exactly where trailing_length stopped is not white space.
    return decoded && decoded->length == length && is_white_space(decoded->code_point);
}

// Length of the character that ends the text (at most 4 bytes, at least 1).
std::size_t trailing_length(std::string_view text) noexcept {
    std::size_t length = 1;
    // Walks back over continuation bytes; U+3000, encoded E3 80 80, gives 3.
    while (length < text.size() && length < 4 && is_continuation(text[text.size() - length])) {
        ++length;
    }
    return length;
}

bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// lower_word must already be lower case; only ASCII letters in text are folded.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) noexcept {
    if (text.size() != lower_word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower_word[i]) {
            return false;
        }
    }
    return true;
}

// Reads the digits at `text[pos]`, giving how many there were.
std::size_t skip_digits(std::string_view text, std::size_t& pos) noexcept {
    const std::size_t start = pos;
    while (pos < text.size() && is_digit(text[pos])) {
        ++pos;
    }
    return pos - start;
}

// Whether `number` (no sign) is digits with at most one point, digits on at least one side of
// it, then an optional exponent; also gives the power of ten of its first non-zero digit
// (saturated), which tells an overflow from an underflow.
bool decimal_grammar(std::string_view number, long long& magnitude) noexcept {
    std::size_t pos = 0;
    const std::size_t int_start = pos;
    // Example: for "0.0045e3" there is 1 integer digit and 4 fraction digits. The first non-zero
    // digit is at fraction index 2, so lead is -3. The exponent is 3, giving magnitude 0. For
    // "123.4" lead is 2.
    const std::size_t int_digits = skip_digits(number, pos);
    std::size_t frac_start = pos;
    std::size_t frac_digits = 0;
    if (pos < number.size() && number[pos] == '.') {
        ++pos;
        frac_start = pos;
        frac_digits = skip_digits(number, pos);
    }
    if (int_digits == 0 && frac_digits == 0) {
        return false;
    }
    long long exponent = 0;
    if (pos < number.size() && (number[pos] == 'e' || number[pos] == 'E')) {
        ++pos;
        bool negative = false;
        if (pos < number.size() && (number[pos] == '+' || number[pos] == '-')) {
            negative = number[pos] == '-';
            ++pos;
        }
        if (pos >= number.size() || !is_digit(number[pos])) {
            return false;
        }
        // The cap keeps exponent * 10 + 9 within long long. Any saturated exponent is still far
        // past the range of a double, so the sign of the overflow is preserved.
        constexpr long long kCap = 1'000'000'000;
        while (pos < number.size() && is_digit(number[pos])) {
            exponent = std::min(kCap, exponent * 10 + (number[pos] - '0'));
            ++pos;
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    // Any text left over, such as a second point or a stray sign, fails the whole number.
    if (pos != number.size()) {
        return false;
    }
    // Power of ten of the first non-zero digit, before the exponent.
    long long lead = 0;
    bool found = false;
    for (std::size_t i = 0; i < int_digits; ++i) {
        if (number[int_start + i] != '0') {
            lead = static_cast<long long>(int_digits - i) - 1;
            found = true;
            break;
        }
    }
    // Runs only when every integer digit was zero. An all-zero number leaves lead at 0, so the
    // magnitude is the exponent alone.
    for (std::size_t i = 0; !found && i < frac_digits; ++i) {
        if (number[frac_start + i] != '0') {
            lead = -static_cast<long long>(i) - 1;
            found = true;
        }
    }
    magnitude = lead + exponent;
    return true;
}

std::unexpected<std::string> diagonal_error() {
    return std::unexpected(std::string("Reference diagonal must be a number in inches"));
}

}  // namespace

std::string_view trim_white_space(std::string_view text) noexcept {
    // Stops at the first non-space and also when decode_utf8_char gives no character.
    while (const auto first = decode_utf8_char(text)) {
        if (!is_white_space(first->code_point)) {
            break;
        }
        text.remove_prefix(first->length);
    }
    while (!text.empty()) {
        // The end is examined by counting continuation bytes back, since a character can only be
        // decoded from its first byte.
        const std::size_t length = trailing_length(text);
        if (!white_space_of_length(text.substr(text.size() - length), length)) {
            break;
        }
        text.remove_suffix(length);
    }
    return text;
}

std::expected<std::uint32_t, std::string> parse_pixel_count(std::string_view text,
                                                            std::string_view label) {
    std::string_view digits = trim_white_space(text);
    // Only a plus is accepted; a minus then fails the digit check below instead of being parsed.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    std::uint32_t value = 0;
    // The digit check rejects text that is empty after trimming or after the sign. from_chars must
    // consume everything, so "12px" fails, and 4294967296 fails as out of range.
    if (!digits.empty() && is_digit(digits.front())) {
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc{} && end == digits.data() + digits.size()) {
            return value;
        }
    }
    std::string message(label);
    message.append(" must be a positive whole number");
    return std::unexpected(std::move(message));
}

std::expected<double, std::string> parse_diagonal_inches(std::string_view text) {
    std::string_view number = trim_white_space(text);
    bool negative = false;
    // The sign is removed first so the word checks and the decimal grammar see an unsigned number.
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_case(number, "inf") || equals_ignoring_case(number, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(number, "nan")) {
        // copysign gives "-nan" a NaN with the sign bit set.
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    }
    long long magnitude = 0;
    if (!decimal_grammar(number, magnitude)) {
        return diagonal_error();
    }
    double value = 0.0;
    // With the general format, from_chars reads both the fixed and the exponent forms that
    // decimal_grammar let through.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                              std::chars_format::general);
    // Example: "1e400" has magnitude 400 and becomes infinity, "-1e400" becomes negative infinity,
    // and "1e-400" has magnitude -400 and becomes 0.
    if (error == std::errc::result_out_of_range) {
        // Beyond the largest double: infinity; below the smallest: zero.
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc{} || end != number.data() + number.size()) {
        return diagonal_error();
    }
    return sign * value;
}

void append_fixed(std::string& text, double value, int decimals) {
    // The buffer holds a fixed rendering of very large doubles, which have over 300 integer
    // digits. If to_chars runs out of room, nothing is appended.
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc{}) {
        text.append(buffer, result.ptr);
    }
}

void append_decimal(std::string& text, std::uint64_t value) {
    // 24 bytes hold the 20 digits of the largest uint64_t.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

}  // namespace zarn
