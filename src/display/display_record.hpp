#pragma once
// One active display as the enumeration reports it, and the error of the display operations.

#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/sizing.hpp"  // Rotation

namespace zarn {

// A desktop rectangle in physical pixels; right and bottom are exclusive.
struct DisplayRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    friend bool operator==(const DisplayRect&, const DisplayRect&) = default;
};

struct DisplayRecord {
    std::string id;      // monitor device path; compare with display_ids_equal
    std::string name;    // friendly name; may be empty
    std::string device;  // GDI device name of the source, e.g. \\.\DISPLAY1
    DisplayRect rect;
    std::uint32_t native_width = 0;  // unrotated
    std::uint32_t native_height = 0;
    std::uint32_t refresh_numerator = 0;  // as reported, neither reduced nor checked
    std::uint32_t refresh_denominator = 0;
    bool is_primary = false;
    bool is_virtual = false;
    Rotation rotation = Rotation::deg0;
    // Image size from the monitor's EDID; both present or both absent.
    std::optional<double> physical_width_mm;
    std::optional<double> physical_height_mm;

    friend bool operator==(const DisplayRecord&, const DisplayRecord&) = default;
};

struct DisplayError {
    std::string message;

    friend bool operator==(const DisplayError&, const DisplayError&) = default;
};

// The letter in ASCII lower case; every other byte unchanged.
[[nodiscard]] constexpr char ascii_lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Display ids are compared without regard to ASCII letter case.
[[nodiscard]] bool display_ids_equal(std::string_view a, std::string_view b) noexcept;

namespace detail {
template <std::input_iterator It, std::sentinel_for<It> End>
std::optional<DisplayRecord> next_display_of_kind(It& it, End end, bool is_virtual) {
    for (; it != end; ++it) {
        if ((*it).is_virtual == is_virtual) {
            // Copied before stepping on: a single-pass iterator may reuse its value.
            std::optional<DisplayRecord> found(*it);
            ++it;
            return found;
        }
    }
    return std::nullopt;
}
}  // namespace detail

// One step over records: a copy of the next record that is not the virtual display (or is, for
// next_virtual_display), advancing `it` past it; nothing when the records are exhausted.
template <std::input_iterator It, std::sentinel_for<It> End>
[[nodiscard]] std::optional<DisplayRecord> next_physical_display(It& it, End end) {
    return detail::next_display_of_kind(it, end, false);
}

template <std::input_iterator It, std::sentinel_for<It> End>
[[nodiscard]] std::optional<DisplayRecord> next_virtual_display(It& it, End end) {
    return detail::next_display_of_kind(it, end, true);
}

// The physical (or virtual) records of a list, in list order.
[[nodiscard]] std::vector<DisplayRecord> physical_displays(std::span<const DisplayRecord> records);
[[nodiscard]] std::vector<DisplayRecord> virtual_displays(std::span<const DisplayRecord> records);

}  // namespace zarn
