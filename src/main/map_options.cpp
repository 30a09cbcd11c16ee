#include "main/map_options.hpp"

#include <limits>

namespace zarn {

std::expected<std::uint64_t, ParseIntError> parse_u64(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::unexpected(ParseIntError{ParseIntError::Kind::empty});
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::unexpected(ParseIntError{ParseIntError::Kind::invalid_digit});
        }
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (kMax - digit) / 10) {
            return std::unexpected(ParseIntError{ParseIntError::Kind::pos_overflow});
        }
        value = value * 10 + digit;
    }
    return value;
}

std::expected<MapOptions, MapOptionsError> parse_map_options(
    std::span<const std::string> arguments) {
    MapOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        if (argument == "--target") {
            if (options.target) {
                return std::unexpected(UsageError{});
            }
            if (!has_value) {
                return std::unexpected(MessageError{"--target requires a display id"});
            }
            options.target = arguments[++i];
        } else if (argument == "--hold-ms") {
            if (options.hold_ms) {
                return std::unexpected(UsageError{});
            }
            if (!has_value) {
                return std::unexpected(MessageError{"--hold-ms requires a value"});
            }
            auto value = parse_u64(arguments[++i]);
            if (!value) {
                return std::unexpected(value.error());
            }
            options.hold_ms = *value;
        } else {
            return std::unexpected(UsageError{});
        }
    }
    return options;
}

}  // namespace zarn
