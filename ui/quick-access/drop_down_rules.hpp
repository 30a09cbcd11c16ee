#pragma once

#include <algorithm>

// Rules of the drop-down list that do not depend on the toolkit.
namespace zarn::drop_down {

inline constexpr double row_height = 48.0;
inline constexpr double popup_padding = 4.0;
inline constexpr double popup_gap = 4.0;

// The row selected by Up or Down from `index` in a list of `rows` (at least one) rows: one
// step, never wrapping, and always inside the rows, also from an index outside them. The index
// is brought near the rows before the step, so no value of it overflows.
inline int index_after_up(int index, int rows) {
    return std::max(std::clamp(index, 0, rows) - 1, 0);
}
inline int index_after_down(int index, int rows) {
    return std::min(std::clamp(index, -1, rows - 1) + 1, rows - 1);
}

// Where the popup of a list with `rows` rows goes, relative to the list's top edge.
struct PopupPlacement {
    double y = 0.0;
    double height = 0.0;
    bool scrolls = false;  // the rows do not all fit and the popup scrolls
};

// The popup opens upwards, its lower edge 4 px above the list. Where that would put it above
// the window's top edge (`list_top` is the list's top in the window), it opens downwards, its
// upper edge 4 px below the list, if it fits there. Only when it fits neither way is it placed at
// the window's top, no taller than the window, scrolling when its rows do not fit. Reaching the
// window's edge exactly still fits. Without a window height it opens upwards.
inline PopupPlacement place_popup(int rows, double list_top, double list_height,
                                  double window_height) {
    const double height = row_height * rows + 2 * popup_padding;
    const double above = -(height + popup_gap);
    if (list_top + above >= 0.0 || window_height <= 0.0) {
        return PopupPlacement{above, height, false};
    }
    const double below = list_height + popup_gap;
    if (list_top + below + height <= window_height) {
        return PopupPlacement{below, height, false};
    }
    const double shown = std::min(height, window_height);
    return PopupPlacement{-list_top, shown, shown < height};
}

}  // namespace zarn::drop_down
