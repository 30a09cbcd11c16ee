#pragma once
// Where the Quick Access flyout goes: next to the notification-area icon, against the edge of
// the work area where the taskbar is. Pure arithmetic on physical pixels of the virtual screen.

#include <cstdint>

#include "display/display_record.hpp"

namespace zarn {

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

enum class FlyoutSide { bottom, top, left, right };

// The 1 x 1 rectangle at the cursor, used when the icon cannot be located.
[[nodiscard]] DisplayRect cursor_anchor_rect(ScreenPoint cursor);

// The centre of the anchor rectangle, halves rounded toward zero.
[[nodiscard]] ScreenPoint anchor_point(const DisplayRect& anchor);

// The side of the work area the flyout is placed against: where the work area is smaller than
// the monitor (bottom, top, left, right in that order), else the monitor edge nearest the anchor
// (ties: top over bottom, top/bottom over left/right, left over right).
[[nodiscard]] FlyoutSide choose_flyout_side(ScreenPoint anchor, const DisplayRect& monitor,
                                            const DisplayRect& work_area);

// Whether two rectangles share at least one pixel (right and bottom are exclusive, so rectangles
// that only touch do not).
[[nodiscard]] bool rects_overlap(const DisplayRect& a, const DisplayRect& b);

// The window's top-left corner: 8 px from the chosen edge, centred on the anchor along it, then
// kept inside the work area. A window wider or taller than the work area keeps its top-left
// corner inside the work area.
[[nodiscard]] ScreenPoint flyout_position(ScreenPoint anchor, const DisplayRect& monitor,
                                          const DisplayRect& work_area, std::uint32_t width,
                                          std::uint32_t height);

}  // namespace zarn
