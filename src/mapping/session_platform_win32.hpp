#pragma once
// The mapping session's platform on the real system: the display configuration and settings, the
// session gate, the software device and the clock. The display and device interfaces and the
// sleep are parameters, so that tests under Wine can stand in for what Wine lacks (the adapter
// name, the software-device service) and watch the pauses.
//
// The window migration and the renderer are left to a derived platform: they join here when
// their subsystems do.

#include "display/display_config.hpp"
#include "display/display_enumeration.hpp"
#include "display/display_settings.hpp"
#include "mapping/session_platform.hpp"
#include "virtual_display/software_device.hpp"

namespace zarn {

class Win32SessionPlatform : public SessionPlatform {
public:
    // The interfaces must outlive the platform and every session started on it.
    Win32SessionPlatform(DisplayConfigApi& display_config, DisplaySettingsApi& display_settings,
                         SoftwareDeviceApi& software_device,
                         SleepFunction sleep = sleep_on_this_thread);

    std::expected<std::vector<DisplayRecord>, DisplayError> enumerate_displays() override;
    std::expected<void, DisplayError> set_display_mode(const DisplayRecord& display,
                                                       const VirtualMode& mode) override;
    std::expected<void, DisplayError> apply_saved_topology(
        std::span<const DisplayRecord> saved) override;
    // The gate's owner closes it (close_session_gate).
    std::expected<SessionGatePart, std::string> create_session_gate(
        const VirtualMode& mode) override;
    // The device's owner removes it (SwDeviceClose).
    std::expected<VirtualDevicePart, SystemError> create_virtual_display() override;
    Clock::time_point now() override;
    void sleep(std::chrono::milliseconds duration) override;

private:
    DisplayConfigApi& display_config_;
    DisplaySettingsApi& display_settings_;
    SoftwareDeviceApi& software_device_;
    SleepFunction sleep_;
};

}  // namespace zarn
