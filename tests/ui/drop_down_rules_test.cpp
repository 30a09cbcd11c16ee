#include "quick-access/drop_down_rules.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zarn::drop_down {
namespace {

struct StepCase {
    int index;
    int rows;
    int up;
    int down;
};

// Up and Down never wrap and always land inside the rows, also from outside them.
TEST(DropDownRules, UpAndDownStayInsideTheRows) {
    const StepCase cases[] = {
        {-1, 3, 0, 0}, {0, 3, 0, 1},  {1, 3, 0, 2}, {2, 3, 1, 2},
        {7, 3, 2, 2},  {-5, 3, 0, 0}, {0, 1, 0, 0}, {3, 3, 2, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(index_after_up(c.index, c.rows), c.up) << c.index << " of " << c.rows;
        EXPECT_EQ(index_after_down(c.index, c.rows), c.down) << c.index << " of " << c.rows;
    }
    // The index is whatever the window property holds, up to its extremes.
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    EXPECT_EQ(index_after_up(most, 3), 2);
    EXPECT_EQ(index_after_down(most, 3), 2);
    EXPECT_EQ(index_after_up(least, 3), 0);
    EXPECT_EQ(index_after_down(least, 3), 0);
}

struct PlacementCase {
    const char* what;
    int rows;
    double list_top;
    double window_height;
    double y;  // relative to the list's top edge
    double height;
    bool scrolls;
};

// Above the list where it fits, else below it; where it fits neither way, on the side with more
// room, as tall as that room and scrolling, never over the list. A list is 48 px high and the
// popup 48 px per row plus 8, 4 px away from the list.
TEST(DropDownRules, PopupGoesAboveThenBelowThenWhereThereIsMoreRoom) {
    const PlacementCase cases[] = {
        {"above", 3, 252, 488, -(48 * 3 + 12), 48 * 3 + 8, false},
        {"above, exactly at the window's top", 2, 108, 488, -108, 104, false},
        {"below: four displays under the main page's target list", 4, 172, 488, 52, 200, false},
        {"below, one pixel short above", 2, 107, 488, 52, 104, false},
        {"below, exactly at the window's bottom", 6, 140, 488, 52, 296, false},
        {"neither, more room below: the planner's six aspect ratios", 6, 160, 488, 52, 276, true},
        {"neither, more room below, taller than the window", 12, 172, 488, 52, 264, true},
        {"neither, more room above: six references", 6, 252, 488, -252, 248, true},
        {"neither, as much room either way: above", 6, 220, 488, -220, 216, true},
        {"no window height yet", 6, 10, 0, -(48 * 6 + 12), 48 * 6 + 8, false},
    };
    for (const auto& c : cases) {
        const PopupPlacement placed = place_popup(c.rows, c.list_top, 48, c.window_height);
        EXPECT_EQ(placed.y, c.y) << c.what;
        EXPECT_EQ(placed.height, c.height) << c.what;
        EXPECT_EQ(placed.scrolls, c.scrolls) << c.what;
    }
}

}  // namespace
}  // namespace zarn::drop_down
