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

TEST(DropDownRules, PopupOpensUpwardsWhereItFits) {
    const PopupPlacement three = place_popup(3, 252, 488);
    EXPECT_EQ(three.y, -(48 * 3 + 12));
    EXPECT_EQ(three.height, 48 * 3 + 8);
    EXPECT_FALSE(three.scrolls);
    // Exactly reaching the window's top edge still fits.
    EXPECT_EQ(place_popup(2, 108, 488).y, -108);
}

TEST(DropDownRules, PopupThatWouldLeaveTheWindowStaysInside) {
    // Six rows from a list 140 px below the top: placed at the window's top edge.
    const PopupPlacement six = place_popup(6, 140, 488);
    EXPECT_EQ(six.y, -140);
    EXPECT_EQ(six.height, 296);
    EXPECT_FALSE(six.scrolls);
    // Taller than the window: the window's height, scrolling.
    const PopupPlacement many = place_popup(12, 172, 488);
    EXPECT_EQ(many.y, -172);
    EXPECT_EQ(many.height, 488);
    EXPECT_TRUE(many.scrolls);
}

}  // namespace
}  // namespace zarn::drop_down
