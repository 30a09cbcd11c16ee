#pragma once
// The software-device calls of cfgmgr32.dll, resolved when first needed: the system's own import
// library and header for them are not available to every toolchain, and some Windows-compatible
// systems lack the functions altogether.

#include <windows.h>

#include <cstddef>

#include "virtual_display/software_device.hpp"

namespace zarn {

// SW_DEVICE_CREATE_INFO, declared from its documented layout.
struct SoftwareDeviceCreateInfo {
    ULONG cbSize;
    PCWSTR pszInstanceId;
    PCWSTR pszzHardwareIds;
    PCWSTR pszzCompatibleIds;
    const GUID* pContainerId;
    ULONG CapabilityFlags;
    PCWSTR pszDeviceDescription;
    PCWSTR pszDeviceLocation;
    const SECURITY_DESCRIPTOR* pSecurityDescriptor;
};
static_assert(sizeof(SoftwareDeviceCreateInfo) == 72);
static_assert(offsetof(SoftwareDeviceCreateInfo, pszInstanceId) == 8);
static_assert(offsetof(SoftwareDeviceCreateInfo, pContainerId) == 32);
static_assert(offsetof(SoftwareDeviceCreateInfo, CapabilityFlags) == 40);
static_assert(offsetof(SoftwareDeviceCreateInfo, pszDeviceDescription) == 48);
static_assert(offsetof(SoftwareDeviceCreateInfo, pSecurityDescriptor) == 64);

[[nodiscard]] GUID guid_from(const DeviceGuid& id) noexcept;

// The create info of one SwDeviceCreate call: the texts of `info` (NUL-terminated; the hardware
// ids as the double-NUL-terminated list they already are), no compatible ids, `container` as the
// container id, and no security descriptor. It points into `info` and `container`, which must
// outlive it.
[[nodiscard]] SoftwareDeviceCreateInfo software_device_create_info(const SoftwareDeviceInfo& info,
                                                                   const GUID& container) noexcept;

// The process-wide implementation with the real SwDeviceCreate and SwDeviceClose. When either is
// missing, create fails with an error that names the missing function and the system's error.
[[nodiscard]] SoftwareDeviceApi& system_software_device();

}  // namespace zarn
