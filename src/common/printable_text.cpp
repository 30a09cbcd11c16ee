#include "common/printable_text.hpp"

#include <algorithm>
#include <cstdint>

#include "common/unprintable_table.hpp"
#include "common/utf.hpp"

namespace zarn {

bool is_printable(char32_t code_point) {
    const auto ranges = unprintable_ranges();
    // The first range whose last code point is not below the code point.
    const auto it = std::lower_bound(
        ranges.begin(), ranges.end(), static_cast<std::uint32_t>(code_point),
        [](const CodePointRange& range, std::uint32_t cp) { return range.last < cp; });
    return it == ranges.end() || code_point < it->first;
}

namespace {

// Whether a double quote and a backslash are escaped too (text shown between quotes).
enum class Quoting { quoted, unquoted };

void append_escaped(std::string& out, char32_t cp, std::u16string_view units, Quoting quoting) {
    switch (cp) {
        case U'"':
        case U'\\':
            if (quoting == Quoting::quoted) {
                out += '\\';
            }
            out += static_cast<char>(cp);
            return;
        case U'\t':
            out += "\\t";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\0':
            out += "\\0";
            return;
        default:
            break;
    }
    if (is_printable(cp)) {
        out += utf16_to_utf8(units);
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), kHex[cp & 0xF]);
        cp >>= 4;
    } while (cp != 0);
    out += "\\u{";
    out += digits;
    out += '}';
}

std::string escape(std::string_view text, Quoting quoting) {
    // The lossy conversion turns ill-formed UTF-8 into U+FFFD; the UTF-16 units are then read
    // back one code point at a time.
    const std::u16string units = utf8_to_utf16(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < units.size();) {
        const char16_t unit = units[i];
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() &&
                          units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        const char32_t cp = pair ? 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                       (units[i + 1] - 0xDC00)
                                 : static_cast<char32_t>(unit);
        const std::size_t length = pair ? 2 : 1;
        append_escaped(out, cp, std::u16string_view(units).substr(i, length), quoting);
        i += length;
    }
    return out;
}

}  // namespace

std::string escape_unprintable(std::string_view text) {
    return escape(text, Quoting::quoted);
}

std::string escape_unprintable_unquoted(std::string_view text) {
    return escape(text, Quoting::unquoted);
}

std::string warning_line(std::string_view message) {
    return "warning: " + escape_unprintable_unquoted(message);
}

}  // namespace zarn
