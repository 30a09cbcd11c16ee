#pragma once
// The debug form of values, as the console's error line shows them: texts quoted with escapes,
// records as their type name with their fields.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/printable_text.hpp"  // is_printable

namespace zarn {

// The text between double quotes, written with escape_unprintable's escapes.
[[nodiscard]] std::string debug_text(std::string_view text);

// A record with one unnamed field: `Name(field)`; `field` is already in debug form.
[[nodiscard]] std::string debug_tuple(std::string_view type_name, std::string_view field);

// A record with named fields: `Name { a: x, b: y }`; the values are already in debug form.
[[nodiscard]] std::string debug_record(
    std::string_view type_name,
    const std::vector<std::pair<std::string_view, std::string>>& fields);

}  // namespace zarn
