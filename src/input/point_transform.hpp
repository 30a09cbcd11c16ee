#pragma once
// Pure geometry of the input capture: mapping a point of the mirror window's client area onto
// the virtual display, and normalising a desktop point to the 0..65535 absolute coordinates of
// injected mouse input.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace zarn {

// A rectangle as left, top, width and height (signed: a negative extent is an error here).
struct TransformRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const TransformRect&, const TransformRect&) = default;
};

// `target`: the mirror window's client area; `source`: the virtual display. Both have a
// positive width and height.
struct PointTransform {
    TransformRect target;
    TransformRect source;

    friend bool operator==(const PointTransform&, const PointTransform&) = default;
};

struct InputPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const InputPoint&, const InputPoint&) = default;
};

// The virtual screen as GetSystemMetrics reports it (SM_X/YVIRTUALSCREEN, SM_CX/CYVIRTUALSCREEN).
using VirtualScreen = TransformRect;

// Checks target, then source: "{side} rectangle dimensions must be non-zero" for a zero width
// or height, else "{side} rectangle dimensions exceed Win32 coordinate range" for a negative one.
[[nodiscard]] std::expected<PointTransform, std::string> build_point_transform(
    const TransformRect& target, const TransformRect& source);

// The virtual display's point for client point x, y; nothing when it lies outside `target`.
// First and last pixels land on first and last pixels.
[[nodiscard]] std::optional<InputPoint> map_target_point(const PointTransform& transform,
                                                         std::int32_t x, std::int32_t y) noexcept;

// (value - origin) * 65535 / (extent - 1, or 1 below 2), truncated, clamped to 0..65535.
[[nodiscard]] std::int32_t normalize_absolute(std::int32_t value, std::int32_t origin,
                                              std::int32_t extent) noexcept;

// Both coordinates of a desktop point, normalised over the virtual screen.
[[nodiscard]] InputPoint normalize_point(InputPoint point, const VirtualScreen& screen) noexcept;

// right - left as the extent of a rectangle side, saturating at the 32-bit maximum;
// "invalid rectangle extent {low}..{high}" when high does not exceed low.
[[nodiscard]] std::expected<std::int32_t, std::string> rectangle_extent(std::int32_t low,
                                                                        std::int32_t high);

// a + b, saturating at the signed 32-bit limits.
[[nodiscard]] std::int32_t saturating_add(std::int32_t a, std::int64_t b) noexcept;

}  // namespace zarn
