#pragma once
// The JSON form of the configuration record: a fixed pretty layout for writing, and a reader
// that maps the record while the JSON text is parsed, so that every problem carries the place
// where reading stopped.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "config/app_config.hpp"

namespace zarn {

// Objects and arrays may nest this deep; deeper text is refused before it is mapped.
inline constexpr std::size_t kMaxJsonNesting = 64;

struct JsonProblem {
    std::string message;
    std::size_t line = 1;    // from 1
    std::size_t column = 0;  // characters read on that line when reading stopped
    // The message, " at line ", the line, " column " and the column.
    [[nodiscard]] std::string display() const;
    friend bool operator==(const JsonProblem&, const JsonProblem&) = default;
};

// The record in the written layout, without a final line break. Writing cannot fail: a
// millimetre value that is not finite is written as null, and text that is not valid UTF-8 is
// written with U+FFFD in place of each ill-formed sequence.
[[nodiscard]] std::string config_to_pretty_json(const AppConfig& config);

// Reads the JSON form (current and legacy); the first problem stops reading.
[[nodiscard]] std::expected<AppConfig, JsonProblem> config_from_json(std::string_view text);

// Appends the text as a JSON string literal with the JSON escapes; ill-formed UTF-8 is
// written with U+FFFD in place of each ill-formed sequence.
void append_json_string(std::string& out, std::string_view text);

// Shortest text that reads back to the same double: 597.0, 0.00001, 1e+16, 1.5e-7; null when
// the value is not finite.
[[nodiscard]] std::string format_json_double(double value);

// The names the JSON form uses ("rounded_scale", "deg90"); empty for a value out of range.
[[nodiscard]] std::string_view sizing_strategy_name(SizingStrategy strategy);
[[nodiscard]] std::string_view rotation_name(Rotation rotation);

}  // namespace zarn
