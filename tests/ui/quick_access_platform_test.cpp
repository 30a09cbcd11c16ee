// Without a GUI application object the window and the tray icon report the platform's error
// and build nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "quick-access/quick_access_window.hpp"
#include "quick-access/tray_icon.hpp"

namespace zarn {
namespace {

TEST(QuickAccessPlatform, NoApplicationGivesThePlatformError) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const auto window = new_quick_access_window();
    ASSERT_FALSE(window.has_value());
    EXPECT_NE(window.error().message.find("no GUI application"), std::string::npos);
    const auto tray = new_tray_components();
    ASSERT_FALSE(tray.has_value());
    EXPECT_EQ(tray.error().message, window.error().message);
}

TEST(QuickAccessPlatform, ConsoleApplicationIsNotEnough) {
    int argc = 1;
    char name[] = "quick_access_platform_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    EXPECT_FALSE(new_quick_access_window().has_value());
}

}  // namespace
}  // namespace zarn
