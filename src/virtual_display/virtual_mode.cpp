#include "virtual_display/virtual_mode.hpp"

namespace zarn {

std::expected<void, std::string> validate_virtual_mode(const VirtualMode& mode) {
    const auto in_range = [](std::uint32_t v) { return v >= 1 && v <= kMaxVirtualDimension; };
    if (!in_range(mode.width) || !in_range(mode.height)) {
        return std::unexpected("virtual dimensions must be between 1 and " +
                               std::to_string(kMaxVirtualDimension));
    }
    if (mode.refresh_numerator == 0 || mode.refresh_denominator == 0) {
        return std::unexpected(
            std::string("virtual refresh numerator and denominator must be non-zero"));
    }
    if (std::uint64_t{mode.refresh_numerator} >
        std::uint64_t{kMaxVirtualRefreshHz} * mode.refresh_denominator) {
        return std::unexpected("virtual refresh must not exceed " +
                               std::to_string(kMaxVirtualRefreshHz) + " Hz");
    }
    return {};
}

}  // namespace zarn
