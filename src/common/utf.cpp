/*
 * Converts between UTF-8 and UTF-16 by going through code points: decode16 walks UTF-16 units,
 * pairs surrogates and hands each code point to append_utf8, while utf8_to_utf16 steps through the
 * bytes with decode_utf8_char and splits code points above U+FFFF into surrogate pairs. The lossy
 * and strict UTF-16 forms share decode16 and differ only in whether a lone surrogate stops it or
 * becomes U+FFFD. No state is kept between calls.
 */
#include "common/utf.hpp"

#include <cstdint>

namespace zarn {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The branch is chosen by how many bits the value needs; U+00E9 takes the two-byte branch, 0xC0 |
// 0x03 = C3 then 0x80 | 0x29 = A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_high(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Decodes UTF-16; returns false at the first lone surrogate when strict.
bool decode16(std::u16string_view text, std::string& out, bool strict) {
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // A high surrogate counts as a pair only when a low one follows; D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600, and the extra increment consumes the low unit.
        if (is_high(c) && i + 1 < text.size() && is_low(text[i + 1])) {
            char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            append_utf8(out, cp);
            ++i;
        } else if (is_high(c) || is_low(c)) {
            if (strict) {
                return false;
            }
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, c);
        }
    }
    return true;
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    decode16(text, out, false);
    return out;
}

std::expected<std::string, std::string> utf16_to_utf8_strict(std::u16string_view text) {
    std::string out;
    if (!decode16(text, out, true)) {
        return std::unexpected(std::string("invalid utf-16: lone surrogate found"));
    }
    return out;
}

std::optional<Utf8Char> decode_utf8_char(std::string_view text) noexcept {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto b0 = static_cast<unsigned char>(text[0]);
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        return Utf8Char{b0, 1};
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (len > text.size()) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if ((b & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms fall below the per-length minimum; lead bytes F5 to F7 pass the mask but give
    // values above U+10FFFF, and ED A0 80 decodes to U+D800, a surrogate.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    return Utf8Char{cp, len};
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto decoded = decode_utf8_char(text.substr(i));
        // Each rejected position gives one U+FFFD and advances a single byte, so a truncated E2 82
        // at the end becomes two replacement characters.
        if (!decoded) {
            out += static_cast<char16_t>(kReplacement);
            ++i;  // resynchronise on the next byte
            continue;
        }
        char32_t cp = decoded->code_point;
        // U+1F600 becomes 0xF600 here and splits into D83D from its high ten bits and DE00 from
        // its low ten bits.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += decoded->length;
    }
    return out;
}

std::u16string_view until_nul(std::u16string_view buffer) {
    auto pos = buffer.find(u'\0');
    return pos == std::u16string_view::npos ? buffer : buffer.substr(0, pos);
}

}  // namespace zarn
