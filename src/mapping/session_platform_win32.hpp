#pragma once
// The mapping session's platform on the real system: the display configuration and settings, the
// session gate, the software device, the window migration, the mirror renderer and the clock.
// The display and device interfaces and the sleep are parameters, so that tests under Wine can
// stand in for what Wine lacks (the adapter name, the software-device service) and watch the
// pauses; new_win32_session_platform() gives the platform over the system's own.

#include <memory>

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
    std::expected<VirtualDevicePart, SystemError> create_virtual_display(StopSignal& stop) override;
    // The system's window calls; the migration's owner returns the windows when dropped while
    // they are still moved.
    std::expected<WindowMigrationPart, WindowMigrationFailure> start_window_migration(
        const DisplayRecord& target, const DisplayRecord& virtual_display,
        StopSignal& stop) override;
    std::expected<void, std::string> return_windows(WindowMigrationOwner& migration) override;
    std::expected<void, std::string> finish_window_restore(
        WindowMigrationOwner& migration, const std::optional<DisplayRecord>& target) override;
    // The mirror renderer with the input capture; its owner stops it when dropped.
    std::expected<RendererPart, std::string> start_renderer(const DisplayRecord& target,
                                                            const DisplayRecord& virtual_display,
                                                            StatusCallback status,
                                                            StopSignal& stop) override;
    std::expected<void, std::string> stop_renderer(RendererOwner& renderer) override;
    Clock::time_point now() override;
    void sleep(std::chrono::milliseconds duration) override;

private:
    DisplayConfigApi& display_config_;
    DisplaySettingsApi& display_settings_;
    SoftwareDeviceApi& software_device_;
    SleepFunction sleep_;
};

// The platform over the system's own display configuration, display settings and software
// device, which it keeps for its whole life. What `zarn map` and the Quick Access controller run
// their sessions on.
[[nodiscard]] std::unique_ptr<Win32SessionPlatform> new_win32_session_platform();

}  // namespace zarn
