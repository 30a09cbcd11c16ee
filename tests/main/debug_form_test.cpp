// The debug form of the console's error line and the parsing of --hold-ms.

#include <gtest/gtest.h>

#include <string>

#include "common/printable_text.hpp"
#include "main/command_error.hpp"
#include "main/debug_form.hpp"
#include "main/map_options.hpp"

namespace zarn {
namespace {

struct TextCase {
    std::string text;
    std::string debug;
};

// Test names show the bytes with everything outside printable ASCII as \xNN.
std::string visible(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << "[" << visible(c.text) << "]";
}

class DebugText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DebugText, QuotesAndEscapes) {
    EXPECT_EQ(debug_text(GetParam().text), GetParam().debug);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DebugText,
    ::testing::Values(
        TextCase{"", "\"\""}, TextCase{"plain text", "\"plain text\""},
        TextCase{"say \"hi\"", "\"say \\\"hi\\\"\""},
        TextCase{"\\\\?\\DISPLAY#GSM5B09#5&1", "\"\\\\\\\\?\\\\DISPLAY#GSM5B09#5&1\""},
        TextCase{"a\tb\rc\nd", "\"a\\tb\\rc\\nd\""}, TextCase{std::string("x\0y", 3), "\"x\\0y\""},
        // Other characters without a printable form: controls, DEL, C1 controls, separators
        // other than the space, format characters, private use, unassigned code points.
        TextCase{"\x1b[0m", "\"\\u{1b}[0m\""}, TextCase{"\x7f", "\"\\u{7f}\""},
        TextCase{"\xc2\x85", "\"\\u{85}\""},
        TextCase{"a\xc2\xa0"
                 "b",
                 "\"a\\u{a0}b\""},
        TextCase{"\xe3\x80\x80", "\"\\u{3000}\""}, TextCase{"\xe2\x80\xa8", "\"\\u{2028}\""},
        TextCase{"\xe2\x80\x8b", "\"\\u{200b}\""}, TextCase{"\xef\xbb\xbf", "\"\\u{feff}\""},
        TextCase{"\xee\x80\x80", "\"\\u{e000}\""}, TextCase{"\xf4\x8f\xbf\xbf", "\"\\u{10ffff}\""},
        TextCase{"\xf0\x90\x80\x8c", "\"\\u{1000c}\""},
        // Printable characters stand as they are, non-ASCII included.
        TextCase{"M\xc3\xbcller \xe2\x80\x94 \xe6\x98\xbe\xe7\xa4\xba \xf0\x9f\x96\xa5",
                 "\"M\xc3\xbcller \xe2\x80\x94 \xe6\x98\xbe\xe7\xa4\xba \xf0\x9f\x96\xa5\""},
        TextCase{"'single' /slash/ {braces}", "\"'single' /slash/ {braces}\""},
        TextCase{"e\xcc\x81", "\"e\xcc\x81\""},
        // Ill-formed UTF-8 reads as U+FFFD, which is printable.
        TextCase{"a\xff"
                 "b",
                 "\"a\xef\xbf\xbd"
                 "b\""}));

// Warning lines are not quoted: only what has no printable form is escaped, so a path keeps its
// backslashes and text escaped where it was made is not escaped again.
TEST(WarningLine, EscapesOnlyWhatHasNoPrintableForm) {
    EXPECT_EQ(warning_line("C:\\Users\\a \"b\".json"), "warning: C:\\Users\\a \"b\".json");
    EXPECT_EQ(warning_line("x\x1b[31m\ty\r\nz\xc2\x85\xe2\x80\xa8"),
              "warning: x\\u{1b}[31m\\ty\\r\\nz\\u{85}\\u{2028}");
    const std::string once = escape_unprintable_unquoted(std::string("a\0\x7f", 3));
    EXPECT_EQ(once, "a\\0\\u{7f}");
    EXPECT_EQ(escape_unprintable_unquoted(once), once);
    EXPECT_EQ(escape_unprintable_unquoted(escape_unprintable("\x1b\"")), "\\u{1b}\\\"");
}

TEST(IsPrintable, RangeEdges) {
    EXPECT_FALSE(is_printable(0x1F));
    EXPECT_TRUE(is_printable(0x20));
    EXPECT_TRUE(is_printable(0x7E));
    EXPECT_FALSE(is_printable(0x7F));
    EXPECT_FALSE(is_printable(0xA0));
    EXPECT_TRUE(is_printable(0xA1));
    EXPECT_FALSE(is_printable(0xAD));  // soft hyphen, a format character
    EXPECT_FALSE(is_printable(0xD800));
    EXPECT_TRUE(is_printable(0xFFFD));
    EXPECT_FALSE(is_printable(0xFFFF));
    EXPECT_TRUE(is_printable(0x1F600));
    EXPECT_FALSE(is_printable(0x10FFFF));
}

TEST(DebugFormOfErrors, EachKindHasItsShape) {
    EXPECT_EQ(debug_form(MessageError{"no --target was provided"}), "\"no --target was provided\"");
    EXPECT_EQ(debug_form(DisplayError{"display topology kept changing while it was read"}),
              "DisplayError(\"display topology kept changing while it was read\")");
    EXPECT_EQ(debug_form(ConfigError{"could not open C:\\x: denied (os error 5)"}),
              "ConfigError(\"could not open C:\\\\x: denied (os error 5)\")");
    EXPECT_EQ(debug_form(ParseIntError{ParseIntError::Kind::empty}),
              "ParseIntError { kind: Empty }");
    EXPECT_EQ(debug_form(ParseIntError{ParseIntError::Kind::invalid_digit}),
              "ParseIntError { kind: InvalidDigit }");
    EXPECT_EQ(debug_form(ParseIntError{ParseIntError::Kind::pos_overflow}),
              "ParseIntError { kind: PosOverflow }");
    EXPECT_EQ(debug_form(SystemError{static_cast<std::int32_t>(0x80070057u), "Bad \"value\"."}),
              "Error { code: HRESULT(0x80070057), message: \"Bad \\\"value\\\".\" }");
    EXPECT_EQ(debug_form(SystemError{1, ""}), "Error { code: HRESULT(0x00000001), message: \"\" }");
    EXPECT_EQ(debug_form(IoError::from_os(109, "The pipe has been ended.")),
              "Os { code: 109, kind: BrokenPipe, message: \"The pipe has been ended.\" }");
    EXPECT_EQ(
        debug_form(IoError::from_os(31, "A device attached to the system is not functioning.")),
        "Os { code: 31, kind: Uncategorized, message: \"A device attached to the system is "
        "not functioning.\" }");
    EXPECT_EQ(debug_form(UiError{"no platform \"windows\"\n"}),
              "UiError(\"no platform \\\"windows\\\"\\n\")");
}

struct NumberCase {
    std::string text;
    std::optional<std::uint64_t> value;
    ParseIntError::Kind kind = ParseIntError::Kind::empty;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << "[" << visible(c.text) << "]";
}

class ParseU64 : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseU64, ReadsUnsignedDecimal) {
    const NumberCase& c = GetParam();
    const auto parsed = parse_u64(c.text);
    if (c.value) {
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, *c.value);
    } else {
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error().kind, c.kind) << c.text;
    }
}

using K = ParseIntError::Kind;
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParseU64,
    ::testing::Values(NumberCase{"0", 0}, NumberCase{"1500", 1500}, NumberCase{"+1500", 1500},
                      NumberCase{"0007", 7},
                      NumberCase{"18446744073709551615", 18446744073709551615u},
                      NumberCase{"+018446744073709551615", 18446744073709551615u},
                      NumberCase{"", std::nullopt, K::empty},
                      NumberCase{"+", std::nullopt, K::empty},
                      NumberCase{"-", std::nullopt, K::invalid_digit},
                      NumberCase{"-5", std::nullopt, K::invalid_digit},
                      NumberCase{"-0", std::nullopt, K::invalid_digit},
                      NumberCase{"++5", std::nullopt, K::invalid_digit},
                      NumberCase{" 5", std::nullopt, K::invalid_digit},
                      NumberCase{"5 ", std::nullopt, K::invalid_digit},
                      NumberCase{"1e3", std::nullopt, K::invalid_digit},
                      NumberCase{"0x10", std::nullopt, K::invalid_digit},
                      NumberCase{"\xd9\xa3", std::nullopt, K::invalid_digit},  // Arabic-Indic 3
                      NumberCase{"18446744073709551616", std::nullopt, K::pos_overflow},
                      NumberCase{"99999999999999999999999", std::nullopt, K::pos_overflow}));

}  // namespace
}  // namespace zarn
