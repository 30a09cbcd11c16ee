// `zarn list` and `zarn config set-target` through the test entry with the real display
// enumeration, on the Wine test server's three monitors (the adapter-name request, which Wine
// refuses, answered by the test's display wrapper).

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/utf.hpp"
#include "config/config_file.hpp"
#include "config_folder.hpp"
#include "display/display_enumeration.hpp"
#include "fakes/console_fakes.hpp"
#include "main/console_services_win32.hpp"
#include "support/test_monitors_win32.hpp"
#include "support/wine_display_config_win32.hpp"

namespace zarn {
namespace {

class ConsoleDisplays : public ::testing::Test {
protected:
    // The test is skipped or stopped by the macro when the test monitors are not available. DPI
    // awareness is left unchanged. The wait callback returns at once, so any retry inside the
    // enumeration does not sleep.
    void SetUp() override {
        ZARN_REQUIRE_TEST_MONITORS();
        services.make_dpi_aware = nullptr;
        services.enumerate_displays = [this] {
            return enumerate_displays(config, [](std::chrono::milliseconds) {});
        };
    }

    // layout is declared before config, so it is constructed first and destroyed last.
    testing::TestMonitorLayoutGuard layout;
    testing::WineDisplayConfig config;
    ConsoleServices services = win32_console_services();
};

// Copies each wchar_t into a char16_t, which relies on wchar_t being 16 bits, as on Windows.
std::string device_name(const std::wstring& device) {
    return utf16_to_utf8(std::u16string(device.begin(), device.end()));
}

TEST_F(ConsoleDisplays, ListPrintsOneLinePerMonitor) {
    const fakes::ConsoleRun result = fakes::run_console(services, {"list"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // The id, name and refresh as the enumeration reads them; the rest as the system's monitor
    // calls report it.
    auto records = enumerate_displays(config, [](std::chrono::milliseconds) {});
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 3u);
    std::string expected;
    for (const DisplayRecord& record : *records) {
        for (const testing::MonitorState& monitor : testing::current_monitors()) {
            if (device_name(monitor.device) != record.device) {
                continue;
            }
            const RECT& r = monitor.rect;
            expected += "id=" + record.id + "\tname=" + record.name + "\tdevice=" + record.device +
                        "\trect=" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                        std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) +
                        "\tnative=" + std::to_string(monitor.width) + "x" +
                        std::to_string(monitor.height) +
                        "\trefresh=" + std::to_string(record.refresh_numerator) + "/" +
                        std::to_string(record.refresh_denominator) + "\t" +
                        (monitor.primary ? "primary " : "") + "physical\n";
        }
    }
    EXPECT_EQ(result.out, expected);
    // Spot checks that do not depend on the enumeration: the primary monitor at the origin, and a
    // 1280x1024 monitor to its left at x -1280.
    EXPECT_NE(result.out.find("\tdevice=\\\\.\\DISPLAY1\trect=0,0,1920,1080\tnative=1920x1080\t"),
              std::string::npos);
    EXPECT_NE(result.out.find("\trect=-1280,0,1280,1024\tnative=1280x1024\t"), std::string::npos)
        << result.out;
}

TEST_F(ConsoleDisplays, SetTargetSavesAnActiveIdAsTyped) {
    testing::LocalAppDataFolder folder;
    auto displays = services.enumerate_displays();
    ASSERT_TRUE(displays.has_value()) << displays.error().message;
    ASSERT_FALSE(displays->empty());
    std::string typed = displays->back().id;
    // XOR with 0x20 flips the case of an ASCII letter, so the typed id matches the enumerated one
    // only when case is ignored.
    for (char& c : typed) {  // every ASCII letter in the other case
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            c = static_cast<char>(c ^ 0x20);
        }
    }
    const fakes::ConsoleRun result = fakes::run_console(services, {"config", "set-target", typed});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "saved=" + path_to_utf8(folder.config_file()) + "\n");
    const auto loaded = load_config(folder.config_file());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->config.target_id, typed);

    // Behind the virtual display's adapter the same display cannot be the target.
    std::uint32_t paths = 0;
    std::uint32_t modes = 0;
    // A return of zero from buffer_sizes is treated as success. The sizes it fills are then passed
    // to query.
    ASSERT_EQ(config.buffer_sizes(paths, modes), 0u);
    // Marks the source adapter of the first queried path as virtual. The refusal below expects the
    // typed id's display to sit behind that adapter.
    config.mark_virtual(config.query(paths, modes).paths.at(0).source.adapter_id);
    const fakes::ConsoleRun refused = fakes::run_console(services, {"config", "set-target", typed});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "Error: \"the saved target cannot be the ZARN virtual display\"\n");
}

}  // namespace
}  // namespace zarn
