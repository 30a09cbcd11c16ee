// The window scanner's warning lines on a console whose code page is not UTF-8, written where
// every other line of the program goes (its own file: the window and input headers each name a
// `WindowHandle` of their own).

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/console_screen_win32.hpp"
#include "window_migration/window_moves.hpp"

namespace zarn {
namespace {

TEST(ConsoleWin32, ScannerWarningsReachAConsoleUnchangedWhateverItsCodePage) {
    testing::ConsoleScreen screen;
    ASSERT_TRUE(screen.ready());
    const std::string line = "warning: incomplete window restore: SetWindowPos failed: " +
                             std::string(testing::kLocalisedSystemText) + " (0x80070005)";
    with_default_services({}).warning(line);
    EXPECT_EQ(screen.row(0), line);
}

}  // namespace
}  // namespace zarn
