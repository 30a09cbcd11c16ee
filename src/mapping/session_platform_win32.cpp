#include "mapping/session_platform_win32.hpp"

#include <utility>

#include "display/display_modes.hpp"
#include "mapping/session_gate_win32.hpp"
#include "virtual_display/virtual_display.hpp"

namespace zarn {
namespace {

class Win32SessionGate final : public SessionGateOwner {
public:
    explicit Win32SessionGate(UniqueHandle handle) noexcept : handle_(std::move(handle)) {}
    ~Win32SessionGate() override { close_session_gate(std::move(handle_)); }

private:
    UniqueHandle handle_;
};

class Win32VirtualDevice final : public VirtualDeviceOwner {
public:
    explicit Win32VirtualDevice(VirtualDisplayHandle handle) noexcept
        : handle_(std::move(handle)) {}
    ~Win32VirtualDevice() override { close_virtual_display(std::move(handle_)); }

private:
    VirtualDisplayHandle handle_;
};

}  // namespace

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

std::expected<VirtualDevicePart, SystemError> Win32SessionPlatform::create_virtual_display() {
    auto device = zarn::create_virtual_display(software_device_);
    if (!device) {
        return std::unexpected(std::move(device.error()));
    }
    return std::make_unique<Win32VirtualDevice>(std::move(*device));
}

SessionPlatform::Clock::time_point Win32SessionPlatform::now() {
    return Clock::now();
}

void Win32SessionPlatform::sleep(std::chrono::milliseconds duration) {
    sleep_(duration);
}

}  // namespace zarn
