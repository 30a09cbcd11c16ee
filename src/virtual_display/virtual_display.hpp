#pragma once
// The software device that carries the virtual display: its identity, its creation with the wait
// for the system's creation report, and the handle that removes it again.

#include <chrono>
#include <cstdint>
#include <expected>

#include "common/stop_signal.hpp"
#include "common/system_error.hpp"
#include "virtual_display/software_device.hpp"
#include "virtual_display/virtual_mode.hpp"

namespace zarn {

// The device's identity, the same on every creation.
inline constexpr char16_t kVirtualDisplayEnumerator[] = u"ZARN";
inline constexpr char16_t kVirtualDisplayParent[] = u"HTREE\\ROOT\\0";
inline constexpr char16_t kVirtualDisplayInstanceId[] = u"VirtualDisplay-01";
inline constexpr char16_t kVirtualDisplayHardwareId[] = u"ZARN\\IndirectDisplay";
inline constexpr DeviceGuid kVirtualDisplayContainerId{
    0x71D2C4B2, 0x0E4E, 0x4A65, {0x93, 0xC5, 0x80, 0xC9, 0xC6, 0x16, 0xF4, 0x2C}};
// Removable | SilentInstall | DriverRequired.
inline constexpr std::uint32_t kVirtualDisplayCapabilities = 0x0B;
inline constexpr char16_t kVirtualDisplayDescription[] = u"ZARN Virtual Display";
inline constexpr char16_t kVirtualDisplayLocation[] = u"Software device";

// How long create_virtual_display waits for the creation report.
inline constexpr std::chrono::milliseconds kDeviceCreationTimeout{10'000};
// HRESULT_FROM_WIN32(ERROR_TIMEOUT) and E_INVALIDARG.
inline constexpr std::int32_t kDeviceCreationTimedOut = static_cast<std::int32_t>(0x800705B4);
inline constexpr std::int32_t kInvalidArgument = static_cast<std::int32_t>(0x80070057);

[[nodiscard]] SoftwareDeviceInfo virtual_display_device_info();

// Owns a created software device; dropping it removes the device. The interface it was created
// with must outlive it.
class VirtualDisplayHandle {
public:
    VirtualDisplayHandle() noexcept = default;
    VirtualDisplayHandle(SoftwareDeviceApi& api, SoftwareDeviceHandle handle) noexcept
        : api_(&api), handle_(handle) {}
    VirtualDisplayHandle(const VirtualDisplayHandle&) = delete;
    VirtualDisplayHandle& operator=(const VirtualDisplayHandle&) = delete;
    VirtualDisplayHandle(VirtualDisplayHandle&& other) noexcept;
    VirtualDisplayHandle& operator=(VirtualDisplayHandle&& other) noexcept;
    ~VirtualDisplayHandle() { reset(); }

    [[nodiscard]] bool valid() const noexcept { return handle_ != nullptr; }
    explicit operator bool() const noexcept { return valid(); }
    [[nodiscard]] SoftwareDeviceHandle get() const noexcept { return handle_; }

    // Closes the device now (SwDeviceClose); does nothing when no device is held.
    void reset() noexcept;

private:
    SoftwareDeviceApi* api_ = nullptr;
    SoftwareDeviceHandle handle_ = nullptr;
};

// Removes the device by dropping its handle.
void close_virtual_display(VirtualDisplayHandle handle) noexcept;

// How often the wait for the creation report looks at a stop request.
inline constexpr std::chrono::milliseconds kDeviceCreationStopCheck{50};

// Creates the virtual display's software device and waits up to `timeout` for the system's
// creation report. On a failed report or a time-out the device is closed again before the error
// is returned; a stop request seen while waiting ends the wait as the time-out does.
[[nodiscard]] std::expected<VirtualDisplayHandle, SystemError> create_virtual_display(
    SoftwareDeviceApi& api, std::chrono::milliseconds timeout = kDeviceCreationTimeout,
    StopSignal* stop = nullptr);

#ifdef _WIN32
// The same with the system's software-device service.
[[nodiscard]] std::expected<VirtualDisplayHandle, SystemError> create_virtual_display();
#endif

// The creation report, called once by the system on a thread of its own: `context` is the
// reference to the shared creation state that create_virtual_display handed to
// SoftwareDeviceApi::create; the call releases it. `instance_id` is NUL-terminated UTF-16 (or
// null).
void device_created_callback(SoftwareDeviceHandle handle, std::int32_t create_result, void* context,
                             const char16_t* instance_id) noexcept;

}  // namespace zarn
