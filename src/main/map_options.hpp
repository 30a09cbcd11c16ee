#pragma once
// The options of the console's `map` command.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "main/console_error.hpp"

namespace zarn {

struct MapOptions {
    std::optional<std::string> target;     // --target: the target display's id
    std::optional<std::uint64_t> hold_ms;  // --hold-ms: how long to hold; else wait for Enter

    friend bool operator==(const MapOptions&, const MapOptions&) = default;
};

using MapOptionsError = std::variant<UsageError, MessageError, ParseIntError>;

// An unsigned 64-bit decimal number with an optional leading "+".
[[nodiscard]] std::expected<std::uint64_t, ParseIntError> parse_u64(std::string_view text);

// Reads the arguments after "map" in order: each option at most once, each with a value; the
// first problem met ends the reading.
[[nodiscard]] std::expected<MapOptions, MapOptionsError> parse_map_options(
    std::span<const std::string> arguments);

}  // namespace zarn
