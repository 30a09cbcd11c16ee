// `zarn map` through the test entry on the real system under Wine: the real displays of the
// three test monitors (the adapter-name request answered by the test's wrapper), the real session
// gate and the real software-device service, which Wine does not have. The session therefore ends
// at the device, and everything it did before must be undone for real.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "config_folder.hpp"
#include "display/display_enumeration.hpp"
#include "display/display_win32.hpp"
#include "fakes/console_fakes.hpp"
#include "main/console_services_win32.hpp"
#include "main/map_console_win32.hpp"
#include "mapping/prepare.hpp"
#include "mapping/session_platform_win32.hpp"
#include "support/session_wine_win32.hpp"
#include "support/test_monitors_win32.hpp"
#include "support/wine_display_config_win32.hpp"
#include "virtual_display/software_device_win32.hpp"

namespace zarn {
namespace {

// The system's software-device service, looked at through the gate first: the driver reads the
// gate when the device starts, so it must be open with the session's mode by then.
class GateCheckingDevice final : public SoftwareDeviceApi {
public:
    std::optional<std::array<std::uint32_t, 6>> gate_at_create;
    int creates = 0;

    std::expected<SoftwareDeviceHandle, SystemError> create(const SoftwareDeviceInfo& info,
                                                            void* context) override {
        ++creates;
        gate_at_create = testing::read_session_gate();
        return system_.create(info, context);
    }
    void close(SoftwareDeviceHandle handle) noexcept override { system_.close(handle); }
    SystemError error_from_hresult(std::int32_t hresult) override {
        return system_.error_from_hresult(hresult);
    }

private:
    SoftwareDeviceApi& system_ = system_software_device();
};

TEST(MapSessionWin32, EndsAtTheDeviceAndUndoesTheRest) {
    ZARN_REQUIRE_TEST_MONITORS();
    testing::TestMonitorLayoutGuard layout;
    testing::LocalAppDataFolder folder;  // no configuration file: the default mode
    testing::WineDisplayConfig config;
    Win32DisplaySettings settings;
    GateCheckingDevice device;
    testing::LayoutChangingSleep sleep;
    Win32SessionPlatform platform(config, settings, device, sleep.function());

    auto displays = enumerate_displays(config, [](std::chrono::milliseconds) {});
    ASSERT_TRUE(displays.has_value()) << displays.error().message;
    ASSERT_FALSE(displays->empty());
    const std::string target = displays->front().id;

    ConsoleServices services = win32_console_services();
    services.make_dpi_aware = nullptr;
    services.run_mapping = [&](const MapRequest& request, OutputStream& out, OutputStream& err) {
        return run_console_map(request, platform, default_config_file_system(), out, err);
    };
    const fakes::ConsoleRun run =
        fakes::run_console(services, {"map", "--target", target, "--hold-ms", "0"});

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("MappingError { stage: \"device\", message: "), std::string::npos)
        << run.err;
    EXPECT_EQ(device.creates, 1);
    ASSERT_TRUE(device.gate_at_create.has_value()) << "no gate while the device was created";
    EXPECT_EQ(*device.gate_at_create, testing::gate_words(kDefaultVirtualMode));
    EXPECT_FALSE(testing::read_session_gate().has_value()) << "the gate outlived the command";

    // The rollback paused before putting the saved layout back, and put it back for real.
    ASSERT_TRUE(sleep.moved) << "the layout change in the pause did not take";
    EXPECT_NE(std::find(sleep.pauses.begin(), sleep.pauses.end(), std::chrono::milliseconds{750}),
              sleep.pauses.end());
    ASSERT_TRUE(testing::wait_for_test_monitors());
    EXPECT_EQ(testing::test_monitor_layout_difference(), "");
}

}  // namespace
}  // namespace zarn
