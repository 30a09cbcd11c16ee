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
// upper edge 4 px below the list, if it fits there. Where it fits neither way, it opens on the
// side with more room (upwards when both have the same), as tall as that room allows, and its
// rows scroll: it never covers the list itself. Reaching the window's edge exactly still fits.
// Without a window height it opens upwards.
inline PopupPlacement place_popup(int rows, double list_top, double list_height,
                                  double window_height) {
    const double height = row_height * rows + 2 * popup_padding;
    const double room_above = list_top - popup_gap;
    if (height <= room_above || window_height <= 0.0) {
        return PopupPlacement{-(height + popup_gap), height, false};
    }
    const double below = list_height + popup_gap;
    const double room_below = window_height - (list_top + below);
    if (height <= room_below) {
        return PopupPlacement{below, height, false};
    }
    if (room_above >= room_below) {
        const double shown = std::max(room_above, 0.0);
        return PopupPlacement{-(shown + popup_gap), shown, true};
    }
    return PopupPlacement{below, room_below, true};
}

}  // namespace zarn::drop_down
