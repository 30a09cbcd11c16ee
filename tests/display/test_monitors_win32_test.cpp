// The Wine test server's three monitors (scripts/ctest-wine) and the helper that puts their
// layout back, which every test that changes the layout relies on.

#include <windows.h>

#include <gtest/gtest.h>

#include "support/test_monitors_win32.hpp"

namespace zarn {
namespace {

using testing::current_monitors;
using testing::kTestMonitors;
using testing::restore_test_monitor_layout;
using testing::test_monitor_layout_difference;

TEST(TestMonitors, WineShowsThreeMonitorsOneLeftOfThePrimary) {
    ZARN_REQUIRE_TEST_MONITORS();
    testing::TestMonitorLayoutGuard layout;
    EXPECT_EQ(test_monitor_layout_difference(), "");
    EXPECT_EQ(::GetSystemMetrics(SM_CMONITORS), 3);
    EXPECT_EQ(::GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
    // The three monitors sit side by side: the virtual screen starts at -1280 and is 1280 + 1920 +
    // 2560 = 5760 wide.
    EXPECT_EQ(::GetSystemMetrics(SM_CXVIRTUALSCREEN), 1280 + 1920 + 2560);
    EXPECT_EQ(::GetSystemMetrics(SM_CYVIRTUALSCREEN), 1440);

    // x = -10 lies left of the primary's origin, so only the left monitor holds the point; with
    // MONITOR_DEFAULTTONULL a miss gives a null handle and the assertion fails.
    const POINT left_of_primary{-10, 10};
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(
        ::GetMonitorInfoW(::MonitorFromPoint(left_of_primary, MONITOR_DEFAULTTONULL), &info));
    EXPECT_STREQ(info.szDevice, kTestMonitors[2].device);
}

TEST(TestMonitors, RestoreUndoesAModeAndPositionChange) {
    ZARN_REQUIRE_TEST_MONITORS();
    testing::TestMonitorLayoutGuard layout;

    // Moves the second monitor 200 down and shrinks it to 1600x900, so the check below expects
    // right 3520 and bottom 1100.
    ASSERT_EQ(testing::stage_monitor_mode(kTestMonitors[1].device, 1600, 900, 1920, 200),
              DISP_CHANGE_SUCCESSFUL);
    ASSERT_EQ(testing::apply_staged_monitor_modes(), DISP_CHANGE_SUCCESSFUL);
    bool moved = false;
    for (const testing::MonitorState& monitor : current_monitors()) {
        if (monitor.device == kTestMonitors[1].device) {
            moved = monitor.rect.left == 1920 && monitor.rect.top == 200 &&
                    monitor.rect.right == 1920 + 1600 && monitor.rect.bottom == 200 + 900;
        }
    }
    EXPECT_TRUE(moved);
    // A non-empty difference shows the layout check sees the change before the restore.
    EXPECT_NE(test_monitor_layout_difference(), "");

    // An empty result from the restore and then from the check means no difference from the
    // default layout remains.
    EXPECT_EQ(restore_test_monitor_layout(), "");
    EXPECT_EQ(test_monitor_layout_difference(), "");
}

}  // namespace
}  // namespace zarn
