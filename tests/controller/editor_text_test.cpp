// The editor's number grammar, the white-space trimming and the fixed-point texts.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "ui/editor_text.hpp"

namespace zarn {
namespace {

// Both ends are cut of ASCII white space (tab, newline, carriage return, space) and of the listed
// Unicode spaces, U+0085 among them. U+200B, a space between other characters and any malformed
// UTF-8 are kept as they are, so trimming only ever removes whole, well-formed white-space code
// points from the edges.
TEST(EditorText, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_white_space(" \t\n19 \r"), "19");
    EXPECT_EQ(trim_white_space("\u00A0\u3000"
                               "27\u2028\u2029\u202F\u205F\u1680\u2000\u200A\u0085"),
              "27");
    EXPECT_EQ(trim_white_space("\u200B"
                               "19\u200B"),
              "\u200B"
              "19\u200B");  // not white space
    EXPECT_EQ(trim_white_space("1 9"), "1 9");
    // A text of nothing but white space trims to the empty string, which later checks treat as a
    // blank field.
    EXPECT_EQ(trim_white_space("\u3000"), "");
    EXPECT_EQ(trim_white_space("\xE3\x80"), "\xE3\x80");  // a cut-off sequence stays
    // Malformed UTF-8 is not white space, not even an overlong form of a space.
    for (const std::string overlong :
         {"\xC0\xA0", "\xE0\x80\xA0", "\xC0\x89", "\xE0\x80\x89", "\xF0\x80\x80\xA0"}) {
        // Each malformed sequence must survive at both ends, next to real text.
        EXPECT_EQ(trim_white_space(overlong + "19" + overlong), overlong + "19" + overlong);
        // The plain spaces around a malformed sequence are still stripped. The trim stops at the
        // sequence rather than giving up on the whole text.
        EXPECT_EQ(trim_white_space(" " + overlong + " "), overlong);
    }
    EXPECT_EQ(trim_white_space("\x85"), "\x85");  // a stray continuation byte, not U+0085
    EXPECT_EQ(trim_white_space(""), "");
}

// The grammar accepted here is an optional single plus sign followed by ASCII digits only. Leading
// zeros are allowed, 0 is accepted, and the value may be at most 4294967295, the largest
// std::uint32_t. Signs other than one plus, separators, units, decimal points, full-width digits
// and empty text are all rejected.
TEST(EditorText, PixelCount) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"+1920", 1920u},
        {"0019", 19u},
        {"0", 0u},
        {" 1080\u00A0", 1080u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1 9", std::nullopt},
        {"1.0", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"++1", std::nullopt},
        {"1,920", std::nullopt},
        {"19px", std::nullopt},
        {"\uFF11\uFF19", std::nullopt},  // full-width digits
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // The second argument names the field. It becomes the start of the error message, as the
        // "Reference height" call below shows.
        const auto parsed = parse_pixel_count(c.text, "Reference width");
        if (c.value) {
            EXPECT_EQ(parsed, *c.value) << c.text;
        } else {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error(), "Reference width must be a positive whole number") << c.text;
        }
    }
    EXPECT_EQ(parse_pixel_count("x", "Reference height").error(),
              "Reference height must be a positive whole number");
}

// The diagonal grammar takes an optional sign, digits with an optional point on either side, an
// optional exponent, and the keywords inf, infinity and nan in any letter case. Overflow parses to
// signed infinity and underflow parses to zero rather than failing. Hex, nan payloads, partial
// keywords, repeated signs, commas, spaces and units fail with one fixed message.
TEST(EditorText, DiagonalInches) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"27", 27.0},
        {" 27 ", 27.0},
        {"2.75e1", 27.5},
        {"2.75E+1", 27.5},
        {"275e-1", 27.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"+.5", 0.5},
        {"-2.5", -2.5},
        {"-inf", -kInf},
        {"Infinity", kInf},
        {"+INF", kInf},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"1e-400", 0.0},
        {"0.0000000000000000000000000000000000001e-300", 0.0},
        {"1e99999999999999999999", kInf},
        {"4.9e-324", 4.9e-324},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"1,5", std::nullopt},
        {"0x10", std::nullopt},
        {"nan(1)", std::nullopt},
        {"infinit", std::nullopt},
        {"1.2.3", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"27\"", std::nullopt},
        {"1 000", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_diagonal_inches(c.text);
        if (c.value) {
            ASSERT_TRUE(parsed) << c.text;
            // EXPECT_EQ compares doubles exactly, so "4.9e-324" must come back as that very value
            // and not be flushed to zero.
            EXPECT_EQ(*parsed, *c.value) << c.text;
        } else {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error(), "Reference diagonal must be a number in inches") << c.text;
        }
    }
    // NaN never compares equal to itself, so EXPECT_EQ cannot check these values; std::isnan is
    // used instead. Both signs parse.
    EXPECT_TRUE(std::isnan(*parse_diagonal_inches("NaN")));
    EXPECT_TRUE(std::isnan(*parse_diagonal_inches("-nan")));
}

// Both helpers append to the string rather than replacing it. append_fixed rounds to the given
// number of places, so 26.998 with one place gives "27.0" and 1.5 with two gives "1.50".
// append_decimal writes the whole unsigned value, here the 32-bit maximum.
TEST(EditorText, FixedPointTexts) {
    std::string text;
    append_fixed(text, 1.5, 2);
    text += '|';
    append_fixed(text, 26.998, 1);
    text += '|';
    append_decimal(text, 4294967295u);
    EXPECT_EQ(text, "1.50|27.0|4294967295");
}

// The window's process takes the C locale from its environment, which may use a decimal comma.
TEST(EditorText, IgnoresTheCLocale) {
    // The name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    bool found = false;
    // These are POSIX-style and Windows-style names of locales that use a decimal comma. The first
    // one that loads stays active for the checks below.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            found = true;
            break;
        }
    }
    if (!found) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    std::string text;
    append_fixed(text, 1.5, 2);
    const auto parsed = parse_diagonal_inches("27.5");
    const auto comma = parse_diagonal_inches("27,5");
    // The locale is restored before any expectation runs, so a failing check cannot leave the
    // comma locale in force for later tests.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "1.50");
    EXPECT_EQ(parsed, 27.5);
    // Under a comma locale, "27,5" is still rejected and "27.5" still parses. Both the parser and
    // append_fixed therefore use a fixed point and never the locale's separator.
    EXPECT_FALSE(comma);
}

}  // namespace
}  // namespace zarn
