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

}  // namespace zarn
