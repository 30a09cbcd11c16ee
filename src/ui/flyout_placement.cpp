/*
 * Computes the flyout's top-left corner in 64-bit arithmetic. choose_flyout_side picks the
 * work-area edge. flyout_position puts the window kEdgeGap pixels inside that edge, centred on the
 * anchor, and then clamps it into the work area. The result is narrowed to int32 with saturation.
 */
#include "ui/flyout_placement.hpp"

#include <algorithm>
#include <limits>

namespace zarn {

namespace {

constexpr std::int64_t kEdgeGap = 8;

// Into [low, high]; when the range is empty (the window is larger than the work area) the low
// end wins, so the window's top-left corner stays visible.
std::int64_t keep_inside(std::int64_t value, std::int64_t low, std::int64_t high) {
    return std::max(low, std::min(value, high));
}

std::int32_t to_coordinate(std::int64_t value) {
    // Saturates instead of wrapping; a value past 2147483647 becomes 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool rects_overlap(const DisplayRect& a, const DisplayRect& b) {
    const auto left = std::max(a.left, b.left);
    const auto top = std::max(a.top, b.top);
    return left < std::min(a.right, b.right) && top < std::min(a.bottom, b.bottom);
}

DisplayRect cursor_anchor_rect(ScreenPoint cursor) {
    const auto next = [](std::int32_t v) {
        // At the largest int32 the edge stays put, leaving a zero-width rectangle instead of an
        // overflow.
        return v == std::numeric_limits<std::int32_t>::max() ? v : v + 1;
    };
    return {cursor.x, cursor.y, next(cursor.x), next(cursor.y)};
}

ScreenPoint anchor_point(const DisplayRect& anchor) {
    const std::int64_t left = anchor.left;
    const std::int64_t top = anchor.top;
    // Integer division rounds toward zero, as the halves are meant to.
    return {to_coordinate(left + (anchor.right - left) / 2),
            to_coordinate(top + (anchor.bottom - top) / 2)};
}

FlyoutSide choose_flyout_side(ScreenPoint anchor, const DisplayRect& monitor,
                              const DisplayRect& work_area) {
    // A work area smaller than the monitor at an edge marks where space is taken. Bottom is tested
    // first, so it wins when several edges differ.
    if (work_area.bottom < monitor.bottom) {
        return FlyoutSide::bottom;
    }
    if (work_area.top > monitor.top) {
        return FlyoutSide::top;
    }
    if (work_area.left > monitor.left) {
        return FlyoutSide::left;
    }
    if (work_area.right < monitor.right) {
        return FlyoutSide::right;
    }
    // Distances from the anchor to each monitor edge, computed wide so distant coordinates cannot
    // overflow. Example: on a 0..1920 × 0..1080 monitor, anchor (1900, 1000) gives dt 1000 and db
    // 80, so bottom is chosen first. Then dr 20 is below 80, so the final side is right.
    const std::int64_t dt = std::int64_t{anchor.y} - monitor.top;
    const std::int64_t db = std::int64_t{monitor.bottom} - anchor.y;
    const std::int64_t dl = std::int64_t{anchor.x} - monitor.left;
    const std::int64_t dr = std::int64_t{monitor.right} - anchor.x;
    FlyoutSide side = dt <= db ? FlyoutSide::top : FlyoutSide::bottom;
    std::int64_t nearest = std::min(dt, db);
    if (dl < nearest) {
        side = FlyoutSide::left;
        nearest = dl;
    }
    if (dr < nearest) {
        side = FlyoutSide::right;
    }
    return side;
}

ScreenPoint flyout_position(ScreenPoint anchor, const DisplayRect& monitor,
                            const DisplayRect& work_area, std::uint32_t width,
                            std::uint32_t height) {
    const std::int64_t w = width;
    const std::int64_t h = height;
    std::int64_t x = 0;
    std::int64_t y = 0;
    switch (choose_flyout_side(anchor, monitor, work_area)) {
        case FlyoutSide::bottom:
            x = anchor.x - w / 2;
            // bottom is exclusive, so the window's bottom edge ends kEdgeGap pixels above it.
            y = work_area.bottom - h - kEdgeGap;
            break;
        case FlyoutSide::top:
            x = anchor.x - w / 2;
            y = work_area.top + kEdgeGap;
            break;
        case FlyoutSide::left:
            x = work_area.left + kEdgeGap;
            y = anchor.y - h / 2;
            break;
        case FlyoutSide::right:
            x = work_area.right - w - kEdgeGap;
            y = anchor.y - h / 2;
            break;
    }
    // Example: with a work area from 0 to 1920 and width 400, anchor x 100 gives x -100, which is
    // clamped to 0.
    x = keep_inside(x, work_area.left, work_area.right - w);
    y = keep_inside(y, work_area.top, work_area.bottom - h);
    return {to_coordinate(x), to_coordinate(y)};
}

}  // namespace zarn
