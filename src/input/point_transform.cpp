/*
 * Maps points between two rectangles and into the 0..65535 range that absolute mouse injection
 * uses. build_point_transform checks both rectangles once. map_target_point then maps each axis on
 * its own and rejects a point outside the target. The arithmetic runs in 64 bits and saturates
 * back to int32.
 */
#include "input/point_transform.hpp"

#include <algorithm>
#include <limits>

namespace zarn {
namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::optional<std::string> check_side(const TransformRect& rect, const char* side) {
    // Zero is tested first, so a zero dimension gets its own message; a negative dimension gets
    // the range message.
    if (rect.width == 0 || rect.height == 0) {
        return std::string(side) + " rectangle dimensions must be non-zero";
    }
    if (rect.width < 0 || rect.height < 0) {
        return std::string(side) + " rectangle dimensions exceed Win32 coordinate range";
    }
    return std::nullopt;
}

// Offset into the target along one axis, scaled onto the source extent; nothing outside.
std::optional<std::int32_t> map_axis(std::int32_t value, std::int32_t target_origin,
                                     std::int32_t target_extent, std::int32_t source_origin,
                                     std::int32_t source_extent) noexcept {
    const std::int64_t offset = std::int64_t{value} - target_origin;
    // The offset is formed in 64 bits, so value minus origin cannot overflow. Only offsets 0 to
    // extent-1 map; anything else returns nothing.
    if (offset < kInt32Min || offset > kInt32Max || offset < 0 || offset >= target_extent) {
        return std::nullopt;
    }
    // The first and last target pixels map to the first and last source pixels. With width 1920
    // onto 3840, offset 1919 gives 1919*3839/1919 = 3839, and offset 960 gives 1919. A target of
    // width 1 avoids a zero divisor; min keeps the result within the source.
    const std::uint64_t source_last = static_cast<std::uint64_t>(source_extent) - 1;
    const std::uint64_t divisor =
        target_extent == 1 ? 1 : static_cast<std::uint64_t>(target_extent) - 1;
    const std::uint64_t scaled =
        std::min(static_cast<std::uint64_t>(offset) * source_last / divisor, source_last);
    return saturating_add(source_origin, static_cast<std::int64_t>(scaled));
}

}  // namespace

std::expected<PointTransform, std::string> build_point_transform(const TransformRect& target,
                                                                 const TransformRect& source) {
    if (auto error = check_side(target, "target")) {
        return std::unexpected(std::move(*error));
    }
    if (auto error = check_side(source, "source")) {
        return std::unexpected(std::move(*error));
    }
    return PointTransform{target, source};
}

std::optional<InputPoint> map_target_point(const PointTransform& transform, std::int32_t x,
                                           std::int32_t y) noexcept {
    const auto& t = transform.target;
    const auto& s = transform.source;
    const auto mx = map_axis(x, t.left, t.width, s.left, s.width);
    const auto my = map_axis(y, t.top, t.height, s.top, s.height);
    if (!mx || !my) {
        return std::nullopt;
    }
    return InputPoint{*mx, *my};
}

std::int32_t normalize_absolute(std::int32_t value, std::int32_t origin,
                                std::int32_t extent) noexcept {
    // Scales onto 0..65535 across the screen. With left 0 and width 1920, x 1919 gives 65535 and x
    // 960 gives 32784; points off the screen clamp to the nearest end. An extent below 2 divides
    // by 1.
    const std::int64_t divisor = extent < 2 ? 1 : std::int64_t{extent} - 1;
    const std::int64_t scaled = (std::int64_t{value} - origin) * 65535 / divisor;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, 0, 65535));
}

InputPoint normalize_point(InputPoint point, const VirtualScreen& screen) noexcept {
    return {normalize_absolute(point.x, screen.left, screen.width),
            normalize_absolute(point.y, screen.top, screen.height)};
}

std::expected<std::int32_t, std::string> rectangle_extent(std::int32_t low, std::int32_t high) {
    // A high equal to or below low is an error. A difference too large for int32, such as
    // -2147483648..2147483647, is clamped to INT32_MAX.
    if (high <= low) {
        return std::unexpected("invalid rectangle extent " + std::to_string(low) + ".." +
                               std::to_string(high));
    }
    return static_cast<std::int32_t>(std::min(std::int64_t{high} - low, kInt32Max));
}

std::int32_t saturating_add(std::int32_t a, std::int64_t b) noexcept {
    // b is at most a 32-bit magnitude in every caller, so the 64-bit sum cannot overflow.
    return static_cast<std::int32_t>(std::clamp(std::int64_t{a} + b, kInt32Min, kInt32Max));
}

}  // namespace zarn
