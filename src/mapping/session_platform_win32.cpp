/*
 * Implements the session platform over the system by forwarding each call to the display, gate,
 * device, migration and renderer functions, and wrapping each acquired handle in a small owner
 * whose destructor releases it. The display calls pass the stored interfaces and sleep function.
 * The gate, device, migration and renderer calls turn a successful result into its owner and pass
 * errors through unchanged. return_windows, finish_window_restore and stop_renderer cast the owner
 * they receive back to this file's own type, so they expect only owners this platform created.
 */
#include "mapping/session_platform_win32.hpp"

#include <utility>

#include "display/display_modes.hpp"
#include "display/display_win32.hpp"
#include "mapping/session_gate_win32.hpp"
#include "renderer/renderer.hpp"
#include "virtual_display/software_device_win32.hpp"
#include "virtual_display/virtual_display.hpp"
#include "window_migration/window_migration.hpp"
#include "window_migration/window_system_win32.hpp"

namespace zarn {
namespace {

// Holds the gate handle moved in from create_session_gate and hands it to close_session_gate when
// the owner is dropped.
class Win32SessionGate final : public SessionGateOwner {
public:
    explicit Win32SessionGate(UniqueHandle handle) noexcept : handle_(std::move(handle)) {}
    ~Win32SessionGate() override { close_session_gate(std::move(handle_)); }

private:
    UniqueHandle handle_;
};

// Holds the device handle from create_virtual_display and hands it to close_virtual_display when
// the owner is dropped.
class Win32VirtualDevice final : public VirtualDeviceOwner {
public:
    explicit Win32VirtualDevice(VirtualDisplayHandle handle) noexcept
        : handle_(std::move(handle)) {}
    ~Win32VirtualDevice() override { close_virtual_display(std::move(handle_)); }

private:
    VirtualDisplayHandle handle_;
};

// Dropped while the windows are still moved, the migration returns them (warning on failure).
class Win32WindowMigration final : public WindowMigrationOwner {
public:
    explicit Win32WindowMigration(WindowMigration migration) noexcept
        : migration(std::move(migration)) {}

    // Public, so that return_windows and finish_window_restore can reach the migration after
    // casting the owner back.
    WindowMigration migration;
};

// Dropped while running, the handle stops the renderer and discards its result.
class Win32Renderer final : public RendererOwner {
public:
    explicit Win32Renderer(RendererHandle handle) noexcept : handle(std::move(handle)) {}

    // Public, so that stop_renderer can reach the handle after casting the owner back.
    RendererHandle handle;
};

// The system's interfaces, built before the platform that refers to them.
struct SystemSessionInterfaces {
    Win32DisplayConfig display_config;
    Win32DisplaySettings display_settings;
};

// Bases are built in the order they are listed, so SystemSessionInterfaces comes first and its two
// members exist before the Win32SessionPlatform constructor binds references to them; the default
// sleep function is used.
class SystemSessionPlatform final : private SystemSessionInterfaces, public Win32SessionPlatform {
public:
    SystemSessionPlatform()
        : Win32SessionPlatform(display_config, display_settings, system_software_device()) {}
};

}  // namespace

// Stores the three interfaces by reference and moves the sleep function in; nothing is called on
// them until a method runs.
Win32SessionPlatform::Win32SessionPlatform(DisplayConfigApi& display_config,
                                           DisplaySettingsApi& display_settings,
                                           SoftwareDeviceApi& software_device, SleepFunction sleep)
    : display_config_(display_config),
      display_settings_(display_settings),
      software_device_(software_device),
      sleep_(std::move(sleep)) {}

std::expected<std::vector<DisplayRecord>, DisplayError> Win32SessionPlatform::enumerate_displays() {
    return zarn::enumerate_displays(display_config_, sleep_);
}

std::expected<void, DisplayError> Win32SessionPlatform::set_display_mode(
    const DisplayRecord& display, const VirtualMode& mode) {
    return zarn::set_display_mode(display_settings_, display, mode);
}

std::expected<void, DisplayError> Win32SessionPlatform::apply_saved_topology(
    std::span<const DisplayRecord> saved) {
    return zarn::apply_saved_topology(display_config_, display_settings_, saved, sleep_);
}

std::expected<SessionGatePart, std::string> Win32SessionPlatform::create_session_gate(
    const VirtualMode& mode) {
    auto gate = zarn::create_session_gate(mode);
    if (!gate) {
        return std::unexpected(std::move(gate.error()));
    }
    return std::make_unique<Win32SessionGate>(std::move(*gate));
}

std::expected<VirtualDevicePart, SystemError> Win32SessionPlatform::create_virtual_display(
    StopSignal& stop) {
    // kDeviceCreationTimeout bounds the wait for the system's report, and the stop signal is
    // passed by address so it can end that wait early.
    auto device = zarn::create_virtual_display(software_device_, kDeviceCreationTimeout, &stop);
    if (!device) {
        return std::unexpected(std::move(device.error()));
    }
    return std::make_unique<Win32VirtualDevice>(std::move(*device));
}

std::expected<WindowMigrationPart, WindowMigrationFailure>
Win32SessionPlatform::start_window_migration(const DisplayRecord& target,
                                             const DisplayRecord& virtual_display,
                                             StopSignal& stop) {
    // Out-parameter that the migration fills only when undoing its own moves also fails; it is
    // moved into the failure next to the main message.
    std::optional<std::string> return_error;
    auto migration = zarn::start_window_migration(system_window_migration_services(), target,
                                                  virtual_display, &stop, &return_error);
    if (!migration) {
        return std::unexpected(
            WindowMigrationFailure{std::move(migration.error()), std::move(return_error)});
    }
    return std::make_unique<Win32WindowMigration>(std::move(*migration));
}

// The owners given to the two calls below are always this platform's own.
std::expected<void, std::string> Win32SessionPlatform::return_windows(
    WindowMigrationOwner& migration) {
    // Unchecked downcast: an owner from any other platform would be misread here.
    return zarn::return_windows(static_cast<Win32WindowMigration&>(migration).migration);
}

std::expected<void, std::string> Win32SessionPlatform::finish_window_restore(
    WindowMigrationOwner& migration, const std::optional<DisplayRecord>& target) {
    return zarn::finish_window_restore(static_cast<Win32WindowMigration&>(migration).migration,
                                       target);
}

std::expected<RendererPart, std::string> Win32SessionPlatform::start_renderer(
    const DisplayRecord& target, const DisplayRecord& virtual_display, StatusCallback status,
    StopSignal& stop) {
    auto handle = zarn::start_renderer(target, virtual_display, std::move(status), &stop);
    if (!handle) {
        return std::unexpected(std::move(handle.error()));
    }
    return std::make_unique<Win32Renderer>(std::move(*handle));
}

std::expected<void, std::string> Win32SessionPlatform::stop_renderer(RendererOwner& renderer) {
    return zarn::stop_renderer(static_cast<Win32Renderer&>(renderer).handle);
}

SessionPlatform::Clock::time_point Win32SessionPlatform::now() {
    return Clock::now();
}

void Win32SessionPlatform::sleep(std::chrono::milliseconds duration) {
    sleep_(duration);
}

// The concrete type stays private to this file; callers see only Win32SessionPlatform.
std::unique_ptr<Win32SessionPlatform> new_win32_session_platform() {
    return std::make_unique<SystemSessionPlatform>();
}

}  // namespace zarn
