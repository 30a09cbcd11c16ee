#pragma once
// The software-device calls of cfgmgr32.dll, resolved when first needed: the system's own import
// library and header for them are not available to every toolchain, and some Windows-compatible
// systems lack the functions altogether.

#include "virtual_display/software_device.hpp"

namespace zarn {

// The process-wide implementation with the real SwDeviceCreate and SwDeviceClose. When either is
// missing, create fails with an error that names the missing function and the system's error.
[[nodiscard]] SoftwareDeviceApi& system_software_device();

}  // namespace zarn
