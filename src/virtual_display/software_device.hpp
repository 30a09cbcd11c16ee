#pragma once
// The software-device calls that create and remove the virtual display's device, behind a small
// interface so that the creation logic can run against a fake.

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "common/system_error.hpp"

namespace zarn {

// A GUID in its documented layout.
struct DeviceGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const DeviceGuid&, const DeviceGuid&) = default;
};

// Everything one SwDeviceCreate call is given, as NUL-free UTF-16 texts (the Win32 side adds the
// terminators); `hardware_ids` is already the double-NUL-terminated list.
struct SoftwareDeviceInfo {
    std::u16string enumerator_name;
    std::u16string parent_instance;
    std::u16string instance_id;
    std::u16string hardware_ids;
    DeviceGuid container_id;
    std::uint32_t capability_flags = 0;
    std::u16string description;
    std::u16string location;
};

// The system's handle of a created software device (HSWDEVICE), opaque here.
using SoftwareDeviceHandle = void*;

class SoftwareDeviceApi {
public:
    virtual ~SoftwareDeviceApi() = default;

    // SwDeviceCreate with no compatible ids, no security descriptor and no properties. The
    // creation report is delivered later, on a thread of the system, to device_created_callback
    // (virtual_display.hpp) with `context`. A failure means the report will never come.
    [[nodiscard]] virtual std::expected<SoftwareDeviceHandle, SystemError> create(
        const SoftwareDeviceInfo& info, void* context) = 0;

    // SwDeviceClose: removes the device. A creation report already being delivered completes
    // before it returns, and none is delivered after it.
    virtual void close(SoftwareDeviceHandle handle) noexcept = 0;

    // The system error for an HRESULT (its message text and the code).
    [[nodiscard]] virtual SystemError error_from_hresult(std::int32_t hresult) = 0;
};

}  // namespace zarn
