/*
 * Tests conversion between UTF-8 and UTF-16 and the decoding of one UTF-8 character. The lossy
 * converters put U+FFFD wherever input is ill-formed, while the strict UTF-16 to UTF-8 converter
 * returns an error string instead. decode_utf8_char reads only the first character and reports its
 * code point and byte length. until_nul cuts a UTF-16 view at its first NUL.
 */
#include "common/utf.hpp"

#include <gtest/gtest.h>

namespace zarn {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
    const std::string text = "A\xC3\xA9\xE2\x80\xA6\xF0\x9F\x96\xA5";  // A é … 🖥
    std::u16string wide = utf8_to_utf16(text);
    // The four-byte character outside the basic plane becomes the surrogate pair D83D DDA5.
    EXPECT_EQ(wide, (std::u16string{u'A', u'\u00E9', u'\u2026', 0xD83D, 0xDDA5}));
    EXPECT_EQ(utf16_to_utf8(wide), text);
    EXPECT_EQ(utf16_to_utf8_strict(wide).value(), text);
}

TEST(Utf, LoneSurrogatesBecomeReplacementOrFailStrictly) {
    struct Case {
        std::u16string input;
        std::string lossy;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // In the last case the first high surrogate is lone and replaced, while the second pairs with
    // DC00 to give U+10000, which is F0 90 80 80.
    const Case cases[] = {
        {{u'a', char16_t(0xD800)}, "a" + fffd},
        {{char16_t(0xDC00), u'b'}, fffd + "b"},
        {{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}, fffd + "\xF0\x90\x80\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16_to_utf8(c.input), c.lossy);
        auto strict = utf16_to_utf8_strict(c.input);
        ASSERT_FALSE(strict.has_value());
        EXPECT_EQ(strict.error(), "invalid utf-16: lone surrogate found");
    }
}

TEST(Utf, InvalidUtf8BecomesReplacement) {
    EXPECT_EQ(utf8_to_utf16("a\xFF"
                            "b"),
              (std::u16string{u'a', 0xFFFD, u'b'}));
    EXPECT_EQ(utf8_to_utf16("\xC3"), (std::u16string{0xFFFD}));              // truncated
    // Each byte of an overlong or surrogate encoding is replaced on its own, so two bytes give two
    // U+FFFD and three bytes give three.
    EXPECT_EQ(utf8_to_utf16("\xC0\x80"), (std::u16string{0xFFFD, 0xFFFD}));  // overlong
    EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"),
              (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));  // surrogate
}

TEST(Utf, DecodesOneCharacter) {
    struct Case {
        const char* text;
        char32_t code_point;
        std::size_t length;  // 0: ill-formed
    };
    const Case cases[] = {
        {"a", U'a', 1},
        {"\u00A0x", 0xA0, 2},
        {"\u3000", 0x3000, 3},
        {"\U0010FFFF", 0x10FFFF, 4},
        {"", 0, 0},
        {"\xC0\xA0", 0, 0},          // overlong no-break space
        {"\xE0\x80\xA0", 0, 0},      // overlong no-break space
        {"\xF0\x80\x80\xA0", 0, 0},  // overlong no-break space
        {"\xE3\x80", 0, 0},          // cut off
        {"\xE3\x80\x61", 0, 0},      // missing continuation ("a")
        {"\x80", 0, 0},              // stray continuation
        {"\xED\xA0\x80", 0, 0},      // surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", 0, 0},
    };
    for (const Case& c : cases) {
        const auto decoded = decode_utf8_char(c.text);
        if (c.length == 0) {
            EXPECT_FALSE(decoded.has_value()) << c.text;
        } else {
            ASSERT_TRUE(decoded.has_value()) << c.text;
            EXPECT_EQ(decoded->code_point, c.code_point) << c.text;
            EXPECT_EQ(decoded->length, c.length) << c.text;
        }
    }
}

TEST(Utf, UntilNul) {
    const char16_t buffer[] = {u'a', u'b', 0, u'c'};
    // The view stops at the first NUL and drops the c after it; a view with no NUL comes back
    // whole.
    EXPECT_EQ(until_nul(std::u16string_view(buffer, 4)), u"ab");
    EXPECT_EQ(until_nul(u"abc"), u"abc");
}

}  // namespace
}  // namespace zarn
