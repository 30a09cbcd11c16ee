#pragma once
// The debug form of values, as the console's error line shows them: texts quoted with escapes,
// records as their type name with their fields.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarn {

// Whether a code point has a printable form (controls, format characters, surrogates, private
// use, unassigned code points and separators other than the space have none).
[[nodiscard]] bool is_printable(char32_t code_point);

// The text between double quotes. A double quote and a backslash get a backslash before them;
// tab, carriage return, line feed and NUL are written \t, \r, \n and \0; every other character
// without a printable form is written \u{...} with its code point in lower-case hexadecimal.
// Ill-formed UTF-8 is read as U+FFFD.
[[nodiscard]] std::string debug_text(std::string_view text);

// A record with one unnamed field: `Name(field)`; `field` is already in debug form.
[[nodiscard]] std::string debug_tuple(std::string_view type_name, std::string_view field);

// A record with named fields: `Name { a: x, b: y }`; the values are already in debug form.
[[nodiscard]] std::string debug_record(
    std::string_view type_name,
    const std::vector<std::pair<std::string_view, std::string>>& fields);

}  // namespace zarn
