#pragma once
// The mode requested for the virtual display and the limits it must meet.

#include <cstdint>
#include <expected>
#include <string>

namespace zarn {

struct VirtualMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh_numerator = 0;
    std::uint32_t refresh_denominator = 0;

    friend bool operator==(const VirtualMode&, const VirtualMode&) = default;
};

inline constexpr std::uint32_t kMaxVirtualDimension = 16384;
inline constexpr std::uint32_t kMaxVirtualRefreshHz = 1000;

// Checks, in this order: width, height, a zero numerator or denominator, the rate. The error is
// a message without a stage word; callers add their own.
[[nodiscard]] std::expected<void, std::string> validate_virtual_mode(const VirtualMode& mode);

}  // namespace zarn
