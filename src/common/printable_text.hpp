#pragma once
// Which characters have a printable form, and text with the others written as escapes, so that
// text from outside cannot split a line or drive a terminal where it is shown.

#include <string>
#include <string_view>

namespace zarn {

// Whether a code point has a printable form (controls, format characters, surrogates, private
// use, unassigned code points and separators other than the space have none).
[[nodiscard]] bool is_printable(char32_t code_point);

// The text with escapes, without quotes around it. A double quote and a backslash get a
// backslash before them; tab, carriage return, line feed and NUL are written \t, \r, \n and \0;
// every other character without a printable form is written \u{...} with its code point in
// lower-case hexadecimal. Everything else, non-ASCII included, stays as it is. Ill-formed UTF-8
// is read as U+FFFD.
[[nodiscard]] std::string escape_unprintable(std::string_view text);

// The same escapes for the characters without a printable form only; double quotes and
// backslashes stay as they are (text that stands unquoted, such as a path). Text so escaped comes
// back unchanged, so text escaped where it was made is not escaped twice.
[[nodiscard]] std::string escape_unprintable_unquoted(std::string_view text);

// One warning line for standard error, without its line feed: "warning: " and the message with
// escape_unprintable_unquoted, so that text from other programs in it (a window class name)
// cannot split the line or drive the terminal. Every warning line with a message that is not a
// fixed text of the program's own is made here.
[[nodiscard]] std::string warning_line(std::string_view message);

}  // namespace zarn
